// The parts of the machine the tunnel controller changes or asks about, behind one interface so
// that tests can record what a session would do instead of touching the machine's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::tunnel {

class SystemAccess {
  public:
    virtual ~SystemAccess() = default;

    virtual bool ResetSystemProxy() = 0;
    virtual std::optional<std::string> ReadSystemProxy() = 0;
    virtual bool RestoreSystemProxy(std::string_view setting) = 0;
    // Whether `setting` is one that ReadSystemProxy could have given.
    virtual bool IsSystemProxySetting(std::string_view setting) = 0;
    virtual std::string DetectLocalIPv4(std::string_view host) = 0;
    virtual bool SumInterfaceOctets(std::uint64_t& received, std::uint64_t& sent) = 0;
};

// The real machine, through the system helpers.
class HostSystemAccess final : public SystemAccess {
  public:
    static HostSystemAccess& Instance();

    bool ResetSystemProxy() override;
    std::optional<std::string> ReadSystemProxy() override;
    bool RestoreSystemProxy(std::string_view setting) override;
    bool IsSystemProxySetting(std::string_view setting) override;
    std::string DetectLocalIPv4(std::string_view host) override;
    bool SumInterfaceOctets(std::uint64_t& received, std::uint64_t& sent) override;
};

}  // namespace vantrel::tunnel
