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
#include "prelix10/transport/OwedRepliesTesting.hpp"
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

    // Prints job as a service does by the README (a ticket that went nowhere is printed again, after opening
    // the printer again if it was closed) until it prints or 30 s have passed since `from`: its last outcome.
    // Every attempt that fails before the last must have sent nothing.
    std::optional<Prelix10Error> printAsAServiceDoes(const std::string& job,
                                                     std::chrono::steady_clock::time_point from) {
        std::optional<Prelix10Error> outcome;
        bool tried = false;
        while (std::chrono::steady_clock::now() - from < 30s) {
            if (tried) std::this_thread::sleep_for(250ms);  // the service's pace between attempts
            tried = true;
            if (!printer->isOpened()) {
                try {
                    printer->open().get();
                } catch (const Prelix10Error& error) {
                    outcome = error;
                    continue;
                }
            }
            const std::size_t markers = engine->etbMarkerCount();
            outcome = print(job);
            if (!outcome) break;
            EXPECT_EQ(outcome->jobFate(), PrintJobFate::notSent)
                << job << " given up: " << outcome->description();
            EXPECT_EQ(engine->etbMarkerCount(), markers)
                << job << " reached the printer: " << outcome->description();
            if (outcome->jobFate() != PrintJobFate::notSent) break;
        }
        return outcome;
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

// A job still printing long after it was told "may be on paper" and the printer object was opened again: the
// printer shows itself ready all the while, and B waits for A's count rather than take it for its own.
TEST_P(OwedJobCountTest, ALongJobStillPrintingAcrossAReconnectDecidesNothingOfTheNextJob) {
    VirtualPrinterConfig config;
    config.clearKeepsTakenJobs = true;
    start(GetParam(), config);
    printAfterALongJobAcrossAReconnect(*printer, *engine);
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

class InterruptedJobTest : public JobStartTest, public ::testing::WithParamInterface<InterruptedCase> {
  protected:
    // Nothing the printer says tells one that never counts the job from one still printing it: the next
    // ticket waits for the count until the owed count's lifetime (a minute in the library; 5 s here).
    void SetUp() override {
        if (GetParam().count == Count::never) OwedRepliesTesting::setLifetime(5000ms);
        JobStartTest::SetUp();
    }
    void TearDown() override {
        JobStartTest::TearDown();
        OwedRepliesTesting::reset();
    }
};

}  // namespace

// The paper runs out while job A prints and is put back a second later; the printer counts A once the paper
// is back, 3 s after that, or never. A service prints its next ticket as the README says (a ticket that went
// nowhere is printed again, after opening the printer again if it was closed): every fate is true, nothing is
// given up, and the ticket prints within 12 s of the paper coming back, whichever the printer (the owed
// count's lifetime cut to 5 s for a printer that never counts A).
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
    const auto outcome = printAsAServiceDoes("Ticket B\n", back);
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

namespace {

class LateInterruptedCountTest : public JobStartTest, public ::testing::WithParamInterface<StatusMode> {};

}  // namespace

// A printer whose counter clear keeps the jobs it took counts job A, which the paper running out interrupted,
// 10 s after the paper is back; each later ticket takes 4 s to print. None is reported printed before the
// printer printed it: each waits for the count of the one before rather than take it for its own. (Once the
// printer had been ready for 7 s, A's count was given up: every later ticket took the count of the one
// before.)
TEST_P(LateInterruptedCountTest, AJobCountedLongAfterItsFaultClearedIsNeverTakenForTheNextOnes) {
    VirtualPrinterConfig config;
    config.paperEmptyAfterDataBytes = 4;
    config.clearKeepsTakenJobs = true;
    config.interruptedJobCount = Count::late;
    config.interruptedCountDelay = 10000ms;
    start(GetParam(), config);
    printer->setPrintTimeout(5000);
    const auto first = print("Ticket A\n");
    ASSERT_TRUE(first) << "print A reported printed with the paper out";
    EXPECT_EQ(first->jobFate(), PrintJobFate::mayBeOnPaper) << first->description();
    engine->configure([](auto& changed) { changed.paperEmptyAfterDataBytes.reset(); });
    engine->setPrintDelay(4000ms);
    engine->setPaper(PaperLevel::ok);

    printer->setPrintTimeout(20000);
    for (const std::string ticket : {"Ticket B", "Ticket C"}) {
        const auto outcome = print(ticket + "\n");
        expectTrueOutcome(*engine, outcome, ticket,
                          ticket + " reported printed on the count of the one before");
        EXPECT_FALSE(outcome) << ticket << ", given the time, failed: " << outcome->description();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LateInterruptedCountTest,
                         ::testing::Values(StatusMode::printConnection, StatusMode::automaticStatus),
                         [](const auto& info) { return std::string(modeName(info.param)); });

// A board that sends its status only when something changes: job A is told "may be on paper" at its 1 s
// timeout, the printer object is closed, and the printer counts A while no connection is open, so no block
// tells of it; the object is opened again. The next ticket asks the printer, which shows A counted: it prints
// within 3 s. (Its begin check waited for a block that never came, a minute, and gave the ticket up.)
TEST_F(JobStartTest, ACountGivenWhileNoConnectionWasOpenIsAskedFor) {
    start(StatusMode::automaticStatus);
    engine->setPrintDelay(3000ms);
    printer->setPrintTimeout(1000);
    const auto first = print("Ticket A\n");
    ASSERT_TRUE(first) << "print A reported printed before the printer counted it";
    EXPECT_EQ(first->jobFate(), PrintJobFate::mayBeOnPaper) << first->description();
    printer->close().get();
    ASSERT_TRUE(eventually([&] { return engine->jobsPrinted() == 1; }, 10s)) << "A was never printed";
    engine->setPrintDelay(0ms);
    printer->open().get();

    printer->setPrintTimeout(10000);
    const auto asked = std::chrono::steady_clock::now();
    const auto outcome = print("Ticket B\n");
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_FALSE(outcome) << outcome->description();
    EXPECT_LT(took, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_TRUE(printedOnce(*engine, "Ticket B"));
}

namespace {

class RestartWithAJobInFlightTest : public JobStartTest, public ::testing::WithParamInterface<StatusMode> {};

}  // namespace

// The printer is switched off and on while it prints job A: its connections end, and it loses A. Once A is
// told "may be on paper" (at once, or over the status port, which still answers, at its timeout), the service
// opens the printer again and prints its next ticket, which prints within 3 s, in every status mode: a
// printer that restarted holds no earlier job to wait for (its ended connection is the sign). (The next
// ticket waited 7 s for A's count, and a minute on a printer that sends its status by itself.)
TEST_P(RestartWithAJobInFlightTest, TheNextTicketPrintsAtOnce) {
    start(GetParam());
    engine->setPrintingHeld(true);
    printer->setPrintTimeout(10000);
    auto first = printAsync(*printer, "Ticket A\n");
    ASSERT_TRUE(eventually([&] { return engine->etbMarkerCount() >= 1; }, 10s))
        << "A never reached the printer";
    engine->restart();
    engine->setPrintingHeld(false);
    server->dropConnections();
    ASSERT_EQ(first.wait_for(40s), std::future_status::ready) << "print A never completed";
    const auto a = first.get();
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(a) << "print A reported printed though the printer lost it";
    EXPECT_EQ(a->jobFate(), PrintJobFate::mayBeOnPaper) << a->description();
    const auto outcome = printAsAServiceDoes("Ticket B\n", back);
    ASSERT_FALSE(outcome) << outcome->description();
    const auto took = std::chrono::steady_clock::now() - back;
    EXPECT_LT(took, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_TRUE(printedOnce(*engine, "Ticket B"));
}

INSTANTIATE_TEST_SUITE_P(Modes, RestartWithAJobInFlightTest,
                         ::testing::Values(StatusMode::statusPort, StatusMode::printConnection,
                                           StatusMode::automaticStatus),
                         [](const auto& info) { return std::string(modeName(info.param)); });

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

namespace {

struct StatusSilenceCase {
    const char* name;
    std::chrono::milliseconds silence;
};

class StatusPortSilenceTest : public JobStartTest, public ::testing::WithParamInterface<StatusSilenceCase> {};

}  // namespace

// Status over the status port, each read a connection of its own. The printer falls silent for a second, or
// ten, just as a ticket's end was sent (the read then under way loses its request), then answers again. A
// request the printer lost costs the time the printer takes to answer, then it is asked again on a new
// connection: the ticket in flight (30 s to print) prints soon after the printer answers again, never at the
// end of its timeout or of a read that waits that long.
TEST_P(StatusPortSilenceTest, TheTicketInFlightPrintsSoonOnceThePrinterAnswersAgain) {
    start(StatusMode::statusPort);
    printer->setPrintTimeout(30000);
    engine->setPrintDelay(300ms);
    const std::size_t markers = engine->etbMarkerCount();
    auto ticket = printAsync(*printer, "Ticket A\n");
    ASSERT_TRUE(eventually([&] { return engine->etbMarkerCount() > markers; }, 10s));
    engine->setSilent(true);
    std::this_thread::sleep_for(GetParam().silence);
    engine->setSilent(false);
    const auto answering = std::chrono::steady_clock::now();
    ASSERT_EQ(ticket.wait_for(40s), std::future_status::ready);
    const auto took = std::chrono::steady_clock::now() - answering;
    const auto outcome = ticket.get();
    ASSERT_FALSE(outcome) << outcome->description();
    EXPECT_TRUE(printedOnce(*engine, "Ticket A"));
    EXPECT_LT(took, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms after the printer answered again";
}

INSTANTIATE_TEST_SUITE_P(Silences, StatusPortSilenceTest,
                         ::testing::Values(StatusSilenceCase{"OneSecond", 1000ms},
                                           StatusSilenceCase{"TenSeconds", 10000ms}),
                         [](const auto& info) { return std::string(info.param.name); });

// Status over the status port: the printer, not yet ready for the job (a device it waits for), stops
// answering while the job waits for it, until the print's time has run out. The print fails as a status that
// did not come ("Request timed out.", nothing sent), never "Initialize failed.", which would send a person to
// the paper and the cover of a printer that only missed its replies.
TEST_F(JobStartTest, AStatusPortPrinterThatStopsAnsweringBeforeTheJobFailsAsAStatusThatDidNotCome) {
    start(StatusMode::statusPort);
    engine->update([](PrinterState& state) { state.externalDevice12NotReady = true; });
    printer->setPrintTimeout(3000);
    const std::size_t asked = engine->statusRequestCount(PrinterChannel::status);
    auto ticket = printAsync(*printer, "Ticket A\n");
    ASSERT_TRUE(
        eventually([&] { return engine->statusRequestCount(PrinterChannel::status) >= asked + 3; }, 10s));
    engine->setSilent(true);
    ASSERT_EQ(ticket.wait_for(40s), std::future_status::ready);
    const auto outcome = ticket.get();
    engine->setSilent(false);
    ASSERT_TRUE(outcome) << "printed while the printer was not ready";
    EXPECT_EQ(outcome->message(), "Request timed out.") << outcome->description();
    EXPECT_EQ(outcome->kind(), Prelix10ErrorKind::communication) << outcome->description();
    EXPECT_EQ(outcome->jobFate(), PrintJobFate::notSent) << outcome->description();
}

namespace {

class CoverOpenedMidJobTest : public JobStartTest, public ::testing::WithParamInterface<StatusMode> {};

}  // namespace

// A long job that the printer reads slowly: its cover is opened while the middle of the job arrives and
// closed again before the job's end. The printer prints nothing of what came with the cover open, so the job
// is not whole on paper: the print is never reported printed unless the printer put all of it on paper.
TEST_P(CoverOpenedMidJobTest, AJobWhoseMiddleCameWithTheCoverOpenIsReportedPrintedOnlyWholeOnPaper) {
    start(GetParam());
    printer->setPrintTimeout(10000);
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) {
                          f.slowReadDelay = 10ms;
                          f.slowReadChunk = 1024;
                      }));
    const std::string job = "Ticket A\n" + std::string(60000, 'x') + "\nend of ticket A\n";
    const std::size_t before = engine->captureSize(PrinterChannel::data);
    auto ticket = printAsync(*printer, job);
    ASSERT_TRUE(eventually([&] { return engine->captureSize(PrinterChannel::data) > before + 20000; }, 20s));
    engine->setCoverOpen(true);
    ASSERT_TRUE(eventually([&] { return engine->captureSize(PrinterChannel::data) > before + 30000; }, 20s));
    engine->setCoverOpen(false);
    ASSERT_EQ(ticket.wait_for(40s), std::future_status::ready);
    const auto outcome = ticket.get();
    server->setFaults(PrinterChannel::data, {});
    if (outcome) {
        EXPECT_EQ(outcome->jobFate(), PrintJobFate::mayBeOnPaper) << outcome->description();
        return;
    }
    const auto jobs = engine->printedJobs();
    const auto paper = engine->printedJobsOnPaper();
    ASSERT_EQ(jobs.size(), paper.size());
    bool whole = false;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (std::string(jobs[i].begin(), jobs[i].end()).find("end of ticket A") == std::string::npos)
            continue;
        whole = std::string(paper[i].begin(), paper[i].end()).find(job) != std::string::npos;
    }
    EXPECT_TRUE(whole) << "reported printed, with the middle of its text not on paper";
}

INSTANTIATE_TEST_SUITE_P(Modes, CoverOpenedMidJobTest,
                         ::testing::Values(StatusMode::statusPort, StatusMode::printConnection,
                                           StatusMode::automaticStatus),
                         [](const auto& info) { return std::string(modeName(info.param)); });

namespace {

class InterruptedJobCountedLateTest : public JobStartTest,
                                      public ::testing::WithParamInterface<StatusMode> {};

}  // namespace

// A printer whose counter clear keeps the jobs it took: the paper runs out while job A prints, and once the
// paper is back the printer shows itself ready at once but resumes A only 3 s later; it prints each job 3.5 s
// after it took it. The service prints ticket B as the README says, from the moment the paper is back. A
// count owed for a job the printer interrupted is waited for a while (a printer resumes a job late): given up
// at the first ready status, the next connection owes nothing, B starts on the counter A's preamble cleared,
// and A's count, which comes before B's, is taken for B's. B is SUCCESS only once the printer printed it.
TEST_P(InterruptedJobCountedLateTest, ATicketRightAfterThePrinterIsReadyAgainNeverTakesTheResumedJobsCount) {
    VirtualPrinterConfig config;
    config.clearKeepsTakenJobs = true;
    config.paperEmptyAfterDataBytes = 4;
    config.interruptedJobCount = Count::late;
    config.interruptedCountDelay = 3000ms;
    start(GetParam(), config);
    printer->setPrintTimeout(3000);
    const auto first = print("Ticket A\n");
    ASSERT_TRUE(first) << "print A reported printed with the paper out";
    EXPECT_EQ(first->jobFate(), PrintJobFate::mayBeOnPaper) << first->description();
    engine->configure([](auto& changed) { changed.paperEmptyAfterDataBytes.reset(); });
    engine->setPrintDelay(3500ms);
    engine->setPaper(PaperLevel::ok);
    const auto back = std::chrono::steady_clock::now();

    printer->setPrintTimeout(10000);
    std::optional<Prelix10Error> outcome;
    while (std::chrono::steady_clock::now() - back < 30s) {
        if (!printer->isOpened()) printer->open().get();
        outcome = print("Ticket B\n");
        if (!outcome) break;
        ASSERT_EQ(outcome->jobFate(), PrintJobFate::notSent)
            << "ticket B given up: " << outcome->description();
    }
    ASSERT_FALSE(outcome) << outcome->description();
    EXPECT_TRUE(printedOnce(*engine, "Ticket B")) << "ticket B reported printed on A's count";
}

INSTANTIATE_TEST_SUITE_P(Modes, InterruptedJobCountedLateTest,
                         ::testing::Values(StatusMode::printConnection, StatusMode::automaticStatus),
                         [](const auto& info) { return std::string(modeName(info.param)); });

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
