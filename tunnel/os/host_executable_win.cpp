#include <windows.h>

#include "tunnel/os/host_executable.h"

namespace vantrel::tunnel {

std::filesystem::path HostExecutableFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::wstring path(buffer, length);
    // The text up to the last separator, without the run of separators before the file name.
    auto end = path.find_last_of(L"\\/");
    if (end == std::wstring::npos) return {};
    while (end > 0 && (path[end - 1] == L'\\' || path[end - 1] == L'/'))
        --end;
    return std::filesystem::path(path.substr(0, end));
}

}  // namespace vantrel::tunnel
