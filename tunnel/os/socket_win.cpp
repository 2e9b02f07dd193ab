/*
 * Carries out the socket layer with Winsock calls. A SocketLibrary must have started before the
 * other calls can work, and must outlive their use. Winsock takes buffer lengths as int, so sizes
 * pass through ClampedSize, and SendAll makes up for a clamped or partial write by looping over a
 * GatherCursor. SOCKET_ERROR and INVALID_SOCKET have the values -1 and kInvalidSocket, so raw
 * results can be handed straight to callers.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "tunnel/os/socket.h"
#include "tunnel/os/socket_address.h"
#include "tunnel/os/socket_common.h"

namespace vantrel::tunnel::os {

using detail::AsAddress;

namespace {

// socket.h declares the handle type and its invalid value without including the Winsock headers;
// these checks tie both to the real definitions.
static_assert(sizeof(SOCKET) == sizeof(NativeSocket));
static_assert(INVALID_SOCKET == kInvalidSocket);

constexpr std::size_t kMaxPieces = 64;

// A size of 3,000,000,000 becomes 2,147,483,647 instead of turning negative in the cast.
int ClampedSize(std::size_t size) {
    constexpr std::size_t kMax = 0x7fffffff;
    return static_cast<int>(size < kMax ? size : kMax);
}

}  // namespace

SocketLibrary::SocketLibrary() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

SocketLibrary::~SocketLibrary() {
    // Only a successful WSAStartup is paired with a WSACleanup, which keeps Winsock's count right
    // for nested instances.
    if (started_) ::WSACleanup();
}

void Socket::Close() {
    if (Valid()) ::closesocket(Release());
}

Socket OpenUdpSocket() {
    // The flag keeps child processes from inheriting the handle, as SOCK_CLOEXEC does on POSIX. A
    // failure gives an invalid Socket.
    return Socket(
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
}

Socket OpenTcpSocket() {
    return Socket(
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
}

bool Bind(NativeSocket socket, const Endpoint& endpoint) {
    return ::bind(socket, AsAddress(endpoint), endpoint.length) == 0;
}

bool Connect(NativeSocket socket, const Endpoint& endpoint) {
    return ::connect(socket, AsAddress(endpoint), endpoint.length) == 0;
}

bool Listen(NativeSocket socket) {
    return ::listen(socket, SOMAXCONN) == 0;
}

Socket Accept(NativeSocket listener) {
    return Socket(::accept(listener, nullptr, nullptr));
}

// Must be called before Bind, since the option has no effect on a port that is already bound.
void SetExclusiveAddressUse(NativeSocket socket) {
    const BOOL on = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on);
}

void EnableKeepAliveAndNoDelay(NativeSocket socket) {
    const BOOL on = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

bool SetNonBlocking(NativeSocket socket) {
    // Any non-zero value switches to non-blocking mode. SendAll then returns false when the send
    // buffer is full, as it does not wait for room.
    u_long on = 1;
    return ::ioctlsocket(socket, FIONBIO, &on) == 0;
}

void SetBufferSizes(NativeSocket socket, int bytes) {
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                 sizeof bytes);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
                 sizeof bytes);
}

void ShutdownBoth(NativeSocket socket) {
    ::shutdown(socket, SD_BOTH);
}

// Winsock's fd_set is a list of handles, so select has no descriptor-number limit here.
Readiness WaitReadable(NativeSocket first, NativeSocket second, std::chrono::milliseconds timeout) {
    fd_set readable;
    FD_ZERO(&readable);
    // select overwrites the set with the sockets that are ready, so it is built afresh on each
    // call.
    FD_SET(first, &readable);
    if (second != kInvalidSocket) FD_SET(second, &readable);
    timeval wait{};
    // Splits the milliseconds into seconds and microseconds: 1500 becomes 1 and 500,000.
    wait.tv_sec = static_cast<long>(timeout.count() / 1000);
    wait.tv_usec = static_cast<long>((timeout.count() % 1000) * 1000);
    Readiness readiness;
    // Winsock ignores the first argument. A timeout returns 0 and leaves the set empty, so both
    // flags come out false.
    if (::select(0, &readable, nullptr, nullptr, &wait) == SOCKET_ERROR) {
        readiness.failed = true;
        return readiness;
    }
    readiness.first = FD_ISSET(first, &readable) != 0;
    readiness.second = second != kInvalidSocket && FD_ISSET(second, &readable) != 0;
    return readiness;
}

// A datagram longer than the buffer is reported as an error here, so the result is -1, where POSIX
// returns the cut length.
long ReceiveFrom(NativeSocket socket, std::span<std::uint8_t> buffer, Endpoint& source) {
    int length = sizeof source.storage;
    const int received = ::recvfrom(socket, reinterpret_cast<char*>(buffer.data()),
                                    ClampedSize(buffer.size()), 0, AsAddress(source), &length);
    source.length = length;
    return received;
}

long Receive(NativeSocket socket, std::span<std::uint8_t> buffer) {
    return ::recv(socket, reinterpret_cast<char*>(buffer.data()), ClampedSize(buffer.size()), 0);
}

long SendTo(NativeSocket socket, std::span<const std::uint8_t> data, const Endpoint& target) {
    return ::sendto(socket, reinterpret_cast<const char*>(data.data()), ClampedSize(data.size()), 0,
                    AsAddress(target), target.length);
}

void SendDatagrams(NativeSocket socket, std::span<const std::span<const std::uint8_t>> payloads,
                   const Endpoint& target) {
    // Each result is dropped, so one datagram that fails does not hold back those after it.
    for (const auto& payload : payloads)
        SendTo(socket, payload, target);
}

bool SendAll(NativeSocket socket, std::span<const std::span<const std::uint8_t>> pieces) {
    detail::GatherCursor cursor(pieces);
    while (!cursor.Done()) {
        WSABUF buffers[kMaxPieces];
        const std::size_t count = cursor.Collect(
            kMaxPieces,
            [&, i = std::size_t{0}](const std::uint8_t* data, std::size_t size) mutable {
                buffers[i].buf = reinterpret_cast<char*>(const_cast<std::uint8_t*>(data));
                // If a piece is clamped, Advance stops inside it and the next round sends the
                // rest.
                buffers[i].len = static_cast<ULONG>(ClampedSize(size));
                ++i;
            });
        DWORD sent = 0;
        // Collect passes on only non-empty pieces, so zero bytes sent means no progress; returning
        // false then keeps the loop from spinning.
        if (::WSASend(socket, buffers, static_cast<DWORD>(count), &sent, 0, nullptr, nullptr) !=
                0 ||
            sent == 0) {
            return false;
        }
        cursor.Advance(sent);
    }
    return true;
}

}  // namespace vantrel::tunnel::os
