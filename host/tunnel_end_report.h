// Tells the app when the tunnel ended without its asking, as the engine's "onStatusChanged"
// with connected false: the window never shows a tunnel that is gone. And when the path behind
// it fell silent, as "onPathSilent": the app checks the tunnel at once.
#pragma once

namespace vantrel::host {

class AppMessenger;
class EngineHost;

// Both must outlive the program's event loop.
void reportTunnelEnds(EngineHost& engine, AppMessenger& app);

}  // namespace vantrel::host
