// The tunnel session with the stand-in core: datagrams through it, failed starts, the user's
// proxy setting around it and after a crash, and nothing of the core left after a stop.
#include "controller_fixture.h"

#include <cstdio>
#include <functional>
#include <future>
#include <mutex>

#ifndef _WIN32
#include <sys/stat.h>

#include <csignal>
#endif

namespace vantrel::testing {
namespace {

using tunnel::TunnelRequest;

class XrayControllerTest : public ControllerFixture {};

TEST_F(XrayControllerTest, DatagramsTravelThroughTheCoreAndBack) {
    InstallCore();
    // The core must outlive the thread that asked for it: the session lasts until Stop.
    bool started = false;
    std::thread([&] { started = controller_.Start(Request(relay_.Port())); }).join();
    ASSERT_TRUE(started);
    EXPECT_TRUE(controller_.IsConnected());

    UdpPeer peer;
    const std::uint16_t bridge_port = BridgeUdpPort();
    const auto reply = RoundTrip(peer, bridge_port, "datagram");
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, ToBytes("margatad"));

    // The core ran from the data folder, as its own working folder, with the written document.
    const std::string log = controller_.TakeLog();
    EXPECT_NE(log.find("Reading config: &{Name:" + tunnel::ConfigPath().string()),
              std::string::npos);
    EXPECT_NE(log.find("working folder " + fs::canonical(tunnel::DataFolder()).string()),
              std::string::npos);
    EXPECT_NE(log.find("[Warning] core: Xray 1.8.24 started"), std::string::npos);
    EXPECT_EQ(controller_.TakeLog().find("started"), std::string::npos);

    system_.octets_received = 1000 + 4096;
    system_.octets_sent = 500 + 10;
    const auto stats = controller_.TrafficStats();
    EXPECT_EQ(stats.downlink, 4096u);
    EXPECT_EQ(stats.uplink, 10u);

