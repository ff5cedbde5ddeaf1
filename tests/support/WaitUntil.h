#pragma once
// Waits for a state another thread brings about: returns as soon as the
// condition holds, false once the limit passed. The limit only keeps a
// broken test from hanging; no test relies on how long anything takes.
#include <chrono>
#include <functional>
#include <thread>

namespace lumora::test {

inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace lumora::test
