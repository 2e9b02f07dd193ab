#include <iphlpapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <string>
#include <vector>

#include "tunnel/os/network_info.h"
#include "tunnel/os/socket.h"

namespace vantrel::tunnel {
namespace {

constexpr DWORD kSoftwareLoopback = 24;
constexpr DWORD kTunnel = 131;

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

std::string LocalAddressTowards(const addrinfo& target) {
    os::Socket socket(::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0));
    if (!socket.Valid()) return {};
    if (::connect(socket.Get(), target.ai_addr, static_cast<int>(target.ai_addrlen)) != 0)
        return {};
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
    char text[22] = {};
    if (!::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return {};
    return text;
}

}  // namespace

std::string DetectLocalIPv4(std::string_view host) {
    const os::SocketLibrary library;  // the caller may not have started Winsock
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
    ULONG size = 0;
    ::GetIfTable(nullptr, &size, FALSE);
    if (size == 0) return false;
    std::vector<unsigned char> buffer(size);
    auto* table = reinterpret_cast<MIB_IFTABLE*>(buffer.data());
    if (::GetIfTable(table, &size, FALSE) != NO_ERROR) return false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IFROW& row = table->table[i];
        if (row.dwType == kSoftwareLoopback || row.dwType == kTunnel) continue;
        if (row.dwOperStatus != IF_OPER_STATUS_OPERATIONAL) continue;
        received += row.dwInOctets;
        sent += row.dwOutOctets;
    }
    return true;
}

}  // namespace vantrel::tunnel
