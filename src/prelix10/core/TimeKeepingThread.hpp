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

}  // namespace TimeKeepingThread
}  // namespace Prelix10
