// A print's fate is decided only by a status the printer gave after that print's job began: status replies
// that come late, behind the status requests of a print that timed out (or of a monitor's poll that gave
// way), answer those requests, never the next print's. End to end against the virtual printer, in the
// three LAN status modes and over the simulated accessory, with each kind of delegate polling meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "../transport/AccessoryFixture.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/OwedRepliesTesting.hpp"
#include "support/Eventually.hpp"
#include "support/VirtualLanPrinterTest.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

enum class StatusMode { statusPort, printConnection, automaticStatus };
enum class Delegates { none, printer, display, inputDevice, all };

struct StaleStatusCase {
    const char* name;
    StatusMode mode;
    Delegates delegates;
};

struct QuietPrinterDelegate : PrinterDelegate {};
struct QuietDisplayDelegate : DisplayDelegate {};
struct QuietInputDeviceDelegate : InputDeviceDelegate {};

void setDelegates(OrvoPrinter& printer, Delegates delegates) {
    if (delegates == Delegates::printer || delegates == Delegates::all)
        printer.setPrinterDelegate(std::make_shared<QuietPrinterDelegate>());
    if (delegates == Delegates::display || delegates == Delegates::all)
        printer.setDisplayDelegate(std::make_shared<QuietDisplayDelegate>());
    if (delegates == Delegates::inputDevice || delegates == Delegates::all)
        printer.setInputDeviceDelegate(std::make_shared<QuietInputDeviceDelegate>());
}

std::optional<Prelix10Error> printRaw(OrvoPrinter& printer, const std::string& text) {
    auto done = std::make_shared<std::promise<std::optional<Prelix10Error>>>();
    auto future = done->get_future();
    printer.print(ByteBlock(text.begin(), text.end()),
                  [done](std::optional<Prelix10Error> error) { done->set_value(error); });
    // Every print ends within its timeout (at most 6 s here) and a little more.
    if (future.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "the print never completed";
        return Prelix10Error(Prelix10ErrorKind::unknown, "never completed");
    }
    return future.get();
}

// The README's rule: a printer found closed (the library ends a connection whose status read timed out) is
// opened again before it is used.
void openIfClosed(OrvoPrinter& printer) {
    if (!printer.isOpened()) printer.open().get();
}

std::shared_ptr<const OrvoPrinterStatus> statusOrNothing(OrvoPrinter& printer) {
    openIfClosed(printer);
    try {
        return printer.getStatus().get();
    } catch (const Prelix10Error&) {
        return nullptr;
    }
}

// The schedule: status replies 1 s late, and the printer stalls mid-job. Print A (2.5 s) times out while its
// job prints; the application reads the status twice with 0.1 s to wait (both time out: their replies, the
// printer still printing A, are on their way). The printer goes on and counts A; one more status read is
// made (its reply shows A counted); the cover is opened; print B (6 s) goes to a printer that cannot print
// it. B must fail with the cover-open error, and say nothing was sent only when nothing of it reached the
// printer: the late replies answer the requests that asked for them, never B's. Where the status comes on
// the print connection, each read that timed out ends the connection, and the printer is opened again.
void runSchedule(OrvoPrinter& printer, VirtualPrinterEngine& engine, Delegates delegates) {
    setDelegates(printer, delegates);
    engine.setReplyDelay(1000ms);
    engine.setPrintingHeld(true);
    printer.setPrintTimeout(2500);
    const auto first = printRaw(printer, "Ticket A\n");
    ASSERT_TRUE(first) << "print A reported printed before the printer counted it";
    EXPECT_EQ(first->jobFate(), PrintJobFate::mayBeOnPaper) << first->description();

    printer.setGetStatusTimeout(100);
    statusOrNothing(printer);
    statusOrNothing(printer);
    engine.setPrintingHeld(false);
    ASSERT_TRUE(eventually([&] { return engine.jobsPrinted() == 1; }, 10s));
    statusOrNothing(printer);
    engine.setCoverOpen(true);

    printer.setGetStatusTimeout(10000);
    printer.setPrintTimeout(6000);
    openIfClosed(printer);
    const std::size_t markersBefore = engine.etbMarkerCount();
    const auto second = printRaw(printer, "Ticket B\n");
    ASSERT_TRUE(second) << "print B reported printed on a printer with its cover open";
    EXPECT_EQ(second->message(), "Device has error.") << second->description();
    ASSERT_TRUE(second->status()) << second->description();
    EXPECT_TRUE(second->status()->coverOpen()) << second->description();
    if (second->jobFate() == PrintJobFate::notSent) {
        EXPECT_EQ(engine.etbMarkerCount(), markersBefore) << "B's job reached the printer";
    } else {
        EXPECT_EQ(second->jobFate(), PrintJobFate::mayBeOnPaper) << second->description();
    }
    EXPECT_EQ(engine.jobsPrinted(), 1u);
}

