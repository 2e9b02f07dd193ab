// The WireGuard bridge between a UDP peer and a frame server: relaying both ways, reconnects,
// keepalives, silent-path reports, start failures and stops at any moment.
#include "tunnel/wireguard_tcp_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "loopback_peers.h"

namespace vantrel::tunnel {
namespace {

using namespace vantrel::testing;
using Clock = std::chrono::steady_clock;

// Periods short enough for tests; the keepalive stays out of the way unless a test wants it.
BridgeTimings FastTimings() {
    BridgeTimings timings;
    timings.wait = 20ms;
    timings.keepalive_after = std::chrono::hours(1);
    timings.reconnect_pause = 50ms;
    timings.settle = 10ms;
    return timings;
}

bool RunningUnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// A started bridge between a UDP peer (WireGuard's side) and a frame server (the core's
// inbound), with the connection already accepted.
class BridgeTest : public ::testing::Test {
  protected:
    void StartBridge(BridgeTimings timings = FastTimings()) {
        bridge_.emplace(timings);
        ASSERT_TRUE(bridge_->Start("127.0.0.1", server_.Port()));
        ASSERT_NE(bridge_->UdpPort(), 0);
        connection_ = server_.Accept();
        ASSERT_TRUE(connection_);
    }

    // Sends a datagram and checks that it reaches the server as one frame.
    void SendDatagram(std::string_view payload) {
        ASSERT_TRUE(peer_.SendTo(bridge_->UdpPort(), ToBytes(payload)));
        EXPECT_EQ(connection_->ReadExactly(payload.size() + 2), Frame(payload));
    }

    // Returns once the bridge has taken in every byte the server wrote (acknowledged and read)
    // and acted on it: its threads are back asleep, so whatever the test does next reaches it
    // after those bytes.
    void WaitUntilBridgeHasRead() {
        const tunnel::os::NativeSocket bridge_end = FindOtherEnd(*connection_);
        ASSERT_NE(bridge_end, tunnel::os::kInvalidSocket);
        const auto deadline = Clock::now() + 5s;
        while (UnacknowledgedBytes(connection_->Get()) != 0 || UnreadBytes(bridge_end) != 0 ||
               !OtherThreadsAsleep()) {
            ASSERT_LT(Clock::now(), deadline) << "the bridge did not read what was written";
            std::this_thread::sleep_for(1ms);
        }
    }

    // The next frame's payload, passing over keepalives.
    std::optional<std::string> ReadFrame() {
        for (;;) {
            const auto header = connection_->ReadExactly(2);
            if (!header) return std::nullopt;
            const std::size_t length = ((*header)[0] << 8) | (*header)[1];
            if (length == 0) continue;
            const auto payload = connection_->ReadExactly(length);
            if (!payload) return std::nullopt;
            return std::string(payload->begin(), payload->end());
        }
    }

    std::optional<std::string> ReceiveDatagram(std::chrono::milliseconds timeout = 5s) {
        const auto bytes = peer_.Receive(timeout);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }

    TcpListener server_;
    UdpPeer peer_;
    std::optional<WireGuardTcpBridge> bridge_;
    std::optional<TcpConnection> connection_;
};

TEST_F(BridgeTest, RelaysDatagramsAsFramesAndFramesBackToTheSender) {
    StartBridge();
    SendDatagram("handshake");
    ASSERT_TRUE(connection_->Write(Frame("response")));
    EXPECT_EQ(ReceiveDatagram(), "response");
}

TEST_F(BridgeTest, LargestIPv4DatagramKeepsEveryByteAndItsLength) {
    StartBridge();
    // 65,507 bytes is all an IPv4 UDP datagram can carry: header FF E3.
    Bytes payload(65507);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(peer_.SendTo(bridge_->UdpPort(), payload));
    const auto frame = connection_->ReadExactly(payload.size() + 2);
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)[0], 0xFF);
    EXPECT_EQ((*frame)[1], 0xE3);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame->begin() + 2));
}

TEST_F(BridgeTest, LengthFFFFIsReadAsSixtyFiveThousandFiveHundredThirtyFive) {
    StartBridge();
    SendDatagram("peer");
    // A 65,535-byte frame cannot leave as an IPv4 datagram; what matters is that the frame
    // after it starts where that length says.
    const Bytes big = Concat({Bytes{0xFF, 0xFF}, Bytes(65535, 0x00)});
    ASSERT_TRUE(connection_->Write(Concat({big, Frame("after")})));
    EXPECT_EQ(ReceiveDatagram(), "after");
}

