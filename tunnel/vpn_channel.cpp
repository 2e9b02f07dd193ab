/*
 * Connects the client's method calls to the tunnel controller. The constructor registers a handler
 * that passes each call to the static Handle, which picks a branch by method name, calls the
 * controller and answers through the responder. StatusChanged and PathSilent only build calls for
 * the opposite direction; sending them is up to the caller.
 */
#include "vpn_channel.h"

namespace vantrel::tunnel {

using channel::MakeMap;
using channel::Value;
namespace vpn = channel::vpn;

VpnChannel::VpnChannel(channel::BinaryMessenger& messenger, XrayController& controller)
    : channel_(messenger, kName) {
    // The lambda holds a reference to the controller, not to this object, so the controller must
    // outlive the handler.
    channel_.SetMethodCallHandler(
        [&controller](const channel::MethodCall& call, channel::MethodResponder responder) {
            Handle(controller, call, std::move(responder));
        });
}

VpnChannel::~VpnChannel() {
    // An empty handler replaces the lambda, dropping its reference to the controller.
    channel_.SetMethodCallHandler({});
}

channel::MethodCall VpnChannel::StatusChanged(bool connected) {
    return {vpn::method::kOnStatusChanged,
            MakeMap({{vpn::status_arg::kConnected, Value(connected)}})};
}

channel::MethodCall VpnChannel::PathSilent() {
    return {vpn::method::kOnPathSilent, Value()};
}

void VpnChannel::Handle(XrayController& controller, const channel::MethodCall& call,
                        channel::MethodResponder responder) {
    const std::string& method = call.method;
    if (method == vpn::method::kConnect) {
        // Arguments that are not a map leave the request empty, and so incomplete.
        const TunnelRequest request = TunnelRequest::FromConnectArguments(call.arguments);
        // Start is not reached for an incomplete request; the client gets the same false as for a
        // failed start.
        responder.Success(Value(request.IsComplete() && controller.Start(request)));
    } else if (method == vpn::method::kDisconnect) {
        controller.Stop();
        // Sent after Stop returns, and true whether or not a tunnel was running.
        responder.Success(Value(true));
    } else if (method == vpn::method::kIsConnected) {
        responder.Success(Value(controller.IsConnected()));
    } else if (method == vpn::method::kGetLog) {
        responder.Success(Value(controller.TakeLog()));
    } else if (method == vpn::method::kGetStats) {
        const TrafficCounters stats = controller.TrafficStats();
        responder.Success(MakeMap({
            {vpn::stats_reply::kDownlinkBytes, Value(static_cast<std::int64_t>(stats.downlink))},
            {vpn::stats_reply::kUplinkBytes, Value(static_cast<std::int64_t>(stats.uplink))},
        }));
    } else {
        // An unknown method still gets an answer.
        responder.NotImplemented();
    }
}

}  // namespace vantrel::tunnel
