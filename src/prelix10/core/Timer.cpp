#include "prelix10/core/Timer.hpp"

#include <condition_variable>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/ForkLeftovers.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/core/TimeKeepingThread.hpp"

namespace Prelix10 {

namespace {

// How long the thread stays after the last timer went, so that a timer re-armed right away (a period)
// does not start a new thread each time.
constexpr auto kLinger = std::chrono::seconds(2);
// How long after the thread left a schedule that can make no thread waits for it to be gone (its task still
// counts against the process's limit until then): a thread ends in microseconds, on a loaded machine in a few
// turns of the scheduler.
constexpr auto kDepartureWait = std::chrono::milliseconds(500);
constexpr auto kDeparturePause = std::chrono::milliseconds(1);

// Lets the thread that left last go at process exit (registered with the first thread).
void releaseDepartedAtExit();

// Lives until the process ends (never destroyed): the thread may still wait on it at exit.
struct TimerState {
    using Key = std::pair<Timer::Clock::time_point, Timer::Id>;

    std::mutex mutex;
    std::condition_variable changed;
    std::map<Key, std::function<void()>> timers;
    std::unordered_map<Timer::Id, Timer::Clock::time_point> whenOf;
    Timer::Id lastId = 0;
    // The thread is in its loop. When it leaves by itself it stays joinable: the next start joins it, as it
    // may still count against the process's task limit; process exit stops it and joins it.
    bool running = false;
    Timer::Clock::time_point lastDeparture{};
    bool stopping = false;
    // The process is exiting: a thread that leaves from now on is let go, as nothing joins it any more.
    bool exiting = false;
    std::condition_variable left;
    // Empty while the thread runs on the thread reserve, or once it has detached itself.
    std::thread thread;
    // In a child of fork(): the parent's thread object and timers, never run, never destroyed.
    ForkLeftovers<std::thread> parentThreads;
    ForkLeftovers<std::map<Key, std::function<void()>>> parentTimers;
    ForkLeftovers<std::unordered_map<Timer::Id, Timer::Clock::time_point>> parentWhenOf;

    // With the mutex held: starts the thread (on the thread reserve if the process can make no thread now).
    bool startLocked(std::string& failure) {
        // A thread that left its loop (by itself, or stopped at exit) takes no lock any more: joining it
        // takes no time.
        if (thread.joinable()) thread.join();
        // The exit step comes with the first thread, not with the timer (made at load for fork's sake), so
        // that it runs before the exit steps the application registered before it used the library, as it
        // did.
        static const bool exitStep = (std::atexit(releaseDepartedAtExit), true);
        (void)exitStep;
        try {
            thread = ThreadStart::startEssential([this] { run(); });
        } catch (const std::exception& error) {
            failure = error.what();
            return false;
        }
        running = true;
        stopping = false;
        return true;
    }

    // With the mutex held, on the thread as it leaves its loop.
    void leaveLocked() {
        running = false;
        if (exiting && thread.joinable() && thread.get_id() == std::this_thread::get_id()) thread.detach();
        lastDeparture = Timer::Clock::now();
        left.notify_all();
    }

    void run() {
        bool runsStranded = false;
        {
            const TimeKeepingThread::Scope keepsTime;
            keepTime(runsStranded);
        }
        // No longer the timer's: a new schedule starts a thread of its own (this one is let go, not joined).
        if (runsStranded) TimeKeepingThread::runStranded();
    }

    // The thread's loop. It leaves at once when it has no timer left and work waits for the library's next
    // thread (runsStranded): it may hold the process's last task.
    void keepTime(bool& runsStranded) {
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopping) break;
            if (timers.empty()) {
                if (TimeKeepingThread::hasStranded()) {
                    runsStranded = true;
                    if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) thread.detach();
                    break;
                }
                if (!changed.wait_for(lock, kLinger, [&] {
                        return !timers.empty() || stopping || TimeKeepingThread::hasStranded();
                    }))
                    break;
                continue;
            }
            const auto first = timers.begin()->first;
            if (Timer::Clock::now() < first.first) {
                // Woken early by a new first timer, a removal or exit; otherwise by the deadline.
                changed.wait_until(lock, first.first, [&] {
                    return timers.empty() || timers.begin()->first != first || stopping;
                });
                continue;
            }
            auto action = std::move(timers.begin()->second);
            timers.erase(timers.begin());
            whenOf.erase(first.second);
            lock.unlock();
            try {
                action();
            } catch (...) {
                if (isForcedUnwind()) {
                    // The thread ends inside an action: the timers left get a thread of their own.
                    action = nullptr;
                    lock.lock();
                    leaveLocked();
                    if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) thread.detach();
                    // Failing that, the next schedule tries again.
                    std::string failure;
                    if (!timers.empty() && !stopping) (void)startLocked(failure);
                    throw;
                }
                // An action's failure stays with it.
            }
            action = nullptr;  // outside the lock: what it holds may schedule timers
            lock.lock();
        }
        leaveLocked();
    }
};

void lockForFork() noexcept;
void unlockInParent() noexcept;
void resetInChild() noexcept;
void releaseDepartedAtExit();

