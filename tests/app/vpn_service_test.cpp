// The app's side of the VPN channel against a scripted engine: arguments, results, error texts
// and notifications, replies from other threads, and work dropped with the service.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QThread>
#include <thread>

#include "app/services/vpn_service.h"
#include "channel/envelope.h"
#include "channel/vpn_channel_words.h"
#include "tests/support/run_task.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vantrel::app {
namespace {

using channel::MethodCall;
using channel::MethodChannel;
using channel::MethodResponder;
using channel::Value;
using testing::runTask;
namespace method = channel::vpn::method;
namespace connect_arg = channel::vpn::connect_arg;
namespace status_arg = channel::vpn::status_arg;
namespace stats_reply = channel::vpn::stats_reply;

// One side of a two-sided messenger: Send reaches the peer's handler, as between the app and
// the engine. Replies can be made to arrive on another thread, as the engine's do.
class LinkedMessenger : public channel::BinaryMessenger {
  public:
    // Links one direction; for traffic both ways each side must be linked to the other, and before
    // its first Send, since peer_ starts as null.
    void link(LinkedMessenger& peer) { peer_ = &peer; }
    bool replyFromAnotherThread = false;

    void Send(const std::string& channel, channel::Bytes message, ReplyCallback onReply) override {
        auto handler = peer_->handlers_.contains(channel) ? peer_->handlers_[channel] : nullptr;
        // An empty reply is how the caller learns that nobody handles the channel.
        if (!handler) return onReply({});
        // On this path the handler runs inside Send, so the reply may arrive before Send has
        // returned.
        if (!replyFromAnotherThread) return handler(std::move(message), std::move(onReply));
        // The whole handler runs on the new thread, not just its reply. The thread owns copies of
        // the handler and callback, so it does not touch the peer's map. It is detached, so a test
        // has to wait for the reply itself.
        std::thread([handler, message = std::move(message), onReply]() mutable {
            handler(std::move(message), onReply);
        }).detach();
    }
    void SetMessageHandler(const std::string& channel, MessageHandler handler) override {
        // An empty handler removes the entry, which makes Send answer with the empty reply again.
        if (handler) {
            handlers_[channel] = std::move(handler);
        } else {
            handlers_.erase(channel);
        }
    }

    // A copy of this side's handler, as a messenger holds one while it runs it.
    MessageHandler handlerFor(const std::string& channel) { return handlers_[channel]; }

