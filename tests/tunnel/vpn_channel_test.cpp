// The engine's channel end to end with the stand-in core: connect, datagrams, stats, log and
// disconnect; incomplete arguments and unknown methods touch nothing.
#include <future>
#include <set>

#include "channel/method_channel.h"
#include "channel/threaded_messenger.h"
#include "channel/vpn_channel_words.h"
#include "controller_fixture.h"
#include "tunnel/vpn_channel.h"

#ifdef __linux__
#include <dirent.h>
#endif

namespace vantrel::testing {
namespace {

namespace os = tunnel::os;
using channel::MakeMap;
using channel::MethodReply;
using channel::Value;
namespace vpn = channel::vpn;

#ifdef __linux__
// Linux lists each thread of the process as an entry of this folder; names starting with a dot
// ("." and "..") are not threads. The count is 0 if the folder cannot be opened.
std::size_t ThreadCount() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}
#endif

class VpnChannelTest : public ControllerFixture {
  protected:
    // Turns the asynchronous call into a blocking one: the callback fills the promise and the
    // caller waits on its future. A reply that takes longer than 30 seconds is reported as a
    // failure under the method's name. get() then goes on waiting, which keeps the promise alive
    // for the callback that refers to it.
    MethodReply Call(const std::string& method, Value arguments = {}) {
        std::promise<MethodReply> reply;
        auto future = reply.get_future();
        client_.InvokeMethod(method, std::move(arguments),
                             [&reply](MethodReply r) { reply.set_value(std::move(r)); });
        EXPECT_EQ(future.wait_for(30s), std::future_status::ready) << method;
        return future.get();
    }

    // Arguments for a connect that works against the fixture's relay, with `wireguard_extra` laid
    // over them. Its keys must be texts, because they are looked up with AsString.
    Value ConnectArguments(Value wireguard_extra = Value::Map{}) {
        Value wireguard = MakeMap({{vpn::wireguard_arg::kPrivateKey, "private"},
                                   {vpn::wireguard_arg::kAddress, "10.66.0.2/32"},
                                   {vpn::wireguard_arg::kServerPublicKey, "public"},
                                   {vpn::wireguard_arg::kRelayAddress, "127.0.0.1"},
                                   {vpn::wireguard_arg::kRelayPort, std::int32_t{relay_.Port()}}});
        // A key that is already there gets its value replaced in place, so an override such as an
        // empty private key leaves no second entry. The lookup after that finds only keys without
        // a default, such as the MTU, and these are appended.
        for (auto& entry : wireguard_extra.AsMap()) {
            for (auto& existing : wireguard.AsMap()) {
                if (existing.key == entry.key) existing.value = entry.value;
            }
            if (!wireguard.Find(entry.key.AsString())) wireguard.AsMap().push_back(entry);
        }
        return MakeMap({{vpn::connect_arg::kVlessUrl, "vless://user@127.0.0.1:443?pbk=K"},
                        {vpn::connect_arg::kWireGuard, wireguard}});
    }

