// Wide text to UTF-8: valid text converts; a lone or misordered surrogate gives the empty text.
#include "host/win/utf8_from_wide.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::host {
namespace {

// An empty utf8 is the expected result both for rejected text and for empty input.
struct ConversionCase {
    const char* name;
    std::wstring wide;
    std::string utf8;
};

TEST(Utf8FromWideTest, ConvertsValidTextAndRejectsLoneSurrogates) {
    // The pair D83D DE00 encodes U+1F600, hence the bytes F0 9F 98 80. The lone high surrogate's
    // literal is split because a hex escape would otherwise swallow the following "cd" as more
    // digits.
    const ConversionCase cases[] = {
        {"ASCII", L"--log 3", "--log 3"},
        {"Chinese", L"\u5df2\u8fde\u63a5", "\xE5\xB7\xB2\xE8\xBF\x9E\xE6\x8E\xA5"},
        {"Emoji as a surrogate pair", L"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z"},
        {"Lone high surrogate",
         L"ab\xD83D"
         L"cd",
         ""},
        {"Lone low surrogate", L"ab\xDE00", ""},
        {"Pair in the wrong order", L"\xDE00\xD83D", ""},
        {"Empty", L"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8FromWide(c.wide), c.utf8);
        EXPECT_EQ(Utf8FromWide(c.wide.c_str()), c.utf8);
    }
}

TEST(Utf8FromWideTest, NullIsEmpty) {
    EXPECT_EQ(Utf8FromWide(static_cast<const wchar_t*>(nullptr)), "");
}

}  // namespace
}  // namespace vantrel::host