  private:
    LinkedMessenger* peer_ = nullptr;
    std::map<std::string, MessageHandler> handlers_;
};

// The coroutines of calls dropped with their service are never resumed, so their frames stay
// allocated; that is the intended outcome, not a leak to report.
struct AbandonedFrames {
#if defined(__SANITIZE_ADDRESS__)
    // While this object lives, the leak checker ignores what the current thread allocates. It
    // exists in address-sanitizer builds; elsewhere the struct is empty.
    __lsan::ScopedDisabler disabler;
#endif
};

QJsonObject jsonObject(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// Wires a real VpnService to a scripted engine in one process. A call goes from vpn through
// appSide to the handler on engineSide, which logs it in calls and lets answer reply.
// Notifications go the other way, from engine through engineSide to appSide, and find a handler
// there once registerMethodCallHandler has run. Since answer is looked up at each call, a test may
// replace it midway.
class VpnServiceTest : public ::testing::Test {
  protected:
    VpnServiceTest() {
        appSide.link(engineSide);
        engineSide.link(appSide);
        engine.SetMethodCallHandler([this](const MethodCall& call, MethodResponder responder) {
            // Logged before answering, so a call that gets no reply is still seen.
            calls.push_back(call);
            answer(call, responder);
        });
    }

    // The engine's behaviour; each test sets what it needs.
    std::function<void(const MethodCall&, MethodResponder&)> answer =
        [](const MethodCall&, MethodResponder& responder) { responder.Success(); };

    void answerWithError() {
        answer = [](const MethodCall&, MethodResponder& responder) {
            responder.Error("ENGINE", "engine broke");
        };
    }

    // The messengers are declared before the channel and the service built on them, so they are
    // destroyed after them.
    LinkedMessenger appSide, engineSide;
    MethodChannel engine{engineSide, VpnService::kChannelName};
    std::vector<MethodCall> calls;
    VpnService vpn{appSide, ServiceEndpoints{}};
};

TEST_F(VpnServiceTest, ConnectSendsTheConfigurationMemberForMember) {
    answer = [](const MethodCall&, MethodResponder& responder) { responder.Success(true); };
    // JSON has one number type, so the service must choose: 70000 arrives as an integer,
    // 5000000000 as a 64-bit one because it exceeds 32 bits, and 1280.5 as a double. The relay
    // port is above 65535 and still passes unchanged, as the service does not judge the
    // configuration.
    const QJsonObject wireguard =
        jsonObject(R"({"private_key":"k","relay_port":70000,"mtu":1280.5,"big":5000000000})");
    const QJsonObject policy = jsonObject(R"({"dns_servers":["1.1.1.1"]})");

    EXPECT_EQ(runTask(vpn.connect("vless://a", wireguard, policy)).value, true);
    EXPECT_EQ(runTask(vpn.connect("vless://a", wireguard, std::nullopt)).value, true);

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, method::kConnect);
    const Value expectedWireguard = channel::MakeMap({{"big", Value(std::int64_t{5000000000})},
                                                      {"mtu", Value(1280.5)},
                                                      {"private_key", "k"},
                                                      {"relay_port", Value(70000)}});
    EXPECT_EQ(calls[0].arguments,
              channel::MakeMap({{connect_arg::kVlessUrl, "vless://a"},
                                {connect_arg::kWireGuard, expectedWireguard},
                                {connect_arg::kRoutePolicy,
                                 channel::MakeMap({{"dns_servers", Value::List{"1.1.1.1"}}})}}));
    // Without a policy the key is left out altogether, not sent as an empty value.
    EXPECT_EQ(calls[1].arguments, channel::MakeMap({{connect_arg::kVlessUrl, "vless://a"},
                                                    {connect_arg::kWireGuard, expectedWireguard}}));
}

TEST_F(VpnServiceTest, RepliesBecomePlainResultsWithDefaultsForEmptyReplies) {
    std::map<std::string, Value> replies;
    answer = [&replies](const MethodCall& call, MethodResponder& responder) {
        // Indexing creates an empty Value for a method with no entry, which is what gives the
        // first group its empty replies.
        responder.Success(replies[call.method]);
    };
    // Empty replies.
    EXPECT_EQ(runTask(vpn.connect("v", {}, std::nullopt)).value, false);
    // Disconnect counts an empty reply as success, whereas connect and isConnected take it as
    // false.
    EXPECT_EQ(runTask(vpn.disconnect()).value, true);
    EXPECT_EQ(runTask(vpn.isConnected()).value, false);
    EXPECT_EQ(runTask(vpn.getLog()).value, QString());
    EXPECT_EQ(runTask(vpn.getStats()).value, TrafficCounters{});

    replies[method::kDisconnect] = false;
    replies[method::kIsConnected] = true;
    replies[method::kGetLog] = "core says 你好\n";
    EXPECT_EQ(runTask(vpn.disconnect()).value, false);
    EXPECT_EQ(runTask(vpn.isConnected()).value, true);
    EXPECT_EQ(runTask(vpn.getLog()).value, QString::fromUtf8("core says 你好\n"));

    struct Stats {
        Value reply;
        std::optional<TrafficCounters> counters;  // nothing: the call fails
    };
    // Fractions are cut toward zero: 1536.9 gives 1536 and -2.7 gives -2, not -3. An absent count
    // is 0, and 1 << 40 shows that counts are not squeezed into 32 bits. The text "12" is not
    // converted but fails the call.
    const std::vector<Stats> stats = {
        {channel::MakeMap({{stats_reply::kDownlinkBytes, Value(1536.9)}}),
         TrafficCounters{1536, 0}},
        {channel::MakeMap({{stats_reply::kDownlinkBytes, Value(std::int64_t{1} << 40)},
                           {stats_reply::kUplinkBytes, Value(7)}}),
         TrafficCounters{std::int64_t{1} << 40, 7}},
        {channel::MakeMap({{stats_reply::kUplinkBytes, Value(-2.7)}}), TrafficCounters{0, -2}},
        {channel::MakeMap({{stats_reply::kUplinkBytes, "12"}}), std::nullopt},
    };
    for (const auto& s : stats) {
        replies[method::kGetStats] = s.reply;
        const auto outcome = runTask(vpn.getStats());
        EXPECT_EQ(outcome.value, s.counters);
        // A call ends with a value or an error, never both and never neither.
        EXPECT_EQ(outcome.error.has_value(), !s.counters.has_value());
    }
}

TEST_F(VpnServiceTest, ErrorRepliesGiveStandByValuesOrTheTwoErrorTexts) {
    answerWithError();
    // Connect and disconnect pass the failure on, with their own prefix before the engine's
    // message. The three queries below hide it: an empty log, zero counters, and the last known
    // connection state, which is false as nothing has connected yet.
    EXPECT_EQ(runTask(vpn.connect("v", {}, std::nullopt)).error, "服务连接失败: engine broke");
    EXPECT_EQ(runTask(vpn.disconnect()).error, "服务断开失败: engine broke");
    EXPECT_EQ(runTask(vpn.getLog()).value, QString());
    EXPECT_EQ(runTask(vpn.getStats()).value, TrafficCounters{});
    EXPECT_EQ(runTask(vpn.isConnected()).value, false);
}

TEST_F(VpnServiceTest, StandByConnectionStateFollowsConnectDisconnectAndNotifications) {
    // The engine always refuses isConnected in this test, so the values read through it are the
    // state the service itself remembers. The failing flag makes the other calls fail as well.
    bool failing = false;
    answer = [&failing](const MethodCall& call, MethodResponder& responder) {
        if (failing || call.method == method::kIsConnected) return responder.Error("E", "no");
        responder.Success(true);
    };
    EXPECT_EQ(runTask(vpn.isConnected()).value, false);
    ASSERT_EQ(runTask(vpn.connect("v", {}, std::nullopt)).value, true);
    EXPECT_EQ(runTask(vpn.isConnected()).value, true);

    failing = true;  // a failed disconnect changes nothing
    ASSERT_TRUE(runTask(vpn.disconnect()).error);
    EXPECT_EQ(runTask(vpn.isConnected()).value, true);
    failing = false;
    ASSERT_EQ(runTask(vpn.disconnect()).value, true);
    EXPECT_EQ(runTask(vpn.isConnected()).value, false);

    // Notifications from the engine side.
    vpn.registerMethodCallHandler();
    std::vector<std::pair<bool, std::optional<QString>>> heard;
    vpn.statusListener = [&heard](bool connected, std::optional<QString> error) {
        heard.emplace_back(connected, error);
    };
    // Sends a status change as the engine would, then runs the event loop so that a handler posted
    // to this thread can finish. The reply is captured by reference and must therefore be filled
    // before the lambda returns, which the check confirms.
    const auto notify = [this](Value arguments) {
        std::optional<channel::MethodReply> reply;
        engine.InvokeMethod(method::kOnStatusChanged, std::move(arguments),
                            [&reply](channel::MethodReply r) { reply = std::move(r); });
        QCoreApplication::processEvents();
        EXPECT_EQ(reply, channel::MethodReply::Success({}));
    };
    notify(channel::MakeMap({{status_arg::kConnected, true}}));
    EXPECT_EQ(runTask(vpn.isConnected()).value, true);
    // Only a real true counts as connected, so "yes" means false. An error that is not text is
    // dropped, as the 3 in the next notification shows, and the listener hears no error.
    notify(channel::MakeMap({{status_arg::kConnected, "yes"}, {status_arg::kError, "core ended"}}));
    EXPECT_EQ(runTask(vpn.isConnected()).value, false);
    notify(channel::MakeMap({{status_arg::kConnected, true}, {status_arg::kError, Value(3)}}));
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], std::make_pair(true, std::optional<QString>()));
    EXPECT_EQ(heard[1], std::make_pair(false, std::optional<QString>("core ended")));
    EXPECT_EQ(heard[2], std::make_pair(true, std::optional<QString>()));
    // A silent path is its own notification, with no arguments, and no change of state.
    int silences = 0;
    vpn.pathListener = [&silences] { ++silences; };
    std::optional<channel::MethodReply> reply;
    // The listener for status changes must stay quiet here, so heard still has three entries
    // afterwards.
    engine.InvokeMethod(method::kOnPathSilent, Value(),
                        [&reply](channel::MethodReply r) { reply = std::move(r); });
    QCoreApplication::processEvents();
    EXPECT_EQ(reply, channel::MethodReply::Success({}));
    EXPECT_EQ(silences, 1);
    EXPECT_EQ(heard.size(), 3u);

    // The last status change left the service connected, so the false below comes from dispose. A
    // later notification is still answered with success, as notify checks, but no longer reaches
    // the listener.
    vpn.dispose();
    EXPECT_EQ(runTask(vpn.isConnected()).value, false);
    notify(channel::MakeMap({{status_arg::kConnected, false}}));
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(VpnServiceTest, MissingHandlerAndUndecodableReplyReachTheCaller) {
    // With no handler the reply is empty, and that fails even getLog, which otherwise turns an
    // engine error into an empty log. The error text names the method.
    engine.SetMethodCallHandler({});
    const auto unanswered = runTask(vpn.getLog());
    ASSERT_TRUE(unanswered.error);
    EXPECT_TRUE(unanswered.error->contains(QLatin1String(method::kGetLog)));

    // Replaces the handler of the engine's channel with one whose reply cannot be decoded. This
    // too is an error, although isConnected has a stand-by value for an error sent by the engine.
    engineSide.SetMessageHandler(
        VpnService::kChannelName,
        [](channel::Bytes, channel::BinaryMessenger::ReplyCallback reply) { reply({0xEE}); });
    EXPECT_TRUE(runTask(vpn.isConnected()).error);
}

