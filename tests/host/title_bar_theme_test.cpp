// The stored app theme choice and the title bar it asks for, read from a key of the test's own;
// a value of another type counts as no choice.
#include "host/win/title_bar_theme.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

namespace vantrel::host {
namespace {

// A key of its own under HKEY_CURRENT_USER (of the test prefix), removed with its values.
class TitleBarThemeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        key_ = L"Software\\VantrelTests\\TitleBarTheme-" + std::to_wstring(::GetCurrentProcessId());
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }

    void SetValue(DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), L"AppsUseLightTheme", type,
                                    data, size),
                  ERROR_SUCCESS);
    }

    std::wstring key_;
};

struct SettingCase {
    const char* name;
    std::optional<DWORD> value;
    std::optional<bool> dark;
};

TEST_F(TitleBarThemeTest, FollowsTheStoredDwordSetting) {
    const SettingCase cases[] = {
        {"0 asks for dark", 0, true},
        {"1 asks for light", 1, false},
        {"Any other value is light", 2, false},
        {"No value changes nothing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
        if (c.value) SetValue(REG_DWORD, &*c.value, sizeof(DWORD));
        EXPECT_EQ(ReadAppsUseLightTheme(key_.c_str()), c.value);
        EXPECT_EQ(DarkTitleBarFor(ReadAppsUseLightTheme(key_.c_str())), c.dark);
    }
}

TEST_F(TitleBarThemeTest, IgnoresValuesOfAnotherType) {
    const wchar_t text[] = L"0";
    SetValue(REG_SZ, text, sizeof(text));
    EXPECT_EQ(ReadAppsUseLightTheme(key_.c_str()), std::nullopt);

    const ULONGLONG wide = 0;
    SetValue(REG_QWORD, &wide, sizeof(wide));
    EXPECT_EQ(ReadAppsUseLightTheme(key_.c_str()), std::nullopt);
}

}  // namespace
}  // namespace vantrel::host
