// A child process for the process tests. Modes:
//   report ARG...   prints each argument, the working folder and what stdin holds, to stdout
//                   and one line to stderr; exits 0
//   exit N          exits with code N at once
//   sleep MS        sleeps, then exits 0
//   ignore-term MS  ignores SIGTERM (where there is one), prints "ready" and sleeps
//   env             prints the name of each variable of its environment, one a line; exits 0
//   hide MS         ignores SIGTERM, moves into the process group of a child of its own (which
//                   sleeps as long), prints "hidden CHILD SELF" and sleeps (not on Windows)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (mode == "report") {
        for (int i = 2; i < argc; ++i)
            std::printf("arg:%s\n", argv[i]);
        std::printf("cwd:%s\n", std::filesystem::current_path().string().c_str());
        std::string input;
        std::getline(std::cin, input);
        std::printf("stdin:%s%s\n", std::cin.eof() ? "eof" : "data", input.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "stderr line\n");
        return 0;
    }
    if (mode == "env") {
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            std::printf("%s\n", text.substr(0, text.find('=')).c_str());
        }
        return 0;
    }
    if (argc < 3) return 2;
    const int number = std::atoi(argv[2]);
    if (mode == "exit") return number;
#ifndef _WIN32
    if (mode == "hide") {
        std::signal(SIGTERM, SIG_IGN);
        const pid_t keeper = ::fork();
        if (keeper == 0) {
            ::setpgid(0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(number));
            std::_Exit(0);
        }
        if (keeper < 0 || ::setpgid(keeper, keeper) != 0 || ::setpgid(0, keeper) != 0) return 3;
        std::printf("hidden %d %d\n", static_cast<int>(keeper), static_cast<int>(::getpid()));
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(number));
        return 0;
    }
#endif
    if (mode == "ignore-term") {
#ifdef SIGTERM
        std::signal(SIGTERM, SIG_IGN);
#endif
        std::printf("ready\n");
        std::fflush(stdout);
    }
    if (mode == "sleep" || mode == "ignore-term") {
        std::this_thread::sleep_for(std::chrono::milliseconds(number));
        return 0;
    }
    return 2;
}
