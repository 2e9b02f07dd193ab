#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/client/atomic_file_write.h"

namespace vantrel::app {
namespace {

FileWriteError errorOf(int code) {
    switch (code) {
        case EACCES:
        case EPERM:
            return FileWriteError::NoPermission;
        case EROFS:
            return FileWriteError::ReadOnlyDisk;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileWriteError::DiskFull;
        case ENOENT:
        case ENOTDIR:
            return FileWriteError::NoFolder;
        case EISDIR:
            return FileWriteError::IsFolder;
        case ELOOP:
            return FileWriteError::SymbolicLink;
        case ENAMETOOLONG:
            return FileWriteError::NameTooLong;
        default:
            return FileWriteError::Other;
    }
}

// What is at the path now; None when nothing is, or a plain file that may be replaced.
FileWriteError checkTarget(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? FileWriteError::None : errorOf(errno);
    if (S_ISLNK(status.st_mode)) return FileWriteError::SymbolicLink;
    if (S_ISDIR(status.st_mode)) return FileWriteError::IsFolder;
    if (!S_ISREG(status.st_mode)) return FileWriteError::NotAFile;
    return FileWriteError::None;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Writes into a fresh file beside the target (made by mkostemp: exclusive, mode 0600) and
// renames it over the target. A rename replaces whatever name is there, a link included,
// and never writes through it; a link that appears after the check is replaced, not followed.
FileWriteError writeBeside(const std::filesystem::path& target, std::string_view bytes) {
    // A short name of its own: the target's name may already be as long as a name can be.
    std::string temporary = (target.parent_path() / ".vantrel-export.XXXXXX").string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errorOf(errno);
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int code = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) == 0) return FileWriteError::None;
    if (written) code = errno;
    ::unlink(temporary.c_str());
    return errorOf(code);
}

}  // namespace

FileWriteError writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    if (path.filename().empty()) return FileWriteError::IsFolder;
    if (const FileWriteError found = checkTarget(path.string()); found != FileWriteError::None)
        return found;
    return writeBeside(path, bytes);
}

}  // namespace vantrel::app
