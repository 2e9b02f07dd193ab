// Where the engine keeps its files.
#pragma once

#include <filesystem>

namespace vantrel::tunnel {

// The folder named by the environment variable VANTREL_DATA_FOLDER when it holds an absolute
// path (for tests and development), else UserDataFolder().
std::filesystem::path DataFolder();

// The user's local application data folder followed by "Vantrel": %LOCALAPPDATA%\Vantrel
// (C:\ProgramData\Vantrel when Windows cannot name it), $XDG_DATA_HOME/Vantrel or
// ~/.local/share/Vantrel elsewhere.
std::filesystem::path UserDataFolder();

// DataFolder() followed by "config.json".
std::filesystem::path ConfigPath();

}  // namespace vantrel::tunnel
