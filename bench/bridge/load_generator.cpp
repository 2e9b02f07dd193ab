/*
 * Measures an echo path in a closed loop: Run fills a window of datagrams, and each echo or loss
 * sends one more, which keeps the number in flight constant. A sequence number at the start of
 * each datagram leads from its echo back to its send time. The round-trip times are gathered
 * during the run and turned into percentiles at its end. One socket serves all runs of an object,
 * so each run first empties it of what arrived since the last.
 */
#include "load_generator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vantrel::bench {
namespace {

using Clock = std::chrono::steady_clock;
// Both the time between scans for losses and the longest wait in poll, so losses are noticed even
// when nothing arrives.
constexpr std::chrono::milliseconds kScanPeriod{20};

// Reorders the caller's values, but only as far as needed to find one. The index is cut off, not
// rounded: 10 values at 0.99 give 8.91, so index 8, the second largest.
double Percentile(std::vector<double>& values, double fraction) {
    if (values.empty()) return 0;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(fraction * (values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

}  // namespace

LoadGenerator::LoadGenerator(const char* target_address, std::uint16_t target_port,
                             std::uint16_t local_port) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Asks for 4 MiB so that bursts of echoes fit; the kernel may grant less.
    const int buffer = 4 << 20;
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(local_port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
    local_port_ = ntohs(local.sin_port);

    // Not connected: udptunnel answers from another address than the one it is sent to.
    target_.sin_family = AF_INET;
    target_.sin_port = htons(target_port);
    ::inet_pton(AF_INET, target_address, &target_.sin_addr);
}

LoadGenerator::~LoadGenerator() {
    ::close(socket_);
}

void LoadGenerator::Drain() {
    char scratch[65536];
    while (::recv(socket_, scratch, sizeof scratch, MSG_DONTWAIT) >= 0) {
    }
}

LoadResult LoadGenerator::Run(std::size_t size, std::size_t in_flight,
                              std::chrono::milliseconds duration, std::uint64_t max_completed,
                              std::chrono::milliseconds loss_timeout) {
    Drain();
    // At least eight bytes, so that writing the sequence number stays inside the buffer for
    // smaller sizes too.
    std::vector<char> datagram(std::max<std::size_t>(size, sizeof(std::uint64_t)), 'v');
    std::vector<char> reply(65536);
    std::unordered_map<std::uint64_t, Clock::time_point> outstanding;
    std::vector<double> rtts;
    rtts.reserve(1 << 20);
    LoadResult result;

    auto send_one = [&] {
        const std::uint64_t sequence = next_sequence_++;
        std::memcpy(datagram.data(), &sequence, sizeof sequence);
        // Noted before the send, so the round trip includes the cost of the call.
        outstanding[sequence] = Clock::now();
        ::sendto(socket_, datagram.data(), size, 0, reinterpret_cast<const sockaddr*>(&target_),
                 sizeof target_);
    };

    const auto start = Clock::now();
    const auto end = start + duration;
    for (std::size_t i = 0; i < in_flight; ++i)
        send_one();
    auto last_scan = start;
    // A datagram not back in time is lost; a fresh one takes its place in the window.
    auto replace_lost = [&](Clock::time_point now) {
        last_scan = now;
        // Only counted here and sent after the loop: send_one inserts into the map, and a rehash
        // would invalidate the iterator.
        std::size_t expired = 0;
        for (auto it = outstanding.begin(); it != outstanding.end();) {
            if (now - it->second < loss_timeout) {
                ++it;
                continue;
            }
            it = outstanding.erase(it);
            ++expired;
        }
        result.lost += expired;
        for (std::size_t i = 0; i < expired; ++i)
            send_one();
    };
    while (Clock::now() < end && result.completed < max_completed) {
        const auto now = Clock::now();
        if (now - last_scan >= kScanPeriod) replace_lost(now);
        pollfd fd{socket_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(kScanPeriod.count())) <= 0) continue;
        const ssize_t got = ::recv(socket_, reply.data(), reply.size(), MSG_DONTWAIT);
        // The cast keeps the comparison signed; otherwise the -1 of a failed receive would pass as
        // a huge length.
        if (got < static_cast<ssize_t>(sizeof(std::uint64_t))) continue;
        std::uint64_t sequence;
        std::memcpy(&sequence, reply.data(), sizeof sequence);
        const auto found = outstanding.find(sequence);
        if (found == outstanding.end()) continue;  // late echo of a datagram counted as lost
        rtts.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - found->second).count());
        // Once erased, a duplicate of the same echo finds nothing and is not counted twice.
        outstanding.erase(found);
        ++result.completed;
        send_one();
    }
    // The real time, as max_completed can end a run early. Datagrams still in flight count neither
    // as completed nor as lost.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.datagrams_per_second = static_cast<double>(result.completed) / seconds;
    result.megabytes_per_second = result.datagrams_per_second * static_cast<double>(size) / 1e6;
    result.p50_microseconds = Percentile(rtts, 0.50);
    result.p99_microseconds = Percentile(rtts, 0.99);
    return result;
}

}  // namespace vantrel::bench
