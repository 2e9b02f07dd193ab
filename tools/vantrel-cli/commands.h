// The subcommands of vantrel-cli. Each returns the process exit code.
#pragma once

#include <span>
#include <string_view>

namespace vantrel::tools {

using Args = std::span<const std::string_view>;

// config --args FILE --endpoint-host HOST --endpoint-port N --forward-port N
// 0: a document was written; 1: the writer's "{}" was written; 2: unusable arguments.
int RunConfig(Args args);

// parse-link TEXT
// 0: the parts as one JSON object; 1: "malformed" on stderr.
int RunParseLink(Args args);

// bridge --bind ADDR --forward-port N
// Prints the bound UDP port on the first line and relays until stdin ends; then 0.
// 1: the bridge did not start; 2: unusable arguments.
int RunBridge(Args args);

// session --args FILE
// Starts a tunnel session, prints "started" or "failed", then the core's output every second
// until stdin ends or SIGINT arrives, and stops the session.
// 0: the session had started; 1: the start failed (its output is printed); 2: unusable arguments.
int RunSession(Args args);

}  // namespace vantrel::tools
