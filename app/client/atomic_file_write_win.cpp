#include <windows.h>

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

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : DWORD(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return ::FlushFileBuffers(file) != 0;
}

// A fresh file beside the target (CREATE_NEW: never an existing one, never through a link), in
// the folder's inherited per-user access, then moved over the target in one step; the move
// replaces a link that appears meanwhile rather than writing through it.
FileWriteError writeBeside(const std::filesystem::path& target, std::string_view bytes) {
    DWORD code = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; attempt < 16 && code == ERROR_FILE_EXISTS; ++attempt) {
        // A short name of its own: the target's name may already be as long as a name can be.
        const std::wstring temporary =
            (target.parent_path() /
             (L".vantrel-export." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(::GetTickCount64() + attempt) + L".tmp"))
                .wstring();
        HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
