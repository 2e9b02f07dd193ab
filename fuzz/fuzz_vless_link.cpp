// Splitting any text either fails for a missing "@" or "?", or yields the user id, host and
// port that the link's grammar names, and parameters that obey it.
#include <cstdlib>
#include <optional>
#include <string_view>

#include "tunnel/vless_link.h"

using vantrel::tunnel::VlessLink;
using vantrel::tunnel::VlessSettings;

namespace {

struct Address {
    std::string_view user_id;
    std::string_view host;
    std::string_view port;
};

// The grammar restated on its own: trim space, tab, CR and LF, drop an exact "vless://", the
// user id runs to the first "@", the address from there to the first "?" (or to the end when
// the "?" comes first), and the host is the address up to its first ":".
std::optional<Address> Expected(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    while (!text.empty() && kBlank.find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    while (!text.empty() && kBlank.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    if (text.substr(0, 8) == "vless://") text.remove_prefix(8);

    const auto at = text.find('@');
    const auto question = text.find('?');
    if (at == std::string_view::npos || question == std::string_view::npos) return std::nullopt;
    std::string_view address = text.substr(at + 1);
    if (question > at) address = address.substr(0, question - at - 1);
    const auto colon = address.find(':');
    if (colon == std::string_view::npos) return Address{text.substr(0, at), address, "8720"};
    return Address{text.substr(0, at), address.substr(0, colon), address.substr(colon + 1)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto link = VlessLink::Parse(text);
    const auto expected = Expected(text);
    if (link.has_value() != expected.has_value()) std::abort();
    if (!link) return 0;

    if (link->user_id != expected->user_id || link->host != expected->host ||
        link->port != expected->port) {
        std::abort();
    }
    for (const auto& [key, value] : link->params) {
        if (key.find('&') != std::string::npos || key.find('=') != std::string::npos) std::abort();
        if (value.find('&') != std::string::npos) std::abort();
    }
    const auto settings = VlessSettings::From(*link);
    if (!link->params.contains("sni") && !link->params.contains("serverName") &&
        settings.server_name != link->host) {
        std::abort();
    }
    return 0;
}
