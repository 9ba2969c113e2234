// The pool, the timer and the reactor when the process can make no more threads, and the pool's idle workers.
// The task limits are real ones: each case runs in a child process (a fresh run of this binary) that takes a
// user id of its own and a low RLIMIT_NPROC, which binds every user but root; so the cases need root to set
// them up, and are skipped without it.

#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "prelix10/core/Log.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/core/Timer.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/Reactor.hpp"
#include "prelix10/platform/Semaphore.hpp"
#include "support/ThreadCount.hpp"
#include "support/ThreadSanitizer.hpp"

using namespace Prelix10;
using namespace std::chrono_literals;

namespace {

// In the child: a user id nobody else uses, allowed `extra` threads beyond those it has now. raise() lifts
// the limit again (to the hard limit, which an unprivileged process may do).
struct TaskLimit {
    explicit TaskLimit(int extra) {
        const int base = Testing::threadsOfThisProcess();
        const uid_t uid = 40000 + static_cast<uid_t>(::getpid() % 20000);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            std::fprintf(stderr, "cannot take a user id of its own\n");
            std::_Exit(3);
        }
        const rlimit limit{static_cast<rlim_t>(base + extra), static_cast<rlim_t>(base + 200)};
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0) std::_Exit(4);
    }
    static void raise() {
        rlimit limit{};
        ::getrlimit(RLIMIT_NPROC, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NPROC, &limit);
    }
};

// A log sink like a file logger that cannot start its worker: every line fails with the thread's error.
struct FailingSink : LogSink {
    void initialize(const std::string&) override {}
    void setHeader(const std::string&) override {}
    void log(const std::string&) override {
        throw std::system_error(EAGAIN, std::generic_category(), "cannot start the log worker");
    }
};

// Runs the body in a fresh child process (a "threadsafe" death test) and expects it to end with 0 and the
// given text, within a bound (SIGALRM ends a child that hangs).
#define EXPECT_CHILD_ENDS_WELL(body, text)                                      \
    do {                                                                        \
        if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set"; \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                         \
        EXPECT_EXIT(                                                            \
            {                                                                   \
                ::alarm(20);                                                    \
                body;                                                           \
            },                                                                  \
            ::testing::ExitedWithCode(0), text);                                \
    } while (false)

// Submits and reports the error that left the call: 0 none, 1 the library's error that no thread could be
// started, 2 any other, 3 the library's error with another message.
template <typename Submit>
int outcomeOf(Submit&& submit) {
    try {
        submit();
        return 0;
    } catch (const Prelix10Error& error) {
        return error.kind() == Prelix10ErrorKind::unknown &&
                       error.message() == "No thread could be started." &&
                       error.errorCode() == Prelix10ErrorCode::none
                   ? 1
                   : 3;
    } catch (...) {
        return 2;
    }
}

void refusedSubmissionsAreTheLibrarysErrorAndNeverRun() {
    Prelix10Logger::setSetupHook(
        [](Prelix10Logger&) { OrvoLoggerWrapper::setSink(std::make_shared<FailingSink>()); });
    Prelix10Logger::shared().start();
    auto queue = std::make_shared<SerialQueue>("Prelix10.Test");
    auto refusedRan = std::make_shared<std::atomic<int>>(0);
    auto inside = std::make_shared<std::atomic<int>>(0);
    auto overlapped = std::make_shared<std::atomic<bool>>(false);
    auto item = [inside, overlapped] {
        if (inside->fetch_add(1) != 0) *overlapped = true;
        std::this_thread::sleep_for(20ms);
        inside->fetch_sub(1);
    };
    TaskLimit limit(0);
    const int global = outcomeOf([&] { GlobalQueue::async([refusedRan] { ++*refusedRan; }); });
    const int serial = outcomeOf([&] {
        queue->async([refusedRan, item] {
            ++*refusedRan;
            item();
        });
    });
    TaskLimit::raise();
    // Threads are to be had again: the refused items would run now if they had been kept.
    for (int i = 0; i < 3; ++i) queue->async(item);
    queue->sync([] {});
    auto done = std::make_shared<Semaphore>();
    GlobalQueue::async([done] { done->signal(); });
    const bool poolRan = done->waitFor(5000ms);
    std::fprintf(stderr, "global %d serial %d refused ran %d overlapped %d pool ran %d\n", global, serial,
                 refusedRan->load(), overlapped->load() ? 1 : 0, poolRan ? 1 : 0);
    std::_Exit(0);
}

// While a thread logs the refusal of its work, fork() takes the logger's lock before the pool's (the logger's
// handler is registered later): the pool must not hold its lock while it logs.
void forkWhileAThreadLogsARefusal() {
    static std::mutex sinkMutex;
    static std::atomic<bool> forking{false};
    static std::atomic<bool> loggingNow{false};
    struct BlockingSink : LogSink {
        void initialize(const std::string&) override {}
        void setHeader(const std::string&) override {}
        void log(const std::string&) override {
            if (forking.load()) loggingNow = true;
            std::lock_guard lock(sinkMutex);
        }
    };
    Prelix10Logger::setSetupHook(
        [](Prelix10Logger&) { OrvoLoggerWrapper::setSink(std::make_shared<BlockingSink>()); });
    Prelix10Logger::shared().start();
    SerialQueue first("Prelix10.Test");  // the pool and its fork handlers exist before the sink's handler
    ::pthread_atfork(
        [] {
            sinkMutex.lock();
            if (!forking.load()) return;
            // Held until the other thread logs (bounded): it then waits for this lock.
            for (int i = 0; i < 2000 && !loggingNow.load(); ++i) std::this_thread::sleep_for(1ms);
        },
        [] { sinkMutex.unlock(); }, [] { sinkMutex.unlock(); });
    // No thread for the pool (forks need a task each, so this limit is the test hook's).
    ThreadStart::failAfterForTesting(0);
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread submitter([&] {
        while (!stop.load()) {
            try {
                GlobalQueue::async([] {});
            } catch (const Prelix10Error&) {
                ++refused;
            }
        }
    });
    int forked = 0;
    for (int i = 0; i < 5; ++i) {
        loggingNow = false;
        forking = true;
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        forking = false;
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) ++forked;
    }
    stop = true;
    submitter.join();
    ThreadStart::failAfterForTesting(-1);
    std::fprintf(stderr, "forked %d refused %d\n", forked, refused.load() > 0 ? 1 : 0);
    std::_Exit(0);
}

