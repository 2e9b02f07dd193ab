// Where the running program lives, to find the files shipped beside it.
#pragma once

#include <filesystem>

namespace vantrel::tunnel {

// The folder that holds the host's own executable; empty when the system cannot say.
std::filesystem::path HostExecutableFolder();

}  // namespace vantrel::tunnel
