#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "prelix10/core/Log.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/printer/PollingMonitor.hpp"
#include "support/ErrorOf.hpp"
#include "support/Eventually.hpp"
#include "support/PoolLimits.hpp"
#include "support/VirtualLanPrinterTest.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// Records every event of the four delegates as a line of text, in order.
class Recorder : public PrinterDelegate,
                 public DrawerDelegate,
                 public InputDeviceDelegate,
                 public DisplayDelegate {
  public:
    void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error& e) override {
        add("error:" + e.message());
    }
    void printerIsReady(OrvoPrinter&) override { add("ready"); }
    void printerDidHaveError(OrvoPrinter&) override { add("hasError"); }
    void printerIsPaperReady(OrvoPrinter&) override { add("paperReady"); }
    void printerIsPaperNearEmpty(OrvoPrinter&) override { add("paperNearEmpty"); }
    void printerIsPaperEmpty(OrvoPrinter&) override { add("paperEmpty"); }
    void printerIsCoverOpen(OrvoPrinter&) override { add("coverOpen"); }
    void printerIsCoverClose(OrvoPrinter&) override { add("coverClose"); }
    void drawerDidSwitch(OrvoPrinter&, bool signal) override { add(signal ? "drawer:on" : "drawer:off"); }
    void drawerDidSwitchStatusDetails(OrvoPrinter&,
                                      std::shared_ptr<const OrvoPrinterStatusDetail> d) override {
        add(d ? "drawerDetail" : "drawerDetail:null");
    }
    void inputDeviceDidConnect(OrvoPrinter&) override { add("input:connect"); }
    void inputDeviceDidDisconnect(OrvoPrinter&) override { add("input:disconnect"); }
    void inputDeviceDidReceive(OrvoPrinter&, const ByteBlock& data) override {
        add("input:data:" + std::string(data.begin(), data.end()));
    }
    void displayDidConnect(OrvoPrinter&) override { add("display:connect"); }
    void displayDidDisconnect(OrvoPrinter&) override { add("display:disconnect"); }

    std::vector<std::string> events() {
        std::lock_guard guard(mutex_);
        return events_;
    }
    std::size_t count() {
        std::lock_guard guard(mutex_);
        return events_.size();
    }
    // Waits (bounded) until at least n events have come.
    bool waitFor(std::size_t n, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, limit, [&] { return events_.size() >= n; });
    }
    // The events after the first `from`.
    std::vector<std::string> since(std::size_t from) {
        std::lock_guard guard(mutex_);
        return {events_.begin() + static_cast<std::ptrdiff_t>(std::min(from, events_.size())), events_.end()};
    }

  protected:
    void add(std::string event) {
        {
            std::lock_guard guard(mutex_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

using Events = std::vector<std::string>;

class PollingMonitorTest : public VirtualLanPrinterTest {
  protected:
    void SetUp() override {
        startPrinter({}, {}, /*withSpooler=*/false);
        recorder = std::make_shared<Recorder>();
    }
    // A printer object of the test's own, opened.
    std::shared_ptr<OrvoPrinter> openPrinter() {
        makePrinter();
        auto opened = std::exchange(printer, nullptr);
        opened->open().get();
        return opened;
    }
    // Waits (bounded) until `passes` more passes have begun: the one running now, if any, has ended, and so
    // has at least one that began after the call.
    static bool settle(std::uint64_t passes = 2) {
        const auto from = PollingMonitor::passesRun();
        return waitUntil([&] { return PollingMonitor::passesRun() >= from + passes; }, 10000ms);
    }
    // Waits (bounded) until the monitor has come to rest: no pass began for three poll periods.
    static bool waitUntilResting() {
        return waitUntil(
            [last = PollingMonitor::passesRun()]() mutable {
                std::this_thread::sleep_for(3 * PollingMonitor::kPollInterval);
                const auto now = PollingMonitor::passesRun();
                return std::exchange(last, now) == now;
            },
            15000ms);
    }
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    std::shared_ptr<Recorder> recorder;
};

}  // namespace

TEST_F(PollingMonitorTest, PrinterEventsInOrderOnFirstPollThenOnlyOnChange) {
    auto printer = openPrinter();
    printer->setPrinterDelegate(recorder);
    ASSERT_TRUE(recorder->waitFor(3));
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->events(), (Events{"ready", "paperReady", "coverClose"}));

    const struct {
        std::function<void(PrinterState&)> change;
        Events expected;
    } steps[] = {
        {[](PrinterState& s) { s.paperNearEmpty = true; }, {"paperNearEmpty"}},
        {[](PrinterState& s) { s.paperNearEmpty = false; }, {}},
        {[](PrinterState& s) { s.paperNearEmpty = true; }, {"paperNearEmpty"}},
        {[](PrinterState& s) { s.coverOpen = true; }, {"hasError", "coverOpen"}},
        {[](PrinterState& s) { s.coverOpen = false; }, {"ready", "coverClose"}},
        {[](PrinterState& s) { s.paperEmpty = true; }, {"hasError", "paperEmpty"}},
        {[](PrinterState& s) {
             s.paperEmpty = false;
             s.errorForced = true;
         },
         {"paperReady"}},
    };
    for (const auto& step : steps) {
        const auto before = recorder->count();
        engine->update(step.change);
        if (!step.expected.empty()) {
            ASSERT_TRUE(recorder->waitFor(before + step.expected.size()));
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(recorder->since(before), step.expected);
    }
    printer->close().get();
}

TEST_F(PollingMonitorTest, DrawerEventsOnFirstPollAndOnChangeOfAnyField) {
    auto printer = openPrinter();
    printer->setDrawerDelegate(recorder);
    ASSERT_TRUE(recorder->waitFor(2));
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->events(), (Events{"drawer:off", "drawerDetail"}));

    const struct {
        std::function<void(PrinterState&)> change;
        Events expected;
    } steps[] = {
        {[](PrinterState& s) { s.drawerSignal = true; }, {"drawer:on"}},
        {[](PrinterState& s) { s.externalDeviceConnected[2] = true; }, {"drawerDetail"}},  // detail only
        {[](PrinterState& s) { s.paperNearEmpty = true; }, {}},  // nothing the drawer manager compares
        {[](PrinterState& s) { s.drawerSignal = false; }, {"drawer:off"}},
    };
    for (const auto& step : steps) {
        const auto before = recorder->count();
        engine->update(step.change);
        if (!step.expected.empty()) {
            ASSERT_TRUE(recorder->waitFor(before + step.expected.size()));
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(recorder->since(before), step.expected);
    }
    printer->close().get();
}

TEST_F(PollingMonitorTest, AccessoryConnectionAndStoredData) {
    engine->configure([](VirtualPrinterConfig& c) { c.inputDeviceStoredData.clear(); });  // zero bytes stored
    auto printer = openPrinter();
    printer->setInputDeviceDelegate(recorder);
    printer->setDisplayDelegate(recorder);
    ASSERT_TRUE(recorder->waitFor(2));
    ASSERT_TRUE(settle());
    // Zero bytes of stored data raise nothing.
    EXPECT_EQ(recorder->events(), (Events{"input:connect", "display:connect"}));

    auto before = recorder->count();
    engine->queueStoredData({'4', '9', '0', '1', '2', '3', '4'});
    ASSERT_TRUE(recorder->waitFor(before + 1));
    ASSERT_TRUE(settle(3));                                              // several more polls
    EXPECT_EQ(recorder->since(before), (Events{"input:data:4901234"}));  // exactly once

    before = recorder->count();
    engine->configure([](VirtualPrinterConfig& c) {
        c.displayStatus = 0x00;
        c.inputDeviceStatus = 0x00;
    });
    ASSERT_TRUE(recorder->waitFor(before + 2));
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->since(before), (Events{"input:disconnect", "display:disconnect"}));
    printer->close().get();
}

TEST_F(PollingMonitorTest, StoredDataIsRaisedOncePerPollEvenWhenTheStatusReplyNeverComes) {
    // The input device's status request goes unanswered: its part of the poll never completes, and the
    // poll keeps reading until its time is up.
    engine->configure([](VirtualPrinterConfig& c) {
        c.inputDeviceStatusSilent = true;
        c.inputDeviceStoredData = {'A', 'B'};
    });
    auto printer = openPrinter();
    printer->setInputDeviceDelegate(recorder);
    // The poll's events come when it ends, after its ten seconds.
    ASSERT_TRUE(recorder->waitFor(1, 12000ms));
    std::this_thread::sleep_for(1000ms);  // the next poll is still reading
    EXPECT_EQ(recorder->events(), (Events{"input:data:AB"}));
    printer->close().get();
}

TEST_F(PollingMonitorTest, NoIoWithoutDelegateAndALateDelegateTakesEffectAtTheNextPoll) {
    auto printer = openPrinter();
    const auto statusBefore = engine->statusRequestCount();
    const auto accessoryBefore = engine->accessoryRequestCount();
    const auto bytesBefore =
        engine->captureSize(PrinterChannel::data) + engine->captureSize(PrinterChannel::status);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(engine->statusRequestCount(), statusBefore);
    EXPECT_EQ(engine->accessoryRequestCount(), accessoryBefore);
    EXPECT_EQ(engine->captureSize(PrinterChannel::data) + engine->captureSize(PrinterChannel::status),
              bytesBefore);

    // At the next poll, not a rest's worth of periods later (a resting monitor never woke).
    printer->setPrinterDelegate(recorder);
    ASSERT_TRUE(recorder->waitFor(3, 5000ms));
    EXPECT_EQ(engine->accessoryRequestCount(), accessoryBefore);  // a printer delegate reads only the status

    // Cleared again: no more I/O.
    printer->setPrinterDelegate({});
    ASSERT_TRUE(waitUntilResting());
    const auto cleared = engine->statusRequestCount();
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(engine->statusRequestCount(), cleared);
    printer->close().get();
}

// An open printer with no delegate to serve rests: no pass, no timer, no thread wakes for it. With a delegate
// it runs one pass per period, and rests again when the delegate goes.
TEST_F(PollingMonitorTest, AMonitorWithoutDelegateRestsAndOneWithADelegateKeepsItsPeriod) {
    auto printer = openPrinter();
    // The first passes may meet the open still holding the printer; by then the monitor has come to rest.
    ASSERT_TRUE(waitUntilResting());
    const auto resting = PollingMonitor::passesRun();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(PollingMonitor::passesRun(), resting);

    printer->setPrinterDelegate(recorder);
    ASSERT_TRUE(recorder->waitFor(3, 5000ms));
    // The time between passes, seen from the start of one pass to the start of the next, over six passes. A
    // load only lengthens a gap, so the shortest tells the period (one pass's own time above it); a pass seen
    // late shortens the gap after it, so the passes' lower bound is read from the whole span instead (each
    // end seen late by up to a quarter of a second).
    using Clock = std::chrono::steady_clock;
    constexpr int kGaps = 6;
    auto seen = PollingMonitor::passesRun();
    ASSERT_TRUE(waitUntil([&] { return PollingMonitor::passesRun() != seen; }, 10000ms));
    seen = PollingMonitor::passesRun();
    const auto first = seen;
    const auto startTime = Clock::now();
    auto last = startTime;
    auto shortest = Clock::duration::max();
    for (int gap = 0; gap < kGaps; ++gap) {
        ASSERT_TRUE(waitUntil([&] { return PollingMonitor::passesRun() != seen; }, 10000ms))
            << "no pass came within 10 s of the last";
        seen = PollingMonitor::passesRun();
        const auto now = Clock::now();
        shortest = std::min(shortest, now - last);
        last = now;
    }
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(last - startTime).count();
    const auto shortestMs = std::chrono::duration_cast<std::chrono::milliseconds>(shortest).count();
    const auto passes = static_cast<long long>(seen - first);  // more than kGaps when one was seen late
    EXPECT_GE(span, passes * 500 - 250) << passes << " passes came faster than one per 500 ms";
    EXPECT_LT(shortestMs, 800) << "no two passes came within 800 ms: the period is longer than 500 ms";

    printer->setPrinterDelegate({});
    ASSERT_TRUE(waitUntilResting());  // after the pass that finds the delegate gone
    const auto rested = PollingMonitor::passesRun();
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(PollingMonitor::passesRun(), rested);
    EXPECT_EQ(PollingMonitor::runningLoops(), 1);
    printer->close().get();
    EXPECT_TRUE(waitUntil([] { return PollingMonitor::runningLoops() == 0; }));
}

TEST_F(PollingMonitorTest, PollsComeAtMostOncePerHalfSecond) {
    auto printer = openPrinter();
    printer->setPrinterDelegate(recorder);
    printer->setInputDeviceDelegate(recorder);
    ASSERT_TRUE(recorder->waitFor(1));
    // Unrelated bytes from the printer (automatic status blocks) must not speed the loop up.
    const auto statusStart = engine->statusRequestCount();
    const auto accessoryStart = engine->accessoryRequestCount();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) {
        engine->sendRaw({0x00, 0x01, 0x02});
        std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(waitUntil([&] { return engine->statusRequestCount() - statusStart >= 3; }, 10000ms));
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto polls = engine->statusRequestCount() - statusStart;
    const auto maxPolls = static_cast<std::size_t>(elapsed / 0.5) + 1;
    EXPECT_LE(polls, maxPolls);
    EXPECT_GE(polls, 3u);  // and it does keep polling
    // Two accessory requests (status and stored data) per poll.
    EXPECT_LE(engine->accessoryRequestCount() - accessoryStart, 2 * maxPolls);
    printer->close().get();
}

TEST_F(PollingMonitorTest, APollIsSkippedWhileAnOperationHoldsThePrinter) {
    auto printer = openPrinter();
    printer->setPrinterDelegate(recorder);
    ASSERT_TRUE(recorder->waitFor(3));
    // A completion runs under the printer's lock: hold it for four poll periods. The requests and events
    // are counted inside the completion, while the lock is held: a poll waiting for the lock may run the
    // moment the completion returns, and one that ran before the operation took the lock has finished.
    struct Held {
        std::size_t requestsAtStart = 0, requestsAtEnd = 0, eventsAtStart = 0;
    };
    std::promise<Held> held;
    const auto before = engine->statusRequestCount();
    printer->getStatus([&](std::shared_ptr<const OrvoPrinterStatus>, std::optional<Prelix10Error>) {
        Held counts;
        counts.requestsAtStart = engine->statusRequestCount();
        counts.eventsAtStart = recorder->count();
        std::this_thread::sleep_for(2000ms);
        counts.requestsAtEnd = engine->statusRequestCount();
        held.set_value(counts);
    });
    const Held counts = held.get_future().get();
    EXPECT_GT(counts.requestsAtStart, before);                // the operation's own request
    EXPECT_EQ(counts.requestsAtEnd, counts.requestsAtStart);  // and no poll's while it held the lock
    ASSERT_TRUE(waitUntil([&] { return engine->statusRequestCount() > counts.requestsAtEnd; },
                          10000ms));                     // polls resume
    EXPECT_EQ(recorder->count(), counts.eventsAtStart);  // no event for the skipped passes
    printer->close().get();
}

// A monitor with no delegate to serve watches nothing, however its passes fall: an operation that holds the
// printer for longer than a poll's time, begun while a delegate was set, leaves it open. (The passes skipped
// behind the operation went on and told the printer's silence by closing it, though a poll would have asked
// it nothing: behind a status port that refused, the calls after it failed "Not opened.".)
TEST_F(PollingMonitorTest, AMonitorWithoutDelegateClosesNothingBehindALongOperation) {
    auto printer = openPrinter();
    printer->setPrinterDelegate(recorder);
    ASSERT_TRUE(recorder->waitFor(3));
    std::promise<void> held;
    printer->getStatus([&](std::shared_ptr<const OrvoPrinterStatus>, std::optional<Prelix10Error>) {
        // The completion holds the printer: every pass from here on finds it held, past a poll's time.
        printer->setPrinterDelegate({});
        std::this_thread::sleep_for(std::chrono::milliseconds(PollingMonitor::kPollTimeout) +
                                    4 * PollingMonitor::kPollInterval);
        held.set_value();
    });
    ASSERT_EQ(held.get_future().wait_for(60s), std::future_status::ready);
    ASSERT_TRUE(waitUntilResting());
    EXPECT_TRUE(printer->isOpened());
    EXPECT_FALSE(errorOf([&] { printer->getStatus().get(); }));
    printer->close().get();
}

TEST_F(PollingMonitorTest, AFailedPollRaisesTheErrorOnEveryManagerAndClosesThePrinter) {
    // No stored data: a poll that ran after the count below would raise it.
    engine->configure([](VirtualPrinterConfig& c) { c.inputDeviceStoredData.clear(); });
    auto printer = openPrinter();
    printer->setPrinterDelegate(recorder);
    printer->setDrawerDelegate(recorder);
    printer->setInputDeviceDelegate(recorder);
    // No display delegate: its manager exists all the same and raises into nothing.
    ASSERT_TRUE(recorder->waitFor(6));
    ASSERT_TRUE(settle());
    const auto before = recorder->count();
    server->setFaults(PrinterChannel::data, makeFaults([](ConnectionFaults& f) { f.refuse = true; }));
    server->setFaults(PrinterChannel::status, makeFaults([](ConnectionFaults& f) { f.refuse = true; }));
    server->dropConnections();
    ASSERT_TRUE(recorder->waitFor(before + 3, 15000ms));
    ASSERT_TRUE(waitUntil([&] { return !printer->isOpened(); }, 5000ms));
    // Once the loop has ended no event can come.
    EXPECT_TRUE(waitUntil([] { return PollingMonitor::runningLoops() == 0; }));
    const auto errors = recorder->since(before);
    ASSERT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
    for (const auto& e : errors) EXPECT_EQ(e.rfind("error:", 0), 0u) << e;
    // Nothing after it, and the printer can be closed again harmlessly.
    printer->close().get();
    EXPECT_EQ(recorder->count(), before + 3);
}

namespace {

// Calls a blocking operation of the printer from inside its event.
class BlockingDelegate : public PrinterDelegate {
  public:
    void printerIsReady(OrvoPrinter& printer) override {
        try {
            auto status = printer.getStatus().get();
            gotStatus = status != nullptr;
        } catch (...) {
        }
        done.set_value();
    }
    bool gotStatus = false;
    std::promise<void> done;
};

}  // namespace

TEST_F(PollingMonitorTest, ADelegateMayWaitForAnOperationOfThePrinter) {
    auto printer = openPrinter();
    auto delegate = std::make_shared<BlockingDelegate>();
    auto done = delegate->done.get_future();
    printer->setPrinterDelegate(delegate);
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);  // a deadlock would never get here
    EXPECT_TRUE(delegate->gotStatus);
    printer->close().get();
}

