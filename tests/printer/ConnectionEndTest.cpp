// A printer object whose connection ends under it tells the truth: the operation that finds the connection
// ended leaves it closed (the delegates hear of it once), so a service that follows the README's rule for a
// print that was not sent (open again if the printer is not open, then print again) prints its next ticket
// after a printer restart. And a printer that freezes in automatic-status mode, where silence is normal, is
// noticed within the time the other modes take. End to end over loopback TCP against the virtual printer.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/ErrorEvents.hpp"
#include "support/ErrorOf.hpp"
#include "support/ReactorHold.hpp"
#include "support/Receipt.hpp"
#include "support/VirtualLanPrinterTest.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// The README's rule for a failed print, as a service follows it: a print that was not sent is printed
// again, after an open when the printer is no longer open; a print that may be on paper is not. The failed
// attempts (prints and opens) are counted; the service gives up after `limit` of them.
struct Ticket {
    bool printed = false;
    int failedAttempts = 0;
    std::optional<Prelix10Error> mayBeOnPaper;
    std::vector<std::string> errors;
};

Ticket printFollowingTheRule(OrvoPrinter& printer, const std::string& document, int limit) {
    Ticket ticket;
    while (ticket.failedAttempts < limit) {
        try {
            if (!printer.isOpened()) printer.open().get();
            printer.print(document).get();
            ticket.printed = true;
            return ticket;
        } catch (const Prelix10Error& error) {
            ++ticket.failedAttempts;
            ticket.errors.push_back(error.description());
            if (error.jobFate() == PrintJobFate::mayBeOnPaper) {
                ticket.mayBeOnPaper = error;
                return ticket;
            }
        }
    }
    return ticket;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

class ConnectionEndTest : public VirtualLanPrinterTest {
  protected:
    void openPrinter() {
        makePrinter();
        printer->setPrintTimeout(5000);
        printer->open().get();
    }
};

}  // namespace

// A service without a delegate prints a ticket now and then; the printer restarts between two tickets (its
// connections drop, it takes new ones). The next ticket fails as not sent and leaves the printer closed, the
// service opens it again and the ticket prints. (The printer object stayed open over the dead connection:
// every print failed "Connection closed by the device." and every open "Already Opened.", for ever.)
TEST_F(ConnectionEndTest, ARestartedPrinterPrintsTheNextTicketOfAServiceWithoutDelegate) {
    openPrinter();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("restart " + std::to_string(round));
        const Ticket before = printFollowingTheRule(*printer, receipt("Before the restart\n"), 2);
        ASSERT_TRUE(before.printed) << joined(before.errors);
        const auto printedBefore = engine->jobsPrinted();
        server->dropConnections();
        // The service's pace: the next ticket comes a moment later.
        std::this_thread::sleep_for(200ms);
        const Ticket after = printFollowingTheRule(*printer, receipt("After the restart\n"), 2);
        EXPECT_TRUE(after.printed) << joined(after.errors);
        EXPECT_FALSE(after.mayBeOnPaper) << after.mayBeOnPaper->description();
        EXPECT_LE(after.failedAttempts, 2) << joined(after.errors);
        EXPECT_EQ(engine->jobsPrinted(), printedBefore + 1);
    }
}

// The same with a printer delegate, printing back to back, so that the monitor's poll seldom finds the
// printer free: the print that finds the connection ended closes the printer, the delegate hears the
// communication error once, and the next ticket prints. (The printer stayed open until a poll of the
// monitor won the operation lock, thousands of failed prints later.)
TEST_F(ConnectionEndTest, ARestartedPrinterPrintsTheNextTicketOfAServiceWithADelegate) {
    openPrinter();
    auto events = std::make_shared<ErrorEvents>();
    printer->setPrinterDelegate(events);
    ASSERT_TRUE(events->waitForStatusEvent(5000ms));  // the monitor polls
    const Ticket before = printFollowingTheRule(*printer, receipt("Before the restart\n"), 2);
    ASSERT_TRUE(before.printed) << joined(before.errors);
    server->dropConnections();
    const Ticket after = printFollowingTheRule(*printer, receipt("After the restart\n"), 2);
    EXPECT_TRUE(after.printed) << joined(after.errors);
    EXPECT_FALSE(after.mayBeOnPaper) << after.mayBeOnPaper->description();
    EXPECT_LE(after.failedAttempts, 2) << joined(after.errors);
    const auto error = events->waitForError(5000ms);
    ASSERT_TRUE(error) << "no communication-error event";
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication) << error->description();
    // No event follows the close's completion: the connection's end was told once, whoever saw it first.
    printer->close().get();
    EXPECT_EQ(events->errorCount(), 1u);
}

// A write that meets the printer's end of the connection leaves the printer closed the moment it fails,
// though the reactor thread has not yet seen the stream end (held off the processor): the next print is told
// at once that the printer is not open, and nothing of it was sent. (The printer still read open for a
// moment, and the next print failed "Connection closed by the device.".)
TEST_F(ConnectionEndTest, AWriteThatMeetsTheConnectionsEndLeavesThePrinterClosedAtOnce) {
    openPrinter();
    ReactorHold hold;
    ASSERT_TRUE(hold.held());
    server->dropConnections();
    const auto written = errorOf([&] { printer->write(ByteBlock(4 * 1024 * 1024, 0x20), 5000).get(); });
    ASSERT_TRUE(written);
    EXPECT_EQ(written->message(), "Write failed.") << written->description();
    EXPECT_FALSE(printer->isOpened());
    const auto next = errorOf([&] { printer->print(receipt("After the drop\n")).get(); });
    ASSERT_TRUE(next);
    EXPECT_EQ(next->message(), "Not opened.") << next->description();
    EXPECT_EQ(next->jobFate(), PrintJobFate::notSent);
    hold.release();
}

// A printer with an interface board that sends its status by itself goes silent (frozen): a monitoring
// printer reports "Request timed out." as a communication error within 15 s and is closed, as in the other
// status modes. (Silence is normal there: nothing was ever reported, and the printer stayed open.)
TEST_F(ConnectionEndTest, AFrozenPrinterInAutomaticStatusModeIsReportedAndClosed) {
    VirtualPrinterConfig config;
    config.automaticStatus = true;
    DiscoveryIdentity identity;
    identity.boardName = "Ubrek-EF91/92";
    startPrinter(config, identity);
    openPrinter();
    auto events = std::make_shared<ErrorEvents>();
    printer->setPrinterDelegate(events);
    ASSERT_TRUE(events->waitForStatusEvent(5000ms));  // the monitor polls
    engine->setSilent(true);
    const auto error = events->waitForError(15000ms);
    ASSERT_TRUE(error) << "a frozen printer was not reported within 15 s";
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication) << error->description();
    EXPECT_EQ(error->message(), "Request timed out.") << error->description();
    // The monitor closes the printer right after the event.
    bool closed = false;
    for (int i = 0; i < 500 && !closed; ++i) {
        closed = !printer->isOpened();
        if (!closed) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(closed) << "the frozen printer stayed open";
}
