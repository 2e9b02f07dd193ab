// bridge_bench: round trips through the WireGuard bridge (vantrel-cli bridge) against a
// frame-echo server, side by side with (A) a plain UDP echo, the floor every relay pays, and
// (C) Debian's udptunnel client against the same frame-echo server.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "echo_servers.h"
#include "load_generator.h"
#include "relay_process.h"

namespace vantrel::bench {
namespace {

using namespace std::chrono_literals;

struct Options {
    std::string cli = "vantrel-cli";
    int repeats = 5;
    // The length of one trial, not of the whole run. The defaults make 5 repeats x 2 sizes x 2
    // windows x 3 paths = 60 trials, so about a minute, plus 300 ms for each start of udptunnel.
    std::chrono::milliseconds trial = 1000ms;
    std::uint64_t soak = 0;
    std::size_t only_size = 0;       // 0: both sizes
    std::size_t only_in_flight = 0;  // 0: both windows
};

struct Trial {
    LoadResult load;
    double cpu_microseconds_per_round_trip = 0;  // the relay process's; 0 for the floor
};

enum class Path { kPlainEcho, kBridge, kUdptunnel };
// The order in which a repeat measures the paths and in which the table lists them.
constexpr Path kPaths[] = {Path::kPlainEcho, Path::kBridge, Path::kUdptunnel};

const char* Name(Path path) {
    switch (path) {
        case Path::kPlainEcho:
            return "A plain UDP echo";
        case Path::kBridge:
            return "B vantrel bridge";
        case Path::kUdptunnel:
            return "C udptunnel";
    }
    return "";
}

// Binds to port 0 so that the kernel picks a port, reads the number and closes the socket again,
// which leaves the port for udptunnel and its client to bind.
std::uint16_t FreeUdpPort() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Takes a copy because it sorts. An even count gives the mean of the two middle values: 1, 2, 4
// and 10 give 3.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The three paths with their far ends, set up once and measured in turns.
class Bench {
  public:
    explicit Bench(const Options& options)
        : options_(options),
          udptunnel_port_(FreeUdpPort()),
          plain_("127.0.0.1", echo_.Port()),
          // udptunnel listens on any address at its port and sends to the fixed address given
          // to it; this client holds that address and reaches udptunnel through 127.0.0.2.
          through_udptunnel_("127.0.0.2", udptunnel_port_, udptunnel_port_) {}

    // Must succeed before Measure or Soak use the bridge, since both dereference what is set here.
    // The bridge is told the TCP port of the frame echo and prints its own UDP port as its first
    // line; only then can the client for it be built, which is why that member is optional.
    bool Start() {
        bridge_.emplace(std::vector<std::string>{options_.cli, "bridge", "--bind", "127.0.0.1",
                                                 "--forward-port", std::to_string(frames_.Port())});
        const std::string port = bridge_->ReadLine();
        unsigned value = 0;
        // Digits count up to the first other character, so 40001 followed by a line end gives
        // 40001. An empty line is an error, and 0 is refused because nothing can be sent to it.
        if (std::from_chars(port.data(), port.data() + port.size(), value).ec != std::errc() ||
            value == 0) {
            std::fprintf(stderr, "bridge_bench: '%s bridge' did not start\n", options_.cli.c_str());
            return false;
        }
        through_bridge_.emplace("127.0.0.1", static_cast<std::uint16_t>(value));
        return true;
    }

    // Runs one trial on one path. The result is all zeros when udptunnel does not start, and main
    // stores it like the others.
    Trial Measure(Path path, std::size_t size, std::size_t in_flight) {
        // A fresh udptunnel for each trial: frames it left unread in one trial would
        // otherwise be what it answers in the next.
        if (path == Path::kUdptunnel && !StartUdptunnel()) return {};
        // The plain echo runs inside this process, so it has no relay and its CPU figure stays 0.
        RelayProcess* relay = path == Path::kBridge      ? &*bridge_
                              : path == Path::kUdptunnel ? &*udptunnel_
                                                         : nullptr;
        LoadGenerator& client = path == Path::kBridge      ? *through_bridge_
                                : path == Path::kUdptunnel ? through_udptunnel_
                                                           : plain_;
        const double cpu_before = relay ? relay->CpuSeconds() : 0;
        Trial trial;
        trial.load = client.Run(size, in_flight, options_.trial);
        // Without a completed round trip there is nothing to divide by. Otherwise the CPU time
        // used during the trial is shared out: 0.5 s over 50,000 round trips is 10 us each.
        if (relay && trial.load.completed > 0) {
            trial.cpu_microseconds_per_round_trip = (relay->CpuSeconds() - cpu_before) * 1e6 /
                                                    static_cast<double>(trial.load.completed);
        }
        return trial;
    }

