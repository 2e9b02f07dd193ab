#include "engine_host.h"

namespace vantrel::host {

EngineHost::EngineHost(tunnel::SystemAccess& system, tunnel::ControllerTimings timings)
    : controller_(system, timings), lifeline_(std::make_shared<app::ServiceLifeline>(&context_)) {
    controller_.SetEndListener([this, gate = endGate_](std::uint64_t session) {
        std::lock_guard lock(gate->mutex);
        if (gate->open) endTunnelThatEnded(session);
    });
    controller_.SetPathListener([this, gate = endGate_](std::uint64_t session, auto) {
        std::lock_guard lock(gate->mutex);
        if (gate->open) reportSilence(session);
    });
    // First on the engine thread, before any call of the app's.
    messenger_.Post([this] { controller_.CleanUpAfterEarlierRun(); });
}

// The messenger ends its thread first; the controller, destroyed last, stops the tunnel.
EngineHost::~EngineHost() {
    {
        std::lock_guard lock(endGate_->mutex);
        endGate_->open = false;
    }
    lifeline_->cut();
}

// Heard on the output reader's thread or the engine's; the stop runs on the engine thread, in
// turn with the app's calls. A stop or a new connect that came first leaves it nothing to do.
void EngineHost::endTunnelThatEnded(std::uint64_t session) {
    messenger_.Post([this, lifeline = lifeline_, session] {
        if (!controller_.EndEndedSession(session)) return;
        lifeline->post([this] {
            if (tunnelEnded_) tunnelEnded_();
        });
    });
}

// Heard on the bridge's thread; told only while that session still runs.
void EngineHost::reportSilence(std::uint64_t session) {
    messenger_.Post([this, lifeline = lifeline_, session] {
        if (!controller_.IsCurrentSession(session)) return;
        lifeline->post([this] {
            if (pathSilent_) pathSilent_();
        });
    });
}

void EngineHost::isConnected(std::function<void(bool)> answer) {
    messenger_.Post([this, lifeline = lifeline_, answer = std::move(answer)] {
        const bool connected = controller_.IsConnected();
        lifeline->post([answer, connected] { answer(connected); });
    });
}

void EngineHost::stop(std::function<void()> done) {
    messenger_.Post([this, lifeline = lifeline_, done = std::move(done)] {
        controller_.Stop();
        lifeline->post(done);
    });
}

}  // namespace vantrel::host
