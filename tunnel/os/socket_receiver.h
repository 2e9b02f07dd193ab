// Receives for one thread on one socket, sleeping in the receive itself where the OS allows
// (Linux: one system call per wake-up). Each receive waits at most the receiver's timeout, so
// the thread can look up between waits even when nothing arrives.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tunnel/os/socket.h"

namespace vantrel::tunnel::os {

// One datagram of a batch receive: where it goes, and what arrived.
struct DatagramSlot {
    std::span<std::uint8_t> buffer;
    std::size_t size = 0;
    Endpoint source;
};

class SocketReceiver {
  public:
    // `socket` must outlive the receiver; no other thread receives on it meanwhile.
    SocketReceiver(NativeSocket socket, std::chrono::milliseconds timeout);

    // Datagram socket: waits for one datagram, then takes whatever more is already queued, one
    // per slot. Returns how many slots were filled (0 when the wait ran out or the receive
    // failed).
    std::size_t ReceiveDatagrams(std::span<DatagramSlot> slots);

    // Stream socket: waits for bytes. Nothing when the wait ran out; otherwise the byte count,
    // 0 at the end of the stream or -1 on failure.
    std::optional<long> Receive(std::span<std::uint8_t> buffer);

  private:
    NativeSocket socket_;
    std::chrono::milliseconds timeout_;
};

// Wakes the thread waiting, now or next, in a receive on the bound UDP socket `socket`; safe
// from any thread while the socket is open.
void WakeReceiver(NativeSocket socket);

}  // namespace vantrel::tunnel::os
