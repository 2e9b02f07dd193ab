// The engine's side of the "com.brisel/vpn" channel: answers the client's calls with the one
// tunnel controller. Calls arrive on the messenger's thread, one at a time.
#pragma once

#include "channel/method_channel.h"
#include "channel/vpn_channel_words.h"
#include "xray_controller.h"

namespace vantrel::tunnel {

class VpnChannel {
  public:
    static constexpr const char* kName = channel::vpn::kChannelName;

    // Installs the handler on `messenger` for the life of this object.
    VpnChannel(channel::BinaryMessenger& messenger, XrayController& controller);
    ~VpnChannel();
    VpnChannel(const VpnChannel&) = delete;
    VpnChannel& operator=(const VpnChannel&) = delete;

    // The call the engine sends the client when the tunnel's state changed without its asking:
    // "onStatusChanged" with "connected".
    static channel::MethodCall StatusChanged(bool connected);
    // ... and when the path behind the tunnel fell silent: "onPathSilent", no arguments.
    static channel::MethodCall PathSilent();

    // Answers one call exactly once.
    static void Handle(XrayController& controller, const channel::MethodCall& call,
                       channel::MethodResponder responder);

  private:
    channel::MethodChannel channel_;
};

}  // namespace vantrel::tunnel
