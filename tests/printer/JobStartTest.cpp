// A job's fate is decided only by a status the printer gave after it read that job's preamble (which clears
// its end-of-job counter), whoever sent the status and whichever connection it came over; and a job whose
// end-of-job marker was written but never seen counted decides nothing of the next job. End to end against
// the virtual printer over LAN, each schedule arranged by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "UncountedJobScenario.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/Eventually.hpp"
#include "support/PrintOutcome.hpp"
#include "support/VirtualLanPrinterTest.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

enum class StatusMode { statusPort, printConnection, automaticStatus };

const char* modeName(StatusMode mode) {
    switch (mode) {
        case StatusMode::statusPort:
            return "StatusPort";
        case StatusMode::printConnection:
            return "PrintConnection";
        case StatusMode::automaticStatus:
            return "AutomaticStatus";
    }
    return "";
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

class JobStartTest : public VirtualLanPrinterTest {
  protected:
    void start(StatusMode mode, VirtualPrinterConfig config = {}) {
        DiscoveryIdentity identity;
        if (mode == StatusMode::statusPort) {
            identity.deviceModel = "Ginor75 (ORV-001)";
            identity.nameDetail = "Ginor75";
        } else if (mode == StatusMode::automaticStatus) {
            config.automaticStatus = true;
            identity.boardName = "Ubrek-EF91/92";
        }
        startPrinter(config, identity);
        makePrinter();
        printer->open().get();
    }

    std::optional<Prelix10Error> print(const std::string& job) {
        auto future = printAsync(*printer, job);
        if (future.wait_for(40s) != std::future_status::ready) {
            ADD_FAILURE() << "the print never completed";
            return Prelix10Error(Prelix10ErrorKind::unknown, "never completed");
        }
        return future.get();
    }

    // Status over the status port, and a job before B taken by the printer but held unprinted: the print
    // connection stalls (the printer reads nothing more of it), so B's preamble waits in the connection while
    // the status port still shows the counter as it was before B. Once B's first status read, its ready
    // check and its end check's first read (or, waiting, as many reads) are asked, the printer goes on with
    // the earlier job and counts it. B's outcome, the connection still stalled.
    void printBehindAStalledConnection(int printTimeout, std::optional<Prelix10Error>& outcome) {
        server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.stallAfterBytes = 0; }));
        printer->setPrintTimeout(printTimeout);
        const std::size_t asked = engine->statusRequestCount(PrinterChannel::status);
        auto second = printAsync(*printer, "Ticket B\n");
        ASSERT_TRUE(
            eventually([&] { return engine->statusRequestCount(PrinterChannel::status) >= asked + 3; }, 10s));
        engine->setPrintingHeld(false);
        ASSERT_TRUE(eventually([&] { return engine->jobsPrinted() == 1; }, 10s));
        ASSERT_EQ(second.wait_for(40s), std::future_status::ready);
        outcome = second.get();
    }
};

}  // namespace

// Status over the status port: print A times out while the printer holds it unprinted, then the print
// connection stalls (the printer reads nothing more of it), so B's preamble waits in the connection while the
// status port still shows the counter A's preamble cleared. Once B's job and marker are written the printer
// goes on with A and counts it. B must never be reported printed on A's count: printed only once the printer
// has counted B, else failed with its true fate.
TEST_F(JobStartTest, AStatusPortStatusGivenBeforeThePrinterReadTheJobsPreambleNeverDecidesIt) {
    start(StatusMode::statusPort);
    engine->setPrintingHeld(true);
    printer->setPrintTimeout(2000);
    const auto first = print("Ticket A\n");
    ASSERT_TRUE(first) << "print A reported printed before the printer counted it";
    EXPECT_EQ(first->jobFate(), PrintJobFate::mayBeOnPaper) << first->description();

    std::optional<Prelix10Error> outcome;
    ASSERT_NO_FATAL_FAILURE(printBehindAStalledConnection(4000, outcome));
    expectTrueOutcome(*engine, outcome, "Ticket B", "print B reported printed on print A's count");
    if (outcome && outcome->jobFate() == PrintJobFate::notSent) {
        EXPECT_EQ(engine->printedData(), text("Ticket A\n")) << outcome->description();
    }
    server->setFaults(PrinterChannel::data, {});
    // Once the printer reads its print connection again, it prints.
    const auto third = print("Ticket C\n");
    EXPECT_FALSE(third) << third->description();
    EXPECT_TRUE(printedOnce(*engine, "Ticket C"));
}

