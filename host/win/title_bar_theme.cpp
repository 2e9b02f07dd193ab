/*
 * Reads the theme value from the registry, turns it into dark or light and hands that to the
 * window manager; without a value the window is not touched.
 */
#include "host/win/title_bar_theme.h"

#include <dwmapi.h>

namespace vantrel::host {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kUseImmersiveDarkMode = 20;

}  // namespace

std::optional<DWORD> ReadAppsUseLightTheme(const wchar_t* key) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type flag makes a value of another type fail, so it counts as no setting.
    if (::RegGetValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                       &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> DarkTitleBarFor(std::optional<DWORD> appsUseLightTheme) {
    if (!appsUseLightTheme) return std::nullopt;
    return *appsUseLightTheme == 0;
}

bool ApplyTitleBarTheme(HWND window, const wchar_t* key) {
    const std::optional<bool> dark = DarkTitleBarFor(ReadAppsUseLightTheme(key));
    if (!dark) return false;
    // The attribute is read as a BOOL, which is wider than bool.
    const BOOL useDarkMode = *dark ? TRUE : FALSE;
    return SUCCEEDED(
        ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &useDarkMode, sizeof(useDarkMode)));
}

}  // namespace vantrel::host
