// Relays WireGuard's UDP datagrams over one TCP connection to the core's local inbound, as
// frames of a 2-byte big-endian length and the datagram (length 0 is a keepalive), and sends
// the frames that come back to the last UDP sender. Only datagrams from the bound address are
// taken: the core runs on this machine, and a stranger on the network must not become the peer.
//
// Each direction has a thread of its own that sleeps in its receive: a round trip costs two
// wake-ups and four system calls, with no shared wait between them. The frame thread owns the
// connection (connects, notices a close, pauses, reconnects); the datagram thread writes every
// frame and keepalive on it, so frames never interleave.
//
// The bridge also watches the path behind the core: datagrams sent with nothing coming back for
// a few seconds, or nothing at all coming back for longer, is told to a listener once per
// silence, so that the tunnel is checked at once instead of at its next period.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vantrel::tunnel {

namespace detail {
struct BridgeSession;
}

// The bridge's periods. The defaults are the product's; tests shrink them.
struct BridgeTimings {
    std::chrono::milliseconds wait{1000};                      // longest wait for a datagram
    std::chrono::nanoseconds keepalive_after{15'000'000'000};  // idle time before a keepalive
    std::chrono::milliseconds reconnect_pause{1000};  // after a failed or dropped connection
    std::chrono::milliseconds settle{300};            // in Start, before it reports success
    std::chrono::milliseconds stop_wait{3000};        // how long Stop waits for the relay threads
    std::chrono::milliseconds stall_after{5000};      // datagrams sent and no frame back
    std::chrono::milliseconds quiet_after{20000};     // no frame back at all
};

// How the path behind the core fell silent.
enum class PathSilence {
    Stalled,  // datagrams went out and nothing came back
    Quiet,    // nothing came back for a long while, traffic or not
};

class WireGuardTcpBridge {
  public:
    explicit WireGuardTcpBridge(BridgeTimings timings = {});
    ~WireGuardTcpBridge();
    WireGuardTcpBridge(const WireGuardTcpBridge&) = delete;
    WireGuardTcpBridge& operator=(const WireGuardTcpBridge&) = delete;

    // Binds a UDP socket to `bind_address` (dotted IPv4) on a free port and starts the relay
    // threads towards 127.0.0.1:`forward_port`. True when they are running.
    bool Start(std::string_view bind_address, std::uint16_t forward_port);
    // Ends the relay threads and forgets the session. Safe in any state, repeatedly and from
    // several threads at once.
    void Stop();

    // Told, on a relay thread, when the path falls silent; once per silence, again only after
    // a frame came back. Takes effect at the next Start; must not call back into the bridge.
    using SilenceListener = std::function<void(PathSilence)>;
    void SetSilenceListener(SilenceListener listener);

    bool IsRunning() const;
    std::string BindAddress() const;
    std::uint16_t UdpPort() const { return udp_port_.load(); }  // 0 while stopped
    std::uint16_t ForwardPort() const { return forward_port_.load(); }

  private:
    // UDP to TCP: frames datagrams onto the connection and sends keepalives.
    static void RelayDatagrams(std::shared_ptr<detail::BridgeSession> session);
    // TCP to UDP: keeps the connection and sends its frames to the peer.
    static void RelayFrames(std::shared_ptr<detail::BridgeSession> session);
    bool StartThreads(const std::shared_ptr<detail::BridgeSession>& session);
    void StopLocked();

    const BridgeTimings timings_;
    SilenceListener silence_listener_;  // guarded by lifecycle_
    // Serialises Start and Stop, so the relay threads are joined or released exactly once.
    mutable std::mutex lifecycle_;
    // Shared with the relay threads, which keep it alive if Stop stops waiting for them.
    std::shared_ptr<detail::BridgeSession> session_;
    std::thread datagram_thread_;
    std::thread frame_thread_;
    std::string bind_address_;
    std::atomic<std::uint16_t> udp_port_{0};
    std::atomic<std::uint16_t> forward_port_{0};
};

}  // namespace vantrel::tunnel
