#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "framing_relay.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The process's state letter and parent from /proc; empty once the process is gone.
struct ProcessInfo {
    std::string name;
    char state;
    pid_t parent;
};

std::optional<ProcessInfo> ReadProcess(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    ProcessInfo info{stat.substr(open + 1, close - open - 1), ' ', 0};
    std::istringstream rest(stat.substr(close + 1));
    rest >> info.state >> info.parent;
    return info;
}

// Gone, or dead and only waiting to be collected by whoever inherited it.
bool ProcessGone(pid_t pid) {
    const auto info = ReadProcess(pid);
    return !info || info->state == 'Z';
}

// The child of `parent` running the core, or 0.
pid_t CoreOf(pid_t parent) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        const auto info = ReadProcess(pid);
        if (info && info->parent == parent && info->name == "xray") return pid;
    }
    return 0;
}

// Runs "vantrel-cli session" with its stdin on a pipe held by the test and its stdout in a file,
// a private data folder, and a recording gsettings first on PATH so that the desktop's proxy
// setting is never touched.
class SessionCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vantrel-session-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "Vantrel");
        fs::create_directories(root_ / "bin");
        std::ofstream(root_ / "args.json")
            << R"({"vlessUrl": "vless://u@127.0.0.1:443?pbk=K", "wireguard": {"private_key": "k",
                   "address": "10.66.0.2/32", "server_public_key": "p", "relay_address": "127.0.0.1",
                   "relay_port": )"
            << relay_.Port() << "}}";
        const fs::path gsettings = root_ / "bin" / "gsettings";
        std::ofstream(gsettings) << "#!/bin/sh\necho \"$@\" >> '"
                                 << (root_ / "gsettings.log").string() << "'\n";
        ::chmod(gsettings.c_str(), 0755);
        if (const char* path = std::getenv("PATH")) old_path_ = path;
        ::setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
    }

    void TearDown() override {
        if (stdin_) Finish();
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(root_);
    }

    void InstallCore(const fs::path& folder) {
        fs::create_directories(folder);
        fs::copy_file(VANTREL_STANDIN_CORE, folder / "xray");
    }

    void Launch(const fs::path& cli = VANTREL_CLI_PATH) {
        fs::remove(root_ / "out");
        fs::remove(root_ / "pid");
        const std::string command =
            "echo $$ > '" + (root_ / "pid").string() + "'; VANTREL_DATA_FOLDER='" +
            (root_ / "Vantrel").string() + "' exec '" + cli.string() + "' session --args '" +
            (root_ / "args.json").string() + "' > '" + (root_ / "out").string() + "' 2>&1";
        stdin_ = ::popen(command.c_str(), "w");
        ASSERT_NE(stdin_, nullptr);
    }

    bool OutputContains(const std::string& text, std::chrono::milliseconds limit = 10s) {
        return WaitFor([&] { return Output().find(text) != std::string::npos; }, limit);
    }

    // The exit code, or -1 when a signal ended the session.
    int Finish() {
        const int status = ::pclose(stdin_);  // closing stdin is the end of input
        stdin_ = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Output() { return ReadAll(root_ / "out"); }
    std::string ProxyResets() { return ReadAll(root_ / "gsettings.log"); }
    pid_t Pid() { return static_cast<pid_t>(std::stol(ReadAll(root_ / "pid"))); }

    vantrel::testing::FramingRelay relay_;
    fs::path root_;
    std::string old_path_;
    FILE* stdin_ = nullptr;
};

TEST_F(SessionCommandTest, RunsUntilInputEndsAndPrintsTheCoresOutput) {
    InstallCore(root_ / "Vantrel");
    Launch();
    ASSERT_TRUE(OutputContains("started\n"));
    EXPECT_EQ(Output().rfind("started\n", 0), 0u);  // the first line
    EXPECT_TRUE(OutputContains("[Warning] core: Xray 1.8.24 started"));
    EXPECT_EQ(Finish(), 0);
    EXPECT_NE(Output().find("stopping"), std::string::npos);
    // Start and Stop each reset the proxy, through the stand-in.
    std::istringstream resets(ProxyResets());
    int count = 0;
    for (std::string line; std::getline(resets, line); ++count)
        EXPECT_EQ(line, "set org.gnome.system.proxy mode none");
    EXPECT_GE(count, 2);
}

TEST_F(SessionCommandTest, EndingSignalsStopTheSessionAndItsCore) {
    InstallCore(root_ / "Vantrel");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        Launch();
        ASSERT_TRUE(OutputContains("started\n"));
        const pid_t core = CoreOf(Pid());
        ASSERT_NE(core, 0);
        ASSERT_EQ(::kill(Pid(), signal), 0);
        EXPECT_TRUE(OutputContains("stopping"));
        EXPECT_EQ(Finish(), 0);
        EXPECT_TRUE(ProcessGone(core));
    }
}

TEST_F(SessionCommandTest, CoreDiesWithAKilledSession) {
    InstallCore(root_ / "Vantrel");
    Launch();
    ASSERT_TRUE(OutputContains("started\n"));
    const pid_t core = CoreOf(Pid());
    ASSERT_NE(core, 0);
    ASSERT_EQ(::kill(Pid(), SIGKILL), 0);
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(core); }, 1s));
    EXPECT_EQ(Finish(), -1);
}

TEST_F(SessionCommandTest, FindsTheCoreBesideTheProgram) {
    // As the product ships: the core in the program's own folder, none in the data folder.
    const fs::path app = root_ / "app";
    InstallCore(app);
    fs::copy_file(VANTREL_CLI_PATH, app / "vantrel-cli");
    Launch(app / "vantrel-cli");
    ASSERT_TRUE(OutputContains("started\n"));
    EXPECT_TRUE(OutputContains("working folder " + fs::canonical(app).string() + "\n"));
    EXPECT_EQ(Finish(), 0);
}

TEST_F(SessionCommandTest, FailedStartExitsWithOne) {
    Launch();  // no core installed
    EXPECT_EQ(Finish(), 1);
    EXPECT_EQ(Output(), "failed\n");
}

}  // namespace