TEST_F(PollingMonitorTest, NoEventFollowsCloseAndReopenedPrintersHaveOneMonitor) {
    auto printer = openPrinter();
    printer->setPrinterDelegate(recorder);
    printer->setDrawerDelegate(recorder);
    printer->setInputDeviceDelegate(recorder);
    ASSERT_TRUE(recorder->waitFor(6));
    // Close and reopen quickly, again and again, while the monitor runs.
    for (int i = 0; i < 6; ++i) {
        printer->close().get();
        const auto atClose = recorder->count();
        engine->update([](PrinterState& s) { s.coverOpen = !s.coverOpen; });
        std::this_thread::sleep_for(std::chrono::milliseconds(40 * i));
        EXPECT_EQ(recorder->count(), atClose) << "event after close, round " << i;
        printer->open().get();
        std::this_thread::sleep_for(std::chrono::milliseconds(60 * i));
    }
    EXPECT_TRUE(waitUntil([] { return PollingMonitor::runningLoops() == 1; }));
    printer->close().get();
    const auto atClose = recorder->count();
    engine->update([](PrinterState& s) { s.paperEmpty = true; });
    EXPECT_TRUE(waitUntil([] { return PollingMonitor::runningLoops() == 0; }));
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(recorder->count(), atClose);
}

