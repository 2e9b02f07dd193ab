// A named channel of method calls and replies over a BinaryMessenger.
#pragma once

#include <functional>
#include <string>

#include "envelope.h"
#include "messenger.h"

namespace vantrel::channel {

// Answers one method call exactly once. A responder that is dropped unanswered sends the
// not-implemented reply, so a caller never waits forever.
class MethodResponder {
  public:
    explicit MethodResponder(BinaryMessenger::ReplyCallback reply) : reply_(std::move(reply)) {}
    MethodResponder(MethodResponder&& other) noexcept : reply_(std::exchange(other.reply_, {})) {}
    MethodResponder& operator=(MethodResponder&&) = delete;
    MethodResponder(const MethodResponder&) = delete;
    MethodResponder& operator=(const MethodResponder&) = delete;
    ~MethodResponder();

    void Success(Value result = {});
    void Error(std::string code, std::optional<std::string> message = std::nullopt,
               Value details = {});
    void NotImplemented();

    bool Answered() const { return !reply_; }

  private:
    void Send(const MethodReply& reply);

    BinaryMessenger::ReplyCallback reply_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResponder responder)>;

class MethodChannel {
  public:
    MethodChannel(BinaryMessenger& messenger, std::string name)
        : messenger_(messenger), name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // Sends a call; `on_reply` gets the decoded reply. A reply that does not decode arrives as
    // an error with the code kMalformedReplyCode.
    void InvokeMethod(std::string method, Value arguments,
                      std::function<void(MethodReply)> on_reply);

    // Installs the handler for calls arriving on this channel. Messages that are not method
    // calls are answered not-implemented without reaching it.
    void SetMethodCallHandler(MethodCallHandler handler);

    static constexpr const char* kMalformedReplyCode = "malformed-reply";

  private:
    BinaryMessenger& messenger_;
    std::string name_;
};

}  // namespace vantrel::channel
