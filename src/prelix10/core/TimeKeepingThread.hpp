#pragma once

namespace Prelix10 {

// The threads the library keeps time with (the timer's, the reactor's, a monitor's pass): every deadline,
// lookup and poll of the process waits for them, so no application code may run there. Each marks itself
// for as long as it serves; the question costs a read of a thread-local flag.
namespace TimeKeepingThread {

// Marks the calling thread for the scope's lifetime (scopes nest).
class Scope {
  public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    bool outer_;
};

// True on a thread inside a Scope.
bool isCurrent();

// Work that a thread keeping time could hand to no other thread (the process can make none now, and the
// library has none busy) waits for the library's next thread. The timer's thread may hold the last task the
// process can make: it then leaves as soon as it has no deadline left to keep, and on its way out, no longer
// keeping time, runs that work (runStranded). The layer that leaves such work registers how it is run, once,
// at load; the timer registers how it is woken.
void setStrandedRunner(void (*runner)()) noexcept;
void setStrandedWaker(void (*waker)()) noexcept;
// Says that such work waits (wakes the timer's thread).
void noteStranded();
bool hasStranded() noexcept;
// On a thread that no longer keeps time: runs the work left so.
void runStranded();

}  // namespace TimeKeepingThread
}  // namespace Prelix10
