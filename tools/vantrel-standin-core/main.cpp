// vantrel-standin-core: stands in for the Xray core in tests and the local demo.
//
//   vantrel-standin-core run -c CONFIG
//
// Reads and checks the document, serves its "wg-tcp-in" inbound for real, logs like the core
// (version line, "started" at warning level, one access line per connection) and runs until
// it is terminated (exit code 0). An unusable document ends it with code 23.
//
// Switches for tests, from the environment:
//   VANTREL_STANDIN_FAIL=N          print a failure line and exit with code N at once
//   VANTREL_STANDIN_EXIT_AFTER_MS=N run normally, then fail with code 1 after N ms
//   VANTREL_STANDIN_EXIT_ON_FILE=P  run normally, then fail with code 1 once the file P exists
//   VANTREL_STANDIN_FLOOD_BYTES=N   once started, write about N bytes of log lines
//   VANTREL_STANDIN_UTF8=1          once started, write a line of multi-byte UTF-8 text
//   VANTREL_STANDIN_GRANDCHILD=1    leave a process behind that holds the output open and
//                                   sleeps for a minute; its id is logged (not on Windows);
//                                   =session: the same, in a session (and group) of its own
//   VANTREL_STANDIN_HIDE=1          ignore SIGTERM and move into another process group (a
//                                   child's, which sleeps for a minute); logs "hidden"
//   VANTREL_STANDIN_CHAIN=N         leave a line of N processes, each the parent of the next, in
//                                   a session of their own, each sleeping for ten minutes; the
//                                   last logs "chain complete" (not on Windows)
//   VANTREL_STANDIN_ENDED_LEADER=1  leave a process, in a session of its own, whose main thread
//                                   has ended while another keeps it running, and a child of
//                                   it; both sleep for ten minutes; logs "leader ended PID"
//                                   once in place (not on Windows)
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

#include "core_document.h"
#include "core_log.h"
#include "tcp_forwarder.h"

namespace {

using namespace vantrel::standin;

constexpr int kConfigError = 23;
std::atomic<bool> stop_requested{false};

extern "C" void RequestStop(int) {
    stop_requested.store(true);
}

long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' ? value : fallback;
}

int Fail(const std::string& reason, int code) {
    PlainLine("Failed to start: main: failed to load config files: " + reason);
    FlushLog();
    return code;
}

void Flood(long bytes) {
    const std::string line(100, 'f');
    for (long written = 0; written < bytes; written += 130) {
        LogLine(Level::Debug, "flood", line);
    }
}

// A child of the core that keeps the core's standard output and standard error open after
// the core has ended, as a helper program of a real core could.
void LeaveGrandchild(bool own_session) {
#ifndef _WIN32
    FlushLog();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (own_session) ::setsid();
        ::sleep(60);
        ::_exit(0);
    }
    if (pid > 0) LogLine(Level::Debug, "main", "grandchild " + std::to_string(pid));
#else
    (void)own_session;
#endif
}

// A core that hides from its process group's signals, as a misbehaving one could.
void Hide() {
#ifndef _WIN32
    std::signal(SIGTERM, SIG_IGN);
    FlushLog();
    const pid_t keeper = ::fork();
    if (keeper == 0) {
        ::setpgid(0, 0);
        ::sleep(60);
        ::_exit(0);
    }
    // Both sides, so that the group exists before the core joins it.
    if (keeper > 0 && ::setpgid(keeper, keeper) == 0 && ::setpgid(0, keeper) == 0)
        LogLine(Level::Debug, "main", "hidden in group " + std::to_string(keeper));
#endif
}

// A line of `length` processes outside the core's group, each the parent of the next.
void LeaveChain(long length) {
#ifndef _WIN32
    FlushLog();
    if (::fork() != 0) return;
    ::setsid();
    for (long level = 1; level < length; ++level) {
        const pid_t next = ::fork();
        if (next != 0) {
            // Only the last of the line keeps the output: the others would only hold it.
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
            ::sleep(600);
            ::_exit(0);
        }
    }
    static constexpr char kComplete[] = "chain complete\n";
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, kComplete, sizeof kComplete - 1);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    ::sleep(600);
    ::_exit(0);
