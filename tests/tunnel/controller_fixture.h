// Shared set-up for the controller and channel tests: a private data folder holding the
// stand-in core, a recording stand-in for the machine's settings, a framing relay, and a count
// of what a session could leave behind in this process.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <dirent.h>
#include <unistd.h>
#endif

#include "framing_relay.h"
#include "loopback_peers.h"
#include "tunnel/os/system_paths.h"
#include "tunnel/xray_controller.h"

namespace vantrel::testing {

namespace fs = std::filesystem;

inline void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

// Records what a session asks of the machine instead of changing its settings.
class RecordingSystem : public tunnel::SystemAccess {
  public:
    bool ResetSystemProxy() override {
        ++proxy_resets;
        std::lock_guard lock(mutex);
        proxy_setting = "direct";
        return true;
    }
    std::optional<std::string> ReadSystemProxy() override {
        std::lock_guard lock(mutex);
        return proxy_setting;
    }
    bool RestoreSystemProxy(std::string_view setting) override {
        ++proxy_restores;
        if (!IsSystemProxySetting(setting)) return false;
        // As a session bus that does not answer this once.
        if (refused_restores > 0) {
            --refused_restores;
            return false;
        }
        std::lock_guard lock(mutex);
        proxy_setting = std::string(setting);
        return true;
    }
    bool IsSystemProxySetting(std::string_view setting) override {
        for (std::string_view known : {"the user's own", "direct", "'manual'", "'none'"}) {
            if (setting == known) return true;
        }
        return false;
    }
    std::string ProxySetting() {
        std::lock_guard lock(mutex);
        return proxy_setting;
    }
    std::string DetectLocalIPv4(std::string_view host) override {
        last_host = std::string(host);
        return host == "127.0.0.1" ? "127.0.0.1" : "";
    }
    bool SumInterfaceOctets(std::uint64_t& received, std::uint64_t& sent) override {
        received = octets_received.load();
        sent = octets_sent.load();
        return true;
    }

    std::atomic<int> proxy_resets{0};
    std::atomic<int> proxy_restores{0};
    std::atomic<int> refused_restores{0};
    std::mutex mutex;
    std::string proxy_setting = "the user's own";
    std::atomic<std::uint64_t> octets_received{1000};
    std::atomic<std::uint64_t> octets_sent{500};
    std::string last_host;
};

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Threads and open sockets of this process: a session that ended leaves neither behind.
// Counted on Linux, where /proc shows them; elsewhere both stay 0.
struct ProcessResources {
    std::size_t threads = 0;
    std::size_t sockets = 0;
    bool operator==(const ProcessResources&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ProcessResources& r) {
    return out << r.threads << " threads, " << r.sockets << " sockets";
}

inline ProcessResources CountResources() {
    ProcessResources counted;
#ifdef __linux__
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            counted.threads += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        char target[64] = {};
        const auto n = ::readlink(entry.path().c_str(), target, sizeof target - 1);
        counted.sockets += n > 0 && std::string_view(target, n).starts_with("socket:");
    }
#endif
    return counted;
}

// True while the process exists and has not ended (a zombie has). Linux only, via /proc.
inline bool ProcessRunning(int pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && stat.substr(close + 2, 1) != "Z";
}

// Running processes of the program at `path`: its executable, or a "#!/bin/sh" script. Listed on
// Linux, where /proc shows them; elsewhere the list stays empty.
inline std::vector<int> CoreProcesses(const fs::path& path) {
    std::vector<int> found;
#ifdef __linux__
    std::error_code error;
    const fs::path program = fs::canonical(path, error);
    if (error) return found;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code unreadable;
        const std::string cmdline = ReadText(entry.path() / "cmdline");
        // The kernel starts a "#!/bin/sh" script as: /bin/sh SCRIPT ARGUMENT...
        const bool runs_script =
            cmdline.starts_with("/bin/sh" + std::string(1, '\0') + path.string() + '\0');
        const bool runs_program = fs::read_symlink(entry.path() / "exe", unreadable) == program;
        if ((runs_program || runs_script) && ProcessRunning(std::stoi(name)))
            found.push_back(std::stoi(name));
    }
#else
    (void)path;
#endif
    return found;
}

// True when nothing holds the UDP port on loopback any more.
inline bool UdpPortFree(std::uint16_t port) {
    tunnel::os::Socket udp = tunnel::os::OpenUdpSocket();
    return tunnel::os::Bind(udp.Get(), tunnel::os::LoopbackEndpoint(port));
}

class ControllerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("vantrel-controller-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(root_);
        if (const char* outer = std::getenv("VANTREL_DATA_FOLDER")) outer_data_folder_ = outer;
        SetEnv("VANTREL_DATA_FOLDER", (root_ / "Vantrel").string());
        for (const char* name : kSwitches)
            UnsetEnv(name);
        RemoveSessionFiles();
    }

    void TearDown() override {
        controller_.Stop();
        for (const char* name : kSwitches)
            UnsetEnv(name);
        // The folder the test run was given, if any, for what runs after the fixture.
        if (outer_data_folder_) {
            SetEnv("VANTREL_DATA_FOLDER", *outer_data_folder_);
        } else {
            UnsetEnv("VANTREL_DATA_FOLDER");
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    static void RemoveSessionFiles() {
        std::error_code ignored;
        fs::remove_all(tunnel::DataFolder(), ignored);
    }

    static fs::path InstalledCore() {
        return tunnel::DataFolder() / tunnel::XrayController::CoreExecutableName();
    }

    void InstallCore() {
        fs::create_directories(tunnel::DataFolder());
        fs::copy_file(VANTREL_STANDIN_CORE, InstalledCore(), fs::copy_options::overwrite_existing);
        fs::permissions(InstalledCore(), fs::perms::owner_all);
    }

    tunnel::TunnelRequest Request(std::uint16_t relay_port) const {
        tunnel::TunnelRequest r;
        r.vless_url = "vless://user@127.0.0.1:443?security=reality&pbk=K";
        r.wireguard.private_key = "private";
        r.wireguard.address = "10.66.0.2/32";
        r.wireguard.server_public_key = "public";
        r.wireguard.relay_address = "127.0.0.1";
        r.wireguard.relay_port = relay_port;
        return r;
    }

    nlohmann::json WrittenConfig() const {
        return nlohmann::json::parse(ReadText(tunnel::ConfigPath()), nullptr, false);
    }

    // The bridge's UDP port, read from the document the core was given.
    std::uint16_t BridgeUdpPort() const {
        const auto config = WrittenConfig();
        const std::string endpoint = config["outbounds"][0]["settings"]["peers"][0]["endpoint"];
        return static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.find(':') + 1)));
    }

    // Sends until the reversed datagram comes back through bridge, core and relay.
    std::optional<Bytes> RoundTrip(UdpPeer& peer, std::uint16_t port, std::string_view payload,
                                   int attempts = 50) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            peer.SendTo(port, ToBytes(payload));
            if (auto reply = peer.Receive(200ms)) return reply;
        }
        return std::nullopt;
    }

    template <typename Predicate>
    static bool WaitFor(Predicate done, std::chrono::milliseconds limit = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    static tunnel::ControllerTimings FastTimings() {
        tunnel::ControllerTimings t;
        // The product's settle time: a core that fails at once must have failed by then, also
        // under a sanitizer on a busy machine.
        t.settle = 1000ms;
        t.reader_wait = 1000ms;
        t.bridge.settle = 20ms;
        t.bridge.reconnect_pause = 50ms;
        t.bridge.stall_after = 300ms;  // heard only by the tests that listen
        t.bridge.wait = 50ms;
        return t;
    }

    static constexpr const char* kSwitches[] = {
        "VANTREL_STANDIN_FAIL", "VANTREL_STANDIN_EXIT_AFTER_MS", "VANTREL_STANDIN_FLOOD_BYTES",
        "VANTREL_STANDIN_UTF8", "VANTREL_STANDIN_GRANDCHILD",    "VANTREL_STANDIN_EXIT_ON_FILE",
        "VANTREL_STANDIN_HIDE", "VANTREL_STANDIN_CHAIN",         "VANTREL_STANDIN_ENDED_LEADER"};

    // Hands out threads until told to refuse, as a system at its process limit does.
    std::optional<std::thread> StartOrRefuseThread(std::function<void()> body) {
        if (refuse_threads_.load()) return std::nullopt;
        return tunnel::StartThread(std::move(body));
    }

    fs::path root_;
    std::optional<std::string> outer_data_folder_;
    RecordingSystem system_;
    FramingRelay relay_;
    std::atomic<bool> refuse_threads_{false};
    tunnel::XrayController controller_{
        system_, FastTimings(), [this](auto body) { return StartOrRefuseThread(std::move(body)); }};
};

}  // namespace vantrel::testing
