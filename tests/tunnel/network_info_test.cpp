// The local address toward a host, which interfaces the traffic counters add up, and their
// sums, from a copy of the kernel's interface files and from real traffic.
#include "tunnel/os/network_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "loopback_peers.h"
#include "tunnel/os/interface_filter.h"

#ifndef _WIN32
#include <ifaddrs.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tunnel/os/sysfs_interfaces.h"
#endif

namespace vantrel::tunnel {
namespace {

using namespace vantrel::testing;
using Clock = std::chrono::steady_clock;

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

struct FilterCase {
    const char* name;
    os::InterfaceFacts facts;
    bool counted;
};

TEST(InterfaceFilterTest, CountsOperationalUplinksOfEveryKindButNotLoopbackOrTunnels) {
    const FilterCase cases[] = {
        {"ethernet", {.operational = true}, true},
        {"down", {.operational = false}, false},
        {"loopback", {.operational = true, .loopback = true}, false},
        {"tunnel", {.operational = true, .tunnel = true}, false},
        {"tunnel_down", {.operational = false, .tunnel = true}, false},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(os::CountsInterface(c.facts), c.counted) << c.name;
}

#ifndef _WIN32

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

struct SysfsDevice {
    const char* name;
    const char* flags;  // as the kernel writes them: IFF_* in hex
    const char* operstate;
    bool tun_flags;
    bool counted;
};

// A copy of /sys/class/net's layout: what the kernel shows for each kind of device, with
// counters past 2^32 that a 32-bit read would wrap.
TEST(SysfsInterfacesTest, SumsTheSixtyFourBitCountersOfTheCountedDevices) {
    const SysfsDevice devices[] = {
        {"eth0", "0x1003", "up", false, true},
        {"ppp0", "0x10d1", "unknown", false, true},  // point-to-point, state never "up"
        {"eth1", "0x1003", "down", false, false},    // up, no carrier
        {"wlan0", "0x1002", "down", false, false},   // administratively down
        {"lo", "0x9", "unknown", false, false},
        {"tun0", "0x1091", "unknown", true, false},
        {"tap0", "0x1003", "up", true, false},
    };
    const fs::path root = fs::path(::testing::TempDir()) / "sysfs_class_net";
    fs::remove_all(root);
    std::uint64_t expected_received = 0, expected_sent = 0;
    std::uint64_t counter = 5'000'000'000ULL;
    for (const SysfsDevice& device : devices) {
        const fs::path dir = root / device.name;
        WriteFile(dir / "flags", device.flags);
        WriteFile(dir / "operstate", device.operstate);
        if (device.tun_flags) WriteFile(dir / "tun_flags", "0x1002");
        WriteFile(dir / "statistics" / "rx_bytes", std::to_string(counter));
        WriteFile(dir / "statistics" / "tx_bytes", std::to_string(counter + 7));
        if (device.counted) {
            expected_received += counter;
            expected_sent += counter + 7;
        }
        counter += 1'000'000'000ULL;

        const auto facts = os::ReadInterfaceFacts(dir);
        ASSERT_TRUE(facts) << device.name;
        EXPECT_EQ(os::CountsInterface(*facts), device.counted) << device.name;
    }
    std::uint64_t received = 0, sent = 0;
    ASSERT_TRUE(os::SumSysfsOctets(root, received, sent));
    EXPECT_EQ(received, expected_received);
    EXPECT_EQ(sent, expected_sent);

    EXPECT_FALSE(os::SumSysfsOctets(root / "missing", received, sent));
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(sent, 0u);
    fs::remove_all(root);
}

// The interface that holds `address`, or empty text.
std::string InterfaceWithAddress(const std::string& address) {
    ifaddrs* found = nullptr;
    if (::getifaddrs(&found) != 0) return {};
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> entries(found, ::freeifaddrs);
    for (const ifaddrs* entry = found; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        os::Endpoint endpoint;
        std::memcpy(endpoint.storage, entry->ifa_addr, sizeof endpoint.storage);
        if (os::EndpointAddress(endpoint) == address) return entry->ifa_name;
    }
    return {};
}

// Datagrams to a documentation address (nobody answers) leave through the uplink, and the sum
// of sent octets grows by at least their size.
TEST(SumInterfaceOctetsTest, AddsTrafficThatLeavesThroughTheUplink) {
    constexpr const char* kNowhere = "198.51.100.1";
    const std::string local = DetectLocalIPv4(kNowhere);
    if (local.empty() || local.starts_with("127.")) GTEST_SKIP() << "no route off this machine";
    const std::string uplink = InterfaceWithAddress(local);
    const auto facts = os::ReadInterfaceFacts(fs::path("/sys/class/net") / uplink);
    if (uplink.empty() || !facts || !os::CountsInterface(*facts)) {
        GTEST_SKIP() << "the route leaves through '" << uplink << "', which is not counted";
    }

    std::uint64_t received_before = 0, sent_before = 0;
    ASSERT_TRUE(SumInterfaceOctets(received_before, sent_before));
    constexpr std::size_t kDatagrams = 64, kSize = 1000;
    os::Socket socket = os::OpenUdpSocket();
    const auto target = os::MakeEndpoint(kNowhere, 9);
    ASSERT_TRUE(target);
    const Bytes datagram(kSize, 0x5A);
    for (std::size_t i = 0; i < kDatagrams; ++i)
        ASSERT_EQ(os::SendTo(socket.Get(), datagram, *target), static_cast<long>(kSize));

    // Drivers may count a datagram when it has gone, a little after the send returned.
    const auto deadline = Clock::now() + 5s;
    std::uint64_t received_after = 0, sent_after = 0;
    do {
        ASSERT_TRUE(SumInterfaceOctets(received_after, sent_after));
        if (sent_after - sent_before >= kDatagrams * kSize) break;
        std::this_thread::sleep_for(10ms);
    } while (Clock::now() < deadline);
    EXPECT_GE(received_after, received_before);
    EXPECT_GE(sent_after - sent_before, kDatagrams * kSize);
}

#endif

}  // namespace
}  // namespace vantrel::tunnel
