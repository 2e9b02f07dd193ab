/*
 * Measures what the current process spends while its event loop waits. Counters from /proc and the
 * CPU clock are read before and after the wait, and their differences are scaled to one minute.
 * Memory is not a difference: it is read once, after the wait.
 */
#include "idle_cost.h"

#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace vantrel::bench {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name must include its colon and start the line, so "voluntary_ctxt_switches:" does not match
// the "nonvoluntary" line. From "Private_Clean:   120 kB" it returns 120; a missing field or an
// unreadable file gives 0.
long long fieldOf(const QByteArray& text, const QByteArray& name) {
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLongLong();
    return 0;
}

long long switchesOf(const QString& taskDirectory) {
    const QByteArray status = readAll(taskDirectory + QStringLiteral("/status"));
    return fieldOf(status, "voluntary_ctxt_switches:") +
           fieldOf(status, "nonvoluntary_ctxt_switches:");
}

}  // namespace

SwitchCounters readSwitchCounters() {
    SwitchCounters counters;
    // On Linux the main thread's id equals the process id, so getpid() names its task directory.
    counters.main = switchesOf(QStringLiteral("/proc/self/task/%1").arg(getpid()));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        counters.threads[task] = switchesOf(tasks.filePath(task));
    return counters;
}

double processCpuMs() {
    // The kernel's exact figure; /proc's ticks are 10 ms, too coarse for an idle minute.
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) * 1000.0 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

UniqueSet readUniqueSet() {
    // The total and its anonymous part come from one reading, so they describe the same moment.
    const QByteArray rollup = readAll(QStringLiteral("/proc/self/smaps_rollup"));
    const long long kib = fieldOf(rollup, "Private_Clean:") + fieldOf(rollup, "Private_Dirty:");
    return {static_cast<double>(kib) / 1024.0,
            static_cast<double>(fieldOf(rollup, "Anonymous:")) / 1024.0};
}

IdleCost measureIdle(std::chrono::milliseconds duration) {
    // The clock is read inside the /proc readings, so that their own cost is not counted.
    const SwitchCounters before = readSwitchCounters();
    const double cpuBefore = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    // The wait blocks in the event loop and does not poll, since regular polling would itself add
    // context switches to the result.
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpuAfter = processCpuMs();
    // Uses the time that really passed, not the requested duration, as the timer may fire late.
    // With 45 ms of CPU over 30 s, minutes is 0.5 and the result 90 ms per minute.
    const double minutes = static_cast<double>(clock.elapsed()) / 60000.0;
    const SwitchCounters after = readSwitchCounters();
    // A thread that started meanwhile counts from zero; one that ended is not counted.
    long long allSwitches = 0;
    for (const auto& [thread, switches] : after.threads) {
        // Threads are matched by their id as text, the name of the task directory.
        const auto earlier = before.threads.find(thread);
        allSwitches += switches - (earlier == before.threads.end() ? 0 : earlier->second);
    }
    return {(cpuAfter - cpuBefore) / minutes,
            static_cast<double>(after.main - before.main) / minutes,
            static_cast<double>(allSwitches) / minutes, readUniqueSet()};
}

}  // namespace vantrel::bench
