// Splitting any text either fails for a missing "@" or "?", or yields parts that obey the
// link's grammar.
#include <cstdlib>
#include <string_view>

#include "tunnel/vless_link.h"

using vantrel::tunnel::VlessLink;
using vantrel::tunnel::VlessSettings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto link = VlessLink::Parse(text);
    const bool has_both =
        text.find('@') != std::string_view::npos && text.find('?') != std::string_view::npos;
    if (!link) {
        if (has_both) std::abort();
        return 0;
    }
    if (!has_both) std::abort();
    if (link->user_id.find('@') != std::string::npos) std::abort();
    if (link->host.find(':') != std::string::npos) std::abort();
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