class StaleStatusOverLanTest : public VirtualLanPrinterTest,
                               public ::testing::WithParamInterface<StaleStatusCase> {};

}  // namespace

TEST_P(StaleStatusOverLanTest, APrintIsNeverReportedPrintedOnAnEarlierStatus) {
    const auto& c = GetParam();
    VirtualPrinterConfig config;
    DiscoveryIdentity identity;
    if (c.mode == StatusMode::statusPort) {
        // A model that reads its status over the status port, with a display and an input device.
        identity.deviceModel = "Ginor75 (ORV-001)";
        identity.nameDetail = "Ginor75";
    } else if (c.mode == StatusMode::automaticStatus) {
        config.automaticStatus = true;
        identity.boardName = "Ubrek-EF91/92";
    }
    startPrinter(config, identity);
    makePrinter();
    printer->open().get();
    runSchedule(*printer, *engine, c.delegates);
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndDelegates, StaleStatusOverLanTest,
    ::testing::Values(
        StaleStatusCase{"StatusPortNoDelegate", StatusMode::statusPort, Delegates::none},
        StaleStatusCase{"StatusPortPrinterDelegate", StatusMode::statusPort, Delegates::printer},
        StaleStatusCase{"StatusPortDisplayDelegate", StatusMode::statusPort, Delegates::display},
        StaleStatusCase{"StatusPortInputDeviceDelegate", StatusMode::statusPort, Delegates::inputDevice},
        StaleStatusCase{"StatusPortAllDelegates", StatusMode::statusPort, Delegates::all},
        StaleStatusCase{"PrintConnectionNoDelegate", StatusMode::printConnection, Delegates::none},
        StaleStatusCase{"PrintConnectionPrinterDelegate", StatusMode::printConnection, Delegates::printer},
        StaleStatusCase{"PrintConnectionDisplayDelegate", StatusMode::printConnection, Delegates::display},
        StaleStatusCase{"PrintConnectionInputDeviceDelegate", StatusMode::printConnection,
                        Delegates::inputDevice},
        StaleStatusCase{"PrintConnectionAllDelegates", StatusMode::printConnection, Delegates::all},
        StaleStatusCase{"AutomaticStatusNoDelegate", StatusMode::automaticStatus, Delegates::none},
        StaleStatusCase{"AutomaticStatusPrinterDelegate", StatusMode::automaticStatus, Delegates::printer},
        StaleStatusCase{"AutomaticStatusDisplayDelegate", StatusMode::automaticStatus, Delegates::display},
        StaleStatusCase{"AutomaticStatusInputDeviceDelegate", StatusMode::automaticStatus,
                        Delegates::inputDevice},
        StaleStatusCase{"AutomaticStatusAllDelegates", StatusMode::automaticStatus, Delegates::all}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class LateStatusReplyOverLanTest : public VirtualLanPrinterTest {};

}  // namespace

// Status over the print connection, its replies 1.5 s late: a status read with 0.7 s to wait times out
// having had more than the printer takes to answer (it answered at once so far), and its reply is still on
// its way. The cover is opened, and the next read asks at once: it must tell the cover open, never take the
// late reply (the cover closed) for its own. The printer may be closed meanwhile, and is opened again.
TEST_F(LateStatusReplyOverLanTest, ALateReplyToAReadThatTimedOutIsNeverTheNextReadsStatus) {
    startPrinter({}, {});
    makePrinter();
    printer->open().get();
    engine->setReplyDelay(1500ms);
    printer->setGetStatusTimeout(700);
    ASSERT_FALSE(statusOrNothing(*printer)) << "the read had its reply within 0.7 s";
    engine->setReplyDelay(0ms);
    engine->setCoverOpen(true);
    printer->setGetStatusTimeout(5000);
    const auto status = statusOrNothing(*printer);
    ASSERT_TRUE(status) << "the next read had no status";
    EXPECT_TRUE(status->coverOpen()) << "the next read took the late reply to the read before it";
}

namespace {

class StaleAutomaticStatusTest : public VirtualLanPrinterTest {
  protected:
    // A printer whose board sends its status by itself, opened.
    void openBoardThatSendsItsStatus() {
        VirtualPrinterConfig config;
        config.automaticStatus = true;
        DiscoveryIdentity identity;
        identity.boardName = "Ubrek-EF91/92";
        startPrinter(config, identity);
        makePrinter();
        printer->open().get();
    }
};

}  // namespace

// A board that sends its status by itself, each block 3 s late. Print A (2.5 s) times out while the printer
// stalls mid-job; the printer goes on and counts A, the cover is opened (each change sent in a block of its
// own), and print B (6 s) follows before any block telling of A's count has come: the newest status shows
// the counter A's preamble cleared, and the next block shows A's count. B must not start on the one nor take
// the other for its own: it waits for A's count, then fails with the cover open, and nothing of it is sent.
TEST_F(StaleAutomaticStatusTest, ACountOwedByAnEarlierJobIsNeverTakenForTheNextOne) {
    openBoardThatSendsItsStatus();
    engine->setReplyDelay(3000ms);
    engine->setPrintingHeld(true);
    printer->setPrintTimeout(2500);
    const auto first = printRaw(*printer, "Ticket A\n");
    ASSERT_TRUE(first) << "print A reported printed before the printer counted it";
    EXPECT_EQ(first->jobFate(), PrintJobFate::mayBeOnPaper) << first->description();

    // Each change goes out in a block of its own: A's count, then the open cover.
    ASSERT_TRUE(eventually([&] { return engine->heldBackOutputCount() == 0; }, 10s));
    engine->setPrintingHeld(false);
    ASSERT_TRUE(eventually([&] { return engine->jobsPrinted() == 1; }, 10s));
    ASSERT_TRUE(eventually([&] { return engine->heldBackOutputCount() == 1; }, 10s));
    engine->setCoverOpen(true);
    ASSERT_TRUE(eventually([&] { return engine->heldBackOutputCount() == 2; }, 10s));
    printer->setPrintTimeout(6000);
    const std::size_t markersBefore = engine->etbMarkerCount();
    const auto second = printRaw(*printer, "Ticket B\n");
    ASSERT_TRUE(second) << "print B reported printed on the count of print A";
    EXPECT_EQ(second->message(), "Device has error.") << second->description();
    ASSERT_TRUE(second->status()) << second->description();
    EXPECT_TRUE(second->status()->coverOpen()) << second->description();
    EXPECT_EQ(second->jobFate(), PrintJobFate::notSent) << second->description();
    EXPECT_EQ(engine->etbMarkerCount(), markersBefore) << "B's job reached the printer";
    EXPECT_EQ(engine->jobsPrinted(), 1u);
}

// A board that sends its status by itself, each block late. The cover is opened and closed again, each change
// in a block of its own (the first 3 s late, the second 6 s), and a print follows at once: the printer reads
// its job with the cover closed and prints it, while the block that shows the cover open, given before the
// printer read the job, arrives after the job was written and stays the newest for 3 s. That block alone
// never ends the print: it ends SUCCESS, on the block that shows the job counted. (The print begins well
// within the first 3 s: a block that arrived before the job was written would fail the begin check instead.)
TEST_F(StaleAutomaticStatusTest, AnErrorGivenBeforeThePrinterReadTheJobNeverEndsIt) {
    openBoardThatSendsItsStatus();
    engine->setReplyDelay(3000ms);
    engine->setCoverOpen(true);
    ASSERT_TRUE(eventually([&] { return engine->heldBackOutputCount() == 1; }, 10s));
    engine->setReplyDelay(6000ms);
    engine->setCoverOpen(false);
    ASSERT_TRUE(eventually([&] { return engine->heldBackOutputCount() == 2; }, 10s));
    printer->setPrintTimeout(20000);
    const auto result = printRaw(*printer, "Ticket A\n");
    EXPECT_FALSE(result) << "a job the printer printed was reported failed: " << result->description();
    EXPECT_EQ(engine->jobsPrinted(), 1u);
}

// A count the printer never gives (it stalls for good once print A timed out): a later print waits for it and
// sends nothing, and once prints have waited for it the owed answers' lifetime, the connection is ended,
// since the count may still come and be taken for a later job's. That print fails "Connection lost." with
// nothing sent, the printer is closed, and opened again it prints.
TEST_F(StaleAutomaticStatusTest, ACountThatNeverComesEndsTheConnection) {
    struct LifetimeReset {
        ~LifetimeReset() { OwedRepliesTesting::reset(); }
    } lifetimeReset;
    openBoardThatSendsItsStatus();
    engine->setPrintingHeld(true);
    printer->setPrintTimeout(1000);
    const auto first = printRaw(*printer, "Ticket A\n");
    ASSERT_TRUE(first) << "print A reported printed before the printer counted it";
    EXPECT_EQ(first->jobFate(), PrintJobFate::mayBeOnPaper) << first->description();

    OwedRepliesTesting::setLifetime(300ms);
    printer->setPrintTimeout(10000);
    const std::size_t markersBefore = engine->etbMarkerCount();
    const auto second = printRaw(*printer, "Ticket B\n");
    ASSERT_TRUE(second) << "print B reported printed on a printer that counts nothing";
    EXPECT_EQ(second->message(), "Connection lost.") << second->description();
    EXPECT_EQ(second->jobFate(), PrintJobFate::notSent) << second->description();
    EXPECT_EQ(engine->etbMarkerCount(), markersBefore) << "B's job reached the printer";
    ASSERT_TRUE(eventually([&] { return !printer->isOpened(); }, 10s));

    OwedRepliesTesting::reset();
    engine->setPrintingHeld(false);
    ASSERT_TRUE(eventually([&] { return engine->jobsPrinted() == 1; }, 10s));
    printer->open().get();
    const auto third = printRaw(*printer, "Ticket C\n");
    EXPECT_FALSE(third) << third->description();
    EXPECT_EQ(engine->jobsPrinted(), 2u);
}

namespace {

class StaleStatusOverAccessoryTest : public AccessoryFixture,
                                     public ::testing::WithParamInterface<Delegates> {
  protected:
    void TearDown() override {
        if (printer) printer->close().get();
        printer.reset();
        AccessoryFixture::TearDown();
    }
    std::shared_ptr<OrvoPrinter> printer;
};

}  // namespace

TEST_P(StaleStatusOverAccessoryTest, APrintIsNeverReportedPrintedOnAnEarlierStatus) {
    addPrinter();
    PrinterInformationRecord information;
    information.model = OrvoPrinterModel::Ginor_6;
    information.emulation = OrvoPrinterEmulation::kestrin;
    printer = OrvoPrinter::create(
        OrvoConnectionSettings(InterfaceType::bluetooth, "00:11:62:AA:BB:CC", false), information);
    printer->setOpenTimeout(5000);
    printer->open().get();
    runSchedule(*printer, *engine, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Delegates, StaleStatusOverAccessoryTest,
                         ::testing::Values(Delegates::none, Delegates::printer, Delegates::display,
                                           Delegates::inputDevice, Delegates::all),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Delegates::none:
                                     return std::string("NoDelegate");
                                 case Delegates::printer:
                                     return std::string("PrinterDelegate");
                                 case Delegates::display:
                                     return std::string("DisplayDelegate");
                                 case Delegates::inputDevice:
                                     return std::string("InputDeviceDelegate");
                                 case Delegates::all:
                                     return std::string("AllDelegates");
                             }
                             return std::string("Unknown");
                         });
