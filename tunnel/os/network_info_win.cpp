/*
 * Adds up the octet counters in one snapshot of the system's interface table, taken with two
 * GetIfTable calls: the first learns the size, the second fills the buffer.
 */
#include <iphlpapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <string>
#include <vector>

#include "tunnel/os/interface_filter.h"
#include "tunnel/os/network_info.h"
#include "tunnel/os/socket.h"

namespace vantrel::tunnel {
namespace {

constexpr DWORD kSoftwareLoopback = 24;
constexpr DWORD kTunnel = 131;

}  // namespace

bool SumInterfaceOctets(std::uint64_t& received, std::uint64_t& sent) {
    // Zeroed before anything can fail, so both early returns leave the sums at 0.
    received = 0;
    sent = 0;
    ULONG size = 0;
    ::GetIfTable(nullptr, &size, FALSE);
    if (size == 0) return false;
    std::vector<unsigned char> buffer(size);
    auto* table = reinterpret_cast<MIB_IFTABLE*>(buffer.data());
    // If the table has outgrown the buffer since the size query, this call fails and nothing is
    // summed.
    if (::GetIfTable(table, &size, FALSE) != NO_ERROR) return false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IFROW& row = table->table[i];
        os::InterfaceFacts facts;
        facts.operational = row.dwOperStatus == IF_OPER_STATUS_OPERATIONAL;
        facts.loopback = row.dwType == kSoftwareLoopback;
        facts.tunnel = row.dwType == kTunnel;
        if (!os::CountsInterface(facts)) continue;
        received += row.dwInOctets;
        sent += row.dwOutOctets;
    }
    return true;
}

}  // namespace vantrel::tunnel
