// The user's own system proxy setting around a tunnel: direct access while the tunnel runs,
// the user's setting again once it stops, also when the program ended without stopping it
// (the setting waits in a small file of the data folder until the next start puts it back).
#pragma once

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

    // Remembers the user's setting (once, until it is put back), then sets direct access. A
    // setting that cannot be read is not changed: it could not be put back.
    void SetDirect();
    // Puts the remembered setting back and forgets it once it is accepted; nothing when none
    // is remembered.
    void PutBack();
    // Puts back a setting that an earlier run left remembered (it ended without a stop).
    void PutBackLeftOver();

  private:
    void Forget();

    SystemAccess& system_;
    std::optional<std::string> remembered_;
};

}  // namespace vantrel::tunnel
