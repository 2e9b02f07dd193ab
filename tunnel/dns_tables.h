// Built-in DNS answers and servers, used when a request brings none of its own.
#pragma once

#include <string>
#include <vector>

#include "json_text.h"

namespace vantrel::tunnel {

// Created once on first use, safely from any thread, and never changed afterwards.
const std::vector<std::string>& BuiltInDnsServers();
const HostsMap& BuiltInDnsHosts();

}  // namespace vantrel::tunnel
