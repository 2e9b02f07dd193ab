#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "core_environment.h"

namespace vantrel::tunnel::os {
namespace {

constexpr DWORD kStillActive = 259;
constexpr DWORD kReadSize = 4095;

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// Plain words go as they are; anything else (paths above all) is quoted, with the backslash and
// quote rules that CommandLineToArgvW undoes.
std::wstring QuoteArgument(const std::wstring& argument) {
    const bool plain =
        !argument.empty() && argument.find_first_not_of(
                                 L"abcdefghijklmnopqrstuvwxyz"
                                 L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.=") == std::wstring::npos;
    if (plain) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// One job for every child of the host, held until the host ends: when the last handle goes
// (the host exits or crashes), the system ends every process in it.
HANDLE HostJob() {
    static const FileHandle job = [] {
        FileHandle created(CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created.Valid() &&
            !SetInformationJobObject(created.Get(), JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits)) {
            created.Close();
        }
        return created;
    }();
    return job.Get();
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), n,
                        nullptr, nullptr);
    return narrow;
}

// The host's environment as far as the core may have it, as a block for CreateProcessW: each
// entry ended by a zero, the block by another.
std::wstring CoreEnvironmentBlock() {
    std::vector<std::string> host_environment;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1)
            host_environment.push_back(Narrow(entry));
        FreeEnvironmentStringsW(strings);
    }
    std::wstring block;
    for (const std::string& entry : CoreEnvironment(host_environment)) {
        block += Widen(entry);
        block += L'\0';
    }
    block += L'\0';
    return block;
}

}  // namespace

NativeHandle FileHandle::Invalid() {
    return nullptr;
}
bool FileHandle::Valid() const {
    return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
}

void FileHandle::Close() {
    if (Valid()) CloseHandle(Release());
    handle_ = Invalid();
}

std::optional<OutputPipe> CreateOutputPipe() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return std::nullopt;
    // Only the write end belongs in the child.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    return OutputPipe{FileHandle(read_end), FileHandle(write_end)};
}

long ReadPipe(const FileHandle& read_end, std::span<std::uint8_t> buffer) {
    DWORD read = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kReadSize));
    if (!ReadFile(read_end.Get(), buffer.data(), size, &read, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<long>(read);
}

// The job object ends the core and everything it started, and the pipe with them: there is
// no supervisor of ours to watch.
PipeReader::PipeReader(FileHandle read_end, FileHandle end_watch)
    : read_end_(std::move(read_end)), end_watch_(std::move(end_watch)) {}

PipeReader::~PipeReader() {
    if (reading_thread_) CloseHandle(reading_thread_);
}

long PipeReader::Read(std::span<std::uint8_t> buffer) {
    {
        std::lock_guard lock(mutex_);
        if (!reading_thread_) {
            reading_thread_ = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
        }
    }
    if (interrupted_.load()) return 0;
    const long n = ReadPipe(read_end_, buffer);
    if (n < 0 && interrupted_.load()) return 0;
    return n;
}

void PipeReader::Interrupt() {
    interrupted_.store(true);
    std::lock_guard lock(mutex_);
    // Ends a ReadFile that is blocked on the pipe; the caller repeats this until the reader
    // is seen to end, which covers a read that had not begun yet.
    if (reading_thread_) CancelSynchronousIo(reading_thread_);
}

void EndCoreGroup(const CoreIdentity&) {}

FileHandle ChildProcess::EndWatch() const {
    return {};
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)),
      thread_(std::exchange(other.thread_, nullptr)),
      id_(std::exchange(other.id_, 0)),
      exit_code_(std::exchange(other.exit_code_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        this->~ChildProcess();
        process_ = std::exchange(other.process_, nullptr);
        thread_ = std::exchange(other.thread_, nullptr);
        id_ = std::exchange(other.id_, 0);
        exit_code_ = std::exchange(other.exit_code_, {});
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (thread_) CloseHandle(thread_);
    if (process_) CloseHandle(process_);
    thread_ = process_ = nullptr;
}

std::optional<ChildProcess> ChildProcess::Start(const std::filesystem::path& executable,
                                                const std::vector<std::string>& arguments,
                                                const std::filesystem::path& working_folder,
                                                const FileHandle& output,
                                                const std::filesystem::path&) {
    std::wstring command_line = L"\"" + executable.wstring() + L"\"";
    for (const std::string& argument : arguments)
        command_line += L" " + QuoteArgument(Widen(argument));

    // An empty standard input, as /dev/null is on POSIX: a core that reads it sees its end at
    // once instead of whatever the host's own input might be.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    FileHandle empty_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = empty_input.Valid() ? empty_input.Get() : nullptr;
    startup.hStdOutput = output.Get();
    startup.hStdError = output.Get();

    PROCESS_INFORMATION info{};
    const std::wstring folder = working_folder.wstring();
    // Suspended until it is in the host's job, so it cannot start anything outside it.
    const HANDLE job = HostJob();
    if (!job) return std::nullopt;
    std::wstring environment = CoreEnvironmentBlock();
    if (!CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), folder.c_str(), &startup, &info)) {
        return std::nullopt;
    }
    ChildProcess child;
    child.process_ = info.hProcess;
    child.thread_ = info.hThread;
    child.id_ = info.dwProcessId;
    if (!AssignProcessToJobObject(job, info.hProcess) || ResumeThread(info.hThread) == DWORD(-1)) {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 5000);
        return std::nullopt;
    }
    return child;
}

bool ChildProcess::Valid() const {
    return process_ != nullptr;
}

ChildProcess::Status ChildProcess::Poll() {
    if (!Valid()) return Status::Failed;
    if (exit_code_) return Status::Exited;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_, &code)) return Status::Failed;
    if (code == kStillActive) return Status::Running;
    exit_code_ = static_cast<int>(code);
    return Status::Exited;
}

void ChildProcess::Terminate(std::chrono::milliseconds wait) {
    if (!Valid()) return;
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, static_cast<DWORD>(wait.count()));
    Poll();
}

}  // namespace vantrel::tunnel::os
