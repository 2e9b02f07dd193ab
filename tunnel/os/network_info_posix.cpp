#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tunnel/os/network_info.h"
#include "tunnel/os/socket.h"

namespace vantrel::tunnel {
namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

// The local address a connected UDP socket towards `target` was given; empty on any failure.
std::string LocalAddressTowards(const addrinfo& target) {
    os::Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket.Valid()) return {};
    if (::connect(socket.Get(), target.ai_addr, target.ai_addrlen) != 0) return {};
    const auto local = os::LocalEndpoint(socket.Get());
    return local ? os::EndpointAddress(*local) : std::string();
}

// Tunnel drivers (tun and tap) mark their devices with tun_flags in sysfs.
bool IsTunnel(const ifaddrs& entry) {
    if (entry.ifa_flags & IFF_POINTOPOINT) return true;
    std::error_code error;
    return std::filesystem::exists(
        std::filesystem::path("/sys/class/net") / entry.ifa_name / "tun_flags", error);
}

bool Counted(const ifaddrs& entry) {
    if (!entry.ifa_addr || entry.ifa_addr->sa_family != AF_PACKET || !entry.ifa_data) return false;
    const bool operational = (entry.ifa_flags & IFF_UP) && (entry.ifa_flags & IFF_RUNNING);
    return operational && !(entry.ifa_flags & IFF_LOOPBACK) && !IsTunnel(entry);
}

}  // namespace

std::string DetectLocalIPv4(std::string_view host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(std::string(host).c_str(), "443", &hints, &found) != 0) return {};
    const std::unique_ptr<addrinfo, AddrInfoDeleter> results(found);
    for (const addrinfo* entry = results.get(); entry; entry = entry->ai_next) {
        std::string address = LocalAddressTowards(*entry);
        if (!address.empty()) return address;
    }
    return {};
}

bool SumInterfaceOctets(std::uint64_t& received, std::uint64_t& sent) {
    received = 0;
    sent = 0;
    ifaddrs* found = nullptr;
    if (::getifaddrs(&found) != 0) return false;
    const std::unique_ptr<ifaddrs, IfAddrsDeleter> entries(found);
    // AF_PACKET entries carry the link counters, one entry per interface.
    for (const ifaddrs* entry = entries.get(); entry; entry = entry->ifa_next) {
        if (!Counted(*entry)) continue;
        const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data);
        received += stats->rx_bytes;
        sent += stats->tx_bytes;
    }
    return true;
}

}  // namespace vantrel::tunnel
