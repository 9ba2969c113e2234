#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Prelix10 {

// The process's one timer: every deadline and period of the library (automatic cancellations, the printer
// monitor's period) waits here instead of on a thread of its own. One thread serves all timers; it starts
// with the first timer and ends when none has been pending for a moment, so a process with nothing
// scheduled has no timer thread and nothing wakes it.
//
// Actions run on the timer thread, one after another, and must be short and never block: they set a flag or
// hand work to a queue. An action's exception is swallowed. A child of fork() starts with no timers.
class Timer {
  public:
    using Id = std::uint64_t;
    using Clock = std::chrono::steady_clock;

    // Runs the action at the given time (at once when it has passed). Throws Prelix10Error when the timer
    // thread is needed and cannot be started.
    static Id schedule(Clock::time_point when, std::function<void()> action);
    // Removes a pending action without waiting: true when it had not begun (it never will), false when it has
    // run, runs now, or never existed.
    static bool cancel(Id id);
    // At process exit: the thread leaves its loop (the timers still pending never run) and is joined, waiting
    // at most until the deadline. A later schedule starts a thread again.
    static void stopForExit(Clock::time_point deadline);
    // For tests: timers pending now, and whether the timer thread is alive.
    static std::size_t pendingCount();
    static bool threadIsRunning();
};

}  // namespace Prelix10
