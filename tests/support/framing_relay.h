// Plays the far end of the tunnel: accepts TCP connections on loopback and answers every
// datagram frame (2-byte big-endian length + payload) with a frame of the payload reversed.
// Keepalive frames (length 0) get no answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "tunnel/os/socket.h"

namespace vantrel::testing {

class FramingRelay {
  public:
    FramingRelay();
    ~FramingRelay();
    FramingRelay(const FramingRelay&) = delete;
    FramingRelay& operator=(const FramingRelay&) = delete;

    std::uint16_t Port() const { return port_; }
    int Connections() const { return connections_.load(); }

  private:
    void Run();

    tunnel::os::SocketLibrary library_;
    tunnel::os::Socket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace vantrel::testing
