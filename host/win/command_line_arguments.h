// The process's command-line arguments in UTF-8, taken from the wide command line (so that no
// character is lost to the ANSI code page) and split by the shell's quoting rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::host {

// The process's arguments after the program name, in UTF-8.
std::vector<std::string> CommandLineArguments();

// Splits a command line with the shell's quoting rules and drops the program name. An argument
// that is not valid UTF-16 becomes an empty text in its place; a line that cannot be split
// gives no arguments.
std::vector<std::string> SplitCommandLine(std::wstring_view commandLine);

}  // namespace vantrel::host
