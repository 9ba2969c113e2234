// The README's service example, compiled from the README as it stands, prints each ticket once through the
// things that make a printer refuse a job for a few seconds: a roll change and a restart; and when it gives
// up, it does so within the ticket's time (+1 s), with the error that tells why: no printer at the address,
// a printer that keeps refusing, a print that outlasts the time, a wrong ticket. End to end over loopback TCP
// against the virtual printer, the example called with a printer and a ticket (and a time) only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ServiceExampleIncludes.inc"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/OwedRepliesTesting.hpp"
#include "support/Eventually.hpp"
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

// The example gives its opens and prints what is left of the ticket's time, and puts the printer's own
// timeouts back when it returns: a plain print afterwards has its whole 30 s, and a job that takes the
// printer 1.5 s prints. (The printer kept the ticket's leftovers, under a second, and that print ended
// "Print timed out.", may be on paper, though it printed.)
TEST_F(ServiceExampleTest, AfterATicketThePrintersOwnTimeoutsAreBack) {
    const auto outcome = printTicketAsTheReadmeDoes(*printer, receipt("Quick ticket\n"), 1s);
    ASSERT_FALSE(outcome.error) << describe(outcome.error);
    EXPECT_EQ(printer->openTimeout(), OrvoPrinter::kDefaultOpenTimeout);
    EXPECT_EQ(printer->printTimeout(), OrvoPrinter::kDefaultPrintTimeout);
    engine->setPrintDelay(1500ms);
    EXPECT_NO_THROW(printer->print(receipt("Plain print\n")).get());
}

// Two threads print a ticket each on one printer (a reprint button beside the ticket loop): the tickets take
// turns, both print once, and the printer's own timeouts are back once both returned. (The reprint found
// the loop ticket's time as the printer's print timeout and put that back after the loop ticket had put
// the printer's own back: the printer kept the ticket's leftover.)
TEST_F(ServiceExampleTest, TwoThreadsPrintingOnOnePrinterLeaveItsOwnTimeouts) {
    engine->setPrintDelay(2000ms);
    Outcome loop;
    std::thread loopThread(
        [&] { loop = printTicketAsTheReadmeDoes(*printer, receipt("Loop ticket\n"), 20s); });
    // The reprint comes while the loop ticket runs with its own time.
    const bool running =
        eventually([&] { return printer->printTimeout() != OrvoPrinter::kDefaultPrintTimeout; }, 20s);
    const auto reprint = printTicketAsTheReadmeDoes(*printer, receipt("Reprint ticket\n"), 20s);
    loopThread.join();
    EXPECT_TRUE(running);
    EXPECT_FALSE(loop.error) << describe(loop.error);
    EXPECT_FALSE(reprint.error) << describe(reprint.error);
    EXPECT_EQ(printer->openTimeout(), OrvoPrinter::kDefaultOpenTimeout);
    EXPECT_EQ(printer->printTimeout(), OrvoPrinter::kDefaultPrintTimeout);
    EXPECT_EQ(occurrences(engine->printedData(), "Loop ticket"), 1u);
    EXPECT_EQ(occurrences(engine->printedData(), "Reprint ticket"), 1u);
}

namespace {

enum class StatusRead { printConnection, automatic };

struct SilenceCase {
    const char* name;
    StatusRead mode;
    std::chrono::milliseconds silence;
};

// A fault costs its own time: the printer goes silent (takes bytes, answers nothing) while a ticket prints,
// then answers again, and the service goes on printing by the README's rule. The longest wait for a status
// reply is shortened to 2 s here (10 s in the library; PRELIX10_RECOVERY_FULL=1 runs the library's own, with
// silences of 1 s and 10 s).
class RecoveryAfterSilenceTest : public ServiceExampleTest,
                                 public ::testing::WithParamInterface<SilenceCase> {
  protected:
    void SetUp() override {
        full_ = std::getenv("PRELIX10_RECOVERY_FULL") &&
                std::string(std::getenv("PRELIX10_RECOVERY_FULL")) == "1";
        if (!full_) OwedRepliesTesting::setLongestStatusReplyWait(kShortWait);
        VirtualPrinterConfig config;
        DiscoveryIdentity identity;
        if (GetParam().mode == StatusRead::automatic) {
            config.automaticStatus = true;
            identity.boardName = "Ubrek-EF91/92";
        }
        startPrinter(config, identity, /*withSpooler=*/false);
        makePrinter();
        printer->setOpenTimeout(OrvoPrinter::kDefaultOpenTimeout);
        printer->open().get();
    }
    void TearDown() override {
        ServiceExampleTest::TearDown();
        OwedRepliesTesting::reset();
    }
    std::chrono::milliseconds longestWait() const { return full_ ? 10000ms : kShortWait; }
    std::chrono::milliseconds silence() const {
        if (!full_) return GetParam().silence;
        return GetParam().silence > 1000ms ? 10000ms : 1000ms;
    }

    static constexpr std::chrono::milliseconds kShortWait{2000};
    bool full_ = false;
};

}  // namespace

