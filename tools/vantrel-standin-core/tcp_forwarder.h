// Serves a dokodemo-door inbound: accepts TCP connections on 127.0.0.1 and splices each one to
// the relay address, both ways, until either side closes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "tunnel/os/socket.h"

namespace vantrel::standin {

class TcpForwarder {
  public:
    // False with `error` set when the port cannot be taken.
    bool Listen(std::uint16_t port, std::string& error);

    // Accepts until `stop` is set; every connection runs on a thread of its own.
    void Serve(const std::string& relay_address, std::uint16_t relay_port,
               const std::atomic<bool>& stop);

  private:
    tunnel::os::SocketLibrary library_;
    tunnel::os::Socket listener_;
};

}  // namespace vantrel::standin
