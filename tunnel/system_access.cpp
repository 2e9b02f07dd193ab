/*
 * Forwards each call of the interface to the free function of the same name, keeping no state of
 * its own.
 */
#include "system_access.h"

#include "os/network_info.h"
#include "os/system_proxy.h"

namespace vantrel::tunnel {

HostSystemAccess& HostSystemAccess::Instance() {
    // Built on the first call; C++ makes that initialisation happen once even when threads race.
    static HostSystemAccess instance;
    return instance;
}

bool HostSystemAccess::ResetSystemProxy() {
    // Without `tunnel::` the name would find this member first and the call would recurse
    // endlessly.
    return tunnel::ResetSystemProxy();
}

std::optional<std::string> HostSystemAccess::ReadSystemProxy() {
    return tunnel::ReadSystemProxy();
}

bool HostSystemAccess::RestoreSystemProxy(std::string_view setting) {
    return tunnel::RestoreSystemProxy(setting);
}

bool HostSystemAccess::IsSystemProxySetting(std::string_view setting) {
    return tunnel::IsSystemProxySetting(setting);
}

std::string HostSystemAccess::DetectLocalIPv4(std::string_view host) {
    return tunnel::DetectLocalIPv4(host);
}

bool HostSystemAccess::SumInterfaceOctets(std::uint64_t& received, std::uint64_t& sent) {
    return tunnel::SumInterfaceOctets(received, sent);
}

}  // namespace vantrel::tunnel
