#include "tunnel/wireguard_tcp_bridge.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <system_error>
#include <vector>

#include "tunnel/frame_reassembler.h"
#include "tunnel/os/socket.h"
#include "tunnel/os/socket_waiter.h"

namespace vantrel::tunnel {

using Clock = std::chrono::steady_clock;

namespace detail {

// What the bridge and its relay thread share for one run.
struct BridgeSession {
    BridgeSession(const BridgeTimings& timings, std::uint16_t forward_port)
        : timings(timings), forward_port(forward_port) {}

    // Asks the relay thread to end and wakes it from its wait.
    void RequestStop() {
        running.exchange(false);
        {
            std::lock_guard lock(tcp_mutex);
            if (tcp != os::kInvalidSocket) os::ShutdownBoth(tcp);
        }
        std::lock_guard lock(state_mutex);
        state_changed.notify_all();
    }

    // Sleeps for `pause` or until a stop is requested.
    void PauseWhileRunning(std::chrono::milliseconds pause) {
        std::unique_lock lock(state_mutex);
        state_changed.wait_for(lock, pause, [this] { return !running.load(); });
    }

    void MarkFinished() {
        std::lock_guard lock(state_mutex);
        finished = true;
        state_changed.notify_all();
    }

    bool WaitFinished(std::chrono::milliseconds timeout) {
        std::unique_lock lock(state_mutex);
        return state_changed.wait_for(lock, timeout, [this] { return finished; });
    }

    os::SocketLibrary library;  // first: outlives every socket below
    const BridgeTimings timings;
    const std::uint16_t forward_port;
    std::atomic<bool> running{false};
    os::Socket udp;        // handed to the relay thread as it starts
    os::Endpoint address;  // where udp is bound; the core sends from this address

    // The relay's current TCP connection. Stop shuts it down and the relay closes it, both
    // under this lock, so Stop never touches a handle number the system has handed out again.
    std::mutex tcp_mutex;
    os::NativeSocket tcp = os::kInvalidSocket;

    std::mutex state_mutex;
    std::condition_variable state_changed;
    bool finished = false;
};

}  // namespace detail

namespace {

constexpr std::size_t kLargestDatagram = 65535;
constexpr std::size_t kLargestTcpRead = 65536;
// Datagrams already queued on the UDP socket are read in one call, up to this many, and leave
// in one write: fewer system calls when WireGuard has many packets in flight.
constexpr std::size_t kDatagramBatch = 32;

class RelayLoop {
  public:
    explicit RelayLoop(detail::BridgeSession& session)
        : session_(session),
          udp_(std::move(session.udp)),
          waiter_(udp_.Get()),
          // Left uninitialised: only the pages that datagrams fill become resident.
          arena_(
              std::make_unique_for_overwrite<std::uint8_t[]>(kDatagramBatch * kLargestDatagram)) {
        for (std::size_t i = 0; i < kDatagramBatch; ++i) {
            slots_[i].buffer = {arena_.get() + i * kLargestDatagram, kLargestDatagram};
        }
    }

    // Also on the way out of an exception: the session must not keep a closed handle's number.
    ~RelayLoop() { CloseConnection(); }
    RelayLoop(const RelayLoop&) = delete;
    RelayLoop& operator=(const RelayLoop&) = delete;

    void Run() {
        if (!udp_.Valid() || !waiter_.Valid()) {
            session_.running.exchange(false);
            return;
        }
        last_send_ = Clock::now();
        while (Running()) {
            if (!tcp_.Valid() && !Connect()) {
                session_.PauseWhileRunning(session_.timings.reconnect_pause);
                continue;
            }
            const auto ready = waiter_.Wait(session_.timings.wait);
            const bool healthy = !ready.failed && (!ready.first || PumpDatagrams()) &&
                                 (!ready.second || PumpStream()) && KeepAliveIfIdle();
            if (!healthy) Drop();
        }
        CloseConnection();
        udp_.Close();
    }

  private:
    bool Running() const { return session_.running.load(); }

    bool Connect() {
        os::Socket tcp = os::OpenTcpSocket();
        if (!tcp.Valid()) return false;
        os::EnableKeepAliveAndNoDelay(tcp.Get());
        if (!os::Connect(tcp.Get(), os::LoopbackEndpoint(session_.forward_port))) return false;
        if (!waiter_.WatchSecond(tcp.Get())) return false;
        {
            std::lock_guard lock(session_.tcp_mutex);
            // Stop clears running before it looks at this field under the lock: a connection
            // made after that look ends here instead of waiting out a pass.
            if (!Running()) {
                waiter_.UnwatchSecond();
                return false;
            }
            session_.tcp = tcp.Get();
        }
        tcp_ = std::move(tcp);
        reassembly_.Clear();
        last_send_ = Clock::now();
        return true;
    }

    void CloseConnection() {
        if (!tcp_.Valid()) return;
        waiter_.UnwatchSecond();
        std::lock_guard lock(session_.tcp_mutex);
        os::ShutdownBoth(tcp_.Get());
        tcp_.Close();
        session_.tcp = os::kInvalidSocket;
    }

    void Drop() {
        CloseConnection();
        if (Running()) session_.PauseWhileRunning(session_.timings.reconnect_pause);
    }

