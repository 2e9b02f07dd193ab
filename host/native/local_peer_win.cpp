#include <windows.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "host/native/local_peer.h"

namespace vantrel::host {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// The user's security identifier in the token of `process`, as bytes; empty when unknown.
std::vector<BYTE> UserOf(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    const Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const auto* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

}  // namespace

// The process at the other end of the pipe, opened for its token: another user's process does
// not let this one in at all, and one that does must hold the same user.
bool LocalPeerIsThisUser(std::intptr_t channel, LocalSide side) {
    const auto pipe = reinterpret_cast<HANDLE>(channel);
    ULONG peerId = 0;
    const BOOL known = side == LocalSide::Client ? GetNamedPipeServerProcessId(pipe, &peerId)
                                                 : GetNamedPipeClientProcessId(pipe, &peerId);
    if (!known) return false;
    const Handle peer(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peerId));
    if (!peer) return false;
    const std::vector<BYTE> own = UserOf(GetCurrentProcess());
    return !own.empty() && UserOf(peer.get()) == own;
}

}  // namespace vantrel::host
