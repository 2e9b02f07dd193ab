// log_bench: the UI thread's cost of one engine log poll. Each poll turns 64 KiB of core
// output (as the channel delivers it, UTF-8) into entries and adds them to a full 300-entry
// log that a log page is watching, row signals included. Prints the median, p99 and worst time
// per poll, and the resident memory before and after.
//   log_bench [--polls N (10000)] [--bytes B (65536)]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/client/log_entry.h"
#include "app/client/log_model.h"
#include "app/client/log_page_state.h"

namespace {

using namespace vantrel::app;

// Lines in the shapes a busy core writes: mostly access lines, some warnings and debug lines.
std::string coreOutput(std::size_t bytes) {
    static const char* hosts[] = {"www.example.com",   "api.github.com",       "cdn.jsdelivr.net",
                                  "fonts.gstatic.com", "update.microsoft.com", "10.0.91.21"};
    std::string text;
    for (unsigned n = 0; text.size() < bytes; ++n) {
        char line[256];
        const char* host = hosts[n % std::size(hosts)];
        if (n % 17 == 0) {
            std::snprintf(line, sizeof line,
                          "2026/12/15 07:%02u:%02u.%06u [Warning] [%u] app/dispatcher: default "
                          "route for tcp:%s:443\n",
                          n % 60, n % 60, n * 7919 % 1000000, 1000000 + n, host);
        } else if (n % 23 == 0) {
            std::snprintf(line, sizeof line,
                          "2026/12/15 07:%02u:%02u.%06u [Debug] [%u] proxy/wireguard: sending "
                          "%u bytes\n",
                          n % 60, n % 60, n * 7919 % 1000000, 1000000 + n, 148 + n % 1200);
        } else {
            std::snprintf(line, sizeof line,
                          "2026/12/15 07:%02u:%02u.%06u from 127.0.0.1:%u accepted tcp:%s:443 "
                          "[tun-in >> proxy]\n",
                          n % 60, n % 60, n * 7919 % 1000000, 40000 + n % 20000, host);
        }
        text += line;
    }
    text.resize(bytes);
    return text;
}

long residentKiB() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : -1;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * (values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int polls = 10000;
    std::size_t bytes = 64 * 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--polls") polls = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--bytes") bytes = static_cast<std::size_t>(std::atol(argv[i + 1]));
    }

    const std::string output = coreOutput(bytes);
    LogModel log;
    LogPageState page(log);
    page.setPageIndex(0);
    long rowsTouched = 0;
    QObject::connect(
        &log, &QAbstractItemModel::rowsInserted,
        [&](const QModelIndex&, int first, int last) { rowsTouched += last - first + 1; });
    log.append(entriesFromEngineText(QString::fromStdString(output), QDateTime::currentDateTime(),
                                     LogModel::kMaxEntries));

    std::vector<double> times;
    times.reserve(polls);
    long memoryAfterWarmUp = 0;
    QElapsedTimer clock;
    for (int poll = 0; poll < polls; ++poll) {
        if (poll == polls / 10) memoryAfterWarmUp = residentKiB();
        clock.start();
        // What one poll does on the UI thread once the engine's reply is in.
        const QString text = QString::fromStdString(output);
        log.append(
            entriesFromEngineText(text, QDateTime::currentDateTime(), LogModel::kMaxEntries));
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }

    std::printf("log_bench: %d polls of %zu bytes (%lld lines each) into a %d-entry log\n", polls,
                bytes, static_cast<long long>(std::count(output.begin(), output.end(), '\n')),
                log.count());
    std::printf("  per poll: median %.3f ms, p99 %.3f ms, worst %.3f ms (goal: at most 5 ms)\n",
                percentile(times, 0.5), percentile(times, 0.99), percentile(times, 1.0));
    std::printf("  resident memory: %ld KiB after 10 %% of the polls, %ld KiB at the end\n",
                memoryAfterWarmUp, residentKiB());
    std::printf("  rows inserted per poll: %ld; page shows %d rows of %d pages\n",
                rowsTouched / (polls + 1), page.rowCount(), page.totalPages());
    return 0;
}
