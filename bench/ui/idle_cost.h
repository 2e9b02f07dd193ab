// What a process costs while it waits: CPU time, context switches of its main thread (each one
// a wake-up) and of all its threads, and its unique set size (private pages: what it alone
// adds to the machine's memory).
#pragma once

#include <QString>
#include <chrono>
#include <map>

namespace vantrel::bench {

struct SwitchCounters {
    long long main = 0;                    // voluntary + involuntary, main thread
    std::map<QString, long long> threads;  // the same per thread alive at the reading
};

SwitchCounters readSwitchCounters();
// User + system time of all threads, in ms.
double processCpuMs();
// The unique set: Private_Clean + Private_Dirty of /proc/self/smaps_rollup, and its anonymous
// part (Anonymous): the heap and the other pages no file backs. The rest is pages of libraries
// and fonts that no other process maps right now, which another Qt program would share and the
// kernel can drop and read again.
struct UniqueSet {
    double megabytes = 0;
    double anonymousMegabytes = 0;
};
UniqueSet readUniqueSet();

struct IdleCost {
    double cpuMsPerMinute = 0;
    double mainSwitchesPerMinute = 0;
    double allSwitchesPerMinute = 0;
    UniqueSet unique;
};

// Runs the event loop for `duration` with nothing of its own to do (one timer ends the wait)
// and returns what the process spent meanwhile, per minute.
IdleCost measureIdle(std::chrono::milliseconds duration);

}  // namespace vantrel::bench
