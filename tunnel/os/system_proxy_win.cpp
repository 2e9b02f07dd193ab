/*
 * Reads and writes one WinINet option, the default connection's flags, and carries it between runs
 * of these calls as decimal text. ReadSystemProxy prints the number and ParseFlags turns it back.
 * The check and the restore both go through ParseFlags, so text that fails the check never reaches
 * the system. Reset and restore share SetConnectionFlags, which writes the flags and then
 * announces the change.
 */
#include <windows.h>
#include <wininet.h>

#include <charconv>

#include "tunnel/os/system_proxy.h"

namespace vantrel::tunnel {
namespace {

// The default connection's per-connection flags (direct, proxy, script, detection).
bool SetConnectionFlags(DWORD flags) {
    INTERNET_PER_CONN_OPTIONW option{};
    option.dwOption = INTERNET_PER_CONN_FLAGS;
    option.Value.dwValue = flags;

    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.pszConnection = nullptr;  // the default connection
    list.dwOptionCount = 1;
    list.pOptions = &option;

    const bool accepted =
        ::InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list);
    // Tell running programs that the settings changed and make them read them again.
    ::InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    ::InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    // Reports the write alone: the two notifications go out even after a refused write, and their
    // results are ignored.
    return accepted;
}

constexpr DWORD kKnownFlags =
    PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY | PROXY_TYPE_AUTO_PROXY_URL | PROXY_TYPE_AUTO_DETECT;

}  // namespace

bool ResetSystemProxy() {
    return SetConnectionFlags(PROXY_TYPE_DIRECT);
}

std::optional<std::string> ReadSystemProxy() {
    INTERNET_PER_CONN_OPTIONW option{};
    option.dwOption = INTERNET_PER_CONN_FLAGS;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.pszConnection = nullptr;
    list.dwOptionCount = 1;
    list.pOptions = &option;
    DWORD size = sizeof list;
    if (!::InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        return std::nullopt;
    return std::to_string(option.Value.dwValue);
}

namespace {

std::optional<DWORD> ParseFlags(std::string_view setting) {
    DWORD flags = 0;
    const char* end = setting.data() + setting.size();
    const auto [stop, error] = std::from_chars(setting.data(), end, flags);
    // The whole text must be one number made of known bits. "3" passes as direct plus proxy; "3x"
    // fails because parsing stops before the end, and "16" because its bit lies outside the mask.
    if (error != std::errc() || stop != end || setting.empty() || (flags & ~kKnownFlags) != 0)
        return std::nullopt;
    return flags;
}

}  // namespace

bool IsSystemProxySetting(std::string_view setting) {
    return ParseFlags(setting).has_value();
}

bool RestoreSystemProxy(std::string_view setting) {
    const std::optional<DWORD> flags = ParseFlags(setting);
    return flags && SetConnectionFlags(*flags);
}

}  // namespace vantrel::tunnel
