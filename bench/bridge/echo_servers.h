// The far ends the benchmark measures against: a frame-echo TCP server (what the relay on the
// other side of the core does, minus the network) and a plain UDP echo (the floor).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace vantrel::bench {

// Non-blocking TCP server with TCP_NODELAY on 127.0.0.1 that returns every byte it receives,
// and so every frame, unchanged and in order; it keeps what a peer cannot take yet.
class FrameEchoServer {
  public:
    FrameEchoServer();
    ~FrameEchoServer();
    std::uint16_t Port() const { return port_; }

  private:
    void Run();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Sends every datagram back to its sender.
class UdpEchoServer {
  public:
    UdpEchoServer();
    ~UdpEchoServer();
    std::uint16_t Port() const { return port_; }

  private:
    void Run();

    int socket_ = -1;
    std::atomic<bool> running_{true};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace vantrel::bench