TimerState& timerState() {
    static TimerState* state = [] {
        auto* created = new TimerState();
        // The reserve's lock is taken under the timer's: fork takes it after the timer's (ForkRank).
        ThreadStart::initialize();
        ForkHandlers::install(ForkRank::timer, lockForFork, unlockInParent, resetInChild);
        TimeKeepingThread::setStrandedWaker([] {
            auto& state = timerState();
            std::lock_guard lock(state.mutex);
            state.changed.notify_all();
        });
        return created;
    }();
    return *state;
}

// Made at load: fork's prepare step finds it made.
[[maybe_unused]] const bool kForkHandlers = (timerState(), true);

void lockForFork() noexcept {
    auto& state = timerState();
    state.mutex.lock();
    state.parentThreads.reserve(1);
    state.parentTimers.reserve(1);
    state.parentWhenOf.reserve(1);
}

void unlockInParent() noexcept {
    auto& state = timerState();
    state.parentThreads.releaseSpare();
    state.parentTimers.releaseSpare();
    state.parentWhenOf.releaseSpare();
    state.mutex.unlock();
}

// The thread that left by itself stays joinable for the next start; at exit nothing starts one any more, so
// it is let go (and one that leaves later lets itself go), leaving no ended thread unjoined.
void releaseDepartedAtExit() {
    auto& state = timerState();
    std::lock_guard lock(state.mutex);
    state.exiting = true;
    if (!state.running && state.thread.joinable()) state.thread.detach();
}

// The child has no timer thread: the parent's timers are left alone (they belong to the parent), and the
// condition variable, whose waiter was the parent's thread, is made anew. Allocates and frees nothing.
void resetInChild() noexcept {
    auto& state = timerState();
    state.parentThreads.keep(state.thread);
    state.stopping = false;
    new (&state.left) std::condition_variable();
    state.parentTimers.keep(state.timers);
    state.parentWhenOf.keep(state.whenOf);
    state.running = false;
    state.lastDeparture = {};
    new (&state.changed) std::condition_variable();
    state.mutex.unlock();
}

// With the state's mutex held.
Timer::Id addLocked(TimerState& state, Timer::Clock::time_point when, std::function<void()> action) {
    const Timer::Id id = ++state.lastId;
    const bool first = state.timers.empty() || TimerState::Key{when, id} < state.timers.begin()->first;
    state.timers.emplace(TimerState::Key{when, id}, std::move(action));
    state.whenOf.emplace(id, when);
    if (first) state.changed.notify_all();
    return id;
}

}  // namespace

Timer::Id Timer::schedule(Clock::time_point when, std::function<void()> action) {
    auto& state = timerState();
    std::string failure;
    const auto called = Clock::now();
    {
        std::unique_lock lock(state.mutex);
        for (;;) {
            if (!state.running && state.thread.joinable()) {
                // The thread that left its loop: joined outside the lock, as what it ends with may take it.
                auto leaving = std::move(state.thread);
                lock.unlock();
                leaving.join();
                lock.lock();
                continue;
            }
            if (state.running || state.startLocked(failure)) return addLocked(state, when, std::move(action));
            // While the thread that left last may still count against the task limit, wait for it to go and
            // ask again.
            const auto now = Clock::now();
            if (state.lastDeparture == Clock::time_point{} || now - state.lastDeparture > kDepartureWait ||
                now - called > kDepartureWait)
                break;
            lock.unlock();
            std::this_thread::sleep_for(kDeparturePause);
            lock.lock();
        }
    }
    // Logged without the timer's lock: the logger may need a thread, and fork() takes its locks first.
    try {
        if (Prelix10Logger::shared().isLogging()) {
            Log(nullptr, "Timer", "schedule(_:_:)", __LINE__)
                .write("Error - cannot start a thread: " + failure);
        }
    } catch (...) {
        if (isForcedUnwind()) throw;
    }
    action = nullptr;
    throw ThreadStart::noThreadError();
}

bool Timer::cancel(Id id) {
    std::function<void()> action;
    {
        auto& state = timerState();
        std::lock_guard lock(state.mutex);
        const auto found = state.whenOf.find(id);
        if (found == state.whenOf.end()) return false;
        const auto entry = state.timers.find({found->second, id});
        const bool wasFirst = entry == state.timers.begin();
        action = std::move(entry->second);
        state.timers.erase(entry);
        state.whenOf.erase(found);
        if (wasFirst) state.changed.notify_all();
    }
    return true;  // the action is destroyed here, outside the lock
}

std::size_t Timer::pendingCount() {
    auto& state = timerState();
    std::lock_guard lock(state.mutex);
    return state.timers.size();
}

void Timer::stopForExit(Clock::time_point deadline) {
    auto& state = timerState();
    std::thread leaving;
    {
        std::unique_lock lock(state.mutex);
        // Exit from inside an action does not wait for its own thread.
        if (state.thread.get_id() == std::this_thread::get_id()) return;
        if (state.running) {
            state.stopping = true;
            state.changed.notify_all();
            state.left.wait_until(lock, deadline, [&] { return !state.running; });
            // Past the deadline the thread stays joinable as it leaves: a later start joins it.
        }
        if (!state.running && state.thread.joinable()) leaving = std::move(state.thread);
    }
    if (leaving.joinable()) leaving.join();
}

bool Timer::threadIsRunning() {
    auto& state = timerState();
    std::lock_guard lock(state.mutex);
    return state.running;
}

}  // namespace Prelix10
