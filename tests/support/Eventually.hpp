#pragma once

// A bounded wait for a condition that the test cannot wait on as an event (a count kept by a double, the
// state of an object): it is looked at every few milliseconds until it holds or the limit has passed.

#include <chrono>
#include <functional>
#include <thread>

namespace Prelix10::Testing {

// Waits (bounded) until the condition holds.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

}  // namespace Prelix10::Testing
