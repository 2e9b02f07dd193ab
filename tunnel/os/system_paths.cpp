#include "tunnel/os/system_paths.h"

#include <cstdlib>

namespace vantrel::tunnel {
namespace {

// The folder named by VANTREL_DATA_FOLDER when it is an absolute path; empty otherwise.
std::filesystem::path DataFolderOverride() {
#ifdef _WIN32
    const wchar_t* value = ::_wgetenv(L"VANTREL_DATA_FOLDER");
#else
    const char* value = std::getenv("VANTREL_DATA_FOLDER");
#endif
    if (!value) return {};
    std::filesystem::path folder(value);
    return folder.is_absolute() ? folder : std::filesystem::path();
}

}  // namespace

std::filesystem::path DataFolder() {
    if (auto folder = DataFolderOverride(); !folder.empty()) return folder;
    return UserDataFolder();
}

std::filesystem::path ConfigPath() {
    return DataFolder() / "config.json";
}

}  // namespace vantrel::tunnel
