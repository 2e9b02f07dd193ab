// Writes a file that only its owner may read, at a path chosen by the user, without ever
// writing through a link planted there: the bytes go to a new file made beside the target and
// then take the target's name in one step, so an earlier file there is either replaced whole or
// left as it was.
#pragma once

#include <filesystem>
#include <string_view>

namespace vantrel::app {

enum class FileWriteError {
    None,
    NoPermission,
    ReadOnlyDisk,
    DiskFull,
    NoFolder,
    IsFolder,
    NotAFile,
    SymbolicLink,
    NameTooLong,
    Other,
};

// Refuses a symbolic link (or another reparse point) and anything but a regular file at `path`.
FileWriteError writePrivateFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vantrel::app
