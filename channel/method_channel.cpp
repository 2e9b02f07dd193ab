/*
 * Puts method calls and replies on top of a byte messenger. Outgoing calls are encoded and their
 * replies decoded before the caller's callback sees them. Incoming messages are decoded and passed
 * to the handler with a MethodResponder, which owns the reply callback until it answers.
 */
#include "method_channel.h"

namespace vantrel::channel {

MethodResponder::~MethodResponder() {
    // Moving from a responder empties its reply_, so only the last holder can answer here.
    if (reply_) NotImplemented();
}

void MethodResponder::Success(Value result) {
    Send(MethodReply::Success(std::move(result)));
}

void MethodResponder::Error(std::string code, std::optional<std::string> message, Value details) {
    Send(MethodReply::Error(std::move(code), std::move(message), std::move(details)));
}

void MethodResponder::NotImplemented() {
    Send(MethodReply::NotImplemented());
}

void MethodResponder::Send(const MethodReply& reply) {
    if (!reply_) return;  // a second answer is ignored
    // Emptied before the call, so a callback that reaches this responder again finds it already
    // answered.
    auto reply_callback = std::exchange(reply_, {});
    reply_callback(EncodeReply(reply));
}

void MethodChannel::InvokeMethod(std::string method, Value arguments,
                                 std::function<void(MethodReply)> on_reply) {
    Bytes message = EncodeMethodCall(MethodCall{std::move(method), std::move(arguments)});
    // The lambda doesn't capture this, so a reply may arrive after the channel object is gone.
    messenger_.Send(name_, std::move(message), [on_reply = std::move(on_reply)](Bytes reply) {
        if (!on_reply) return;
        auto decoded = DecodeReply(reply);
        on_reply(decoded ? std::move(*decoded)
                         : MethodReply::Error(kMalformedReplyCode, "reply could not be decoded"));
    });
}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) {
    if (!handler) {
        messenger_.SetMessageHandler(name_, {});
        return;
    }
    messenger_.SetMessageHandler(
        name_, [handler = std::move(handler)](Bytes message, BinaryMessenger::ReplyCallback reply) {
            MethodResponder responder(std::move(reply));
            auto call = DecodeMethodCall(message);
            if (!call) return;  // the responder answers not-implemented as it goes
            handler(*call, std::move(responder));
        });
}

}  // namespace vantrel::channel
