#include "prelix10/platform/DispatchQueue.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/ForkLeftovers.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/core/Timer.hpp"

namespace Prelix10 {

namespace {
// Not noexcept: a thread ended inside an item (pthread_exit, or an interpreter ending a thread that called
// into it at exit) unwinds on to the thread's start.
void runGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        if (isForcedUnwind()) throw;
        // Nothing escapes a queue's thread.
    }
}

// What process exit waits for, and the flag that tells long-running work that the process is ending. Lives
// until the process ends (never destroyed), so a thread that outlasts the wait at exit still finds it.
struct ExitWatch {
    std::mutex mutex;
    std::condition_variable ended;
    // Items of every serial queue from their queuing until they are destroyed after running, so that exit
    // also waits for an item that no thread has begun yet (a queue given work just before exit).
    std::size_t serialItems = 0;
    // The item counts of the queues held with no thread (SerialQueue::Hold): exit does not wait for them.
    std::vector<const std::size_t*> heldCounts;
    std::vector<std::function<void()>> shutdownActions;
    std::atomic<bool> exiting{false};
    std::atomic<bool> done{false};
};

ExitWatch& exitWatch() {
    static ExitWatch* watch = new ExitWatch();
    return *watch;
}

// Inside an item of a serial queue: the count of that queue's items, which exit does not wait for when it
// runs on this thread (they are queued behind the item that exits). Guarded by the watch's mutex.
thread_local const std::size_t* currentSerialItems = nullptr;

// The serial queues whose item runs on this thread, innermost first: an item may run another queue's item
// synchronously.
struct QueueFrame {
    const void* queue;
    const QueueFrame* outer;
    bool drained = false;  // run by a pool thread's drain (not a sync call): its item may hold the queue
};
thread_local const QueueFrame* currentFrame = nullptr;

// True on the pool's threads.
thread_local bool onPoolThread = false;

// Set by a SerialQueue::LongWait on the thread that queues the item.
thread_local bool queuingLongWait = false;
// Inside a long-waiting item: the time it waited in the long-wait line before it ran.
thread_local std::chrono::milliseconds lineWaitOfThisItem{0};

// How long process exit waits for the library's threads to end before it goes on without them.
constexpr auto kExitWait = std::chrono::milliseconds(500);

// Items one serial queue runs in a row before it lets a waiting queue have the thread, when the pool is full.
constexpr int kItemsPerTurn = 16;

void shutDownAtExit();

// Destroyed when the main thread begins to exit, before any object of static storage duration is destroyed
// (the thread's own objects are destroyed first), so the library's threads end while the statics they read
// still stand.
struct MainThreadExitGuard {
    ~MainThreadExitGuard() { shutDownAtExit(); }
};

void armExitGuard() {
    thread_local bool armed = false;
    if (armed) return;
    armed = true;
    static std::once_flag atExit;
    // Fallback for a process whose main thread never queues work: runs with the other exit handlers.
    std::call_once(atExit, [] { std::atexit(shutDownAtExit); });
    if (static_cast<long>(::syscall(SYS_gettid)) == static_cast<long>(::getpid())) {
        thread_local MainThreadExitGuard guard;
        (void)guard;
    }
}

void countItemQueued(std::size_t& counted) {
    auto& watch = exitWatch();
    std::lock_guard lock(watch.mutex);
    ++watch.serialItems;
    ++counted;
}

void countItemEnded(std::size_t& counted) {
    auto& watch = exitWatch();
    std::lock_guard lock(watch.mutex);
    // Saturating: a child of fork() starts from zero while an item it inherited mid-run still ends here.
    if (watch.serialItems > 0) --watch.serialItems;
    if (counted > 0) --counted;
    watch.ended.notify_all();
}

// With the queue's mutex held: a queue kept by a hold with no thread, whose items exit does not wait for.
void markHeld(const std::size_t& counted) {
    auto& watch = exitWatch();
    std::lock_guard lock(watch.mutex);
    watch.heldCounts.push_back(&counted);
}

void unmarkHeld(const std::size_t& counted) {
    auto& watch = exitWatch();
    std::lock_guard lock(watch.mutex);
    auto& held = watch.heldCounts;
    held.erase(std::remove(held.begin(), held.end(), &counted), held.end());
    watch.ended.notify_all();
}

Prelix10Error noThreadError() {
    return ThreadStart::noThreadError();
}

// Called with no lock of the pool or of a queue held: the logger may need a thread of its own, and fork()
// takes the logger's locks before the pool's.
void logThreadFailure(const std::string& failure) {
    if (failure.empty()) return;
    try {
        if (Prelix10Logger::shared().isLogging()) {
            Log(nullptr, "DispatchQueue", "async(_:)", __LINE__)
                .write("Error - cannot start a thread: " + failure);
        }
    } catch (...) {
        if (isForcedUnwind()) throw;
        // A line that cannot be written is no reason to fail the work.
    }
}

