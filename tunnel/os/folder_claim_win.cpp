// The folder claim as a file of the folder opened without sharing: nobody else can open it
// while it is held.
#include <windows.h>

#include "folder_claim.h"

namespace vantrel::tunnel::os {

std::optional<FolderClaim> FolderClaim::Try(const std::filesystem::path& folder, const char* name) {
    const std::filesystem::path path = folder / name;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    return FolderClaim(FileHandle(file));
}

}  // namespace vantrel::tunnel::os
