#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Prelix10 {

// A FIFO queue whose items run one at a time, in order, on the threads of the process-wide pool (see
// GlobalQueue): a queue holds a thread only while it has items to run, so an idle queue costs none. Work
// items never throw past the queue: an exception escaping an item is swallowed. The destructor waits for
// the items already queued to run, unless it runs inside one of the queue's own items (the last reference
// can go inside an item), in which case the queued items still run after it; process exit waits for them
// (bounded, see GlobalQueue).
class SerialQueue {
  public:
    struct State;

    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    // Queues the item. Throws Prelix10Error (and only that: "No thread could be started.") when the queue was
    // idle and the process can make no thread to run it; the item is then dropped and never runs.
    void async(std::function<void()> work);
    // Runs the item on the queue, after the items queued before it, and waits for it. The item runs on the
    // calling thread (so no pool thread waits for it); at once when called inside an item of the queue.
    void sync(const std::function<void()>& work);
    // True inside an item of this queue, including an item that synchronously runs another queue's item.
    bool isCurrent() const;

    // The queue kept, with no thread, by an item that has returned: nothing queued behind it runs until the
    // hold resumes it (its continuation then runs as the queue's next item) or is dropped. The queue's
    // destructor waits for the hold to end; process exit does not wait for the items behind a held queue.
    class Hold {
      public:
        Hold() = default;
        ~Hold();
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        explicit operator bool() const { return state_ != nullptr; }
        // Runs the work as the queue's next item on a pool thread (after the holding item has returned):
        // true, and the hold is spent. False when no thread could be had for it: the hold stays, and the
        // caller may try again later.
        bool resume(const std::function<void()>& work);
        // Runs the work here, on the calling thread, as the queue's next item (once the holding item has
        // returned), then lets the queue go on: for when no thread can be had at all. The hold is spent.
        void runHere(const std::function<void()>& work);

      private:
        friend class SerialQueue;
        explicit Hold(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void release();
        std::shared_ptr<State> state_;
    };
    // Inside an item that this queue runs on a pool thread (not a sync() call): keeps the queue for this item
    // once it returns. Empty elsewhere.
    Hold holdCurrent();

    // The next item this thread queues with async() during its lifetime may wait long for a device that may
    // never answer (an open that looks its device up). Such items of all queues run only a limited number at
    // a time, well below the threads the process can make, so that the work of other queues always finds a
    // thread; the others wait in their own line, holding no thread, and their time there is what
    // GlobalQueue::currentLineWait() tells the item once it runs.
    class LongWait {
      public:
        LongWait();
        ~LongWait();
        LongWait(const LongWait&) = delete;
        LongWait& operator=(const LongWait&) = delete;

      private:
        bool outer_;
    };

  private:
    std::string label_;
    std::shared_ptr<State> state_;
};

// Marks, for its lifetime, a wait of the calling thread for other work (a semaphore, a group, a turn on a
// serial queue). On a pool thread the wait does not count against the pool's bound, and a thread is started
// for work waiting in line if need be: so a full pool never waits for work queued behind it.
class BlockingWait {
  public:
    BlockingWait();
    ~BlockingWait();
    BlockingWait(const BlockingWait&) = delete;
    BlockingWait& operator=(const BlockingWait&) = delete;

  private:
    bool counted_;
};

// The process-wide concurrent queue and the pool of threads that also runs every serial queue. A thread is
// added whenever no worker is idle, up to a bound, so long blocking items (prints waiting on a device) never
// starve short ones; beyond the bound, or when the process can make no thread, items wait their turn in
// order for a busy worker (workers that wait in a BlockingWait do not count against the bound). New work goes
// to the most recently idle worker, so that a steady trickle of short items keeps few workers; the others end
// after a few seconds idle.
//
// Task limit: under RLIMIT_NPROC, which counts every task of the process's real user, the pool grows only
// while the application's share of the limit (a quarter, at least a few tasks: see
// ThreadStart::applicationShare) stays free for its own threads and forks; its first worker is always tried.
// Near that bound an idle worker ends within a fraction of a second.
//
// Process exit: when the main thread begins to exit (before any static object is destroyed), the library
// says so through isShuttingDown(), and waits at most half a second for the pool's workers and for the
// items of every serial queue, running or still queued, to end; long-running items (discovery loops) poll
// isShuttingDown() and end within a few milliseconds. Nothing at exit waits longer than that.
//
// Fork: the child has none of the parent's threads. It starts with an empty pool and empty serial queues
// (work queued in the parent is the parent's), makes threads of its own when given work, and does not wait
// for the parent's threads at exit.
class GlobalQueue {
  public:
    // The most threads the pool runs at once.
    static constexpr std::size_t kMaxThreads = 512;

    // Queues the item. Throws Prelix10Error (and only that: "No thread could be started.") when no worker can
    // take it and the process can make no thread; the item is then dropped and never runs.
    static void async(std::function<void()> work);
    // Runs the item at once on a free worker: an idle one, or one started for it. False when none is free
    // now (every worker busy and no room for another): the item is then not queued, and the caller may hand
    // it elsewhere rather than wait behind the busy workers.
    static bool asyncIfFree(const std::function<void()>& work);
    // Queues a report that must not wait behind other work: ahead of every item in line but the reports
    // queued so before it, to a worker free now (or started for it), else to the first worker to come free.
    // False, and the item is not queued, when the pool has no busy worker and can start none, unless
    // `evenWithoutWorker`: it then waits for the pool's next worker, or for a thread that takes it with
    // takeAhead.
    static bool asyncAhead(const std::function<void()>& work, bool evenWithoutWorker = false);
    // Takes the first report queued with asyncAhead (or asyncIfFree) that no worker has taken yet, for a
    // thread of the library that comes free outside the pool (a thread kept for reports). Empty when none.
    static std::function<void()> takeAhead();
    // The same, only while the pool has no worker to take it (the process could make none for it): for a
    // thread that runs a report outside the pool (the next call's, when it reports on its caller's thread).
    static std::function<void()> takeStranded();
    // Inside an item queued under a SerialQueue::LongWait: how long it waited in the line of such items
    // before it ran (its time budget ran meanwhile). Zero elsewhere.
    static std::chrono::milliseconds currentLineWait();
    // True once the process has begun to exit: long-running items end as if cancelled.
    static bool isShuttingDown();
    // Runs the action once when the process begins to exit, before the pool stops (so it may still hand
    // work to the pool): waits that hold no thread end there. It must return at once.
    static void atShutdown(std::function<void()> action);
    // Stops the pool for process exit: waits until the deadline for busy workers, joins those that ended.
    static void stopForExit(std::chrono::steady_clock::time_point deadline);
    // Number of worker threads alive now, with the thread reserve kept for the pool (for tests).
    static std::size_t threadCount();
    // Lowers (or restores, with 0) the bound on threads, for tests of a full pool.
    static void setThreadLimitForTesting(std::size_t limit);
    // Sets (or restores, with 0) how many items queued under a SerialQueue::LongWait run at once, for tests.
    static void setLongWaitLimitForTesting(std::size_t limit);
    // Shortens (or restores, with 0) the time an idle worker waits for work before it ends, for tests.
    static void setIdleTimeForTesting(std::chrono::milliseconds idleTime);
};

}  // namespace Prelix10
