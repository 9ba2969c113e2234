// The README's service example, compiled from the README as it stands, prints each ticket once through the
// things that make a printer refuse a job for a few seconds: a roll change and a restart. End to end over
// loopback TCP against the virtual printer, the example called with a printer and a ticket only.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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

bool printTicketAsTheReadmeDoes(OrvoPrinter& printer, const std::string& ticket) {
#include "ServiceExampleBody.inc"
    return printTicket(printer, ticket);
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
    EXPECT_TRUE(printTicketAsTheReadmeDoes(*printer, receipt("Roll change ticket\n")));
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
    EXPECT_TRUE(printTicketAsTheReadmeDoes(*printer, receipt("Restart ticket\n")));
    EXPECT_EQ(engine->jobsPrinted(), 1u);
    EXPECT_EQ(occurrences(engine->printedData(), "Restart ticket"), 1u);
}
