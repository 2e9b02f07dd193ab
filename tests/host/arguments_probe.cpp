// Writes its command-line arguments after the first (the output file) to that file, one per
// line, as hex of their UTF-8 bytes, so a test sees exactly what the process was given.
#include <cstdio>
#include <memory>
#include <string>

#include "host/win/command_line_arguments.h"

int main() {
    const auto arguments = vantrel::host::CommandLineArguments();
    if (arguments.empty()) return 2;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(arguments[0].c_str(), "w"),
                                                     &std::fclose);
    if (!file) return 3;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        for (unsigned char byte : arguments[i])
            std::fprintf(file.get(), "%02x", byte);
        std::fputc('\n', file.get());
    }
    return 0;
}
