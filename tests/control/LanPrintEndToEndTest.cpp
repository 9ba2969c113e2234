// Printing over loopback TCP against the virtual printer, through the LAN printer port of the maker's
// emulations, in each of its three status modes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "../transport/LoopbackFixture.hpp"
#include "prelix10/control/OrvoPrinterControl.hpp"
#include "prelix10/protocol/OrvoASBPrinterStatusParser.hpp"
#include "prelix10/transport/OrvoLANPrinterPort.hpp"
#include "prelix10/transport/PortUtil.hpp"
#include "support/CaptureWait.hpp"
#include "support/Eventually.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

enum class StatusSource { statusPort, dataPort, automatic };

const std::string kPreamble = "1B2A72421B1D030400001B1E45001B0601";
const std::string kReady = "1B1D03030000";
const std::string kMarker = "171B1D03040000";
const std::string kLostWhilePrinting = "Connection lost while waiting for the print to finish.";
// A small compiled job for the Kestrin emulation, as a byte block: initialise, text, feed and cut.
const ByteBlock kJob =
    bytesFromHex("1B 40 1B 1D 61 01 48 65 6C 6C 6F 2C 20 70 72 69 6E 74 65 72 0A 1B 64 03");

class LanPrintTest : public LoopbackFixture, public ::testing::WithParamInterface<StatusSource> {
  protected:
    VirtualPrinterConfig config() override {
        VirtualPrinterConfig c;
        c.automaticStatus = GetParam() == StatusSource::automatic;
        return c;
    }
    void SetUp() override {
        LoopbackFixture::SetUp();
        NetworkPortSettings::setPorts(LanPortNumbers{server->dataPort(), server->statusPort(), 22222});
    }
    void TearDown() override {
        NetworkPortSettings::setPorts(LanPortNumbers{});
        LoopbackFixture::TearDown();
    }
    std::shared_ptr<OrvoLANPrinterPort> openPrinter(std::int64_t timeout = 3000) {
        auto tcp = std::make_shared<TCPPort>("127.0.0.1", NetworkPortSettings::ports().data);
        tcp->setNicInformation(
            record(GetParam() == StatusSource::automatic ? "Ubrek-EF91/92 rev.B" : "IFBD-HE07"));
        auto port = std::make_shared<OrvoLANPrinterPort>(tcp, GetParam() == StatusSource::dataPort);
        port->setEmulation(OrvoPrinterEmulation::kestrin);
        port->open(timeout);
        // The open's last write, automatic status off, may still be on its way when open returns: wait until
        // the printer has taken it, so that a capture cleared next cannot catch it.
        if (GetParam() != StatusSource::automatic) {
            EXPECT_TRUE(waitUntilCaptured(*engine, PrinterChannel::data, kAutomaticStatusOffHex));
        }
        return port;
    }
    // With automatic status the printer reports a change by itself, after a while: waits (bounded) until
    // the port holds a status that shows it. The other modes ask the printer at each read.
    template <typename Shows>
    void waitUntilAutomaticStatusShows(PrinterPort& port, Shows shows) {
        if (GetParam() != StatusSource::automatic) return;
        for (int i = 0; i < 300; ++i) {
            if (shows(*port.getStatus(1000))) return;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the printer's automatic status never showed the change";
    }
    // Waits (bounded) for a condition the printer's side reaches.
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // The data-port bytes one status read leaves behind in this mode.
    std::string statusTrace() const {
        switch (GetParam()) {
            case StatusSource::statusPort:
                return "00";
            case StatusSource::dataPort:
                return "1B0601";
            default:
                return "";
        }
    }
};

}  // namespace

