/*
 * Plays the engine's end of the VPN method channel: one handler answers the app's calls from
 * fields a scene sets beforehand. Connect, disconnect and reportTunnelDown change the connected
 * flag, and status queries read it. A field must be set before the call it should affect, since
 * the handler reads it on arrival.
 */
#include "scripted_engine.h"

#include "channel/vpn_channel_words.h"

namespace vantrel::tools {

namespace vpn = channel::vpn;

ScriptedEngine::ScriptedEngine() : channel_(engineEnd_, vpn::kChannelName) {
    channel_.SetMethodCallHandler(
        [this](const channel::MethodCall& call, channel::MethodResponder responder) {
            handle(call, std::move(responder));
        });
}

void ScriptedEngine::reportTunnelDown() {
    // Cleared before the message goes out, so a status query made in response gets the same
    // answer.
    connected = false;
    channel::MethodChannel app(appEnd_.own(), vpn::kChannelName);
    app.InvokeMethod(vpn::method::kOnStatusChanged,
                     channel::MakeMap({{vpn::status_arg::kConnected, channel::Value(false)}}),
                     [](channel::MethodReply) {});
}

void ScriptedEngine::handle(const channel::MethodCall& call, channel::MethodResponder responder) {
    const std::string& method = call.method;
    if (method == vpn::method::kConnect) {
        // Keeping the responder leaves the call pending. The hold is checked before the refusal,
        // so it wins when both are set.
        if (holdConnect) {
            heldConnect_.emplace(std::move(responder));
            return;
        }
        if (refuseConnectWithLog) {
            pendingLog = *refuseConnectWithLog;
            responder.Success(false);
            return;
        }
        connected = true;
        responder.Success(true);
    } else if (method == vpn::method::kDisconnect) {
        connected = false;
        responder.Success(true);
    } else if (method == vpn::method::kIsConnected) {
        responder.Success(connected);
    } else if (method == vpn::method::kGetStats) {
        // Counters grow per request, not with time, and the first reply already includes one step.
        downlinkBytes += downlinkStep;
        uplinkBytes += uplinkStep;
        channel::Value::Map stats;
        stats.push_back(
            {channel::Value(vpn::stats_reply::kDownlinkBytes), channel::Value(downlinkBytes)});
        stats.push_back(
            {channel::Value(vpn::stats_reply::kUplinkBytes), channel::Value(uplinkBytes)});
        responder.Success(channel::Value(std::move(stats)));
    } else if (method == vpn::method::kGetLog) {
        responder.Success(channel::Value(pendingLog.toStdString()));
        // Each text is handed out once; the next request gets an empty one until a scene sets
        // more.
        pendingLog.clear();
    } else {
        responder.NotImplemented();
    }
}

}  // namespace vantrel::tools