// Ticket 1 is being printed when the printer goes silent; ticket 2 follows it. Once the printer answers
// again, ticket 2 prints within the longest status reply wait and 2 s, and is never given up; ticket 1,
// whose time the silence took, may be (as may be on paper). (Every status read behind the request the
// silence swallowed waited out its whole time for a reply that never came, and the count stayed one behind
// until a minute had passed: ticket 2 failed after its whole time and was given up.)
TEST_P(RecoveryAfterSilenceTest, TheNextTicketPrintsSoonAfterThePrinterAnswersAgain) {
    engine->setPrintDelay(1500ms);
    Outcome first;
    Outcome second;
    std::chrono::steady_clock::time_point secondDone;
    std::thread service([&] {
        first = printTicketAsTheReadmeDoes(*printer, receipt("Silence ticket 1\n"), 40s);
        second = printTicketAsTheReadmeDoes(*printer, receipt("Silence ticket 2\n"), 40s);
        secondDone = std::chrono::steady_clock::now();
    });
    // Ticket 1's job has reached the printer, which is printing it.
    const bool written = eventually([&] { return engine->etbMarkerCount() >= 1; }, 20s);
    engine->setSilent(true);
    std::this_thread::sleep_for(silence());  // the printer's own pace
    engine->setSilent(false);
    const auto spokeAgain = std::chrono::steady_clock::now();
    service.join();
    ASSERT_TRUE(written) << "ticket 1 never reached the printer";

    if (first.error) {
        EXPECT_EQ(first.error->jobFate(), PrintJobFate::mayBeOnPaper) << describe(first.error);
    }
    EXPECT_FALSE(second.error) << "ticket 2 was given up: " << describe(second.error);
    EXPECT_LE(secondDone - spokeAgain, longestWait() + 2000ms)
        << "ticket 2 printed "
        << std::chrono::duration_cast<std::chrono::milliseconds>(secondDone - spokeAgain).count()
        << " ms after the printer answered again";
    EXPECT_EQ(occurrences(engine->printedData(), "Silence ticket 2"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Silences, RecoveryAfterSilenceTest,
    ::testing::Values(SilenceCase{"PrintConnectionOneSecond", StatusRead::printConnection, 1000ms},
                      SilenceCase{"PrintConnectionLongerThanAReplyWait", StatusRead::printConnection, 3000ms},
                      SilenceCase{"AutomaticOneSecond", StatusRead::automatic, 1000ms},
                      SilenceCase{"AutomaticLongerThanAReplyWait", StatusRead::automatic, 3000ms}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct QuietDelegate : PrinterDelegate {};

}  // namespace

// An idle printer with a delegate: the reply to one of the monitor's polls is lost, and a ticket comes while
// that poll waits for it. The poll gives way to the ticket, which waits for the lost reply only as long as
// the printer takes to answer, and the ticket prints within 2 s (and a second's margin). (The ticket's status
// read waited its whole time behind the lost reply: the ticket took 31 s.)
TEST_F(ServiceExampleTest, AnIdlePrintersLostPollCostsTheNextTicketLittle) {
    const auto delegate = std::make_shared<QuietDelegate>();
    printer->setPrinterDelegate(delegate);
    // The monitor polls; the next reply the printer makes (a poll's) is lost.
    ASSERT_TRUE(eventually([&] { return engine->statusRequestCount(PrinterChannel::data) >= 2; }, 20s));
    const std::uint64_t lost = engine->replyCount() + 1;
    engine->setReplyFaultPlan([lost](std::uint64_t number) {
        return number == lost ? ReplyFault{ReplyFault::Kind::drop, 0ms} : ReplyFault{};
    });
    ASSERT_TRUE(eventually([&] { return engine->replyCount() > lost; }, 20s))
        << "the monitor stopped polling";
    const auto outcome = printTicketAsTheReadmeDoes(*printer, receipt("After a lost poll\n"), 40s);
    EXPECT_FALSE(outcome.error) << describe(outcome.error);
    EXPECT_LE(outcome.took, 3000ms) << outcome.took.count() << " ms";
    EXPECT_EQ(occurrences(engine->printedData(), "After a lost poll"), 1u);
    printer->setPrinterDelegate(std::weak_ptr<PrinterDelegate>());
}
