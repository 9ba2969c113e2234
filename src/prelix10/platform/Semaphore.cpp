/*
 * Implements a counting semaphore and a count of outstanding tasks, each a counter guarded by a
 * mutex with one condition variable. Every wait checks the counter first and marks itself blocked
 * (BlockingWait) only when it must actually sleep, so a wait that can return at once never counts
 * as blocking.
 */
#include "prelix10/platform/Semaphore.hpp"

#include "prelix10/platform/DispatchQueue.hpp"

namespace Prelix10 {

void Semaphore::signal() {
    // Notified under the lock: a waiter that returns may destroy the semaphore at once.
    std::lock_guard lock(mutex_);
    ++value_;
    condition_.notify_one();
}

void Semaphore::wait() {
    std::unique_lock lock(mutex_);
    if (value_ <= 0) {
        const BlockingWait blocking;
        condition_.wait(lock, [this] { return value_ > 0; });
    }
    --value_;
}

// Returns false without taking a unit once the deadline passes; a signal that arrives before it is
// taken at once.
bool Semaphore::waitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (value_ <= 0) {
        const BlockingWait blocking;
        if (!condition_.wait_until(lock, deadline, [this] { return value_ > 0; })) return false;
    }
    --value_;
    return true;
}

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::lock_guard lock(mutex_);
    // A leave without a matching enter leaves the count at zero rather than below it, and a count
    // at zero still wakes every waiter.
    if (count_ > 0) --count_;
    if (count_ == 0) condition_.notify_all();
}

void DispatchGroup::wait() {
    std::unique_lock lock(mutex_);
    if (count_ == 0) return;
    const BlockingWait blocking;
    condition_.wait(lock, [this] { return count_ == 0; });
}

bool DispatchGroup::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (count_ == 0) return true;
    const BlockingWait blocking;
    // Deadline::after turns the timeout into one point on the steady clock, so wakeups without a
    // change do not lengthen the total wait.
    return condition_.wait_until(lock, Deadline::after(timeout), [this] { return count_ == 0; });
}

}  // namespace Prelix10
