// What the stand-in core needs of its configuration document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace vantrel::standin {

struct ForwardInbound {
    std::string listen;         // must be 127.0.0.1
    std::uint16_t port = 0;     // where the bridge connects
    std::string relay_address;  // where each connection is spliced to
    std::uint16_t relay_port = 0;
};

// The inbound to serve, or the reason the document is unusable, in the core's words.
std::variant<ForwardInbound, std::string> LoadDocument(const std::filesystem::path& path);

}  // namespace vantrel::standin
