// The parts of the socket layer that read the same on every OS once the address type is known.
#include <string>

#include "tunnel/os/socket.h"
#include "tunnel/os/socket_address.h"

namespace vantrel::tunnel::os {

using detail::AsAddress;
using detail::AsInet;
using detail::FromInet;
using detail::SocketLength;

namespace {

// getsockname and getpeername, kept only when they name an IPv4 address.
template <typename Query>
std::optional<Endpoint> QueryEndpoint(Query query) {
    Endpoint endpoint;
    // Goes in as the room available and comes back as the real address size. An IPv6 address needs
    // more than these 16 bytes, so it cannot pass the check below.
    SocketLength length = sizeof endpoint.storage;
    if (query(AsAddress(endpoint), &length) != 0) return std::nullopt;
    if (length != sizeof(sockaddr_in) || AsInet(endpoint).sin_family != AF_INET)
        return std::nullopt;
    return endpoint;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test a self-move would close the very socket it is meant to keep.
    if (this != &other) {
        Close();
        handle_ = other.Release();
    }
    return *this;
}

// Hands ownership to the caller, who must now close the handle; the destructor then finds an
// invalid handle and does nothing.
NativeSocket Socket::Release() {
    const NativeSocket handle = handle_;
    handle_ = kInvalidSocket;
    return handle;
}

std::optional<Endpoint> MakeEndpoint(std::string_view dotted, std::uint16_t port) {
    // inet_pton needs a terminating NUL, which a string_view does not promise, hence the copy.
    const std::string text(dotted);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only a result of 1 means the text was parsed; a host name such as "localhost" gives 0 and so
    // no endpoint.
    if (::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) return std::nullopt;
    return FromInet(address);
}

Endpoint LoopbackEndpoint(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return FromInet(address);
}

std::uint16_t EndpointPort(const Endpoint& endpoint) {
    return ntohs(AsInet(endpoint).sin_port);
}

std::string EndpointAddress(const Endpoint& endpoint) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr address = AsInet(endpoint).sin_addr;
    if (!::inet_ntop(AF_INET, &address, text, sizeof text)) return {};
    return text;
}

bool SameAddress(const Endpoint& first, const Endpoint& second) {
    const sockaddr_in& a = AsInet(first);
    const sockaddr_in& b = AsInet(second);
    // The family test means that two default endpoints do not compare equal, although their bytes
    // do. Both addresses are in network order, so they need no conversion to be compared.
    return a.sin_family == AF_INET && b.sin_family == AF_INET &&
           a.sin_addr.s_addr == b.sin_addr.s_addr;
}

bool SameEndpoint(const Endpoint& first, const Endpoint& second) {
    return SameAddress(first, second) && AsInet(first).sin_port == AsInet(second).sin_port;
}

std::optional<Endpoint> LocalEndpoint(NativeSocket socket) {
    return QueryEndpoint([socket](sockaddr* address, SocketLength* length) {
        return ::getsockname(socket, address, length);
    });
}

std::optional<Endpoint> PeerEndpoint(NativeSocket socket) {
    return QueryEndpoint([socket](sockaddr* address, SocketLength* length) {
        return ::getpeername(socket, address, length);
    });
}

}  // namespace vantrel::tunnel::os