// The pool takes every task the limit leaves but the reserve's: the timer's and the reactor's threads still
// start, and work beyond what the pool could start waits for a busy worker instead of failing.
void timerAndReactorStartWhenThePoolTookTheLastTasks() {
    TaskLimit limit(ThreadStart::kReserve + 5);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ran = std::make_shared<std::atomic<int>>(0);
    int refused = 0;
    for (int i = 0; i < 12; ++i) {
        // Held as by a device, not in a BlockingWait.
        refused += outcomeOf([&] {
            GlobalQueue::async([release, ran] {
                while (!release->load()) std::this_thread::sleep_for(1ms);
                ++*ran;
            });
        });
    }
    Semaphore fired;
    const int timer = outcomeOf([&] { Timer::schedule(Timer::Clock::now(), [&fired] { fired.signal(); }); });
    const bool timerRan = timer == 0 && fired.waitFor(5000ms);
    int pipeEnds[2];
    const bool piped = ::pipe(pipeEnds) == 0;
    Semaphore readable;
    const auto registration = piped ? Reactor::shared().add(pipeEnds[0],
                                                            [&readable] {
                                                                readable.signal();
                                                                return false;
                                                            })
                                    : 0;
    if (piped) (void)::write(pipeEnds[1], "x", 1);
    const bool reactorRan = registration != 0 && readable.waitFor(5000ms);
    *release = true;
    for (int i = 0; i < 5000 && ran->load() < 12 - refused; ++i) std::this_thread::sleep_for(1ms);
    std::fprintf(stderr, "refused %d timer %d reactor %d ran %d\n", refused, timerRan ? 1 : 0,
                 reactorRan ? 1 : 0, ran->load());
    std::_Exit(0);
}

