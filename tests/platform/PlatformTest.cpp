#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "prelix10/core/Cancellation.hpp"
#include "prelix10/core/Timer.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/Semaphore.hpp"
#include "prelix10/platform/TcpConnection.hpp"
#include "support/PoolLimits.hpp"
#include "support/QuietThreads.hpp"
#include "support/ThreadSanitizer.hpp"

using namespace Prelix10;
using namespace std::chrono_literals;

namespace {

// A loopback listener on an ephemeral port, closed by the destructor.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(fd, 4);
        socklen_t len = sizeof(a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// Threads of this process now, as the kernel counts them.
std::size_t processThreads() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

std::uint16_t closedPort() {
    Listener l;
    return l.port;  // closed again on return: nobody listens there
}

}  // namespace

TEST(SerialQueueTest, RunsItemsInOrderAndSurvivesThrowingItems) {
    std::vector<int> order;
    {
        SerialQueue queue("Prelix10.Test");
        for (int i = 0; i < 50; ++i) {
            queue.async([&order, i] {
                if (i == 10) throw std::runtime_error("ignored");
                order.push_back(i);
            });
        }
        queue.sync([] {});
    }
    ASSERT_EQ(order.size(), 49u);
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]);
}

TEST(SerialQueueTest, DestroyedInsideItsOwnItemDoesNotDeadlock) {
    Semaphore done;
    auto* queue = new SerialQueue("Prelix10.Test");
    queue->async([queue, &done] {
        delete queue;
        done.signal();
    });
    EXPECT_TRUE(done.waitFor(2000ms));
}

// Work queued just before the process exits, on a queue whose worker has not begun to run (a printer
// released right after its last call), ends before the statics it may read are destroyed: exit waits for
// queued items as it does for running ones. The child keeps to one processor, so the new worker cannot
// start before the main thread exits; a static reports, as it is destroyed, whether the item had run.
TEST(SerialQueueTest, ProcessExitWaitsForAnItemQueuedButNotYetStarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(std::max(::sched_getcpu(), 0), &one);
            ::sched_setaffinity(0, sizeof one, &one);
            static std::atomic<int> ran{0};
            struct Report {
                ~Report() { std::fprintf(stderr, "ran %d of 1\n", ran.load()); }
            };
            static Report report;
            // Left to the end of the process, as the queue of a released printer is.
            static auto* queue = new SerialQueue("Prelix10.Test");
            queue->async([] {
                std::this_thread::sleep_for(10ms);
                ++ran;
            });
            ::alarm(5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "ran 1 of 1");
}

// A queue (a printer object nobody opened) costs no thread; one with work takes a pool thread only while its
// items run, so queues that were busy leave no thread of their own behind.
TEST(SerialQueueTest, QueuesHoldNoThreadOfTheirOwn) {
    Testing::startSanitizerThreads();
    const std::size_t before = processThreads();
    std::vector<std::unique_ptr<SerialQueue>> queues;
    for (int i = 0; i < 200; ++i) queues.push_back(std::make_unique<SerialQueue>("Prelix10.Test"));
    // An idle worker of an earlier test may retire meanwhile; a thread per queue would be 200 more.
    EXPECT_LE(processThreads(), before);

    auto ran = std::make_shared<std::atomic<int>>(0);
    for (auto& queue : queues) queue->async([ran] { ++*ran; });
    for (auto& queue : queues) queue->sync([] {});
    EXPECT_EQ(ran->load(), 200);
    // What is left are the pool's workers (idle now, they end after a while), never a thread per queue.
    EXPECT_LE(processThreads(), before + GlobalQueue::threadCount());
    queues.clear();
}

// The items of one queue never overlap and keep their order, while items of other queues run beside them.
TEST(SerialQueueTest, ItemsOfOneQueueNeverOverlapAcrossPoolThreads) {
    constexpr int kQueues = 8;
    constexpr int kItems = 200;
    std::vector<std::unique_ptr<SerialQueue>> queues;
    std::vector<std::vector<int>> seen(kQueues);
    std::vector<std::unique_ptr<std::atomic<int>>> inside;
    std::atomic<bool> overlapped{false};
    for (int q = 0; q < kQueues; ++q) {
        queues.push_back(std::make_unique<SerialQueue>("Prelix10.Test"));
        inside.push_back(std::make_unique<std::atomic<int>>(0));
    }
    for (int i = 0; i < kItems; ++i) {
        for (int q = 0; q < kQueues; ++q) {
            queues[q]->async([&, q, i] {
                if (inside[q]->fetch_add(1) != 0) overlapped = true;
                seen[q].push_back(i);
                if (i % 50 == 0) std::this_thread::sleep_for(1ms);
                inside[q]->fetch_sub(1);
            });
        }
    }
    queues.clear();  // each destructor waits for its queue's items
    EXPECT_FALSE(overlapped.load());
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(kItems));
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }
}