// Workers beyond this many keep the thread reserve filled (see ThreadStart); it is let go again once the pool
// is down to kReserveRelease.
constexpr std::size_t kReserveFrom = 4;
constexpr std::size_t kReserveRelease = 2;
constexpr auto kIdleTime = std::chrono::milliseconds(5000);
// Near its bound under a task limit, an idle worker holds a task the application may want for itself: it
// ends much sooner.
constexpr auto kIdleTimeNearBound = std::chrono::milliseconds(250);
// Long-waiting items running at once, however many threads the process could make: each holds a thread and
// wakes often to look at its sockets, and more of them only crowd the work of the printers already open.
constexpr std::size_t kLongWaitsAtMost = 64;

// What became of an item handed to the pool: taken (now or by a busy worker when it comes free) or refused,
// and why no thread could be started for it, if so (to be logged once the caller holds no lock).
struct Submitted {
    bool accepted = false;
    std::string threadFailure;
};

// The process's one pool of threads. Each queued item is taken by the most recently idle worker, woken for
// it, or by a new thread while the pool is below its bound; beyond the bound, or when the process can make
// no thread, it waits in order for the first worker to come free. Waking the most recent idle worker first
// leaves the others idle long enough to end. The pool lives until the process ends; at exit its workers are
// asked to stop and waited for, within a bound. A worker that ends by itself detaches its own thread.
struct WorkerPool {
    // An idle worker, waiting on its own condition so that exactly it is woken.
    struct Idle {
        std::condition_variable wake;
        bool woken = false;
    };

    std::mutex mutex;
    std::condition_variable ended;  // exit waits here for workers to end
    std::deque<std::function<void()>> items;
    // Reports at the front of items (see GlobalQueue::asyncAhead): the first worker to come free takes them
    // before any other item.
    std::size_t ahead = 0;
    std::list<std::thread> workers;
    std::vector<std::thread::id> finished;  // ended while exit waits: joined by stopAndJoin
    std::vector<Idle*> idle;                // the most recently idle last
    std::size_t alive = 0;
    std::size_t blocked = 0;  // workers in a BlockingWait
    std::size_t limit = GlobalQueue::kMaxThreads;
    std::chrono::milliseconds idleTime = kIdleTime;
    bool stopping = false;
    bool joinedAtExit = false;
    bool holdsReserve = false;
    // Items that may wait long for a device (see SerialQueue::LongWait): those running, and the queues whose
    // next item is one, waiting for their turn without a thread.
    std::size_t longRunning = 0;
    std::deque<std::shared_ptr<SerialQueue::State>> longLine;
    // The most threads the pool had when a start failed, raised again when a start succeeds beyond it.
    std::size_t learnedCeiling = SIZE_MAX;
    std::size_t longLimitForTesting = 0;
    // Under a task limit, the pool's last start found it within the application's share of its bound: idle
    // workers end after kIdleTimeNearBound.
    bool nearBound = false;

    // Workers that count against the bound: running an item (and not waiting in it), or woken for one.
    std::size_t busy() const { return alive - idle.size() - blocked; }

    // With the mutex held: the threads the pool may have in all, as far as it knows: under a task limit, what
    // it has and the room left but the application's share (see ThreadStart::applicationShare).
    std::size_t capacity() const {
        std::size_t own = alive + (holdsReserve ? ThreadStart::kReserve : 0);
        std::size_t most = learnedCeiling;
        if (const auto room = ThreadStart::libraryRoomLeft()) most = std::min(most, own + *room);
        return std::min(most, GlobalQueue::kMaxThreads);
    }

    // With the mutex held: the tasks a start now takes (the worker, and the reserve when it is to be filled).
    std::size_t tasksToStart() const {
        return 1 + (alive >= kReserveFrom && ThreadStart::parkedCount() < ThreadStart::kReserve
                        ? ThreadStart::kReserve
                        : 0);
    }

    // With the mutex held: the tasks the library may still take before it would cut into the application's
    // share of a task limit (none when no limit binds); notes whether the pool is near that bound.
    std::optional<std::size_t> roomBeforeShare() {
        const auto room = ThreadStart::taskRoom();
        if (!room) {
            nearBound = false;
            return std::nullopt;
        }
        const std::size_t share = ThreadStart::applicationShare(room->limit);
        const std::size_t left = room->left > share ? room->left - share : 0;
        nearBound = left < share;
        return left;
    }

    // With the mutex held: how many long-waiting items may run at once. Their threads wait on devices that
    // may never answer; at most half of what the pool can have (less the timer's and the reactor's) goes to
    // them, so the work of open printers always finds threads. Never less than one, so that opens go on, if
    // slowly.
    std::size_t longLimit() const {
        if (longLimitForTesting > 0) return longLimitForTesting;
        const std::size_t most = capacity();
        const std::size_t half = (most > ThreadStart::kReserve ? most - ThreadStart::kReserve : 0) / 2;
        return std::clamp<std::size_t>(half, 1, kLongWaitsAtMost);
    }

    // With the mutex held: true when a start now would cut into the application's share of a task limit (its
    // own threads and forks, and the timer's and the reactor's threads) while a busy worker can take the work
    // later. The first worker is always tried, and so is one for work that every worker waits behind: without
    // it nothing would run.
    bool keepsRoom() {
        const auto room = roomBeforeShare();
        if (alive == 0 || busy() == 0) return false;
        return room && *room < tasksToStart();
    }

