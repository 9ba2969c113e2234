#include "prelix10/printer/CompletionLane.hpp"

#include <deque>
#include <new>
#include <utility>

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/TimeKeepingThread.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/ReportReserve.hpp"

namespace Prelix10 {

namespace {

// One per thread: its address names the thread that holds a lane.
thread_local const char laneToken = 0;

// The completions running on this thread, and those reported meanwhile on it, which run once the outermost
// has returned.
struct ThreadCompletions {
    int depth = 0;
    std::deque<std::pair<std::shared_ptr<CompletionLane>, std::function<void()>>> deferred;
};

ThreadCompletions& threadCompletions() {
    thread_local ThreadCompletions completions;
    return completions;
}

// On the timer's thread as it leaves, no longer keeping time: the reports it could hand to no thread.
void runStrandedReports() {
    while (const auto stranded = GlobalQueue::takeStranded()) stranded();
}

[[maybe_unused]] const bool kStrandedRunner =
    (TimeKeepingThread::setStrandedRunner(runStrandedReports), true);

}  // namespace

std::shared_ptr<CompletionLane> CompletionLane::create() {
    return std::shared_ptr<CompletionLane>(new CompletionLane());
}

bool CompletionLane::isCurrent() const {
    return holder_.load() == &laneToken;
}

bool CompletionLane::inAnyCompletion() {
    return threadCompletions().depth > 0;
}

void CompletionLane::renewInChild() {
    // The forking thread's own completion goes on, but it is the parent's: the child's calls get their
    // completions meanwhile (that completion may wait for them), and its end lets go of nothing here.
    if (holder_.load() != &laneToken && mutex_.try_lock()) {
        mutex_.unlock();
        return;
    }
    new (&mutex_) std::mutex();
    holder_.store(nullptr);
}

void CompletionLane::run(std::function<void()> completion) {
    auto self = shared_from_this();
    auto& local = threadCompletions();
    const bool keepsTime = TimeKeepingThread::isCurrent();
    if (keepsTime || local.depth > 0) {
        auto shared = std::make_shared<std::function<void()>>(std::move(completion));
        const std::function<void()> handOn = [self, shared] { self->run(std::move(*shared)); };
        // A worker free now, else a thread kept for reports, else the first thread of the library to come
        // free: never in line behind a busy worker's other work (a long print), which would make the report
        // late. Made inside a completion (a call from it that could have no thread), it goes to another
        // thread too: the completion may wait for it, as the C interface and the Python package wait.
        if (GlobalQueue::asyncIfFree(handOn) || ReportReserve::run(handOn)) return;
        // The process can make no thread now and the library has none busy. Off a thread that keeps time it
        // waits ahead in the pool's line for the next thread the library has (the next call's), never here.
        if (keepsTime && GlobalQueue::asyncAhead(handOn, true)) {
            TimeKeepingThread::noteStranded();
            return;
        }
        completion = std::move(*shared);  // inside a completion: on this thread once it has returned
    }
    if (local.depth > 0) {
        local.deferred.emplace_back(std::move(self), std::move(completion));
        return;
    }
    struct Depth {
        ThreadCompletions& local;
        explicit Depth(ThreadCompletions& l) : local(l) { ++local.depth; }
        ~Depth() { --local.depth; }
    } depth(local);
    runInLane(completion);
    for (;;) {
        if (local.deferred.empty()) {
            // Reports that the timer's thread could hand to no thread wait for the library's next one: this.
            const auto stranded = GlobalQueue::takeStranded();
            if (!stranded) break;
            stranded();  // into the deferred line: it runs in its own lane
            continue;
        }
        auto [lane, next] = std::move(local.deferred.front());
        local.deferred.pop_front();
        lane->runInLane(next);
    }
}

void CompletionLane::runInLane(std::function<void()>& completion) {
    if (!mutex_.try_lock()) {
        const BlockingWait waiting;
        mutex_.lock();
    }
    holder_.store(&laneToken);
    struct Release {
        CompletionLane& lane;
        // A child forked inside the completion made the lane anew (renewInChild): it holds nothing there.
        const std::uint64_t generation = ForkHandlers::generation();
        ~Release() {
            if (generation != ForkHandlers::generation()) return;
            lane.holder_.store(nullptr);
            lane.mutex_.unlock();
        }
    } release{*this};
    try {
        completion();
    } catch (...) {
        if (isForcedUnwind()) throw;
        // The application's own failure ends its completion, not the lane.
        Log(nullptr, "OrvoPrinter", "completion", __LINE__).writeIfLogging("Error - the completion threw");
    }
}

}  // namespace Prelix10
