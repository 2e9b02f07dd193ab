// Which network interfaces the traffic counters add up: the machine's uplinks, whatever their
// kind (Ethernet, Wi-Fi, PPP), but neither loopback nor the tunnel's own adapter, whose traffic
// the uplinks carry again.
#pragma once

namespace vantrel::tunnel::os {

struct InterfaceFacts {
    bool operational = false;  // up and able to pass traffic
    bool loopback = false;
    bool tunnel = false;  // a TUN or TAP device
};

constexpr bool CountsInterface(const InterfaceFacts& facts) {
    return facts.operational && !facts.loopback && !facts.tunnel;
}

}  // namespace vantrel::tunnel::os
