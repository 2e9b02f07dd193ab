#include "tunnel/wireguard_tcp_bridge.h"

#include <gtest/gtest.h>

#include <thread>

#ifdef _WIN32
#include <windows.h>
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

struct StreamCase {
    const char* name;
    std::vector<Bytes> writes;  // written one by one, with a pause between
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
        std::this_thread::sleep_for(30ms);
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
    std::this_thread::sleep_for(200ms);
    SendDatagram("peer");
    ASSERT_TRUE(connection_->Write(Frame("in time")));
    EXPECT_EQ(ReceiveDatagram(), "in time");
}

TEST_F(BridgeTest, ReconnectKeepsThePeerAndDropsThePartialFrame) {
    StartBridge();
    SendDatagram("peer");
    ASSERT_TRUE(connection_->Write(Bytes{0x00, 0x05, 'a', 'b'}));
    std::this_thread::sleep_for(50ms);
    connection_->Close();

    auto second = server_.Accept();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->Write(Frame("fresh")));
    EXPECT_EQ(ReceiveDatagram(), "fresh");
    // The new connection carries datagrams too.
    ASSERT_TRUE(peer_.SendTo(bridge_->UdpPort(), ToBytes("again")));
    EXPECT_EQ(second->ReadExactly(7), Frame("again"));
}

TEST_F(BridgeTest, KeepaliveFollowsIdlenessEvenWhileFramesArrive) {
    BridgeTimings timings = FastTimings();
    timings.keepalive_after = 300ms;
    StartBridge(timings);
    SendDatagram("peer");
    const auto sent = Clock::now();

    std::atomic<bool> feeding = true;
    std::thread feeder([&] {
        while (feeding) {
            connection_->Write(Frame("inbound"));
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto keepalive = connection_->ReadExactly(2, 3s);
    const auto elapsed = Clock::now() - sent;
    feeding = false;
    feeder.join();

    EXPECT_EQ(keepalive, (Bytes{0x00, 0x00}));
    EXPECT_GE(elapsed, timings.keepalive_after);
    EXPECT_TRUE(ReceiveDatagram());  // the inbound frames did reach the peer meanwhile
}

TEST_F(BridgeTest, RetriesAboutOncePerPauseUntilSomethingListens) {
    TcpListener late(/*listen=*/false);
    BridgeTimings timings = FastTimings();
    timings.reconnect_pause = 100ms;
    WireGuardTcpBridge bridge(timings);
    ASSERT_TRUE(bridge.Start("127.0.0.1", late.Port()));
    std::this_thread::sleep_for(350ms);
    EXPECT_TRUE(bridge.IsRunning());

    ASSERT_TRUE(late.StartListening());
    const auto listening = Clock::now();
    auto connection = late.Accept(2s);
    ASSERT_TRUE(connection);
    EXPECT_LT(Clock::now() - listening, 3 * timings.reconnect_pause);
}

TEST_F(BridgeTest, DroppedConnectionsAreRetriedOncePerPause) {
    BridgeTimings timings = FastTimings();
    timings.reconnect_pause = 100ms;
    WireGuardTcpBridge bridge(timings);
    ASSERT_TRUE(bridge.Start("127.0.0.1", server_.Port()));
    // Close each connection at once for one second: about ten connects, not a storm.
    int accepted = 0;
    const auto end = Clock::now() + 1s;
    while (Clock::now() < end) {
        if (server_.Accept(50ms)) ++accepted;  // and closed again right here
    }
    EXPECT_GE(accepted, 4);
    EXPECT_LE(accepted, 12);
}

bool RunningUnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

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

TEST_F(BridgeTest, StopDuringTheWaitEndsTheThreadAndASecondStopDoesNothing) {
    BridgeTimings timings;  // the product's periods: a 1 s wait and a 3 s bound
    timings.settle = 10ms;
    StartBridge(timings);
    const std::uint16_t port = bridge_->UdpPort();
    std::this_thread::sleep_for(100ms);  // the relay is now in its wait

    const auto before = Clock::now();
    bridge_->Stop();
    EXPECT_LT(Clock::now() - before, timings.stop_wait);
    EXPECT_FALSE(bridge_->IsRunning());
    EXPECT_EQ(bridge_->UdpPort(), 0);
    EXPECT_EQ(bridge_->ForwardPort(), 0);
    EXPECT_TRUE(connection_->ClosedWithin(1s));
    ExpectUdpPortReleased(port);

    bridge_->Stop();
    EXPECT_FALSE(bridge_->IsRunning());
}

TEST_F(BridgeTest, StopWhileConnectingEndsWithinTheBound) {
    TcpListener nobody(/*listen=*/false);
    BridgeTimings timings;
    timings.settle = 10ms;
    WireGuardTcpBridge bridge(timings);
    ASSERT_TRUE(bridge.Start("127.0.0.1", nobody.Port()));
    const std::uint16_t port = bridge.UdpPort();
    const auto before = Clock::now();
    bridge.Stop();
    EXPECT_LT(Clock::now() - before, timings.stop_wait);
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
