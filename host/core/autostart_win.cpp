/*
 * Turns start at login on and off through one named value under the current user's Run key. The
 * registry value is the only state: the query tests for it, disabling deletes it, and enabling
 * writes the quoted program path and the autostart flag into it. Enabling first checks that the
 * path names an existing file, then builds the command as UTF-8 and converts it to UTF-16, and
 * opens the key only when all of that has succeeded.
 */
#include <windows.h>

#include <memory>
#include <type_traits>

#include "host/core/autostart.h"

namespace vantrel::host {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"Vantrel Connect";

struct KeyCloser {
    // unique_ptr skips the deleter for a null handle, so a failed open closes nothing.
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

Key OpenRunKey(REGSAM access) {
    HKEY key = nullptr;
    // Creates the key when it is missing and opens it otherwise, so a profile without a Run key
    // still works.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return Key(key);
}

// Invalid UTF-8 gives nothing rather than a replacement character.
std::optional<std::wstring> WideFromUtf8(std::string_view text) {
    // MultiByteToWideChar reports a length of zero as an error, so empty text is answered before
    // the call.
    if (text.empty()) return std::wstring();
    // The first call only measures. With an explicit length no terminator is counted, so the two
    // bytes of "é" give a size of 1.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
    return wide;
}

}  // namespace

// A Windows path cannot hold a quote, so quoting it whole keeps spaces and every other
// character inside the program's name.
std::optional<std::string> AutostartCommand(std::string_view programPath) {
    for (const char c : programPath) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '"') return std::nullopt;
    }
    return '"' + std::string(programPath) + "\" " + std::string(kAutostartFlag);
}

// Absolute ("C:\..." or "\\server\..."), convertible and an existing file, not a folder.
bool AutostartProgramUsable(std::string_view programPath) {
    // The separator after the colon is required: "C:app.exe" is relative to the drive's current
    // folder and is refused.
    const bool absolute = (programPath.size() > 2 && programPath[1] == ':' &&
                           (programPath[2] == '\\' || programPath[2] == '/')) ||
                          programPath.substr(0, 2) == "\\\\";
    if (!absolute) return false;
    const std::optional<std::wstring> wide = WideFromUtf8(programPath);
    // The file check below reads up to the first null, so an embedded one would have it test a
    // shorter path than the one given.
    if (!wide || wide->find(L'\0') != std::wstring::npos) return false;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool AutostartEnabled() {
    // With null buffers nothing is copied. Success means that the value exists and is a string,
    // whatever command it holds.
    return RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
}

bool SetAutostartEnabled(bool enabled, std::string_view programPath) {
    if (!enabled) {
        const Key key = OpenRunKey(KEY_SET_VALUE);
        if (!key) return false;
        const LSTATUS status = RegDeleteValueW(key.get(), kValueName);
        // A value that is already absent counts as disabled, so disabling twice succeeds.
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    if (!AutostartProgramUsable(programPath)) return false;
    const std::optional<std::string> command = AutostartCommand(programPath);
    if (!command) return false;
    const std::optional<std::wstring> wide = WideFromUtf8(*command);
    if (!wide) return false;
    const Key key = OpenRunKey(KEY_SET_VALUE);
    if (!key) return false;
    // The size is in bytes and must include the terminator for REG_SZ: a command of 30 UTF-16
    // units takes (30 + 1) * 2 = 62 bytes.
    const auto bytes = static_cast<DWORD>((wide->size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), kValueName, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wide->c_str()), bytes) == ERROR_SUCCESS;
}

}  // namespace vantrel::host