TEST_F(PollingMonitorTest, ClosingFromInsideAnEventEndsTheMonitor) {
    struct Closer : PrinterDelegate {
        void printerIsReady(OrvoPrinter& printer) override { printer.close().get(); }
    };
    auto printer = openPrinter();
    auto closer = std::make_shared<Closer>();
    printer->setPrinterDelegate(closer);
    EXPECT_TRUE(waitUntil([&] { return !printer->isOpened(); }));
    EXPECT_TRUE(waitUntil([] { return PollingMonitor::runningLoops() == 0; }));
}

TEST_F(PollingMonitorTest, DestroyingThePrinterWhileItsMonitorPollsEndsTheMonitor) {
    {
        auto printer = openPrinter();
        printer->setPrinterDelegate(recorder);
        printer->setInputDeviceDelegate(recorder);
        ASSERT_TRUE(recorder->waitFor(2));
        std::this_thread::sleep_for(230ms);
    }
    EXPECT_TRUE(waitUntil([] { return PollingMonitor::runningLoops() == 0; }));
    // The connection is released: another object opens the same printer.
    auto again = openPrinter();
    EXPECT_TRUE(again->isOpened());
    again->close().get();
}

TEST_F(PollingMonitorTest, ProcessExitWithAMonitoringPrinterDoesNotHang) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto printer = openPrinter();
            printer->setPrinterDelegate(recorder);
            recorder->waitFor(3);
            static std::shared_ptr<OrvoPrinter> kept = printer;  // still open and monitoring at exit
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

