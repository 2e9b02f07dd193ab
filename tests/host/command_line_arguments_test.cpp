// Splitting a wide command line by the shell's quoting rules, and the arguments a started
// probe process really reads, lone surrogates included.
#include "host/win/command_line_arguments.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::host {
namespace {

using Arguments = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::wstring line;
    Arguments arguments;
};

TEST(CommandLineArgumentsTest, SplitsWithTheShellRulesAfterTheProgramName) {
    const SplitCase cases[] = {
        {"Program name only", L"\"C:\\Program Files\\Vantrel\\Vantrel.exe\"", {}},
        {"Plain words", L"Vantrel.exe --log debug", {"--log", "debug"}},
        {"Quoted space", L"Vantrel.exe \"two words\" x", {"two words", "x"}},
        {"Escaped quote", L"Vantrel.exe a\\\"b", {"a\"b"}},
        {"Backslashes before a quote halve",
         L"Vantrel.exe \"C:\\dir\\\\\" next",
         {"C:\\dir\\", "next"}},
        {"Backslashes elsewhere stay", L"Vantrel.exe C:\\a\\\\b", {"C:\\a\\\\b"}},
        {"Empty quoted argument", L"Vantrel.exe \"\" x", {"", "x"}},
        {"Chinese", L"Vantrel.exe \u8fde\u63a5", {"\xE8\xBF\x9E\xE6\x8E\xA5"}},
        {"Lone surrogate keeps its place", L"Vantrel.exe a b\xD800 c", {"a", "", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments);
    }
}

// Starts the probe with a command line of our making and reads back the arguments it got.
class ArgumentsProbe {
  public:
    ArgumentsProbe() {
        wchar_t folder[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, folder);
        output_ = std::wstring(folder) + L"vantrel-arguments-" +
                  std::to_wstring(::GetCurrentProcessId()) + L".txt";
    }
    ~ArgumentsProbe() { ::DeleteFileW(output_.c_str()); }

    // The probe's arguments after the output path, one per line, as hex of their UTF-8 bytes;
    // nothing if it did not end in time.
    std::vector<std::string> Run(const std::wstring& arguments) {
        std::wstring line =
            L"\"" + Widen(VANTREL_ARGUMENTS_PROBE) + L"\" \"" + output_ + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process)) {
            ADD_FAILURE() << "probe did not start: " << ::GetLastError();
            return {};
        }
        const DWORD waited = ::WaitForSingleObject(process.hProcess, 60000);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        if (waited != WAIT_OBJECT_0) {
            ADD_FAILURE() << "probe did not end";
            return {};
        }
        std::ifstream file{std::filesystem::path(output_)};
        std::vector<std::string> lines;
        for (std::string hex; std::getline(file, hex);)
            lines.push_back(hex);
        return lines;
    }

  private:
    static std::wstring Widen(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

    std::wstring output_;
};

TEST(CommandLineArgumentsTest, ReadsTheProcessCommandLine) {
    ArgumentsProbe probe;
    // "q", a lone surrogate, "连" (E8 BF 9E), an empty quoted argument.
    const std::vector<std::string> expected = {"71", "", "e8bf9e", ""};
    EXPECT_EQ(probe.Run(L"q \xDC00 \u8fde \"\""), expected);
}

}  // namespace
}  // namespace vantrel::host
