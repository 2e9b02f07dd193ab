// Method calls over a direct messenger: success, error and not-implemented replies, calls
// answered never or twice, and messages or replies that do not decode.
#include <gtest/gtest.h>

#include <optional>

#include "channel/method_channel.h"

namespace vantrel::channel {
namespace {

// Sends calls through a MethodChannel over a DirectMessenger and checks what the caller's callback
// receives. The fixture's channel registers the handler, while Invoke calls through a second,
// short-lived channel of the same name, so the two meet in the messenger. The reply is there when
// InvokeMethod returns, and the tests read it without waiting. Some tests go to the messenger
// directly to place bytes that the channel itself would not produce.
class MethodChannelTest : public ::testing::Test {
  protected:
    // The result stays empty if the callback has not run by the time this returns. The callback
    // writes to a local variable, so this helper suits a messenger that answers before Send
    // returns.
    std::optional<MethodReply> Invoke(const std::string& method, Value args = {}) {
        std::optional<MethodReply> reply;
        // This temporary channel ends with the statement, yet later calls still reach the handler,
        // so destroying a channel must not unregister what another one set.
        MethodChannel(messenger, "com.example/test")
            .InvokeMethod(method, std::move(args), [&](MethodReply r) { reply = std::move(r); });
        return reply;
    }

    // Declared before the channel, which is constructed from it and destroyed first.
    DirectMessenger messenger;
    MethodChannel channel{messenger, "com.example/test"};
};

TEST_F(MethodChannelTest, HandlerAnswersSuccessErrorAndNotImplemented) {
    channel.SetMethodCallHandler([](const MethodCall& call, MethodResponder responder) {
        if (call.method == "echo") {
            responder.Success(call.arguments);
        } else if (call.method == "fail") {
            responder.Error("BAD", "went wrong", Value(std::int32_t{7}));
        } else {
            responder.NotImplemented();
        }
    });
    EXPECT_EQ(Invoke("echo", Value("hi")), MethodReply::Success(Value("hi")));
    EXPECT_EQ(Invoke("fail"), MethodReply::Error("BAD", "went wrong", Value(std::int32_t{7})));
    EXPECT_EQ(Invoke("other"), MethodReply::NotImplemented());
}

TEST_F(MethodChannelTest, UnansweredCallGetsNotImplementedAndSecondAnswerIsIgnored) {
    channel.SetMethodCallHandler([](const MethodCall& call, MethodResponder responder) {
        if (call.method == "twice") {
            responder.Success(Value(std::int32_t{1}));
            responder.Success(Value(std::int32_t{2}));
        }
    });
    // The handler lets its responder go without an answer, and the caller still gets a reply
    // instead of waiting for good.
    EXPECT_EQ(Invoke("silent"), MethodReply::NotImplemented());

    // Counting the callbacks shows that the second answer is dropped, not delivered as another
    // reply.
    int replies = 0;
    channel.InvokeMethod("twice", {}, [&](MethodReply r) {
        ++replies;
        EXPECT_EQ(r, MethodReply::Success(Value(std::int32_t{1})));
    });
    EXPECT_EQ(replies, 1);
}

TEST_F(MethodChannelTest, UndecodableMessageNeverReachesTheHandler) {
    bool reached = false;
    channel.SetMethodCallHandler([&](const MethodCall&, MethodResponder) { reached = true; });
    std::optional<Bytes> reply;
    // Sent past the channel, whose own encoder would produce a valid call.
    messenger.Send("com.example/test", Bytes{0xFF, 0x00}, [&](Bytes r) { reply = std::move(r); });
    EXPECT_FALSE(reached);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->empty());
}

TEST_F(MethodChannelTest, ChannelWithoutHandlerAndMalformedReply) {
    EXPECT_EQ(Invoke("anything"), MethodReply::NotImplemented());

    // Registered on the messenger under the channel's name, so these raw bytes reach the caller's
    // decoder without a responder shaping them. The caller gets an error reply with the channel's
    // own code.
    messenger.SetMessageHandler("com.example/test",
                                [](Bytes, BinaryMessenger::ReplyCallback reply) {
                                    reply({9, 9});
                                });
    const auto reply = Invoke("anything");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, MethodReply::Kind::Error);
    EXPECT_EQ(reply->error_code, MethodChannel::kMalformedReplyCode);
}

}  // namespace
}  // namespace vantrel::channel
