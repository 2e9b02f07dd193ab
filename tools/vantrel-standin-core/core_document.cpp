/*
 * Turns a JSON configuration file into the port to listen on and the address to relay to, or into
 * a text saying why it can't. Checks run from the outside in: the file, its syntax, the required
 * tags, then the details of one inbound, and the first failure is returned. The lookups give
 * pointers into the parsed document, so the result copies what it needs before that document goes
 * away.
 */
#include "core_document.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vantrel::standin {
namespace {

using nlohmann::json;

// The first entry with the tag wins. A missing list, or one that isn't an array, gives null just
// as an absent tag does.
const json* FindTagged(const json& document, const char* list, std::string_view tag) {
    if (!document.contains(list) || !document[list].is_array()) return nullptr;
    for (const json& entry : document[list]) {
        if (entry.is_object() && entry.value("tag", "") == tag) return &entry;
    }
    return nullptr;
}

// Negative numbers, fractions and quoted numbers are not unsigned, so they fail, as do 0 and
// 65536. The 16-bit reads further down rely on this range.
bool IsPort(const json& value) {
    return value.is_number_unsigned() && value.get<std::uint64_t>() > 0 &&
           value.get<std::uint64_t>() <= 65535;
}

}  // namespace

std::variant<ForwardInbound, std::string> LoadDocument(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "open " + path.string() + ": no such file or directory";
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text yields a discarded value, which is not an object, so the
    // next check catches both bad syntax and a top-level array.
    const json document = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return "infra/conf/serial: failed to parse json config";

    for (const char* tag : {"tun-in"}) {
        if (!FindTagged(document, "inbounds", tag)) {
            return std::string("infra/conf: inbound \"") + tag + "\" is missing";
        }
    }
    for (const char* tag : {"wg-out", "dns-out", "proxy", "direct"}) {
        if (!FindTagged(document, "outbounds", tag)) {
            return std::string("infra/conf: outbound \"") + tag + "\" is missing";
        }
    }
    const json* inbound = FindTagged(document, "inbounds", "wg-tcp-in");
    if (!inbound) return "infra/conf: inbound \"wg-tcp-in\" is missing";
    // Each contains() must precede its lookup: operator[] on a const object requires the key to
    // exist.
    if (inbound->value("protocol", "") != "dokodemo-door" || !inbound->contains("port") ||
        !IsPort((*inbound)["port"]) || !inbound->contains("settings") ||
        !(*inbound)["settings"].is_object()) {
        return "infra/conf: invalid dokodemo-door inbound \"wg-tcp-in\"";
    }
    const json& settings = (*inbound)["settings"];
    if (!settings.contains("address") || !settings["address"].is_string() ||
        !settings.contains("port") || !IsPort(settings["port"])) {
        return "infra/conf: invalid dokodemo-door settings in \"wg-tcp-in\"";
    }
    ForwardInbound forward;
    // Leaving out "listen" means all interfaces, which the next line refuses, so the loopback
    // address has to be written out.
    forward.listen = inbound->value("listen", "0.0.0.0");
    if (forward.listen != "127.0.0.1") return "infra/conf: \"wg-tcp-in\" must listen on 127.0.0.1";
    forward.port = (*inbound)["port"].get<std::uint16_t>();
    forward.relay_address = settings["address"].get<std::string>();
    forward.relay_port = settings["port"].get<std::uint16_t>();
    return forward;
}

}  // namespace vantrel::standin
