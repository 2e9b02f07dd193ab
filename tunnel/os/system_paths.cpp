#include "tunnel/os/system_paths.h"

namespace vantrel::tunnel {

std::filesystem::path ConfigPath() {
    return DataFolder() / "config.json";
}

}  // namespace vantrel::tunnel
