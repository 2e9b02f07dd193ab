// The app's end of the VPN channel to an engine in the same process: calls go to the engine's
// messenger, and what the engine sends through toApp() reaches the handlers the app installed.
#pragma once

#include "channel/messenger.h"

namespace vantrel::app::testing {

class EngineLink : public channel::BinaryMessenger {
  public:
    explicit EngineLink(channel::BinaryMessenger& engine) : engine_(engine) {}

    void Send(const std::string& channel, channel::Bytes message, ReplyCallback onReply) override {
        engine_.Send(channel, std::move(message), std::move(onReply));
    }
    void SetMessageHandler(const std::string& channel, MessageHandler handler) override {
        app_.SetMessageHandler(channel, std::move(handler));
    }

    channel::BinaryMessenger& toApp() { return app_; }

  private:
    channel::BinaryMessenger& engine_;
    channel::DirectMessenger app_;
};

}  // namespace vantrel::app::testing