TEST_P(LanPrintTest, PrintsAJobAndTheCaptureHoldsPreambleJobAndMarker) {
    auto port = openPrinter();
    EXPECT_EQ(port->isAutomaticStatus(), GetParam() == StatusSource::automatic);
    engine->clearCapture();
    OrvoPrinterControl control(port, false, false, false);
    EXPECT_LT(timed([&] { control.printLegacy(kJob, 5000); }), 2000ms);

    EXPECT_EQ(hex(engine->printedData()), hex(kJob));
    EXPECT_EQ(engine->state().etbCounter, 1);
    const std::string expectedHead = statusTrace() + kPreamble + statusTrace() + kReady + hex(kJob) + kMarker;
    const std::string capture = hex(engine->capture(PrinterChannel::data));
    ASSERT_GE(capture.size(), expectedHead.size());
    EXPECT_EQ(capture.substr(0, expectedHead.size()), expectedHead);
    // Behind the marker only what the end check's status reads leave (the last may still be on its way).
    std::string tail = capture.substr(expectedHead.size());
    const std::string trace = statusTrace();
    while (!trace.empty() && tail.starts_with(trace)) tail.erase(0, trace.size());
    EXPECT_EQ(tail, "");
    port->close();
}

TEST_P(LanPrintTest, StatusComesFromTheChosenSource) {
    auto port = openPrinter();
    engine->update([](PrinterState& s) { s.coverOpen = true; });
    waitUntilAutomaticStatusShows(*port, [](const OrvoPrinterStatus& status) { return status.coverOpen(); });
    const auto status = port->getStatus(1000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->coverOpen());
    EXPECT_TRUE(status->hasError());
    const std::size_t statusConnections = server->acceptedCount(PrinterChannel::status);
    EXPECT_EQ(statusConnections > 0, GetParam() == StatusSource::statusPort);
}

TEST_P(LanPrintTest, CoverOpenBeforeTheJobPrintsNothing) {
    auto port = openPrinter();
    engine->update([](PrinterState& s) { s.coverOpen = true; });
    waitUntilAutomaticStatusShows(*port, [](const OrvoPrinterStatus& status) { return status.coverOpen(); });
    OrvoPrinterControl control(port, false, false, false);
    try {
        control.printLegacy(kJob, 2000);
        ADD_FAILURE() << "printed with the cover open";
    } catch (const Prelix10Error& e) {
        EXPECT_EQ(e.message(), "Device has error.");
        EXPECT_EQ(e.errorCode(), Prelix10ErrorCode::deviceHasError);
    }
    EXPECT_TRUE(engine->printedData().empty());
}

