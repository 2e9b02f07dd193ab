#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <memory>
#include <string>

#include "app/client/atomic_file_write.h"

namespace vantrel::app {
namespace {

FileWriteError errorOf(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return FileWriteError::NoPermission;
        case ERROR_WRITE_PROTECT:
            return FileWriteError::ReadOnlyDisk;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileWriteError::DiskFull;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return FileWriteError::NoFolder;
        case ERROR_FILENAME_EXCED_RANGE:
            return FileWriteError::NameTooLong;
        default:
            return FileWriteError::Other;
    }
}

FileWriteError checkTarget(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        return code == ERROR_FILE_NOT_FOUND ? FileWriteError::None : errorOf(code);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileWriteError::SymbolicLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileWriteError::IsFolder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileWriteError::NotAFile;
    return FileWriteError::None;
}

struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

// An access list for the user alone, shut to what the folder would hand down: the file is the
// user's as a 0600 file is on Linux, wherever it is saved. Empty when the user cannot be told.
std::unique_ptr<void, LocalFreer> ownerOnlyDescriptor() {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return nullptr;
    const std::unique_ptr<void, HandleCloser> token(rawToken);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return nullptr;
    const auto user = std::make_unique<unsigned char[]>(size);
    if (!::GetTokenInformation(token.get(), TokenUser, user.get(), size, &size)) return nullptr;
    wchar_t* rawSid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &rawSid))
        return nullptr;
    const std::unique_ptr<wchar_t, LocalFreer> sid(rawSid);
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid.get()) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return nullptr;
    return std::unique_ptr<void, LocalFreer>(descriptor);
}

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : DWORD(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return ::FlushFileBuffers(file) != 0;
}

// A fresh file beside the target (CREATE_NEW: never an existing one, never through a link),
// for the user alone, then moved over the target in one step (a move keeps the file's access
// list); the move replaces a link that appears meanwhile rather than writing through it.
FileWriteError writeBeside(const std::filesystem::path& target, std::string_view bytes) {
    const std::unique_ptr<void, LocalFreer> descriptor = ownerOnlyDescriptor();
    if (!descriptor) return FileWriteError::Other;
    SECURITY_ATTRIBUTES ownerOnly{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    DWORD code = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; attempt < 16 && code == ERROR_FILE_EXISTS; ++attempt) {
        // A short name of its own: the target's name may already be as long as a name can be.
        const std::wstring temporary =
            (target.parent_path() /
             (L".vantrel-export." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(::GetTickCount64() + attempt) + L".tmp"))
                .wstring();
        HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &ownerOnly, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            code = ::GetLastError();
            continue;
        }
        const bool written = writeAll(file, bytes);
        code = written ? ERROR_SUCCESS : ::GetLastError();
        ::CloseHandle(file);
        if (written && ::MoveFileExW(temporary.c_str(), target.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return FileWriteError::None;
        if (written) code = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return errorOf(code);
    }
    return errorOf(code);
}

}  // namespace

FileWriteError writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    if (path.filename().empty()) return FileWriteError::IsFolder;
    if (const FileWriteError found = checkTarget(path.wstring()); found != FileWriteError::None)
        return found;
    return writeBeside(path, bytes);
}

}  // namespace vantrel::app
