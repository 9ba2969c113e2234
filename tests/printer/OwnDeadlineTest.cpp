// Each failure is told by its cause, at its own deadline: a status port that refuses while the print port
// works is a printer held by another host, however the attempts fall against the deadline; a print queued
// behind another operation of the same object reports by its own deadline, whatever runs ahead of it. End to
// end over loopback TCP against the virtual printer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/NetworkPortSettings.hpp"
#include "support/ErrorEvents.hpp"
#include "support/ErrorOf.hpp"
#include "support/Eventually.hpp"
#include "support/Hex.hpp"
#include "support/Receipt.hpp"
#include "support/VirtualLanPrinterTest.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

bool isHeldByAnotherHost(const Prelix10Error& error) {
    return error.kind() == Prelix10ErrorKind::inUse &&
           error.message() == "The device is in use by another host.";
}

class OwnDeadlineTest : public VirtualLanPrinterTest {
  protected:
    void SetUp() override {}  // each test starts the printer it needs
    // A model that reads its status over a connection to the status port of its own, opened.
    void startStatusPortPrinter() {
        DiscoveryIdentity identity;
        identity.deviceModel = "Telva75 (ORV-001)";
        identity.nameDetail = "Telva75";
        startPrinter({}, identity, /*withSpooler=*/false);
        makePrinter();
        printer->open().get();
    }
    void refuseStatusPort(bool refuse) {
        server->setFaults(PrinterChannel::status, makeFaults([&](auto& f) { f.refuse = refuse; }));
    }
};

bool received(VirtualPrinterEngine& engine, const std::string& text) {
    return hex(engine.capture(PrinterChannel::data)).find(hex(ByteBlock(text.begin(), text.end()))) !=
           std::string::npos;
}

}  // namespace