TEST_P(LanPrintTest, PaperEmptyDuringTheJobEndsWithDeviceHasErrorAndPrintsOnce) {
    engine->configure([](VirtualPrinterConfig& c) { c.paperEmptyAfterDataBytes = 10; });
    auto port = openPrinter();
    OrvoPrinterControl control(port, false, false, false);
    try {
        control.printLegacy(kJob, 3000);
        ADD_FAILURE() << "no error";
    } catch (const Prelix10Error& e) {
        EXPECT_EQ(e.message(), "Device has error.");
        ASSERT_TRUE(e.status());
        EXPECT_TRUE(e.status()->paperEmpty());
    }
    // The error can be read before the marker behind the job reaches the printer: wait for it (bounded).
    for (int i = 0; i < 100 && engine->etbMarkerCount() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(hex(engine->printedData()), hex(kJob));
    EXPECT_EQ(engine->etbMarkerCount(), 1u);
}

TEST_P(LanPrintTest, PrinterThatNeverReportsTheJobDoneTimesOutWithinTheBudget) {
    engine->configure([](VirtualPrinterConfig& c) { c.countsEtb = false; });
    auto port = openPrinter();
    OrvoPrinterControl control(port, false, false, false);
    const auto took = timed([&] {
        try {
            control.printLegacy(kJob, 1000);
            ADD_FAILURE() << "no error";
        } catch (const Prelix10Error& e) {
            EXPECT_EQ(e.message(), "Print timed out.");
            EXPECT_EQ(e.errorCode(), Prelix10ErrorCode::printingTimeout);
        }
    });
    EXPECT_GE(took, 1000ms);
    EXPECT_LT(took, 1600ms);
    EXPECT_EQ(hex(engine->printedData()), hex(kJob));
}

TEST_P(LanPrintTest, SlowPrintingIsWaitedFor) {
    engine->configure([](VirtualPrinterConfig& c) { c.printDelay = 300ms; });
    auto port = openPrinter();
    OrvoPrinterControl control(port, false, false, false);
    const auto took = timed([&] { control.printLegacy(kJob, 3000); });
    EXPECT_GE(took, 300ms);
    EXPECT_EQ(engine->etbMarkerCount(), 1u);
}

TEST_P(LanPrintTest, ConnectionDroppedMidJobFailsWithinTheBudgetAndPrintsNothingTwice) {
    auto port = openPrinter();
    const std::size_t before = engine->captureSize(PrinterChannel::data);
    server->setFaults(PrinterChannel::data, makeFaults([&](auto& f) { f.closeAfterBytes = before + 200; }));
    server->dropConnections();  // the fault applies to new connections; reconnect under it
    port->close();
    port = openPrinter();
    ByteBlock job(256 * 1024, 0x41);
    OrvoPrinterControl control(port, false, false, false);
    const auto took = timed([&] { EXPECT_THROW(control.printLegacy(job, 2000), Prelix10Error); });
    EXPECT_LT(took, 2600ms);
    EXPECT_LE(engine->printedData().size(), job.size());
}

// The printer takes the job's marker, then drops the print connection at once, and counts the job a little
// later. Over the status port the status still comes and says the job is done: that is a success, though the
// status exchange's closing byte can no longer go. Over the print connection no report can come any more:
// the outcome is unknown, and the error says so; never "Write failed." (every byte went), "Not opened." nor
// "Open failed." (an application would take the printer for never reached and print the receipt twice).
TEST_P(LanPrintTest, ConnectionDroppedRightAfterTheEndOfJobMarker) {
    // Set before the connection is made: a printer's loop takes a change of its faults only between reads.
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.closeAfterEndOfJobMarker = true; }));
    auto port = openPrinter();
    // The first end-check status is read before the job is counted, the next after the drop is seen.
    engine->configure([](VirtualPrinterConfig& c) { c.printDelay = 150ms; });
    engine->clearCapture();
    OrvoPrinterControl control(port, false, false, false);
    const auto took = timed([&] {
        if (GetParam() == StatusSource::statusPort) {
            EXPECT_NO_THROW(control.printLegacy(kJob, 3000));
        } else {
            EXPECT_PRELIX10_ERROR(control.printLegacy(kJob, 3000), Prelix10ErrorKind::communication,
                                  kLostWhilePrinting);
        }
    });
    EXPECT_LT(took, 3600ms);
    EXPECT_EQ(hex(engine->printedData()), hex(kJob));
    EXPECT_EQ(engine->etbMarkerCount(), 1u);
}

// A board that reports the job counted (its automatic status is on) and then drops the print connection: the
// status in hand says the job is done, which is a success in every mode. Over the print connection, though,
// the host switched that status off at the open and pairs each status it reads with a request of its own: a
// block the board sent unasked is taken for the answer to an earlier request, and when the connection ends
// before the answer to the end check's own request, nothing the printer said after the job is left to decide
// it. The job may then be on paper ("Connection lost while waiting ..."), never "not sent" nor any other
// error. There the board answers requests 500 ms late, so that its connection always ends first.
TEST_P(LanPrintTest, AJobReportedDoneBeforeTheConnectionDropsIsPrinted) {
    const bool pairsItsStatus = GetParam() == StatusSource::dataPort;
    // Set before the connection is made: a printer's loop takes a change of its faults only between reads.
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.closeAfterEndOfJobMarker = true; }));
    auto port = openPrinter();
    engine->configure([&](VirtualPrinterConfig& c) {
        c.automaticStatus = true;
        if (pairsItsStatus) c.replyDelay = 500ms;
    });
    OrvoPrinterControl control(port, false, false, false);
    std::optional<Prelix10Error> failure;
    try {
        control.printLegacy(kJob, 3000);
    } catch (const Prelix10Error& e) {
        failure = e;
    }
    if (pairsItsStatus) {
        ASSERT_TRUE(failure)
            << "a job was reported printed on a status that answered no request of its end check";
        EXPECT_EQ(failure->message(), kLostWhilePrinting) << failure->description();
        EXPECT_EQ(failure->jobFate(), PrintJobFate::mayBeOnPaper) << failure->description();
    } else {
        EXPECT_FALSE(failure) << "a job the printer reported printed failed: " << failure->description();
    }
    EXPECT_EQ(hex(engine->printedData()), hex(kJob));
    EXPECT_EQ(engine->state().etbCounter, 1);
}

