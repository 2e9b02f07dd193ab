#include <net/if.h>

#include <fstream>
#include <string>

#include "tunnel/os/network_info.h"
#include "tunnel/os/sysfs_interfaces.h"

namespace vantrel::tunnel {
namespace os {
namespace {

namespace fs = std::filesystem;

// The first word of a small sysfs file, or nothing when it cannot be read.
std::optional<std::string> ReadWord(const fs::path& file) {
    std::ifstream stream(file);
    std::string word;
    if (!(stream >> word)) return std::nullopt;
    return word;
}

std::uint64_t ReadCounter(const fs::path& file) {
    const auto word = ReadWord(file);
    if (!word) return 0;
    try {
        return std::stoull(*word);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

std::optional<InterfaceFacts> ReadInterfaceFacts(const fs::path& device) {
    const auto flags_text = ReadWord(device / "flags");
    if (!flags_text) return std::nullopt;
    unsigned long flags = 0;
    try {
        flags = std::stoul(*flags_text, nullptr, 16);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The kernel reports IFF_RUNNING for the operational states "up" and "unknown"; PPP links
    // and many virtual devices never leave "unknown".
    const std::string state = ReadWord(device / "operstate").value_or("");
    InterfaceFacts facts;
    facts.operational = (flags & IFF_UP) && (state == "up" || state == "unknown");
    facts.loopback = (flags & IFF_LOOPBACK) != 0;
    // The TUN/TAP driver marks its devices with tun_flags.
    std::error_code error;
    facts.tunnel = fs::exists(device / "tun_flags", error);
    return facts;
}

bool SumSysfsOctets(const fs::path& root, std::uint64_t& received, std::uint64_t& sent) {
    received = 0;
    sent = 0;
    std::error_code error;
    fs::directory_iterator devices(root, error);
    if (error) return false;
    for (const fs::directory_entry& device : devices) {
        const auto facts = ReadInterfaceFacts(device.path());
        if (!facts || !CountsInterface(*facts)) continue;
        received += ReadCounter(device.path() / "statistics" / "rx_bytes");
        sent += ReadCounter(device.path() / "statistics" / "tx_bytes");
    }
    return true;
}

}  // namespace os

bool SumInterfaceOctets(std::uint64_t& received, std::uint64_t& sent) {
    return os::SumSysfsOctets("/sys/class/net", received, sent);
}

}  // namespace vantrel::tunnel
