// vantrel-cli bridge: runs the WireGuard bridge on a given address, prints its UDP port and
// relays until input ends.
#include <cstdio>
#include <optional>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "tunnel/wireguard_tcp_bridge.h"

namespace vantrel::tools {
namespace {

constexpr int kUsageError = 2;

int Usage(const std::string& message) {
    std::fprintf(stderr, "vantrel-cli bridge: %s\n", message.c_str());
    return kUsageError;
}

}  // namespace

int RunBridge(Args args) {
    // Kept optional so that a missing option can be told from a given one, port 0 included.
    std::optional<std::string_view> bind;
    std::optional<std::uint16_t> forward_port;
    // Arguments are read as name and value pairs; when an option is repeated, its last value wins.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string_view name = args[i];
        if (i + 1 >= args.size()) return Usage("option '" + std::string(name) + "' needs a value");
        if (name == "--bind") {
            bind = args[i + 1];
        } else if (name == "--forward-port") {
            forward_port = ParsePort(args[i + 1]);
            if (!forward_port) return Usage("--forward-port must be a number from 0 to 65535");
        } else {
            return Usage("unknown option '" + std::string(name) + "'");
        }
    }
    if (!bind) return Usage("missing --bind");
    if (!forward_port) return Usage("missing --forward-port");

    tunnel::WireGuardTcpBridge bridge;
    if (!bridge.Start(*bind, *forward_port)) {
        // A string_view need not end in a null character, so its length is passed along with the
        // pointer.
        std::fprintf(stderr, "vantrel-cli bridge: cannot start a bridge bound to '%.*s'\n",
                     static_cast<int>(bind->size()), bind->data());
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(bridge.UdpPort()));
    // Output to a pipe is buffered, and without the flush the port would stay unseen while the
    // next call blocks.
    std::fflush(stdout);
    // The bridge relays only while this blocks, so it belongs between Start and Stop.
    WaitForEndOfInput();
    bridge.Stop();
    return 0;
}

}  // namespace vantrel::tools
