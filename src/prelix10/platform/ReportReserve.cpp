#include "prelix10/platform/ReportReserve.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <utility>

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/ForkLeftovers.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/platform/DispatchQueue.hpp"

namespace Prelix10::ReportReserve {

namespace {

// How long the kept thread stays once the last deadline was disarmed: a print after print arms and disarms
// one each time, and should not start a thread each time.
constexpr auto kLinger = std::chrono::milliseconds(1000);

// Lives until the process ends (never destroyed): a reserve thread may still wait on it at exit. Its lock is
// a leaf: nothing else is taken, nothing allocated with it held but the work's place in the line.
struct Reserve {
    std::mutex mutex;
    std::condition_variable changed;
    struct Entry {
        std::uint64_t id = 0;
        std::function<void()> work;
    };
    std::deque<Entry> work;  // waiting for a reserve thread to come free
    std::uint64_t lastId = 0;
    int threads = 0;  // alive, or being started
    int idle = 0;     // waiting for work
    // Reports handed to the pool's line ahead of its other work (GlobalQueue::asyncAhead): counted so that an
    // idle thread of the reserve wakes to take one too.
    std::uint64_t aheadQueued = 0;
    std::size_t armed = 0;  // deadlines armed
    // In a child of fork(): work handed to the parent's threads, never run, never destroyed.
    ForkLeftovers<std::deque<Entry>> parentWork;
};

// True on the reserve's threads.
thread_local bool onReserveThread = false;

void lockForFork() noexcept;
void unlockInParent() noexcept;
void resetInChild() noexcept;

Reserve& reserve() {
    static Reserve* instance = [] {
        auto* created = new Reserve();
        ForkHandlers::install(ForkRank::reportReserve, lockForFork, unlockInParent, resetInChild);
        return created;
    }();
    return *instance;
}

// Made at load: fork's prepare step finds it made.
[[maybe_unused]] const bool kForkHandlers = (reserve(), true);

void lockForFork() noexcept {
    reserve().mutex.lock();
    reserve().parentWork.reserve(1);
}

void unlockInParent() noexcept {
    reserve().parentWork.releaseSpare();
    reserve().mutex.unlock();
}

// Allocates and frees nothing. The parent's threads do not exist here, nor do its deadlines: the Armed the
// child inherits are of the parent's generation and disarm nothing.
void resetInChild() noexcept {
    auto& r = reserve();
    r.parentWork.keep(r.work);
    // A fork() from inside a report leaves the child running that report on a reserve thread of its own.
    r.threads = onReserveThread ? 1 : 0;
    r.idle = 0;
    r.armed = 0;
    new (&r.changed) std::condition_variable();
    r.mutex.unlock();
}

void serve() {
    onReserveThread = true;
    auto& r = reserve();
    std::unique_lock lock(r.mutex);
    std::uint64_t aheadSeen = r.aheadQueued;
    for (;;) {
        std::function<void()> next;
        if (!r.work.empty()) {
            next = std::move(r.work.front().work);
            r.work.pop_front();
        } else {
            // A report that found every thread of the reserve busy waits ahead in the pool's line: whichever
            // thread of the library comes free first, a worker or this one, takes it.
            aheadSeen = r.aheadQueued;
            lock.unlock();
            next = GlobalQueue::takeAhead();
            lock.lock();
        }
        if (next) {
            lock.unlock();
            try {
                next();
            } catch (...) {
                if (isForcedUnwind()) {
                    // The thread ends inside the work: the reserve goes on without it.
                    next = nullptr;
                    lock.lock();
                    --r.threads;
                    throw;
                }
                // Nothing escapes a reserve thread.
            }
            next = nullptr;  // before the lock: destroying it may disarm a deadline
            lock.lock();
            continue;
        }
        // A second thread was for a report that waited: it ends once nothing is left for it.
        if (r.threads > 1) break;
        // Under a task limit that leaves the library no room, it keeps no thread idle: the timer's and the
        // reactor's threads, and the application's share, come first.
        lock.unlock();
        const auto room = ThreadStart::libraryRoomLeft();
        lock.lock();
        if (!r.work.empty()) continue;
        if (room && *room == 0) break;
        if (aheadSeen != r.aheadQueued) continue;
        ++r.idle;
        const auto woken = [&] { return !r.work.empty() || aheadSeen != r.aheadQueued; };
        r.changed.wait(lock, [&] { return woken() || r.armed == 0; });
        if (!woken()) r.changed.wait_for(lock, kLinger, [&] { return woken() || r.armed > 0; });
        --r.idle;
        if (!woken() && r.armed == 0) break;
    }
    --r.threads;
}

// Starts a thread of the reserve, whose place the caller took (++threads); gives the place back if none can
// be started. Work another caller left in line meanwhile, counting on this start, then goes ahead of the
// pool's line (the first worker to come free takes it), unless another thread of the reserve is there for it;
// `keep` (the caller's own, by its id) stays for the caller to take back.
bool startThread(std::uint64_t keep = 0) {
    try {
        ThreadStart::start(serve).detach();
        return true;
    } catch (...) {
        if (isForcedUnwind()) throw;
    }
    auto& r = reserve();
    std::deque<Reserve::Entry> stranded;
    {
        std::lock_guard lock(r.mutex);
        --r.threads;
        if (r.threads > 0) return false;
        for (auto it = r.work.begin(); it != r.work.end();) {
            if (it->id == keep) {
                ++it;
                continue;
            }
            stranded.push_back(std::move(*it));
            it = r.work.erase(it);
        }
    }
    for (auto& entry : stranded) {
        const bool ahead = GlobalQueue::asyncAhead(entry.work);  // a copy: a refused item is dropped
        std::lock_guard lock(r.mutex);
        if (ahead) {
            ++r.aheadQueued;
            r.changed.notify_all();
            continue;
        }
        // No thread at all: it stays in line for the next thread the reserve makes.
        r.work.push_front(std::move(entry));
    }
    return false;
}

}  // namespace

Armed::Armed() {
    auto& r = reserve();
    bool none = false;
    {
        std::lock_guard lock(r.mutex);
        ++r.armed;
        generation_ = ForkHandlers::generation();
        armed_ = true;
        none = r.threads == 0;
    }
    if (!none) return;
    // Under a task limit, only while the library has room: the timer's and the reactor's threads, and the
    // application's share, come first. Without it a report that finds no free thread waits for one.
    if (const auto room = ThreadStart::libraryRoomLeft(); room && *room == 0) return;
    {
        std::lock_guard lock(r.mutex);
        if (r.threads > 0) return;
        ++r.threads;
    }
    (void)startThread();
}

Armed::~Armed() {
    reset();
}

Armed::Armed(Armed&& other) noexcept
    : generation_(other.generation_), armed_(std::exchange(other.armed_, false)) {}

Armed& Armed::operator=(Armed&& other) noexcept {
    if (this != &other) {
        reset();
        generation_ = other.generation_;
        armed_ = std::exchange(other.armed_, false);
    }
    return *this;
}

void Armed::reset() noexcept {
    if (!std::exchange(armed_, false)) return;
    auto& r = reserve();
    std::lock_guard lock(r.mutex);
    if (generation_ != ForkHandlers::generation() || r.armed == 0) return;
    if (--r.armed == 0) r.changed.notify_all();
}

bool run(const std::function<void()>& work) {
    auto& r = reserve();
    std::uint64_t id = 0;
    bool start = false;
    {
        std::lock_guard lock(r.mutex);
        // An idle thread takes it, or one started for it: its threads may all be held by reports that wait
        // (a completion waiting for another object's operation), so the reserve grows while they are.
        if (r.idle > static_cast<int>(r.work.size()) || r.threads < kMostThreads) {
            try {
                r.work.push_back({r.lastId + 1, work});
            } catch (const std::bad_alloc&) {
                return false;
            }
            id = ++r.lastId;
            if (r.idle >= static_cast<int>(r.work.size())) {
                r.changed.notify_all();
                return true;
            }
            ++r.threads;
            start = true;
        }
    }
    if (start) {
        if (startThread(id)) return true;
        std::lock_guard lock(r.mutex);
        bool taken = true;
        for (auto it = r.work.begin(); it != r.work.end(); ++it) {
            if (it->id != id) continue;
            r.work.erase(it);
            taken = false;
            break;
        }
        if (taken) return true;  // a thread of the reserve took it meanwhile
    }
    // No thread of the reserve for it now: it goes ahead of the pool's line, and the first thread of the
    // library to come free takes it, a worker or a thread of the reserve; never behind the pool's other work.
    if (GlobalQueue::asyncAhead(work)) {
        std::lock_guard lock(r.mutex);
        ++r.aheadQueued;
        r.changed.notify_all();
        return true;
    }
    std::lock_guard lock(r.mutex);
    if (r.threads == 0) return false;
    // The pool has no busy worker: a busy thread of the reserve takes it when it comes free.
    try {
        r.work.push_back({++r.lastId, work});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int threadCount() {
    auto& r = reserve();
    std::lock_guard lock(r.mutex);
    return r.threads;
}

}  // namespace Prelix10::ReportReserve