// The printer drops the print connection 2,000 bytes into a 92-line job: it never gets the end-of-job
// marker, and its counter stays at 0. The error says that the job may be on paper, never that nothing was
// sent: "Write failed." when the write saw the loss, the lost wait when every byte had gone first, or, over
// the status port, which goes on answering with the counter unchanged, "Print timed out." at the budget.
TEST_P(LanPrintTest, ConnectionDroppedMidJobIsReportedAsAJobThatMayBeOnPaper) {
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.closeAfterBytes = 2000; }));
    auto port = openPrinter();
    ByteBlock job;
    for (int line = 1; line <= 92; ++line) {
        const std::string text = "Item " + std::to_string(line) + " ........................ 1.00\n";
        job.insert(job.end(), text.begin(), text.end());
    }
    ASSERT_GT(job.size(), 3000u);
    OrvoPrinterControl control(port, false, false, false);
    const auto took = timed([&] {
        try {
            control.printLegacy(job, 2000);
            ADD_FAILURE() << "a job the printer never got was reported printed";
        } catch (const Prelix10Error& e) {
            const bool timedOut = e.message() == "Print timed out." && GetParam() == StatusSource::statusPort;
            const bool lost = e.kind() == Prelix10ErrorKind::communication &&
                              (e.message() == "Write failed." || e.message() == kLostWhilePrinting);
            EXPECT_TRUE(timedOut || lost) << e.description();
        }
    });
    EXPECT_LT(took, 2600ms);
    EXPECT_EQ(engine->etbMarkerCount(), 0u);
    EXPECT_LT(engine->printedData().size(), job.size());
}

// A receipt that takes 6 s to print, on a printer that closes the print connection once it has the job's
// marker. Over the status port the wait goes on for as long as the print budget allows, and the job counted
// at 6 s is a success; where the status came over the print connection nothing more can be known, and the
// error says that the job may be on paper. The printer prints it whole either way.
TEST_P(LanPrintTest, ALongReceiptOnAConnectionClosedAfterTheMarker) {
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.closeAfterEndOfJobMarker = true; }));
    auto port = openPrinter();
    engine->configure([](VirtualPrinterConfig& c) { c.printDelay = 6000ms; });
    OrvoPrinterControl control(port, false, false, false);
    if (GetParam() == StatusSource::statusPort) {
        const auto took = timed([&] {
            try {
                control.printLegacy(kJob, 20000);
            } catch (const Prelix10Error& e) {
                ADD_FAILURE() << "a receipt the printer printed was reported failed: " << e.description();
            }
        });
        EXPECT_GE(took, 6000ms);
        EXPECT_EQ(engine->state().etbCounter, 1);
    } else {
        EXPECT_PRELIX10_ERROR(control.printLegacy(kJob, 20000), Prelix10ErrorKind::communication,
                              kLostWhilePrinting);
    }
    EXPECT_EQ(hex(engine->printedData()), hex(kJob));
}

// The printer dies (its connections reset, new ones refused) after it has received the whole job, while it
// prints it. No write failed: the error says that the print connection was lost while the job was being
// waited for, a communication error whose job may be on paper.
TEST_P(LanPrintTest, APrinterKilledAfterTheWholeJobIsALostWaitNotAWriteFailure) {
    auto port = openPrinter();
    engine->configure([](VirtualPrinterConfig& c) { c.printDelay = 60000ms; });
    OrvoPrinterControl control(port, false, false, false);
    auto printing = std::async(std::launch::async, [&]() -> std::optional<Prelix10Error> {
        try {
            control.printLegacy(kJob, 3000);
            return std::nullopt;
        } catch (const Prelix10Error& e) {
            return e;
        }
    });
    ASSERT_TRUE(waitUntil([&] { return engine->etbMarkerCount() == 1; }, 5000ms));
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.refuse = true; }));
    server->setFaults(PrinterChannel::status, makeFaults([](auto& f) { f.refuse = true; }));
    server->dropConnections();
    const auto failure = printing.get();
    ASSERT_TRUE(failure) << "a job the printer never reported printed succeeded";
    EXPECT_EQ(failure->kind(), Prelix10ErrorKind::communication) << failure->description();
    EXPECT_EQ(failure->message(), kLostWhilePrinting) << failure->description();
    EXPECT_EQ(hex(engine->printedData()), hex(kJob));
}

