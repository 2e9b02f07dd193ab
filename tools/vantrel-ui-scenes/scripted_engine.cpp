#include "scripted_engine.h"

namespace vantrel::tools {

ScriptedEngine::ScriptedEngine() : channel_(engineEnd_, "com.brisel/vpn") {
    channel_.SetMethodCallHandler(
        [this](const channel::MethodCall& call, channel::MethodResponder responder) {
            handle(call, std::move(responder));
        });
}

void ScriptedEngine::handle(const channel::MethodCall& call, channel::MethodResponder responder) {
    const std::string& method = call.method;
    if (method == "connect") {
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
    } else if (method == "disconnect") {
        connected = false;
        responder.Success(true);
    } else if (method == "isConnected") {
        responder.Success(connected);
    } else if (method == "getStats") {
        downlinkBytes += downlinkStep;
        uplinkBytes += uplinkStep;
        channel::Value::Map stats;
        stats.push_back({channel::Value("downlinkBytes"), channel::Value(downlinkBytes)});
        stats.push_back({channel::Value("uplinkBytes"), channel::Value(uplinkBytes)});
        responder.Success(channel::Value(std::move(stats)));
    } else if (method == "getLog") {
        responder.Success(channel::Value(pendingLog.toStdString()));
        pendingLog.clear();
    } else {
        responder.NotImplemented();
    }
}

}  // namespace vantrel::tools
