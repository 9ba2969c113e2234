// A printer's completions run one at a time, never on a thread the library keeps time with, and never inside
// another completion: prints queued behind slow jobs, one of which lapses before its turn; an open that
// lapses behind a print and opens another printer from its completion; prints chained from their completions
// when the process can make no thread. End to end over loopback TCP against the virtual printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/core/TimeKeepingThread.hpp"
#include "prelix10/core/Timer.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/ReportReserve.hpp"
#include "prelix10/printer/CompletionLane.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/AbsentPrinters.hpp"
#include "support/ErrorOf.hpp"
#include "support/Eventually.hpp"
#include "support/PoolLimits.hpp"
#include "support/Receipt.hpp"
#include "support/VirtualLanPrinterTest.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Watches the completions of one printer: how many ran at once, and whether one ran on a thread the library
// keeps time with.
struct LaneWatch {
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> onTimeKeepingThread{0};

    // Call at the completion's start; the returned guard marks its end.
    auto enter() {
        const int now = running.fetch_add(1) + 1;
        int most = mostAtOnce.load();
        while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
        }
        if (TimeKeepingThread::isCurrent()) onTimeKeepingThread.fetch_add(1);
        struct Leave {
            std::atomic<int>& running;
            ~Leave() { running.fetch_sub(1); }
        };
        return Leave{running};
    }
};

class CompletionLaneTest : public VirtualLanPrinterTest {};

// Keeps the timer's thread running for the scope (a timer far off), so that thread starts may then fail.
struct TimerThreadKept {
    const Timer::Id far = Timer::schedule(Timer::Clock::now() + std::chrono::hours(1), [] {});
    ~TimerThreadKept() { Timer::cancel(far); }
};

}  // namespace

// Sixteen prints queued at once, 1.5 s a job, 4 s to print: the first ones print, the others lapse before
// their turn and report "Print timed out." (nothing sent) by their deadline + 0.5 s, and never two
// completions of the printer run at once, though each takes a moment. (The lapsed ones reported each on a
// thread of its own while the running print's completion ran: up to 14 at once.)
TEST_F(CompletionLaneTest, QueuedPrintsReportOneAtATimeAndLapsedOnesByTheirDeadline) {
    constexpr int kPrints = 16;
    constexpr auto kPrintTimeout = 4000ms;
    engine->configure([](VirtualPrinterConfig& c) { c.printDelay = 1500ms; });
    makePrinter();
    printer->open().get();
    printer->setPrintTimeout(static_cast<int>(kPrintTimeout.count()));

    LaneWatch watch;
    struct Report {
        std::optional<Prelix10Error> error;
        Clock::duration took{};
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Report>> reports(kPrints);
    const auto called = Clock::now();
    for (int i = 0; i < kPrints; ++i) {
        printer->print(
            receipt("Queued " + std::to_string(i) + "\n"), [&, i](std::optional<Prelix10Error> error) {
                const auto took = Clock::now() - called;
                {
                    const auto inLane = watch.enter();
                    std::this_thread::sleep_for(20ms);  // a completion that takes a moment (a journal write)
                }
                // The report is the completion's last touch of the test's state: once every print reported,
                // no completion still counts in the watch.
                std::lock_guard guard(mutex);
                reports[i] = Report{std::move(error), took};
                changed.notify_all();
            });
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] {
            return std::all_of(reports.begin(), reports.end(), [](const auto& r) { return r.has_value(); });
        })) << "not every print reported";
    }
    EXPECT_EQ(watch.mostAtOnce.load(), 1) << "completions of one printer ran at once";
    EXPECT_EQ(watch.onTimeKeepingThread.load(), 0);
    int printed = 0, lapsed = 0;
    for (int i = 0; i < kPrints; ++i) {
        SCOPED_TRACE("print " + std::to_string(i));
        const auto& report = *reports[i];
        if (!report.error) {
            ++printed;
            continue;
        }
        // The one whose turn came with too little time left may be on paper; the others never ran.
        if (report.error->message() != "Print timed out.") continue;
        EXPECT_LE(report.took, kPrintTimeout + 500ms) << report.error->description();
        if (report.error->jobFate() == PrintJobFate::notSent) ++lapsed;
    }
    EXPECT_GE(printed, 1);
    EXPECT_GE(lapsed, kPrints - 4);
}

