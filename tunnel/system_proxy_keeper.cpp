#include "system_proxy_keeper.h"

#include <fstream>
#include <system_error>

#include "os/secret_file.h"
#include "os/system_paths.h"

namespace vantrel::tunnel {

std::filesystem::path SystemProxyKeeper::RecordPath() {
    return DataFolder() / "proxy-before-tunnel";
}

bool SystemProxyKeeper::SetDirect() {
    if (!remembered_) {
        std::optional<std::string> setting = system_.ReadSystemProxy();
        if (!setting) return true;
        // Written before the change, so that a crash between the two loses nothing.
        if (!WritePrivateTextFile(RecordPath(), *setting)) return false;
        remembered_ = std::move(setting);
    }
    system_.ResetSystemProxy();
    return true;
}

void SystemProxyKeeper::PutBack() {
    // A setting that could not be put back now (a hung session bus) is tried again at the
    // next stop, or by the next start of the program.
    if (remembered_ && system_.RestoreSystemProxy(*remembered_)) Forget();
}

void SystemProxyKeeper::PutBackLeftOver() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(RecordPath(), error)) return;
    std::string setting(kRecordLimit + 1, '\0');
    {
        // Closed before the file is removed: Windows removes no open file.
        std::ifstream in(RecordPath(), std::ios::binary);
        in.read(setting.data(), static_cast<std::streamsize>(setting.size()));
        setting.resize(static_cast<std::size_t>(in.gcount()));
    }
    const bool too_large = setting.size() > kRecordLimit;
    while (!setting.empty() && (setting.back() == '\n' || setting.back() == '\r'))
        setting.pop_back();
    // More than a record holds, or text that is not a setting: nothing of ours to put back.
    if (too_large || !system_.IsSystemProxySetting(setting)) {
        Forget();
        return;
    }
    remembered_ = std::move(setting);
    PutBack();
}

void SystemProxyKeeper::Forget() {
    remembered_.reset();
    std::error_code error;
    std::filesystem::remove(RecordPath(), error);
}

}  // namespace vantrel::tunnel