    controller_.Stop();
    EXPECT_FALSE(controller_.IsConnected());
    EXPECT_EQ(controller_.TrafficStats().downlink, 0u);
    EXPECT_FALSE(RoundTrip(peer, bridge_port, "late", 3));
    // The document with the private key went with the session.
    EXPECT_FALSE(fs::exists(tunnel::ConfigPath()));
    EXPECT_TRUE(fs::is_directory(tunnel::DataFolder()));
#ifndef _WIN32
    // It ran until Stop asked it to end, and ended in order (Windows ends it outright).
    EXPECT_NE(controller_.TakeLog().find("Xray 1.8.24 stopping"), std::string::npos);
#endif
}

TEST_F(XrayControllerTest, FailedStartsLeaveNothingRunning) {
    enum class Core { None, Standin, NotAProgram };
    struct Case {
        const char* name;
        Core core;
        void (*change)(TunnelRequest&) = [](TunnelRequest&) {};
        const char* fail_switch = nullptr;  // makes the core exit at once with this code
        bool folder_in_config_place = false;
        bool refuse_threads = false;
    };
    const Case cases[] = {
        {"no executable", Core::None},
        {"link without '?'", Core::Standin,
         [](TunnelRequest& r) { r.vless_url = "vless://user@127.0.0.1:443"; }},
        {"unresolvable host", Core::Standin,
         [](TunnelRequest& r) { r.vless_url = "vless://u@no-such-host.invalid?x=1"; }},
        {"writer gives {}", Core::Standin, [](TunnelRequest& r) { r.wireguard.address.clear(); }},
        {"document cannot be written", Core::Standin, {}, nullptr, true},
        {"core cannot be started", Core::NotAProgram},
        {"no thread for the output reader", Core::Standin, {}, nullptr, false, true},
        {"core exits within the settle time", Core::Standin, {}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSessionFiles();
        if (c.core != Core::None) InstallCore();
        if (c.core == Core::NotAProgram) {
            std::ofstream(tunnel::DataFolder() / tunnel::XrayController::CoreExecutableName(),
                          std::ios::trunc)
                << "not a program\n";
        }
        if (c.folder_in_config_place) fs::create_directories(tunnel::ConfigPath());
        if (c.fail_switch) SetEnv("VANTREL_STANDIN_FAIL", c.fail_switch);
        refuse_threads_ = c.refuse_threads;
        TunnelRequest request = Request(relay_.Port());
        if (c.change) c.change(request);
        const ProcessResources before = CountResources();

        EXPECT_FALSE(controller_.Start(request));
        EXPECT_FALSE(controller_.IsConnected());
        EXPECT_TRUE(fs::is_directory(tunnel::DataFolder()));
        // The user's proxy setting is as it was, and nothing waits to be put back.
        EXPECT_EQ(system_.ProxySetting(), "the user's own");
        EXPECT_FALSE(fs::exists(tunnel::SystemProxyKeeper::RecordPath()));
        // No document with the private key stays behind (what sits in its place does).
        EXPECT_FALSE(fs::is_regular_file(tunnel::ConfigPath()));
        EXPECT_EQ(fs::is_directory(tunnel::ConfigPath()), c.folder_in_config_place);
        // No bridge, reader or core is left: no thread or socket of the session remains, and
        // no process runs the core.
        EXPECT_EQ(CountResources(), before);
        EXPECT_EQ(CoreProcesses(InstalledCore()), std::vector<int>{});
        const std::string log = controller_.TakeLog();
        EXPECT_EQ(log.find("Failed to start") != std::string::npos, c.fail_switch != nullptr)
            << log;
        UnsetEnv("VANTREL_STANDIN_FAIL");
    }
    EXPECT_EQ(relay_.Connections(), 0);
}

TEST_F(XrayControllerTest, CoreThatEndsLaterIsNoticedAndTheNextStartBeginsAnew) {
    InstallCore();
    const fs::path trigger = root_ / "end the core";
    SetEnv("VANTREL_STANDIN_EXIT_ON_FILE", trigger.string());
    const ProcessResources before = CountResources();
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    UdpPeer peer;
    const std::uint16_t port = BridgeUdpPort();
    ASSERT_TRUE(RoundTrip(peer, port, "before"));
    std::ofstream(trigger) << "now";

    EXPECT_TRUE(WaitFor([&] { return !controller_.IsConnected(); }));
    EXPECT_EQ(controller_.TrafficStats().downlink, 0u);
    // The bridge went with the core: its port is free and its thread, like the reader, ended.
    EXPECT_TRUE(WaitFor([&] { return UdpPortFree(port); }));
    EXPECT_TRUE(WaitFor([&] { return CountResources().threads == before.threads; }))
        << CountResources() << " after, " << before << " before";
    EXPECT_NE(controller_.TakeLog().find("core stopped unexpectedly"), std::string::npos);

    UnsetEnv("VANTREL_STANDIN_EXIT_ON_FILE");
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    EXPECT_TRUE(RoundTrip(peer, BridgeUdpPort(), "again"));
}

// A far end that swallows every datagram: the silence is told with the session it belongs to,
// which is the running one until Stop, and a new start tells its own.
TEST_F(XrayControllerTest, ASilentPathIsToldWithItsSession) {
    InstallCore();
    std::mutex mutex;
    std::vector<std::uint64_t> stalled;
    controller_.SetPathListener([&](std::uint64_t session, tunnel::PathSilence silence) {
        std::lock_guard lock(mutex);
        if (silence == tunnel::PathSilence::Stalled) stalled.push_back(session);
    });
    const auto toldCount = [&] {
        std::lock_guard lock(mutex);
        return stalled.size();
    };
    TcpListener swallower;  // accepts what the core splices to it and never answers
    UdpPeer peer;
    for (std::size_t run = 1; run <= 2; ++run) {
        ASSERT_TRUE(controller_.Start(Request(swallower.Port())));
        const auto spliced = swallower.Accept();
        ASSERT_TRUE(spliced);
        ASSERT_TRUE(peer.SendTo(BridgeUdpPort(), ToBytes("hello")));
        ASSERT_TRUE(WaitFor([&] { return toldCount() == run; })) << run;
        std::lock_guard lock(mutex);
        EXPECT_TRUE(controller_.IsCurrentSession(stalled.back()));
        if (run == 2) {
            EXPECT_GT(stalled[1], stalled[0]);
        }
        controller_.Stop();
        EXPECT_FALSE(controller_.IsCurrentSession(stalled.back()));
    }
}

TEST_F(XrayControllerTest, TheUsersProxySettingIsDirectOnlyWhileTheTunnelRuns) {
    InstallCore();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
        EXPECT_EQ(system_.ProxySetting(), "direct");
        // Kept where a crash cannot lose it.
        EXPECT_EQ(ReadText(tunnel::SystemProxyKeeper::RecordPath()), "the user's own");
        controller_.Stop();
        EXPECT_EQ(system_.ProxySetting(), "the user's own");
        EXPECT_FALSE(fs::exists(tunnel::SystemProxyKeeper::RecordPath()));
    }
    EXPECT_EQ(system_.proxy_restores, 2);
}

TEST_F(XrayControllerTest, WhatACrashLeftIsPutBackBeforeTheFirstStart) {
    fs::create_directories(tunnel::DataFolder());
    std::ofstream(tunnel::SystemProxyKeeper::RecordPath()) << "'manual'\n";
    std::ofstream(tunnel::ConfigPath()) << R"({"private_key": "left over"})";
    controller_.CleanUpAfterEarlierRun();
    EXPECT_EQ(system_.ProxySetting(), "'manual'");
    EXPECT_FALSE(fs::exists(tunnel::SystemProxyKeeper::RecordPath()));
    EXPECT_FALSE(fs::exists(tunnel::ConfigPath()));

    // Nothing left: nothing changed.
    controller_.CleanUpAfterEarlierRun();
    EXPECT_EQ(system_.proxy_restores, 1);
}

// A restore that fails once (a session bus that did not answer) loses nothing: the record
// stays, the next tunnel does not record the direct setting over it, and its stop puts the
// user's setting back.
TEST_F(XrayControllerTest, ALeftOverSettingThatIsNotAcceptedIsKeptAndPutBackLater) {
    InstallCore();
    std::ofstream(tunnel::SystemProxyKeeper::RecordPath(), std::ios::binary) << "'manual'\n";
    system_.proxy_setting = "direct";  // as the crash left it
    system_.refused_restores = 1;
    controller_.CleanUpAfterEarlierRun();
    EXPECT_EQ(system_.ProxySetting(), "direct");
    EXPECT_EQ(ReadText(tunnel::SystemProxyKeeper::RecordPath()), "'manual'\n");

    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    EXPECT_EQ(ReadText(tunnel::SystemProxyKeeper::RecordPath()), "'manual'\n");
    controller_.Stop();
    EXPECT_EQ(system_.ProxySetting(), "'manual'");
    EXPECT_FALSE(fs::exists(tunnel::SystemProxyKeeper::RecordPath()));
}

#ifndef _WIN32
// Where the setting cannot be recorded first, the proxy is not touched and nothing starts: a
// crash would leave no way back to the user's setting.
TEST_F(XrayControllerTest, NoRecordMeansNoProxyChangeAndNoTunnel) {
    InstallCore();
    const fs::path record = tunnel::SystemProxyKeeper::RecordPath();
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"a symbolic link at the record's name",
         [&] { fs::create_symlink(root_ / "elsewhere", record); }},
        {"a folder at the record's name", [&] { fs::create_directories(record / "inside"); }},
    };
    for (const auto& [name, block] : cases) {
        SCOPED_TRACE(name);
        block();
        EXPECT_FALSE(controller_.Start(Request(relay_.Port())));
        EXPECT_FALSE(controller_.IsConnected());
        EXPECT_EQ(system_.proxy_resets, 0);
        EXPECT_EQ(system_.ProxySetting(), "the user's own");
        EXPECT_FALSE(fs::exists(tunnel::ConfigPath()));
        EXPECT_NE(controller_.TakeLog().find("未更改代理"), std::string::npos);
        EXPECT_TRUE(CoreProcesses(InstalledCore()).empty());
        std::error_code ignored;
        fs::remove_all(record, ignored);
        fs::remove(record, ignored);
    }
}

