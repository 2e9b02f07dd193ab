#include "tunnel/thread_starter.h"

#include <exception>
#include <utility>

namespace vantrel::tunnel {

std::optional<std::thread> StartThread(std::function<void()> body) noexcept {
    try {
        return std::thread(std::move(body));
    } catch (const std::exception&) {
        return std::nullopt;  // std::system_error: no thread, or no memory for one
    }
}

}  // namespace vantrel::tunnel
