// Starts the engine's own threads. The system may refuse one more thread (a process limit,
// say); here that is an empty result, never an exception, so that each caller can report it as
// its ordinary failure. Tests hand in a starter that refuses.
#pragma once

#include <functional>
#include <optional>
#include <thread>

namespace vantrel::tunnel {

using ThreadStarter = std::function<std::optional<std::thread>(std::function<void()> body)>;

// Runs `body` on a new system thread; empty when the system cannot create one.
std::optional<std::thread> StartThread(std::function<void()> body) noexcept;

}  // namespace vantrel::tunnel
