#pragma once

// Test-only limits on the process's pool of threads: a lower bound for one test, and workers held busy.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/platform/DispatchQueue.hpp"

namespace Prelix10::Testing {

// Lowers the pool's bound for one test, and restores it however the test ends.
struct ThreadLimit {
    explicit ThreadLimit(std::size_t limit) { GlobalQueue::setThreadLimitForTesting(limit); }
    ~ThreadLimit() { GlobalQueue::setThreadLimitForTesting(0); }
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;
};

// For one test: the pool's workers end soon after their last item, and thread starts may be made to fail
// (ThreadStart::failAfterForTesting); both are restored however the test ends.
struct QuickIdlePool {
    QuickIdlePool() { GlobalQueue::setIdleTimeForTesting(std::chrono::milliseconds(20)); }
    ~QuickIdlePool() {
        ThreadStart::failAfterForTesting(-1);
        GlobalQueue::setIdleTimeForTesting(std::chrono::milliseconds(0));
    }
    QuickIdlePool(const QuickIdlePool&) = delete;
    QuickIdlePool& operator=(const QuickIdlePool&) = delete;
};

// Keeps `count` items of the pool running, as a device would hold them (not in a wait the pool knows of),
// until release() or the end of the scope.
class PoolHold {
  public:
    explicit PoolHold(std::size_t count) : gate_(std::make_shared<Gate>()), count_(count) {
        for (std::size_t i = 0; i < count; ++i) {
            GlobalQueue::async([gate = gate_] {
                std::unique_lock lock(gate->mutex);
                ++gate->holding;
                gate->changed.notify_all();
                gate->changed.wait(lock, [&] { return gate->open; });
            });
        }
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    // True once every item runs; false when the bound passed first.
    bool waitUntilHeld(std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        std::unique_lock lock(gate_->mutex);
        return gate_->changed.wait_for(lock, bound, [&] { return gate_->holding == count_; });
    }

    void release() {
        std::lock_guard guard(gate_->mutex);
        gate_->open = true;
        gate_->changed.notify_all();
    }

  private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t holding = 0;
        bool open = false;
    };
    std::shared_ptr<Gate> gate_;  // shared with the items, which may outlive the hold
    std::size_t count_;
};

}  // namespace Prelix10::Testing
