// One connect request: the VLESS link, the WireGuard interface and peer, and the DNS policy.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "channel/value.h"

namespace vantrel::tunnel {

struct WireGuardParams {
    std::string private_key;
    std::string address;
    std::string server_public_key;
    std::string relay_address;
    std::uint16_t relay_port = 51821;
    std::uint16_t mtu = 1200;
    std::uint16_t keepalive = 25;

    friend bool operator==(const WireGuardParams&, const WireGuardParams&) = default;
};

struct RoutePolicy {
    // std::string compares byte-wise, as unsigned chars, which is the order the document needs.
    std::map<std::string, std::vector<std::string>> dns_hosts;
    std::vector<std::string> dns_servers;

    friend bool operator==(const RoutePolicy&, const RoutePolicy&) = default;
};

struct TunnelRequest {
    std::string vless_url;
    WireGuardParams wireguard;
    RoutePolicy route_policy;

    // Fills a request from the argument value of a "connect" call. Never fails: anything
    // missing or of the wrong kind keeps its default.
    static TunnelRequest FromConnectArguments(const channel::Value& arguments);

    // A request can start a tunnel only with a link and both WireGuard keys.
    bool IsComplete() const;

    friend bool operator==(const TunnelRequest&, const TunnelRequest&) = default;
};

}  // namespace vantrel::tunnel