    // With the mutex held: the most recently idle worker is woken for the first item in line, or a thread is
    // started for it. False, with the reason, when no thread could be started.
    bool serveOne(std::string& failure) {
        if (!idle.empty()) {
            Idle* next = idle.back();
            idle.pop_back();
            next->woken = true;
            next->wake.notify_one();
            return true;
        }
        if (keepsRoom()) return false;  // quietly: the work waits for a busy worker
        if (alive >= kReserveFrom) {
            if (!ThreadStart::fillReserve()) {
                failure = "the thread reserve cannot be filled";
                learnedCeiling = alive;
                return false;
            }
            holdsReserve = true;
        }
        try {
            workers.emplace_back();
        } catch (const std::exception& error) {
            failure = error.what();
            return false;
        }
        try {
            workers.back() = ThreadStart::start([this] { workerLoop(); });
        } catch (const std::exception& error) {
            workers.pop_back();
            failure = error.what();
            learnedCeiling = alive + (holdsReserve ? ThreadStart::kReserve : 0);
            return false;
        }
        ++alive;
        if (learnedCeiling != SIZE_MAX && alive + (holdsReserve ? ThreadStart::kReserve : 0) > learnedCeiling)
            learnedCeiling = alive + (holdsReserve ? ThreadStart::kReserve : 0);
        return true;
    }

    Submitted submit(std::function<void()> work) {
        std::unique_lock lock(mutex);
        try {
            items.push_back(std::move(work));
        } catch (const std::exception& error) {
            lock.unlock();
            work = nullptr;
            return {false, error.what()};
        }
        if (busy() >= limit) return {true, {}};  // the first worker to come free takes it
        std::string failure;
        if (serveOne(failure)) return {true, {}};
        // No thread could be started: a busy worker takes the item when it comes free. With none (all idle
        // or waiting in a BlockingWait) nobody would run it, and the caller learns so.
        if (busy() > 0) return {true, std::move(failure)};
        auto dropped = std::move(items.back());
        items.pop_back();
        lock.unlock();
        dropped = nullptr;  // outside the lock: destroying it may queue work
        return {false, std::move(failure)};
    }

    // The item goes ahead of any in line, to a worker free now; refused (not queued) when none is.
    Submitted submitIfFree(const std::function<void()>& work) {
        std::unique_lock lock(mutex);
        if (busy() >= limit) return {false, {}};
        try {
            items.push_front(work);
        } catch (const std::exception& error) {
            return {false, error.what()};
        }
        ++ahead;
        std::string failure;
        if (serveOne(failure)) return {true, {}};
        auto dropped = std::move(items.front());
        items.pop_front();
        --ahead;
        lock.unlock();
        dropped = nullptr;
        return {false, std::move(failure)};
    }