// The first status that shows the job counted also shows the cover opened the instant after: the job is
// printed, a success. The error is the next print's: its begin check refuses the printer.
TEST_P(LanPrintTest, AStatusWithTheJobCountedAndAnErrorIsASuccess) {
    auto port = openPrinter();
    engine->configure([](VirtualPrinterConfig& c) {
        c.printDelay = 200ms;
        c.whenJobCounted = [](PrinterState& s) { s.coverOpen = true; };
    });
    OrvoPrinterControl control(port, false, false, false);
    try {
        control.printLegacy(kJob, 3000);
    } catch (const Prelix10Error& e) {
        ADD_FAILURE() << "a job the printer counted was reported failed: " << e.description();
    }
    EXPECT_EQ(engine->state().etbCounter, 1);
    waitUntilAutomaticStatusShows(*port, [](const OrvoPrinterStatus& status) { return status.coverOpen(); });
    EXPECT_PRELIX10_ERROR(control.printLegacy(kJob, 1000), Prelix10ErrorKind::unprintable,
                          "Device has error.");
    EXPECT_EQ(hex(engine->printedData()), hex(kJob));
}

// A printer that closes the print connection as soon as it has accepted it: the open fails as an open
// without a connection does, and no print is ever tried over the dead connection. (The printer's close runs
// on a thread of its own: an open that a loaded machine lets finish before that thread runs has met a live
// connection; it must then see that connection end.) Of 20 opens, most fail "Open failed.", and each that
// opened is seen closed within 5 s: an open that let a dead connection through even now and then fails here.
TEST_P(LanPrintTest, AnOpenOverAConnectionClosedAtAcceptFails) {
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.acceptThenClose = true; }));
    constexpr int kAttempts = 20;
    int failed = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        auto tcp = std::make_shared<TCPPort>("127.0.0.1", NetworkPortSettings::ports().data);
        tcp->setNicInformation(
            record(GetParam() == StatusSource::automatic ? "Ubrek-EF91/92 rev.B" : "IFBD-HE07"));
        OrvoLANPrinterPort port(tcp, GetParam() == StatusSource::dataPort);
        port.setEmulation(OrvoPrinterEmulation::kestrin);
        try {
            port.open(3000);
            EXPECT_TRUE(eventually([&] { return !port.isConnected(); }, 5000ms))
                << "an open over a connection the printer closed still holds it as connected";
        } catch (const Prelix10Error& e) {
            ++failed;
            EXPECT_EQ(e.kind(), Prelix10ErrorKind::communication) << e.description();
            EXPECT_EQ(e.message(), "Open failed.") << e.description();
        }
        port.close();
    }
    EXPECT_GE(failed, kAttempts / 2) << "only " << failed << " of " << kAttempts
                                     << " opens over a connection the printer closed at once failed";
}

TEST_P(LanPrintTest, PrinterThatStallsItsReadsGivesPrintTimedOut) {
    auto port = openPrinter();
    server->setFaults(PrinterChannel::data, makeFaults([&](auto& f) {
                          f.stallAfterBytes = engine->captureSize(PrinterChannel::data) + 1000;
                      }));
    server->dropConnections();
    port->close();
    port = openPrinter();
    ByteBlock job(16 * 1024 * 1024, 0x41);
    OrvoPrinterControl control(port, false, false, false);
    const auto took = timed([&] {
        try {
            control.printLegacy(job, 1500);
            ADD_FAILURE() << "no error";
        } catch (const Prelix10Error& e) {
            EXPECT_EQ(e.message(), "Print timed out.");
            EXPECT_EQ(e.errorCode(), Prelix10ErrorCode::printingTimeout);
        }
    });
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 2500ms);
}

// Status requests the printer has seen since the last clearCapture(): requests on either connection, and
// each new status-port connection (one request each).
struct RequestCounts {
    std::size_t dataPort = 0;
    std::size_t statusPort = 0;
    std::size_t statusConnections = 0;
};

