// The worker-thread messenger: calls one at a time in arrival order off the caller's thread,
// shutdown with calls queued, no thread to be had, and handlers that throw or answer twice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "channel/method_channel.h"
#include "channel/threaded_messenger.h"

namespace vantrel::channel {
namespace {

using namespace std::chrono_literals;

// Collects replies from the worker thread.
struct Replies {
    // Guards the list while replies are added, so that the push and the size check are one step.
    std::mutex mutex;
    std::vector<std::int32_t> order;
    std::promise<void> all_done;
    // Must be set before the first call is sent. Left at 0 it would not match, because the size is
    // at least 1 when compared.
    std::size_t expected = 0;

    void Add(std::int32_t n) {
        std::lock_guard lock(mutex);
        order.push_back(n);
        // Equality makes this fire once: a promise may be set a single time, and a further reply
        // would take the size past the expected number. Setting it also lets the waiting thread
        // read the list afterwards without the lock.
        if (order.size() == expected) all_done.set_value();
    }
};

TEST(ThreadedMessengerTest, RunsCallsOneAtATimeInArrivalOrderOffTheCallersThread) {
    ThreadedMessenger messenger;
    MethodChannel channel(messenger, "test");
    const auto caller = std::this_thread::get_id();
    // Counts the handlers running at the same moment. The short sleep between the increment and
    // the decrement holds that window open, so a second thread would be noticed.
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
    // The wait is bounded, so a lost reply fails the test instead of hanging it.
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(on_caller_thread);
    for (std::int32_t i = 0; i < 50; ++i)
        EXPECT_EQ(replies.order[i], i);
}

TEST(ThreadedMessengerTest, SendReturnsWhileTheHandlerIsStillBusy) {
    ThreadedMessenger messenger;
    std::promise<void> release;
    // The handler has to be copyable, which a lambda holding a plain future would not be; a shared
    // future can be copied.
    auto released = release.get_future().share();
    messenger.SetMessageHandler("slow", [released](Bytes, BinaryMessenger::ReplyCallback reply) {
        released.wait();
        reply({1});
    });
    std::promise<Bytes> got;
    messenger.Send("slow", {}, [&](Bytes r) { got.set_value(std::move(r)); });
    auto reply = got.get_future();
    // The gate is opened only after this check. A Send that ran the handler itself would block on
    // the gate and not get this far.
    EXPECT_EQ(reply.wait_for(20ms), std::future_status::timeout);  // Send did not block
    release.set_value();
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reply.get(), Bytes{1});
}

TEST(ThreadedMessengerTest, PostedTasksShareTheOrderAndUnknownChannelsGetAnEmptyReply) {
    ThreadedMessenger messenger;
    // Needs no lock: both entries are added on the worker, and the promise set after the second
    // one orders the read below.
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
        // The inner scope makes the destructor the shutdown under test. The counters are declared
        // outside it and read once it has finished, so no further waiting is needed.
        ThreadedMessenger messenger;
        messenger.SetMessageHandler("c", [&](Bytes, BinaryMessenger::ReplyCallback reply) {
            // Only the first call signals, since setting the promise a second time would throw.
            if (handled++ == 0) started.set_value();
            // Keeps the first call running while the destructor starts, so the other four are
            // still queued at that moment.
            std::this_thread::sleep_for(50ms);
            reply({7});
        });
        for (int i = 0; i < 5; ++i) {
            messenger.Send("c", {}, [&](Bytes r) { ++(r.empty() ? empty_replies : full_replies); });
        }
        // Without this wait shutdown could begin before the worker took a call, and then none
        // would be handled.
        started.get_future().wait();
    }
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(full_replies, 1);
    EXPECT_EQ(empty_replies, 4);
}

TEST(ThreadedMessengerTest, WithoutAWorkerThreadEveryCallIsAnsweredEmptyAndNothingThrows) {
    // Stands in for starting a thread and fails with the error that std::thread reports when the
    // system has no more to give.
    const ThreadedMessenger::ThreadStarter out_of_threads =
        [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    // Held in an optional so that construction and destruction can each be checked for exceptions.
    std::optional<ThreadedMessenger> messenger;
    ASSERT_NO_THROW(messenger.emplace(out_of_threads));
    EXPECT_FALSE(messenger->HasWorker());

    MethodChannel channel(*messenger, "vpn");
    std::atomic<bool> handled{false};
    channel.SetMethodCallHandler([&](const MethodCall&, MethodResponder responder) {
        handled = true;
        responder.Success(Value(true));
    });
    std::optional<MethodReply> reply;
    channel.InvokeMethod("connect", Value(), [&](MethodReply r) { reply = std::move(r); });
    ASSERT_TRUE(reply);  // answered at once: nobody would ever answer later
    EXPECT_EQ(*reply, MethodReply::NotImplemented());

    bool ran = false;
    // A task has no reply through which to report, so the refusal comes back as the return value.
    EXPECT_FALSE(messenger->Post([&] { ran = true; }));
    EXPECT_NO_THROW(messenger.reset());
    // Checked after the messenger is gone, which also covers work that destruction might have run.
    // The call is not run on the caller's thread as a substitute.
    EXPECT_FALSE(handled);
    EXPECT_FALSE(ran);
}

TEST(ThreadedMessengerTest, AThrowingHandlerGetsItsCallAnsweredOnceAndTheWorkerGoesOn) {
    using Reply = BinaryMessenger::ReplyCallback;
    struct Case {
        const char* what;
        BinaryMessenger::MessageHandler handler;
        std::vector<Bytes> replies;
    };
    // In the last column {{}} means one reply that is empty, and {{5}} one reply holding the byte
    // 5. An exception after an answer must not add a second reply.
    const Case cases[] = {
        {"throws before answering", [](Bytes, Reply) { throw std::runtime_error("broken"); }, {{}}},
        {"throws something that is no exception", [](Bytes, Reply) { throw 7; }, {{}}},
        {"answers, then throws",
         [](Bytes, Reply reply) {
             reply({5});
             throw std::runtime_error("late");
         },
         {{5}}},
        {"answers twice",
         [](Bytes, Reply reply) {
             reply({5});
             reply({6});
         },
         {{5}}},
    };
    // One messenger serves the whole table, so each row after the first also shows that the worker
    // outlived the handler before it.
    ThreadedMessenger messenger;
    for (const Case& c : cases) {
        messenger.SetMessageHandler("c", c.handler);
        std::vector<Bytes> replies;  // filled and read on the worker, in call order
        messenger.Send("c", {1}, [&](Bytes r) { replies.push_back(std::move(r)); });
        std::promise<std::vector<Bytes>> seen;
        // Queued behind the call, so the copy is taken once the handler has returned or thrown and
        // includes a second reply if one was delivered.
        ASSERT_TRUE(messenger.Post([&] { seen.set_value(replies); }));
        auto after = seen.get_future();
        ASSERT_EQ(after.wait_for(10s), std::future_status::ready) << c.what;
        EXPECT_EQ(after.get(), c.replies) << c.what;
    }

    // A posted task that throws does not take the worker down with it.
    ASSERT_TRUE(messenger.Post([] { throw std::runtime_error("posted"); }));
    messenger.SetMessageHandler("c", [](Bytes m, Reply reply) { reply(std::move(m)); });
    std::promise<Bytes> echoed;
    messenger.Send("c", {9}, [&](Bytes r) { echoed.set_value(std::move(r)); });
    auto echo = echoed.get_future();
    ASSERT_EQ(echo.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(echo.get(), Bytes{9});
}

}  // namespace
}  // namespace vantrel::channel
