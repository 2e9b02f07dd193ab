// What the engine asks about the machine's network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::tunnel {

// The local IPv4 address (dotted) of the route the system would use towards `host` (a name or
// an address), found by connecting a UDP socket, which sends nothing. Empty text when the host
// does not resolve or no address of it is reachable.
std::string DetectLocalIPv4(std::string_view host);

// Sums the octets received and sent by the interfaces that are up, leaving out loopback and
// tunnel interfaces (os::CountsInterface). False, with both sums 0, when the interface table
// cannot be read.
bool SumInterfaceOctets(std::uint64_t& received, std::uint64_t& sent);

}  // namespace vantrel::tunnel