// A record is a few bytes; a huge file at its name is not read whole (it once took seconds and
// a gigabyte on the engine thread) and is dropped, putting nothing back.
TEST_F(XrayControllerTest, AHugeRecordIsNotReadWhole) {
    fs::create_directories(tunnel::DataFolder());
    const fs::path record = tunnel::SystemProxyKeeper::RecordPath();
    {
        std::ofstream out(record, std::ios::binary);
        out << "'manual'\n";
    }
    fs::resize_file(record, std::uintmax_t{512} << 20);  // sparse
    const auto started = std::chrono::steady_clock::now();
    controller_.CleanUpAfterEarlierRun();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(system_.ProxySetting(), "the user's own");
}
#endif

// A second holder of the data folder (another start of the program, vantrel-cli) cleans up
// nothing of a running session and starts no session of its own over it.
TEST_F(XrayControllerTest, ARunningSessionsFilesAreNotLeftOversOfAnotherStart) {
    InstallCore();
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    const std::string config = ReadText(tunnel::ConfigPath());
    {
        tunnel::XrayController other(system_, FastTimings());
        other.CleanUpAfterEarlierRun();
        EXPECT_EQ(ReadText(tunnel::ConfigPath()), config);
        EXPECT_EQ(ReadText(tunnel::SystemProxyKeeper::RecordPath()), "the user's own");
        EXPECT_EQ(system_.ProxySetting(), "direct");
        EXPECT_FALSE(other.Start(Request(relay_.Port())));
        EXPECT_EQ(ReadText(tunnel::ConfigPath()), config);
        EXPECT_NE(other.TakeLog().find("另一个 Vantrel 会话"), std::string::npos);
    }
    EXPECT_TRUE(controller_.IsConnected());
    controller_.Stop();
    EXPECT_EQ(system_.ProxySetting(), "the user's own");
}