    bool StartUdptunnel() {
        // emplace destroys the former RelayProcess before it makes the new one, which is given the
        // same UDP port.
        udptunnel_.emplace(std::vector<std::string>{
            "udptunnel", "-c", "127.0.0.1/" + std::to_string(frames_.Port()),
            "127.0.0.1/" + std::to_string(udptunnel_port_)});
        std::this_thread::sleep_for(300ms);  // until it has connected
        if (udptunnel_->Started()) return true;
        std::fprintf(stderr, "bridge_bench: udptunnel did not start (apt install udptunnel)\n");
        return false;
    }

    // Ten million round trips (or what --soak says) through the bridge, with its memory.
    void Soak() {
        // A tenth of the total, but at least 1 so that the loop advances. Totals that ten does not
        // divide run slightly over: 25 gives steps of 2 and 13 rows, ending at 26.
        const std::uint64_t step = std::max<std::uint64_t>(options_.soak / 10, 1);
        std::printf(
            "\nResident memory of the bridge over %llu round trips (1280 B, 64 in flight)\n",
            static_cast<unsigned long long>(options_.soak));
        std::printf("%14s %10s %12s %8s\n", "round trips", "RSS KiB", "datagrams/s", "lost");
        // The figure to compare the later rows with; the bridge has already served the trials by
        // then.
        std::printf("%14d %10ld\n", 0, bridge_->ResidentKiB());
        for (std::uint64_t done = 0; done < options_.soak; done += step) {
            // The hour is only an upper bound; a step normally ends when its count of round trips
            // is reached.
            const LoadResult load = through_bridge_->Run(1280, 64, 1h, step);
            std::printf("%14llu %10ld %12.0f %8llu\n",
                        static_cast<unsigned long long>(done + load.completed),
                        bridge_->ResidentKiB(), load.datagrams_per_second,
                        static_cast<unsigned long long>(load.lost));
            // Shows each row as soon as it is measured, even when the output goes to a file or a
            // pipe and is buffered in blocks.
            std::fflush(stdout);
        }
    }