    // The item goes behind the reports already ahead and before every other item: a worker free now, or
    // started for it, takes it, else the first busy one to come free. Refused (not queued) when the pool has
    // no busy worker and no thread can be started, unless `evenWithoutWorker` (it then waits for the next
    // worker the pool has, or for takeAhead).
    Submitted submitAhead(const std::function<void()>& work, bool evenWithoutWorker) {
        std::unique_lock lock(mutex);
        try {
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(ahead), work);
        } catch (const std::exception& error) {
            return {false, error.what()};
        }
        const auto at = ahead++;
        if (busy() >= limit) return {true, {}};
        std::string failure;
        if (serveOne(failure) || busy() > 0 || evenWithoutWorker) return {true, std::move(failure)};
        auto dropped = std::move(items[at]);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
        --ahead;
        lock.unlock();
        dropped = nullptr;
        return {false, std::move(failure)};
    }

    // The first report ahead in line, taken off it; empty when there is none (or, `onlyWithoutWorker`, when a
    // worker is alive to take it).
    std::function<void()> takeAhead(bool onlyWithoutWorker) {
        std::lock_guard lock(mutex);
        if (ahead == 0 || (onlyWithoutWorker && alive > 0)) return {};
        auto item = std::move(items.front());
        items.pop_front();
        --ahead;
        return item;
    }

    void beginBlocking() {
        std::string failure;
        {
            std::lock_guard lock(mutex);
            ++blocked;
            // Work in line that this worker might be waiting for gets a thread of its own.
            if (!items.empty() && busy() < limit) (void)serveOne(failure);
        }
        logThreadFailure(failure);
    }

    // A queue whose next item waits long asks for its turn: true when it may run now; else the queue waits
    // in the long-wait line (endLong hands it its turn).
    bool admitLong(const std::shared_ptr<SerialQueue::State>& state) {
        std::lock_guard lock(mutex);
        if (longLine.empty() && longRunning < longLimit()) {
            ++longRunning;
            return true;
        }
        longLine.push_back(state);
        return false;
    }

    void endBlocking() {
        std::lock_guard lock(mutex);
        if (blocked > 0) --blocked;  // a child of fork() starts from zero
    }

    // Queues work that the calling worker, which is about to come free, will take if nobody else does.
    void requeueFromWorker(std::function<void()> work) {
        std::lock_guard lock(mutex);
        items.push_back(std::move(work));
    }

    bool hasBacklog() {
        std::lock_guard lock(mutex);
        return !items.empty();
    }

    // With the mutex held, on a worker that leaves the pool: its thread is joined by the exit that waits for
    // it, or detaches itself, so that no ended thread is left unjoined.
    void leave() {
        --alive;
        if (stopping && !joinedAtExit) {
            finished.push_back(std::this_thread::get_id());
        } else {
            const auto self = std::this_thread::get_id();
            for (auto it = workers.begin(); it != workers.end(); ++it) {
                if (it->get_id() == self) {
                    it->detach();
                    workers.erase(it);
                    break;
                }
            }
        }
        if (holdsReserve && alive <= kReserveRelease) {
            holdsReserve = false;
            ThreadStart::releaseReserve();
        }
        if (nearBound) (void)roomBeforeShare();
        ended.notify_all();
    }

    // Each item is destroyed before the pool's lock is taken again: destroying what it holds may queue work.
    void workerLoop() {
        onPoolThread = true;
        Idle self;
        std::unique_lock lock(mutex);
        for (;;) {
            // This worker counts itself: a worker back from a BlockingWait may find the pool full.
            if (!items.empty() && busy() <= limit) {
                auto item = std::move(items.front());
                items.pop_front();
                if (ahead > 0) --ahead;
                lock.unlock();
                try {
                    runGuarded(item);
                } catch (...) {
                    // The thread ends inside the item (only a forced unwind leaves runGuarded): it leaves the
                    // pool as an idle worker would, and work in line gets another thread.
                    item = nullptr;
                    lock.lock();
                    leave();
                    std::string failure;
                    if (!items.empty() && busy() < limit) (void)serveOne(failure);
                    throw;
                }
                item = nullptr;
                lock.lock();
                continue;
            }
            if (stopping) break;
            self.woken = false;
            idle.push_back(&self);
            const auto idleFor = nearBound ? std::min(idleTime, kIdleTimeNearBound) : idleTime;
            const bool signalled = self.wake.wait_for(lock, idleFor, [&] { return self.woken || stopping; });
            if (!self.woken) idle.erase(std::find(idle.begin(), idle.end(), &self));
            if (self.woken || signalled) continue;
            if (items.empty()) break;  // idle too long
        }
        leave();
    }

    // At exit: idle workers end at once, busy ones see GlobalQueue::isShuttingDown() and are waited for until
    // the deadline; the workers that have ended are joined, the others left to the end of the process.
    void stopAndJoin(std::chrono::steady_clock::time_point deadline) {
        std::list<std::thread> done;
        {
            std::unique_lock lock(mutex);
            stopping = true;
            for (auto* waiting : idle) waiting->wake.notify_one();
            const auto self = std::this_thread::get_id();
            // A worker that runs the exit itself is not waited for.
            const std::size_t own = std::any_of(workers.begin(), workers.end(),
                                                [&](const std::thread& t) { return t.get_id() == self; })
                                        ? 1
                                        : 0;
            ended.wait_until(lock, deadline, [&] { return alive <= own; });
            for (auto id : finished) {
                for (auto it = workers.begin(); it != workers.end(); ++it) {
                    if (it->get_id() == id) {
                        done.splice(done.end(), workers, it);
                        break;
                    }
                }
            }
            finished.clear();
            joinedAtExit = true;
            for (auto& t : workers) t.detach();
            workers.clear();
        }
        for (auto& t : done) t.join();
    }
};

void installForkHandlers();

WorkerPool& workerPool();

}  // namespace

namespace {
// BlockingWaits open on this thread: only the outermost counts the worker as waiting, so a wait inside a wait
// (an application's callback that waits, called from a library wait) does not count one worker twice.
thread_local unsigned blockingDepth = 0;
}  // namespace

BlockingWait::BlockingWait() : counted_(onPoolThread && blockingDepth == 0) {
    ++blockingDepth;
    if (counted_) workerPool().beginBlocking();
}

BlockingWait::~BlockingWait() {
    --blockingDepth;
    if (counted_) workerPool().endBlocking();
}

namespace {

WorkerPool& workerPool() {
    static WorkerPool* instance = [] {
        auto* pool = new WorkerPool();  // never destroyed: see stopAndJoin
        return pool;
    }();
    static std::once_flag forkHandlers;
    std::call_once(forkHandlers, installForkHandlers);
    return *instance;
}

// Made at load: fork's prepare step finds the pool and the queues' registry made.
[[maybe_unused]] const bool kForkHandlers = (workerPool(), true);

}  // namespace

struct SerialQueue::State {
    // A sync call waiting for its turn: the drain hands the queue to the waiting caller.
    struct Ticket {
        bool granted = false;
    };
    struct Entry {
        std::function<void()> work;
        Ticket* ticket = nullptr;
        bool waitsLong = false;                              // queued under a SerialQueue::LongWait
        std::chrono::steady_clock::time_point linedSince{};  // set while it waits in the long-wait line
    };

    State();
    ~State();

    std::mutex mutex;
    std::condition_variable condition;  // turns handed to sync calls, and the queue coming idle
    std::deque<Entry> items;
    // A pool thread or a sync caller holds the queue. While false, items is empty.
    bool active = false;
    // The long-wait line has given the queue a turn for its next item (the item then runs at once).
    bool longAdmitted = false;
    // A SerialQueue::Hold keeps the queue: for the item still running, or, once it returned, with no thread.
    enum class Held { no, running, idle };
    Held held = Held::no;
    std::size_t counted = 0;  // this queue's share of ExitWatch::serialItems, under the watch's mutex
};

