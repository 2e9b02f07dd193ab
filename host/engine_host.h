// The host's tunnel engine: one thread that owns the process's XrayController and answers the
// VPN channel, one call at a time. The host's own requests (tray actions) are queued on the
// same thread and answered on the UI thread. A tunnel that ends by itself (its core exited or
// crashed, or its watchdog was killed) is stopped there at once and reported on the UI thread.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

#include "app/services/service_lifeline.h"
#include "channel/threaded_messenger.h"
#include "tunnel/vpn_channel.h"
#include "tunnel/xray_controller.h"

namespace vantrel::host {

class EngineHost {
  public:
    explicit EngineHost(tunnel::SystemAccess& system = tunnel::HostSystemAccess::Instance(),
                        tunnel::ControllerTimings timings = {});
    // Stops the tunnel before the engine thread ends.
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    channel::BinaryMessenger& messenger() { return messenger_; }

    // Each answer arrives on the UI thread, unless the host is gone by then.
    void isConnected(std::function<void(bool)> answer);
    void stop(std::function<void()> done);

    // Called on the UI thread each time a tunnel has ended without being asked to, once the
    // engine has stopped it (the user's proxy setting is back, the configuration removed).
    void onTunnelEnded(std::function<void()> report) { tunnelEnded_ = std::move(report); }
    // Called on the UI thread when the path behind the running tunnel fell silent.
    void onPathSilent(std::function<void()> report) { pathSilent_ = std::move(report); }

  private:
    // Lets the core's output reader reach the engine thread only while the host exists.
    struct EndGate {
        std::mutex mutex;
        bool open = true;
    };

    void endTunnelThatEnded(std::uint64_t session);
    void reportSilence(std::uint64_t session);

    std::shared_ptr<EndGate> endGate_ = std::make_shared<EndGate>();
    tunnel::XrayController controller_;  // used on the engine thread only
    channel::ThreadedMessenger messenger_;
    tunnel::VpnChannel channel_{messenger_, controller_};
    QObject context_;
    app::SharedLifeline lifeline_;
    std::function<void()> tunnelEnded_;
    std::function<void()> pathSilent_;
};

}  // namespace vantrel::host
