// A relay under test that runs as its own process, so its CPU time and memory can be read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::bench {

class RelayProcess {
  public:
    // Starts `argv` with stdin and stdout as pipes.
    explicit RelayProcess(std::vector<std::string> argv);
    // Closes stdin (which ends `vantrel-cli bridge`) and waits up to 2 s before killing.
    ~RelayProcess();
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Terminate();  // SIGTERM, for relays that do not watch stdin
    std::string ReadLine();
    // User plus system CPU time so far, in seconds.
    double CpuSeconds() const;
    // Resident set size in KiB.
    long ResidentKiB() const;

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

}  // namespace vantrel::bench
