#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "prelix10/core/ForkLeftovers.hpp"
#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10 {

// One thread that waits (epoll) on every registered descriptor of the process and calls its handler when
// it is readable or has hung up, so that open connections hold no thread of their own. The thread starts
// with the first registration and ends when the last one goes: a process with nothing registered holds no
// thread and is never woken. Level-triggered: a handler that leaves bytes in the socket is called again
// on the next pass, after the other ready descriptors had their turn.
//
// Handlers run on the reactor thread one at a time and should return quickly (they append to a cache and
// signal). After fork() the child starts with nothing registered and no thread; the parent's thread is
// neither waited for nor touched. Process exit never waits for the thread.
class Reactor {
  public:
    // Called when the descriptor is ready; returns false to stop watching it (end of stream).
    using ReadyHandler = std::function<bool()>;
    // Called once, on the reactor thread and outside any catch handler, when the ready handler failed
    // (threw): the descriptor is no longer watched by then, and the error is the library's one that was
    // thrown, or an "Unknown Error." for anything else. Until it returns, remove() of the registration waits
    // as for the ready handler.
    using FailureHandler = std::function<void(const Prelix10Error&)>;

    // The process's reactor; never destroyed, as its thread may run while the process exits.
    static Reactor& shared();

    // Starts watching fd (which stays the caller's: it is neither read nor closed here). Returns a
    // registration number above 0, or 0 with errno set when the descriptor cannot be watched or the
    // thread cannot be made. A loop whose last registration just went is taken back while its thread has
    // not left; while one is leaving and no other thread can be made, the call waits (briefly) for it to go.
    // A ready handler that fails is no longer served; its registrant learns of it through onFailure (when
    // given) and the failure is logged.
    std::uint64_t add(int fd, ReadyHandler handler, FailureHandler onFailure = nullptr);
    // Stops watching. On return the handler is not running and never runs again, except when called from
    // the handler itself, whose call then only finishes. Removing twice or an unknown number does nothing.
    void remove(std::uint64_t registration);

    // For tests and diagnostics. A thread told to end (its last registration went) is no longer counted by
    // hasThread: it leaves by itself, detached, unless a registration takes it back first; until it has left
    // it counts as leaving.
    std::size_t registrationCount() const;
    bool hasThread() const;
    bool hasLeavingThread() const;

    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

  private:
    struct Loop;
    struct Entry {
        int fd = -1;
        std::shared_ptr<ReadyHandler> handler;
        std::shared_ptr<FailureHandler> onFailure;
        Loop* loop = nullptr;
        bool running = false;
        std::thread::id runningOn;
    };

    Reactor();
    void run(Loop* loop);
    // With mutex_ held (through lock): the loop to register with, made (or revived) when none runs.
    Loop* currentLoopLocked(std::unique_lock<std::mutex>& lock);
    // With mutex_ held: a new loop and its thread; nullptr with errno set when either cannot be made.
    Loop* startLoopLocked();
    // With mutex_ held: ends the current loop once nothing is registered (its thread leaves by itself).
    void retireIfIdleLocked();
    // With mutex_ held, on the loop's thread: true when the loop was told to end and its thread leaves now.
    bool leavingLocked(Loop* loop);
    void runUntilStopped(Loop* loop);
    // On the loop's thread: the registration's handler failed; ends it and tells its registrant.
    void endFailed(std::uint64_t registration, const Prelix10Error& failure);
    void lockForFork() noexcept;
    void unlockInParent() noexcept;
    void afterForkInChild() noexcept;
    // At process exit: the thread that left last is let go, so that none is left ended but unjoined.
    void releaseDepartedAtExit();

    mutable std::mutex mutex_;
    // Made anew in place, never destroyed, in a forked child (a parent's waiter may have left it in use).
    std::condition_variable handlerDone_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t nextRegistration_ = 1;
    // Owned by their threads, which delete them as they leave.
    Loop* current_ = nullptr;
    // Loops told to end whose threads have not left yet: the next registration takes one back.
    std::vector<Loop*> retired_;
    // The thread that left its loop last and may still count against the process's task limit: its leaving
    // is waited for when no thread can be made. Only the latest is kept joinable; older ones are let go.
    std::thread departing_;
    // Set at process exit: a loop thread that leaves afterwards is let go at once.
    bool exiting_ = false;
    std::chrono::steady_clock::time_point lastDeparture_{};
    // In a forked child: the parent's registrations (their handlers hold the parent's objects).
    ForkLeftovers<std::map<std::uint64_t, Entry>> parentEntries_;
};

}  // namespace Prelix10
