/*
 * Resolves the /proc/self/exe link to the running program's path and returns its parent folder, or
 * an empty path.
 */
#include <system_error>

#include "tunnel/os/host_executable.h"

namespace vantrel::tunnel {

std::filesystem::path HostExecutableFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return {};
    return executable.parent_path();
}

}  // namespace vantrel::tunnel