namespace {

// Every live serial queue's state, so that a child of fork() can start them afresh.
struct QueueRegistry {
    std::mutex mutex;
    std::unordered_set<SerialQueue::State*> states;
};

QueueRegistry& queueRegistry() {
    static QueueRegistry* registry = new QueueRegistry();  // never destroyed, as the pool
    return *registry;
}

}  // namespace

SerialQueue::State::State() {
    auto& registry = queueRegistry();
    std::lock_guard lock(registry.mutex);
    registry.states.insert(this);
}

SerialQueue::State::~State() {
    auto& registry = queueRegistry();
    std::lock_guard lock(registry.mutex);
    registry.states.erase(this);
}

namespace {

void drainQueue(const std::shared_ptr<SerialQueue::State>& state);
void endLong();

// The thread that held the queue ended inside one of its items: the queue's next turn goes to a pool
// worker, which ends the queue's active spell when nothing is left.
void handOnAfterEndedThread(const std::shared_ptr<SerialQueue::State>& state) {
    // Refused (no thread at all): the queue stays held until the process ends, as its items cannot run.
    const auto submitted = workerPool().submit([state] { drainQueue(state); });
    logThreadFailure(submitted.threadFailure);
}

using Clock = std::chrono::steady_clock;

// A long-waiting item has ended: its turn goes to the first queue in the line, if the limit allows.
void endLong() {
    auto& pool = workerPool();
    std::shared_ptr<SerialQueue::State> next;
    {
        std::lock_guard lock(pool.mutex);
        if (pool.longRunning > 0) --pool.longRunning;  // a child of fork() starts from zero
        if (!pool.longLine.empty() && pool.longRunning < pool.longLimit()) {
            next = std::move(pool.longLine.front());
            pool.longLine.pop_front();
            ++pool.longRunning;
        }
    }
    if (!next) return;
    {
        std::lock_guard lock(next->mutex);
        next->longAdmitted = true;
    }
    auto submitted = pool.submit([next] { drainQueue(next); });
    logThreadFailure(submitted.threadFailure);
    // No thread to be had: the queue's drain waits in line for the first worker to come free (this one,
    // after its own queue, at the latest).
    if (submitted.accepted) return;
    try {
        pool.requeueFromWorker([next] { drainQueue(next); });
    } catch (const std::exception&) {
        // Not even memory to queue it: the queue stays held, as a queue whose thread ended with no worker to
        // hand it to.
    }
}

// After an item returned: true when it kept the queue (which then waits, with no thread, for its hold).
bool keepIfHeld(SerialQueue::State& state) {
    std::lock_guard lock(state.mutex);
    if (state.held != SerialQueue::State::Held::running) return false;
    state.held = SerialQueue::State::Held::idle;
    markHeld(state.counted);
    return true;
}

// Runs the queue's items in order on the calling pool thread until the queue is empty, a sync caller's turn
// comes, or (on a full pool) the thread has run its share and another queue waits for it.
void drainQueue(const std::shared_ptr<SerialQueue::State>& state) {
    const QueueFrame frame{state.get(), currentFrame, true};
    currentFrame = &frame;
    const auto* outerItems = currentSerialItems;
    currentSerialItems = &state->counted;
    for (int ran = 0;; ++ran) {
        SerialQueue::State::Entry entry;
        {
            std::lock_guard lock(state->mutex);
            if (state->items.empty()) {
                state->active = false;
                state->condition.notify_all();
                break;
            }
            if (state->items.front().ticket != nullptr) {
                state->items.front().ticket->granted = true;
                state->items.pop_front();
                state->condition.notify_all();
                break;
            }
            if (ran >= kItemsPerTurn && workerPool().hasBacklog()) {
                workerPool().requeueFromWorker([state] { drainQueue(state); });
                break;
            }
            auto& next = state->items.front();
            if (next.waitsLong) {
                if (state->longAdmitted) {
                    state->longAdmitted = false;
                } else if (!workerPool().admitLong(state)) {
                    // The queue stays held, with no thread, until the line gives it its turn.
                    if (next.linedSince == Clock::time_point{}) next.linedSince = Clock::now();
                    break;
                }
            }
            entry = std::move(next);
            state->items.pop_front();
        }
        const bool waitsLong = entry.waitsLong;
        const auto outerLineWait = lineWaitOfThisItem;
        lineWaitOfThisItem =
            waitsLong && entry.linedSince != Clock::time_point{}
                ? std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - entry.linedSince)
                : std::chrono::milliseconds(0);
        // Counted from its queuing until it is destroyed, which can release the queue's owner (and so the
        // queue): process exit waits for that work.
        try {
            runGuarded(entry.work);
        } catch (...) {
            // The thread ends inside the item: the rest of the queue goes on on another worker (unless the
            // item kept the queue).
            entry.work = nullptr;
            lineWaitOfThisItem = outerLineWait;
            if (waitsLong) endLong();
            countItemEnded(state->counted);
            currentSerialItems = outerItems;
            currentFrame = frame.outer;
            if (!keepIfHeld(*state)) handOnAfterEndedThread(state);
            throw;
        }
        entry.work = nullptr;
        lineWaitOfThisItem = outerLineWait;
        if (waitsLong) endLong();
        countItemEnded(state->counted);
        // The item kept the queue: it stays active with no thread until the hold lets it go on.
        if (keepIfHeld(*state)) break;
    }
    currentSerialItems = outerItems;
    currentFrame = frame.outer;
}

