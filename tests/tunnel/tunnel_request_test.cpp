// A connect request from channel arguments: completeness, numbers cut to their low 16 bits,
// texts of other kinds left empty and foreign route policy entries dropped.
#include <gtest/gtest.h>

#include "channel/vpn_channel_words.h"
#include "tunnel/tunnel_request.h"

namespace vantrel::tunnel {
namespace {

using channel::MakeMap;
using channel::Value;
namespace vpn = channel::vpn;

// Wraps the two parts in connect arguments whose link is well formed, so a test varies only what
// it passes. Without a route policy the key is still there, with a null value.
Value Args(Value wireguard, Value route_policy = {}) {
    return MakeMap({{vpn::connect_arg::kVlessUrl, "vless://u@h?x=1"},
                    {vpn::connect_arg::kWireGuard, std::move(wireguard)},
                    {vpn::connect_arg::kRoutePolicy, std::move(route_policy)}});
}

// The least that makes a request complete, with `extra` appended behind it. Nothing checks for
// duplicates, so pass keys other than the two already set.
Value Keys(std::initializer_list<std::pair<Value, Value>> extra = {}) {
    Value wg = MakeMap(
        {{vpn::wireguard_arg::kPrivateKey, "K"}, {vpn::wireguard_arg::kServerPublicKey, "P"}});
    for (const auto& [k, v] : extra)
        wg.AsMap().push_back({k, v});
    return wg;
}

TEST(TunnelRequestTest, ArgumentsThatAreNotAMapGiveAnEmptyIncompleteRequest) {
    // Null, a list and a text: the list even holds the link's key name, which must not be taken
    // for an entry.
    for (const Value& args :
         {Value(), Value(Value::List{Value(vpn::connect_arg::kVlessUrl)}), Value("x")}) {
        const auto request = TunnelRequest::FromConnectArguments(args);
        EXPECT_EQ(request, TunnelRequest{});
        EXPECT_FALSE(request.IsComplete());
    }
    // The number test below expects these same defaults wherever a value is not an integer, so a
    // changed default has to be changed in both places.
    const TunnelRequest defaults;
    EXPECT_EQ(defaults.wireguard.relay_port, 51821);
    EXPECT_EQ(defaults.wireguard.mtu, 1200);
    EXPECT_EQ(defaults.wireguard.keepalive, 25);
}

TEST(TunnelRequestTest, CompletenessNeedsLinkAndBothKeys) {
    EXPECT_TRUE(TunnelRequest::FromConnectArguments(Args(Keys())).IsComplete());
    // Each row spoils one thing and leaves the rest usable: no "wireguard" at all, an empty
    // private key, an integer as the server key, an integer as the link, and a list where the
    // "wireguard" map belongs. A value of the wrong kind thus counts as missing.
    const Value incomplete[] = {
        MakeMap({{vpn::connect_arg::kVlessUrl, "vless://u@h?x=1"}}),  // no "wireguard"
        Args(MakeMap(
            {{vpn::wireguard_arg::kPrivateKey, ""}, {vpn::wireguard_arg::kServerPublicKey, "P"}})),
        Args(MakeMap({{vpn::wireguard_arg::kPrivateKey, "K"},
                      {vpn::wireguard_arg::kServerPublicKey, std::int32_t{5}}})),
        MakeMap({{vpn::connect_arg::kVlessUrl, std::int32_t{1}},
                 {vpn::connect_arg::kWireGuard, Keys()}}),
        MakeMap({{vpn::connect_arg::kVlessUrl, "vless://u@h?x=1"},
                 {vpn::connect_arg::kWireGuard, Value::List{}}}),
    };
    for (const Value& args : incomplete) {
        EXPECT_FALSE(TunnelRequest::FromConnectArguments(args).IsComplete());
    }
}

TEST(TunnelRequestTest, NumbersKeepLowSixteenBitsOfIntegersOnly) {
    struct Case {
        const char* name;
        Value value;
        std::uint16_t expected_port;
    };
    // 70000 - 65536 = 4464. 2^40 is a multiple of 65536, so only the 443 added to it is left. -1
    // has all its bits set, and the low sixteen read as 65535. A double or a text is not
    // converted, even when it spells a valid port: the default stays.
    const Case cases[] = {
        {"int32 above 65535", Value(std::int32_t{70000}), 4464},
        {"int64", Value(std::int64_t{(std::int64_t{1} << 40) + 443}), 443},
        {"negative", Value(std::int32_t{-1}), 65535},
        {"double", Value(7000.0), 51821},
        {"text", Value("7000"), 51821},
        {"null", Value(), 51821},
    };
    for (const Case& c : cases) {
        // One value goes into all three number fields at once, which shows that they share the
        // same rule.
        const auto wg = TunnelRequest::FromConnectArguments(
                            Args(Keys({{vpn::wireguard_arg::kRelayPort, c.value},
                                       {vpn::wireguard_arg::kMtu, c.value},
                                       {vpn::wireguard_arg::kKeepalive, c.value}})))
                            .wireguard;
        EXPECT_EQ(wg.relay_port, c.expected_port) << c.name;
        // 51821 in a row doubles as the mark for "default kept", and the other two defaults follow
        // from it. An integer row that cuts down to exactly 51821 would therefore expect the wrong
        // MTU and keepalive.
        const std::uint16_t mtu = c.expected_port == 51821 ? 1200 : c.expected_port;
        const std::uint16_t keepalive = c.expected_port == 51821 ? 25 : c.expected_port;
        EXPECT_EQ(wg.mtu, mtu) << c.name;
        EXPECT_EQ(wg.keepalive, keepalive) << c.name;
    }
}

TEST(TunnelRequestTest, TextsOfOtherKindsStayEmpty) {
    // The integer address is neither turned into "1" nor a reason to reject the rest: the other
    // fields are still read, and the unknown key has no effect.
    const auto wg = TunnelRequest::FromConnectArguments(
                        Args(Keys({{vpn::wireguard_arg::kAddress, std::int32_t{1}},
                                   {vpn::wireguard_arg::kRelayAddress, "relay.example"},
                                   {"unknown", "ignored"}})))
                        .wireguard;
    EXPECT_EQ(wg.private_key, "K");
    EXPECT_EQ(wg.server_public_key, "P");
    EXPECT_EQ(wg.address, "");
    EXPECT_EQ(wg.relay_address, "relay.example");
}

TEST(TunnelRequestTest, RoutePolicyDropsEmptyAndForeignEntries) {
    // "Alpha.example" keeps one of its three entries, as the empty text and the double go.
    // "only-empties.example" loses both of its entries and then disappears itself, so no host is
    // left with an empty list. An empty name, an integer name and a bare text in place of a list
    // each drop the whole entry.
    const Value policy = MakeMap({
        {vpn::route_policy_arg::kDnsHosts,
         MakeMap({
             {"zeta.example", Value::List{Value("1.1.1.1")}},
             {"Alpha.example", Value::List{Value(""), Value("2.2.2.2"), Value(3.0)}},
             {"only-empties.example", Value::List{Value(""), Value(std::int32_t{4})}},
             {"", Value::List{Value("9.9.9.9")}},
             {std::int32_t{7}, Value::List{Value("9.9.9.9")}},
             {"not-a-list.example", Value("1.1.1.1")},
         })},
        {vpn::route_policy_arg::kDnsServers,
         Value::List{Value("8.8.8.8"), Value(""), Value(true), Value("8.8.8.8")}},
        {"other", "ignored"},
    });
    const auto request = TunnelRequest::FromConnectArguments(Args(Keys(), policy));
    const std::map<std::string, std::vector<std::string>> hosts{
        {"Alpha.example", {"2.2.2.2"}},
        {"zeta.example", {"1.1.1.1"}},
    };
    EXPECT_EQ(request.route_policy.dns_hosts, hosts);
    // Only the empty text and the boolean go; the order and the repeated server are kept.
    EXPECT_EQ(request.route_policy.dns_servers, (std::vector<std::string>{"8.8.8.8", "8.8.8.8"}));

    // A route policy that is not a map counts as none, and the request is still built.
    const auto no_policy = TunnelRequest::FromConnectArguments(Args(Keys(), Value::List{}));
    EXPECT_EQ(no_policy.route_policy, RoutePolicy{});
}

}  // namespace
}  // namespace vantrel::tunnel
