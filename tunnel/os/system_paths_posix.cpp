/*
 * Builds the per-user data folder from XDG_DATA_HOME when that is absolute, else from the home
 * folder.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tunnel/os/system_paths.h"

namespace vantrel::tunnel {
namespace {

std::filesystem::path HomeFolder() {
    // An empty HOME counts as unset, so the password database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null `found` when the user has no entry. pw_dir points into
    // `buffer`; the returned path copies it.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::filesystem::path UserDataFolder() {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (const char* data_home = std::getenv("XDG_DATA_HOME");
        data_home && std::filesystem::path(data_home).is_absolute()) {
        return std::filesystem::path(data_home) / "Vantrel";
    }
    const std::filesystem::path home = HomeFolder();
    if (home.empty()) return "/var/lib/Vantrel";  // no user folder at all: the machine-wide one
    return home / ".local" / "share" / "Vantrel";
}

}  // namespace vantrel::tunnel
