#include "tunnel/wireguard_tcp_bridge.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "tunnel/frame_reassembler.h"
#include "tunnel/os/socket.h"
#include "tunnel/os/socket_receiver.h"

namespace vantrel::tunnel {

using Clock = std::chrono::steady_clock;
using Connection = std::shared_ptr<os::Socket>;

namespace detail {

// What the bridge and its two relay threads share for one run.
struct BridgeSession {
    static constexpr int kThreads = 2;

    BridgeSession(const BridgeTimings& timings, std::uint16_t forward_port,
                  WireGuardTcpBridge::SilenceListener on_silence)
        : timings(timings), forward_port(forward_port), on_silence(std::move(on_silence)) {}

    static Clock::rep Now() { return Clock::now().time_since_epoch().count(); }

    // A frame went out with a datagram: from now on an answer is due.
    void NoteSent() {
        Clock::rep none = 0;
        unanswered_since.compare_exchange_strong(none, Now());
    }

    // A frame came back (or a connection began): the path is heard.
    void NoteHeard() {
        last_heard.store(Now());
        unanswered_since.store(0);
    }

    // Asks both relay threads to end and wakes them wherever they wait.
    void RequestStop() {
        running.exchange(false);
        std::lock_guard lock(mutex);
        if (connection) os::ShutdownBoth(connection->Get());
        os::WakeReceiver(udp.Get());
        changed.notify_all();
    }

    bool Running() const { return running.load(); }

    // Sleeps for `pause` or until a stop is requested.
    void PauseWhileRunning(std::chrono::milliseconds pause) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, pause, [this] { return !Running(); });
    }

    // Makes a new connection the current one, unless a stop came first.
    bool Publish(const Connection& fresh) {
        std::lock_guard lock(mutex);
        // Stop clears running before it looks at the connection under this lock: a connection
        // made after that look ends here instead of waiting out a pass.
        if (!Running()) return false;
        connection = fresh;
        serial.fetch_add(1, std::memory_order_release);
        changed.notify_all();
        return true;
    }

    // Ends `ended` if it is still the current connection: both threads leave it, and the frame
    // thread, which owns connecting, makes the next one.
    void Retire(const Connection& ended) {
        std::lock_guard lock(mutex);
        if (connection != ended) return;
        // The serial changes before the far end can see the close: whoever sees the close can
        // count on datagrams sent after it taking the next connection.
        connection.reset();
        serial.fetch_add(1, std::memory_order_release);
        os::ShutdownBoth(ended->Get());
    }

    // The current connection and its serial number, once there is one; nothing after a stop.
    std::optional<std::pair<Connection, std::uint64_t>> AwaitConnection() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !Running() || connection; });
        if (!Running()) return std::nullopt;
        return std::pair{connection, serial.load(std::memory_order_relaxed)};
    }

    bool IsCurrent(std::uint64_t known_serial) const {
        return serial.load(std::memory_order_acquire) == known_serial;
    }

    void LearnPeer(const os::Endpoint& source) {
        std::lock_guard lock(peer_mutex);
        peer = source;
    }

    std::optional<os::Endpoint> Peer() const {
        std::lock_guard lock(peer_mutex);
        return peer;
    }

    void MarkFinished() {
        std::lock_guard lock(mutex);
        ++finished;
        changed.notify_all();
    }

    bool WaitFinished(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return finished == kThreads; });
    }

    os::SocketLibrary library;  // first: outlives every socket below
    const BridgeTimings timings;
    const std::uint16_t forward_port;
    const WireGuardTcpBridge::SilenceListener on_silence;
    // Steady-clock ticks: when the far end was last heard, and the first datagram sent since
    // (0 while none is waiting for an answer).
    std::atomic<Clock::rep> last_heard{0};
    std::atomic<Clock::rep> unanswered_since{0};
    std::atomic<bool> running{false};
    // Open for the whole session, so Stop can always shut it down; closed with the session,
    // when the last of the bridge and its threads lets go.
    os::Socket udp;
    os::Endpoint address;  // where udp is bound; the core sends from this address

    std::mutex mutex;
    std::condition_variable changed;
    // The current TCP connection, held by each thread that uses it: its handle is closed only
    // when neither does, so nobody shuts down or writes to a number the system gave out again.
    Connection connection;
    // Changes whenever a connection starts or ends; the datagram thread checks it per batch.
    std::atomic<std::uint64_t> serial{0};
    int finished = 0;

    // Learnt by the datagram thread, read by the frame thread; once known, never forgotten.
    mutable std::mutex peer_mutex;
    std::optional<os::Endpoint> peer;
};

}  // namespace detail

