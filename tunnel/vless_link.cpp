/*
 * Splits a VLESS link by position into user, host, port and query, then derives the settings from
 * the query. Parse trims the text, drops the scheme if there is one, and cuts at the first "@" and
 * the first "?". VlessSettings::From then looks up each setting through VlessLink::Setting, which
 * handles aliases and defaults.
 */
#include "vless_link.h"

namespace vantrel::tunnel {
namespace {

constexpr std::string_view kScheme = "vless://";
constexpr std::string_view kTrimmed = " \t\r\n";
constexpr std::string_view kDefaultPort = "8720";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kTrimmed);
    // Text of nothing but blanks becomes empty, and Parse then refuses it for lack of an "@".
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kTrimmed);
    return text.substr(first, last - first + 1);
}

std::map<std::string, std::string> SplitQuery(std::string_view query) {
    std::map<std::string, std::string> params;
    while (true) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        // Splits at the first "=", so a value may contain more of them: "a=1&b&a=x=y" drops "b"
        // and leaves a as "x=y".
        if (const auto eq = item.find('='); eq != std::string_view::npos) {
            params[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
        }
        // With no "&" left, `item` was already the whole rest, since substr clamps npos to the
        // end.
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return params;
}

}  // namespace

std::optional<VlessLink> VlessLink::Parse(std::string_view text) {
    text = Trim(text);
    if (text.starts_with(kScheme)) text.remove_prefix(kScheme.size());

    const auto at = text.find('@');
    const auto question = text.find('?');
    if (at == std::string_view::npos || question == std::string_view::npos) return std::nullopt;

    VlessLink link;
    link.user_id = std::string(text.substr(0, at));

    // When the "?" comes before the "@", the address runs to the end of the text.
    const auto address_end = question > at ? question : text.size();
    // For "u@h:443?a=1", `at` is 1 and `question` is 7, so five characters from index 2 give
    // "h:443".
    const std::string_view address = text.substr(at + 1, address_end - at - 1);
    if (const auto colon = address.find(':'); colon != std::string_view::npos) {
        link.host = std::string(address.substr(0, colon));
        // A colon with nothing after it gives an empty port; the default applies only without a
        // colon.
        link.port = std::string(address.substr(colon + 1));
    } else {
        link.host = std::string(address);
        link.port = std::string(kDefaultPort);
    }

    link.params = SplitQuery(text.substr(question + 1));
    return link;
}

std::string VlessLink::Setting(std::optional<std::string_view> alias, std::string_view key,
                               std::string_view fallback) const {
    if (alias) {
        // Presence decides, not content: "sid=&shortId=ab" yields an empty short id.
        if (auto it = params.find(std::string(*alias)); it != params.end()) return it->second;
    }
    if (auto it = params.find(std::string(key)); it != params.end()) return it->second;
    return std::string(fallback);
}

VlessSettings VlessSettings::From(const VlessLink& link) {
    VlessSettings s;
    s.encryption = link.Setting(std::nullopt, "encryption", "none");
    s.flow = link.Setting(std::nullopt, "flow", "xtls-rprx-vision");
    s.security = link.Setting(std::nullopt, "security", "reality");
    s.public_key = link.Setting("pbk", "publicKey", "");
    s.short_id = link.Setting("sid", "shortId", "");
    s.spider_x = link.Setting("spx", "spiderX", "");
    s.fingerprint = link.Setting("fp", "fingerprint", "chrome");
    // Without a server name in the query, the link's own host is used.
    s.server_name = link.Setting("sni", "serverName", link.host);
    return s;
}

}  // namespace vantrel::tunnel