// With room for two threads, the timer's (kept by a pending timer) and the reactor's, registrations made one
// after another, each once the one before has gone, are all served: each finds the reactor's loop, which ends
// with its last registration, taken back or its thread gone.
void registrationsOneAfterAnotherAreServedWithRoomForTwoThreads() {
    constexpr int kCycles = 300;
    Testing::startSanitizerThreads();  // its thread would otherwise take one of the two
    TaskLimit limit(2);
    const auto pending = Timer::schedule(Timer::Clock::now() + 60s, [] {});
    int served = 0, refused = 0;
    for (int i = 0; i < kCycles; ++i) {
        const int ready = ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);  // readable at once
        if (ready < 0) std::_Exit(5);
        auto called = std::make_shared<Semaphore>();
        const auto registration = Reactor::shared().add(ready, [ready, called] {
            std::uint64_t count = 0;
            (void)::read(ready, &count, sizeof count);
            called->signal();
            return true;
        });
        if (registration == 0) {
            ++refused;
        } else {
            if (called->waitFor(5000ms)) ++served;
            Reactor::shared().remove(registration);
        }
        ::close(ready);
    }
    Timer::cancel(pending);
    std::fprintf(stderr, "served %d refused %d\n", served, refused);
    std::_Exit(0);
}

// True once `done` holds, polled every 10 ms until the bound passes.
template <typename Condition>
bool pollFor(Condition done, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Another process of the same user (a child) with threads of its own takes from the room the estimate
// leaves, as it does from the limit.
void roomCountsTheUsersOtherProcesses() {
    TaskLimit limit(40);
    const auto before = ThreadStart::roomLeft();
    int gate[2];
    if (!before || ::pipe(gate) != 0) std::_Exit(5);
    constexpr int kChildThreads = 6;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(gate[1]);
        std::vector<std::thread> threads;
        for (int i = 0; i < kChildThreads; ++i) {
            threads.emplace_back([fd = gate[0]] {
                char byte;
                while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
                }
            });
        }
        for (auto& thread : threads) thread.join();
        ::_exit(0);
    }
    ::close(gate[0]);
    // The child's main thread and its own threads.
    const bool counted = child > 0 && pollFor(
                                          [&] {
                                              const auto room = ThreadStart::roomLeft();
                                              return room && *room + kChildThreads + 1 <= *before;
                                          },
                                          5000ms);
    ::close(gate[1]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    std::fprintf(stderr, "counted %d\n", counted ? 1 : 0);
    std::_Exit(0);
}

// However much work waits, the pool leaves the application its share of the task limit: once the pool has
// grown as far as it goes, the application still starts threads of its own and forks a child.
void thePoolLeavesTheApplicationItsShare() {
    TaskLimit limit(36);
    rlimit set{};
    ::getrlimit(RLIMIT_NPROC, &set);
    const auto tasks = static_cast<std::size_t>(set.rlim_cur);
    // The application's share: a quarter of the limit, at least four tasks.
    const std::size_t share = std::max<std::size_t>(tasks / 4, 4);
    constexpr int kItems = 80;
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ran = std::make_shared<std::atomic<int>>(0);
    int refused = 0;
    for (int i = 0; i < kItems; ++i) {
        refused += outcomeOf([&] {
            GlobalQueue::async([release, ran] {
                while (!release->load()) std::this_thread::sleep_for(1ms);
                ++*ran;
            });
        });
    }
    // The pool grows to the limit less the share (one short, when its last start would also fill the
    // reserve).
    const bool grown = pollFor(
        [&] { return static_cast<std::size_t>(Testing::threadsOfThisProcess()) + share + 1 >= tasks; },
        5000ms);
    std::atomic<bool> stop{false};
    std::vector<std::thread> own;
    for (int i = 0; i < 3; ++i) {
        try {
            own.emplace_back([&stop] {
                while (!stop.load()) std::this_thread::sleep_for(1ms);
            });
        } catch (const std::system_error&) {
        }
    }
    int forked = 0;
    // The child only ends: the sanitizers' allocator may be held by a thread the child does not have.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        forked = 1;
    stop = true;
    for (auto& thread : own) thread.join();
    *release = true;
    pollFor([&] { return ran->load() == kItems - refused; }, 10000ms);
    std::fprintf(stderr, "grown %d threads %zu fork %d refused %d ran %d\n", grown ? 1 : 0, own.size(),
                 forked, refused, ran->load());
    std::_Exit(0);
}

}  // namespace

