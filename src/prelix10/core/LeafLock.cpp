#include "prelix10/core/LeafLock.hpp"

#include <pthread.h>

#include <atomic>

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
    static void lockAll() {
        mutex.lock();
        for (LeafLock* lock = newest; lock != nullptr; lock = lock->next_) lock->mutex_.lock();
    }
    static void unlockAll() {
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
    // A child forked while its parent was inside the once-flag runs it again: the flag below keeps it from
    // registering the handler twice (a second prepare step would wait for locks the first holds).
    static constinit std::atomic<bool> registered{false};
    // The once-flag only makes a second caller wait until the handler is in place.
    static constinit std::once_flag once;
    std::call_once(once, [] {
        if (registered.exchange(true)) return;
        ::pthread_atfork(LeafLockRegistry::lockAll, LeafLockRegistry::unlockAll, LeafLockRegistry::unlockAll);
    });
}

}  // namespace LeafLocks
}  // namespace Prelix10
