#pragma once

#include <atomic>
#include <chrono>

#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10 {

class Log;

// The end of a background exchange that gave way to an operation waiting for the same printer: no failure of
// the printer, and told to nobody. It reads as a timed-out request should it ever reach a caller.
class WaitYielded : public Prelix10Error {
  public:
    WaitYielded();
    // Given way after a failed attempt (a refused status port): that failure is what the wait had met.
    explicit WaitYielded(const Prelix10Error& met) : Prelix10Error(met) {}
};

// Lets a background poll give way to the operations of its printer. While a Scope lives on a thread, the
// device waits of that thread (a reply awaited, a status port retried) end with WaitYielded at their next
// step once the scope's count of waiting operations is above zero and the scope has lived for kGrace: a
// printer that answers finishes its poll (and leaves no reply owed behind it), and an operation never waits
// for a poll beyond the grace and one such step.
class WaitYield {
  public:
    static constexpr std::chrono::milliseconds kGrace{200};

    class Scope {
      public:
        explicit Scope(const std::atomic<int>& waitingOperations);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        friend class WaitYield;
        const std::atomic<int>& waiting_;
        const std::chrono::steady_clock::time_point yieldsFrom_;
        const Scope* outer_;
    };

    // True when the scope on this thread should give way now.
    static bool requested();
    static void raiseIfRequested(const Log& log);
    // The same, after an attempt that failed with `met`, which the WaitYielded then carries.
    static void raiseIfRequested(const Log& log, const Prelix10Error& met);
};

}  // namespace Prelix10
