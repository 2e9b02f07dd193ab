#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "framing_relay.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs "vantrel-cli session" with its stdin on a pipe held by the test and its stdout in a file.
class SessionCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vantrel-session-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "Vantrel");
        std::ofstream(root_ / "args.json")
            << R"({"vlessUrl": "vless://u@127.0.0.1:443?pbk=K", "wireguard": {"private_key": "k",
                   "address": "10.66.0.2/32", "server_public_key": "p", "relay_address": "127.0.0.1",
                   "relay_port": )"
            << relay_.Port() << "}}";
    }
    void TearDown() override { fs::remove_all(root_); }

    void InstallCore() { fs::copy_file(VANTREL_STANDIN_CORE, root_ / "Vantrel" / "xray"); }

    void Launch() {
        const std::string command =
            "echo $$ > '" + (root_ / "pid").string() + "'; XDG_DATA_HOME='" + root_.string() +
            "' exec '" + VANTREL_CLI_PATH + "' session --args '" + (root_ / "args.json").string() +
            "' > '" + (root_ / "out").string() + "' 2>&1";
        stdin_ = ::popen(command.c_str(), "w");
        ASSERT_NE(stdin_, nullptr);
    }

    bool OutputContains(const std::string& text, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    int Finish() {
        const int status = ::pclose(stdin_);  // closing stdin is the end of input
        stdin_ = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Output() { return ReadAll(root_ / "out"); }
    pid_t Pid() { return static_cast<pid_t>(std::stol(ReadAll(root_ / "pid"))); }

    vantrel::testing::FramingRelay relay_;
    fs::path root_;
    FILE* stdin_ = nullptr;
};

TEST_F(SessionCommandTest, RunsUntilInputEndsAndPrintsTheCoresOutput) {
    InstallCore();
    Launch();
    ASSERT_TRUE(OutputContains("started\n"));
    EXPECT_EQ(Output().rfind("started\n", 0), 0u);  // the first line
    EXPECT_TRUE(OutputContains("[Warning] core: Xray 1.8.24 started"));
    EXPECT_EQ(Finish(), 0);
    EXPECT_NE(Output().find("stopping"), std::string::npos);
}

TEST_F(SessionCommandTest, InterruptStopsTheSession) {
    InstallCore();
    Launch();
    ASSERT_TRUE(OutputContains("started\n"));
    ASSERT_EQ(::kill(Pid(), SIGINT), 0);
    EXPECT_TRUE(OutputContains("stopping"));
    EXPECT_EQ(Finish(), 0);
}

TEST_F(SessionCommandTest, FailedStartExitsWithOne) {
    Launch();  // no core installed
    EXPECT_EQ(Finish(), 1);
    EXPECT_EQ(Output(), "failed\n");
}

}  // namespace