class LineSink : public LogSink {
  public:
    void initialize(const std::string&) override {}
    void setHeader(const std::string&) override {}
    void log(const std::string& line) override {
        std::lock_guard guard(mutex);
        lines.push_back(line);
    }
    std::size_t countContaining(const std::string& text) {
        std::lock_guard guard(mutex);
        std::size_t n = 0;
        for (const auto& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

}  // namespace

TEST(PollingMonitorStart, AStartFailureIsLoggedOnce) {
    auto& logger = Prelix10Logger::shared();
    const auto previousSink = OrvoLoggerWrapper::sink();
    auto sink = std::make_shared<LineSink>();
    OrvoLoggerWrapper::setSink(sink);
    logger.start();
    // A second start while the first run is still counted as operating is refused. The first run of a monitor
    // whose printer is gone ends as soon as it runs: a full pool keeps it queued until both starts are made.
    std::optional<Prelix10Error> refusal;
    bool held = false;
    auto monitor = std::make_shared<PollingMonitor>(std::weak_ptr<OrvoPrinter>{});
    {
        const ThreadLimit limit(1);
        PoolHold hold(1);
        held = hold.waitUntilHeld(10s);
        if (held) {
            monitor->startMonitoring();
            try {
                monitor->startMonitoring();
            } catch (const Prelix10Error& error) {
                refusal = error;
            }
        }
    }
    monitor->stopMonitoring();
    logger.stop();
    OrvoLoggerWrapper::setSink(previousSink);
    EXPECT_TRUE(eventually([] { return PollingMonitor::runningLoops() == 0; }, 5s));
    ASSERT_TRUE(held) << "the pool's one worker was not taken";
    ASSERT_TRUE(refusal) << "the second start was not refused";
    EXPECT_EQ(refusal->message(), "Unexpected state at line 8 of PollingMonitor.");
    EXPECT_EQ(sink->countContaining("Unexpected state at line 8 of PollingMonitor."), 1u);
}

namespace {

// Holds its first event until released, so that the test can change the slot while the rest of the same
// poll's events wait to be raised.
class HoldingRecorder : public Recorder {
  public:
    void printerIsReady(OrvoPrinter& printer) override {
        Recorder::printerIsReady(printer);
        std::unique_lock guard(holdMutex_);
        held_ = true;
        holdChanged_.notify_all();
        holdChanged_.wait_for(guard, 10s, [&] { return released_; });
    }
    bool waitUntilHeld() {
        std::unique_lock guard(holdMutex_);
        return holdChanged_.wait_for(guard, 10s, [&] { return held_; });
    }
    void release() {
        {
            std::lock_guard guard(holdMutex_);
            released_ = true;
        }
        holdChanged_.notify_all();
    }

  private:
    std::mutex holdMutex_;
    std::condition_variable holdChanged_;
    bool held_ = false;
    bool released_ = false;
};

}  // namespace

// The slot is read when each event is raised: a delegate replaced or cleared after the poll saw the change
// gets none of that poll's later events.
TEST_F(PollingMonitorTest, EachEventGoesToTheDelegateInTheSlotWhenItIsRaised) {
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "cleared");
        auto printer = openPrinter();
        auto first = std::make_shared<HoldingRecorder>();
        auto second = std::make_shared<Recorder>();
        printer->setPrinterDelegate(first);
        ASSERT_TRUE(first->waitUntilHeld());
        printer->setPrinterDelegate(replaced ? std::weak_ptr<PrinterDelegate>(second)
                                             : std::weak_ptr<PrinterDelegate>{});
        first->release();
        if (replaced) {
            ASSERT_TRUE(second->waitFor(2));
            EXPECT_EQ(second->events(), (Events{"paperReady", "coverClose"}));
        } else {
            ASSERT_TRUE(waitUntilResting());  // the held poll has raised the rest of its events
        }
        EXPECT_EQ(first->events(), (Events{"ready"}));
        printer->close().get();
    }
}