#else
    (void)length;
#endif
}

// A process that /proc shows as ended ("Z": its main thread is gone) while a second thread
// keeps it and its child running.
void LeaveEndedLeader() {
#ifndef _WIN32
    FlushLog();
    if (::fork() != 0) return;
    ::setsid();
    if (::fork() == 0) {
        ::sleep(600);
        ::_exit(0);
    }
    const pthread_t leader = ::pthread_self();
    std::thread([leader] {
        ::pthread_join(leader, nullptr);
        const std::string line = "leader ended " + std::to_string(::getpid()) + "\n";
        [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, line.data(), line.size());
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        ::sleep(600);
        ::_exit(0);
    }).detach();
    ::pthread_exit(nullptr);
#endif
}

[[noreturn]] void StopUnexpectedly() {
    LogLine(Level::Error, "main", "core stopped unexpectedly");
    FlushLog();
    std::_Exit(1);
}

void ExitLater(long milliseconds) {
    std::thread([milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        StopUnexpectedly();
    }).detach();
}

void ExitOnFile(std::filesystem::path trigger) {
    std::thread([trigger = std::move(trigger)] {
        std::error_code error;
        while (!std::filesystem::exists(trigger, error)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        StopUnexpectedly();
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGINT, RequestStop);

    PlainLine("Xray 1.8.24 (Vantrel stand-in core) native (C++20)");
    PlainLine("A unified platform for anti-censorship.");
    if (argc != 4 || std::string_view(argv[1]) != "run" || std::string_view(argv[2]) != "-c") {
        return Fail("usage: run -c CONFIG", kConfigError);
    }
    const std::filesystem::path config = argv[3];
    LogLine(Level::Info, "infra/conf/serial",
            "Reading config: &{Name:" + config.string() + " Format:json}");
    if (const long code = EnvNumber("VANTREL_STANDIN_FAIL", 0); code != 0) {
        return Fail("[" + config.string() + "] > forced failure", static_cast<int>(code));
    }

    const auto loaded = LoadDocument(config);
    if (const auto* reason = std::get_if<std::string>(&loaded)) {
        return Fail("[" + config.string() + "] > " + *reason, kConfigError);
    }
    const ForwardInbound& inbound = std::get<ForwardInbound>(loaded);

    if (const char* grandchild = std::getenv("VANTREL_STANDIN_GRANDCHILD");
        grandchild && *grandchild && std::string_view(grandchild) != "0") {
        LeaveGrandchild(std::string_view(grandchild) == "session");
    }

    if (const long length = EnvNumber("VANTREL_STANDIN_CHAIN", 0); length > 0) LeaveChain(length);
    if (EnvNumber("VANTREL_STANDIN_ENDED_LEADER", 0) != 0) LeaveEndedLeader();
    if (EnvNumber("VANTREL_STANDIN_HIDE", 0) != 0) Hide();

    TcpForwarder forwarder;
    std::string error;
    if (!forwarder.Listen(inbound.port, error)) {
        PlainLine("Failed to start: app/proxyman/inbound: " + error);
        FlushLog();
        return kConfigError;
    }
    LogLine(Level::Debug, "main", "working folder " + std::filesystem::current_path().string());
    LogLine(Level::Warning, "core", "Xray 1.8.24 started");
    if (EnvNumber("VANTREL_STANDIN_UTF8", 0) != 0) {
        LogLine(Level::Info, "app/log", "多字节文本 ✓ 😀 Größe");
    }
    if (const long bytes = EnvNumber("VANTREL_STANDIN_FLOOD_BYTES", 0); bytes > 0) Flood(bytes);
    if (const long ms = EnvNumber("VANTREL_STANDIN_EXIT_AFTER_MS", 0); ms > 0) ExitLater(ms);
    if (const char* trigger = std::getenv("VANTREL_STANDIN_EXIT_ON_FILE"); trigger && *trigger) {
        ExitOnFile(trigger);
    }

    forwarder.Serve(inbound.relay_address, inbound.relay_port, stop_requested);
    LogLine(Level::Warning, "core", "Xray 1.8.24 stopping");
    FlushLog();
    // Connection threads are detached; ending the process ends them.
    std::_Exit(0);
}