// An open queued behind a long print (close, then open: a reconnect) whose time runs out before its turn is
// told so by its cause, not "No thread could be started.", from no thread the library keeps time with; its
// completion opens an absent printer and waits for it, which reports within its 1 s (+ 0.5 s). (The open's
// completion ran on the timer's thread, so the absent open, and every deadline of the process, never came.)
TEST_F(CompletionLaneTest, AnOpenLapsedBehindAPrintMayWaitForAnotherPrintersOpen) {
    engine->configure([](VirtualPrinterConfig& c) { c.printDelay = 4000ms; });
    makePrinter();
    printer->open().get();
    printer->setPrintTimeout(10000);
    auto printed = printer->print(receipt("Long\n"));
    printer->close([] {});
    printer->setOpenTimeout(2000);

    LaneWatch watch;
    struct Outcome {
        std::optional<Prelix10Error> reconnect;
        bool onTimeKeepingThread = false;
        std::optional<Prelix10Error> absent;
        bool absentReported = false;
        Clock::duration absentTook{};
    };
    std::promise<Outcome> outcome;
    printer->open([&](std::optional<Prelix10Error> error) {
        Outcome result;
        result.reconnect = std::move(error);
        result.onTimeKeepingThread = TimeKeepingThread::isCurrent();
        auto absent =
            OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, absentAddress(7), false));
        absent->setOpenTimeout(1000);
        const auto asked = Clock::now();
        auto opened = absent->open();
        result.absentReported = opened.wait_for(8s) == std::future_status::ready;
        result.absentTook = Clock::now() - asked;
        if (result.absentReported) result.absent = errorOf([&] { opened.get(); });
        outcome.set_value(std::move(result));
    });
    auto done = outcome.get_future();
    ASSERT_EQ(done.wait_for(20s), std::future_status::ready) << "the reconnect never reported";
    const auto result = done.get();
    ASSERT_TRUE(result.reconnect) << "opened behind the print";
    // Its printer answered its lookup: the open could not go on in its time behind the print.
    EXPECT_EQ(result.reconnect->message(), "Open failed.") << result.reconnect->description();
    EXPECT_FALSE(result.onTimeKeepingThread);
    ASSERT_TRUE(result.absentReported) << "the absent printer's open never reported";
    ASSERT_TRUE(result.absent);
    EXPECT_EQ(result.absent->message(), "Device not found.") << result.absent->description();
    EXPECT_LE(result.absentTook, 1500ms);
    EXPECT_FALSE(errorOf([&] { printed.get(); }));
}

// With no thread to be had, prints chained from their completions (the next ticket when this one ends) each
// report "No thread could be started." (nothing sent) on the calling thread, one after another: the stack
// stays flat through 20,000 of them. (Each print ran its completion inside the call, one frame deeper each
// time, until the stack overflowed.)
TEST(CompletionLaneWithoutThreads, PrintsChainedFromTheirCompletionsDoNotNest) {
    const QuickIdlePool quickIdle;
    ASSERT_TRUE(eventually([] { return GlobalQueue::threadCount() == 0 && !Timer::threadIsRunning(); }, 20s))
        << "the library's threads did not end";
    ThreadStart::failAfterForTesting(0);

    constexpr int kPrints = 20000;
    constexpr std::uintptr_t kMostDepth = 256 * 1024;
    auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
    int reported = 0, wrong = 0;
    std::uintptr_t base = 0, deepest = 0;
    std::function<void(std::optional<Prelix10Error>)> next = [&](std::optional<Prelix10Error> error) {
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (base == 0) base = here;
        deepest = std::max(deepest, base > here ? base - here : 0);
        if (!error || error->message() != "No thread could be started." ||
            error->jobFate() != PrintJobFate::notSent)
            ++wrong;
        // Stops short of the stack's end when the calls nest.
        if (++reported < kPrints && deepest < kMostDepth) printer->print(ByteBlock{0x0a}, next);
    };
    printer->print(ByteBlock{0x0a}, next);
    EXPECT_EQ(reported, kPrints);
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(deepest, 64u * 1024) << "the completions nested";
}

