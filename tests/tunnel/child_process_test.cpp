// Child processes of the engine: arguments passed verbatim, both streams captured, a trimmed
// environment, and nothing of the program's group outliving a terminate or a killed host.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tunnel/os/child_process.h"

namespace vantrel::tunnel::os {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kProbe = VANTREL_CHILD_PROBE;

struct Started {
    ChildProcess child;
    FileHandle output;
};

Started StartProbeAt(const fs::path& program, const fs::path& folder,
                     std::vector<std::string> args = {}) {
    auto pipe = CreateOutputPipe();
    EXPECT_TRUE(pipe);
    auto child = ChildProcess::Start(program, args, folder, pipe->write_end);
    EXPECT_TRUE(child);
    pipe->write_end.Close();  // the child now holds the only writer
    return {std::move(*child), std::move(pipe->read_end)};
}

Started StartProbe(std::vector<std::string> args,
                   const fs::path& folder = fs::temp_directory_path()) {
    return StartProbeAt(kProbe, folder, std::move(args));
}

// Sets a variable of this process's environment, or removes it (null).
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

std::string ReadToEnd(const FileHandle& read_end) {
    std::string text;
    std::uint8_t buffer[4095];
    long n;
    while ((n = ReadPipe(read_end, buffer)) > 0) {
        text.append(reinterpret_cast<char*>(buffer), n);
    }
    // The probe writes in text mode, which means CR LF on Windows.
    std::erase(text, '\r');
    return text;
}

TEST(ChildProcessTest, PassesArgumentsVerbatimAndCapturesBothStreams) {
    const fs::path folder = fs::temp_directory_path() / "vantrel child probe";
    fs::create_directories(folder);
    auto [child, output] = StartProbe(
        {"report", "run", "-c", "C:\\a folder\\config.json", "quote\"d", "$HOME;*"}, folder);
    const std::string text = ReadToEnd(output);  // ends when the child has ended
    EXPECT_EQ(text,
              "arg:run\narg:-c\narg:C:\\a folder\\config.json\narg:quote\"d\narg:$HOME;*\n"
              "cwd:" +
                  fs::canonical(folder).string() + "\nstdin:eof\nstderr line\n");
    child.Terminate(1s);
    EXPECT_EQ(child.Poll(), ChildProcess::Status::Exited);
    EXPECT_EQ(child.ExitCode(), 0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The core needs its files, names and the user's language, not the desktop's session or the
// program's own settings.
TEST(ChildProcessTest, TheProgramGetsOnlyWhatItNeedsOfTheEnvironment) {
    struct Variable {
        const char* name;
        bool passed;
    };
    const Variable variables[] = {
        {"DISPLAY", false},
        {"DBUS_SESSION_BUS_ADDRESS", false},
        {"VANTREL_ACCOUNT_SERVICE_URL", false},
        {"SOME_TOKEN", false},
#ifndef _WIN32
        {"LC_TIME", true},
        {"TZ", true},
#endif
        {"XRAY_LOCATION_ASSET", true},
        {"VANTREL_STANDIN_UTF8", true},
    };
    for (const Variable& variable : variables)
        SetVariable(variable.name, "x");
    auto [child, output] = StartProbe({"env"});
    std::istringstream names(ReadToEnd(output));
    std::set<std::string> received;
    for (std::string name; std::getline(names, name);)
        received.insert(name);
    for (const Variable& variable : variables) {
        EXPECT_EQ(received.count(variable.name), variable.passed ? 1u : 0u) << variable.name;
        SetVariable(variable.name, nullptr);
    }
    EXPECT_EQ(received.count("PATH"), 1u);
}

TEST(ChildProcessTest, ReportsRunningThenTheExitCode) {
    auto [child, output] = StartProbe({"exit", "23"});
    EXPECT_EQ(ReadToEnd(output), "");
    // The pipe closes as the process ends; the exit status follows at once.
    for (int i = 0; i < 200 && child.Poll() == ChildProcess::Status::Running; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(child.Poll(), ChildProcess::Status::Exited);
    EXPECT_EQ(child.ExitCode(), 23);

    auto [sleeper, sleeper_output] = StartProbe({"sleep", "10000"});
    EXPECT_EQ(sleeper.Poll(), ChildProcess::Status::Running);
    EXPECT_FALSE(sleeper.ExitCode());
    sleeper.Terminate(5s);
    EXPECT_EQ(sleeper.Poll(), ChildProcess::Status::Exited);
    EXPECT_EQ(ReadToEnd(sleeper_output), "");
}

TEST(ChildProcessTest, TerminateEndsAProcessThatIgnoresTheRequest) {
    auto [child, output] = StartProbe({"ignore-term", "30000"});
    std::uint8_t ready[16];
    const long n = ReadPipe(output, ready);  // once its handler is in place
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ready), n).substr(0, 5), "ready");
    child.Terminate(200ms);
    EXPECT_EQ(child.Poll(), ChildProcess::Status::Exited);
#ifndef _WIN32
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);  // the request was ignored: it was killed
#endif
}

