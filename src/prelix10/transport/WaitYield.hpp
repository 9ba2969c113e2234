#pragma once

#include <atomic>

#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10 {

class Log;

// The end of a background exchange that gave way to an operation waiting for the same printer: no failure of
// the printer, and told to nobody. It reads as a timed-out request should it ever reach a caller.
class WaitYielded : public Prelix10Error {
  public:
    WaitYielded();
};

// Lets a background poll give way to the operations of its printer. While a Scope lives on a thread, the
// device waits of that thread (a reply awaited, a status port retried) end with WaitYielded at their next
// step once the scope's count of waiting operations is above zero, so that an operation never waits for a
// poll beyond one such step.
class WaitYield {
  public:
    class Scope {
      public:
        explicit Scope(const std::atomic<int>& waitingOperations);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        const std::atomic<int>* outer_;
    };

    // True when a scope on this thread has an operation waiting.
    static bool requested();
    static void raiseIfRequested(const Log& log);
};

}  // namespace Prelix10
