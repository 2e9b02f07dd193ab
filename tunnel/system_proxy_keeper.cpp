#include "system_proxy_keeper.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "os/secret_file.h"
#include "os/system_paths.h"

namespace vantrel::tunnel {

std::filesystem::path SystemProxyKeeper::RecordPath() {
    return DataFolder() / "proxy-before-tunnel";
}

void SystemProxyKeeper::SetDirect() {
    if (!remembered_) {
        remembered_ = system_.ReadSystemProxy();
        if (!remembered_) return;
        // Written before the change, so that a crash between the two loses nothing.
        WritePrivateTextFile(RecordPath(), *remembered_);
    }
    system_.ResetSystemProxy();
}

void SystemProxyKeeper::PutBack() {
    // A setting that could not be put back now (a hung session bus) is tried again at the
    // next stop, or by the next start of the program.
    if (remembered_ && system_.RestoreSystemProxy(*remembered_)) Forget();
}

void SystemProxyKeeper::PutBackLeftOver() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(RecordPath(), error)) return;
    std::string setting;
    {
        // Closed before the file is removed: Windows removes no open file.
        std::ifstream in(RecordPath(), std::ios::binary);
        setting.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    while (!setting.empty() && (setting.back() == '\n' || setting.back() == '\r'))
        setting.pop_back();
    // Text that is not a setting is refused by the restore and simply dropped.
    system_.RestoreSystemProxy(setting);
    Forget();
}

void SystemProxyKeeper::Forget() {
    remembered_.reset();
    std::error_code error;
    std::filesystem::remove(RecordPath(), error);
}

}  // namespace vantrel::tunnel
