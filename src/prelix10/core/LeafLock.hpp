#pragma once

#include <mutex>

namespace Prelix10 {

// A process-wide lock held only for moments around a few fields: no other lock is taken, no log line is
// written and no code of the application runs while it is held (a leaf). fork() holds every such lock from
// its prepare step until it returns, in the parent and in the child, so a child never finds one held by a
// thread it does not have, nor the fields under it half-changed.
//
// Its constructor is constant, so a namespace-scope or function-local LeafLock needs no initialisation at run
// time (none that a fork could catch half done) and is never destroyed (threads may take it at exit).
class LeafLock {
  public:
    constexpr LeafLock() noexcept = default;
    LeafLock(const LeafLock&) = delete;
    LeafLock& operator=(const LeafLock&) = delete;

    void lock();
    void unlock() { mutex_.unlock(); }

  private:
    friend struct LeafLockRegistry;
    std::mutex mutex_;
    std::once_flag registered_;
    LeafLock* next_ = nullptr;
};

namespace LeafLocks {

// Installs the fork handler of the leaf locks (done at load; calling it again changes nothing). Fork takes
// the leaf locks last (ForkRank::leafLocks), as their holders do.
void initialize();

}  // namespace LeafLocks
}  // namespace Prelix10
