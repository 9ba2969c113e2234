// The README's service example, compiled from the README as it stands, prints each ticket once through the
// things that make a printer refuse a job for a few seconds: a roll change and a restart; and when it gives
// up, it does so within the ticket's time (+1 s), with the error that tells why: no printer at the address,
// a printer that keeps refusing, a print that outlasts the time, a wrong ticket. End to end over loopback TCP
// against the virtual printer, the example called with a printer and a ticket (and a time) only.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ServiceExampleIncludes.inc"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/Receipt.hpp"
#include "support/VirtualLanPrinterTest.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// What the example returned, and how long it took.
struct Outcome {
    std::optional<Prelix10Error> error;
    std::chrono::milliseconds took;
};

Outcome printTicketAsTheReadmeDoes(OrvoPrinter& printer, const std::string& ticket,
                                   std::optional<std::chrono::seconds> ticketTime = std::nullopt) {
#include "ServiceExampleBody.inc"
    const auto start = std::chrono::steady_clock::now();
    auto error = ticketTime ? printTicket(printer, ticket, *ticketTime) : printTicket(printer, ticket);
    return {std::move(error),
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

std::string describe(const std::optional<Prelix10Error>& error) {
    return error ? error->description() : "printed";
}

std::size_t occurrences(const Bytes& haystack, std::string_view needle) {
    const std::string_view text(reinterpret_cast<const char*>(haystack.data()), haystack.size());
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

class ServiceExampleTest : public VirtualLanPrinterTest {
  protected:
    void SetUp() override {
        startPrinter({}, {}, /*withSpooler=*/false);
        makePrinter();
        // The example runs as an application would call it: with the library's own time to open.
        printer->setOpenTimeout(OrvoPrinter::kDefaultOpenTimeout);
        printer->open().get();
    }
    void TearDown() override {
        if (change.joinable()) change.join();
        VirtualLanPrinterTest::TearDown();
    }
    // Runs a change of the printer's after a pause, as a person at the printer would.
    template <typename Change>
    void later(std::chrono::milliseconds pause, Change what) {
        change = std::thread([pause, what] {
            std::this_thread::sleep_for(pause);
            what();
        });
    }

    std::thread change;
};

}  // namespace

// The paper runs out; the ticket comes; the roll is changed 2 s later. Each attempt before that is refused
// "Device has error." (not sent): the example waits for the paper, and the ticket prints once. (It tried
// three times within a few milliseconds and gave up on the ticket.)
TEST_F(ServiceExampleTest, ATicketSentDuringARollChangePrintsOnce) {
    engine->setPaper(PaperLevel::empty);
    later(2000ms, [this] { engine->setPaper(PaperLevel::ok); });
    const auto outcome = printTicketAsTheReadmeDoes(*printer, receipt("Roll change ticket\n"));
    EXPECT_FALSE(outcome.error) << describe(outcome.error);
    EXPECT_EQ(engine->jobsPrinted(), 1u);
    EXPECT_EQ(occurrences(engine->printedData(), "Roll change ticket"), 1u);
}

// The printer is killed (its connections end, its ports and discovery stop answering) as the ticket comes,
// and starts again 1 s later: the example opens it again once the library has closed it, and the ticket
// prints once. (Three attempts were used up while the printer was down.)
TEST_F(ServiceExampleTest, ATicketSentAsThePrinterIsKilledPrintsOnceAfterItsRestart) {
    const std::uint16_t discoveryPort = responder->port();
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.refuse = true; }));
    server->setFaults(PrinterChannel::status, makeFaults([](auto& f) { f.refuse = true; }));
    server->dropConnections();
    responder.reset();
    later(1000ms, [this, discoveryPort] {
        responder = std::make_unique<VirtualPrinterDiscovery>(
            std::vector<DiscoveryIdentity>{DiscoveryIdentity{}}, discoveryPort);
        server->setFaults(PrinterChannel::status, ConnectionFaults{});
        server->setFaults(PrinterChannel::data, ConnectionFaults{});
    });
    const auto outcome = printTicketAsTheReadmeDoes(*printer, receipt("Restart ticket\n"));
    EXPECT_FALSE(outcome.error) << describe(outcome.error);
    EXPECT_EQ(engine->jobsPrinted(), 1u);
    EXPECT_EQ(occurrences(engine->printedData(), "Restart ticket"), 1u);
}

// No printer at the address (on loopback, where nothing answers 127.0.0.100): with 5 s for the ticket the
// example gives up within 6 s, telling why: "Device not found.", the ticket never went. (It returned only
// false, after the open's whole 10 s.)
TEST_F(ServiceExampleTest, WithNoPrinterItGivesUpWithinItsTimeTellingWhy) {
    const auto absent = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.100", false));
    const auto outcome = printTicketAsTheReadmeDoes(*absent, receipt("Absent ticket\n"), 5s);
    EXPECT_LE(outcome.took, 6000ms);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->message(), "Device not found.") << describe(outcome.error);
    EXPECT_NE(outcome.error->jobFate(), PrintJobFate::mayBeOnPaper);
    EXPECT_NE(outcome.error->kind(), Prelix10ErrorKind::argument);
    EXPECT_EQ(engine->jobsPrinted(), 0u);
}

// A printer that keeps refusing the ticket (its paper is out for good): the example tries again a second
// apart and gives up within the ticket's 3 s (+1 s) with the last refusal, nothing sent.
TEST_F(ServiceExampleTest, WhileThePrinterRefusesItGivesUpWithinItsTimeWithNothingSent) {
    engine->setPaper(PaperLevel::empty);
    const auto outcome = printTicketAsTheReadmeDoes(*printer, receipt("Refused ticket\n"), 3s);
    EXPECT_LE(outcome.took, 4000ms);
    EXPECT_GE(outcome.took, 2000ms) << "it tried again a second apart until its time was nearly up";
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->jobFate(), PrintJobFate::notSent) << describe(outcome.error);
    EXPECT_EQ(outcome.error->message(), "Device has error.");
    EXPECT_EQ(engine->jobsPrinted(), 0u);
}

// A print that the printer takes longer to report printed than the ticket has left: its print gets only what
// is left of the ticket's 3 s (not the print's own 30 s), and the example returns by then with "Print timed
// out.", the ticket may be on paper.
TEST_F(ServiceExampleTest, APrintThatOutlastsTheTicketsTimeEndsByItMayBeOnPaper) {
    engine->setPrintDelay(20000ms);
    const auto outcome = printTicketAsTheReadmeDoes(*printer, receipt("Slow ticket\n"), 3s);
    EXPECT_LE(outcome.took, 4000ms);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->jobFate(), PrintJobFate::mayBeOnPaper) << describe(outcome.error);
    EXPECT_EQ(outcome.error->message(), "Print timed out.");
}

// A ticket that is no command document is a wrong ticket: the example returns its argument error at once.
TEST_F(ServiceExampleTest, AWrongTicketIsToldAtOnce) {
    const auto outcome = printTicketAsTheReadmeDoes(*printer, "not a command document", 5s);
    EXPECT_LE(outcome.took, 1000ms);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), Prelix10ErrorKind::argument) << describe(outcome.error);
    EXPECT_EQ(outcome.error->jobFate(), PrintJobFate::notSent);
}
