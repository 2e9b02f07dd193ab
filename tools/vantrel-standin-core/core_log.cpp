/*
 * Builds log lines and writes them to standard output, flushing after each so that a reader on a
 * pipe gets it at once. The text is put together before the lock is taken, and one mutex covers
 * the write and flush, so lines from different threads never mix. Time stamps may therefore be
 * slightly out of order.
 */
#include "core_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace vantrel::standin {
namespace {

std::mutex output_mutex;

const char* LevelName(Level level) {
    switch (level) {
        case Level::Debug:
            return "Debug";
        case Level::Info:
            return "Info";
        case Level::Warning:
            return "Warning";
        case Level::Error:
            return "Error";
    }
    return "Info";
}

std::string TimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps only the part below one second: 5.042007 seconds is 5042007
    // microseconds, leaving 42007, printed as ".042007".
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1000000;
    std::tm local{};
#ifdef _WIN32
    // These variants fill the caller's own tm; plain localtime shares one buffer, and this runs
    // outside the lock.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%06lld", static_cast<long long>(micros));
    return text;
}

void Write(const std::string& line) {
    std::lock_guard lock(output_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void LogLine(Level level, std::string_view component, std::string_view text) {
    Write(TimeStamp() + " [" + LevelName(level) + "] " + std::string(component) + ": " +
          std::string(text) + "\n");
}

void AccessLine(std::string_view text) {
    Write(TimeStamp() + " " + std::string(text) + "\n");
}

void PlainLine(std::string_view text) {
    Write(std::string(text) + "\n");
}

// Takes the same mutex as Write, which is not recursive, so it must not be called with that lock
// held.
void FlushLog() {
    std::lock_guard lock(output_mutex);
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace vantrel::standin
