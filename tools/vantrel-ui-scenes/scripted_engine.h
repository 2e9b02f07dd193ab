// A stand-in for the host's tunnel engine on the VPN channel, for screens and UI tests: it
// answers "connect", "disconnect", "isConnected", "getStats" and "getLog" from a script the
// caller sets, and can hold a "connect" unanswered to show the busy state.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>

#include "channel/messenger.h"
#include "channel/method_channel.h"

namespace vantrel::tools {

class ScriptedEngine {
  public:
    ScriptedEngine();

    // The app's end: its calls reach this engine; its own handlers (for the engine's
    // notifications) are kept apart from the engine's.
    channel::BinaryMessenger& messenger() { return appEnd_; }

    // Whether the tunnel is up (what "isConnected" answers; "connect" sets it).
    bool connected = false;
    // While true, "connect" is kept waiting and never answered.
    bool holdConnect = false;
    // When set, "connect" answers false and the next "getLog" answers this text, as a core
    // that stopped at start leaves its last lines behind.
    std::optional<QString> refuseConnectWithLog;
    // Counters "getStats" answers; each call adds the step (bytes per call).
    std::int64_t downlinkBytes = 0;
    std::int64_t uplinkBytes = 0;
    std::int64_t downlinkStep = 0;
    std::int64_t uplinkStep = 0;
    // Text the next "getLog" answers once.
    QString pendingLog;

    // The tunnel went down by itself: "isConnected" answers no, and the app is told with
    // "onStatusChanged", as the engine tells it when a core ends.
    void reportTunnelDown();

  private:
    class AppEnd : public channel::BinaryMessenger {
      public:
        explicit AppEnd(channel::BinaryMessenger& engineEnd) : engineEnd_(engineEnd) {}
        void Send(const std::string& channel, channel::Bytes message,
                  ReplyCallback onReply) override {
            engineEnd_.Send(channel, std::move(message), std::move(onReply));
        }
        void SetMessageHandler(const std::string& channel, MessageHandler handler) override {
            own_.SetMessageHandler(channel, std::move(handler));
        }
        // Where the app's own handlers listen: the engine's notifications go here.
        channel::BinaryMessenger& own() { return own_; }

      private:
        channel::BinaryMessenger& engineEnd_;
        channel::DirectMessenger own_;
    };

    void handle(const channel::MethodCall& call, channel::MethodResponder responder);

    channel::DirectMessenger engineEnd_;
    AppEnd appEnd_{engineEnd_};
    channel::MethodChannel channel_;
    std::optional<channel::MethodResponder> heldConnect_;
};

}  // namespace vantrel::tools