namespace {

class OwedJobCountTest : public JobStartTest, public ::testing::WithParamInterface<StatusMode> {};

}  // namespace

// A printer whose counter clear keeps the jobs it has taken but not printed: print A times out while the
// printer holds it, and B follows. Should B's preamble clear the counter before A is counted, A's count comes
// after it, where B's end check would take it for B's. In every status mode B never is reported printed
// unless the printer printed it.
TEST_P(OwedJobCountTest, AJobWhoseCountWasNeverSeenDecidesNothingOfTheNextJob) {
    VirtualPrinterConfig config;
    config.clearKeepsTakenJobs = true;
    start(GetParam(), config);
    printAfterAJobNeverSeenCounted(*printer, *engine);
}

// The same once the printer object was closed and opened again between A and B: the printer keeps A.
TEST_P(OwedJobCountTest, AJobWhoseCountWasNeverSeenDecidesNothingOfTheNextJobOnANewConnection) {
    VirtualPrinterConfig config;
    config.clearKeepsTakenJobs = true;
    start(GetParam(), config);
    printAfterAJobNeverSeenCounted(*printer, *engine, BetweenJobs::reconnect);
}

INSTANTIATE_TEST_SUITE_P(Modes, OwedJobCountTest,
                         ::testing::Values(StatusMode::statusPort, StatusMode::printConnection,
                                           StatusMode::automaticStatus),
                         [](const auto& info) { return std::string(modeName(info.param)); });

namespace {

using Count = VirtualPrinterConfig::InterruptedJobCount;

struct InterruptedCase {
    const char* name;
    StatusMode mode;
    Count count;
};

class InterruptedJobTest : public JobStartTest, public ::testing::WithParamInterface<InterruptedCase> {};

}  // namespace

