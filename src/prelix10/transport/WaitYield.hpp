#pragma once

#include <atomic>
#include <chrono>
#include <optional>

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
    // Whether the wait that gave way was for the acknowledgement of a message handed over whole: the device
    // has it, and answers it as any other.
    bool messageHandedOver() const noexcept { return messageHandedOver_; }
    static WaitYielded afterMessageHandedOver() {
        WaitYielded yielded;
        yielded.messageHandedOver_ = true;
        return yielded;
    }

  private:
    bool messageHandedOver_ = false;
};

// Lets a background poll give way to the operations of its printer. While a Scope lives on a thread, the
// device waits of that thread (a reply awaited, a status port retried) end with WaitYielded at their next
// step once the scope's count of waiting operations is above zero and the scope has lived for kGrace: a
// printer that answers finishes its poll (and leaves no reply owed behind it), and an operation never waits
// for a poll beyond the grace and one such step.
class WaitYield {
  public:
    static constexpr std::chrono::milliseconds kGrace{200};

    // What the scope of a thread asks, taken along to a worker that waits on that thread's behalf while the
    // thread waits for it (the scope, and the count it watches, outlive the worker's wait).
    class Scope;
    struct Carried {
        const std::atomic<int>* waiting;
        std::chrono::steady_clock::time_point yieldsFrom;
        const Scope* origin;
    };

    class Scope {
      public:
        explicit Scope(const std::atomic<int>& waitingOperations);
        // On the worker: the waits of this thread give way as the carried scope asks; none, and they do not
        // give way at all (nor for an outer scope of this thread).
        explicit Scope(const std::optional<Carried>& carried);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        friend class WaitYield;
        const std::atomic<int>* waiting_;
        const std::chrono::steady_clock::time_point yieldsFrom_;
        // The scope a carried one was taken from (else this one), and whether a wait made for it gave way.
        const Scope* origin_;
        mutable std::atomic<bool> gaveWay_{false};
        mutable std::atomic<bool> messageHandedOver_{false};
        const Scope* outer_;
    };

    // True when the scope on this thread should give way now.
    static bool requested();
    // The scope on this thread, to be carried to a worker; none without one.
    static std::optional<Carried> carried();
    static void raiseIfRequested(const Log& log);
    // Raises WaitYielded now, and tells the scope the wait was made for; for a wait that found requested()
    // true.
    [[noreturn]] static void giveWay(const Log& log);
    // On the thread of the scope: raises WaitYielded when a worker's wait made for this scope gave way (and
    // reached this thread as a plain error), once; it tells whether that wait's message was handed over.
    static void raiseIfGaveWay(const Log& log);
    // On a worker, in a carried scope whose wait just gave way: the wait was for the acknowledgement of a
    // message handed over whole.
    static void noteMessageHandedOver();
    // The same, after an attempt that failed with `met`, which the WaitYielded then carries.
    static void raiseIfRequested(const Log& log, const Prelix10Error& met);
};

}  // namespace Prelix10
