// Runs `vantrel-cli bridge` as a child process, as outside checks do.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_peers.h"

// Runs the command-line binary as a child and drives it through its standard streams. One test
// reads the printed port, passes a datagram and its reply between a UDP peer and a TCP listener,
// then closes the child's stdin and expects exit status 0. The other gives a bind address that
// should fail and checks the exit status and the stderr text.
extern char** environ;

namespace vantrel::tools {
namespace {

using namespace vantrel::testing;

// The child's stdin, stdout and stderr are pipes held here.
class CliProcess {
  public:
    explicit CliProcess(std::vector<std::string> args) {
        int in[2], out[2], err[2];
        // O_CLOEXEC keeps the parent's pipe ends out of the child. If the child inherited the
        // write end of its own stdin, it would never see end of file. The dup2 copies on 0, 1 and
        // 2 do not carry the flag, so they survive exec.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        args.insert(args.begin(), VANTREL_CLI_PATH);
        // These pointers refer into args, so they are collected only after the insert, which may
        // move the strings.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, VANTREL_CLI_PATH, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }

    ~CliProcess() {
        CloseStdin();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(stdout_);
        ::close(stderr_);
    }

    bool Started() const { return pid_ > 0; }

    std::string ReadLine() {
        std::string line;
        char c;
        // Reading one byte at a time leaves everything after the newline in the pipe. End of file
        // also ends the line, so the result may be empty.
        while (::read(stdout_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    std::string ReadAllStderr() {
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = ::read(stderr_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, got);
        return text;
    }

    void CloseStdin() {
        if (stdin_ >= 0) ::close(stdin_);
        // The destructor calls this again, and -1 stops a second close from hitting a reused
        // descriptor.
        stdin_ = -1;
    }

    // The exit status, or -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        // Once reaped, the pid may be reused, so clearing it keeps the destructor from killing
        // another process.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
};

TEST(BridgeCommandTest, PrintsItsPortRelaysAndEndsWithStdin) {
    TcpListener server;
    CliProcess cli(
        {"bridge", "--bind", "127.0.0.1", "--forward-port", std::to_string(server.Port())});
    ASSERT_TRUE(cli.Started());
    const int port = std::stoi(cli.ReadLine());
    ASSERT_GT(port, 0);

    auto connection = server.Accept();
    ASSERT_TRUE(connection);
    UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(static_cast<std::uint16_t>(port), ToBytes("ping")));
    // Six bytes are the four of "ping" plus two of framing.
    EXPECT_EQ(connection->ReadExactly(6), Frame("ping"));
    ASSERT_TRUE(connection->Write(Frame("pong")));
    EXPECT_EQ(peer.Receive(), ToBytes("pong"));

    cli.CloseStdin();
    EXPECT_EQ(cli.Wait(), 0);
    EXPECT_TRUE(connection->ClosedWithin(2s));
}

TEST(BridgeCommandTest, FailsWithAMessageWhenTheBridgeCannotStart) {
    CliProcess cli({"bridge", "--bind", "192.0.2.1", "--forward-port", "9"});
    ASSERT_TRUE(cli.Started());
    EXPECT_EQ(cli.Wait(), 1);
    // Text written before the exit stays in the pipe, so it can be read after Wait.
    EXPECT_NE(cli.ReadAllStderr().find("cannot start"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::tools
