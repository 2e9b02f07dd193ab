#include "core_environment.h"

#include <algorithm>
#include <cctype>

namespace vantrel::tunnel::os {
namespace {

#ifdef _WIN32
// The system's own folders and names, which programs (Go's runtime among them) need to start,
// resolve names and find certificates; the user's folders; where Xray looks for its data.
constexpr std::string_view kNames[] = {"SystemRoot",
                                       "SystemDrive",
                                       "windir",
                                       "PATH",
                                       "PATHEXT",
                                       "TEMP",
                                       "TMP",
                                       "USERPROFILE",
                                       "LOCALAPPDATA",
                                       "APPDATA",
                                       "ProgramData",
                                       "ProgramFiles",
                                       "COMPUTERNAME",
                                       "USERNAME",
                                       "USERDOMAIN",
                                       "NUMBER_OF_PROCESSORS",
                                       "PROCESSOR_ARCHITECTURE",
                                       "OS",
                                       "XRAY_LOCATION_ASSET",
                                       "XRAY_LOCATION_CONFIG"};
constexpr std::string_view kPrefixes[] = {"VANTREL_STANDIN_"};

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}
#else
// Where programs and the user's files are, the user's language and time zone, where temporary
// files and certificates go, and where Xray looks for its data.
constexpr std::string_view kNames[] = {"PATH",
                                       "HOME",
                                       "USER",
                                       "LOGNAME",
                                       "LANG",
                                       "LANGUAGE",
                                       "TZ",
                                       "TMPDIR",
                                       "SSL_CERT_FILE",
                                       "SSL_CERT_DIR",
                                       "XRAY_LOCATION_ASSET",
                                       "XRAY_LOCATION_CONFIG"};
constexpr std::string_view kPrefixes[] = {"LC_", "VANTREL_STANDIN_"};

bool SameName(std::string_view a, std::string_view b) {
    return a == b;
}
#endif

}  // namespace

bool CoreMayInherit(std::string_view name) {
    if (name.empty()) return false;
    for (std::string_view allowed : kNames) {
        if (SameName(name, allowed)) return true;
    }
    for (std::string_view prefix : kPrefixes) {
        if (name.size() > prefix.size() && SameName(name.substr(0, prefix.size()), prefix))
            return true;
    }
    return false;
}

std::vector<std::string> CoreEnvironment(const std::vector<std::string>& environment) {
    std::vector<std::string> kept;
    for (const std::string& entry : environment) {
        const auto equals = entry.find('=');
        // Windows keeps per-drive folders as "=C:=..."; they have no name and are not passed.
        if (equals == std::string::npos || equals == 0) continue;
        if (CoreMayInherit(std::string_view(entry).substr(0, equals))) kept.push_back(entry);
    }
    return kept;
}

}  // namespace vantrel::tunnel::os
