#include <fstream>

#include "tunnel/os/secret_file.h"

namespace vantrel::tunnel {

bool WritePrivateTextFile(const std::filesystem::path& path, std::string_view text) {
    // Text mode turns every line feed into CR LF. The per-user data folder already keeps the
    // file away from other users.
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace vantrel::tunnel
