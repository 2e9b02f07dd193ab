/*
 * Builds JSON text in layers: the hosts object uses the list writer, and both quote their strings
 * through EscapeJson.
 */
#include "json_text.h"

#include <cstdio>

namespace vantrel::tunnel {

std::string EscapeJson(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string QuoteJson(std::string_view text) {
    return '"' + EscapeJson(text) + '"';
}

std::string WriteStringList(const std::vector<std::string>& texts) {
    std::string out = "[";
    bool first = true;
    for (const std::string& text : texts) {
        if (text.empty()) continue;
        // The flag changes only after a text is written, so skipped ones leave no stray comma: "",
        // "a", "b" gives ["a", "b"].
        if (!first) out += ", ";
        out += QuoteJson(text);
        first = false;
    }
    out += "]";
    return out;
}

std::string WriteHostsObject(const HostsMap& hosts) {
    std::string out = "{\n";
    bool first = true;
    for (const auto& [key, addresses] : hosts) {
        // Only a list without entries drops the key; one holding just empty texts is still
        // written, as [].
        if (key.empty() || addresses.empty()) continue;
        if (!first) out += ",\n";
        out += "      " + QuoteJson(key) + ": " + WriteStringList(addresses);
        first = false;
    }
    out += "\n    }";
    return out;
}

}  // namespace vantrel::tunnel
