#include "engine_host.h"

namespace vantrel::host {

EngineHost::EngineHost(tunnel::SystemAccess& system, tunnel::ControllerTimings timings)
    : controller_(system, timings), lifeline_(std::make_shared<app::ServiceLifeline>(&context_)) {}

// The messenger ends its thread first; the controller, destroyed last, stops the tunnel.
EngineHost::~EngineHost() {
    lifeline_->cut();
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