TEST_P(LanPrintTest, HeldBeginCheckPollsOncePerCycle) {
    auto port = openPrinter();
    engine->update([](PrinterState& s) { s.paperPresent = true; });
    waitUntilAutomaticStatusShows(*port, [](const OrvoPrinterStatus& status) {
        const auto& detail = status.detailInternal();
        return detail && detail->paperPresent().value_or(false);
    });
    engine->clearCapture();
    const std::size_t connectionsBefore = server->acceptedCount(PrinterChannel::status);
    OrvoPrinterControl control(port, false, false, false);
    const auto took = timed([&] {
        try {
            control.beginCheck(*port, 1200);
            ADD_FAILURE() << "the begin check passed while paper is held";
        } catch (const Prelix10Error& e) {
            EXPECT_EQ(e.message(), "Printer is holding paper.");
            EXPECT_EQ(e.errorCode(), Prelix10ErrorCode::printerHoldingPaper);
        }
    });
    RequestCounts seen{engine->statusRequestCount(PrinterChannel::data),
                       engine->statusRequestCount(PrinterChannel::status),
                       server->acceptedCount(PrinterChannel::status) - connectionsBefore};
    // Each cycle sleeps 0.1 s: one re-request, plus the status read itself (a status-port connection, or a
    // request on the print connection). The first read and the preamble come on top.
    const std::size_t cycles = static_cast<std::size_t>(took / 100ms) + 2;
    const std::size_t perCycle = GetParam() == StatusSource::dataPort ? 2 : 1;
    EXPECT_GE(took, 1200ms);
    EXPECT_LE(seen.dataPort, perCycle * cycles + 2) << "over " << took.count() << " ms";
    EXPECT_LE(seen.statusConnections, cycles + 1) << "over " << took.count() << " ms";
    EXPECT_LE(seen.statusPort, cycles + 1);
    EXPECT_EQ(seen.statusConnections > 0, GetParam() == StatusSource::statusPort);
}

TEST_P(LanPrintTest, EndCheckKeepsItsPaceWhileThePrinterChatters) {
    engine->configure([](VirtualPrinterConfig& c) { c.countsEtb = false; });
    auto port = openPrinter();
    // A board whose automatic status stays on sends a block at every change: here every 5 ms.
    engine->configure([](VirtualPrinterConfig& c) { c.automaticStatus = true; });
    std::atomic<bool> chatter{true};
    std::thread board([&] {
        while (chatter.load()) {
            engine->update([](PrinterState& s) { s.drawerSignal = !s.drawerSignal; });
            std::this_thread::sleep_for(5ms);
        }
    });
    for (const bool spooler : {false, true}) {
        SCOPED_TRACE(spooler ? "spooler model, 0.2 s" : "0.1 s");
        // A status read that timed out ends the connection: each run has one of its own, the board's
        // automatic status turned on again behind it.
        if (!port->isConnected()) {
            port = openPrinter();
            engine->configure([](VirtualPrinterConfig& c) { c.automaticStatus = true; });
        }
        engine->clearCapture();
        const std::size_t connectionsBefore = server->acceptedCount(PrinterChannel::status);
        OrvoPrinterControl control(port, spooler, false, false);
        const auto took = timed([&] {
            try {
                control.endCheck(*port, 800);
                ADD_FAILURE() << "a job the printer never counted was reported printed";
            } catch (const Prelix10Error& e) {
                EXPECT_EQ(e.message(), "Print timed out.");
            }
        });
        const std::size_t requests = engine->statusRequestCount(PrinterChannel::data) +
                                     (server->acceptedCount(PrinterChannel::status) - connectionsBefore);
        const auto pause = spooler ? 200ms : 100ms;
        EXPECT_LE(requests, static_cast<std::size_t>(took / pause) + 2) << "over " << took.count() << " ms";
    }
    chatter.store(false);
    board.join();
}

INSTANTIATE_TEST_SUITE_P(StatusSources, LanPrintTest,
                         ::testing::Values(StatusSource::statusPort, StatusSource::dataPort,
                                           StatusSource::automatic),
                         [](const auto& info) {
                             switch (info.param) {
                                 case StatusSource::statusPort:
                                     return std::string("StatusPort");
                                 case StatusSource::dataPort:
                                     return std::string("DataPort");
                                 default:
                                     return std::string("AutomaticStatus");
                             }
                         });
