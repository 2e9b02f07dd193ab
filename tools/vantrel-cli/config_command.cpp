#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "commands.h"
#include "json_value.h"
#include "tunnel/tunnel_request.h"
#include "tunnel/xray_config_writer.h"

namespace vantrel::tools {
namespace {

constexpr int kUsageError = 2;

int Usage(const std::string& message) {
    std::fprintf(stderr, "vantrel-cli config: %s\n", message.c_str());
    return kUsageError;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

int RunConfig(Args args) {
    std::map<std::string_view, std::string_view> options;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string_view name = args[i];
        if (name != "--args" && name != "--endpoint-host" && name != "--endpoint-port" &&
            name != "--forward-port") {
            return Usage("unknown option '" + std::string(name) + "'");
        }
        if (i + 1 >= args.size()) return Usage("option '" + std::string(name) + "' needs a value");
        options[name] = args[i + 1];
    }
    for (const char* required :
         {"--args", "--endpoint-host", "--endpoint-port", "--forward-port"}) {
        if (!options.contains(required)) return Usage(std::string("missing ") + required);
    }
    const auto endpoint_port = ParsePort(options["--endpoint-port"]);
    if (!endpoint_port) return Usage("--endpoint-port must be a number from 0 to 65535");
    const auto forward_port = ParsePort(options["--forward-port"]);
    if (!forward_port) return Usage("--forward-port must be a number from 0 to 65535");

    const std::string path(options["--args"]);
    const auto text = ReadFile(path);
    if (!text) return Usage("cannot read '" + path + "'");
    const auto parsed = ParseJsonValue(*text);
    if (!parsed.value) return Usage("'" + path + "' is " + parsed.error);

    const auto request = tunnel::TunnelRequest::FromConnectArguments(*parsed.value);
    const std::string document = tunnel::XrayConfigWriter::Write(
        request, options["--endpoint-host"], *endpoint_port, *forward_port);
    std::fwrite(document.data(), 1, document.size(), stdout);
    std::fflush(stdout);
    return document == tunnel::XrayConfigWriter::kFailure ? 1 : 0;
}

}  // namespace vantrel::tools
