// Who is at the other end of a local channel: one program per user talks only to itself.
#pragma once

#include <cstdint>

namespace vantrel::host {

enum class LocalSide {
    Server,  // this side listens; the peer is a client that connected
    Client,  // this side connected; the peer is the server
};

// Whether the process at the other end of a connected local socket (POSIX: the socket's
// descriptor) or named pipe (Windows: the pipe's handle) runs as this process's user. False
// when that cannot be told.
bool LocalPeerIsThisUser(std::intptr_t channel, LocalSide side);

}  // namespace vantrel::host