// sync runs the item on the calling thread after the items queued before it; inside an item of the queue
// it runs at once, also when another queue's sync lies in between; isCurrent follows.
TEST(SerialQueueTest, SyncRunsOnTheCallerInOrderAndNestsWithoutDeadlock) {
    SerialQueue a("Prelix10.Test.A");
    SerialQueue b("Prelix10.Test.B");
    std::vector<std::string> order;
    Semaphore release;
    a.async([&] {
        release.wait();
        order.push_back("queued");
    });
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release.signal();
    });
    const auto caller = std::this_thread::get_id();
    a.sync([&] {
        order.push_back("sync");
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_TRUE(a.isCurrent());
        b.sync([&] {
            EXPECT_TRUE(b.isCurrent());
            EXPECT_TRUE(a.isCurrent());
            a.sync([&] { order.push_back("nested"); });
        });
    });
    releaser.join();
    EXPECT_EQ(order, (std::vector<std::string>{"queued", "sync", "nested"}));
    EXPECT_FALSE(a.isCurrent());

    // Items queued behind a sync run after it, on the pool.
    Semaphore ranBehind;
    a.sync([&] { a.async([&] { ranBehind.signal(); }); });
    EXPECT_TRUE(ranBehind.waitFor(2000ms));
}

// On a full pool items wait in order instead of running at once, and a queue with a long run of items lets a
// waiting queue have the thread in between.
TEST(GlobalQueueTest, AFullPoolQueuesItemsAndSharesItsThreads) {
    Testing::ThreadLimit limit(2);
    // Shared with the items, which touch nothing of the test's stack: a failed check returns at once while
    // they may still run.
    struct Shared {
        std::atomic<int> running{0};
        std::atomic<int> mostAtOnce{0};
        std::atomic<bool> hold{true};
        Semaphore held;
        std::atomic<int> busyRan{0};
        std::atomic<int> busyRanWhenOtherRan{-1};
        Semaphore otherRan;
        void enter() {
            const int now = ++running;
            int most = mostAtOnce.load();
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    // Held as by a device, not in a BlockingWait (whose wait would not count against the bound).
    GlobalQueue::async([shared] {
        shared->enter();
        while (shared->hold.load()) std::this_thread::sleep_for(1ms);
        --shared->running;
        shared->held.signal();
    });
    SerialQueue busy("Prelix10.Test.Busy");
    SerialQueue other("Prelix10.Test.Other");
    // However the test ends, the held item is let go and waited for (bounded) before the queues wait for
    // their items, so that it holds the pool neither for them nor for the tests that follow.
    struct Release {
        std::shared_ptr<Shared> shared;
        ~Release() {
            if (shared->hold.exchange(false)) (void)shared->held.waitFor(5000ms);
        }
    } release{shared};
    for (int i = 0; i < 200; ++i) {
        busy.async([shared] {
            shared->enter();
            ++shared->busyRan;
            std::this_thread::sleep_for(100us);
            --shared->running;
        });
    }
    other.async([shared] {
        shared->enter();
        shared->busyRanWhenOtherRan = shared->busyRan.load();
        --shared->running;
        shared->otherRan.signal();
    });
    ASSERT_TRUE(shared->otherRan.waitFor(5000ms));
    busy.sync([] {});
    EXPECT_EQ(shared->busyRan.load(), 200);
    EXPECT_GE(shared->busyRanWhenOtherRan.load(), 0);
    EXPECT_LT(shared->busyRanWhenOtherRan.load(), 200);
    shared->hold = false;
    EXPECT_TRUE(shared->held.waitFor(2000ms));
    EXPECT_LE(shared->mostAtOnce.load(), 2);
}

// An item that waits for work queued behind it does not hold up a full pool: its wait does not count
// against the bound, so the work it waits for gets a thread.
TEST(GlobalQueueTest, WaitingForWorkQueuedBehindOnAFullPoolDoesNotDeadlock) {
    Testing::ThreadLimit limit(1);
    auto done = std::make_shared<Semaphore>();
    auto queue = std::make_shared<SerialQueue>("Prelix10.Test");
    queue->async([done, queue] {
        auto inner = std::make_shared<Semaphore>();
        GlobalQueue::async([inner] { inner->signal(); });
        inner->wait();
        auto group = std::make_shared<DispatchGroup>();
        group->enter();
        GlobalQueue::async([group] { group->leave(); });
        group->wait();
        done->signal();
    });
    EXPECT_TRUE(done->waitFor(5000ms));
}

// A wait inside a wait (an application's callback that waits, called from inside a library wait) counts its
// worker once: counted twice, the pool took itself for full and the work waited for never got a thread.
TEST(GlobalQueueTest, AWaitInsideAWaitCountsItsWorkerOnce) {
    Testing::ThreadLimit limit(1);
    auto done = std::make_shared<Semaphore>();
    GlobalQueue::async([done] {
        const BlockingWait outer;
        const BlockingWait inner;
        auto ran = std::make_shared<Semaphore>();
        GlobalQueue::async([ran] { ran->signal(); });
        if (ran->waitFor(5000ms)) done->signal();
    });
    EXPECT_TRUE(done->waitFor(10000ms));
}

// A child of fork() has none of the parent's pool threads: a queue that is busy in the parent works in the
// child, which neither runs the parent's queued work nor waits for the parent's threads when it exits.
// The child ends with _exit: the leak checker, run by exit, counts the parent's work that only the parent's
// thread stacks hold (the child has no such stacks) as lost. Under ThreadSanitizer the child may start no
// thread, so there it checks only what runs on its own thread: a sync on the queue the parent holds.
TEST(SerialQueueTest, AForkedChildStartsWithItsOwnThreads) {
    auto queue = std::make_shared<SerialQueue>("Prelix10.Test");
    auto release = std::make_shared<Semaphore>();
    auto parentItems = std::make_shared<std::atomic<int>>(0);
    auto started = std::make_shared<Semaphore>();
    queue->async([release, started] {
        started->signal();
        release->wait();
    });
    queue->async([parentItems] { ++*parentItems; });
    GlobalQueue::async([release, started] {
        started->signal();
        release->waitFor(5000ms);
    });
    // Forked while the parent's workers wait in their items (not while one is being started).
    ASSERT_TRUE(started->waitFor(2000ms));
    ASSERT_TRUE(started->waitFor(2000ms));
    ASSERT_TRUE(Testing::waitUntilOtherThreadsWait());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5);
        bool childRan = false;
        bool childGlobalRan = true;
        if (Testing::underThreadSanitizer()) {
            queue->sync([&childRan] { childRan = true; });
        } else {
            Semaphore ran;
            queue->async([&ran] { ran.signal(); });
            childRan = ran.waitFor(2000ms);
            Semaphore globalRan;
            GlobalQueue::async([&globalRan] { globalRan.signal(); });
            childGlobalRan = globalRan.waitFor(2000ms);
        }
        const int code = (childRan ? 0 : 1) | (childGlobalRan ? 0 : 2) | (parentItems->load() == 0 ? 0 : 4);
        ::_exit(code);
    }
    if (Testing::underThreadSanitizer())
        Testing::skipUnderThreadSanitizer("the forked child's pool threads (a sync on the queue is checked)");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    release->signal();
    release->signal();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    queue->sync([] {});
    EXPECT_EQ(parentItems->load(), 1);
}

