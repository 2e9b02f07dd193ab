/*
 * Parses ports, reads JSON files into values and waits for input to end, with an empty optional
 * standing for a failed parse or read.
 */
#include "cli_support.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "json_value.h"

namespace vantrel::tools {

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring the parse to end at the text's end refuses "80x".
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<channel::Value> ReadArgumentsFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // An empty file sets the failure bit on text, not on in, so it reaches the parser and is
    // reported as not JSON.
    if (!in || in.bad()) {
        error = "cannot read '" + path + "'";
        return std::nullopt;
    }
    auto parsed = ParseJsonValue(text.str());
    if (!parsed.value) error = "'" + path + "' is " + parsed.error;
    return std::move(parsed.value);
}

void WaitForEndOfInput() {
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
}

}  // namespace vantrel::tools