TEST_F(XrayControllerTest, StartWhileRunningKeepsTheSession) {
    InstallCore();
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    const std::string config = ReadText(tunnel::ConfigPath());
    const int resets = system_.proxy_resets;

    EXPECT_TRUE(controller_.Start(Request(1)));
    EXPECT_EQ(ReadText(tunnel::ConfigPath()), config);
    EXPECT_EQ(system_.proxy_resets, resets);
    UdpPeer peer;
    EXPECT_TRUE(RoundTrip(peer, BridgeUdpPort(), "same session"));
}

TEST_F(XrayControllerTest, StopWithoutSessionTouchesNothing) {
    controller_.Stop();
    controller_.Stop();
    EXPECT_EQ(system_.proxy_resets, 0);
    EXPECT_EQ(system_.proxy_restores, 0);
    EXPECT_EQ(controller_.TakeLog(), "");
    EXPECT_EQ(controller_.TrafficStats().uplink, 0u);
}

TEST_F(XrayControllerTest, CountersBelowTheirBaselineReportZero) {
    InstallCore();
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    system_.octets_received = 10;  // a 32-bit counter wrapped
    system_.octets_sent = 900;
    const auto stats = controller_.TrafficStats();
    EXPECT_EQ(stats.downlink, 0u);
    EXPECT_EQ(stats.uplink, 400u);
}

TEST_F(XrayControllerTest, FloodedOutputIsBoundedAndMultiByteTextSurvives) {
    InstallCore();
    SetEnv("VANTREL_STANDIN_FLOOD_BYTES", "400000");
    SetEnv("VANTREL_STANDIN_UTF8", "1");
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    // Stop ends the core and waits for the reader to drain the pipe; the log stays.
    controller_.Stop();
    EXPECT_FALSE(controller_.IsConnected());
    const std::string log = controller_.TakeLog();
    EXPECT_LE(log.size(), tunnel::CoreLogBuffer::kLimit);
    EXPECT_GE(log.size(), tunnel::CoreLogBuffer::kKeep);
    EXPECT_EQ(log.find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(controller_.TakeLog(), "");

    UnsetEnv("VANTREL_STANDIN_FLOOD_BYTES");
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    std::string later;
    EXPECT_TRUE(WaitFor([&] {
        later += controller_.TakeLog();
        return later.find("多字节文本 ✓ 😀 Größe") != std::string::npos;
    })) << later;
}

#ifndef _WIN32
TEST_F(XrayControllerTest, StopEndsTheCoresGroupAndTheReaderWhatEverHoldsTheOutput) {
    struct Case {
        const char* name;
        const char* grandchild;  // the stand-in's switch
        bool left_the_group;
    };
    const Case cases[] = {
        {"a process of the core's group", "1", false},
        {"a process that left for a session of its own", "session", true},
    };
    InstallCore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnv("VANTREL_STANDIN_GRANDCHILD", c.grandchild);
        const std::size_t threads_before = CountResources().threads;
        ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
        controller_.Stop();
        // The reader ended: with the group, or interrupted while an outsider holds the pipe.
        EXPECT_EQ(CountResources().threads, threads_before);

        const std::string log = controller_.TakeLog();
        const auto at = log.find("grandchild ");
        ASSERT_NE(at, std::string::npos) << log;
        const pid_t grandchild = std::stoi(log.substr(at + 11));
        ASSERT_GT(grandchild, 0);
        // In the group, it ended with the rest; out of it, the watchdog ended it as its
        // subreaper before it exited itself.
        EXPECT_FALSE(ProcessRunning(grandchild));
        if (ProcessRunning(grandchild)) ::kill(grandchild, SIGKILL);
    }
}

