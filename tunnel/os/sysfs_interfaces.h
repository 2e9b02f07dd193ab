// The Linux interface table as /sys/class/net shows it, with the kernel's 64-bit counters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "tunnel/os/interface_filter.h"

namespace vantrel::tunnel::os {

// What the filter needs to know about the device at `device` (/sys/class/net/NAME); nothing
// when its flags cannot be read.
std::optional<InterfaceFacts> ReadInterfaceFacts(const std::filesystem::path& device);

// Sums the octet counters of the devices under `root` that CountsInterface accepts. False,
// with both sums 0, when `root` cannot be listed.
bool SumSysfsOctets(const std::filesystem::path& root, std::uint64_t& received,
                    std::uint64_t& sent);

}  // namespace vantrel::tunnel::os
