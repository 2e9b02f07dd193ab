#include "host/win/debug_console.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <iostream>

namespace vantrel::host {
namespace {

// Points a C stream at the console; if the console cannot be opened, shares `fallbackFd`'s
// file instead.
void ReopenOnConsole(FILE* stream, int fallbackFd) {
    FILE* reopened = nullptr;
    if (::freopen_s(&reopened, "CONOUT$", "w", stream) != 0) {
        ::_dup2(::_fileno(stdout), fallbackFd);
    }
}

// A GUI process's C streams start unconnected (no descriptor, or one without a handle); one the
// parent redirected to a file or a pipe is connected and keeps its target.
bool IsUnconnected(FILE* stream) {
    const int fd = ::_fileno(stream);
    return fd < 0 || ::_get_osfhandle(fd) < 0;
}

}  // namespace

void AttachDebugConsole() {
    if (!::AllocConsole()) return;
    ReopenOnConsole(stdout, 1);
    ReopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio();
}

bool AttachParentOrDebugConsole() {
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Attaching alone leaves the C streams of a GUI process writing nowhere.
        if (IsUnconnected(stdout)) ReopenOnConsole(stdout, 1);
        if (IsUnconnected(stderr)) ReopenOnConsole(stderr, 2);
        std::ios::sync_with_stdio();
        return true;
    }
    if (!::IsDebuggerPresent()) return false;
    AttachDebugConsole();
    return ::GetConsoleWindow() != nullptr;
}

}  // namespace vantrel::host
