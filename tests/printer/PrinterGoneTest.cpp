// A printer that goes away under an open object, in each of the ways status reaches the host: killed (its
// connections end, its ports refuse) or frozen (its connections stay, nothing answers). A killed printer is
// seen at once, as its print connection's end, and a print never runs past its own timeout, whatever the
// monitor's poll was doing when it was called. End to end over loopback TCP against the virtual printer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/printer/PollingMonitor.hpp"
#include "support/ErrorEvents.hpp"
#include "support/ErrorOf.hpp"
#include "support/Eventually.hpp"
#include "support/Receipt.hpp"
#include "support/VirtualLanPrinterTest.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// Where the host reads the printer's status from.
enum class StatusMode { statusPort, printConnection, automatic };

const char* describe(StatusMode mode) {
    switch (mode) {
        case StatusMode::statusPort:
            return "status port";
        case StatusMode::printConnection:
            return "status over the print connection";
        case StatusMode::automatic:
            return "automatic status";
    }
    return "";
}

constexpr StatusMode kEveryMode[] = {StatusMode::statusPort, StatusMode::printConnection,
                                     StatusMode::automatic};

// The ends of a print connection the library tells as they are.
bool isConnectionEnd(const Prelix10Error& error) {
    return error.kind() == Prelix10ErrorKind::communication &&
           (error.message() == "Connection closed by the device." ||
            error.message() == "Connection reset by the device.");
}

class PrinterGoneTest : public VirtualLanPrinterTest {
  protected:
    void SetUp() override {}  // each test starts the printer in the status mode it needs
    void start(StatusMode mode, int printTimeout = 5000) {
        VirtualPrinterConfig config;
        DiscoveryIdentity identity;
        if (mode == StatusMode::statusPort) {
            // A model that reads its status over a connection to the status port of its own.
            identity.deviceModel = "Telva75 (ORV-001)";
            identity.nameDetail = "Telva75";
        } else if (mode == StatusMode::automatic) {
            config.automaticStatus = true;
            identity.boardName = "Ubrek-EF91/92";
        }
        startPrinter(std::move(config), identity, /*withSpooler=*/false);
        makePrinter();
        printer->setPrintTimeout(printTimeout);
        printer->open().get();
    }
    // The printer is killed: its connections end and its ports refuse.
    void kill() { server->stop(); }
    // The printer freezes: its connections stay open and nothing answers. Returns once a status request of
    // the monitor has gone unanswered, so that its poll is waiting for the printer.
    void freezeUnderThePoll(StatusMode mode) {
        const PrinterChannel channel =
            mode == StatusMode::statusPort ? PrinterChannel::status : PrinterChannel::data;
        engine->setSilent(true);
        const std::size_t before = engine->statusRequestCount(channel);
        ASSERT_TRUE(eventually([&] { return engine->statusRequestCount(channel) > before; }, 5000ms))
            << "the monitor asked nothing of the frozen printer";
    }
    std::optional<Prelix10Error> printReceipt() {
        return errorOf([&] { printer->print(receipt("Gone?\n")).get(); });
    }
    // Starts the printer in mode with `events` as its delegate, and waits for the monitor's first poll.
    void startWatched(StatusMode mode, int printTimeout) {
        start(mode, printTimeout);
        events = std::make_shared<ErrorEvents>();
        printer->setPrinterDelegate(events);
        ASSERT_TRUE(events->waitForStatusEvent(5000ms));  // the monitor polls
    }
    // The delegate was told of the printer frozen at `frozen` once, as a poll that timed out, within `within`
    // of the freeze (error is its first error), and the printer closed.
    void expectToldFrozen(const std::optional<Prelix10Error>& error,
                          std::chrono::steady_clock::time_point frozen, std::chrono::milliseconds within) {
        ASSERT_TRUE(error) << "the frozen printer was never reported";
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication) << error->description();
        EXPECT_EQ(error->message(), "Request timed out.") << error->description();
        EXPECT_LE(events->firstErrorAt() - frozen, within) << error->description();
        EXPECT_TRUE(eventually([&] { return !printer->isOpened(); }, 15000ms))
            << "the frozen printer stayed open";
        EXPECT_EQ(events->errorCount(), 1u);
    }

    std::shared_ptr<ErrorEvents> events;  // the delegate of a printer started watched
};

}  // namespace

// A print on a killed printer fails at once with its print connection's end, as nothing sent, and leaves the
// printer closed, in every status mode. (With status on a port of its own, the begin check retried the
// refused status port for the whole print timeout and failed "The device is in use by another host.".)
TEST_F(PrinterGoneTest, APrintOnAKilledPrinterFailsAtOnceWithTheConnectionsEnd) {
    for (const StatusMode mode : kEveryMode) {
        SCOPED_TRACE(describe(mode));
        start(mode);
        kill();
        // The service's pace: the next ticket comes a moment later.
        std::this_thread::sleep_for(100ms);
        const auto called = std::chrono::steady_clock::now();
        const auto error = printReceipt();
        const auto took = std::chrono::steady_clock::now() - called;
        ASSERT_TRUE(error) << "a killed printer printed";
        EXPECT_TRUE(isConnectionEnd(*error)) << error->description();
        EXPECT_EQ(error->jobFate(), PrintJobFate::notSent) << error->description();
        EXPECT_LT(took, 1s) << error->description();
        EXPECT_FALSE(printer->isOpened());
        TearDown();
    }
}

