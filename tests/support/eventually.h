// Waiting for something a child process or an X server does in its own time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kestravo::testing {

// True as soon as condition holds, checked every tenth of a second; false when it still does
// not hold after limit.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace kestravo::testing
