// A thin socket layer over BSD sockets and Winsock, so the relay code is written once.
// Every call reports failure as a value; none of them throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::tunnel::os {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
inline constexpr NativeSocket kInvalidSocket = ~NativeSocket{0};
#else
using NativeSocket = int;
inline constexpr NativeSocket kInvalidSocket = -1;
#endif

// Keeps the socket library started for its lifetime (Winsock 2.2; nothing on POSIX).
// Nested instances are fine: Winsock counts them.
class SocketLibrary {
  public:
    SocketLibrary();
    ~SocketLibrary();
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;

    bool Started() const { return started_; }

  private:
    bool started_ = false;
};

// Owns one socket and closes it when it goes.
class Socket {
  public:
    Socket() = default;
    explicit Socket(NativeSocket handle) : handle_(handle) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : handle_(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    NativeSocket Get() const { return handle_; }
    bool Valid() const { return handle_ != kInvalidSocket; }
    NativeSocket Release();
    void Close();

  private:
    NativeSocket handle_ = kInvalidSocket;
};

// An IPv4 socket address (sockaddr_in, 16 bytes), kept opaque so callers need no OS headers.
struct Endpoint {
    alignas(8) unsigned char storage[16] = {};
    int length = 16;
};

// "127.0.0.1" style text and a host-order port; nothing when the text is not dotted IPv4.
std::optional<Endpoint> MakeEndpoint(std::string_view dotted, std::uint16_t port);
Endpoint LoopbackEndpoint(std::uint16_t port);
std::uint16_t EndpointPort(const Endpoint& endpoint);
std::string EndpointAddress(const Endpoint& endpoint);
// True when both name the same IPv4 address, whatever their ports.
bool SameAddress(const Endpoint& first, const Endpoint& second);
// True when both name the same IPv4 address and port.
bool SameEndpoint(const Endpoint& first, const Endpoint& second);

Socket OpenUdpSocket();
Socket OpenTcpSocket();

bool Bind(NativeSocket socket, const Endpoint& endpoint);
bool Connect(NativeSocket socket, const Endpoint& endpoint);
bool Listen(NativeSocket socket);
Socket Accept(NativeSocket listener);
std::optional<Endpoint> LocalEndpoint(NativeSocket socket);
std::optional<Endpoint> PeerEndpoint(NativeSocket socket);

void EnableKeepAliveAndNoDelay(NativeSocket socket);
// Windows lets another socket share a bound port unless told not to; POSIX never does.
void SetExclusiveAddressUse(NativeSocket socket);
bool SetNonBlocking(NativeSocket socket);
void SetBufferSizes(NativeSocket socket, int bytes);
void ShutdownBoth(NativeSocket socket);

struct Readiness {
    bool failed = false;
    bool first = false;
    bool second = false;
};

// Waits until `first` or `second` is readable, at most `timeout`. `second` may be invalid.
Readiness WaitReadable(NativeSocket first, NativeSocket second, std::chrono::milliseconds timeout);

// Byte counts, or -1 on failure.
long ReceiveFrom(NativeSocket socket, std::span<std::uint8_t> buffer, Endpoint& source);
long Receive(NativeSocket socket, std::span<std::uint8_t> buffer);
long SendTo(NativeSocket socket, std::span<const std::uint8_t> data, const Endpoint& target);

// Sends each payload as one datagram to `target`, in order, in as few calls as the OS allows.
// Like SendTo, failures are not reported: a datagram that cannot go is skipped.
void SendDatagrams(NativeSocket socket, std::span<const std::span<const std::uint8_t>> payloads,
                   const Endpoint& target);

// Writes all pieces, in order, with as few system calls as the OS allows; keeps writing after
// partial writes. False as soon as a write sends nothing or fails.
bool SendAll(NativeSocket socket, std::span<const std::span<const std::uint8_t>> pieces);
inline bool SendAll(NativeSocket socket, std::span<const std::uint8_t> data) {
    const std::span<const std::uint8_t> pieces[] = {data};
    return SendAll(socket, pieces);
}

}  // namespace vantrel::tunnel::os
