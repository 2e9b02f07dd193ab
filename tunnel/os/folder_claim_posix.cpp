// The folder claim as an advisory lock on a file of the folder (flock), held open.
#include <fcntl.h>
#include <sys/file.h>

#include "folder_claim.h"

namespace vantrel::tunnel::os {

std::optional<FolderClaim> FolderClaim::Try(const std::filesystem::path& folder, const char* name) {
    FileHandle file(
        ::open((folder / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.Valid() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    return FolderClaim(std::move(file));
}

}  // namespace vantrel::tunnel::os
