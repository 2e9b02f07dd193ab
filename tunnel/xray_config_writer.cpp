/*
 * Builds the core's JSON configuration by checking a connect request and filling a fixed template
 * with its values. In the routing it sets up, DNS queries go to the core's DNS outbound, and
 * domains and address ranges on the direct list leave outside the tunnel. Remaining traffic from
 * the tun inbound enters the WireGuard outbound, whose endpoint is the bridge's UDP socket. The
 * bridge hands those datagrams back over TCP to the loopback inbound on the forward port, and from
 * there they leave through the proxy outbound. The core takes the first rule that matches, so the
 * order of the rules is part of the behaviour.
 */
#include "xray_config_writer.h"

#include <algorithm>
#include <map>

#include "dns_tables.h"
#include "json_text.h"
#include "vless_link.h"

namespace vantrel::tunnel {
namespace {

// Domains that stay outside the tunnel next to geosite:microsoft: the main site, sign-in and
// identity, Microsoft 365 and Office, mail and accounts, file sharing and cloud storage.
constexpr std::string_view kMicrosoftDomains =
    R"("domain:microsoft.com", "domain:microsoftonline.com", "domain:live.com", )"
    R"("domain:msauth.net", "domain:msftauth.net", "domain:office.com", "domain:office.net", )"
    R"("domain:office365.com", "domain:microsoft365.com", "domain:outlook.com", )"
    R"("domain:hotmail.com", "domain:onedrive.com", "domain:1drv.com", "domain:sharepoint.com")";

// {{NAME}} marks a slot. Slots are filled in one pass, so inserted values are never rescanned.
constexpr std::string_view kTemplate = R"({
  "log": { "loglevel": "warning" },
  "dns": {
    "hosts": {{HOSTS}},
    "servers": {{SERVERS}},
    "queryStrategy": "UseIPv4"
  },
  "inbounds": [{
    "tag": "tun-in",
    "protocol": "tun",
    "settings": {
      "name": "VantrelTun",
      "mtu": 1280,
      "gateway": ["10.67.0.1/30"],
      "dns": ["10.67.0.2"],
      "autoSystemRoutingTable": ["0.0.0.0/0"],
      "autoOutboundsInterface": "auto"
    },
    "sniffing": { "enabled": true, "destOverride": ["http", "tls", "quic"], "routeOnly": true }
  }, {
    "listen": "127.0.0.1",
    "port": {{FORWARD_PORT}},
    "tag": "wg-tcp-in",
    "protocol": "dokodemo-door",
    "settings": { "address": "{{RELAY_ADDRESS}}", "port": {{RELAY_PORT}}, "network": "tcp" }
  }],
  "outbounds": [{
    "tag": "wg-out",
    "protocol": "wireguard",
    "settings": {
      "secretKey": "{{PRIVATE_KEY}}",
      "address": ["{{ADDRESS}}"],
      "peers": [{
        "endpoint": "{{ENDPOINT_HOST}}:{{ENDPOINT_PORT}}",
        "publicKey": "{{SERVER_PUBLIC_KEY}}",
        "allowedIPs": ["0.0.0.0/0"],
        "keepAlive": {{KEEPALIVE}}
      }],
      "noKernelTun": true,
      "mtu": {{MTU}},
      "domainStrategy": "ForceIPv4"
    }
  }, {
    "tag": "dns-out",
    "protocol": "dns",
    "settings": {}
  }, {
    "tag": "proxy",
    "protocol": "vless",
    "settings": {
      "vnext": [{
        "address": "{{HOST}}",
        "port": {{PORT}},
        "users": [{ "id": "{{USER_ID}}", "encryption": "{{ENCRYPTION}}", "flow": "{{FLOW}}" }]
      }]
    },
    "streamSettings": {
      "network": "tcp",
      "security": "{{SECURITY}}",
      "tcpSettings": {
        "header": { "type": "none" }
      },
      "sockopt": {
        "tcpKeepAliveInterval": 30,
        "tcpKeepAliveIdle": 300
      },
      "realitySettings": {
        "show": false,
        "fingerprint": "{{FINGERPRINT}}",
        "serverName": "{{SERVER_NAME}}",
        "publicKey": "{{PUBLIC_KEY}}",
        "shortId": "{{SHORT_ID}}",
        "spiderX": "{{SPIDER_X}}"
      }
    }
  }, {
    "tag": "direct",
    "protocol": "freedom",
    "settings": {
      "domainStrategy": "UseIP"
    }
  }],
  "routing": {
    "domainStrategy": "AsIs",
    "rules": [
      { "type": "field", "inboundTag": ["tun-in"], "port": "53", "outboundTag": "dns-out" },
      { "type": "field", "ip": {{SERVERS}}, "outboundTag": "proxy" },
      { "type": "field", "inboundTag": ["wg-tcp-in"], "outboundTag": "proxy" },
      { "type": "field", "domain": ["geosite:microsoft", {{MICROSOFT_DOMAINS}}], "outboundTag": "direct" },
      { "type": "field", "ip": ["10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "100.64.0.0/10"], "outboundTag": "direct" },
      { "type": "field", "ip": ["geoip:cn"], "outboundTag": "direct" },
      { "type": "field", "domain": ["geosite:cn"], "outboundTag": "direct" },
      { "type": "field", "inboundTag": ["tun-in"], "outboundTag": "wg-out" }
    ]
  }
})";

using Slots = std::map<std::string_view, std::string>;

// Copies the text up to each slot, then the slot's value, and cuts both off the front of the view
// until no slot is left. The template must close each opened slot. With `"port": {{PORT}},` open
// is 8 and close is 14, so the name is the 4 characters from 10, and cutting 16 characters leaves
// the comma.
std::string Fill(std::string_view text, const Slots& slots) {
    std::string out;
    out.reserve(text.size() + 1024);
    while (true) {
        const auto open = text.find("{{");
        if (open == std::string_view::npos) break;
        const auto close = text.find("}}", open);
        out += text.substr(0, open);
        // A slot name without an entry makes at() throw std::out_of_range, so a slot added to the
        // template needs its entry in Write too.
        out += slots.at(text.substr(open + 2, close - open - 2));
        text.remove_prefix(close + 2);
    }
    out += text;
    return out;
}

// The emptiness test is needed because all_of is true for an empty range. Signs, spaces and
// non-ASCII digits are rejected.
bool IsDecimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A JSON number may not start with a zero, so "0443" is written as 443.
std::string WithoutLeadingZeros(std::string_view digits) {
    const auto first = digits.find_first_not_of('0');
    // Text made only of zeros has no other digit to start from and becomes a single 0, so "000"
    // gives "0". The digits stay text throughout, so their length cannot overflow a number.
    return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

}  // namespace

// The bridge must be started first, because endpoint_port is the UDP port it was given when it
// bound. Every check comes before the filling, and the caller recognises a refusal by comparing
// the result with kFailure.
std::string XrayConfigWriter::Write(const TunnelRequest& request, std::string_view endpoint_host,
                                    std::uint16_t endpoint_port, std::uint16_t forward_port) {
    const auto link = VlessLink::Parse(request.vless_url);
    if (!link) return std::string(kFailure);
    const WireGuardParams& wg = request.wireguard;
    // Only presence is checked here; the contents go into the document as given, apart from JSON
    // escaping.
    if (wg.private_key.empty() || wg.address.empty() || wg.server_public_key.empty() ||
        endpoint_host.empty()) {
        return std::string(kFailure);
    }
    // The port is inserted without quotes, so anything but digits would break the JSON or add to
    // it.
    if (!IsDecimal(link->port)) return std::string(kFailure);

    const VlessSettings settings = VlessSettings::From(*link);
    const RoutePolicy& policy = request.route_policy;
    // Empty means not set: the built-in table then replaces the whole map, and a request cannot
    // ask for no hosts at all. The servers below fall back in the same way, independently of the
    // hosts.
    const HostsMap& hosts = policy.dns_hosts.empty() ? BuiltInDnsHosts() : policy.dns_hosts;
    const auto& servers = policy.dns_servers.empty() ? BuiltInDnsServers() : policy.dns_servers;

    // Text that lands between quotes in the template is escaped; numbers and ready-made JSON go in
    // raw. SERVERS fills two places, the DNS server list and the address list of a routing rule,
    // so each entry must be valid in both. The Microsoft domains carry their own quotes and
    // commas, which escaping would spoil.
    const Slots slots{
        {"HOSTS", WriteHostsObject(hosts)},
        {"SERVERS", WriteStringList(servers)},
        {"FORWARD_PORT", std::to_string(forward_port)},
        {"RELAY_ADDRESS", EscapeJson(wg.relay_address)},
        {"RELAY_PORT", std::to_string(wg.relay_port)},
        {"PRIVATE_KEY", EscapeJson(wg.private_key)},
        {"ADDRESS", EscapeJson(wg.address)},
        {"ENDPOINT_HOST", EscapeJson(endpoint_host)},
        {"ENDPOINT_PORT", std::to_string(endpoint_port)},
        {"SERVER_PUBLIC_KEY", EscapeJson(wg.server_public_key)},
        {"KEEPALIVE", std::to_string(wg.keepalive)},
        {"MTU", std::to_string(wg.mtu)},
        {"HOST", EscapeJson(link->host)},
        {"PORT", WithoutLeadingZeros(link->port)},
        {"USER_ID", EscapeJson(link->user_id)},
        {"ENCRYPTION", EscapeJson(settings.encryption)},
        {"FLOW", EscapeJson(settings.flow)},
        {"SECURITY", EscapeJson(settings.security)},
        {"FINGERPRINT", EscapeJson(settings.fingerprint)},
        {"SERVER_NAME", EscapeJson(settings.server_name)},
        {"PUBLIC_KEY", EscapeJson(settings.public_key)},
        {"SHORT_ID", EscapeJson(settings.short_id)},
        {"SPIDER_X", EscapeJson(settings.spider_x)},
        {"MICROSOFT_DOMAINS", std::string(kMicrosoftDomains)},
    };
    // The result contains the WireGuard private key in readable form, so it must stay out of logs;
    // the controller writes it with WritePrivateTextFile and removes the file on stop.
    return Fill(kTemplate, slots);
}

}  // namespace vantrel::tunnel