// A core that ignores SIGTERM and moves into another process group is still ended by a stop,
// and the stop ends within its bounds (terminate wait, then the watchdog's release wait).
TEST_F(XrayControllerTest, ACoreThatLeavesItsGroupCannotOutliveTheStop) {
    InstallCore();
    SetEnv("VANTREL_STANDIN_HIDE", "1");
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    std::string log;
    ASSERT_TRUE(WaitFor([&] {
        log += controller_.TakeLog();
        return log.find("hidden in group") != std::string::npos;
    })) << log;
    auto stop = std::async(std::launch::async, [this] { controller_.Stop(); });
    const bool stopped = stop.wait_for(30s) == std::future_status::ready;
    EXPECT_TRUE(stopped) << "the stop waits on a core that never ends";
    if (!stopped) {
        for (int pid : CoreProcesses(InstalledCore()))
            ::kill(pid, SIGKILL);
    }
    stop.wait();
    EXPECT_TRUE(CoreProcesses(InstalledCore()).empty());
}

// What the core left outside its group, a line of processes each the parent of the next, is
// ended whole by the watchdog before the stop returns.
TEST_F(XrayControllerTest, ALineOfProcessesTheCoreLeftEndsWithTheStop) {
    InstallCore();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitized fork is slow to make: a shorter line, still far more levels than one round of
    // the sweep ends. Each link also ends slowly here, its main thread first, so the sweep meets
    // processes shown as ended that still hold the rest of the line.
    constexpr int kLength = 200;
#else
    constexpr int kLength = 1000;
#endif
    SetEnv("VANTREL_STANDIN_CHAIN", std::to_string(kLength));
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    std::string log;
    ASSERT_TRUE(WaitFor(
        [&] {
            log += controller_.TakeLog();
            return log.find("chain complete") != std::string::npos;
        },
        120s));
    ASSERT_GE(CoreProcesses(InstalledCore()).size(), static_cast<std::size_t>(kLength));
    const auto started = std::chrono::steady_clock::now();
    controller_.Stop();
    const auto took = std::chrono::steady_clock::now() - started;
    const std::vector<int> left = CoreProcesses(InstalledCore());
    EXPECT_TRUE(left.empty()) << left.size() << " processes of the line live on";
    for (int pid : left)
        ::kill(pid, SIGKILL);
    std::printf("stop with a line of %d processes: %lld ms\n", kLength,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// A process whose main thread has ended shows as ended while it runs on; neither it nor the
// child behind it may outlive the stop.
TEST_F(XrayControllerTest, AProcessWhoseMainThreadEndedCannotHideWhatItStarted) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer ends a forked child that starts a thread; the line of processes above
    // meets the same case there, its links ending their main thread first.
    GTEST_SKIP() << "a ThreadSanitizer-built stand-in cannot start a thread after fork";
#endif
    InstallCore();
    SetEnv("VANTREL_STANDIN_ENDED_LEADER", "1");
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    std::string log;
    ASSERT_TRUE(WaitFor(
        [&] {
            log += controller_.TakeLog();
            return log.find("leader ended ") != std::string::npos &&
                   log.find('\n', log.find("leader ended ")) != std::string::npos;
        },
        10s));
    const int leader = std::stoi(log.substr(log.find("leader ended ") + 13));
    const fs::path leaderEntry = "/proc/" + std::to_string(leader);
    ASSERT_TRUE(fs::exists(leaderEntry));
    ASSERT_FALSE(ProcessRunning(leader)) << "shows as ended while it runs";
    controller_.Stop();
    EXPECT_FALSE(fs::exists(leaderEntry)) << "the process whose main thread ended lives on";
    const std::vector<int> left = CoreProcesses(InstalledCore());
    EXPECT_TRUE(left.empty()) << "its child lives on";
    for (int pid : left)
        ::kill(pid, SIGKILL);
    ::kill(leader, SIGKILL);
}

// Processes whose parent is this test, running the program named `name`.
std::vector<int> ChildrenRunning(const std::string& name) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadText(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        int parent = 0;
        fields >> state >> parent;
        const std::string cmdline = ReadText(entry.path() / "cmdline");
        if (parent == ::getpid() && state != "Z" &&
            fs::path(cmdline.substr(0, cmdline.find('\0'))).filename() == name) {
            found.push_back(std::stoi(pid));
        }
    }
    return found;
}

