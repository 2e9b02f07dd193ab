#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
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

struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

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