// The paper runs out while job A prints and is put back a second later; the printer counts A once the paper
// is back, 3 s after that, or never. A service prints its next ticket as the README says (a ticket that went
// nowhere is printed again, after opening the printer again if it was closed): every fate is true, nothing is
// given up, and the ticket prints within 12 s of the paper coming back, whichever the printer.
TEST_P(InterruptedJobTest, ThePrinterReadyAgainPrintsTheNextTicketSoonWithEveryFateTrue) {
    const auto& c = GetParam();
    VirtualPrinterConfig config;
    config.paperEmptyAfterDataBytes = 4;
    config.interruptedJobCount = c.count;
    config.interruptedCountDelay = 3000ms;
    start(c.mode, config);
    printer->setPrintTimeout(5000);
    const auto first = print("Ticket A\n");
    ASSERT_TRUE(first) << "print A reported printed with the paper out";
    EXPECT_EQ(first->jobFate(), PrintJobFate::mayBeOnPaper) << first->description();
    engine->configure([](auto& changed) { changed.paperEmptyAfterDataBytes.reset(); });
    std::this_thread::sleep_for(1s);  // the paper is out for a second
    engine->setPaper(PaperLevel::ok);
    const auto back = std::chrono::steady_clock::now();

    printer->setPrintTimeout(10000);
    std::optional<Prelix10Error> outcome;
    while (std::chrono::steady_clock::now() - back < 30s) {
        if (outcome) std::this_thread::sleep_for(250ms);  // the service's pace between attempts
        if (!printer->isOpened()) {
            try {
                printer->open().get();
            } catch (const Prelix10Error& error) {
                ADD_FAILURE() << "open: " << error.description();
                continue;
            }
        }
        const std::size_t markers = engine->etbMarkerCount();
        outcome = print("Ticket B\n");
        if (!outcome) break;
        ASSERT_EQ(outcome->jobFate(), PrintJobFate::notSent)
            << "ticket B given up: " << outcome->description();
        EXPECT_EQ(engine->etbMarkerCount(), markers)
            << "ticket B reached the printer: " << outcome->description();
    }
    ASSERT_FALSE(outcome) << outcome->description();
    const auto took = std::chrono::steady_clock::now() - back;
    EXPECT_LT(took, 12s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_TRUE(printedOnce(*engine, "Ticket B"));
}

INSTANTIATE_TEST_SUITE_P(
    Printers, InterruptedJobTest,
    ::testing::Values(InterruptedCase{"AutomaticCountsNever", StatusMode::automaticStatus, Count::never},
                      InterruptedCase{"AutomaticCountsAtOnce", StatusMode::automaticStatus, Count::atOnce},
                      InterruptedCase{"AutomaticCountsLate", StatusMode::automaticStatus, Count::late},
                      InterruptedCase{"StatusPortCountsNever", StatusMode::statusPort, Count::never},
                      InterruptedCase{"PrintConnectionCountsLate", StatusMode::printConnection, Count::late}),
    [](const auto& info) { return std::string(info.param.name); });

// Status over the status port, and a job the printer took before this host's connection (a job of an earlier
// connection whose count was given up, or of another host) still held unprinted, its counter showing 0. The
// print connection stalls, so B's preamble waits in it while the status port shows 0; the printer then goes
// on and counts the earlier job. B must not start on a status given before the printer read its preamble, nor
// be reported printed on the earlier job's count.
TEST_F(JobStartTest, AReadyStatusGivenBeforeThePrinterReadThePreambleNeverStartsTheJob) {
    start(StatusMode::statusPort);
    engine->setPrintingHeld(true);
    auto earlier = engine->openSession(PrinterChannel::data);
    earlier->receive(text("Ticket A\n\x17"));
    std::optional<Prelix10Error> outcome;
    ASSERT_NO_FATAL_FAILURE(printBehindAStalledConnection(6000, outcome));
    expectTrueOutcome(*engine, outcome, "Ticket B", "print B reported printed on the earlier job's count");
    server->setFaults(PrinterChannel::data, {});
}

// Status over the status port, and a printer that reads its print connection late: it takes nothing of it
// (the preamble waits there) until the host has asked for its status there once more, so the status port
// answers in between as the printer was before the preamble. Once the printer has read the preamble and
// answered, the job follows that answer at once: the printer answers no status-port read between them (the
// job waited out the rest of the ready loop's pause, then read the status port again, every time). On a
// loaded machine the answer may reach the host only after the pause, and the host then reads the status port
// once more by right: so prints are made, the first on a fresh printer and then after a job, until one shows
// its job following the answer at once.
TEST_F(JobStartTest, OverTheStatusPortTheJobFollowsThePreamblesAnswerAtOnce) {
    start(StatusMode::statusPort);
    // Taken under the engine's lock, in the order the printer reads its print connection: the status-port
    // reads it had answered when it met the last status request there, and when the job's text came.
    struct Marks {
        std::mutex mutex;
        std::size_t atLastRequest = 0;
        std::optional<std::size_t> atJob;
    };
    auto marks = std::make_shared<Marks>();
    VirtualPrinterEngine& device = *engine;
    engine->addPriorityRequestHandler([marks, &device](std::span<const std::uint8_t> bytes) {
        const std::size_t answered = device.statusRequestCountFromHandler(PrinterChannel::status);
        std::lock_guard lock(marks->mutex);
        if (bytes.size() >= 3 && bytes[0] == 0x1B && bytes[1] == 0x06 && bytes[2] == 0x01) {
            marks->atLastRequest = answered;
        } else if (!marks->atJob && bytes[0] >= 0x20) {
            marks->atJob = answered;
        }
        return RequestMatch{};
    });
    constexpr int kPrints = 5;
    std::vector<std::size_t> readsBetween;
    for (int i = 0; i < kPrints; ++i) {
        const std::string job = "Pace ticket " + std::to_string(i) + "\n";
        SCOPED_TRACE(job);
        {
            std::lock_guard lock(marks->mutex);
            marks->atJob.reset();
        }
        server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.holdUntilStatusRequests = 2; }));
        const auto outcome = print(job);
        server->setFaults(PrinterChannel::data, {});
        ASSERT_FALSE(outcome) << outcome->description();
        EXPECT_TRUE(printedOnce(*engine, job));
        std::lock_guard lock(marks->mutex);
        ASSERT_TRUE(marks->atJob);
        readsBetween.push_back(*marks->atJob - marks->atLastRequest);
        if (readsBetween.back() == 0) break;
    }
    EXPECT_EQ(readsBetween.back(), 0u)
        << "status-port reads between the printer's answer to the preamble and the job, in each of "
        << readsBetween.size() << " prints: " << ::testing::PrintToString(readsBetween);
}
