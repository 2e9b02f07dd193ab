// Real loopback sockets for the bridge's tests: a TCP listener that plays the core's inbound
// and a UDP socket that plays WireGuard.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tunnel/os/socket.h"

namespace vantrel::testing {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

Bytes ToBytes(std::string_view text);
// A frame as the bridge writes it: 2-byte big-endian length, then the payload.
Bytes Frame(std::string_view payload);
Bytes Concat(std::initializer_list<Bytes> parts);

// A connected TCP socket with reads that give up after a time-out.
class TcpConnection {
  public:
    explicit TcpConnection(tunnel::os::Socket socket) : socket_(std::move(socket)) {}

    bool Write(std::span<const std::uint8_t> bytes);
    // Exactly `count` bytes, or nothing when they have not all come within `timeout`.
    std::optional<Bytes> ReadExactly(std::size_t count, std::chrono::milliseconds timeout = 5s);
    // True when the peer closes the connection within `timeout`.
    bool ClosedWithin(std::chrono::milliseconds timeout);
    void Close() { socket_.Close(); }
    // Sends the end of the stream and keeps reading, to see the peer close in turn.
    void ShutdownWrite();
    tunnel::os::NativeSocket Get() const { return socket_.Get(); }

  private:
    tunnel::os::Socket socket_;  // the listener that made it keeps the socket library started
};

// The socket of this process at the other end of `connection` (the bridge's, say), or an
// invalid one when no socket of this process is.
tunnel::os::NativeSocket FindOtherEnd(const TcpConnection& connection);
// Bytes that have reached `socket` and that its owner has not read yet (FIONREAD).
long UnreadBytes(tunnel::os::NativeSocket socket);
// Bytes written to `socket` that the other end has not acknowledged yet; 0 where the OS does
// not tell.
long UnacknowledgedBytes(tunnel::os::NativeSocket socket);
// True when every thread of this process but the caller is asleep, so none is between taking
// in data and acting on it. Always true where the OS does not tell.
bool OtherThreadsAsleep();

class TcpListener {
  public:
    // Binds 127.0.0.1 on a free port; listens at once unless told otherwise.
    explicit TcpListener(bool listen = true);

    std::uint16_t Port() const { return port_; }
    bool StartListening();
    std::optional<TcpConnection> Accept(std::chrono::milliseconds timeout = 5s);

  private:
    tunnel::os::SocketLibrary library_;
    tunnel::os::Socket socket_;
    std::uint16_t port_ = 0;
};

class UdpPeer {
  public:
    explicit UdpPeer(std::string_view address = "127.0.0.1");  // bound there on a free port

    std::uint16_t Port() const { return port_; }
    std::string Address() const;  // the address the system bound, dotted
    bool SendTo(std::uint16_t port, std::span<const std::uint8_t> bytes);
    std::optional<Bytes> Receive(std::chrono::milliseconds timeout = 5s);

  private:
    tunnel::os::SocketLibrary library_;
    tunnel::os::Socket socket_;
    std::uint16_t port_ = 0;
};

}  // namespace vantrel::testing