TEST_F(XrayControllerTest, ASessionThatEndsOnItsOwnIsReportedOnceAndEndedAtOnce) {
    InstallCore();
    const fs::path trigger = root_ / "end the core";
    SetEnv("VANTREL_STANDIN_EXIT_ON_FILE", trigger.string());
    std::mutex mutex;
    std::vector<std::uint64_t> ended;
    controller_.SetEndListener([&](std::uint64_t session) {
        std::lock_guard lock(mutex);
        ended.push_back(session);
    });
    const auto reports = [&] {
        std::lock_guard lock(mutex);
        return ended;
    };

    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"the core exits", [&] { std::ofstream(trigger) << "now"; }},
        {"the core is killed", [&] { ::kill(CoreProcesses(InstalledCore()).at(0), SIGKILL); }},
        // The core runs on without it: the engine must end it.
        {"its watchdog is killed",
         [&] { ::kill(ChildrenRunning("vantrel-core-watchdog").at(0), SIGKILL); }},
    };
    std::uint64_t session = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(trigger);
        ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
        ++session;
        ASSERT_EQ(CoreProcesses(InstalledCore()).size(), 1u);
        c.end();
        ASSERT_TRUE(WaitFor([&] { return reports().size() == session; }));
        EXPECT_EQ(reports().back(), session);
        EXPECT_TRUE(WaitFor([&] { return CoreProcesses(InstalledCore()).empty(); }));
        EXPECT_FALSE(controller_.IsConnected());

        // The owner ends it: what the session changed is put back, the watchdog collected.
        EXPECT_TRUE(controller_.EndEndedSession(session));
        EXPECT_FALSE(fs::exists(tunnel::ConfigPath()));
        EXPECT_EQ(system_.ProxySetting(), "the user's own");
        EXPECT_EQ(ChildrenRunning("vantrel-core-watchdog"), std::vector<int>{});
        EXPECT_FALSE(controller_.EndEndedSession(session));
    }
    EXPECT_EQ(reports().size(), session);

    // A report that arrives after a stop or a new start ends nothing.
    fs::remove(trigger);
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    EXPECT_FALSE(controller_.EndEndedSession(session));
    EXPECT_TRUE(controller_.IsConnected());
    controller_.Stop();
    EXPECT_EQ(reports().size(), session);  // a stop is no news
}

TEST_F(XrayControllerTest, CoreBehindAWrapperScriptStopsInOrderWithNothingLeft) {
    // A script that starts the real core as its child instead of replacing itself with it.
    const fs::path real_core = root_ / "real" / "xray-real";
    fs::create_directories(real_core.parent_path());
    fs::copy_file(VANTREL_STANDIN_CORE, real_core);
    fs::create_directories(tunnel::DataFolder());
    std::ofstream(InstalledCore()) << "#!/bin/sh\n'" << real_core.string() << "' \"$@\"\n";
    fs::permissions(InstalledCore(), fs::perms::owner_all);

    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    UdpPeer peer;
    ASSERT_TRUE(RoundTrip(peer, BridgeUdpPort(), "through the script"));
    ASSERT_EQ(CoreProcesses(real_core).size(), 1u);
    ASSERT_EQ(CoreProcesses(InstalledCore()).size(), 1u);

    controller_.Stop();
    // The real core was asked to stop and did so in order, and nothing of the script's group
    // outlived the stop.
    EXPECT_NE(controller_.TakeLog().find("Xray 1.8.24 stopping"), std::string::npos);
    EXPECT_EQ(CoreProcesses(real_core), std::vector<int>{});
    EXPECT_EQ(CoreProcesses(InstalledCore()), std::vector<int>{}) << "(the script's shell)";
}

TEST_F(XrayControllerTest, ConfigurationIsReadableByItsOwnerOnly) {
    InstallCore();
    std::ofstream(tunnel::ConfigPath()) << "old";
    fs::permissions(tunnel::ConfigPath(), fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    struct stat info {};
    ASSERT_EQ(::stat(tunnel::ConfigPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(WrittenConfig().is_object());
}
#endif

}  // namespace
}  // namespace vantrel::testing