TEST_F(BridgeTest, PipelinedDatagramsArriveAsFramesInOrderAndReturnInOrder) {
    StartBridge();
    Bytes expected;
    for (int i = 0; i < 200; ++i) {
        const std::string payload = "datagram " + std::to_string(i);
        ASSERT_TRUE(peer_.SendTo(bridge_->UdpPort(), ToBytes(payload)));
        expected = Concat({expected, Frame(payload)});
    }
    const auto frames = connection_->ReadExactly(expected.size());
    ASSERT_TRUE(frames);
    EXPECT_EQ(*frames, expected);
    ASSERT_TRUE(connection_->Write(*frames));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ReceiveDatagram(), "datagram " + std::to_string(i));
}

TEST_F(BridgeTest, DatagramsFromAnotherAddressNeitherBecomeThePeerNorEnterTheTunnel) {
    if (RunningUnderWine()) GTEST_SKIP() << "wine sends from 127.0.0.1 whatever was bound";
    StartBridge();
    UdpPeer stranger("127.0.0.2");
    ASSERT_EQ(stranger.Address(), "127.0.0.2");
    // One stray datagram before the peer is known and one after. The bridge's socket hands
    // datagrams out in the order they came, so a stray one that got through would be the
    // frame read in place of the peer's.
    ASSERT_TRUE(stranger.SendTo(bridge_->UdpPort(), ToBytes("stray one")));
    SendDatagram("peer");
    ASSERT_TRUE(stranger.SendTo(bridge_->UdpPort(), ToBytes("stray two")));
    SendDatagram("marker");

    ASSERT_TRUE(connection_->Write(Frame("back")));
    EXPECT_EQ(ReceiveDatagram(), "back");
    EXPECT_EQ(stranger.Receive(100ms), std::nullopt);
}

