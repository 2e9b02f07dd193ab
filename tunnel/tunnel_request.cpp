/*
 * Turns the loosely typed argument map of a connect call into a TunnelRequest. Reading is lenient:
 * each helper checks the kind of a value before using it and skips what does not fit, so no error
 * is reported from here. FromConnectArguments hands the nested maps to ReadWireGuard and
 * ReadRoutePolicy. Callers must ask IsComplete afterwards, since a request full of defaults looks
 * like any other result.
 */
#include "tunnel_request.h"

#include "channel/vpn_channel_words.h"

namespace vantrel::tunnel {
namespace {

using channel::Value;
namespace vpn = channel::vpn;

// A missing key, a value of another kind and an empty text all give the same result, which
// IsComplete relies on for the link and keys.
std::string TextOrEmpty(const Value& map, std::string_view key) {
    const Value* v = map.Find(key);
    return v && v->IsString() ? v->AsString() : std::string();
}

// Integers of either width keep their low 16 bits; other kinds leave the default.
void ReadPort(const Value& map, std::string_view key, std::uint16_t& member) {
    const Value* v = map.Find(key);
    // The cast wraps: 70000 is stored as 4464. An explicit 0 replaces the default too.
    if (v && v->IsInteger()) member = static_cast<std::uint16_t>(v->AsInteger());
}

std::vector<std::string> NonEmptyTexts(const Value::List& list) {
    std::vector<std::string> texts;
    for (const Value& element : list) {
        if (element.IsString() && !element.AsString().empty()) texts.push_back(element.AsString());
    }
    return texts;
}

WireGuardParams ReadWireGuard(const Value& map) {
    // Starts from the struct's defaults, so a port, MTU or keepalive that ReadPort passes over
    // keeps its value there.
    WireGuardParams wg;
    wg.private_key = TextOrEmpty(map, vpn::wireguard_arg::kPrivateKey);
    wg.address = TextOrEmpty(map, vpn::wireguard_arg::kAddress);
    wg.server_public_key = TextOrEmpty(map, vpn::wireguard_arg::kServerPublicKey);
    wg.relay_address = TextOrEmpty(map, vpn::wireguard_arg::kRelayAddress);
    ReadPort(map, vpn::wireguard_arg::kRelayPort, wg.relay_port);
    ReadPort(map, vpn::wireguard_arg::kMtu, wg.mtu);
    ReadPort(map, vpn::wireguard_arg::kKeepalive, wg.keepalive);
    return wg;
}

RoutePolicy ReadRoutePolicy(const Value& map) {
    RoutePolicy policy;
    if (const Value* hosts = map.Find(vpn::route_policy_arg::kDnsHosts); hosts && hosts->IsMap()) {
        for (const channel::MapEntry& entry : hosts->AsMap()) {
            if (!entry.key.IsString() || entry.key.AsString().empty() || !entry.value.IsList()) {
                continue;
            }
            auto addresses = NonEmptyTexts(entry.value.AsList());
            // A host left without a usable address gets no entry at all, rather than one with an
            // empty list.
            if (!addresses.empty()) policy.dns_hosts[entry.key.AsString()] = std::move(addresses);
        }
    }
    if (const Value* servers = map.Find(vpn::route_policy_arg::kDnsServers);
        servers && servers->IsList()) {
        policy.dns_servers = NonEmptyTexts(servers->AsList());
    }
    return policy;
}

}  // namespace

TunnelRequest TunnelRequest::FromConnectArguments(const Value& arguments) {
    TunnelRequest request;
    if (!arguments.IsMap()) return request;
    request.vless_url = TextOrEmpty(arguments, vpn::connect_arg::kVlessUrl);
    if (const Value* wg = arguments.Find(vpn::connect_arg::kWireGuard); wg && wg->IsMap()) {
        request.wireguard = ReadWireGuard(*wg);
    }
    if (const Value* policy = arguments.Find(vpn::connect_arg::kRoutePolicy);
        policy && policy->IsMap()) {
        request.route_policy = ReadRoutePolicy(*policy);
    }
    return request;
}

bool TunnelRequest::IsComplete() const {
    // The addresses are not checked here; a request without them still counts as complete.
    return !vless_url.empty() && !wireguard.private_key.empty() &&
           !wireguard.server_public_key.empty();
}

}  // namespace vantrel::tunnel
