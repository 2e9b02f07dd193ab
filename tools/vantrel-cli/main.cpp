// vantrel-cli: diagnostics for the tunnel engine's pure pieces.
#include <cstdio>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "commands.h"

namespace {

constexpr const char* kUsage =
    "usage: vantrel-cli config --args FILE --endpoint-host HOST --endpoint-port N "
    "--forward-port N\n"
    "       vantrel-cli parse-link TEXT\n"
    "       vantrel-cli bridge --bind ADDR --forward-port N\n"
    "       vantrel-cli session --args FILE\n";

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Documents are written byte for byte; no line-end translation.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // The views point into argv's own strings, which last as long as the process, so nothing is
    // copied.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string_view command = args.front();
    // Subtracting one cannot wrap, because an empty list has already returned above. For
    // "parse-link TEXT", args holds two entries and rest holds one, TEXT.
    const vantrel::tools::Args rest(args.data() + 1, args.size() - 1);
    if (command == "config") return vantrel::tools::RunConfig(rest);
    if (command == "parse-link") return vantrel::tools::RunParseLink(rest);
    if (command == "bridge") return vantrel::tools::RunBridge(rest);
    if (command == "session") return vantrel::tools::RunSession(rest);
    // A string_view carries no promise of a terminating null, so the length goes in as the
    // precision, which printf takes as an int.
    std::fprintf(stderr, "vantrel-cli: unknown command '%.*s'\n%s",
                 static_cast<int>(command.size()), command.data(), kUsage);
    return 2;
}
