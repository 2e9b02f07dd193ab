/*
 * Runs a child process with its stdin and stdout on pipes, and measures it from outside through
 * /proc. The constructor sets the process id that the signals, the waits and the /proc paths
 * depend on. Closing stdin is the first request to stop; the destructor then reaps the child, by
 * force if need be.
 */
#include "relay_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vantrel::bench {

RelayProcess::RelayProcess(std::vector<std::string> argv) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. Had the child its own copy of
    // the stdin write end, closing ours would never give it end of file. The dup2 copies on 0 and
    // 1 do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
}

RelayProcess::~RelayProcess() {
    ::close(stdin_);
    if (pid_ > 0) {
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Zero means still running. If the loop above already reaped the child, this call returns
        // -1, so no signal goes to a process id that is no longer ours.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    ::close(stdout_);
}

void RelayProcess::Terminate() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
}

std::string RelayProcess::ReadLine() {
    std::string line;
    char c;
    // Reading single bytes leaves whatever follows the newline in the pipe for the next call. At
    // end of file or on an error the text so far is returned, possibly empty.
    while (::read(stdout_, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

double RelayProcess::CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text;
    std::getline(stat, text);
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // The state letter right after the name is field 3 of the stat line, hence the start. Fields
    // 14 and 15 are user and system time in clock ticks: 150 + 50 ticks at 100 per second give 2.0
    // s.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long RelayProcess::ResidentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace vantrel::bench
