// A dark or light title bar to match the user's Windows app theme, read from the registry and set
// through the desktop window manager; free of Qt, so that it is built and tested on its own.
#pragma once

#include <windows.h>

#include <optional>

namespace vantrel::host {

// Where Windows keeps the user's app theme choice, under HKEY_CURRENT_USER.
inline constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The "AppsUseLightTheme" value under `key` in HKEY_CURRENT_USER, if it is a 32-bit value.
std::optional<DWORD> ReadAppsUseLightTheme(const wchar_t* key = kPersonalizeKey);

// Whether the title bar should be dark for a setting: 0 means dark, any other value light, and
// no setting leaves the title bar as the system draws it (no value).
std::optional<bool> DarkTitleBarFor(std::optional<DWORD> appsUseLightTheme);

// Makes the window's title bar follow the user's app theme. Returns whether the window was
// given a theme; without a readable setting it is left alone. Call it once the window exists
// and again on every WM_DWMCOLORIZATIONCOLORCHANGED.
bool ApplyTitleBarTheme(HWND window, const wchar_t* key = kPersonalizeKey);

}  // namespace vantrel::host
