/*
 * Measures the UTF-8 length with one WideCharToMultiByte call, then converts with a second call
 * into a string of exactly that size; a failure of either gives the empty text.
 */
#include "host/win/utf8_from_wide.h"

#include <windows.h>

#include <climits>

namespace vantrel::host {

std::string Utf8FromWide(std::wstring_view text) {
    // The API takes an int length and fails on zero, so both cases end here, before the narrowing
    // cast.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int wideLength = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), wideLength,
                                             nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), wideLength, utf8.data(),
                              length, nullptr, nullptr) != length) {
        return {};
    }
    return utf8;
}

std::string Utf8FromWide(const wchar_t* text) {
    return text ? Utf8FromWide(std::wstring_view(text)) : std::string();
}

}  // namespace vantrel::host
