// vantrel-cli session: one tunnel session from a file of connect arguments, printing the
// core's output each second, until input ends, a signal comes or the core ends.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "cli_support.h"
#include "commands.h"
#include "tunnel/thread_starter.h"
#include "tunnel/tunnel_request.h"
#include "tunnel/xray_controller.h"

namespace vantrel::tools {
namespace {

using namespace std::chrono_literals;

std::atomic<bool> end_requested{false};

extern "C" void RequestEnd(int) {
    end_requested.store(true);
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "vantrel-cli session: %s\n", message.c_str());
    return 2;
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

#ifdef SIGHUP
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
#else
constexpr int kEndingSignals[] = {SIGINT, SIGTERM};  // Windows has no hang-up signal
#endif

}  // namespace

int RunSession(Args args) {
    if (args.size() != 2 || args[0] != "--args") return Usage("usage: session --args FILE");
    std::string error;
    const auto arguments = ReadArgumentsFile(std::string(args[1]), error);
    if (!arguments) return Usage(error);
    const auto request = tunnel::TunnelRequest::FromConnectArguments(*arguments);

    // Whoever ends the session (a terminal, a service manager, a closed session) gets the
    // tunnel stopped in order.
    for (int signal : kEndingSignals)
        std::signal(signal, RequestEnd);
    tunnel::XrayController controller;
    // A core that ends by itself ends the session, which then puts back what it changed.
    std::atomic<bool> core_ended{false};
    controller.SetEndListener([&core_ended](std::uint64_t) {
        core_ended.store(true);
        end_requested.store(true);
    });
    // What a crashed session left (the user's proxy setting, a configuration with its key) is
    // put right first; a running program's session in the same folder is left alone.
    controller.CleanUpAfterEarlierRun();
    if (!request.IsComplete() || !controller.Start(request)) {
        Print("failed\n");
        Print(controller.TakeLog());
        return 1;
    }
    Print("started\n");

    // The reader may stay blocked on stdin after a signal; the process ends regardless. At a
    // thread limit the session still ends on a signal.
    if (auto input_watch = tunnel::StartThread([] {
            WaitForEndOfInput();
            end_requested.store(true);
        })) {
        input_watch->detach();
    }

    auto next_print = std::chrono::steady_clock::now() + 1s;
    while (!end_requested.load()) {
        std::this_thread::sleep_for(50ms);
        if (std::chrono::steady_clock::now() >= next_print) {
            Print(controller.TakeLog());
            next_print += 1s;
        }
    }
    controller.Stop();
    Print(controller.TakeLog());
    if (core_ended.load()) {
        Print("ended\n");
        return 1;
    }
    return 0;
}

}  // namespace vantrel::tools
