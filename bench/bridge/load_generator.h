// Keeps a number of datagrams in flight towards a UDP echo path and measures what comes back.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>

namespace vantrel::bench {

struct LoadResult {
    double datagrams_per_second = 0;
    double megabytes_per_second = 0;  // payload bytes per direction
    double p50_microseconds = 0;
    double p99_microseconds = 0;
    std::uint64_t completed = 0;
    std::uint64_t lost = 0;
};

// A UDP socket that sends to one address and port and takes the echoes.
class LoadGenerator {
  public:
    // Binds 127.0.0.1 at `local_port` (0: any free port).
    LoadGenerator(const char* target_address, std::uint16_t target_port,
                  std::uint16_t local_port = 0);
    ~LoadGenerator();
    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;

    std::uint16_t LocalPort() const { return local_port_; }

    // Runs for `duration` (or until `max_completed` round trips) with `in_flight` datagrams of
    // `size` bytes outstanding. A datagram not back within `loss_timeout` counts as lost and is
    // replaced.
    LoadResult Run(std::size_t size, std::size_t in_flight, std::chrono::milliseconds duration,
                   std::uint64_t max_completed = ~std::uint64_t{0},
                   std::chrono::milliseconds loss_timeout = std::chrono::milliseconds(200));

  private:
    void Drain();

    int socket_ = -1;
    sockaddr_in target_{};
    std::uint16_t local_port_ = 0;
    std::uint64_t next_sequence_ = 1;  // across runs, so late echoes of a run are ignored
};

}  // namespace vantrel::bench