  private:
    const Options options_;
    // Members are built in the order declared here, whatever the constructor's list says: echo_
    // has to precede plain_, which takes its port, and udptunnel_port_ has to precede
    // through_udptunnel_. Destruction runs backwards, so the relays and clients go before the
    // servers they talk to.
    UdpEchoServer echo_;
    FrameEchoServer frames_;
    const std::uint16_t udptunnel_port_;
    LoadGenerator plain_;
    LoadGenerator through_udptunnel_;
    std::optional<LoadGenerator> through_bridge_;
    std::optional<RelayProcess> bridge_;
    std::optional<RelayProcess> udptunnel_;
};

// The map is not const because operator[] looks up the paths; a path without trials would gain an
// empty list and print zeros.
void PrintTable(std::size_t size, std::size_t in_flight,
                std::map<Path, std::vector<Trial>>& trials) {
    std::printf("\n%zu-byte datagrams, %zu in flight (medians)\n", size, in_flight);
    std::printf("%-18s %12s %8s %9s %9s %7s %10s %8s %8s\n", "path", "datagrams/s", "MB/s",
                "p50 us", "p99 us", "loss %", "CPU us/rt", "x rate A", "x p50 A");
    // Picks one figure from each trial and takes the median of those. Each column is treated by
    // itself, so the figures in a row may come from different trials.
    auto median = [&](Path path, auto field) {
        std::vector<double> values;
        for (const Trial& trial : trials[path])
            values.push_back(field(trial));
        return Median(values);
    };
    // The floor is worked out before the rows because every row is divided by it; its own row
    // shows 1.00 in both ratio columns.
    const double floor_rate =
        median(Path::kPlainEcho, [](const Trial& t) { return t.load.datagrams_per_second; });
    const double floor_p50 =
        median(Path::kPlainEcho, [](const Trial& t) { return t.load.p50_microseconds; });
    for (Path path : kPaths) {
        const double rate =
            median(path, [](const Trial& t) { return t.load.datagrams_per_second; });
        const double p50 = median(path, [](const Trial& t) { return t.load.p50_microseconds; });
        // Losses are added up over all trials instead of taking a median, which would hide losses
        // that occur in fewer than half of them.
        std::uint64_t lost = 0, completed = 0;
        for (const Trial& trial : trials[path]) {
            lost += trial.load.lost;
            completed += trial.load.completed;
        }
        // With 50 lost and 9,950 completed this gives 0.50 %. The test avoids dividing by zero
        // when nothing was sent or returned.
        const double loss =
            completed + lost ? 100.0 * lost / static_cast<double>(completed + lost) : 0;
        std::printf("%-18s %12.0f %8.2f %9.1f %9.1f %7.2f %10.2f %8.2f %8.2f\n", Name(path), rate,
                    median(path, [](const Trial& t) { return t.load.megabytes_per_second; }), p50,
                    median(path, [](const Trial& t) { return t.load.p99_microseconds; }), loss,
                    median(path, [](const Trial& t) { return t.cpu_microseconds_per_round_trip; }),
                    floor_rate > 0 ? rate / floor_rate : 0, floor_p50 > 0 ? p50 / floor_p50 : 0);
    }
}

bool ParseOptions(int argc, char** argv, Options& options) {
    // Options come in pairs of name and value, so the loop stops before a last name that has no
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--cli") {
            options.cli = value;
        } else if (name == "--repeats") {
            // atoi gives 0 for text that is no number; at least one repeat is run in that case
            // too.
            options.repeats = std::max(1, std::atoi(value));
        } else if (name == "--seconds") {
            // Fractions are kept to the millisecond: 0.25 becomes 250 ms.
            options.trial = std::chrono::milliseconds(static_cast<long>(std::atof(value) * 1000));
        } else if (name == "--size") {
            // Text that is no number gives 0 here, which means both sizes.
            options.only_size = std::strtoull(value, nullptr, 10);
        } else if (name == "--in-flight") {
            options.only_in_flight = std::strtoull(value, nullptr, 10);
        } else if (name == "--soak") {
            options.soak = std::strtoull(value, nullptr, 10);
        } else {
            return false;
        }
    }
    // argc also counts the program's name, so complete pairs make it odd. A lone --soak gives 2,
    // and main prints the usage.
    return argc % 2 == 1;
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
    using namespace vantrel::bench;
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(
            "usage: bridge_bench [--cli PATH] [--repeats N] [--seconds S] [--size BYTES] "
            "[--in-flight N] [--soak COUNT]\n",
            stderr);
        return 2;
    }
    Bench bench(options);
    if (!bench.Start()) return 1;

    std::vector<std::size_t> sizes = {64, 1280};
    std::vector<std::size_t> windows = {1, 64};
    if (options.only_size) sizes = {options.only_size};
    if (options.only_in_flight) windows = {options.only_in_flight};
    // Keyed by size, then by datagrams in flight. The map is sorted, so the default tables come
    // out as 64/1, 64/64, 1280/1 and 1280/64.
    std::map<std::pair<std::size_t, std::size_t>, std::map<Path, std::vector<Trial>>> results;
    // Every repeat runs each configuration once, paths side by side, so drift in the machine's
    // load spreads over all of them.
    for (int repeat = 0; repeat < options.repeats; ++repeat) {
        // Progress goes to stderr, so that redirected standard output holds only the results.
        std::fprintf(stderr, "repeat %d of %d\n", repeat + 1, options.repeats);
        for (std::size_t size : sizes) {
            for (std::size_t in_flight : windows) {
                for (Path path : kPaths) {
                    results[{size, in_flight}][path].push_back(
                        bench.Measure(path, size, in_flight));
                }
            }
        }
    }
    std::printf(
        "Round trips over loopback, %d repeats of %.1f s each; CPU is the relay process's\n",
        options.repeats, options.trial.count() / 1000.0);
    for (auto& [key, trials] : results)
        PrintTable(key.first, key.second, trials);
    // Runs last and on the same bridge process, so its load cannot affect the trials.
    if (options.soak > 0) bench.Soak();
    return 0;
}
