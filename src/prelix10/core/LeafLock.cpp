#include "prelix10/core/LeafLock.hpp"

#include "prelix10/core/ForkHandlers.hpp"

namespace Prelix10 {

// Every leaf lock taken at least once, newest first. Its own lock is held by fork() too, so that a lock
// taken for the first time cannot join (and be taken) between the prepare step and the fork.
struct LeafLockRegistry {
    static inline constinit std::mutex mutex;
    static inline LeafLock* newest = nullptr;

    static void add(LeafLock& lock) {
        std::lock_guard guard(mutex);
        // A child forked after a thread of its parent added the lock, but before that thread's call_once
        // ended, adds it again.
        for (LeafLock* known = newest; known != nullptr; known = known->next_)
            if (known == &lock) return;
        lock.next_ = newest;
        newest = &lock;
    }
    static void lockAll() noexcept {
        mutex.lock();
        for (LeafLock* lock = newest; lock != nullptr; lock = lock->next_) lock->mutex_.lock();
    }
    static void unlockAll() noexcept {
        for (LeafLock* lock = newest; lock != nullptr; lock = lock->next_) lock->mutex_.unlock();
        mutex.unlock();
    }
};

void LeafLock::lock() {
    std::call_once(registered_, [this] {
        LeafLocks::initialize();
        LeafLockRegistry::add(*this);
    });
    mutex_.lock();
}

namespace LeafLocks {

void initialize() {
    ForkHandlers::install(ForkRank::leafLocks, LeafLockRegistry::lockAll, LeafLockRegistry::unlockAll,
                          LeafLockRegistry::unlockAll);
}

namespace {
[[maybe_unused]] const bool kForkHandlers = (initialize(), true);
}  // namespace

}  // namespace LeafLocks
}  // namespace Prelix10
