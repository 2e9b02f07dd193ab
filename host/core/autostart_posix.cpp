/*
 * Turns start at login on and off through a desktop entry in the user's autostart folder. The
 * entry file is the only state: enabling writes it, disabling deletes it, and the query looks for
 * it. All of these find it through the same path lookup, which yields nothing when neither
 * environment variable holds an absolute path, and then both the query and the switch return
 * false.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/core/autostart.h"

namespace vantrel::host {
namespace {

namespace fs = std::filesystem;

// XDG asks that a relative path in the variable be ignored.
std::optional<fs::path> ConfigHome() {
    // An empty variable fails the '/' test too, since its first character is the terminator, and
    // so falls through to HOME.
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
        // Without the cast, bytes of UTF-8 text from 0x80 up would be negative where char is
        // signed, and would be refused as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;
        if (c == '"' || c == '`' || c == '$') {
            // Two backslashes, because reading the value halves them before the quoting is undone:
            // a$b is written as "a\\$b".
            quoted += "\\\\";
        } else if (c == '\\') {
            // Three here plus the character itself make four: quoting turns one backslash into
            // two, and the value's escape rule doubles those.
            quoted += "\\\\\\";
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    return quoted + '"';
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
        // Closed before the test, so that a failure while flushing the last buffered bytes, such
        // as a full disk, is seen as well.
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
    return *program + ' ' + std::string(kAutostartFlag);
}

bool AutostartEnabled() {
    const std::optional<fs::path> path = EntryPath();
    std::error_code error;
    // Only the file's presence counts. Its Exec line is not read, so an entry written for another
    // program path also reads as enabled.
    return path && fs::is_regular_file(*path, error);
}

bool SetAutostartEnabled(bool enabled, std::string_view programPath) {
    const std::optional<fs::path> path = EntryPath();
    if (!path) return false;
    if (!enabled) {
        std::error_code error;
        // Removing a file that does not exist sets no error, so disabling twice succeeds.
        fs::remove(*path, error);
        return !error;
    }
    const std::optional<std::string> command = AutostartCommand(programPath);
    return command && WriteEntry(*path, *command);
}

}  // namespace vantrel::host
