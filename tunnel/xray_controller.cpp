#include "xray_controller.h"

#include <array>
#include <system_error>

#include "os/host_executable.h"
#include "os/secret_file.h"
#include "os/system_paths.h"
#include "xray_config_writer.h"

namespace vantrel::tunnel {
namespace {

constexpr std::size_t kOutputReadSize = 4095;
constexpr std::string_view kScheme = "vless://";
// Shown in the activity log with the core's output: the only text a refused start can carry.
constexpr std::string_view kProxyNotRecorded =
    "无法在数据文件夹中保存系统代理设置（磁盘已满或路径被占用），未更改代理，连接已取消\n";
constexpr std::string_view kFolderInUse =
    "数据文件夹正被另一个 Vantrel 会话（程序或 vantrel-cli）使用，连接已取消\n";

// The server host of a link, as the core will dial it. Unlike the link parser this takes the
// text as it is, without trimming.
std::optional<std::string> ServerHost(std::string_view link) {
    if (link.starts_with(kScheme)) link.remove_prefix(kScheme.size());
    const auto at = link.find('@');
    const auto question = link.find('?');
    if (at == std::string_view::npos || question == std::string_view::npos) return std::nullopt;
    const auto end = question > at ? question : link.size();
    const std::string_view address = link.substr(at + 1, end - at - 1);
    return std::string(address.substr(0, address.find(':')));
}

// Holds a free loopback TCP port until the core is about to take it.
os::Socket ReserveLoopbackPort(std::uint16_t& port) {
    os::Socket socket = os::OpenTcpSocket();
    if (!socket.Valid()) return {};
    os::SetExclusiveAddressUse(socket.Get());
    if (!os::Bind(socket.Get(), os::LoopbackEndpoint(0))) return {};
    const auto local = os::LocalEndpoint(socket.Get());
    port = local ? os::EndpointPort(*local) : 0;
    if (port == 0) return {};
    return socket;
}

// Only a file of ours: whatever else sits at that path is left alone.
void RemoveConfig() {
    std::error_code error;
    if (std::filesystem::is_regular_file(ConfigPath(), error))
        std::filesystem::remove(ConfigPath(), error);
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

}  // namespace

const char* XrayController::CoreExecutableName() {
#ifdef _WIN32
    return "xray.exe";
#else
    return "xray";
#endif
}

XrayController::XrayController(SystemAccess& system, ControllerTimings timings,
                               ThreadStarter start_thread)
    : system_(system),
      timings_(timings),
      start_thread_(std::move(start_thread)),
      bridge_(timings.bridge) {}

XrayController::~XrayController() {
    Stop();
}

void XrayController::CleanUpAfterEarlierRun() {
    // No folder, nothing left over (and none is made just to look).
    std::error_code error;
    if (!std::filesystem::is_directory(DataFolder(), error)) return;
    // What another holder's session keeps there (its configuration, the user's setting it
    // will put back) is not left over: only the holder of the folder cleans up.
    if (!ClaimDataFolder()) return;
    proxy_.PutBackLeftOver();
    RemoveConfig();
    claim_.reset();
}

bool XrayController::ClaimDataFolder() {
    if (!claim_) claim_ = os::FolderClaim::Try(DataFolder());
    return claim_.has_value();
}

std::optional<std::filesystem::path> XrayController::FindCore() const {
    const auto in_data_folder = DataFolder() / CoreExecutableName();
    if (Exists(in_data_folder)) return in_data_folder;
    const auto host_folder = HostExecutableFolder();
    if (!host_folder.empty()) {
        const auto beside_host = host_folder / CoreExecutableName();
        if (Exists(beside_host)) return beside_host;
    }
    return std::nullopt;
}

bool XrayController::Start(const TunnelRequest& request) {
    if (shared_->running.load()) return true;
    if (core_.Valid() || output_ || reader_thread_.joinable()) Stop();
    const bool started = StartSession(request);
    // The folder is held from the start of a session to its stop; a start that failed before
    // a core ran leaves nothing of it there.
    if (!started && !core_.Valid()) claim_.reset();
    return started;
}

bool XrayController::StartSession(const TunnelRequest& request) {
    std::error_code error;
    std::filesystem::create_directories(DataFolder(), error);
    if (error) return false;
    if (!ClaimDataFolder()) {
        shared_->log.Append(kFolderInUse);
        return false;
    }

    const auto executable = FindCore();
    if (!executable) return false;
    const auto host = ServerHost(request.vless_url);
    if (!host) return false;
    const std::string local_address = system_.DetectLocalIPv4(*host);
    if (local_address.empty()) return false;

    std::uint16_t forward_port = 0;
    os::Socket reservation = ReserveLoopbackPort(forward_port);
    if (!reservation.Valid()) return false;
    // The session this start makes, should the core start.
    if (path_listener_) {
        bridge_.SetSilenceListener([listener = path_listener_, session = session_ + 1](
                                       PathSilence silence) { listener(session, silence); });
    }
    if (!bridge_.Start(local_address, forward_port)) return false;

    const std::string document =
        XrayConfigWriter::Write(request, local_address, bridge_.UdpPort(), forward_port);
    if (document == XrayConfigWriter::kFailure) {
        reservation.Close();
        bridge_.Stop();
        return false;
    }
    // A stale document from an earlier session would start the core on the wrong ports.
    if (!WritePrivateTextFile(ConfigPath(), document)) {
        reservation.Close();
        bridge_.Stop();
        RemoveConfig();
        return false;
    }

    // Direct access while the tunnel runs; the user's own setting comes back when it stops.
    // A setting that could not be recorded first would be lost to a crash: no tunnel then.
    if (!proxy_.SetDirect()) {
        shared_->log.Append(kProxyNotRecorded);
        reservation.Close();
        bridge_.Stop();
        RemoveConfig();
        return false;
    }
    if (!StartCore(*executable, reservation)) {
        bridge_.Stop();
        RemoveConfig();
        proxy_.PutBack();
        return false;
    }

    std::this_thread::sleep_for(timings_.settle);
    if (!shared_->running.load()) {
        Stop();
        return false;
    }
    switch (core_.Poll()) {
        case os::ChildProcess::Status::Running:
            return true;
        case os::ChildProcess::Status::Exited:
            CoreEnded();
            [[fallthrough]];
        case os::ChildProcess::Status::Failed:
            Stop();
            return false;
    }
    return false;
}

bool XrayController::StartCore(const std::filesystem::path& executable, os::Socket& reservation) {
    auto pipe = os::CreateOutputPipe();
    if (!pipe) return false;
    // The core must be able to take the port now.
    reservation.Close();
    // Should the host end without a stop, the watchdog removes the document with its key.
    auto core = os::ChildProcess::Start(executable, {"run", "-c", ConfigPath().string()},
                                        executable.parent_path(), pipe->write_end, ConfigPath());
    // From here on the core holds the only writer, so the pipe ends when the core does.
    pipe->write_end.Close();
    if (!core) return false;
    core_ = std::move(*core);
    ++session_;
    shared_->running.store(true);

    output_ = std::make_shared<os::PipeReader>(std::move(pipe->read_end), core_.EndWatch());
    auto done = std::make_shared<std::promise<void>>();
    reader_done_ = done->get_future();
    ReaderContext context{shared_, output_, &bridge_, core_.Core(), session_, end_listener_};
    auto thread = start_thread_([context = std::move(context), done] {
        ReadOutput(context);
        done->set_value();
    });
    if (!thread) {
        // A core whose output nobody reads would block once the pipe is full: end it.
        shared_->running.store(false);
        core_.Terminate(timings_.terminate_wait);
        core_ = {};
        output_.reset();
        return false;
    }
    reader_thread_ = std::move(*thread);
    if (!system_.SumInterfaceOctets(baseline_received_, baseline_sent_)) {
        baseline_received_ = baseline_sent_ = 0;
    }
    return true;
}

void XrayController::ReadOutput(const ReaderContext& context) {
    Shared& shared = *context.shared;
    std::array<std::uint8_t, kOutputReadSize> buffer;
    while (true) {
        const long n = context.reader->Read(buffer);
        if (n <= 0) break;
        shared.log.Append(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                           static_cast<std::size_t>(n)));
    }
    shared.log.Finish();
    // A watchdog that was killed left the core's group running, with nobody to end it.
    if (context.reader->SupervisorGone()) os::EndCoreGroup(context.core);
    // Nobody stopped the session: the core ended on its own.
    if (shared.running.exchange(false)) {
        context.bridge->Stop();
        if (context.end_listener) context.end_listener(context.session);
    }
}

bool XrayController::CoreEnded() {
    if (!shared_->running.exchange(false)) return false;
    bridge_.Stop();
    if (end_listener_) end_listener_(session_);
    return true;
}

bool XrayController::EndEndedSession(std::uint64_t session) {
    if (session != session_ || !core_.Valid() || shared_->running.load()) return false;
    Stop();
    return true;
}

void XrayController::Stop() {
    shared_->running.store(false);
    const bool had_core = core_.Valid();
    // Ending the core closes the pipe's only writer, which ends the reader's read.
    if (had_core) {
        core_.Terminate(timings_.terminate_wait);
        core_ = {};
    }
    bridge_.Stop();
    EndOutputReader();
    baseline_received_ = baseline_sent_ = 0;
    // The document holds the WireGuard private key, and every start writes it anew.
    if (had_core) RemoveConfig();
    proxy_.PutBack();
    // A setting that could not be put back stays in the record, where any later holder of the
    // folder puts it back as well.
    claim_.reset();
}

void XrayController::EndOutputReader() {
    if (reader_thread_.joinable()) {
        using namespace std::chrono_literals;
        bool ended = reader_done_.wait_for(timings_.reader_wait) == std::future_status::ready;
        // Something else still holds the pipe open: interrupt the read instead of waiting on it.
        for (int attempt = 0; !ended && attempt < 20; ++attempt) {
            output_->Interrupt();
            ended = reader_done_.wait_for(50ms) == std::future_status::ready;
        }
        if (ended) {
            reader_thread_.join();
        } else {
            reader_thread_.detach();  // it holds only shared state
        }
    }
    output_.reset();
}

bool XrayController::IsConnected() {
    if (!shared_->running.load()) return false;
    switch (core_.Poll()) {
        case os::ChildProcess::Status::Running:
            return true;
        case os::ChildProcess::Status::Exited:
            CoreEnded();
            return false;
        case os::ChildProcess::Status::Failed:
            return false;
    }
    return false;
}

std::string XrayController::TakeLog() {
    return shared_->log.Take();
}

TrafficCounters XrayController::TrafficStats() {
    TrafficCounters counters;
    if (!shared_->running.load()) return counters;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    if (!system_.SumInterfaceOctets(received, sent)) return counters;
    // A wrapped 32-bit counter can fall below its baseline; that direction reports 0.
    counters.downlink = received > baseline_received_ ? received - baseline_received_ : 0;
    counters.uplink = sent > baseline_sent_ ? sent - baseline_sent_ : 0;
    return counters;
}

}  // namespace vantrel::tunnel
