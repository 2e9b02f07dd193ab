// Whatever valid UTF-8 texts a request holds, the writer yields "{}" or one JSON object with the
// document's top-level keys, and the inserted texts read back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tunnel/dns_tables.h"
#include "tunnel/vless_link.h"
#include "tunnel/xray_config_writer.h"

using vantrel::tunnel::BuiltInDnsServers;
using vantrel::tunnel::TunnelRequest;
using vantrel::tunnel::VlessLink;
using vantrel::tunnel::XrayConfigWriter;

namespace {

// Replaces every byte that does not start a well-formed UTF-8 sequence with '?'.
std::string ValidUtf8(const std::string& in) {
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        // The lead byte alone sets the length. A stray continuation byte (0x80 to 0xBF) or
        // anything from 0xF8 up gets 0 and fails the check below, as does a sequence cut off by
        // the end of the text.
        std::size_t len = c < 0x80             ? 1
                          : (c & 0xE0) == 0xC0 ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 0;
        bool ok = len > 0 && i + len <= in.size();
        // Starts from the lead byte's payload bits, and each continuation byte then adds six more.
        // For E2 82 AC that is 0x02, then 0x82, then 0x20AC.
        std::uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(in[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each length, indexed by that length, so overlong
        // forms fail: C0 80 decodes to 0, which is below 0x80. Index 0 is only a filler, since a
        // length of 0 has already failed.
        const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= min[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(in, i, len);
            i += len;
        } else {
            // Only one byte is given up, and the scan resumes right after it, so a good character
            // behind a broken lead byte survives: C3 41 becomes "?A".
            out += '?';
            ++i;
        }
    }
    return out;
}

std::string Text(FuzzedDataProvider& in) {
    // Each rejected byte becomes one '?', so the cleaned text is never longer than the 64 bytes
    // drawn. It is empty once the input has run out.
    return ValidUtf8(in.ConsumeRandomLengthString(64));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    TunnelRequest r;
    r.vless_url = Text(in);
    r.wireguard.private_key = Text(in);
    r.wireguard.address = Text(in);
    r.wireguard.server_public_key = Text(in);
    r.wireguard.relay_address = Text(in);
    r.wireguard.relay_port = in.ConsumeIntegral<std::uint16_t>();
    r.wireguard.mtu = in.ConsumeIntegral<std::uint16_t>();
    r.wireguard.keepalive = in.ConsumeIntegral<std::uint16_t>();
    for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
        const std::string key = Text(in);
        // Braces evaluate left to right, so the same input always builds the same request.
        r.route_policy.dns_hosts[key] = {Text(in), Text(in)};
    }
    // Zero rounds leave the list empty, which is how the built-in servers checked at the end are
    // reached.
    for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
        r.route_policy.dns_servers.push_back(Text(in));
    }
    const std::string endpoint_host = Text(in);
    const auto endpoint_port = in.ConsumeIntegral<std::uint16_t>();
    const auto forward_port = in.ConsumeIntegral<std::uint16_t>();

    const std::string doc = XrayConfigWriter::Write(r, endpoint_host, endpoint_port, forward_port);
    if (doc == XrayConfigWriter::kFailure) return 0;

    // Without exceptions, malformed text parses to a discarded value, which is not an object and
    // so aborts. Exactly five members, together with the five names below, rules out any extra
    // key.
    const auto json = nlohmann::json::parse(doc, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object() || json.size() != 5) std::abort();
    for (const char* key : {"log", "dns", "inbounds", "outbounds", "routing"}) {
        if (!json.contains(key)) std::abort();
    }
    // The checks go by position: outbound 0 is WireGuard, inbound 1 the relay forward, outbound 2
    // the VLESS server. Reordering them in the writer means changing the indices here.
    const auto& wg = json["outbounds"][0]["settings"];
    if (wg["secretKey"] != r.wireguard.private_key || wg["address"][0] != r.wireguard.address ||
        wg["peers"][0]["publicKey"] != r.wireguard.server_public_key ||
        wg["peers"][0]["endpoint"] != endpoint_host + ":" + std::to_string(endpoint_port) ||
        json["inbounds"][1]["settings"]["address"] != r.wireguard.relay_address ||
        json["inbounds"][1]["port"] != forward_port) {
        std::abort();
    }
    const auto link = VlessLink::Parse(r.vless_url);  // the writer accepted it
    const auto& server = json["outbounds"][2]["settings"]["vnext"][0];
    if (!link || server["address"] != link->host || server["users"][0]["id"] != link->user_id) {
        std::abort();
    }
    // The servers go to two places; empty entries are left out, and only an empty list
    // falls back to the built-in one.
    std::vector<std::string> servers;
    // The expected list is rebuilt by the same rule: {"", "a"} must give ["a"], and {""} must give
    // an empty array, not the built-in servers.
    for (const auto& s :
         r.route_policy.dns_servers.empty() ? BuiltInDnsServers() : r.route_policy.dns_servers) {
        if (!s.empty()) servers.push_back(s);
    }
    if (json["dns"]["servers"] != servers || json["routing"]["rules"][1]["ip"] != servers) {
        std::abort();
    }
    return 0;
}