// While the status port refuses and the print port works, every print and status read fails "The device is
// in use by another host." within its own time, nothing sent; prints work again once the port listens. The
// budgets are chosen so that the pauses between attempts end at, or just short of, the deadline. (The
// status-port loop made one more attempt once the time was used up, and reported its "Device not found.".)
// With a network check that takes 150 ms, most reads start their last attempt with less time left than the
// check takes: that attempt learns nothing, and the refusal before it is still the cause. (It told "Device
// not found." in a third of such reads with the check at 60 ms.)
TEST_F(OwnDeadlineTest, AStatusPortThatRefusesIsAPrinterHeldByAnotherHost) {
    startStatusPortPrinter();
    refuseStatusPort(true);
    struct Case {
        const char* name;
        std::chrono::milliseconds check;
        std::vector<int> budgets;
    };
    const Case cases[] = {
        {"a network check at once", 0ms, {5000, 1000, 1050}},
        {"a network check of 150 ms", 150ms, {1000, 1070, 1140}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto check = each.check;
        NetworkPortSettings::setAvailabilityCheck([check] {
            std::this_thread::sleep_for(check);
            return true;
        });
        for (const int budget : each.budgets) {
            SCOPED_TRACE("budget " + std::to_string(budget) + " ms");
            printer->setPrintTimeout(budget);
            printer->setGetStatusTimeout(budget);
            auto called = Clock::now();
            const auto printError = errorOf([&] { printer->print(receipt("Refused\n")).get(); });
            auto took = Clock::now() - called;
            ASSERT_TRUE(printError) << "printed without a status";
            EXPECT_TRUE(isHeldByAnotherHost(*printError)) << printError->description();
            EXPECT_EQ(printError->jobFate(), PrintJobFate::notSent) << printError->description();
            EXPECT_LE(took, std::chrono::milliseconds(budget) + 500ms) << printError->description();

            called = Clock::now();
            const auto statusError = errorOf([&] { printer->getStatus().get(); });
            took = Clock::now() - called;
            ASSERT_TRUE(statusError) << "a status was read from a refusing port";
            EXPECT_TRUE(isHeldByAnotherHost(*statusError)) << statusError->description();
            EXPECT_LE(took, std::chrono::milliseconds(budget) + 500ms) << statusError->description();
        }
    }
    NetworkPortSettings::setAvailabilityCheck([] { return true; });
    EXPECT_TRUE(printer->isOpened());
    EXPECT_FALSE(received(*engine, "Refused"));

    refuseStatusPort(false);
    printer->setPrintTimeout(5000);
    printer->print(receipt("Listening again\n")).get();
    EXPECT_TRUE(received(*engine, "Listening again"));
}

// With a delegate, the monitor tells of a refusing status port as a printer held by another host once its
// poll's time is over: on an idle printer, and while a service's prints keep coming, a second apart (its
// poll gives way to each). (It told "Device not found.".)
TEST_F(OwnDeadlineTest, TheMonitorTellsOfARefusingStatusPortAsAPrinterHeldByAnotherHost) {
    for (const bool printing : {false, true}) {
        SCOPED_TRACE(printing ? "prints keep coming" : "idle");
        startStatusPortPrinter();
        printer->setPrintTimeout(2000);
        auto events = std::make_shared<ErrorEvents>();
        printer->setPrinterDelegate(events);
        ASSERT_TRUE(events->waitForStatusEvent(5000ms));  // the monitor polls
        refuseStatusPort(true);
        std::atomic<bool> stop{false};
        std::atomic<int> printsFailed{0};
        std::thread prints([&] {
            while (printing && !stop.load() && printer->isOpened()) {
                if (errorOf([&] { printer->print(receipt("Refused\n")).get(); })) printsFailed.fetch_add(1);
                // The service's pace: the next ticket comes a moment later.
                std::this_thread::sleep_for(1s);
            }
        });
        const auto error = events->waitForError(30000ms);
        stop.store(true);
        prints.join();
        ASSERT_TRUE(error) << "the refusing status port was never reported";
        EXPECT_TRUE(isHeldByAnotherHost(*error)) << error->description();
        if (printing) {
            EXPECT_GE(printsFailed.load(), 2) << "the prints did not keep coming";
        }
        EXPECT_TRUE(eventually([&] { return !printer->isOpened(); }, 15000ms));
        TearDown();
    }
}

// A print queued behind a configuration read whose answer comes late reports "Print timed out.", nothing
// sent, by its own deadline, while the read still waits; and it does not run once the read is over. (It
// reported when the read ended, 6 s later.)
TEST_F(OwnDeadlineTest, APrintQueuedBehindALateAnswerReportsByItsOwnDeadline) {
    startPrinter();
    makePrinter();
    printer->open().get();
    constexpr auto kPrintTimeout = 2000ms;
    printer->setPrintTimeout(static_cast<int>(kPrintTimeout.count()));
    engine->setReplyDelay(6000ms);
    std::promise<std::optional<Prelix10Error>> configurationRead;
    printer->getOrvoConfiguration(std::nullopt,
                                  [&](std::optional<std::string>, std::optional<Prelix10Error> error) {
                                      configurationRead.set_value(error);
                                  });
    auto configurationDone = configurationRead.get_future();

    const auto called = Clock::now();
    const auto error = errorOf([&] { printer->print(receipt("Queued\n")).get(); });
    const auto took = Clock::now() - called;
    ASSERT_TRUE(error) << "the queued print printed";
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::unprintable) << error->description();
    EXPECT_EQ(error->message(), "Print timed out.") << error->description();
    EXPECT_EQ(error->jobFate(), PrintJobFate::notSent) << error->description();
    EXPECT_LE(took, kPrintTimeout + 500ms) << error->description();
    // The read ahead of it was still waiting for its answer.
    EXPECT_EQ(configurationDone.wait_for(0s), std::future_status::timeout);

    ASSERT_EQ(configurationDone.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(configurationDone.get());
    // Whatever the queue runs after the read, the timed-out print is not among it.
    engine->setReplyDelay(0ms);
    printer->setPrintTimeout(10000);
    printer->print(receipt("Next\n")).get();
    EXPECT_TRUE(received(*engine, "Next"));
    EXPECT_FALSE(received(*engine, "Queued"));
}
