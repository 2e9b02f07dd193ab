#include "vpn_channel.h"

namespace vantrel::tunnel {

using channel::MakeMap;
using channel::Value;

VpnChannel::VpnChannel(channel::BinaryMessenger& messenger, XrayController& controller)
    : channel_(messenger, kName) {
    channel_.SetMethodCallHandler(
        [&controller](const channel::MethodCall& call, channel::MethodResponder responder) {
            Handle(controller, call, std::move(responder));
        });
}

VpnChannel::~VpnChannel() {
    channel_.SetMethodCallHandler({});
}

channel::MethodCall VpnChannel::StatusChanged(bool connected) {
    return {"onStatusChanged", MakeMap({{"connected", Value(connected)}})};
}

void VpnChannel::Handle(XrayController& controller, const channel::MethodCall& call,
                        channel::MethodResponder responder) {
    const std::string& method = call.method;
    if (method == "connect") {
        // Arguments that are not a map leave the request empty, and so incomplete.
        const TunnelRequest request = TunnelRequest::FromConnectArguments(call.arguments);
        responder.Success(Value(request.IsComplete() && controller.Start(request)));
    } else if (method == "disconnect") {
        controller.Stop();
        responder.Success(Value(true));
    } else if (method == "isConnected") {
        responder.Success(Value(controller.IsConnected()));
    } else if (method == "getLog") {
        responder.Success(Value(controller.TakeLog()));
    } else if (method == "getStats") {
        const TrafficCounters stats = controller.TrafficStats();
        responder.Success(MakeMap({
            {"downlinkBytes", Value(static_cast<std::int64_t>(stats.downlink))},
            {"uplinkBytes", Value(static_cast<std::int64_t>(stats.uplink))},
        }));
    } else {
        responder.NotImplemented();
    }
}

}  // namespace vantrel::tunnel