// What a child of fork() keeps of its parent's threads and queued work.
struct QueueForkLeftovers {
    ForkLeftovers<std::list<std::thread>> workers;
    ForkLeftovers<std::deque<std::function<void()>>> poolItems;
    ForkLeftovers<std::deque<SerialQueue::State::Entry>> queueItems;
    ForkLeftovers<std::deque<std::shared_ptr<SerialQueue::State>>> longLines;
};

QueueForkLeftovers& forkLeftovers() {
    static QueueForkLeftovers* leftovers = new QueueForkLeftovers();
    return *leftovers;
}

// Before fork(): every lock the child needs is taken, so none is held by a thread the child will not have.
void lockForFork() noexcept {
    queueRegistry().mutex.lock();
    for (auto* state : queueRegistry().states) state->mutex.lock();
    workerPool().mutex.lock();
    exitWatch().mutex.lock();
    // The child's places for what it inherits: it can make none itself.
    auto& leftovers = forkLeftovers();
    leftovers.workers.reserve(1);
    leftovers.poolItems.reserve(1);
    leftovers.longLines.reserve(1);
    leftovers.queueItems.reserve(queueRegistry().states.size());
}

void unlockInParent() noexcept {
    auto& leftovers = forkLeftovers();
    leftovers.workers.releaseSpare();
    leftovers.poolItems.releaseSpare();
    leftovers.longLines.releaseSpare();
    leftovers.queueItems.releaseSpare();
    exitWatch().mutex.unlock();
    workerPool().mutex.unlock();
    for (auto* state : queueRegistry().states) state->mutex.unlock();
    queueRegistry().mutex.unlock();
}

// In the child: the parent's workers do not exist here. Their thread objects and the parent's queued work are
// left alone (never run, never destroyed: they belong to the parent), and the condition variables, whose
// waiters were the parent's threads, are made anew. Nothing is allocated or freed here (a vector's clear
// keeps its storage).
void resetInChild() noexcept {
    auto& watch = exitWatch();
    watch.serialItems = 0;
    watch.heldCounts.clear();
    new (&watch.ended) std::condition_variable();
    watch.mutex.unlock();

    auto& pool = workerPool();
    forkLeftovers().workers.keep(pool.workers);
    forkLeftovers().poolItems.keep(pool.items);
    pool.ahead = 0;
    pool.finished.clear();
    // The idle workers' records live on the parent's threads' stacks.
    pool.idle.clear();
    // A fork() from inside an item leaves the child running that item on a worker of its own.
    pool.alive = onPoolThread ? 1 : 0;
    pool.blocked = 0;
    pool.holdsReserve = false;
    // The parent's long-waiting items are the parent's; the child learns its own limits.
    pool.longRunning = 0;
    pool.learnedCeiling = SIZE_MAX;
    pool.nearBound = false;
    forkLeftovers().longLines.keep(pool.longLine);
    new (&pool.ended) std::condition_variable();
    pool.mutex.unlock();

    for (auto* state : queueRegistry().states) {
        forkLeftovers().queueItems.keep(state->items);
        state->active = false;
        state->longAdmitted = false;
        state->held = SerialQueue::State::Held::no;
        state->counted = 0;
        new (&state->condition) std::condition_variable();
        state->mutex.unlock();
    }
    queueRegistry().mutex.unlock();
}

void installForkHandlers() {
    // Touched first so that all exist before any fork; the thread reserve's lock is taken under the pool's,
    // so fork takes it after the pool's (ForkRank).
    ThreadStart::initialize();
    (void)exitWatch();
    (void)queueRegistry();
    (void)forkLeftovers();
    ForkHandlers::install(ForkRank::queues, lockForFork, unlockInParent, resetInChild);
}

}  // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {
    armExitGuard();
    (void)workerPool();
}

SerialQueue::~SerialQueue() {
    // Inside one of its own items the queued items run after this item, on the thread that runs it.
    if (isCurrent()) return;
    std::unique_lock lock(state_->mutex);
    if (!state_->active) return;
    const BlockingWait blocking;
    state_->condition.wait(lock, [&] { return !state_->active; });
}

void SerialQueue::async(std::function<void()> work) {
    // Once the item is queued it may destroy this queue: only the state is touched from here on.
    auto state = state_;
    std::unique_lock lock(state->mutex);
    try {
        // Only the item the LongWait was made for: what queuing it queues in turn (a log line) is not.
        state->items.push_back({std::move(work), nullptr, std::exchange(queuingLongWait, false), {}});
    } catch (const std::exception&) {
        throw noThreadError();  // no memory: the queue is as it was
    }
    countItemQueued(state->counted);
    if (state->active) return;
    state->active = true;
    auto submitted = workerPool().submit([state] { drainQueue(state); });
    if (submitted.accepted) {
        lock.unlock();
        logThreadFailure(submitted.threadFailure);
        return;
    }
    // Refused: the queue was idle, so the item is its only one; no drain was left behind to run it later.
    auto dropped = std::move(state->items.back());
    state->items.pop_back();
    state->active = false;
    lock.unlock();
    countItemEnded(state->counted);
    dropped.work = nullptr;
    logThreadFailure(submitted.threadFailure);
    throw noThreadError();
}