// Reports made on the timer's thread while every worker of the pool is busy (a long print holds it) and a
// deadline is armed: each runs at once, on a thread kept for reports, even while the first waits for the
// second (a completion waiting for another printer's report); the reserve never runs more than its two
// threads. (They waited in line behind the busy worker: the first never saw the second.)
TEST(CompletionLaneOnABusyPool, ReportsFromTheTimersThreadNeverWaitBehindABusyWorker) {
    const ThreadLimit limit(1);
    PoolHold hold(1);
    ASSERT_TRUE(hold.waitUntilHeld()) << "the pool's worker was not held";
    const ReportReserve::Armed armed;  // a print's deadline, say

    struct Reports {
        std::promise<void> second;
        std::shared_future<void> secondRan;
        std::promise<bool> first;
        std::atomic<int> mostThreads{0};
        void noteThreads() {
            const int now = ReportReserve::threadCount();
            int most = mostThreads.load();
            while (now > most && !mostThreads.compare_exchange_weak(most, now)) {
            }
        }
    };
    auto reports = std::make_shared<Reports>();
    reports->secondRan = reports->second.get_future().share();
    auto firstSawSecond = reports->first.get_future();
    const auto waiting = CompletionLane::create();
    const auto other = CompletionLane::create();
    Timer::schedule(Timer::Clock::now(), [reports, waiting, other] {
        waiting->run([reports] {
            reports->noteThreads();
            reports->first.set_value(reports->secondRan.wait_for(10s) == std::future_status::ready);
        });
        other->run([reports] {
            reports->noteThreads();
            reports->second.set_value();
        });
    });
    ASSERT_EQ(firstSawSecond.wait_for(20s), std::future_status::ready) << "the first report never ran";
    EXPECT_TRUE(firstSawSecond.get()) << "the second report waited behind the busy worker";
    EXPECT_LE(reports->mostThreads.load(), ReportReserve::kMostThreads);
    hold.release();
}

// A report made on the timer's thread while the pool's one worker is busy, twenty items wait in its line and
// the reserve can start no thread: the worker takes the report as it comes free, before the items in line.
// (It went to the back of the line: under a task limit, reports waited for every print queued before them,
// and ended many seconds past their deadline.)
TEST(CompletionLaneOnABusyPool, AReportNoThreadCanTakeNowGoesToTheFirstThreadThatComesFree) {
    const QuickIdlePool quickIdle;
    ASSERT_TRUE(eventually([] { return ReportReserve::threadCount() == 0; }, 20s))
        << "the reserve's threads did not end";
    const ThreadLimit limit(1);
    PoolHold hold(1);
    ASSERT_TRUE(hold.waitUntilHeld()) << "the pool's worker was not held";

    struct Order {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<int> ran;  // -1 for the report
        bool reported = false;
        void note(int what) {
            std::lock_guard guard(mutex);
            ran.push_back(what);
            changed.notify_all();
        }
    };
    auto order = std::make_shared<Order>();
    constexpr int kQueued = 20;
    for (int i = 0; i < kQueued; ++i) GlobalQueue::async([order, i] { order->note(i); });
    // The timer's thread runs before starts fail; the reserve then has no thread to be had.
    const TimerThreadKept timerThread;
    ThreadStart::failAfterForTesting(0);
    const auto lane = CompletionLane::create();
    Timer::schedule(Timer::Clock::now(), [order, lane] {
        lane->run([order] { order->note(-1); });
        std::lock_guard guard(order->mutex);
        order->reported = true;
        order->changed.notify_all();
    });
    {
        std::unique_lock lock(order->mutex);
        ASSERT_TRUE(order->changed.wait_for(lock, 20s, [&] { return order->reported; }))
            << "the timer never handed the report on";
    }
    hold.release();
    std::unique_lock lock(order->mutex);
    ASSERT_TRUE(order->changed.wait_for(lock, 20s, [&] { return order->ran.size() == kQueued + 1; }))
        << "not everything ran";
    EXPECT_EQ(order->ran.front(), -1) << "the report waited behind the items in line";
}

