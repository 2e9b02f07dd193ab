// The host's one tunnel session: the Xray core as a child process, fed by a written
// configuration and tied to the WireGuard TCP bridge, with its output captured.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core_log_buffer.h"
#include "os/child_process.h"
#include "os/folder_claim.h"
#include "os/socket.h"
#include "system_access.h"
#include "system_proxy_keeper.h"
#include "thread_starter.h"
#include "tunnel_request.h"
#include "wireguard_tcp_bridge.h"

namespace vantrel::tunnel {

struct ControllerTimings {
    std::chrono::milliseconds settle{1000};          // before Start checks that the core lives
    std::chrono::milliseconds terminate_wait{5000};  // for the core to end once terminated
    std::chrono::milliseconds reader_wait{3000};     // for the output reader to end
    BridgeTimings bridge;
};

struct TrafficCounters {
    std::uint64_t downlink = 0;  // octets received since the core started
    std::uint64_t uplink = 0;    // octets sent since the core started
};

class XrayController {
  public:
    // Told that session `session` ended without Stop (the core exited or crashed, or its
    // watchdog was killed). Called on whichever thread saw it first: the output reader's, or
    // the caller's of IsConnected or Start; it must not call back into the controller.
    using EndListener = std::function<void(std::uint64_t session)>;
    // Told that the path behind session `session`'s core fell silent (see WireGuardTcpBridge).
    // Called on the bridge's relay thread; it must not call back into the controller.
    using PathListener = std::function<void(std::uint64_t session, PathSilence silence)>;

    explicit XrayController(SystemAccess& system = HostSystemAccess::Instance(),
                            ControllerTimings timings = {},
                            ThreadStarter start_thread = StartThread);
    ~XrayController();
    XrayController(const XrayController&) = delete;
    XrayController& operator=(const XrayController&) = delete;

    // True when the core runs. While a session runs, returns true and changes nothing.
    bool Start(const TunnelRequest& request);
    // Ends the session; safe in any state and repeatedly.
    void Stop();
    // True while the session runs and the core is alive.
    bool IsConnected();
    // The core's output captured since the previous call, as UTF-8.
    std::string TakeLog();
    // Octets through the machine's interfaces since the core started; zeros without a session.
    TrafficCounters TrafficStats();

    // Puts back what an earlier run that ended without a stop left behind: the user's proxy
    // setting, and a configuration file with its private key is removed. Called once, before
    // the first Start. Only a controller that holds the data folder cleans up (a session holds
    // it from its start to its stop): another program's running session is never touched, and
    // a Start while another session holds the folder fails.
    void CleanUpAfterEarlierRun();

    // Set once, before the first Start.
    void SetEndListener(EndListener listener) { end_listener_ = std::move(listener); }
    void SetPathListener(PathListener listener) { path_listener_ = std::move(listener); }
    // Whether `session` is the one running now.
    bool IsCurrentSession(std::uint64_t session) const {
        return session == session_ && shared_->running.load();
    }
    // Stops `session` if it is still the current one and has ended on its own: true when it
    // did, false when a Stop or a later Start came first.
    bool EndEndedSession(std::uint64_t session);

    // The core's executable name in the data folder or beside the host.
    static const char* CoreExecutableName();

  private:
    // What the output reader shares with the controller. Shared ownership keeps it valid
    // even if a reader that could not be ended in time is left behind.
    struct Shared {
        CoreLogBuffer log;
        std::atomic<bool> running{false};
    };

    std::optional<std::filesystem::path> FindCore() const;
    bool ClaimDataFolder();
    bool StartSession(const TunnelRequest& request);
    bool StartCore(const std::filesystem::path& executable, os::Socket& reservation);
    void EndOutputReader();
    bool CoreEnded();  // the core-ended actions, performed by whoever clears running first

    struct ReaderContext {
        std::shared_ptr<Shared> shared;
        std::shared_ptr<os::PipeReader> reader;
        WireGuardTcpBridge* bridge;
        os::CoreIdentity core;
        std::uint64_t session;
        EndListener end_listener;
    };
    static void ReadOutput(const ReaderContext& context);

    SystemAccess& system_;
    const ControllerTimings timings_;
    const ThreadStarter start_thread_;
    os::SocketLibrary socket_library_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    os::ChildProcess core_;
    std::shared_ptr<os::PipeReader> output_;
    std::thread reader_thread_;
    std::future<void> reader_done_;
    WireGuardTcpBridge bridge_;
    std::uint64_t baseline_received_ = 0;
    std::uint64_t baseline_sent_ = 0;
    SystemProxyKeeper proxy_{system_};
    EndListener end_listener_;
    PathListener path_listener_;
    std::uint64_t session_ = 0;             // counts the cores started
    std::optional<os::FolderClaim> claim_;  // the data folder, while a session holds it
};

}  // namespace vantrel::tunnel
