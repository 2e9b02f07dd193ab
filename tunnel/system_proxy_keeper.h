// The user's own system proxy setting around a tunnel: direct access while the tunnel runs,
// the user's setting again once it stops, also when the program ended without stopping it
// (the setting waits in a small file of the data folder until the next start puts it back).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "system_access.h"

namespace vantrel::tunnel {

class SystemProxyKeeper {
  public:
    explicit SystemProxyKeeper(SystemAccess& system) : system_(system) {}

    // Where the user's setting waits while it is replaced: in the data folder.
    static std::filesystem::path RecordPath();
    // The most a record can hold (a mode name, or the flags as a number); a larger file is
    // not one of ours and is never read whole.
    static constexpr std::size_t kRecordLimit = 64;

    // Remembers the user's setting (once, until it is put back), then sets direct access. A
    // setting that cannot be read is not changed: it could not be put back. False when the
    // setting could not be recorded: then nothing is changed either, since after a crash
    // nothing could put it back.
    bool SetDirect();
    // Puts the remembered setting back and forgets it once it is accepted; nothing when none
    // is remembered.
    void PutBack();
    // Puts back a setting that an earlier run left remembered (it ended without a stop). One
    // that is not accepted now stays remembered, in memory and on disk, and is tried again at
    // the next stop: the next tunnel must not record the direct setting in its place.
    void PutBackLeftOver();

  private:
    void Forget();

    SystemAccess& system_;
    std::optional<std::string> remembered_;
};

}  // namespace vantrel::tunnel