namespace {

constexpr std::size_t kLargestDatagram = 65535;
constexpr std::size_t kLargestTcpRead = 65536;
// Each datagram is received just behind room for its header, so a frame leaves as one piece.
constexpr std::size_t kHeaderSize = FrameReassembler::kHeaderSize;
constexpr std::size_t kSlotSize = kHeaderSize + kLargestDatagram;
// Datagrams already queued on the UDP socket are read in one call, up to this many, and leave
// in one write: fewer system calls when WireGuard has many packets in flight.
constexpr std::size_t kDatagramBatch = 32;

// UDP to TCP: waits for datagrams from the core's address, frames them onto the current
// connection and sends a keepalive when no frame went out for a while.
class DatagramRelay {
  public:
    explicit DatagramRelay(detail::BridgeSession& session)
        : session_(session),
          receiver_(session.udp.Get(), session.timings.wait),
          // Left uninitialised: only the pages that datagrams fill become resident.
          arena_(std::make_unique_for_overwrite<std::uint8_t[]>(kDatagramBatch * kSlotSize)) {
        for (std::size_t i = 0; i < kDatagramBatch; ++i) {
            slots_[i].buffer = {arena_.get() + i * kSlotSize + kHeaderSize, kLargestDatagram};
        }
    }

    void Run() {
        while (session_.Running()) {
            if (!connection_ && !TakeCurrentConnection()) continue;
            const std::size_t framed = FrameDatagrams(receiver_.ReceiveDatagrams(slots_));
            // Datagrams taken while the connection ended go out on the next one.
            if (framed > 0 && !session_.IsCurrent(serial_) && !TakeCurrentConnection()) continue;
            const bool healthy = SendFrames(framed) && KeepAliveIfIdle();
            if (!healthy || !session_.IsCurrent(serial_)) LeaveConnection();
            // More than one datagram means WireGuard is sending in bursts: letting it (and the
            // far end) run before the next receive makes that receive take a whole batch rather
            // than one datagram per wake-up. One datagram at a time never waits here.
            if (framed > 1) std::this_thread::yield();
        }
        connection_.reset();
    }

  private:
    bool TakeCurrentConnection() {
        auto current = session_.AwaitConnection();
        if (!current) return false;
        std::tie(connection_, serial_) = *current;
        last_send_ = Clock::now();  // a new connection starts the idle clock
        return true;
    }

    // A failed write ends the connection for both threads; otherwise it ended already.
    void LeaveConnection() {
        session_.Retire(connection_);
        connection_.reset();
    }

    // Makes a frame of each datagram that came from the core's address; returns how many.
    std::size_t FrameDatagrams(std::size_t received) {
        std::size_t framed = 0;
        for (std::size_t i = 0; i < received; ++i) {
            const os::DatagramSlot& slot = slots_[i];
            if (slot.size == 0) continue;  // an empty datagram carries nothing
            // The core runs on this machine and reaches the bridge at its own address, so
            // anything from elsewhere on the network is a stranger: it neither becomes the
            // peer nor enters the tunnel.
            if (!os::SameAddress(slot.source, session_.address)) continue;
            if (!peer_ || !os::SameEndpoint(*peer_, slot.source)) {
                peer_ = slot.source;
                session_.LearnPeer(slot.source);
            }
            std::uint8_t* const frame = slot.buffer.data() - kHeaderSize;
            frame[0] = static_cast<std::uint8_t>(slot.size >> 8);
            frame[1] = static_cast<std::uint8_t>(slot.size & 0xff);
            frames_[framed++] = {frame, kHeaderSize + slot.size};
        }
        return framed;
    }

    // False when the TCP side took nothing.
    bool SendFrames(std::size_t framed) {
        if (framed == 0) return true;
        if (!os::SendAll(connection_->Get(), std::span(frames_).first(framed))) return false;
        last_send_ = Clock::now();
        session_.NoteSent();  // keepalives are not answered; datagrams are
        return true;
    }

    bool KeepAliveIfIdle() {
        if (Clock::now() - last_send_ < session_.timings.keepalive_after) return true;
        static constexpr std::uint8_t kKeepalive[2] = {0, 0};
        if (!os::SendAll(connection_->Get(), kKeepalive)) return false;
        last_send_ = Clock::now();
        return true;
    }

    detail::BridgeSession& session_;
    os::SocketReceiver receiver_;
    Connection connection_;
    std::uint64_t serial_ = 0;
    std::optional<os::Endpoint> peer_;  // the last one told to the session
    Clock::time_point last_send_;
    std::unique_ptr<std::uint8_t[]> arena_;
    std::array<os::DatagramSlot, kDatagramBatch> slots_{};
    std::array<std::span<const std::uint8_t>, kDatagramBatch> frames_{};
};

// TCP to UDP: connects, reads frames and sends each to the peer; after a close or failure it
// pauses and connects again, for as long as the session runs.
class FrameRelay {
  public:
    explicit FrameRelay(detail::BridgeSession& session) : session_(session) {}

    void Run() {
        while (session_.Running()) {
            const Connection connection = Connect();
            if (!connection) {
                session_.PauseWhileRunning(session_.timings.reconnect_pause);
                continue;
            }
            reassembly_.Clear();
            os::SocketReceiver receiver(connection->Get(), session_.timings.wait);
            Heard();
            while (session_.Running() && PumpStream(receiver)) {
                TellSilence();
            }
            session_.Retire(connection);
            if (session_.Running()) session_.PauseWhileRunning(session_.timings.reconnect_pause);
        }
    }

