// Tells whether the process at the other end of a named pipe runs as this program's user.
#include <windows.h>

#include <vector>

#include "host/native/local_peer.h"
#include "host/native/security_ids_win.h"

namespace vantrel::host {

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
    const std::vector<BYTE> own = UserSidOf(GetCurrentProcess());
    return !own.empty() && UserSidOf(peer.get()) == own;
}

}  // namespace vantrel::host
