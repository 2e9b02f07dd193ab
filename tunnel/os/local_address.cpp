// DetectLocalIPv4: the same steps on every OS, over the socket layer.
#ifndef _WIN32
#include <netdb.h>
#endif

#include <memory>
#include <string>

#include "tunnel/os/network_info.h"
#include "tunnel/os/socket.h"
#include "tunnel/os/socket_address.h"

namespace vantrel::tunnel {
namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// The local address a connected UDP socket towards `target` was given; empty on any failure.
std::string LocalAddressTowards(const addrinfo& target) {
    const os::Socket socket = os::OpenUdpSocket();
    if (!socket.Valid()) return {};
    if (::connect(socket.Get(), target.ai_addr,
                  static_cast<os::detail::SocketLength>(target.ai_addrlen)) != 0) {
        return {};
    }
    const auto local = os::LocalEndpoint(socket.Get());
    return local ? os::EndpointAddress(*local) : std::string();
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

}  // namespace vantrel::tunnel