  private:
    Connection Connect() {
        auto tcp = std::make_shared<os::Socket>(os::OpenTcpSocket());
        if (!tcp->Valid()) return nullptr;
        os::EnableKeepAliveAndNoDelay(tcp->Get());
        if (!os::Connect(tcp->Get(), os::LoopbackEndpoint(session_.forward_port))) return nullptr;
        if (!session_.Publish(tcp)) return nullptr;
        return tcp;
    }

    // Reads from the TCP side and sends every completed frame to the peer. False when the
    // connection closed or failed.
    bool PumpStream(os::SocketReceiver& connection) {
        const auto size = connection.Receive(reassembly_.ReadSpace(kLargestTcpRead));
        if (!size) return true;  // nothing yet
        if (*size <= 0) return false;
        Heard();
        reassembly_.Commit(static_cast<std::size_t>(*size));
        outgoing_.clear();
        // Whether the peer is known is asked once a frame is complete: frames before the first
        // datagram have nowhere to go.
        std::optional<os::Endpoint> peer;
        bool asked = false;
        reassembly_.DeliverFrames([&](std::span<const std::uint8_t> payload) {
            if (payload.empty()) return;  // keepalives carry nothing
            if (!asked) {
                peer = session_.Peer();
                asked = true;
            }
            if (peer) outgoing_.push_back(payload);
        });
        if (peer) os::SendDatagrams(session_.udp.Get(), outgoing_, *peer);
        return true;
    }

    void Heard() {
        session_.NoteHeard();
        told_stalled_ = false;
        told_quiet_ = false;
    }

    // Each kind of silence is told once, until the far end is heard again.
    void TellSilence() {
        if (!session_.on_silence) return;
        const Clock::duration::rep now = detail::BridgeSession::Now();
        const Clock::duration::rep waiting = session_.unanswered_since.load();
        const auto since = [now](Clock::duration::rep then) { return Clock::duration(now - then); };
        if (!told_stalled_ && waiting != 0 && since(waiting) >= session_.timings.stall_after) {
            told_stalled_ = true;
            session_.on_silence(PathSilence::Stalled);
        }
        if (!told_quiet_ && since(session_.last_heard.load()) >= session_.timings.quiet_after) {
            told_quiet_ = true;
            session_.on_silence(PathSilence::Quiet);
        }
    }

    detail::BridgeSession& session_;
    bool told_stalled_ = false;
    bool told_quiet_ = false;
    FrameReassembler reassembly_;
    std::vector<std::span<const std::uint8_t>> outgoing_;  // frames of one read, for the peer
};

// Runs one relay thread's body; a failure ends the session, not the process.
template <typename Relay>
void RunRelay(const std::shared_ptr<detail::BridgeSession>& session) {
    try {
        Relay(*session).Run();
    } catch (const std::exception&) {  // std::bad_alloc
        session->RequestStop();
    }
    session->MarkFinished();
}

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

    auto session =
        std::make_shared<detail::BridgeSession>(timings_, forward_port, silence_listener_);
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
    if (!StartThreads(session)) return fail();
    session_ = std::move(session);

    std::this_thread::sleep_for(timings_.settle);
    if (session_->running.load()) return true;
    StopLocked();
    return false;
}

bool WireGuardTcpBridge::StartThreads(const std::shared_ptr<detail::BridgeSession>& session) {
    try {
        frame_thread_ = std::thread(&WireGuardTcpBridge::RelayFrames, session);
        datagram_thread_ = std::thread(&WireGuardTcpBridge::RelayDatagrams, session);
        return true;
    } catch (const std::exception&) {  // std::system_error when the OS has no thread to give
        session->RequestStop();
        if (frame_thread_.joinable()) frame_thread_.join();
        return false;
    }
}

void WireGuardTcpBridge::SetSilenceListener(SilenceListener listener) {
    std::lock_guard lock(lifecycle_);
    silence_listener_ = std::move(listener);
}

void WireGuardTcpBridge::Stop() {
    std::lock_guard lock(lifecycle_);
    StopLocked();
}

void WireGuardTcpBridge::StopLocked() {
    if (session_) {
        session_->RequestStop();
        // Threads that overrun the wait are let go; they hold their own share of the session,
        // whose sockets close when the last of them ends.
        const bool finished = session_->WaitFinished(timings_.stop_wait);
        for (std::thread* thread : {&frame_thread_, &datagram_thread_}) {
            if (!thread->joinable()) continue;
            if (finished) {
                thread->join();
            } else {
                thread->detach();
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

void WireGuardTcpBridge::RelayDatagrams(std::shared_ptr<detail::BridgeSession> session) {
    RunRelay<DatagramRelay>(session);
}

void WireGuardTcpBridge::RelayFrames(std::shared_ptr<detail::BridgeSession> session) {
    RunRelay<FrameRelay>(session);
}

}  // namespace vantrel::tunnel