// A submission refused for want of a thread leaves the call as the library's error that says so (never the
// thread's std::system_error, even when logging the refusal fails too), and the item never runs: on a serial
// queue no drain is left behind to run it beside the queue's later items.
TEST(ThreadExhaustionTest, ARefusedSubmissionIsTheLibrarysErrorAndNeverRuns) {
    EXPECT_CHILD_ENDS_WELL(refusedSubmissionsAreTheLibrarysErrorAndNeverRun(),
                           "global 1 serial 1 refused ran 0 overlapped 0 pool ran 1");
}

// The room left under a task limit counts what the limit counts: every task of the user, a child's too. (It
// counted this process's threads only, so a forked child took its parent's share as well.)
TEST(ThreadExhaustionTest, TheRoomLeftCountsTheUsersOtherProcesses) {
    EXPECT_CHILD_ENDS_WELL(roomCountsTheUsersOtherProcesses(), "counted 1");
}

// (The pool took every task but two, so the application could start two threads and then neither a third nor
// a child.)
TEST(ThreadExhaustionTest, ThePoolLeavesTheApplicationItsShareOfTheTaskLimit) {
    EXPECT_CHILD_ENDS_WELL(thePoolLeavesTheApplicationItsShare(),
                           "grown 1 threads 3 fork 1 refused 0 ran 80");
}

TEST(ThreadExhaustionTest, ForkDoesNotDeadlockWithAThreadLoggingARefusal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(20);
            forkWhileAThreadLogsARefusal();
        },
        ::testing::ExitedWithCode(0), "forked 5 refused 1");
}

TEST(ThreadExhaustionTest, TheTimerAndTheReactorStartWhenThePoolTookTheLastTasks) {
    EXPECT_CHILD_ENDS_WELL(timerAndReactorStartWhenThePoolTookTheLastTasks(),
                           "refused 0 timer 1 reactor 1 ran 12");
}

// (A registration made as the reactor's thread left, its last registration gone, failed at once for want of a
// thread while the leaving one still counted against the limit.)
TEST(ThreadExhaustionTest, RegistrationsOneAfterAnotherAreServedWithRoomForTwoThreads) {
    EXPECT_CHILD_ENDS_WELL(registrationsOneAfterAnotherAreServedWithRoomForTwoThreads(),
                           "served 300 refused 0");
}

// Surplus workers end under a steady trickle of short items (a monitor's passes): the most recently idle
// worker takes each item, so the others stay idle long enough to end.
TEST(ThreadExhaustionTest, IdleWorkersRetireUnderATrickleOfShortItems) {
    GlobalQueue::setIdleTimeForTesting(200ms);
    constexpr int kWorkers = 24;
    auto started = std::make_shared<std::atomic<int>>(0);
    auto release = std::make_shared<std::atomic<bool>>(false);
    for (int i = 0; i < kWorkers; ++i) {
        GlobalQueue::async([started, release] {
            ++*started;
            for (int wait = 0; wait < 5000 && !release->load(); ++wait) std::this_thread::sleep_for(1ms);
        });
    }
    for (int wait = 0; wait < 5000 && started->load() < kWorkers; ++wait) std::this_thread::sleep_for(1ms);
    EXPECT_GE(GlobalQueue::threadCount(), static_cast<std::size_t>(kWorkers));
    *release = true;
    auto ran = std::make_shared<std::atomic<int>>(0);
    const auto end = std::chrono::steady_clock::now() + 10s;
    std::size_t threads = GlobalQueue::threadCount();
    while (threads > 4 && std::chrono::steady_clock::now() < end) {
        GlobalQueue::async([ran] { ++*ran; });
        GlobalQueue::async([ran] { ++*ran; });
        std::this_thread::sleep_for(2ms);
        threads = GlobalQueue::threadCount();
    }
    GlobalQueue::setIdleTimeForTesting(0ms);
    EXPECT_LE(threads, 4u);
    EXPECT_GT(ran->load(), 0);
}
