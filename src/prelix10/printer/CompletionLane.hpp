#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Prelix10 {

// The lane of one printer object's completions. They run one at a time, whichever thread reports them (the
// queue's, or a pool thread for a print whose time ran out before its turn), and each runs:
// - never on a thread the library keeps time with (the timer's, the reactor's, a monitor's pass): one
//   reported there goes to a pool thread free now, else to a thread kept for reports (ReportReserve), so
//   that it never waits behind a busy worker (there only when the process can make no thread at all);
// - never inside another completion (of any object) running on the same thread: a library call made from
//   a completion that reports on the calling thread (for want of a thread) has its completion run right
//   after the running one returns, on that thread; so chained calls never nest, whatever their number.
class CompletionLane : public std::enable_shared_from_this<CompletionLane> {
  public:
    static std::shared_ptr<CompletionLane> create();

    void run(std::function<void()> completion);
    // True on the thread running a completion of this lane now.
    bool isCurrent() const;
    // True on a thread inside any completion of a lane.
    static bool inAnyCompletion();
    // In a forked child, on the forking thread: a lane that a thread of the parent held is free again (that
    // thread does not exist here), and so is one the forking thread holds (its completion is the parent's:
    // the child's own calls get theirs while it runs).
    void renewInChild();

  private:
    CompletionLane() = default;
    // Runs it here, in the lane: waits for a completion of the lane running on another thread.
    void runInLane(std::function<void()>& completion);

    std::mutex mutex_;
    std::atomic<const void*> holder_{nullptr};
};

}  // namespace Prelix10
