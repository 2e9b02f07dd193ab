/*
 * Creates or empties a file, restricts it to its owner before any text is written, and returns
 * true only if each step worked.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tunnel/os/secret_file.h"

namespace vantrel::tunnel {

bool WritePrivateTextFile(const std::filesystem::path& path, std::string_view text) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // open() keeps the mode of a file that already existed.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    // close() comes first in the expression so that the descriptor is released even when ok is
    // false.
    return ::close(fd) == 0 && ok;
}

}  // namespace vantrel::tunnel
