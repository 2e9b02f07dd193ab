// Child processes whose standard output and standard error go into one pipe that the parent
// reads. One implementation per platform: on POSIX the core watchdog (core_watchdog.h) starts
// the program, with an argument array (no shell), as the leader of a process group of its own;
// on Windows CreateProcessW starts it without a console window, in a job object. Neither the
// program nor anything it starts outlives the host.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::tunnel::os {

#ifdef _WIN32
using NativeHandle = void*;  // HANDLE
#else
using NativeHandle = int;  // file descriptor
#endif

// Owns one file or pipe handle and closes it when it goes.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(NativeHandle handle) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& other) noexcept : handle_(other.Release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    NativeHandle Get() const { return handle_; }
    bool Valid() const;
    NativeHandle Release() { return std::exchange(handle_, Invalid()); }
    void Close();

  private:
    NativeHandle handle_ = Invalid();
    static NativeHandle Invalid();
};

// The host keeps the read end; the write end is handed to the child and then closed here, so
// the reader sees the end of the output once the child (the only writer left) has ended.
struct OutputPipe {
    FileHandle read_end;
    FileHandle write_end;
};

std::optional<OutputPipe> CreateOutputPipe();

// Blocks until output arrives. Bytes read, 0 at the end of the output, -1 on failure.
long ReadPipe(const FileHandle& read_end, std::span<std::uint8_t> buffer);

// Reads the host's end of an output pipe on one thread while another thread may interrupt it,
// so that ending a session never waits on a writer that never closes (a grandchild process
// that inherited the pipe, say).
class PipeReader {
  public:
    // `end_watch`, where given, is a handle that becomes readable or ends when the core's
    // supervisor has gone (POSIX: the watchdog's status pipe): Read then returns what is
    // already in the pipe, then 0, even while something still holds the pipe open.
    explicit PipeReader(FileHandle read_end, FileHandle end_watch = {});
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Blocks until output arrives. Bytes read; 0 at the end of the output or once
    // interrupted; -1 on failure. Called from one thread at a time.
    long Read(std::span<std::uint8_t> buffer);

    // Makes the current or next Read return 0. Safe from any thread, repeatedly.
    void Interrupt();

    // Whether a Read returned 0 because the supervisor had gone.
    bool SupervisorGone() const { return supervisor_gone_; }

  private:
    FileHandle read_end_;
    FileHandle end_watch_;
    bool supervisor_gone_ = false;
    std::size_t drained_after_end_ = 0;
#ifdef _WIN32
    std::atomic<bool> interrupted_{false};
    std::mutex mutex_;
    NativeHandle reading_thread_ = nullptr;
#else
    FileHandle wake_read_;
    FileHandle wake_write_;
#endif
};

// The program as it was started: its process group (which it leads, so the group's id is its
// process id) and when it started, which tells it apart from a later process given the same
// id. Empty on Windows, where the job object holds the program.
struct CoreIdentity {
    std::uint32_t group = 0;
    std::uint64_t start_time = 0;
};

// Kills what is left of a program's process group once its watchdog has gone, and the program
// itself should it have left its group; only while the program is still there, since until
// then nobody can have been given its group's id (POSIX; nothing on Windows, where the job
// object ends it). A group that its watchdog already ended is never signalled: its id may be
// a stranger's by now.
void EndCoreGroup(const CoreIdentity& core);

class ChildProcess {
  public:
    enum class Status { Running, Exited, Failed };

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Releases the handles. On Windows the process runs on (until Terminate or the host's end);
    // on POSIX letting go of the lifeline makes the watchdog kill the whole group at once.
    ~ChildProcess();

    // Starts `executable` with `arguments` (after the program name) in `working_folder`; its
    // standard output and standard error go to `output`, its standard input is empty.
    // The child ends with the host process, however the host ends: on POSIX the watchdog, found
    // beside the host's executable, kills the child's group when the host's end of the lifeline
    // closes; on Windows a job object of the host ends it when the host's last handle to the job
    // goes. Fails when the watchdog or the program cannot be started. On POSIX the watchdog
    // removes `remove_when_released` (when not empty) if the host lets go without a stop.
    static std::optional<ChildProcess> Start(
        const std::filesystem::path& executable, const std::vector<std::string>& arguments,
        const std::filesystem::path& working_folder, const FileHandle& output,
        const std::filesystem::path& remove_when_released = {});

    bool Valid() const;
    std::uint32_t Id() const { return id_; }
    // The process group the program leads (POSIX; 0 on Windows, where the job holds it).
    std::uint32_t GroupId() const { return core_.group; }
    const CoreIdentity& Core() const { return core_; }
    // A handle of its own for a PipeReader's end watch: on POSIX a copy of the watchdog's
    // status pipe, which ends when the watchdog does; none on Windows.
    FileHandle EndWatch() const;

    // Whether the process still runs; the exit code once it has ended (on POSIX, 128 + the
    // signal when a signal ended it).
    Status Poll();
    std::optional<int> ExitCode() const { return exit_code_; }

    // Ends the process (exit code 0 where the platform lets us choose it) and waits up to
    // `wait` for it; on POSIX the whole group is asked to end (SIGTERM) and whatever of it
    // has not ended after the wait is killed, then the watchdog is given a bounded time to
    // sweep what the program left (a watchdog that takes longer is killed). A group whose
    // watchdog was killed is killed at once. Never waits without a bound.
    void Terminate(std::chrono::milliseconds wait);

  private:
#ifndef _WIN32
    // Polls until the watchdog has ended or `wait` has passed; true when it has ended.
    bool WaitForEnd(std::chrono::milliseconds wait);
#endif
#ifdef _WIN32
    NativeHandle process_ = nullptr;
    NativeHandle thread_ = nullptr;
#else
    FileHandle lifeline_;  // the write end; the watchdog holds the read end
    FileHandle status_;    // ends when the watchdog does
#endif
    std::uint32_t id_ = 0;  // on POSIX the watchdog's
    CoreIdentity core_;
    std::optional<int> exit_code_;
};

}  // namespace vantrel::tunnel::os