// With a delegate, the monitor tells the delegate of a killed printer within a second and a half, as the
// print connection's end, and closes the printer. (With status on a port of its own, the poll retried the
// refused status port for its whole 10 s and mostly reported "The device is in use by another host.".)
TEST_F(PrinterGoneTest, TheMonitorReportsAKilledPrinterAtOnceAsTheConnectionsEnd) {
    ASSERT_NO_FATAL_FAILURE(startWatched(StatusMode::statusPort, 5000));
    const auto killed = std::chrono::steady_clock::now();
    kill();
    const auto error = events->waitForError(15000ms);
    ASSERT_TRUE(error) << "the killed printer was never reported";
    EXPECT_TRUE(isConnectionEnd(*error)) << error->description();
    EXPECT_LE(events->firstErrorAt() - killed, 1500ms) << error->description();
    EXPECT_TRUE(eventually([&] { return !printer->isOpened(); }, 5000ms)) << "the killed printer stayed open";
}

// With a delegate, a print called while the monitor's poll waits for a printer that is killed or frozen
// ends within its own timeout and half a second. (It waited for the poll, up to 10 s, then ran its own
// whole timeout.)
TEST_F(PrinterGoneTest, APrintEndsWithinItsOwnTimeoutWhateverTheMonitorWasDoing) {
    struct Case {
        StatusMode mode;
        bool frozen;
    };
    const Case cases[] = {
        {StatusMode::statusPort, true},
        {StatusMode::statusPort, false},
        {StatusMode::printConnection, true},
        {StatusMode::printConnection, false},
    };
    constexpr auto kPrintTimeout = 2000ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(describe(c.mode)) + (c.frozen ? ", frozen" : ", killed"));
        ASSERT_NO_FATAL_FAILURE(startWatched(c.mode, static_cast<int>(kPrintTimeout.count())));
        if (c.frozen) {
            freezeUnderThePoll(c.mode);
        } else {
            kill();
        }
        const auto called = std::chrono::steady_clock::now();
        const auto error = printReceipt();
        const auto took = std::chrono::steady_clock::now() - called;
        ASSERT_TRUE(error) << "a printer that is gone printed";
        EXPECT_EQ(error->jobFate(), PrintJobFate::notSent) << error->description();
        EXPECT_LE(took, kPrintTimeout + 500ms) << error->description();
        TearDown();
    }
}

// A print's time counts from its call, its wait for its turn included: a print called behind another on a
// frozen printer ends within its own timeout and half a second, as nothing sent. (It ran its whole timeout
// once the first had run its own.)
TEST_F(PrinterGoneTest, APrintQueuedBehindAnotherEndsWithinItsOwnTimeout) {
    constexpr auto kPrintTimeout = 1500ms;
    start(StatusMode::printConnection, static_cast<int>(kPrintTimeout.count()));
    engine->setSilent(true);
    auto first = printer->print(receipt("First\n"));
    const auto called = std::chrono::steady_clock::now();
    const auto error = printReceipt();
    const auto took = std::chrono::steady_clock::now() - called;
    ASSERT_TRUE(error) << "a frozen printer printed";
    EXPECT_EQ(error->jobFate(), PrintJobFate::notSent) << error->description();
    EXPECT_LE(took, kPrintTimeout + 500ms) << error->description();
    EXPECT_THROW(first.get(), Prelix10Error);
}

// With a delegate, a printer that freezes while prints keep waiting on it, one after another, is told to the
// delegate as a poll that timed out, within a poll's time and a few seconds of the freeze, in every status
// mode, and the printer closes. (The poll gave way to each print, and the delegate heard nothing for as long
// as the prints went on.)
TEST_F(PrinterGoneTest, AFrozenPrinterIsReportedWhilePrintsKeepWaitingOnIt) {
    for (const StatusMode mode : kEveryMode) {
        SCOPED_TRACE(describe(mode));
        ASSERT_NO_FATAL_FAILURE(startWatched(mode, 4000));
        freezeUnderThePoll(mode);
        const auto frozen = std::chrono::steady_clock::now();
        std::atomic<bool> stop{false};
        std::atomic<int> printsFailed{0};
        std::thread prints([&] {
            while (!stop.load() && printer->isOpened()) {
                if (printReceipt()) printsFailed.fetch_add(1);
            }
        });
        const auto error = events->waitForError(20000ms);
        stop.store(true);
        prints.join();
        ASSERT_NO_FATAL_FAILURE(expectToldFrozen(error, frozen, 13000ms));
        // Over the print connection the first print whose status read timed out ends the connection itself.
        EXPECT_GE(printsFailed.load(), mode == StatusMode::printConnection ? 1 : 2)
            << "the prints did not keep waiting on the frozen printer";
        TearDown();
    }
}

