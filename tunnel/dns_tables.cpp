#include "dns_tables.h"

namespace vantrel::tunnel {

const std::vector<std::string>& BuiltInDnsServers() {
    static const std::vector<std::string> servers{"10.0.91.21", "10.0.91.16", "10.0.91.20"};
    return servers;
}

const HostsMap& BuiltInDnsHosts() {
    // OpenAI's API and chat hosts (web, iOS and Android apps) answer from its public edge
    // addresses, so their lookups never depend on a resolver that may be filtered.
    static const HostsMap hosts = [] {
        const std::vector<std::string> addresses{"104.18.32.47", "172.64.155.209",
                                                 "162.159.140.245"};
        return HostsMap{
            {"api.openai.com", addresses},      {"chat.openai.com", addresses},
            {"ios.chat.openai.com", addresses}, {"android.chat.openai.com", addresses},
            {"domain:chatgpt.com", addresses},
        };
    }();
    return hosts;
}

}  // namespace vantrel::tunnel
