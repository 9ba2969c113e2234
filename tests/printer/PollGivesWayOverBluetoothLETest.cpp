// A monitor poll over a Bluetooth LE link that stops acknowledging writes: its status request waits for an
// acknowledgement that never comes, and a print called meanwhile is not kept waiting behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "BluetoothPrinterFixture.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

struct QuietPrinterDelegate : PrinterDelegate {};

class PollGivesWayOverBluetoothLETest : public BluetoothPrinterFixture {
  protected:
    void SetUp() override {
        BluetoothPrinterFixture::SetUp();
        openPrinter(Link::bluetoothLE);
    }
};

}  // namespace

// The poll has written its status request and waits for the acknowledgement; the print called then ends by
// its own timeout (and a little), not by the poll's, and its error tells the truth about its bytes.
TEST_F(PollGivesWayOverBluetoothLETest, APrintBehindAPollWhoseWriteIsNeverAcknowledgedEndsByItsOwnTimeout) {
    SimulatedBleFaults stalled;
    stalled.busy = true;
    stalled.neverAcknowledgeWrite = true;
    peripheral->setFaults(stalled);
    const std::size_t writesBefore = peripheral->writes().size();
    const auto delegate = std::make_shared<QuietPrinterDelegate>();
    printer->setPrinterDelegate(delegate);
    // The poll's request has reached the peripheral: the poll now waits for its acknowledgement.
    ASSERT_TRUE(eventually([&] { return peripheral->writes().size() > writesBefore; }, 20s))
        << "the monitor wrote no status request";
    const std::size_t writesOfPoll = peripheral->writes().size();

    constexpr int kPrintTimeout = 1500;
    printer->setPrintTimeout(kPrintTimeout);
    const auto called = std::chrono::steady_clock::now();
    const ByteBlock job{'T', 'i', 'c', 'k', 'e', 't', '\n'};
    auto printed = printer->print(job);
    ASSERT_EQ(printed.wait_for(20s), std::future_status::ready) << "the print never ended";
    const auto spent = std::chrono::steady_clock::now() - called;
    const auto error = errorOf([&] { printed.get(); });

    // Nothing acknowledges the print's bytes either: it fails, by its own deadline.
    ASSERT_TRUE(error);
    EXPECT_LT(spent, std::chrono::milliseconds(kPrintTimeout) + 500ms) << error->description();
    // The job's bytes handed to the link may be on paper; a print that failed before (its begin check
    // unacknowledged) sent nothing.
    const auto writes = peripheral->writes();
    const bool jobHandedOver =
        std::any_of(writes.begin() + static_cast<std::ptrdiff_t>(writesOfPoll), writes.end(),
                    [&](const SimulatedBleWrite& write) {
                        return std::search(write.bytes.begin(), write.bytes.end(), job.begin(), job.end()) !=
                               write.bytes.end();
                    });
    EXPECT_EQ(error->jobFate(), jobHandedOver ? PrintJobFate::mayBeOnPaper : PrintJobFate::notSent)
        << error->description();
    printer->setPrinterDelegate(std::weak_ptr<PrinterDelegate>());
}

// The peripheral acknowledges each write 1 s late, though it takes it at once, and its replies come 0.5 s
// after it made them: the monitor's poll writes its status request and gives way to the application's status
// read while the acknowledgement is awaited. The cover was opened after the poll's request went and before
// the read was called: the read tells it open, every round, never the poll's older reply. (It told the cover
// closed in 6 rounds of 6: a poll that gave way in its write left its request unpaired.)
TEST_F(PollGivesWayOverBluetoothLETest, AStatusReadNeverTakesThePollsReplyWhenThePollGaveWayInItsWrite) {
    SimulatedBleFaults late;
    late.writeAcknowledgeDelay = 1000ms;
    peripheral->setFaults(late);
    engine->setReplyDelay(500ms);
    printer->setGetStatusTimeout(5000);
    const auto delegate = std::make_shared<QuietPrinterDelegate>();
    printer->setPrinterDelegate(delegate);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        engine->setCoverOpen(false);
        // A poll's request reaches the peripheral, which answers it: cover closed.
        const std::size_t writesBefore = peripheral->writes().size();
        ASSERT_TRUE(eventually([&] { return peripheral->writes().size() > writesBefore; }, 20s))
            << "the monitor wrote no status request";
        engine->setCoverOpen(true);
        const auto failure = errorOf([&] {
            const auto read = printer->getStatus().get();
            ASSERT_TRUE(read);
            EXPECT_TRUE(read->coverOpen()) << "the application's read took the poll's reply";
        });
        ASSERT_FALSE(failure) << failure->description();
    }
    printer->setPrinterDelegate(std::weak_ptr<PrinterDelegate>());
}