// With a delegate, a printer that freezes while prints run back to back (from before the freeze, so that the
// monitor's polls never get a turn) is told to the delegate as a poll that timed out within 11 s of the
// freeze (the last time it was heard), in every status mode, and the printer closes. The prints on the frozen
// printer never fail "Initialize failed.", which would send a person to the paper and the cover. (Counted
// from the monitor's first poll that gave way, the silence was told late or, with no poll in between, never;
// with automatic status the prints failed "Initialize failed.".)
TEST_F(PrinterGoneTest, AFreezeWhilePrintsRunBackToBackIsToldWithinElevenSecondsOfTheLastWord) {
    for (const StatusMode mode : kEveryMode) {
        SCOPED_TRACE(describe(mode));
        ASSERT_NO_FATAL_FAILURE(startWatched(mode, 3000));
        std::atomic<bool> stop{false};
        std::atomic<int> printed{0};
        std::mutex failuresMutex;
        std::vector<Prelix10Error> failures;
        std::thread prints([&] {
            while (!stop.load() && printer->isOpened()) {
                if (const auto error = printReceipt()) {
                    std::lock_guard guard(failuresMutex);
                    failures.push_back(*error);
                } else {
                    printed.fetch_add(1);
                }
            }
        });
        ASSERT_TRUE(eventually([&] { return printed.load() >= 3; }, 10000ms))
            << "the live printer did not print";
        engine->setSilent(true);
        const auto frozen = std::chrono::steady_clock::now();
        const auto error = events->waitForError(20000ms);
        stop.store(true);
        prints.join();
        ASSERT_NO_FATAL_FAILURE(expectToldFrozen(error, frozen, 11000ms));
        std::lock_guard guard(failuresMutex);
        EXPECT_FALSE(failures.empty()) << "no print waited on the frozen printer";
        for (const auto& failure : failures)
            EXPECT_NE(failure.message(), "Initialize failed.") << failure.description();
        TearDown();
    }
}

// A print on a printer frozen while idle fails as its status that never came, "Request timed out.", with
// nothing sent, in every status mode, and by its timeout. (With automatic status the begin check took the
// last block the board sent before it froze, and failed "Initialize failed.".)
TEST_F(PrinterGoneTest, APrintOnAFrozenPrinterFailsAsAStatusThatNeverCameInEveryMode) {
    constexpr auto kPrintTimeout = 1500ms;
    for (const StatusMode mode : kEveryMode) {
        SCOPED_TRACE(describe(mode));
        start(mode, static_cast<int>(kPrintTimeout.count()));
        ASSERT_FALSE(printReceipt()) << "the live printer did not print";
        engine->setSilent(true);
        const auto called = std::chrono::steady_clock::now();
        const auto error = printReceipt();
        const auto took = std::chrono::steady_clock::now() - called;
        ASSERT_TRUE(error) << "a frozen printer printed";
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication) << error->description();
        EXPECT_EQ(error->message(), "Request timed out.") << error->description();
        EXPECT_EQ(error->jobFate(), PrintJobFate::notSent) << error->description();
        EXPECT_LE(took, kPrintTimeout + 500ms) << error->description();
        TearDown();
    }
}

// With a delegate, a live printer that takes a long job slowly while its status replies come 3 s late is no
// frozen one: the bytes it takes are a sign of life. The print succeeds, the delegate hears no error, and the
// printer stays open. (The monitor told "Request timed out." about 10 s after the job's status came and
// closed the printer once the print had succeeded.)
TEST_F(PrinterGoneTest, ALivePrinterTakingALongWriteSlowlyIsNeverCalledFrozen) {
    ASSERT_NO_FATAL_FAILURE(startWatched(StatusMode::printConnection, 60000));
    engine->setReplyDelay(3000ms);
    // About 100 KiB a second: the job takes longer than the monitor's 10 s of silence to go.
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) {
                          f.slowReadDelay = 10ms;
                          f.slowReadChunk = 1024;
                      }));
    ByteBlock job(768 * 1024, static_cast<std::uint8_t>('x'));
    for (std::size_t at = 63; at < job.size(); at += 64) job[at] = '\n';
    const auto called = std::chrono::steady_clock::now();
    const auto error = errorOf([&] { printer->print(job).get(); });
    const auto took = std::chrono::steady_clock::now() - called;
    ASSERT_FALSE(error) << error->description();
    EXPECT_GE(took, 12000ms) << "the job went too fast to show anything";
    // The monitor goes on with its passes afterwards, and closes nothing.
    engine->setReplyDelay(0ms);
    const auto passes = PollingMonitor::passesRun();
    EXPECT_TRUE(eventually([&] { return PollingMonitor::passesRun() >= passes + 3; }, 10000ms));
    EXPECT_EQ(events->errorCount(), 0u) << events->waitForError(0ms)->description();
    EXPECT_TRUE(printer->isOpened()) << "the live printer was closed";
}
