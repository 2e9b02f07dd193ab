// A claim on a folder by one tunnel session holder at a time: the program and vantrel-cli
// share the data folder, and neither may clean up or overwrite what the other's session holds.
// The claim ends with its holder, however that ends (the system releases it with the process).
#pragma once

#include <filesystem>
#include <optional>

#include "child_process.h"

namespace vantrel::tunnel::os {

class FolderClaim {
  public:
    // Claims `folder` through the file `name` inside it; nothing when another holder has it
    // or the file cannot be made.
    static std::optional<FolderClaim> Try(const std::filesystem::path& folder,
                                          const char* name = ".session-claim");

    FolderClaim(FolderClaim&&) noexcept = default;
    FolderClaim& operator=(FolderClaim&&) noexcept = default;

  private:
    explicit FolderClaim(FileHandle file) : file_(std::move(file)) {}
    FileHandle file_;
};

}  // namespace vantrel::tunnel::os
