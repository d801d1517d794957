#pragma once
// Waiting in tests for a condition rather than for a fixed time.

#include <chrono>
#include <functional>
#include <thread>

namespace peers {

// Checks `done` every `step` until it holds or `timeout` has passed (it is
// checked once more at the end); whether it held. `done` may do a round of
// work first, such as delivering the engine's events.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const bool last_round = std::chrono::steady_clock::now() >= end;
        if (done()) return true;
        if (last_round) return false;
        std::this_thread::sleep_for(step);
    }
}

}  // namespace peers
