/*
 * Splits a wide command line through the shell's own function and converts each argument to UTF-8.
 */
#include "host/win/command_line_arguments.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>

#include "host/win/utf8_from_wide.h"

namespace vantrel::host {
namespace {

// The array and its texts are one block, so a single LocalFree releases both.
struct LocalFreeDeleter {
    void operator()(LPWSTR* argv) const { ::LocalFree(argv); }
};

}  // namespace

std::vector<std::string> SplitCommandLine(std::wstring_view commandLine) {
    // CommandLineToArgvW needs a terminated text.
    const std::wstring line(commandLine);
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(
        ::CommandLineToArgvW(line.c_str(), &count));
    if (!argv) return {};
    std::vector<std::string> arguments;
    // Index 0 is the program name: app.exe "a b" c has count 3 and gives two arguments.
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf8FromWide(argv.get()[i]));
    return arguments;
}

std::vector<std::string> CommandLineArguments() {
    return SplitCommandLine(::GetCommandLineW());
}

}  // namespace vantrel::host
