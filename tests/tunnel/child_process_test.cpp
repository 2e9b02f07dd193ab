#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tunnel/os/child_process.h"

namespace vantrel::tunnel::os {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kProbe = VANTREL_CHILD_PROBE;

struct Started {
    ChildProcess child;
    FileHandle output;
};

Started StartProbe(std::vector<std::string> args,
                   const fs::path& folder = fs::temp_directory_path()) {
    auto pipe = CreateOutputPipe();
    EXPECT_TRUE(pipe);
    auto child = ChildProcess::Start(kProbe, args, folder, pipe->write_end);
    EXPECT_TRUE(child);
    pipe->write_end.Close();  // the child now holds the only writer
    return {std::move(*child), std::move(pipe->read_end)};
}

std::string ReadToEnd(const FileHandle& read_end) {
    std::string text;
    std::uint8_t buffer[4095];
    long n;
    while ((n = ReadPipe(read_end, buffer)) > 0) {
        text.append(reinterpret_cast<char*>(buffer), n);
    }
    // The probe writes in text mode, which means CR LF on Windows.
    std::erase(text, '\r');
    return text;
}

TEST(ChildProcessTest, PassesArgumentsVerbatimAndCapturesBothStreams) {
    const fs::path folder = fs::temp_directory_path() / "vantrel child probe";
    fs::create_directories(folder);
    auto [child, output] = StartProbe(
        {"report", "run", "-c", "C:\\a folder\\config.json", "quote\"d", "$HOME;*"}, folder);
    const std::string text = ReadToEnd(output);  // ends when the child has ended
    EXPECT_EQ(text,
              "arg:run\narg:-c\narg:C:\\a folder\\config.json\narg:quote\"d\narg:$HOME;*\n"
              "cwd:" +
                  fs::canonical(folder).string() + "\nstdin:eof\nstderr line\n");
    child.Terminate(1s);
    EXPECT_EQ(child.Poll(), ChildProcess::Status::Exited);
    EXPECT_EQ(child.ExitCode(), 0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

TEST(ChildProcessTest, ReportsRunningThenTheExitCode) {
    auto [child, output] = StartProbe({"exit", "23"});
    EXPECT_EQ(ReadToEnd(output), "");
    // The pipe closes as the process ends; the exit status follows at once.
    for (int i = 0; i < 200 && child.Poll() == ChildProcess::Status::Running; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(child.Poll(), ChildProcess::Status::Exited);
    EXPECT_EQ(child.ExitCode(), 23);

    auto [sleeper, sleeper_output] = StartProbe({"sleep", "10000"});
    EXPECT_EQ(sleeper.Poll(), ChildProcess::Status::Running);
    EXPECT_FALSE(sleeper.ExitCode());
    sleeper.Terminate(5s);
    EXPECT_EQ(sleeper.Poll(), ChildProcess::Status::Exited);
    EXPECT_EQ(ReadToEnd(sleeper_output), "");
}

TEST(ChildProcessTest, TerminateEndsAProcessThatIgnoresTheRequest) {
    auto [child, output] = StartProbe({"ignore-term", "30000"});
    std::uint8_t ready[16];
    const long n = ReadPipe(output, ready);  // once its handler is in place
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ready), n).substr(0, 5), "ready");
    child.Terminate(200ms);
    EXPECT_EQ(child.Poll(), ChildProcess::Status::Exited);
#ifndef _WIN32
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);  // the request was ignored: it was killed
#endif
}

TEST(ChildProcessTest, MissingExecutableFailsToStart) {
    auto pipe = CreateOutputPipe();
    ASSERT_TRUE(pipe);
    EXPECT_FALSE(ChildProcess::Start(fs::temp_directory_path() / "no-such-program", {},
                                     fs::temp_directory_path(), pipe->write_end));
    ChildProcess none;
    EXPECT_EQ(none.Poll(), ChildProcess::Status::Failed);
    none.Terminate(10ms);  // nothing to end
}

}  // namespace
}  // namespace vantrel::tunnel::os
