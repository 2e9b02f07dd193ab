#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/native/autostart.h"

namespace vantrel::host {
namespace {

namespace fs = std::filesystem;

// XDG asks that a relative path in the variable be ignored.
std::optional<fs::path> ConfigHome() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return fs::path(config);
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return fs::path(home) / ".config";
    return std::nullopt;
}

std::optional<fs::path> EntryPath() {
    const std::optional<fs::path> config = ConfigHome();
    if (!config) return std::nullopt;
    return *config / "autostart" / "vantrel.desktop";
}

// Inside a quoted argument `"`, '`', '$' and '\' take a backslash; then the value's own escape
// rule doubles every backslash, and '%' is doubled so that it is never a field code.
std::optional<std::string> QuotedExecArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
        } else if (c == '\\') {
            quoted += "\\\\\\";
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    return quoted + '"';
}

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0 || i + length > text.size()) return false;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool WriteEntry(const fs::path& path, const std::string& command) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return false;
    // Written beside and renamed over, so a session starting meanwhile never reads half a file.
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << "[Desktop Entry]\n"
                "Type=Application\n"
                "Name=Vantrel Connect\n"
                "Exec="
             << command
             << "\n"
                "Icon=vantrel\n"
                "Terminal=false\n"
                "X-GNOME-Autostart-enabled=true\n";
        file.close();
        if (!file) {
            fs::remove(partial, error);
            return false;
        }
    }
    fs::rename(partial, path, error);
    if (error) fs::remove(partial, error);
    return !error;
}

}  // namespace

std::optional<std::string> AutostartCommand(std::string_view programPath) {
    const std::optional<std::string> program = QuotedExecArgument(programPath);
    if (!program) return std::nullopt;
    if (programPath.find('%') == std::string_view::npos)
        return *program + ' ' + std::string(kAutostartFlag);
    // The shell runs its first argument after the script ($0), which the launcher has taken
    // through its "%%" expansion; nothing of the path is read as shell text.
    const std::string script = "exec \"$0\" " + std::string(kAutostartFlag);
    return "/bin/sh -c " + *QuotedExecArgument(script) + ' ' + *program;
}

bool AutostartProgramUsable(std::string_view programPath) {
    if (programPath.empty() || programPath.front() != '/' || !IsUtf8(programPath)) return false;
    const std::string path(programPath);
    if (path.find('\0') != std::string::npos) return false;
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool AutostartEnabled() {
    const std::optional<fs::path> path = EntryPath();
    std::error_code error;
    return path && fs::is_regular_file(*path, error);
}

bool SetAutostartEnabled(bool enabled, std::string_view programPath) {
    const std::optional<fs::path> path = EntryPath();
    if (!path) return false;
    if (!enabled) {
        std::error_code error;
        fs::remove(*path, error);
        // No folder where the entry would be: there is no entry either.
        return !error || error == std::errc::not_a_directory;
    }
    if (!AutostartProgramUsable(programPath)) return false;
    const std::optional<std::string> command = AutostartCommand(programPath);
    return command && WriteEntry(*path, *command);
}

}  // namespace vantrel::host
