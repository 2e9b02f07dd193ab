// A VLESS link split into its parts, with the connection settings derived from its query.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::tunnel {

struct VlessLink {
    std::string user_id;
    std::string host;
    std::string port;                           // "8720" when the link names none
    std::map<std::string, std::string> params;  // byte-wise key order; last occurrence wins

    // Splits a link of the form [vless://]user@host[:port]?key=value&...; nothing is
    // unescaped. Returns nothing when the text has no "@" or no "?".
    static std::optional<VlessLink> Parse(std::string_view text);

    // The value of `alias` when present, else of `key` when present, else `fallback`.
    // A present key with an empty value yields the empty text.
    std::string Setting(std::optional<std::string_view> alias, std::string_view key,
                        std::string_view fallback) const;

    friend bool operator==(const VlessLink&, const VlessLink&) = default;
};

// The eight settings the configuration reads from a link, with their aliases and defaults.
struct VlessSettings {
    std::string encryption;
    std::string flow;
    std::string security;
    std::string public_key;
    std::string short_id;
    std::string spider_x;
    std::string fingerprint;
    std::string server_name;

    static VlessSettings From(const VlessLink& link);
};

}  // namespace vantrel::tunnel