    // Declared before the engine and the client because both are built from it; members are
    // destroyed in reverse order, so it also outlives them.
    channel::ThreadedMessenger messenger_;
    tunnel::VpnChannel engine_{messenger_, controller_};
    channel::MethodChannel client_{messenger_, tunnel::VpnChannel::kName};
};

TEST_F(VpnChannelTest, ConnectCarriesDatagramsAndDisconnectLeavesNothingBehind) {
    InstallCore();
#ifdef __linux__
    // Taken before the connect, so the threads already running are part of both counts.
    const std::size_t threads_before = ThreadCount();
#endif
    ASSERT_EQ(Call(vpn::method::kConnect, ConnectArguments()), MethodReply::Success(Value(true)));
    EXPECT_EQ(Call(vpn::method::kIsConnected), MethodReply::Success(Value(true)));

    UdpPeer peer;
    // Both ports are read while the tunnel is up, for the checks made after the disconnect.
    const std::uint16_t udp_port = BridgeUdpPort();
    const std::uint16_t forward_port = WrittenConfig()["inbounds"][1]["port"];
    const auto reply = RoundTrip(peer, udp_port, "through the tunnel");
    ASSERT_TRUE(reply);
    // The answer is the payload spelled backwards, so a datagram merely echoed along the way would
    // not pass.
    EXPECT_EQ(*reply, ToBytes("lennut eht hguorht"));

    // The system's counter is set to 3000 and the reply says 2000, so what is reported is not the
    // raw counter.
    system_.octets_received = 3000;
    const MethodReply stats = Call(vpn::method::kGetStats);
    ASSERT_EQ(stats.kind, MethodReply::Kind::Success);
    EXPECT_EQ(stats.result, MakeMap({{vpn::stats_reply::kDownlinkBytes, std::int64_t{2000}},
                                     {vpn::stats_reply::kUplinkBytes, std::int64_t{0}}}));

    const MethodReply log = Call(vpn::method::kGetLog);
    ASSERT_TRUE(log.result.IsString());
    EXPECT_NE(log.result.AsString().find("accepted tcp:127.0.0.1:"), std::string::npos);
    // Reading the log empties it: the second call gets nothing of what the first returned.
    EXPECT_EQ(Call(vpn::method::kGetLog), MethodReply::Success(Value("")));

    EXPECT_EQ(Call(vpn::method::kDisconnect), MethodReply::Success(Value(true)));
    EXPECT_EQ(Call(vpn::method::kIsConnected), MethodReply::Success(Value(false)));
    // Disconnecting again is no error and answers true as before.
    EXPECT_EQ(Call(vpn::method::kDisconnect), MethodReply::Success(Value(true)));
#ifdef __linux__
    // Compared without any waiting, so the session's threads must have ended by the time the
    // disconnect is answered.
    EXPECT_EQ(ThreadCount(), threads_before);
#endif
    // Nothing of the session still holds its ports: the core's inbound is gone and the
    // bridge's UDP port can be bound again.
    os::Socket tcp = os::OpenTcpSocket();
    EXPECT_FALSE(os::Connect(tcp.Get(), os::LoopbackEndpoint(forward_port)));
    os::Socket udp = os::OpenUdpSocket();
    EXPECT_TRUE(os::Bind(udp.Get(), os::LoopbackEndpoint(udp_port)));
}

TEST_F(VpnChannelTest, IncompleteOrForeignArgumentsAnswerFalseAndTouchNothing) {
    // With a core installed, a false answer comes from the arguments and not from a core that
    // cannot start.
    InstallCore();
    // A list, a null, a map without "wireguard", an empty private key and a server key of the
    // wrong kind. Each is answered with a successful reply holding false, not with an error.
    const Value cases[] = {
        Value(Value::List{Value(vpn::connect_arg::kVlessUrl)}),
        Value(),
        MakeMap({{vpn::connect_arg::kVlessUrl, "vless://user@127.0.0.1:443?pbk=K"}}),
        ConnectArguments(MakeMap({{vpn::wireguard_arg::kPrivateKey, ""}})),
        ConnectArguments(MakeMap({{vpn::wireguard_arg::kServerPublicKey, std::int32_t{1}}})),
    };
    for (const Value& arguments : cases) {
        EXPECT_EQ(Call(vpn::method::kConnect, arguments), MethodReply::Success(Value(false)));
    }
    // The refusal has to come before the first side effect: the proxy setting is not reset and no
    // configuration file is written.
    EXPECT_EQ(system_.proxy_resets, 0);
    EXPECT_FALSE(fs::exists(tunnel::ConfigPath()));
}

TEST_F(VpnChannelTest, NumbersReachTheDocumentAsTheirLowSixteenBits) {
    InstallCore();
    // 70000 becomes 4464 and 65536 + 30 becomes 30, while 1380.5 is a double and leaves the MTU at
    // its default of 1200. The relay port is overridden too, so this test sends no datagrams and
    // only reads the written document.
    ASSERT_EQ(Call(vpn::method::kConnect,
                   ConnectArguments(
                       MakeMap({{vpn::wireguard_arg::kRelayPort, std::int32_t{70000}},
                                {vpn::wireguard_arg::kMtu, 1380.5},
                                {vpn::wireguard_arg::kKeepalive, std::int64_t{65536 + 30}}}))),
              MethodReply::Success(Value(true)));
    const auto config = WrittenConfig();
    EXPECT_EQ(config["inbounds"][1]["settings"]["port"], 4464);
    EXPECT_EQ(config["outbounds"][0]["settings"]["mtu"], 1200);
    EXPECT_EQ(config["outbounds"][0]["settings"]["peers"][0]["keepAlive"], 30);
    // Without a route policy the document falls back on the built-in DNS servers.
    EXPECT_EQ(config["dns"]["servers"][0], "10.0.91.21");
}

TEST_F(VpnChannelTest, IdleAnswersAndUnknownMethods) {
    // Without a tunnel the stats are zeros and the log is an empty text, in the same shape as when
    // connected, so a caller needs no special case.
    EXPECT_EQ(Call(vpn::method::kGetStats),
              MethodReply::Success(MakeMap({{vpn::stats_reply::kDownlinkBytes, std::int64_t{0}},
                                            {vpn::stats_reply::kUplinkBytes, std::int64_t{0}}})));
    EXPECT_EQ(Call(vpn::method::kIsConnected), MethodReply::Success(Value(false)));
    EXPECT_EQ(Call(vpn::method::kGetLog), MethodReply::Success(Value("")));
    EXPECT_EQ(Call(vpn::method::kDisconnect), MethodReply::Success(Value(true)));
    // Method names match only in their exact case. kOnStatusChanged is one of the channel's words
    // too, but calling it on the engine is answered like an unknown name.
    for (const char* method :
         {"Connect", "DISCONNECT", "isconnected", "getlog", vpn::method::kOnStatusChanged, ""}) {
        EXPECT_EQ(Call(method), MethodReply::NotImplemented()) << method;
    }
    // A message that is not a method call never reaches the engine.
    std::promise<channel::Bytes> raw;
    messenger_.Send(tunnel::VpnChannel::kName, {0xFF},
                    [&](channel::Bytes r) { raw.set_value(std::move(r)); });
    // The reply is empty bytes, not an encoded "not implemented". Waiting here also keeps the
    // promise in place until the callback has filled it.
    EXPECT_TRUE(raw.get_future().get().empty());
    // A disconnect without a tunnel leaves the user's proxy setting alone.
    EXPECT_EQ(system_.proxy_resets, 0);
    EXPECT_EQ(system_.proxy_restores, 0);
}

}  // namespace
}  // namespace vantrel::testing
