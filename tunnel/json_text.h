// JSON text pieces for the core's configuration document.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::tunnel {

using HostsMap = std::map<std::string, std::vector<std::string>>;

// Escapes a text for use between JSON double quotes; bytes of 32 and above pass unchanged.
std::string EscapeJson(std::string_view text);

// The escaped text between double quotes.
std::string QuoteJson(std::string_view text);

// A one-line array of quoted texts; empty texts are skipped.
std::string WriteStringList(const std::vector<std::string>& texts);

// The multi-line "hosts" object, indented for its place in the document's "dns" section.
std::string WriteHostsObject(const HostsMap& hosts);

}  // namespace vantrel::tunnel
