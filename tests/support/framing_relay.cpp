/*
 * One background thread serves one current connection at a time. The constructor binds to a port
 * the system picks, records it, then starts the thread; Run gathers received bytes in pending and
 * answers each complete frame found there. The destructor sets stop_, which the loop checks
 * between waits of up to 20 ms, and joins.
 */
#include "framing_relay.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace vantrel::testing {

namespace os = tunnel::os;
using namespace std::chrono_literals;

FramingRelay::FramingRelay() : listener_(os::OpenTcpSocket()) {
    if (listener_.Valid() && os::Bind(listener_.Get(), os::LoopbackEndpoint(0)) &&
        os::Listen(listener_.Get())) {
        const auto local = os::LocalEndpoint(listener_.Get());
        port_ = local ? os::EndpointPort(*local) : 0;
    }
    thread_ = std::thread([this] { Run(); });
}

FramingRelay::~FramingRelay() {
    stop_ = true;
    thread_.join();
}

void FramingRelay::Run() {
    os::Socket connection;
    std::vector<std::uint8_t> pending;
    std::uint8_t buffer[70000];
    while (!stop_) {
        const auto ready = os::WaitReadable(listener_.Get(), connection.Get(), 20ms);
        if (ready.failed) break;
        if (ready.first) {
            connection = os::Accept(listener_.Get());  // a newer connection replaces the old
            pending.clear();
            ++connections_;
        }
        if (!ready.second || !connection.Valid()) continue;
        const long n = os::Receive(connection.Get(), buffer);
        if (n <= 0) {
            connection.Close();
            continue;
        }
        pending.insert(pending.end(), buffer, buffer + n);
        while (pending.size() >= 2) {
            // The bytes 01 2C give 300, so the frame is complete once pending holds 302 bytes;
            // until then the partial frame stays for the next read.
            const std::size_t length = (pending[0] << 8) | pending[1];
            if (pending.size() < 2 + length) break;
            if (length > 0) {
                std::vector<std::uint8_t> reply(pending.begin(), pending.begin() + 2 + length);
                // Reversal starts after the two length bytes, so the reply keeps a valid header.
                std::reverse(reply.begin() + 2, reply.end());
                os::SendAll(connection.Get(), reply);
            }
            pending.erase(pending.begin(), pending.begin() + 2 + length);
        }
    }
}

}  // namespace vantrel::testing