TEST_F(VpnServiceTest, RepliesResumeOnTheServiceThreadWhateverThreadAnswers) {
    answer = [](const MethodCall&, MethodResponder& responder) { responder.Success(true); };
    for (bool otherThread : {false, true}) {
        appSide.replyFromAnotherThread = otherThread;
        QThread* resumedOn = nullptr;
        // Notes the thread directly after the co_await, where a reply delivered on the wrong
        // thread would show. It captures by reference, so the lambda is a named local that
        // outlives the run.
        auto probe = [&]() -> QCoro::Task<bool> {
            const bool result = co_await vpn.isConnected();
            resumedOn = QThread::currentThread();
            co_return result;
        };
        EXPECT_EQ(runTask(probe()).value, true);
        EXPECT_EQ(resumedOn, QThread::currentThread()) << "other thread: " << otherThread;
    }

    // A notification sent from the engine's thread reaches the listener on the service's.
    vpn.registerMethodCallHandler();
    QThread* heardOn = nullptr;
    vpn.statusListener = [&heardOn](bool, std::optional<QString>) {
        heardOn = QThread::currentThread();
    };
    // This goes through engineSide, which has replyFromAnotherThread off, so the app's handler is
    // entered directly on the engine thread. The null callback means that no reply is wanted.
    std::thread engineThread([this] {
        engine.InvokeMethod(method::kOnStatusChanged,
                            channel::MakeMap({{status_arg::kConnected, true}}), nullptr);
    });
    engineThread.join();  // the call has been posted to this thread by now
    QCoreApplication::processEvents();
    EXPECT_EQ(heardOn, QThread::currentThread());
}

