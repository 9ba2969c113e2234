// Answers owed by the connection over the simulated accessory and the simulated Bluetooth LE peripheral,
// where the printer sends its answers and its status replies plainly, one after the other, on the one print
// connection: a status read made while a configuration answer is still on its way (by the application or by
// the monitor) neither drops that answer nor takes it for its own reply, and the next request reads its own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "BluetoothPrinterFixture.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

enum class Reader { applicationStatusRead, printerDelegate };

struct OwedOverLinkCase {
    const char* name;
    Link link;
    Reader reader;
};

void PrintTo(const OwedOverLinkCase& c, std::ostream* os) {
    *os << c.name;
}

struct QuietPrinterDelegate : PrinterDelegate {};

constexpr const char* kFirstDocument = R"({"version":"1","area":"first"})";
constexpr const char* kSecondDocument = R"({"version":"2","area":"second"})";

class OwedReplyOverLinkTest : public BluetoothPrinterFixture,
                              public ::testing::WithParamInterface<OwedOverLinkCase> {
  protected:
    void SetUp() override {
        BluetoothPrinterFixture::SetUp();
        engine->configure([](VirtualPrinterConfig& c) { c.automaticStatus = true; });
        spooler = std::make_unique<VirtualPrinterSpooler>(*engine);
        spooler->setDocument(0x23, kFirstDocument);
        openPrinter(GetParam().link);
    }
    void TearDown() override {
        BluetoothPrinterFixture::TearDown();
        spooler.reset();
    }

    std::unique_ptr<VirtualPrinterSpooler> spooler;
};

}  // namespace

// A printer whose answers come 3 s late for a while: configuration get A gives up after 1 s, and the document
// changes. While A's answer is still due, the application reads the status (or the monitor polls); the next
// get reads the new document, its own answer, and the status read saw the printer's status, not bytes of A's
// answer.
TEST_P(OwedReplyOverLinkTest, TheNextConfigurationGetReadsItsOwnAnswer) {
    // The printer holds its delegates weakly.
    const auto delegate = std::make_shared<QuietPrinterDelegate>();
    engine->setReplyDelay(3000ms);
    printer->setOrvoConfigurationTimeout(1000);
    const auto first = errorOf([&] { printer->getOrvoConfiguration(std::nullopt).get(); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message(), "Request timed out.") << first->description();
    spooler->setDocument(0x23, kSecondDocument);
    engine->update([](PrinterState& s) { s.coverOpen = true; });
    engine->setReplyDelay(0ms);

    // Asked while A's answer is still on its way: the status comes behind it.
    ASSERT_GT(engine->heldBackOutputCount(), 0u) << "A's answer came before the status read";
    if (GetParam().reader == Reader::applicationStatusRead) {
        printer->setGetStatusTimeout(10000);
        std::shared_ptr<const OrvoPrinterStatus> status;
        const auto error = errorOf([&] { status = printer->getStatus().get(); });
        ASSERT_FALSE(error) << error->description();
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->coverOpen());
        EXPECT_EQ(engine->heldBackOutputCount(), 0u);
    } else {
        // The monitor's first poll waits behind A's answer; it then polls again.
        const std::size_t pollsBefore = engine->statusRequestCount(PrinterChannel::data);
        printer->setPrinterDelegate(delegate);
        ASSERT_TRUE(eventually([&] { return engine->heldBackOutputCount() == 0; }, 20s));
        ASSERT_TRUE(eventually(
            [&] { return engine->statusRequestCount(PrinterChannel::data) >= pollsBefore + 2; }, 20s));
    }

    printer->setOrvoConfigurationTimeout(5000);
    std::string document;
    const auto second = errorOf([&] { document = printer->getOrvoConfiguration(std::nullopt).get(); });
    EXPECT_FALSE(second) << second->description();
    EXPECT_EQ(document, kSecondDocument);
    EXPECT_TRUE(printer->isOpened());
}

INSTANTIATE_TEST_SUITE_P(
    Links, OwedReplyOverLinkTest,
    ::testing::Values(OwedOverLinkCase{"AccessoryStatusRead", Link::accessory, Reader::applicationStatusRead},
                      OwedOverLinkCase{"AccessoryMonitor", Link::accessory, Reader::printerDelegate},
                      OwedOverLinkCase{"BluetoothLEStatusRead", Link::bluetoothLE,
                                       Reader::applicationStatusRead},
                      OwedOverLinkCase{"BluetoothLEMonitor", Link::bluetoothLE, Reader::printerDelegate}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class LostAnswerOverLinkTest : public OwedReplyOverLinkTest {};

}  // namespace

// The printer never sends configuration get A's answer; B and the gets after it are answered at once. B's
// answer pays A's debt, so B's own never comes: B, timed out behind an owed answer, ends the connection, and
// the printer, opened again, answers each later get with its own document.
TEST_P(LostAnswerOverLinkTest, AGetTimedOutBehindAnOwedAnswerEndsTheConnection) {
    spooler->replaceNextReply({});
    printer->setOrvoConfigurationTimeout(1000);
    const auto first = errorOf([&] { printer->getOrvoConfiguration(std::nullopt).get(); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message(), "Request timed out.") << first->description();

    const auto second = errorOf([&] { printer->getOrvoConfiguration(std::nullopt).get(); });
    ASSERT_TRUE(second) << "B read an answer while A's was owed";
    EXPECT_EQ(second->message(), "Request timed out.") << second->description();
    EXPECT_FALSE(printer->isOpened());

    spooler->setDocument(0x23, kSecondDocument);
    for (int round = 0; round < 3; ++round) {
        if (!printer->isOpened()) printer->open().get();
        std::string document;
        const auto error = errorOf([&] { document = printer->getOrvoConfiguration(std::nullopt).get(); });
        EXPECT_FALSE(error) << error->description();
        EXPECT_EQ(document, kSecondDocument);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LostAnswerOverLinkTest,
    ::testing::Values(OwedOverLinkCase{"Accessory", Link::accessory, Reader::applicationStatusRead},
                      OwedOverLinkCase{"BluetoothLE", Link::bluetoothLE, Reader::applicationStatusRead}),
    [](const auto& info) { return std::string(info.param.name); });