namespace {

// With the queue's mutex held (through lock), by the thread that holds an active queue as its item ends: the
// queue ends when nothing waits, else a worker drains the rest. False when no worker took it (the lock is
// released either way).
bool handOnRest(const std::shared_ptr<SerialQueue::State>& state, std::unique_lock<std::mutex>& lock) {
    if (state->items.empty()) {
        state->active = false;
        state->condition.notify_all();
        lock.unlock();
        return true;
    }
    auto submitted = workerPool().submit([state] { drainQueue(state); });
    lock.unlock();
    logThreadFailure(submitted.threadFailure);
    return submitted.accepted;
}

// Runs work on the calling thread, which holds the active queue, as an item of that queue, then hands the
// rest on as handOnRest does; false when no worker took it.
bool runAsHeldItem(const std::shared_ptr<SerialQueue::State>& state, const std::function<void()>& work) {
    {
        const QueueFrame frame{state.get(), currentFrame};
        currentFrame = &frame;
        const auto* outerItems = currentSerialItems;
        currentSerialItems = &state->counted;
        try {
            runGuarded(work);
        } catch (...) {
            // The calling thread ends inside the work: the queue goes on without it.
            currentSerialItems = outerItems;
            currentFrame = frame.outer;
            countItemEnded(state->counted);
            handOnAfterEndedThread(state);
            throw;
        }
        currentSerialItems = outerItems;
        currentFrame = frame.outer;
    }
    countItemEnded(state->counted);
    std::unique_lock lock(state->mutex);
    return handOnRest(state, lock);
}

// The rest of a queue no worker took waits in line for the first thread the pool gets.
void requeueRest(const std::shared_ptr<SerialQueue::State>& state) {
    try {
        workerPool().requeueFromWorker([state] { drainQueue(state); });
    } catch (const std::exception&) {
        // Not even memory to queue it: the queue stays held, as a queue whose thread ended with no worker.
    }
}

}  // namespace

bool SerialQueue::isCurrent() const {
    for (const auto* frame = currentFrame; frame != nullptr; frame = frame->outer) {
        if (frame->queue == state_.get()) return true;
    }
    return false;
}

void SerialQueue::sync(const std::function<void()>& work) {
    if (isCurrent()) {
        runGuarded(work);
        return;
    }
    auto state = state_;
    {
        State::Ticket ticket;
        std::unique_lock lock(state->mutex);
        countItemQueued(state->counted);
        if (!state->active) {
            state->active = true;
        } else {
            state->items.push_back({nullptr, &ticket});
            const BlockingWait blocking;
            state->condition.wait(lock, [&] { return ticket.granted; });
        }
    }
    // The caller holds the queue now: the item runs here, as an item of the queue. No thread to hand the rest
    // to: the caller runs it.
    if (!runAsHeldItem(state, work)) drainQueue(state);
}

SerialQueue::Hold SerialQueue::holdCurrent() {
    if (currentFrame == nullptr || currentFrame->queue != state_.get() || !currentFrame->drained) return {};
    std::lock_guard lock(state_->mutex);
    if (state_->held != State::Held::no) return {};
    state_->held = State::Held::running;
    return Hold(state_);
}

SerialQueue::Hold::~Hold() {
    release();
}

SerialQueue::Hold::Hold(Hold&& other) noexcept : state_(std::move(other.state_)) {}

SerialQueue::Hold& SerialQueue::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

bool SerialQueue::Hold::resume(const std::function<void()>& work) {
    if (!state_) return false;
    const auto state = state_;
    std::unique_lock lock(state->mutex);
    try {
        state->items.push_front({work, nullptr, false, {}});
    } catch (const std::exception&) {
        return false;
    }
    countItemQueued(state->counted);
    const auto heldBefore = state->held;
    if (heldBefore == State::Held::running || (heldBefore == State::Held::no && state->active)) {
        // The drain that runs the holding item takes the work next, once that item returns.
        state->held = State::Held::no;
        state_.reset();
        return true;
    }
    // Held with no thread (or, in a child of fork(), a queue made anew): a worker drains it from the work on.
    state->held = State::Held::no;
    if (heldBefore == State::Held::idle) unmarkHeld(state->counted);
    state->active = true;
    auto submitted = workerPool().submit([state] { drainQueue(state); });
    if (submitted.accepted) {
        state_.reset();
        lock.unlock();
        logThreadFailure(submitted.threadFailure);
        return true;
    }
    auto dropped = std::move(state->items.front());
    state->items.pop_front();
    if (heldBefore == State::Held::idle) {
        state->held = State::Held::idle;
        markHeld(state->counted);
    } else {
        state->active = false;
    }
    lock.unlock();
    countItemEnded(state->counted);
    dropped.work = nullptr;
    logThreadFailure(submitted.threadFailure);
    return false;
}

