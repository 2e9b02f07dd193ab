/*
 * Asks the shell for the local application data folder, falling back to a fixed path on any result
 * but S_OK.
 */
#include <shlobj.h>
#include <windows.h>

#include "tunnel/os/system_paths.h"

namespace vantrel::tunnel {

std::filesystem::path UserDataFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) !=
        S_OK) {
        return L"C:\\ProgramData\\Vantrel";
    }
    return std::filesystem::path(folder) / L"Vantrel";
}

}  // namespace vantrel::tunnel
