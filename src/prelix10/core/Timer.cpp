#include "prelix10/core/Timer.hpp"

#include <pthread.h>

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/ThreadStart.hpp"

namespace Prelix10 {

namespace {

// How long the thread stays after the last timer went, so that a timer re-armed right away (a period)
// does not start a new thread each time.
constexpr auto kLinger = std::chrono::seconds(2);

// Lives until the process ends (never destroyed): the thread may still wait on it at exit.
struct TimerState {
    using Key = std::pair<Timer::Clock::time_point, Timer::Id>;

    std::mutex mutex;
    std::condition_variable changed;
    std::map<Key, std::function<void()>> timers;
    std::unordered_map<Timer::Id, Timer::Clock::time_point> whenOf;
    Timer::Id lastId = 0;
    // The thread is in its loop. It detaches itself when it leaves by itself, so no ended thread waits to be
    // joined; process exit stops it and joins it.
    bool running = false;
    bool stopping = false;
    bool exitJoins = false;  // process exit waits to join the thread
    std::condition_variable left;
    // Empty while the thread runs on the thread reserve, or once it has detached itself.
    std::thread thread;
    // In a child of fork(): the parent's thread object and timers, never run, never destroyed.
    std::list<std::thread> parentThreads;
    std::list<std::map<Key, std::function<void()>>> parentTimers;

    // With the mutex held: starts the thread (on the thread reserve if the process can make no thread now).
    bool startLocked(std::string& failure) {
        // A thread stopped at exit but not yet joined there has left its loop: joining takes no time.
        if (thread.joinable()) thread.join();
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
        if (!exitJoins && thread.joinable() && thread.get_id() == std::this_thread::get_id()) thread.detach();
        left.notify_all();
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopping) break;
            if (timers.empty()) {
                if (!changed.wait_for(lock, kLinger, [&] { return !timers.empty() || stopping; })) break;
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

void lockForFork();
void unlockInParent();
void resetInChild();

TimerState& timerState() {
    static TimerState* state = [] {
        auto* created = new TimerState();
        // The reserve's lock is taken under the timer's: fork takes it after the timer's.
        ThreadStart::initialize();
        ::pthread_atfork(lockForFork, unlockInParent, resetInChild);
        return created;
    }();
    return *state;
}

void lockForFork() {
    timerState().mutex.lock();
}

void unlockInParent() {
    timerState().mutex.unlock();
}

// The child has no timer thread: the parent's timers are left alone (they belong to the parent), and the
// condition variable, whose waiter was the parent's thread, is made anew.
void resetInChild() {
    auto& state = timerState();
    state.parentThreads.push_back(std::move(state.thread));
    state.thread = std::thread();
    state.stopping = false;
    state.exitJoins = false;
    new (&state.left) std::condition_variable();
    state.parentTimers.push_back(std::move(state.timers));
    state.timers.clear();
    state.whenOf.clear();
    state.running = false;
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
    {
        std::lock_guard lock(state.mutex);
        if (state.running || state.startLocked(failure)) return addLocked(state, when, std::move(action));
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
    throw Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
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
            state.exitJoins = true;
            state.changed.notify_all();
            state.left.wait_until(lock, deadline, [&] { return !state.running; });
            // Past the deadline the thread detaches itself as it leaves.
            state.exitJoins = false;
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