void SerialQueue::Hold::runHere(const std::function<void()>& work) {
    const auto state = std::move(state_);
    if (!state) return;
    {
        std::unique_lock lock(state->mutex);
        countItemQueued(state->counted);
        if (state->held == State::Held::running || (state->held == State::Held::no && state->active)) {
            // The holding item still runs (or a drain does): it takes the work next.
            state->held = State::Held::no;
            try {
                state->items.push_front({work, nullptr, false, {}});
                return;
            } catch (const std::exception&) {
                lock.unlock();
                countItemEnded(state->counted);
                runGuarded(work);
                return;
            }
        }
        if (state->held == State::Held::idle) unmarkHeld(state->counted);
        state->held = State::Held::no;
        state->active = true;
    }
    if (!runAsHeldItem(state, work)) requeueRest(state);
}

void SerialQueue::Hold::release() {
    const auto state = std::move(state_);
    if (!state) return;
    std::unique_lock lock(state->mutex);
    const auto heldBefore = state->held;
    state->held = State::Held::no;
    if (heldBefore != State::Held::idle) return;
    unmarkHeld(state->counted);
    if (!handOnRest(state, lock)) requeueRest(state);
}

SerialQueue::LongWait::LongWait() : outer_(queuingLongWait) {
    queuingLongWait = true;
}

SerialQueue::LongWait::~LongWait() {
    queuingLongWait = outer_;
}

std::chrono::milliseconds GlobalQueue::currentLineWait() {
    return lineWaitOfThisItem;
}

bool GlobalQueue::isShuttingDown() {
    return exitWatch().exiting.load(std::memory_order_acquire);
}

void GlobalQueue::atShutdown(std::function<void()> action) {
    armExitGuard();
    auto& watch = exitWatch();
    std::lock_guard lock(watch.mutex);
    watch.shutdownActions.push_back(std::move(action));
}

namespace {
void shutDownAtExit() {
    auto& watch = exitWatch();
    if (watch.done.exchange(true)) return;
    watch.exiting.store(true, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard lock(watch.mutex);
        actions.swap(watch.shutdownActions);
    }
    for (const auto& action : actions) {
        try {
            action();
        } catch (...) {
            if (isForcedUnwind()) throw;
        }
    }
    GlobalQueue::stopForExit(deadline);
    // No ended thread of the library is left unjoined at exit. The timer's thread leaves at once: it has a
    // moment of its own when the pool took all the time.
    Timer::stopForExit(std::max(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    std::unique_lock lock(watch.mutex);
    // The thread that exits may itself be running an item of a serial queue, with more queued behind it.
    // Nor does it wait for the items queued behind a queue that a hold keeps with no thread.
    watch.ended.wait_until(lock, deadline, [&] {
        std::size_t held = 0;
        for (const std::size_t* counted : watch.heldCounts) held += *counted;
        const std::size_t waiting = watch.serialItems > held ? watch.serialItems - held : 0;
        return waiting <= (currentSerialItems != nullptr ? *currentSerialItems : 0u);
    });
}
}  // namespace

void GlobalQueue::stopForExit(std::chrono::steady_clock::time_point deadline) {
    workerPool().stopAndJoin(deadline);
}

void GlobalQueue::async(std::function<void()> work) {
    armExitGuard();
    auto submitted = workerPool().submit(std::move(work));
    logThreadFailure(submitted.threadFailure);
    if (!submitted.accepted) throw noThreadError();
}

bool GlobalQueue::asyncIfFree(const std::function<void()>& work) {
    armExitGuard();
    auto submitted = workerPool().submitIfFree(work);
    logThreadFailure(submitted.threadFailure);
    return submitted.accepted;
}

bool GlobalQueue::asyncAhead(const std::function<void()>& work, bool evenWithoutWorker) {
    armExitGuard();
    auto submitted = workerPool().submitAhead(work, evenWithoutWorker);
    logThreadFailure(submitted.threadFailure);
    return submitted.accepted;
}

std::function<void()> GlobalQueue::takeAhead() {
    return workerPool().takeAhead(false);
}

std::function<void()> GlobalQueue::takeStranded() {
    return workerPool().takeAhead(true);
}

std::size_t GlobalQueue::threadCount() {
    auto& pool = workerPool();
    std::lock_guard lock(pool.mutex);
    // The reserve is kept on the pool's behalf.
    return pool.alive + (pool.holdsReserve ? ThreadStart::parkedCount() : 0);
}

void GlobalQueue::setThreadLimitForTesting(std::size_t limit) {
    auto& pool = workerPool();
    std::lock_guard lock(pool.mutex);
    pool.limit = limit == 0 ? kMaxThreads : limit;
}

void GlobalQueue::setLongWaitLimitForTesting(std::size_t limit) {
    auto& pool = workerPool();
    std::lock_guard lock(pool.mutex);
    pool.longLimitForTesting = limit;
}

void GlobalQueue::setIdleTimeForTesting(std::chrono::milliseconds idleTime) {
    auto& pool = workerPool();
    std::lock_guard lock(pool.mutex);
    pool.idleTime = idleTime.count() > 0 ? idleTime : kIdleTime;
}

}  // namespace Prelix10