namespace {

// Keeps the errors of the communication-error events, whole.
class ErrorKeeper : public PrinterDelegate {
  public:
    void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error& e) override {
        {
            std::lock_guard guard(mutex_);
            errors_.push_back(e);
        }
        changed_.notify_all();
    }
    std::optional<Prelix10Error> waitForFirst(std::chrono::milliseconds limit) {
        std::unique_lock guard(mutex_);
        if (!changed_.wait_for(guard, limit, [&] { return !errors_.empty(); })) return std::nullopt;
        return errors_.front();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Prelix10Error> errors_;
};

}  // namespace

// The printer dies under a monitoring printer: the event says what became of the connection, a
// communication error, never the "Not opened." of a port the application never closed.
TEST_F(PollingMonitorTest, TheErrorEventOfAKilledPrinterIsTheConnectionsOwn) {
    auto printer = openPrinter();
    auto keeper = std::make_shared<ErrorKeeper>();
    printer->setPrinterDelegate(keeper);
    printer->setDrawerDelegate(recorder);
    ASSERT_TRUE(recorder->waitFor(2));  // the monitor polls
    server->setFaults(PrinterChannel::data, makeFaults([](ConnectionFaults& f) { f.refuse = true; }));
    server->setFaults(PrinterChannel::status, makeFaults([](ConnectionFaults& f) { f.refuse = true; }));
    server->dropConnections();
    const auto error = keeper->waitForFirst(20000ms);
    ASSERT_TRUE(error) << "no communication-error event";
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication) << error->description();
    EXPECT_NE(error->message(), "Not opened.");
    EXPECT_TRUE(waitUntil([&] { return !printer->isOpened(); }, 5000ms));
    printer->close().get();
}