// Reports on the timer's thread, each waiting for the next (a completion that waits for another printer's
// report, as the C interface and the Python package wait), three deep, while the pool's one worker is busy
// and the reserve can start two threads: the third report goes to the worker once it comes free, and each
// report gets the one it waits for. (The reserve's two threads both waited, and its line was served by
// nobody else: the innermost report never came.)
TEST(CompletionLaneOnABusyPool, ReportsWaitingForReportsBeyondTheReservesThreadsAreServedByAWorker) {
    const QuickIdlePool quickIdle;
    ASSERT_TRUE(eventually([] { return ReportReserve::threadCount() == 0; }, 20s))
        << "the reserve's threads did not end";
    const ThreadLimit limit(1);
    PoolHold hold(1);
    ASSERT_TRUE(hold.waitUntilHeld()) << "the pool's worker was not held";
    const TimerThreadKept timerThread;
    ThreadStart::failAfterForTesting(2);  // the reserve's two threads, and then no more
    const ReportReserve::Armed armed;     // a print's deadline, say

    constexpr int kDepth = 3;
    struct Chain {
        std::promise<void> ran[kDepth];
        std::shared_future<void> done[kDepth];
        std::atomic<int> sawInner{0};
        std::atomic<int> onTimeKeepingThread{0};
    };
    auto chain = std::make_shared<Chain>();
    for (int i = 0; i < kDepth; ++i) chain->done[i] = chain->ran[i].get_future().share();
    std::vector<std::shared_ptr<CompletionLane>> lanes;
    for (int i = 0; i < kDepth; ++i) lanes.push_back(CompletionLane::create());
    Timer::schedule(Timer::Clock::now(), [chain, lanes] {
        for (int i = 0; i < kDepth; ++i) {
            lanes[static_cast<std::size_t>(i)]->run([chain, i] {
                if (TimeKeepingThread::isCurrent()) chain->onTimeKeepingThread.fetch_add(1);
                if (i + 1 < kDepth && chain->done[i + 1].wait_for(20s) == std::future_status::ready)
                    chain->sawInner.fetch_add(1);
                chain->ran[i].set_value();
            });
        }
    });
    // The two outer reports hold the reserve's threads; the worker then comes free.
    ASSERT_TRUE(eventually([] { return ReportReserve::threadCount() == 2; }, 20s));
    hold.release();
    ASSERT_EQ(chain->done[0].wait_for(30s), std::future_status::ready)
        << "the outermost report never returned";
    EXPECT_EQ(chain->sawInner.load(), kDepth - 1) << "a report waited for ever for the one it needed";
    EXPECT_EQ(chain->onTimeKeepingThread.load(), 0);
}

// A report made on the timer's thread when the process can make no thread and the library has none busy:
// it does not run on the timer's thread, and the next thread the library has (the next call's) runs it.
// (It ran on the timer's thread, where every deadline of the process then waited for it.)
TEST(CompletionLaneWithoutThreads, AReportFromTheTimersThreadWaitsForTheNextThreadNeverRunsThere) {
    const QuickIdlePool quickIdle;
    ASSERT_TRUE(
        eventually([] { return GlobalQueue::threadCount() == 0 && ReportReserve::threadCount() == 0; }, 20s))
        << "the library's threads did not end";
    const TimerThreadKept timerThread;
    ThreadStart::failAfterForTesting(0);

    struct Outcome {
        std::promise<bool> ran;  // on a thread that keeps time
        std::promise<void> handedOn;
    };
    auto outcome = std::make_shared<Outcome>();
    auto ran = outcome->ran.get_future();
    auto handedOn = outcome->handedOn.get_future();
    const auto lane = CompletionLane::create();
    Timer::schedule(Timer::Clock::now(), [outcome, lane] {
        lane->run([outcome] { outcome->ran.set_value(TimeKeepingThread::isCurrent()); });
        outcome->handedOn.set_value();
    });
    ASSERT_EQ(handedOn.wait_for(20s), std::future_status::ready) << "the timer never handed the report on";
    ASSERT_EQ(ran.wait_for(0s), std::future_status::timeout) << "the report ran on the timer's thread";
    // The next call that finds a thread.
    ThreadStart::failAfterForTesting(-1);
    GlobalQueue::async([] {});
    ASSERT_EQ(ran.wait_for(20s), std::future_status::ready) << "the report never ran";
    EXPECT_FALSE(ran.get());
}
