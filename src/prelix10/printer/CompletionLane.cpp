#include "prelix10/printer/CompletionLane.hpp"

#include <deque>
#include <new>
#include <utility>

#include "prelix10/core/ForcedUnwind.hpp"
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
    if (holder_.load() == &laneToken) return;  // the forking thread's own completion goes on
    if (mutex_.try_lock()) {
        mutex_.unlock();
        return;
    }
    new (&mutex_) std::mutex();
    holder_.store(nullptr);
}

void CompletionLane::run(std::function<void()> completion) {
    auto self = shared_from_this();
    if (TimeKeepingThread::isCurrent()) {
        auto shared = std::make_shared<std::function<void()>>(std::move(completion));
        const std::function<void()> handOn = [self, shared] { self->run(std::move(*shared)); };
        // A worker free now, else a thread kept for reports: never in line behind a busy worker (a long
        // print), which would make the report late and a completion that waits for another object's report
        // wait for ever. With neither, the first worker to come free takes it.
        if (GlobalQueue::asyncIfFree(handOn) || ReportReserve::run(handOn)) return;
        try {
            GlobalQueue::async(handOn);
            return;
        } catch (const Prelix10Error&) {
            // The process can make no thread at all: it runs here rather than never.
            completion = std::move(*shared);
        }
    }
    auto& local = threadCompletions();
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
    while (!local.deferred.empty()) {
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
        ~Release() {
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
