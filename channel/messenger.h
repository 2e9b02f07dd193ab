// Carries encoded messages between the two sides of a named channel.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "codec.h"

namespace vantrel::channel {

class BinaryMessenger {
  public:
    using ReplyCallback = std::function<void(Bytes reply)>;
    using MessageHandler = std::function<void(Bytes message, ReplyCallback reply)>;

    virtual ~BinaryMessenger() = default;

    // Delivers `message` to the handler of `channel`; `on_reply` receives the reply bytes once.
    // Without a handler the reply is empty (not implemented).
    virtual void Send(const std::string& channel, Bytes message, ReplyCallback on_reply) = 0;

    // Installs the one handler of `channel`, replacing any earlier one; an empty function removes
    // it.
    virtual void SetMessageHandler(const std::string& channel, MessageHandler handler) = 0;
};

// Delivers each message synchronously on the sending thread: for tests and for callers that
// provide their own threading.
class DirectMessenger : public BinaryMessenger {
  public:
    void Send(const std::string& channel, Bytes message, ReplyCallback on_reply) override;
    void SetMessageHandler(const std::string& channel, MessageHandler handler) override;

  private:
    std::mutex mutex_;
    std::map<std::string, MessageHandler> handlers_;
};

}  // namespace vantrel::channel