struct StreamCase {
    const char* name;
    std::vector<Bytes> writes;  // each read by the bridge before the next is written
    std::vector<std::string> datagrams;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

class BridgeStreamTest : public BridgeTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(BridgeStreamTest, DeliversEachCompleteFrameOnceAndInOrder) {
    StartBridge();
    SendDatagram("peer");
    for (const Bytes& write : GetParam().writes) {
        ASSERT_TRUE(connection_->Write(write));
        ASSERT_NO_FATAL_FAILURE(WaitUntilBridgeHasRead());
    }
    for (const std::string& datagram : GetParam().datagrams)
        EXPECT_EQ(ReceiveDatagram(), datagram);
    EXPECT_EQ(ReceiveDatagram(100ms), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeStreamTest,
    ::testing::Values(
        StreamCase{"split_across_reads", {{0x00}, {0x05, 'h', 'e'}, ToBytes("llo")}, {"hello"}},
        StreamCase{"several_in_one_read",
                   {Concat({Frame("one"), Frame("two"), Frame("three")})},
                   {"one", "two", "three"}},
        StreamCase{"trailing_partial_waits",
                   {Concat({Frame("first"), Bytes{0x00, 0x06, 's', 'e'}}), ToBytes("cond")},
                   {"first", "second"}},
        StreamCase{"keepalives_make_no_datagram",
                   {Concat({Frame(""), Frame("data"), Frame("")}), Frame("")},
                   {"data"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, FramesBeforeTheFirstDatagramAreDiscarded) {
    StartBridge();
    ASSERT_TRUE(connection_->Write(Frame("too early")));
    ASSERT_NO_FATAL_FAILURE(WaitUntilBridgeHasRead());
    SendDatagram("peer");
    ASSERT_TRUE(connection_->Write(Frame("in time")));
    EXPECT_EQ(ReceiveDatagram(), "in time");
}

TEST_F(BridgeTest, ReconnectKeepsThePeerAndDropsThePartialFrame) {
    StartBridge();
    SendDatagram("peer");
    ASSERT_TRUE(connection_->Write(Bytes{0x00, 0x05, 'a', 'b'}));
    ASSERT_NO_FATAL_FAILURE(WaitUntilBridgeHasRead());
    connection_->Close();

    auto second = server_.Accept();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->Write(Frame("fresh")));
    EXPECT_EQ(ReceiveDatagram(), "fresh");
    // The new connection carries datagrams too.
    ASSERT_TRUE(peer_.SendTo(bridge_->UdpPort(), ToBytes("again")));
    EXPECT_EQ(second->ReadExactly(7), Frame("again"));
}

// The datagram thread may be holding the old connection when a datagram comes: the datagram
// waits for the next connection instead of going down the closed one.
TEST_F(BridgeTest, DatagramsSentWhileReconnectingGoOutOnTheNextConnection) {
    BridgeTimings timings = FastTimings();
    timings.reconnect_pause = 200ms;
    StartBridge(timings);
    SendDatagram("peer");
    connection_->ShutdownWrite();
    ASSERT_TRUE(connection_->ClosedWithin(5s));  // the bridge has let the connection go

    ASSERT_TRUE(peer_.SendTo(bridge_->UdpPort(), ToBytes("meanwhile")));
    auto second = server_.Accept();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ReadExactly(11), Frame("meanwhile"));
    ASSERT_TRUE(second->Write(Frame("back")));
    EXPECT_EQ(ReceiveDatagram(), "back");
}

// Only lower bounds on time: slowness can delay a keepalive but never bring one forward.
TEST_F(BridgeTest, KeepalivesFollowIdlenessOncePerPeriodEvenWhileFramesArrive) {
    BridgeTimings timings = FastTimings();
    timings.keepalive_after = 400ms;
    StartBridge(timings);
    const auto before = Clock::now();  // the bridge's idle clock restarts after this
    ASSERT_TRUE(peer_.SendTo(bridge_->UdpPort(), ToBytes("peer")));
    ASSERT_EQ(ReadFrame(), "peer");

    std::atomic<bool> feeding = true;
    std::thread feeder([&] {
        while (feeding) {
            connection_->Write(Frame("inbound"));
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto first = connection_->ReadExactly(2);
    const auto first_at = Clock::now();
    const auto second = connection_->ReadExactly(2);
    const auto second_at = Clock::now();
    feeding = false;
    feeder.join();

    EXPECT_EQ(first, (Bytes{0x00, 0x00}));
    EXPECT_EQ(second, (Bytes{0x00, 0x00}));
    EXPECT_GE(first_at - before, timings.keepalive_after);
    // The first keepalive restarts the idle clock: the next one is a whole period later.
    EXPECT_GE(second_at - before, 2 * timings.keepalive_after);
    EXPECT_TRUE(ReceiveDatagram());  // the inbound frames did reach the peer meanwhile
}

// The path behind the core falls silent: datagrams that get no answer are told once as a stall,
// nothing coming back at all once as quiet, each within a wait of its bound; a frame from the
// far end ends the silence, and the next one is told again.
TEST_F(BridgeTest, ASilentPathIsToldOnceUntilTheFarEndIsHeardAgain) {
    BridgeTimings timings = FastTimings();
    timings.stall_after = 300ms;
    timings.quiet_after = 900ms;
    std::mutex mutex;
    std::vector<std::pair<PathSilence, Clock::time_point>> told;
    const auto count = [&](PathSilence kind) {
        std::lock_guard lock(mutex);
        return std::count_if(told.begin(), told.end(),
                             [kind](const auto& entry) { return entry.first == kind; });
    };
    const auto toldAt = [&](PathSilence kind) {
        std::lock_guard lock(mutex);
        return std::find_if(told.begin(), told.end(),
                            [kind](const auto& entry) { return entry.first == kind; })
            ->second;
    };
    const auto waitFor = [&](PathSilence kind, long times) {
        const auto deadline = Clock::now() + 5s;
        while (count(kind) < times && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return count(kind) >= times;
    };
    bridge_.emplace(timings);
    bridge_->SetSilenceListener([&](PathSilence kind) {
        std::lock_guard lock(mutex);
        told.emplace_back(kind, Clock::now());
    });
    const auto started = Clock::now();
    ASSERT_TRUE(bridge_->Start("127.0.0.1", server_.Port()));
    connection_ = server_.Accept();
    ASSERT_TRUE(connection_);

    // A datagram the far end never answers.
    const auto sent = Clock::now();
    SendDatagram("unanswered");
    ASSERT_TRUE(waitFor(PathSilence::Stalled, 1));
    EXPECT_GE(toldAt(PathSilence::Stalled) - sent, timings.stall_after);
    EXPECT_LT(toldAt(PathSilence::Stalled) - sent, timings.stall_after + 2s);
    ASSERT_TRUE(waitFor(PathSilence::Quiet, 1));
    EXPECT_GE(toldAt(PathSilence::Quiet) - started, timings.quiet_after);
    // More unanswered datagrams are the same silence: told once.
    SendDatagram("still unanswered");
    std::this_thread::sleep_for(2 * timings.stall_after);
    EXPECT_EQ(count(PathSilence::Stalled), 1);
    EXPECT_EQ(count(PathSilence::Quiet), 1);

    // The far end answers: heard again, then silent again.
    ASSERT_TRUE(connection_->Write(Frame("answer")));
    EXPECT_EQ(ReceiveDatagram(), "answer");
    SendDatagram("unanswered again");
    EXPECT_TRUE(waitFor(PathSilence::Stalled, 2));
    EXPECT_TRUE(waitFor(PathSilence::Quiet, 2));
}

// Traffic that is answered is no silence, however long it runs.
TEST_F(BridgeTest, AnAnsweredPathIsNeverSilent) {
    BridgeTimings timings = FastTimings();
    timings.stall_after = 200ms;
    timings.quiet_after = 400ms;
    std::atomic<int> told = 0;
    bridge_.emplace(timings);
    bridge_->SetSilenceListener([&](PathSilence) { ++told; });
    ASSERT_TRUE(bridge_->Start("127.0.0.1", server_.Port()));
    connection_ = server_.Accept();
    ASSERT_TRUE(connection_);
    const auto until = Clock::now() + 1200ms;
    while (Clock::now() < until) {
        SendDatagram("ping");
        ASSERT_TRUE(connection_->Write(Frame("pong")));
        ASSERT_EQ(ReceiveDatagram(), "pong");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(told.load(), 0);
}

TEST_F(BridgeTest, ConnectionHasNoDelayAndKeepAliveSet) {
    StartBridge();
    const tunnel::os::NativeSocket bridge_end = FindOtherEnd(*connection_);
    ASSERT_NE(bridge_end, tunnel::os::kInvalidSocket);
    struct Option {
        const char* name;
        int level;
        int option;
    };
    const Option options[] = {{"TCP_NODELAY", IPPROTO_TCP, TCP_NODELAY},
                              {"SO_KEEPALIVE", SOL_SOCKET, SO_KEEPALIVE}};
    for (const Option& option : options) {
        int value = 0;
#ifdef _WIN32
        int length = sizeof value;
#else
        socklen_t length = sizeof value;
#endif
        ASSERT_EQ(::getsockopt(bridge_end, option.level, option.option,
                               reinterpret_cast<char*>(&value), &length),
                  0)
            << option.name;
        EXPECT_NE(value, 0) << option.name;
    }
}

TEST_F(BridgeTest, KeepsRetryingUntilSomethingListens) {
    TcpListener late(/*listen=*/false);
    BridgeTimings timings = FastTimings();
    WireGuardTcpBridge bridge(timings);
    ASSERT_TRUE(bridge.Start("127.0.0.1", late.Port()));
    // Long enough for a few refused attempts; were it too short, the test would only be weaker.
    std::this_thread::sleep_for(4 * timings.reconnect_pause);
    EXPECT_TRUE(bridge.IsRunning());

    ASSERT_TRUE(late.StartListening());
    EXPECT_TRUE(late.Accept());
}

TEST_F(BridgeTest, DroppedConnectionsAreRetriedAfterAPause) {
    BridgeTimings timings = FastTimings();
    timings.reconnect_pause = 100ms;
    WireGuardTcpBridge bridge(timings);
    ASSERT_TRUE(bridge.Start("127.0.0.1", server_.Port()));
    ASSERT_TRUE(server_.Accept());  // and closed again at once
    for (int drop = 0; drop < 3; ++drop) {
        const auto closed = Clock::now();
        ASSERT_TRUE(server_.Accept());
        // The bridge saw the close after `closed` and paused before connecting again.
        EXPECT_GE(Clock::now() - closed, timings.reconnect_pause);
    }
}

#ifndef _WIN32
constexpr int kThreadsNotLimited = 99;

int OpenDescriptors() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        count += ::fcntl(fd, F_GETFD) != -1;
    return count;
}

// Runs in a child process: takes away the right to start threads (as a low `ulimit -u`
// does), then starts a bridge. 0 when Start failed and left nothing behind; 4 when it threw.
int StartWithoutThreads(std::uint16_t forward_port) {
    // Root is exempt from the process limit; an unprivileged user is not.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        return kThreadsNotLimited;
    }
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) return kThreadsNotLimited;
    try {
        std::thread([] {}).join();
        return kThreadsNotLimited;
    } catch (const std::system_error&) {
    }
    const int open_before = OpenDescriptors();
    WireGuardTcpBridge bridge(FastTimings());
    if (bridge.Start("127.0.0.1", forward_port)) return 1;
    if (bridge.IsRunning() || bridge.UdpPort() != 0 || bridge.ForwardPort() != 0) return 2;
    if (OpenDescriptors() != open_before) return 3;
    return 0;
}

TEST(BridgeThreadTest, StartFailsCleanlyWhenNoThreadCanBeCreated) {
    TcpListener server;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // An exception must not reach the test framework's handler in the child.
        int code = 4;
        try {
            code = StartWithoutThreads(server.Port());
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kThreadsNotLimited) {
        GTEST_SKIP() << "this system lets the child start threads whatever its limit";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

struct StartFailure {
    const char* name;
    const char* bind_address;
};

void PrintTo(const StartFailure& c, std::ostream* out) {
    *out << c.name;
}

class BridgeStartFailureTest : public ::testing::TestWithParam<StartFailure> {};

TEST_P(BridgeStartFailureTest, LeavesTheBridgeStopped) {
    if (std::string_view(GetParam().name) == "not_local" && RunningUnderWine()) {
        GTEST_SKIP() << "wine binds to addresses the machine does not have";
    }
    WireGuardTcpBridge bridge(FastTimings());
    EXPECT_FALSE(bridge.Start(GetParam().bind_address, 9));
    EXPECT_FALSE(bridge.IsRunning());
    EXPECT_EQ(bridge.UdpPort(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeStartFailureTest,
                         ::testing::Values(StartFailure{"not_an_address", "localhost"},
                                           StartFailure{"out_of_range", "256.0.0.1"},
                                           StartFailure{"ipv6", "::1"},
                                           StartFailure{"not_local", "192.0.2.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// After Stop the relay thread is gone: its UDP port is free again.
void ExpectUdpPortReleased(std::uint16_t port) {
    tunnel::os::SocketLibrary library;
    auto socket = tunnel::os::OpenUdpSocket();
    EXPECT_TRUE(tunnel::os::Bind(socket.Get(), tunnel::os::LoopbackEndpoint(port)));
}

// Waits and pauses far longer than Stop's bound: unless Stop wakes the relay thread, Stop
// lets it go still holding its UDP port.
BridgeTimings EndlessWaits() {
    BridgeTimings timings = FastTimings();
    timings.wait = std::chrono::hours(1);
    timings.reconnect_pause = std::chrono::hours(1);
    timings.stop_wait = 3000ms;
    return timings;
}

TEST_F(BridgeTest, StopDuringTheWaitEndsTheThreadAndASecondStopDoesNothing) {
    if (RunningUnderWine()) {
        GTEST_SKIP() << "under wine a local shutdown does not wake select: Stop waits out the pass";
    }
    StartBridge(EndlessWaits());
    SendDatagram("peer");
    const std::uint16_t port = bridge_->UdpPort();

    bridge_->Stop();
    EXPECT_FALSE(bridge_->IsRunning());
    EXPECT_EQ(bridge_->UdpPort(), 0);
    EXPECT_EQ(bridge_->ForwardPort(), 0);
    EXPECT_TRUE(connection_->ClosedWithin(1s));
    ExpectUdpPortReleased(port);

    bridge_->Stop();
    EXPECT_FALSE(bridge_->IsRunning());
}

TEST_F(BridgeTest, StopWhileConnectingEndsTheThread) {
    TcpListener nobody(/*listen=*/false);
    WireGuardTcpBridge bridge(EndlessWaits());
    ASSERT_TRUE(bridge.Start("127.0.0.1", nobody.Port()));
    const std::uint16_t port = bridge.UdpPort();
    bridge.Stop();
    ExpectUdpPortReleased(port);
}

TEST_F(BridgeTest, StopDuringThePauseAfterADropEndsTheThreads) {
    StartBridge(EndlessWaits());
    SendDatagram("peer");
    const std::uint16_t port = bridge_->UdpPort();
    connection_->ShutdownWrite();
    ASSERT_TRUE(connection_->ClosedWithin(5s));  // the bridge is in its hour-long pause

    bridge_->Stop();
    EXPECT_FALSE(bridge_->IsRunning());
    ExpectUdpPortReleased(port);
}

TEST_F(BridgeTest, ConcurrentStopsAndARestartAreSafe) {
    StartBridge();
    SendDatagram("peer");
    std::thread other([&] { bridge_->Stop(); });
    bridge_->Stop();
    other.join();
    EXPECT_FALSE(bridge_->IsRunning());

    ASSERT_TRUE(bridge_->Start("127.0.0.1", server_.Port()));
    auto connection = server_.Accept();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(peer_.SendTo(bridge_->UdpPort(), ToBytes("restarted")));
    EXPECT_EQ(connection->ReadExactly(11), Frame("restarted"));
}

}  // namespace
}  // namespace vantrel::tunnel
