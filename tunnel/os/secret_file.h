// Files that hold secrets of the current user.
#pragma once

#include <filesystem>
#include <string_view>

namespace vantrel::tunnel {

// Creates the file or replaces its content with `text`, stored with the platform's line ends
// (CR LF on Windows). On POSIX the file is readable by its owner only (0600), also when it
// existed before with a wider mode. False when the file could not be written in full.
bool WritePrivateTextFile(const std::filesystem::path& path, std::string_view text);

}  // namespace vantrel::tunnel
