// Argument and file handling shared by the subcommands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "channel/value.h"

namespace vantrel::tools {

// A decimal port from 0 to 65535, nothing else.
std::optional<std::uint16_t> ParsePort(std::string_view text);

// Reads FILE as the JSON text of a "connect" argument value. On failure `error` says why.
std::optional<channel::Value> ReadArgumentsFile(const std::string& path, std::string& error);

// Returns once standard input reaches its end (or fails).
void WaitForEndOfInput();

}  // namespace vantrel::tools
