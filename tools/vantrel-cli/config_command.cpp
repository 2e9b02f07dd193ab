// vantrel-cli config: writes the core's configuration document for a file of connect
// arguments to standard output.
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "tunnel/tunnel_request.h"
#include "tunnel/xray_config_writer.h"

namespace vantrel::tools {
namespace {

constexpr int kUsageError = 2;

int Usage(const std::string& message) {
    std::fprintf(stderr, "vantrel-cli config: %s\n", message.c_str());
    return kUsageError;
}

}  // namespace

int RunConfig(Args args) {
    // Keys and values are views into the arguments' own characters, so nothing is copied here.
    std::map<std::string_view, std::string_view> options;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string_view name = args[i];
        // The name is checked before its value, so a mistyped last option is reported as unknown
        // rather than as lacking a value.
        if (name != "--args" && name != "--endpoint-host" && name != "--endpoint-port" &&
            name != "--forward-port") {
            return Usage("unknown option '" + std::string(name) + "'");
        }
        if (i + 1 >= args.size()) return Usage("option '" + std::string(name) + "' needs a value");
        options[name] = args[i + 1];
    }
    // Past this loop all four options are present, so the operator[] lookups below find an entry
    // and never insert an empty one.
    for (const char* required :
         {"--args", "--endpoint-host", "--endpoint-port", "--forward-port"}) {
        if (!options.contains(required)) return Usage(std::string("missing ") + required);
    }
    const auto endpoint_port = ParsePort(options["--endpoint-port"]);
    if (!endpoint_port) return Usage("--endpoint-port must be a number from 0 to 65535");
    const auto forward_port = ParsePort(options["--forward-port"]);
    if (!forward_port) return Usage("--forward-port must be a number from 0 to 65535");

    std::string error;
    const auto arguments = ReadArgumentsFile(std::string(options["--args"]), error);
    // An unreadable or malformed file counts as unusable arguments and gives 2, leaving 1 to mean
    // that the writer produced its failure document.
    if (!arguments) return Usage(error);

    const auto request = tunnel::TunnelRequest::FromConnectArguments(*arguments);
    const std::string document = tunnel::XrayConfigWriter::Write(
        request, options["--endpoint-host"], *endpoint_port, *forward_port);
    // Written by size and without an added newline, so the output is exactly the writer's
    // document.
    std::fwrite(document.data(), 1, document.size(), stdout);
    std::fflush(stdout);
    // The failure document has been printed like any other by now; the exit code is what sets it
    // apart.
    return document == tunnel::XrayConfigWriter::kFailure ? 1 : 0;
}

}  // namespace vantrel::tools
