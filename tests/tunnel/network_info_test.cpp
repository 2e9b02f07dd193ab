#include "tunnel/os/network_info.h"

#include <gtest/gtest.h>

#include <thread>

#include "loopback_peers.h"

namespace vantrel::tunnel {
namespace {

using namespace vantrel::testing;

TEST(DetectLocalIPv4Test, LoopbackAddressLeadsFromLoopback) {
    EXPECT_EQ(DetectLocalIPv4("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(DetectLocalIPv4("127.0.0.53"), "127.0.0.1");
}

TEST(DetectLocalIPv4Test, UnresolvableOrUnreachableHostGivesEmptyText) {
    EXPECT_EQ(DetectLocalIPv4("no-such-host.invalid"), "");
#ifndef _WIN32
    // A UDP socket may not connect to the broadcast address without SO_BROADCAST.
    EXPECT_EQ(DetectLocalIPv4("255.255.255.255"), "");
#endif
}

// Loopback traffic is left out of the sums, so a burst over loopback barely moves them.
TEST(SumInterfaceOctetsTest, ReadsTheTableAndLeavesLoopbackOut) {
    std::uint64_t received_before = 1, sent_before = 1;
    ASSERT_TRUE(SumInterfaceOctets(received_before, sent_before));

    constexpr std::size_t kBurst = 8 << 20;
    TcpListener listener;
    std::thread reader([&] {
        auto connection = listener.Accept();
        if (connection) connection->ReadExactly(kBurst, 10s);
    });
    {
        tunnel::os::Socket client = tunnel::os::OpenTcpSocket();
        ASSERT_TRUE(
            tunnel::os::Connect(client.Get(), tunnel::os::LoopbackEndpoint(listener.Port())));
        const Bytes burst(kBurst, 0x5A);
        EXPECT_TRUE(tunnel::os::SendAll(client.Get(), burst));
        reader.join();
    }

    std::uint64_t received_after = 0, sent_after = 0;
    ASSERT_TRUE(SumInterfaceOctets(received_after, sent_after));
    EXPECT_GE(received_after, received_before);
    EXPECT_GE(sent_after, sent_before);
    EXPECT_LT(received_after - received_before, kBurst / 2);
    EXPECT_LT(sent_after - sent_before, kBurst / 2);
}

}  // namespace
}  // namespace vantrel::tunnel
