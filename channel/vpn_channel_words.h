// The words of the VPN channel between the app and the engine, spelled once for both ends.
#pragma once

namespace vantrel::channel::vpn {

inline constexpr const char* kChannelName = "com.brisel/vpn";

// Method names. The app calls the first five; the engine calls the last two.
namespace method {
inline constexpr const char* kConnect = "connect";
inline constexpr const char* kDisconnect = "disconnect";
inline constexpr const char* kIsConnected = "isConnected";
inline constexpr const char* kGetLog = "getLog";
inline constexpr const char* kGetStats = "getStats";
// The tunnel's state changed without the app asking.
inline constexpr const char* kOnStatusChanged = "onStatusChanged";
// The path behind the tunnel fell silent: worth a check now.
inline constexpr const char* kOnPathSilent = "onPathSilent";
}  // namespace method

// Keys of the "connect" argument map.
namespace connect_arg {
inline constexpr const char* kVlessUrl = "vlessUrl";
inline constexpr const char* kWireGuard = "wireguard";
inline constexpr const char* kRoutePolicy = "routePolicy";
}  // namespace connect_arg

// Keys the engine reads from the "wireguard" map. The app passes that map on as the account
// service sent it, so these are that service's words too.
namespace wireguard_arg {
inline constexpr const char* kPrivateKey = "private_key";
inline constexpr const char* kAddress = "address";
inline constexpr const char* kServerPublicKey = "server_public_key";
inline constexpr const char* kRelayAddress = "relay_address";
inline constexpr const char* kRelayPort = "relay_port";
inline constexpr const char* kMtu = "mtu";
inline constexpr const char* kKeepalive = "keepalive";
}  // namespace wireguard_arg

// Keys the engine reads from the "routePolicy" map, passed on like the "wireguard" map.
namespace route_policy_arg {
inline constexpr const char* kDnsHosts = "dns_hosts";
inline constexpr const char* kDnsServers = "dns_servers";
}  // namespace route_policy_arg

// Keys of the "onStatusChanged" argument map.
namespace status_arg {
inline constexpr const char* kConnected = "connected";
inline constexpr const char* kError = "error";
}  // namespace status_arg

// Keys of the "getStats" reply map.
namespace stats_reply {
inline constexpr const char* kDownlinkBytes = "downlinkBytes";
inline constexpr const char* kUplinkBytes = "uplinkBytes";
}  // namespace stats_reply

}  // namespace vantrel::channel::vpn