TEST(GlobalQueueTest, BlockingItemsDoNotStarveLaterOnes) {
    // Shared, so that no item can touch a semaphore after the test has returned.
    auto release = std::make_shared<Semaphore>();
    auto ran = std::make_shared<Semaphore>();
    auto done = std::make_shared<DispatchGroup>();
    for (int i = 0; i < 8; ++i) {
        done->enter();
        GlobalQueue::async([release, done] {
            release->wait();
            done->leave();
        });
    }
    GlobalQueue::async([ran] { ran->signal(); });
    EXPECT_TRUE(ran->waitFor(2000ms));
    for (int i = 0; i < 8; ++i) release->signal();
    EXPECT_TRUE(done->waitFor(2000ms));
}

TEST(SemaphoreTest, TimedWaitAndGroup) {
    Semaphore s;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.waitFor(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    s.signal();
    EXPECT_TRUE(s.waitFor(0ms));

    auto group = std::make_shared<DispatchGroup>();
    auto count = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 4; ++i) {
        group->enter();
        GlobalQueue::async([group, count] {
            ++*count;
            group->leave();
        });
    }
    EXPECT_TRUE(group->waitFor(2000ms));
    EXPECT_EQ(count->load(), 4);
}

TEST(TimerTest, ActionsRunInTimeOrderAndACancelledOneNever) {
    std::mutex mutex;
    std::vector<int> fired;
    Semaphore last;
    const auto now = Timer::Clock::now();
    auto record = [&](int n) {
        return [&, n] {
            std::lock_guard lock(mutex);
            fired.push_back(n);
            if (n == 3) last.signal();
        };
    };
    Timer::schedule(now + 60ms, record(3));
    Timer::schedule(now + 20ms, record(1));
    const auto cancelled = Timer::schedule(now + 30ms, record(99));
    Timer::schedule(now - 10ms, record(0));  // already due
    Timer::schedule(now + 40ms, record(2));
    EXPECT_TRUE(Timer::cancel(cancelled));
    EXPECT_FALSE(Timer::cancel(cancelled));
    ASSERT_TRUE(last.waitFor(2000ms));
    std::lock_guard lock(mutex);
    EXPECT_EQ(fired, (std::vector<int>{0, 1, 2, 3}));
}

