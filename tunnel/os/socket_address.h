// The OS's IPv4 address type behind the opaque Endpoint, for the socket layer's own files.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

#include "tunnel/os/socket.h"

namespace vantrel::tunnel::os::detail {

#ifdef _WIN32
using SocketLength = int;
#else
using SocketLength = socklen_t;
#endif

// FromInet copies sizeof(sockaddr_in) bytes into storage, and the casts below read it back as that
// type, so the two sizes must agree.
static_assert(sizeof(sockaddr_in) == sizeof(Endpoint::storage));

inline sockaddr* AsAddress(Endpoint& endpoint) {
    return reinterpret_cast<sockaddr*>(endpoint.storage);
}
inline const sockaddr* AsAddress(const Endpoint& endpoint) {
    return reinterpret_cast<const sockaddr*>(endpoint.storage);
}
inline const sockaddr_in& AsInet(const Endpoint& endpoint) {
    return *reinterpret_cast<const sockaddr_in*>(endpoint.storage);
}
// length keeps its default of 16, which is the size just copied.
inline Endpoint FromInet(const sockaddr_in& address) {
    Endpoint endpoint;
    std::memcpy(endpoint.storage, &address, sizeof address);
    return endpoint;
}

}  // namespace vantrel::tunnel::os::detail
