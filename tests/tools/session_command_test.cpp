// `vantrel-cli session` as a child process with the stand-in core: it runs until its input
// ends or a signal comes, puts the proxy setting back and leaves nothing of the core behind.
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
#include <vector>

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

// The process's state letter, parent and group from /proc; empty once the process is gone.
struct ProcessInfo {
    std::string name;
    char state;
    pid_t parent;
    pid_t group;
};

std::optional<ProcessInfo> ReadProcess(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    ProcessInfo info{stat.substr(open + 1, close - open - 1), ' ', 0, 0};
    std::istringstream rest(stat.substr(close + 1));
    rest >> info.state >> info.parent >> info.group;
    return info;
}

// Gone, or dead and only waiting to be collected by whoever inherited it.
bool ProcessGone(pid_t pid) {
    const auto info = ReadProcess(pid);
    return !info || info->state == 'Z';
}

std::vector<pid_t> Processes() {
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos)
            pids.push_back(std::stoi(name));
    }
    return pids;
}

bool DescendsFrom(pid_t pid, pid_t ancestor) {
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        const auto info = ReadProcess(pid);
        if (!info) return false;
        if (info->parent == ancestor) return true;
        pid = info->parent;
    }
    return false;
}

// The process started as the core (a program or script named "xray") under `session`, or 0.
pid_t CoreOf(pid_t session) {
    for (const pid_t pid : Processes()) {
        const auto info = ReadProcess(pid);
        if (info && info->name == "xray" && info->state != 'Z' && DescendsFrom(pid, session))
            return pid;
    }
    return 0;
}

// Live members of a process group.
std::vector<pid_t> GroupMembers(pid_t group) {
    std::vector<pid_t> members;
    for (const pid_t pid : Processes()) {
        const auto info = ReadProcess(pid);
        if (info && info->group == group && info->state != 'Z') members.push_back(pid);
    }
    return members;
}

// A "Name: value" line of /proc/PID/status.
std::string StatusField(pid_t pid, const std::string& field) {
    std::istringstream status(ReadAll("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return line.substr(field.size() + 1);
    }
    return {};
}

constexpr int kCapNetAdmin = 12;
constexpr uid_t kTestUser = 65534;  // nobody: no capabilities of its own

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
        // It records every call and answers a read with the user's own mode.
        std::ofstream(gsettings) << "#!/bin/sh\necho \"$@\" >> '"
                                 << (root_ / "gsettings.log").string()
                                 << "'\n[ \"$1\" = get ] && echo \"'manual'\"\nexit 0\n";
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
        fs::copy_file(VANTREL_STANDIN_CORE, folder / "xray", fs::copy_options::overwrite_existing);
    }

    // The core as a script that starts the stand-in as its child (no exec).
    void InstallWrapperCore() {
        const fs::path real = root_ / "real" / "xray-real";
        fs::create_directories(real.parent_path());
        fs::copy_file(VANTREL_STANDIN_CORE, real, fs::copy_options::overwrite_existing);
        std::ofstream(root_ / "Vantrel" / "xray", std::ios::trunc)
            << "#!/bin/sh\n'" << real.string() << "' \"$@\"\n";
        ::chmod((root_ / "Vantrel" / "xray").c_str(), 0755);
    }

    // The stand-in with CAP_NET_ADMIN as a file capability, as the setup for a real core
    // makes it, and the session run by an unprivileged user: the core gains a capability at
    // exec, for which the kernel drops the parent-death signal. Empty when it can be set up,
    // else why not.
    std::string InstallCapableCore() {
        if (::geteuid() != 0) return "setting a file capability needs root";
        InstallCore(root_ / "Vantrel");
        const std::string setcap =
            "setcap cap_net_admin+ep '" + (root_ / "Vantrel" / "xray").string() + "' 2>&1";
        if (std::system(setcap.c_str()) != 0)
            return "setcap failed (no setcap, or a file system without capabilities)";
        // The unprivileged session writes its document and the proxy stand-in its record.
        if (::chown((root_ / "Vantrel").c_str(), kTestUser, kTestUser) != 0)
            return "the data folder cannot be handed to the unprivileged user";
        std::ofstream(root_ / "gsettings.log");
        ::chmod((root_ / "gsettings.log").c_str(), 0666);
        return {};
    }

    void Launch(const fs::path& cli = VANTREL_CLI_PATH, bool unprivileged = false) {
        fs::remove(root_ / "out");
        fs::remove(root_ / "pid");
        const std::string run_as = unprivileged ? "setpriv --reuid=" + std::to_string(kTestUser) +
                                                      " --regid=" + std::to_string(kTestUser) +
                                                      " --clear-groups -- "
                                                : "";
        const std::string command = "echo $$ > '" + (root_ / "pid").string() +
                                    "'; VANTREL_DATA_FOLDER='" + (root_ / "Vantrel").string() +
                                    "' exec " + run_as + "'" + cli.string() + "' session --args '" +
                                    (root_ / "args.json").string() + "' > '" +
                                    (root_ / "out").string() + "' 2>&1";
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
    void ExpectNothingOfTheCoreLeft(int signal, bool unprivileged);
    std::string ProxyCalls() { return ReadAll(root_ / "gsettings.log"); }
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
    // Direct access while the session ran; the user's own mode is back once it ended.
    EXPECT_EQ(ProxyCalls(),
              "get org.gnome.system.proxy mode\n"
              "set org.gnome.system.proxy mode none\n"
              "set org.gnome.system.proxy mode 'manual'\n");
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

// The core ends by itself: the session ends too, as the program's connection does, and puts
// back what it changed; its input is still open.
TEST_F(SessionCommandTest, ACoreThatEndsByItselfEndsTheSession) {
    InstallCore(root_ / "Vantrel");
    ::setenv("VANTREL_STANDIN_EXIT_AFTER_MS", "1500", 1);
    Launch();
    ::unsetenv("VANTREL_STANDIN_EXIT_AFTER_MS");
    ASSERT_TRUE(OutputContains("started\n"));
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(Pid()); }, 20s)) << Output();
    EXPECT_EQ(Finish(), 1);
    EXPECT_TRUE(OutputContains("ended\n", 0ms)) << Output();
    EXPECT_FALSE(fs::exists(root_ / "Vantrel" / "config.json"));
    EXPECT_EQ(ProxyCalls(),
              "get org.gnome.system.proxy mode\n"
              "set org.gnome.system.proxy mode none\n"
              "set org.gnome.system.proxy mode 'manual'\n");
}