TEST(ChildProcessTest, MissingExecutableFailsToStart) {
    auto pipe = CreateOutputPipe();
    ASSERT_TRUE(pipe);
    EXPECT_FALSE(ChildProcess::Start(fs::temp_directory_path() / "no-such-program", {},
                                     fs::temp_directory_path(), pipe->write_end));
    ChildProcess none;
    EXPECT_EQ(none.Poll(), ChildProcess::Status::Failed);
    none.Terminate(10ms);  // nothing to end
}

#ifndef _WIN32
// Gone, or dead and only waiting to be collected by whoever inherited it.
bool ProcessGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // A process that ends between the open and the read fails the read: it reads as gone. The
    // stream's insertion takes that failure as the end instead of throwing.
    std::ostringstream read;
    read << stat.rdbuf();
    const std::string text = read.str();
    const auto close = text.rfind(')');
    return close == std::string::npos || text.substr(close + 2, 1) == "Z";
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

// A core started through a shell script that does not exec it: the script stays as the
// started program and the probe runs as its child, in its group. The script reports both ids.
class WrapperScript {
  public:
    // `ending`: what the script does once the probe runs (waits for it, by default).
    explicit WrapperScript(const std::string& probe_mode, const std::string& ending = "wait")
        : folder_(fs::temp_directory_path() /
                  ("vantrel-wrapper-" + std::to_string(::getpid()) + "-" + probe_mode)) {
        fs::create_directories(folder_);
        std::ofstream(path()) << "#!/bin/sh\n'" << kProbe.string() << "' " << probe_mode
                              << " 30000 &\necho \"ids $$ $!\"\n"
                              << ending << "\n";
        fs::permissions(path(), fs::perms::owner_all);
    }
    ~WrapperScript() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path path() const { return folder_ / "core"; }
    const fs::path& folder() const { return folder_; }

  private:
    fs::path folder_;
};

struct GroupIds {
    pid_t script = 0;
    pid_t child = 0;
};

// Reads the output up to the script's report and, when asked, the probe's "ready".
GroupIds ReadIds(const FileHandle& output, bool wait_for_ready) {
    std::string text;
    std::uint8_t buffer[256];
    while (text.find("ids ") == std::string::npos ||
           text.find('\n', text.find("ids ")) == std::string::npos ||
           (wait_for_ready && text.find("ready") == std::string::npos)) {
        const long n = ReadPipe(output, buffer);
        if (n <= 0) break;
        text.append(reinterpret_cast<char*>(buffer), n);
    }
    GroupIds ids;
    std::istringstream(text.substr(text.find("ids ") + 4)) >> ids.script >> ids.child;
    return ids;
}

