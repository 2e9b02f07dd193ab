/*
 * Binds a loopback listener, polls it, and pairs each accepted client with a fresh connection to
 * the relay. A detached thread then copies bytes both ways until one side ends. Listen must
 * succeed before Serve, which waits on the socket Listen leaves in listener_. Only the accept loop
 * reads the stop flag, so splices already running go on until one of their sockets ends or fails.
 */
#include "tcp_forwarder.h"

#include <array>
#include <chrono>
#include <memory>
#include <thread>

#include "core_log.h"

namespace vantrel::standin {
namespace {

namespace os = tunnel::os;
using namespace std::chrono_literals;

// Copies whatever one side has ready to the other; false once either side is done.
bool Pump(os::NativeSocket from, os::NativeSocket to) {
    std::array<std::uint8_t, 16384> buffer;
    const long n = os::Receive(from, buffer);
    if (n <= 0) return false;
    return os::SendAll(to,
                       std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
}

void Splice(os::Socket client, os::Socket relay) {
    while (true) {
        // One wait covers both directions, so one thread serves the pair. A wait that ends with
        // neither side ready just goes round again, so an idle connection stays open.
        const auto ready = os::WaitReadable(client.Get(), relay.Get(), 1s);
        if (ready.failed) break;
        if (ready.first && !Pump(client.Get(), relay.Get())) break;
        if (ready.second && !Pump(relay.Get(), client.Get())) break;
    }
    // Either side's end shuts both sockets down, so the other direction is not kept half open.
    os::ShutdownBoth(client.Get());
    os::ShutdownBoth(relay.Get());
}

std::string Describe(const os::Endpoint& endpoint) {
    return os::EndpointAddress(endpoint) + ":" + std::to_string(os::EndpointPort(endpoint));
}

}  // namespace

bool TcpForwarder::Listen(std::uint16_t port, std::string& error) {
    listener_ = os::OpenTcpSocket();
    const os::Endpoint endpoint = os::LoopbackEndpoint(port);
    if (!listener_.Valid() || !os::Bind(listener_.Get(), endpoint) ||
        !os::Listen(listener_.Get())) {
        error = "failed to listen TCP on 127.0.0.1:" + std::to_string(port) +
                " > address already in use";
        listener_.Close();
        return false;
    }
    return true;
}

void TcpForwarder::Serve(const std::string& relay_address, std::uint16_t relay_port,
                         const std::atomic<bool>& stop) {
    const auto relay = os::MakeEndpoint(relay_address, relay_port);
    const std::string target = "tcp:" + relay_address + ":" + std::to_string(relay_port);
    while (!stop.load()) {
        // The timeout bounds how long an idle loop takes to notice stop, about 100 ms.
        const auto ready = os::WaitReadable(listener_.Get(), os::kInvalidSocket, 100ms);
        if (ready.failed) break;
        if (!ready.first) continue;
        os::Socket client = os::Accept(listener_.Get());
        if (!client.Valid()) continue;
        const auto peer = os::PeerEndpoint(client.Get());
        const std::string from = peer ? Describe(*peer) : "unknown";

        os::Socket upstream = os::OpenTcpSocket();
        if (!relay || !upstream.Valid() || !os::Connect(upstream.Get(), *relay)) {
            LogLine(Level::Info, "proxy/dokodemo",
                    "failed to dial " + target + " for connection from " + from);
            continue;
        }
        os::EnableKeepAliveAndNoDelay(client.Get());
        os::EnableKeepAliveAndNoDelay(upstream.Get());
        AccessLine("from " + from + " accepted " + target + " [wg-tcp-in -> proxy]");
        // Both sockets move into the thread, so they outlive this pass of the loop.
        std::thread(Splice, std::move(client), std::move(upstream)).detach();
    }
}

}  // namespace vantrel::standin
