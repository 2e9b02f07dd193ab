// The user check of the one-instance channel against real local channels of this process: a
// socket pair on POSIX, a named pipe on Windows (under wine for the Windows build). Another
// user's end is tested with the channel itself, in single_instance_test.cpp.
#include "host/native/local_peer.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vantrel::host {
namespace {

#ifdef _WIN32

TEST(LocalPeerTest, BothEndsOfThisUsersPipeAreThisUser) {
    const wchar_t* name = L"\\\\.\\pipe\\vantrel-local-peer-test";
    const HANDLE server =
        CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const HANDLE client =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(LocalPeerIsThisUser(reinterpret_cast<std::intptr_t>(server), LocalSide::Server));
    EXPECT_TRUE(LocalPeerIsThisUser(reinterpret_cast<std::intptr_t>(client), LocalSide::Client));
    // Not a pipe: nothing can be told.
    EXPECT_FALSE(LocalPeerIsThisUser(0, LocalSide::Client));
    CloseHandle(client);
    CloseHandle(server);
}

#else

TEST(LocalPeerTest, BothEndsOfThisUsersSocketAreThisUser) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    EXPECT_TRUE(LocalPeerIsThisUser(ends[0], LocalSide::Server));
    EXPECT_TRUE(LocalPeerIsThisUser(ends[1], LocalSide::Client));
    ::close(ends[0]);
    ::close(ends[1]);
    // Not a socket: nothing can be told.
    EXPECT_FALSE(LocalPeerIsThisUser(-1, LocalSide::Client));
}

#endif

}  // namespace
}  // namespace vantrel::host