    // Frames every datagram waiting on the UDP socket (up to a batch) and writes them at once.
    // False when the TCP side took nothing.
    bool PumpDatagrams() {
        const std::size_t received = os::ReceiveDatagrams(udp_.Get(), slots_);
        std::size_t framed = 0;
        for (std::size_t i = 0; i < received; ++i) {
            const os::DatagramSlot& slot = slots_[i];
            if (slot.size == 0) continue;  // an empty datagram carries nothing
            // The core runs on this machine and reaches the bridge at its own address, so
            // anything from elsewhere on the network is a stranger: it neither becomes the
            // peer nor enters the tunnel.
            if (!os::SameAddress(slot.source, session_.address)) continue;
            peer_ = slot.source;
            peer_known_ = true;
            headers_[framed] = {static_cast<std::uint8_t>(slot.size >> 8),
                                static_cast<std::uint8_t>(slot.size & 0xff)};
            pieces_[2 * framed] = headers_[framed];
            pieces_[2 * framed + 1] = slot.buffer.first(slot.size);
            ++framed;
        }
        if (framed == 0) return true;
        if (!os::SendAll(tcp_.Get(), std::span(pieces_).first(2 * framed))) return false;
        last_send_ = Clock::now();
        return true;
    }

    // Reads from the TCP side and sends every completed frame to the peer. False when the
    // connection closed or failed.
    bool PumpStream() {
        const long size = os::Receive(tcp_.Get(), reassembly_.ReadSpace(kLargestTcpRead));
        if (size <= 0) return false;
        reassembly_.Commit(static_cast<std::size_t>(size));
        outgoing_.clear();
        reassembly_.DeliverFrames([this](std::span<const std::uint8_t> payload) {
            // Keepalives carry nothing; frames before the first datagram have nowhere to go.
            if (!payload.empty() && peer_known_) outgoing_.push_back(payload);
        });
        os::SendDatagrams(udp_.Get(), outgoing_, peer_);
        return true;
    }

    bool KeepAliveIfIdle() {
        if (Clock::now() - last_send_ < session_.timings.keepalive_after) return true;
        static constexpr std::uint8_t kKeepalive[2] = {0, 0};
        if (!os::SendAll(tcp_.Get(), kKeepalive)) return false;
        last_send_ = Clock::now();
        return true;
    }

    detail::BridgeSession& session_;
    os::Socket udp_;
    os::SocketWaiter waiter_;  // watches udp_ always and tcp_ while connected
    os::Socket tcp_;
    FrameReassembler reassembly_;
    os::Endpoint peer_;
    bool peer_known_ = false;  // survives reconnects, like the peer itself
    Clock::time_point last_send_;
    std::unique_ptr<std::uint8_t[]> arena_;
    std::array<os::DatagramSlot, kDatagramBatch> slots_{};
    std::vector<std::span<const std::uint8_t>> outgoing_;  // frames of one read, for the peer
    std::array<std::array<std::uint8_t, 2>, kDatagramBatch> headers_{};
    std::array<std::span<const std::uint8_t>, 2 * kDatagramBatch> pieces_{};
};

}  // namespace

WireGuardTcpBridge::WireGuardTcpBridge(BridgeTimings timings) : timings_(timings) {}

WireGuardTcpBridge::~WireGuardTcpBridge() {
    Stop();
}

bool WireGuardTcpBridge::Start(std::string_view bind_address, std::uint16_t forward_port) {
    std::lock_guard lock(lifecycle_);
    StopLocked();
    bind_address_ = bind_address;
    forward_port_ = forward_port;
    udp_port_ = 0;
    // Every failure leaves the ports as Stop does; what was opened goes with `session`.
    const auto fail = [this] {
        forward_port_ = 0;
        udp_port_ = 0;
        return false;
    };

    auto session = std::make_shared<detail::BridgeSession>(timings_, forward_port);
    if (!session->library.Started()) return fail();
    os::Socket udp = os::OpenUdpSocket();
    if (!udp.Valid()) return fail();
    const auto address = os::MakeEndpoint(bind_address, 0);
    if (!address || !os::Bind(udp.Get(), *address)) return fail();
    const auto local = os::LocalEndpoint(udp.Get());
    if (!local) return fail();
    session->udp = std::move(udp);
    session->address = *local;
    udp_port_ = os::EndpointPort(*local);

    session->running.exchange(true);
    try {
        relay_thread_ = std::thread(&WireGuardTcpBridge::Relay, session);
    } catch (const std::exception&) {  // std::system_error when the OS has no thread to give
        session->running.exchange(false);
        return fail();
    }
    session_ = std::move(session);

    std::this_thread::sleep_for(timings_.settle);
    if (session_->running.load()) return true;
    StopLocked();
    return false;
}

void WireGuardTcpBridge::Stop() {
    std::lock_guard lock(lifecycle_);
    StopLocked();
}

void WireGuardTcpBridge::StopLocked() {
    if (session_) {
        session_->RequestStop();
        if (relay_thread_.joinable()) {
            // A thread that overruns the wait is let go; it holds its own share of the
            // session and closes its sockets when it notices the stop.
            if (session_->WaitFinished(timings_.stop_wait)) {
                relay_thread_.join();
            } else {
                relay_thread_.detach();
            }
        }
        session_.reset();
    }
    udp_port_ = 0;
    forward_port_ = 0;
}

bool WireGuardTcpBridge::IsRunning() const {
    std::lock_guard lock(lifecycle_);
    return session_ && session_->running.load();
}

std::string WireGuardTcpBridge::BindAddress() const {
    std::lock_guard lock(lifecycle_);
    return bind_address_;
}

void WireGuardTcpBridge::Relay(std::shared_ptr<detail::BridgeSession> session) {
    try {
        RelayLoop(*session).Run();
    } catch (const std::exception&) {  // std::bad_alloc: end the session, not the process
        session->running.exchange(false);
    }
    session->MarkFinished();
}

}  // namespace vantrel::tunnel
