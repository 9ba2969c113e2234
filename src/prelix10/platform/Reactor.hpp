#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

    // The process's reactor; never destroyed, as its thread may run while the process exits.
    static Reactor& shared();

    // Starts watching fd (which stays the caller's: it is neither read nor closed here). Returns a
    // registration number above 0, or 0 with errno set when the descriptor cannot be watched or the
    // thread cannot be made.
    std::uint64_t add(int fd, ReadyHandler handler);
    // Stops watching. On return the handler is not running and never runs again, except when called from
    // the handler itself, whose call then only finishes. Removing twice or an unknown number does nothing.
    void remove(std::uint64_t registration);

    // For tests and diagnostics. A thread told to end (its last registration went) is no longer counted: it
    // leaves by itself, detached.
    std::size_t registrationCount() const;
    bool hasThread() const;

    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

  private:
    struct Loop;
    struct Entry {
        int fd = -1;
        std::shared_ptr<ReadyHandler> handler;
        Loop* loop = nullptr;
        bool running = false;
        std::thread::id runningOn;
    };

    Reactor();
    void run(Loop* loop);
    // With mutex_ held: the loop to register with, made (or revived) when none runs.
    Loop* currentLoopLocked();
    // With mutex_ held: ends the current loop once nothing is registered (its thread leaves by itself).
    void retireIfIdleLocked();
    void runUntilStopped(Loop* loop);
    void afterForkInChild();

    mutable std::mutex mutex_;
    // Replaced, never destroyed, in a forked child (a parent's waiter may have left it in use).
    std::unique_ptr<std::condition_variable> handlerDone_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t nextRegistration_ = 1;
    // Owned by their threads (detached), which delete them as they leave.
    Loop* current_ = nullptr;
    // Loops told to end whose threads have not left yet.
    std::vector<Loop*> retired_;
};

}  // namespace Prelix10