// A session that crashed left the user's setting waiting and its configuration behind: the
// next session puts the setting back before it records anything.
TEST_F(SessionCommandTest, CleansUpAfterAnEarlierCrash) {
    InstallCore(root_ / "Vantrel");
    std::ofstream(root_ / "Vantrel" / "proxy-before-tunnel") << "'auto'\n";
    Launch();
    ASSERT_TRUE(OutputContains("started\n"));
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(ProxyCalls().rfind("set org.gnome.system.proxy mode 'auto'\n", 0), 0u)
        << ProxyCalls();
    EXPECT_FALSE(fs::exists(root_ / "Vantrel" / "proxy-before-tunnel"));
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
    // As the product ships: the core and the watchdog in the program's own folder, no core in
    // the data folder.
    const fs::path app = root_ / "app";
    InstallCore(app);
    fs::copy_file(VANTREL_CLI_PATH, app / "vantrel-cli");
    fs::copy_file(fs::path(VANTREL_CLI_PATH).parent_path() / "vantrel-core-watchdog",
                  app / "vantrel-core-watchdog");
    Launch(app / "vantrel-cli");
    ASSERT_TRUE(OutputContains("started\n"));
    EXPECT_TRUE(OutputContains("working folder " + fs::canonical(app).string() + "\n"));
    EXPECT_EQ(Finish(), 0);
}

// The session ends by a signal (or, for 0, in order at the end of its input); 3 s later
// neither the core nor any process of its group may be left.
void SessionCommandTest::ExpectNothingOfTheCoreLeft(int signal, bool unprivileged) {
    Launch(VANTREL_CLI_PATH, unprivileged);
    ASSERT_TRUE(OutputContains("started\n")) << Output();
    const pid_t core = CoreOf(Pid());
    ASSERT_NE(core, 0);
    const auto info = ReadProcess(core);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->group, core) << "the core leads a group of its own";
    if (unprivileged) {
        // The case in point: an unprivileged core that gained a capability at exec.
        std::istringstream uids(StatusField(core, "Uid"));
        uid_t real_uid = 0;
        uids >> real_uid;
        EXPECT_EQ(real_uid, kTestUser);
        const auto permitted = std::stoull(StatusField(core, "CapPrm"), nullptr, 16);
        EXPECT_TRUE(permitted & (1ull << kCapNetAdmin)) << std::hex << permitted;
    }
    const std::vector<pid_t> group = GroupMembers(core);
    ASSERT_FALSE(group.empty());

    if (signal != 0) {
        ASSERT_EQ(::kill(Pid(), signal), 0);
    } else {
        EXPECT_EQ(Finish(), 0);
        EXPECT_NE(Output().find("stopping"), std::string::npos) << "stopped in order";
    }
    EXPECT_TRUE(WaitFor([&] { return GroupMembers(core).empty(); }, 3s))
        << GroupMembers(core).size() << " of " << group.size() << " still running";
    if (stdin_) Finish();
}

TEST_F(SessionCommandTest, NothingOfACapableCoreOutlivesTheSession) {
    if (const std::string why_not = InstallCapableCore(); !why_not.empty()) {
        GTEST_SKIP() << "no core with a file capability here: " << why_not;
    }
    for (int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        ExpectNothingOfTheCoreLeft(signal, true);
    }
}

TEST_F(SessionCommandTest, NothingOfAWrapperScriptCoreOutlivesTheSession) {
    InstallWrapperCore();
    for (int signal : {0, SIGKILL}) {
        SCOPED_TRACE(signal == 0 ? "end of input" : ::strsignal(signal));
        ExpectNothingOfTheCoreLeft(signal, false);
    }
}

TEST_F(SessionCommandTest, FailedStartExitsWithOne) {
    Launch();  // no core installed
    EXPECT_EQ(Finish(), 1);
    EXPECT_EQ(Output(), "failed\n");
}

}  // namespace
