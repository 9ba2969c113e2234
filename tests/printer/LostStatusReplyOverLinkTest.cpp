// A status reply lost or garbled over the accessory and Bluetooth LE, where the status is asked on the print
// connection: the printer's answer to the next request is taken for the lost one, and must not teach the
// connection that the printer answers as slowly as the time since the lost request. End to end against the
// virtual printer behind the simulated accessory and BLE peripheral.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "BluetoothPrinterFixture.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

struct LostReplyCase {
    const char* name;
    Link link;
    ReplyFault::Kind fault;  // what becomes of the first timed-out read's reply
};

void PrintTo(const LostReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class LostStatusReplyOverLinkTest : public BluetoothPrinterFixture,
                                    public ::testing::WithParamInterface<LostReplyCase> {
  protected:
    void SetUp() override {
        BluetoothPrinterFixture::SetUp();
        openPrinter(GetParam().link);
    }

    std::optional<Prelix10Error> readStatus(int timeout,
                                            std::shared_ptr<const OrvoPrinterStatus>* status = nullptr) {
        printer->setGetStatusTimeout(timeout);
        return errorOf([&] {
            auto read = printer->getStatus().get();
            if (status) *status = read;
        });
    }
};

}  // namespace

// The printer answers each status request 0.4 s after it: a read that had its own answer learns that, and a
// read given less than twice it (0.8 s) that times out leaves its reply owed rather than end the connection.
// Read A, with 0.5 s, times out so, and its reply never comes (lost, or garbled past reading). Read B, with
// 1.5 s, takes the printer's answer to B for A's, and its own never comes: it times out having had more than
// twice the printer's answer time, and ends the connection (no later reply could be told for whose it is).
// Had the answer to B, taken for A's, taught the connection the time since A's request (0.9 s and more), B's
// 1.5 s would have seemed less than twice it, and B would have left its reply owed: the next read would then
// take the printer's answer to it for B's and time out in turn. Opened again, the next read reads its own.
TEST_P(LostStatusReplyOverLinkTest, AReadThatTimedOutLeavesNoDebtForTheNextRead) {
    engine->setReplyDelay(400ms);
    std::shared_ptr<const OrvoPrinterStatus> status;
    const auto learned = readStatus(5000, &status);
    ASSERT_FALSE(learned) << learned->description();

    const std::uint64_t replyOfA = engine->replyCount();
    const auto fault = GetParam().fault;
    engine->setReplyFaultPlan([replyOfA, fault](std::uint64_t number) {
        return number == replyOfA ? ReplyFault{fault, 0ms} : ReplyFault{};
    });
    const auto a = readStatus(500);
    ASSERT_TRUE(a) << "read A had its reply";
    EXPECT_EQ(a->message(), "Request timed out.") << a->description();
    ASSERT_TRUE(printer->isOpened()) << "read A, with less time than the printer takes, ended the connection";

    const auto b = readStatus(1500);
    ASSERT_TRUE(b) << "read B took the reply owed to A for its own";
    EXPECT_EQ(b->message(), "Request timed out.") << b->description();
    EXPECT_FALSE(printer->isOpened()) << "read B left its reply owed";

    engine->update([](PrinterState& s) { s.coverOpen = true; });
    if (!printer->isOpened()) printer->open().get();
    status.reset();
    const auto next = readStatus(5000, &status);
    ASSERT_FALSE(next) << next->description();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->coverOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Links, LostStatusReplyOverLinkTest,
    ::testing::Values(LostReplyCase{"AccessoryLost", Link::accessory, ReplyFault::Kind::drop},
                      LostReplyCase{"AccessoryGarbled", Link::accessory, ReplyFault::Kind::garble},
                      LostReplyCase{"BluetoothLELost", Link::bluetoothLE, ReplyFault::Kind::drop},
                      LostReplyCase{"BluetoothLEGarbled", Link::bluetoothLE, ReplyFault::Kind::garble}),
    [](const auto& info) { return std::string(info.param.name); });
