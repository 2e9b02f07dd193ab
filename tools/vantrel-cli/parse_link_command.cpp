// vantrel-cli parse-link: a VLESS link's parts and derived settings as one JSON object.
#include <cstdio>
#include <string>

#include "commands.h"
#include "tunnel/json_text.h"
#include "tunnel/vless_link.h"

namespace vantrel::tools {
namespace {

// Both sides go through QuoteJson, so each value comes out as a JSON string, the port included.
std::string Member(std::string_view key, std::string_view value) {
    return tunnel::QuoteJson(key) + ": " + tunnel::QuoteJson(value);
}

std::string ToJson(const tunnel::VlessLink& link) {
    // The raw parameters and the settings derived from them are both printed, so a reader can
    // compare what the link said with what was made of it.
    const auto s = tunnel::VlessSettings::From(link);
    std::string params;
    for (const auto& [key, value] : link.params) {
        // Empty text marks the first parameter, since a written member is never empty. Parameters
        // a=1 and b=2 give "a": "1", "b": "2".
        if (!params.empty()) params += ", ";
        params += Member(key, value);
    }
    return "{" + Member("user_id", link.user_id) + ", " + Member("host", link.host) + ", " +
           Member("port", link.port) + ", \"params\": {" + params + "}, \"settings\": {" +
           Member("encryption", s.encryption) + ", " + Member("flow", s.flow) + ", " +
           Member("security", s.security) + ", " + Member("publicKey", s.public_key) + ", " +
           Member("shortId", s.short_id) + ", " + Member("spiderX", s.spider_x) + ", " +
           Member("fingerprint", s.fingerprint) + ", " + Member("serverName", s.server_name) + "}}";
}

}  // namespace

int RunParseLink(Args args) {
    if (args.size() != 1) {
        std::fputs("usage: vantrel-cli parse-link TEXT\n", stderr);
        return 2;
    }
    const auto link = tunnel::VlessLink::Parse(args[0]);
    // Exit code 1 means the text was not a usable link, while 2 is kept for a wrong argument
    // count.
    if (!link) {
        std::fputs("malformed\n", stderr);
        return 1;
    }
    const std::string json = ToJson(*link) + "\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

}  // namespace vantrel::tools