TEST(ChildProcessTest, TerminateEndsTheWholeGroupOfAWrapperScript) {
    struct Case {
        const char* probe_mode;
        bool ends_on_request;  // else it ignores SIGTERM and is killed after the wait
    };
    for (const Case& c : {Case{"sleep", true}, Case{"ignore-term", false}}) {
        SCOPED_TRACE(c.probe_mode);
        WrapperScript script(c.probe_mode);
        auto [child, output] = StartProbeAt(script.path(), script.folder());
        const GroupIds ids = ReadIds(output, !c.ends_on_request);
        ASSERT_GT(ids.child, 0);
        EXPECT_EQ(::getpgid(ids.child), ids.script);  // the script leads the group

        child.Terminate(c.ends_on_request ? 5s : 300ms);
        EXPECT_EQ(child.Poll(), ChildProcess::Status::Exited);
        EXPECT_EQ(child.ExitCode(), 128 + SIGTERM);  // the script's own end
        if (c.ends_on_request) {
            // An orderly stop lasts until the whole group has ended.
            EXPECT_TRUE(ProcessGone(ids.child));
        } else {
            EXPECT_TRUE(WaitFor([&] { return ProcessGone(ids.child); }, 3s));
        }
        EXPECT_TRUE(ProcessGone(ids.script));
        EXPECT_EQ(ReadToEnd(output), "");  // nothing holds the output any more
    }
}

TEST(ChildProcessTest, WhatAProgramLeavesInItsGroupEndsWithIt) {
    WrapperScript script("sleep", "exit 3");  // leaves the probe running
    auto [child, output] = StartProbeAt(script.path(), script.folder());
    const GroupIds ids = ReadIds(output, false);
    ASSERT_GT(ids.child, 0);

    // The probe was killed: its output ends, and the process itself a moment later.
    EXPECT_EQ(ReadToEnd(output), "");
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(ids.child); }, 3s));
    EXPECT_TRUE(WaitFor([&] { return child.Poll() == ChildProcess::Status::Exited; }, 3s));
    EXPECT_EQ(child.ExitCode(), 3);  // the program's own, not the probe's
}

// The ids a "hide" probe reports: the child whose group it joined, and its own.
struct HiddenIds {
    pid_t keeper = 0;
    pid_t probe = 0;
};

HiddenIds ReadHidden(const FileHandle& output) {
    std::string text;
    std::uint8_t buffer[256];
    while (text.find("hidden ") == std::string::npos ||
           text.find('\n', text.find("hidden ")) == std::string::npos) {
        const long n = ReadPipe(output, buffer);
        if (n <= 0) break;
        text.append(reinterpret_cast<char*>(buffer), n);
    }
    HiddenIds ids;
    if (const auto at = text.find("hidden "); at != std::string::npos)
        std::istringstream(text.substr(at + 7)) >> ids.keeper >> ids.probe;
    return ids;
}

// A program that ignores SIGTERM and leaves its group for another is still ended: by a
// terminate, within its bounds, and by the watchdog when the host is killed.
TEST(ChildProcessTest, AProgramThatLeftItsGroupCannotHide) {
    {
        SCOPED_TRACE("terminate");
        auto [child, output] = StartProbe({"hide", "60000"});
        const HiddenIds ids = ReadHidden(output);
        ASSERT_GT(ids.keeper, 0);
        auto terminate = std::async(std::launch::async, [&child] { child.Terminate(300ms); });
        const bool ended = terminate.wait_for(20s) == std::future_status::ready;
        EXPECT_TRUE(ended) << "terminate waits on a program that never ends";
        if (!ended) ::kill(ids.probe, SIGKILL);
        terminate.wait();
        EXPECT_TRUE(WaitFor([&] { return ProcessGone(ids.probe); }, 3s));
        EXPECT_TRUE(WaitFor([&] { return ProcessGone(ids.keeper); }, 3s));
        if (!ProcessGone(ids.keeper)) ::kill(ids.keeper, SIGKILL);
    }
    {
        SCOPED_TRACE("killed host");
        auto pipe = CreateOutputPipe();
        ASSERT_TRUE(pipe);
        const pid_t host = ::fork();
        ASSERT_GE(host, 0);
        if (host == 0) {
            auto child = ChildProcess::Start(kProbe, {"hide", "60000"}, fs::temp_directory_path(),
                                             pipe->write_end);
            if (!child) ::_exit(1);
            while (true)
                ::pause();
        }
        pipe->write_end.Close();
        const HiddenIds ids = ReadHidden(pipe->read_end);
        ASSERT_GT(ids.keeper, 0);
        ASSERT_EQ(::kill(host, SIGKILL), 0);
        ASSERT_EQ(::waitpid(host, nullptr, 0), host);
        EXPECT_TRUE(WaitFor([&] { return ProcessGone(ids.probe); }, 10s));
        EXPECT_TRUE(WaitFor([&] { return ProcessGone(ids.keeper); }, 10s));
        for (pid_t pid : {ids.probe, ids.keeper}) {
            if (!ProcessGone(pid)) ::kill(pid, SIGKILL);
        }
    }
}

