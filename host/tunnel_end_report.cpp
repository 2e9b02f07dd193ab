/*
 * Registers two callbacks on the engine; each encodes a method call and delivers it to the app on
 * the VpnChannel. They hold app by reference and ignore the reply to the call.
 */
#include "host/tunnel_end_report.h"

#include "channel/envelope.h"
#include "host/app_messenger.h"
#include "host/engine_host.h"

namespace vantrel::host {

void reportTunnelEnds(EngineHost& engine, AppMessenger& app) {
    engine.onTunnelEnded([&app] {
        app.Deliver(tunnel::VpnChannel::kName,
                    channel::EncodeMethodCall(tunnel::VpnChannel::StatusChanged(false)),
                    [](channel::Bytes) {});
    });
    engine.onPathSilent([&app] {
        app.Deliver(tunnel::VpnChannel::kName,
                    channel::EncodeMethodCall(tunnel::VpnChannel::PathSilent()),
                    [](channel::Bytes) {});
    });
}

}  // namespace vantrel::host
