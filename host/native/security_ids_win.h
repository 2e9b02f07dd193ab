// Users' security identifiers, and owners for the handles and memory Windows hands out with
// them, shared by the checks that decide whom to trust.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vantrel::host {

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};
template <class T>
using LocalMemory = std::unique_ptr<T, LocalFreer>;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// "S-1-5-..." of `sid`, or nothing.
std::optional<std::wstring> SidText(PSID sid);

// The user's security identifier in the token of `process`, as bytes; empty when unknown.
std::vector<BYTE> UserSidOf(HANDLE process);

}  // namespace vantrel::host
