// Resetting, reading and putting back the user's system proxy setting: against a recording
// stand-in gsettings (a hung one is killed), or the real setting where a test run allows it.
#include "tunnel/os/system_proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <wininet.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace vantrel::tunnel {
namespace {

#ifndef _WIN32

// A stand-in gsettings on a private PATH that records its arguments and exits with a set status.
class SystemProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vantrel-proxy-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        if (const char* path = std::getenv("PATH")) old_path_ = path;
        ::setenv("PATH", folder_.c_str(), 1);
    }

    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }

    void InstallGsettings(int exit_status) {
        const auto script = folder_ / "gsettings";
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << (folder_ / "args").string()
                              << "'\nexit " << exit_status << "\n";
        ::chmod(script.c_str(), 0755);
    }

    // A gsettings that never answers, as with a hung session bus; it records its process id.
    void InstallHungGsettings() {
        const auto script = folder_ / "gsettings";
        std::ofstream(script) << "#!/bin/sh\necho $$ > '" << (folder_ / "pid").string()
                              << "'\nexec /bin/sleep 60\n";
        ::chmod(script.c_str(), 0755);
    }

    pid_t RecordedPid() const {
        std::ifstream in(folder_ / "pid");
        pid_t pid = 0;
        in >> pid;
        return pid;
    }

    std::string RecordedArguments() const {
        std::ifstream in(folder_ / "args");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder_;
    std::string old_path_;
};

TEST_F(SystemProxyTest, SetsGnomeProxyModeToNone) {
    InstallGsettings(0);
    EXPECT_TRUE(ResetSystemProxy());
    EXPECT_EQ(RecordedArguments(), "set org.gnome.system.proxy mode none\n");
}

TEST_F(SystemProxyTest, FalseWhenGsettingsRefusesOrIsMissing) {
    EXPECT_FALSE(ResetSystemProxy());  // nothing on PATH
    InstallGsettings(1);
    EXPECT_FALSE(ResetSystemProxy());
}

// A gsettings that prints `answer` for a "get" and records the arguments of every call.
TEST_F(SystemProxyTest, ReadsOnlyAModeItCanPutBack) {
    struct Case {
        const char* printed;
        std::optional<std::string> read;
    };
    const Case cases[] = {
        {"'manual'\n", "'manual'"},          {"'auto'", "'auto'"}, {"'none'\n", "'none'"},
        {"'manual' --evil\n", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        const auto script = folder_ / "gsettings";
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << (folder_ / "args").string()
                              << "'\nprintf '%s' \"" << c.printed << "\"\n";
        ::chmod(script.c_str(), 0755);
        EXPECT_EQ(ReadSystemProxy(), c.read);
        EXPECT_EQ(RecordedArguments(), "get org.gnome.system.proxy mode\n");
    }
    std::filesystem::remove(folder_ / "gsettings");
    EXPECT_EQ(ReadSystemProxy(), std::nullopt);  // nothing on PATH
}

TEST_F(SystemProxyTest, PutsBackOnlyAModeItRead) {
    InstallGsettings(0);
    EXPECT_TRUE(RestoreSystemProxy("'manual'"));
    EXPECT_EQ(RecordedArguments(), "set org.gnome.system.proxy mode 'manual'\n");
    std::filesystem::remove(folder_ / "args");
    for (const char* foreign : {"manual", "'manual' x", "", "'other'"}) {
        EXPECT_FALSE(RestoreSystemProxy(foreign)) << foreign;
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "args"));  // never asked
}

TEST_F(SystemProxyTest, HungGsettingsIsKilledAndCountsAsNothingReset) {
    InstallHungGsettings();
    EXPECT_FALSE(ResetSystemProxy());
    const pid_t pid = RecordedPid();
    ASSERT_GT(pid, 0);
    // Killed and reaped: not even a zombie is left.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

#else

DWORD DefaultConnectionFlags() {
    INTERNET_PER_CONN_OPTIONW option{};
    option.dwOption = INTERNET_PER_CONN_FLAGS;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.dwOptionCount = 1;
    list.pOptions = &option;
    DWORD size = sizeof list;
    if (!::InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
        return 0;
    }
    return option.Value.dwValue;
}

bool SetDefaultConnectionFlags(DWORD flags) {
    INTERNET_PER_CONN_OPTIONW option{};
    option.dwOption = INTERNET_PER_CONN_FLAGS;
    option.Value.dwValue = flags;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.dwOptionCount = 1;
    list.pOptions = &option;
    return ::InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list);
}

// Changes the machine's proxy setting, so it runs only where that is wanted (the throw-away
// wine prefix of the Windows test stage).
TEST(SystemProxyTest, LeavesTheDefaultConnectionDirectOnly) {
    if (!std::getenv("VANTREL_TEST_SYSTEM_PROXY")) {
        GTEST_SKIP() << "set VANTREL_TEST_SYSTEM_PROXY=1 to let this test change the proxy";
    }
    ASSERT_TRUE(
        SetDefaultConnectionFlags(PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY | PROXY_TYPE_AUTO_DETECT));
    EXPECT_TRUE(ResetSystemProxy());
    EXPECT_EQ(DefaultConnectionFlags(), static_cast<DWORD>(PROXY_TYPE_DIRECT));
}

TEST(SystemProxyTest, PutsBackTheFlagsItRead) {
    if (!std::getenv("VANTREL_TEST_SYSTEM_PROXY")) {
        GTEST_SKIP() << "set VANTREL_TEST_SYSTEM_PROXY=1 to let this test change the proxy";
    }
    ASSERT_TRUE(SetDefaultConnectionFlags(PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY));
    // What the system keeps of it (wine, for one, keeps less than it was given).
    const DWORD users = DefaultConnectionFlags();
    const std::optional<std::string> read = ReadSystemProxy();
    ASSERT_TRUE(read);
    ASSERT_TRUE(ResetSystemProxy());
    EXPECT_TRUE(RestoreSystemProxy(*read));
    EXPECT_EQ(DefaultConnectionFlags(), users);
    EXPECT_FALSE(RestoreSystemProxy("3 and more"));
    EXPECT_FALSE(RestoreSystemProxy("4096"));
}

#endif

}  // namespace
}  // namespace vantrel::tunnel
