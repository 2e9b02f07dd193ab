// The logon task's definition: every value lands in its element, escaped, with the run level,
// trigger and settings that make it start the elevated program at this user's sign-in.
#include "host/native/logon_task.h"

#include <gtest/gtest.h>

namespace vantrel::host {
namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(LogonTaskTest, TheTaskStartsTheProgramElevatedAtThisUsersSignIn) {
    const std::string xml =
        LogonTaskXml("PC\\anna", "C:\\Program Files\\Vantrel Connect\\Vantrel.exe", "--autostart");
    EXPECT_TRUE(Has(xml, "<LogonTrigger><Enabled>true</Enabled><UserId>PC\\anna</UserId>"));
    EXPECT_TRUE(Has(xml,
                    "<Principal id=\"Author\"><UserId>PC\\anna</UserId>"
                    "<LogonType>InteractiveToken</LogonType>"
                    "<RunLevel>HighestAvailable</RunLevel>"));
    EXPECT_TRUE(Has(xml,
                    "<Command>C:\\Program Files\\Vantrel Connect\\Vantrel.exe</Command>"
                    "<Arguments>--autostart</Arguments>"));
    // Not stopped after the default three days, nor kept from starting on a laptop's battery.
    EXPECT_TRUE(Has(xml, "<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>"));
    EXPECT_TRUE(Has(xml, "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"));
    EXPECT_TRUE(Has(xml, "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"));
}

TEST(LogonTaskTest, EveryValueIsEscapedSoThatItCannotChangeTheDefinition) {
    struct Case {
        const char* user;
        const char* command;
        const char* userElement;
        const char* commandElement;
    };
    const Case cases[] = {
        {"PC\\a&b", "C:\\R&D\\Vantrel.exe", "<UserId>PC\\a&amp;b</UserId>",
         "<Command>C:\\R&amp;D\\Vantrel.exe</Command>"},
        {"PC\\<x>", "C:\\a</Command><Command>evil.exe", "<UserId>PC\\&lt;x&gt;</UserId>",
         "<Command>C:\\a&lt;/Command&gt;&lt;Command&gt;evil.exe</Command>"},
        {"PC\\o'neil", "C:\\\"q\"\\Vantrel.exe", "<UserId>PC\\o&apos;neil</UserId>",
         "<Command>C:\\&quot;q&quot;\\Vantrel.exe</Command>"},
        {"PC\\\xe5\xbc\xa0\xe4\xb8\x89", "C:\\\xe8\xbf\x9e\xe6\x8e\xa5\\Vantrel.exe",
         "<UserId>PC\\\xe5\xbc\xa0\xe4\xb8\x89</UserId>",
         "<Command>C:\\\xe8\xbf\x9e\xe6\x8e\xa5\\Vantrel.exe</Command>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string xml = LogonTaskXml(c.user, c.command, "--autostart");
        EXPECT_TRUE(Has(xml, c.userElement)) << xml;
        EXPECT_TRUE(Has(xml, c.commandElement)) << xml;
        // One of each element: nothing in a value opened another.
        EXPECT_EQ(xml.find("<Command>"), xml.rfind("<Command>"));
    }
}

}  // namespace
}  // namespace vantrel::host
