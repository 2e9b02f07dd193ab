// UTF-16 text from Windows calls as the UTF-8 the rest of the program uses, strictly: invalid
// input gives the empty text, never a guess.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::host {

// UTF-16 text as UTF-8. Text that is not valid UTF-16 (a lone surrogate) gives the empty text
// rather than a replacement character, as does a failed conversion.
std::string Utf8FromWide(std::wstring_view text);

// The same for a null-terminated text; null gives the empty text.
std::string Utf8FromWide(const wchar_t* text);

}  // namespace vantrel::host
