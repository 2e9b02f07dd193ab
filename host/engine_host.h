// The host's tunnel engine: one thread that owns the process's XrayController and answers the
// VPN channel, one call at a time. The host's own requests (tray actions) are queued on the
// same thread and answered on the UI thread.
#pragma once

#include <QObject>
#include <functional>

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

  private:
    template <typename Work>
    void post(Work work);

    tunnel::XrayController controller_;  // used on the engine thread only
    channel::ThreadedMessenger messenger_;
    tunnel::VpnChannel channel_{messenger_, controller_};
    QObject context_;
    app::SharedLifeline lifeline_;
};

}  // namespace vantrel::host
