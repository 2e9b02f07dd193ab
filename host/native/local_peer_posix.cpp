#include <sys/socket.h>
#include <unistd.h>

#include "host/native/local_peer.h"

namespace vantrel::host {

// The kernel records the peer's credentials when the connection is made; neither side can
// forge them.
bool LocalPeerIsThisUser(std::intptr_t channel, LocalSide) {
#ifdef SO_PEERCRED
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(channel), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
#else
    uid_t user = 0;
    gid_t group = 0;
    return ::getpeereid(static_cast<int>(channel), &user, &group) == 0 && user == ::geteuid();
#endif
}

}  // namespace vantrel::host
