// Turns one connect request into the Xray core's configuration document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tunnel_request.h"

namespace vantrel::tunnel {

class XrayConfigWriter {
  public:
    // The text returned when no document can be built.
    static constexpr std::string_view kFailure = "{}";

    // `endpoint_host`/`endpoint_port` are the bridge's UDP socket, `forward_port` the local TCP
    // port of the core's framed-WireGuard inbound. Returns the document, or kFailure for a
    // malformed link, a non-numeric link port, or a missing key, address or endpoint host.
    static std::string Write(const TunnelRequest& request, std::string_view endpoint_host,
                             std::uint16_t endpoint_port, std::uint16_t forward_port);
};

}  // namespace vantrel::tunnel