TEST_F(VpnServiceTest, ServiceDestroyedWithWorkInFlightDropsItOnEveryThread) {
    std::vector<std::unique_ptr<MethodResponder>> unanswered;
    answer = [&unanswered](const MethodCall&, MethodResponder& responder) {
        // Moving the responder out keeps the call open after the handler returns, so the test can
        // answer it once the service is gone.
        unanswered.push_back(std::make_unique<MethodResponder>(std::move(responder)));
    };
    // A second service on the same messenger, because the fixture's own cannot be destroyed in the
    // middle of a test.
    auto doomed = std::make_unique<VpnService>(appSide, ServiceEndpoints{});
    doomed->registerMethodCallHandler();
    bool heard = false;
    doomed->statusListener = [&heard](bool, std::optional<QString>) { heard = true; };
    // The messenger may have picked the handler just before the service goes, and run it after.
    const auto pickedHandler = appSide.handlerFor(VpnService::kChannelName);

    int resumed = 0;
    // The count rises only if the coroutine goes on after its co_await, so it stays 0 when the
    // reply is dropped.
    auto caller = [&resumed](VpnService& vpn) -> QCoro::Task<> {
        co_await vpn.isConnected();
        ++resumed;
    };
    std::optional<QCoro::Task<>> first, second;
    {
        // The scope covers just the two starts, where the frames are allocated, so leaks elsewhere
        // in the test are still reported.
        [[maybe_unused]] AbandonedFrames abandoned;
        first.emplace(caller(*doomed));
        second.emplace(caller(*doomed));
    }
    // Both calls must have reached the engine before the service goes, or there would be no work
    // in flight to drop, and the indexing below would run past the end.
    ASSERT_EQ(unanswered.size(), 2u);
    doomed.reset();

    unanswered[0]->Success(true);
    // One reply comes on the service's thread and one on another, since the two may take different
    // routes back. Joining makes sure that the second has been delivered before the event loop
    // runs.
    std::thread([&unanswered] { unanswered[1]->Success(true); }).join();
    std::optional<channel::MethodReply> inboundReply;
    std::thread([&] {
        pickedHandler(
            channel::EncodeMethodCall(
                {method::kOnStatusChanged, channel::MakeMap({{status_arg::kConnected, true}})}),
            [&inboundReply](channel::Bytes reply) { inboundReply = channel::DecodeReply(reply); });
    }).join();
    // Runs whatever was posted to this thread, so that work merely delayed, not dropped, would
    // show in the checks below.
    QCoreApplication::processEvents();

    EXPECT_EQ(resumed, 0);
    EXPECT_FALSE(heard);
    // The engine still gets an answer: the call reached no one.
    EXPECT_EQ(inboundReply, channel::MethodReply::NotImplemented());
}

}  // namespace
}  // namespace vantrel::app