// Armed deadlines share the one timer thread, which ends when nothing is pending.
TEST(TimerTest, DeadlinesMakeNoThreadEachAndTheTimerEndsWhenIdle) {
    std::vector<std::unique_ptr<CancellationToken>> tokens;
    Testing::startSanitizerThreads();
    const std::size_t before = processThreads();
    for (int i = 0; i < 100; ++i) {
        tokens.push_back(std::make_unique<CancellationToken>());
        tokens.back()->cancel(i % 2 == 0 ? 60000 : 30);
    }
    EXPECT_LE(processThreads(), before + 1);
    for (int i = 1; i < 100; i += 2) {
        for (int wait = 0; wait < 200 && !tokens[i]->isCancelled(); ++wait) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(tokens[i]->isCancelled());
        EXPECT_FALSE(tokens[i]->hasPendingWorkItem());
    }
    for (int i = 0; i < 100; i += 2) {
        EXPECT_FALSE(tokens[i]->isCancelled());
        EXPECT_TRUE(tokens[i]->hasPendingWorkItem());
    }
    tokens.clear();
    EXPECT_EQ(Timer::pendingCount(), 0u);
    for (int wait = 0; wait < 500 && Timer::threadIsRunning(); ++wait) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(Timer::threadIsRunning());
}

TEST(TcpConnectionTest, RefusedConnectReportsTheErrno) {
    TcpConnection connection;
    EXPECT_EQ(connection.connect("127.0.0.1", closedPort(), 1000ms), ECONNREFUSED);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(connection.connect("not-an-address", 9100, 100ms), EINVAL);
}

TEST(TcpConnectionTest, PeerCloseIsReportedAndSendNeverRaisesSigpipe) {
    Listener listener;
    TcpConnection connection;
    ASSERT_EQ(connection.connect("127.0.0.1", listener.port, 1000ms), 0);
    int peer = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    std::vector<std::uint8_t> received;
    std::mutex mutex;
    Semaphore ended;
    std::atomic<SocketStreamEnd> how{SocketStreamEnd::failed};
    connection.startReceiving(
        [&](std::span<const std::uint8_t> bytes) {
            std::lock_guard lock(mutex);
            received.insert(received.end(), bytes.begin(), bytes.end());
        },
        [&](SocketStreamEnd end, int) {
            how = end;
            ended.signal();
        });
    const std::uint8_t reply[] = {0x23, 0x00, 0x00};
    ASSERT_EQ(::send(peer, reply, sizeof(reply), 0), 3);
    ::close(peer);
    ASSERT_TRUE(ended.waitFor(2000ms));
    EXPECT_EQ(how.load(), SocketStreamEnd::closedByPeer);
    EXPECT_TRUE(connection.hasEnded());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(received.size(), 3u);
    }
    // Writing into a closed stream gives an error, not a signal that kills the process.
    std::vector<std::uint8_t> data(64 * 1024, 0x41);
    SocketSendResult result;
    for (int i = 0; i < 20 && result.error == 0; ++i) result = connection.send(data, 200ms);
    EXPECT_NE(result.error, 0);
    connection.cancel();
    EXPECT_FALSE(connection.isOpen());
}

TEST(TcpConnectionTest, SendTimesOutWhenThePeerStopsReading) {
    Listener listener;
    TcpConnection connection;
    ASSERT_EQ(connection.connect("127.0.0.1", listener.port, 1000ms), 0);
    int peer = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    std::vector<std::uint8_t> data(32 * 1024 * 1024, 0x41);
    const auto start = std::chrono::steady_clock::now();
    SocketSendResult result = connection.send(data, 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.error, ETIMEDOUT);
    EXPECT_LT(result.sent, data.size());
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 2000ms);
    ::close(peer);
}

TEST(UdpConnectionTest, ExchangesDatagramsOnLoopback) {
    UdpConnection a, b;
    ASSERT_EQ(a.open("127.0.0.1", 0, "127.0.0.1", 9), 0);  // remote fixed below by reopening
    const std::uint16_t aPort = a.localPort();
    ASSERT_EQ(b.open("127.0.0.1", 0, "127.0.0.1", aPort), 0);
    a.cancel();
    ASSERT_EQ(a.open("127.0.0.1", aPort, "127.0.0.1", b.localPort()), 0);
    Semaphore got;
    std::vector<std::uint8_t> datagram;
    a.startReceiving([&](std::span<const std::uint8_t> bytes) {
        datagram.assign(bytes.begin(), bytes.end());
        got.signal();
    });
    const std::vector<std::uint8_t> hello{0x01, 0x02, 0x03};
    EXPECT_EQ(b.send(hello, 100ms).error, 0);
    ASSERT_TRUE(got.waitFor(2000ms));
    EXPECT_EQ(datagram, hello);
}