// Once the watchdog has ended the program's group by itself, the group's id is free and may be
// given to a stranger: a later terminate must not signal it. Root sets the next process id.
TEST(ChildProcessTest, AGroupIdGivenToAStrangerIsNeverSignalled) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to choose the next process id";
    auto [child, output] = StartProbe({"exit", "0"});
    const std::uint32_t group = child.GroupId();
    ASSERT_GT(group, 1u);
    ASSERT_TRUE(WaitFor([&] { return child.Poll() == ChildProcess::Status::Exited; }, 5s));

    // The stranger takes the freed id, as the next process started on the machine could.
    pid_t stranger = -1;
    for (int attempt = 0; attempt < 50 && stranger != static_cast<pid_t>(group); ++attempt) {
        if (stranger > 0) {
            ::kill(stranger, SIGKILL);
            ::waitpid(stranger, nullptr, 0);
        }
        std::ofstream("/proc/sys/kernel/ns_last_pid") << group - 1;
        stranger = ::fork();
        ASSERT_GE(stranger, 0);
        if (stranger == 0) {
            ::setpgid(0, 0);
            while (true)
                ::pause();
        }
    }
    if (stranger != static_cast<pid_t>(group)) {
        ::kill(stranger, SIGKILL);
        ::waitpid(stranger, nullptr, 0);
        GTEST_SKIP() << "could not give the freed id to the stranger";
    }
    ASSERT_TRUE(WaitFor([&] { return ::getpgid(stranger) == stranger; }, 3s));

    child.Terminate(300ms);
    // A signal sent is already pending when kill() returns: ended now by SIGTERM, the stranger
    // reports SIGKILL instead if the terminate had signalled it.
    ::kill(stranger, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(stranger, &status, 0), stranger);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the stranger was signalled";
}

TEST(ChildProcessTest, GroupAndItsSecretFileEndWithAKilledHost) {
    WrapperScript script("sleep");
    // What the program was given that must not outlast the host (a private key, say).
    const std::filesystem::path secret = script.folder() / "secret";
    std::ofstream(secret) << "key";
    auto pipe = CreateOutputPipe();
    ASSERT_TRUE(pipe);
    // A host of its own, killed without a chance to stop anything.
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        auto child =
            ChildProcess::Start(script.path(), {}, script.folder(), pipe->write_end, secret);
        if (!child) ::_exit(1);
        while (true)
            ::pause();
    }
    pipe->write_end.Close();
    const GroupIds ids = ReadIds(pipe->read_end, false);
    ASSERT_GT(ids.child, 0);
    ASSERT_FALSE(ProcessGone(ids.child));

    ASSERT_EQ(::kill(host, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(ids.script) && ProcessGone(ids.child); }, 3s));
    EXPECT_EQ(ReadToEnd(pipe->read_end), "");
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(secret); }, 3s));
}
#endif

}  // namespace
}  // namespace vantrel::tunnel::os
