#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "channel/method_channel.h"
#include "channel/threaded_messenger.h"

namespace vantrel::channel {
namespace {

using namespace std::chrono_literals;

// Collects replies from the worker thread.
struct Replies {
    std::mutex mutex;
    std::vector<std::int32_t> order;
    std::promise<void> all_done;
    std::size_t expected = 0;

    void Add(std::int32_t n) {
        std::lock_guard lock(mutex);
        order.push_back(n);
        if (order.size() == expected) all_done.set_value();
    }
};

TEST(ThreadedMessengerTest, RunsCallsOneAtATimeInArrivalOrderOffTheCallersThread) {
    ThreadedMessenger messenger;
    MethodChannel channel(messenger, "test");
    const auto caller = std::this_thread::get_id();
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> on_caller_thread{false};
    channel.SetMethodCallHandler([&](const MethodCall& call, MethodResponder responder) {
        if (++inside > 1) overlapped = true;
        if (std::this_thread::get_id() == caller) on_caller_thread = true;
        std::this_thread::sleep_for(1ms);
        --inside;
        responder.Success(call.arguments);
    });

    Replies replies;
    replies.expected = 50;
    auto done = replies.all_done.get_future();
    for (std::int32_t i = 0; i < 50; ++i) {
        channel.InvokeMethod("n", Value(i),
                             [&](MethodReply r) { replies.Add(r.result.AsInt32()); });
    }
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(on_caller_thread);
    for (std::int32_t i = 0; i < 50; ++i)
        EXPECT_EQ(replies.order[i], i);
}

TEST(ThreadedMessengerTest, SendReturnsWhileTheHandlerIsStillBusy) {
    ThreadedMessenger messenger;
    std::promise<void> release;
    auto released = release.get_future().share();
    messenger.SetMessageHandler("slow", [released](Bytes, BinaryMessenger::ReplyCallback reply) {
        released.wait();
        reply({1});
    });
    std::promise<Bytes> got;
    messenger.Send("slow", {}, [&](Bytes r) { got.set_value(std::move(r)); });
    auto reply = got.get_future();
    EXPECT_EQ(reply.wait_for(20ms), std::future_status::timeout);  // Send did not block
    release.set_value();
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reply.get(), Bytes{1});
}

TEST(ThreadedMessengerTest, PostedTasksShareTheOrderAndUnknownChannelsGetAnEmptyReply) {
    ThreadedMessenger messenger;
    std::vector<int> order;
    std::promise<void> done;
    messenger.Send("nobody", {1, 2}, [&](Bytes r) {
        EXPECT_TRUE(r.empty());
        order.push_back(1);
    });
    messenger.Post([&] {
        EXPECT_TRUE(messenger.OnWorkerThread());
        order.push_back(2);
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(ThreadedMessengerTest, ShutdownFinishesTheRunningCallAndAnswersTheQueuedOnes) {
    std::atomic<int> handled{0};
    std::atomic<int> empty_replies{0};
    std::atomic<int> full_replies{0};
    std::promise<void> started;
    {
        ThreadedMessenger messenger;
        messenger.SetMessageHandler("c", [&](Bytes, BinaryMessenger::ReplyCallback reply) {
            if (handled++ == 0) started.set_value();
            std::this_thread::sleep_for(50ms);
            reply({7});
        });
        for (int i = 0; i < 5; ++i) {
            messenger.Send("c", {}, [&](Bytes r) { ++(r.empty() ? empty_replies : full_replies); });
        }
        started.get_future().wait();
    }
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(full_replies, 1);
    EXPECT_EQ(empty_replies, 4);
}

}  // namespace
}  // namespace vantrel::channel
