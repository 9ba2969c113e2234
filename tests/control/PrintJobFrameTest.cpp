#include <gtest/gtest.h>

#include "../transport/LoopbackFixture.hpp"
#include "ScriptedPrinterPort.hpp"
#include "prelix10/control/EscPosPrinterControl.hpp"
#include "prelix10/control/OrvoPrinterControl.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

const std::string kPreamble = "1B2A72421B1D030400001B1E45001B0601";
const std::string kReady = "1B1D03030000";
const std::string kMarker = "171B1D03040000";
const ByteBlock kJob = bytesFromHex("1B 40 48 65 6C 6C 6F 0A 1B 64 03");

auto etb(int n) {
    return makeStatus([n](auto&, auto& d) { d.etbCounter = n; });
}

struct Rig {
    std::shared_ptr<ScriptedPrinterPort> port = std::make_shared<ScriptedPrinterPort>();
    OrvoPrinterControl control{port, false, false, false};
};

void expectError(const std::function<void()>& f, Prelix10ErrorKind kind, const std::string& message,
                 Prelix10ErrorCode code) {
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const Prelix10Error& e) {
        EXPECT_EQ(e.kind(), kind) << e.description();
        EXPECT_EQ(e.message(), message);
        EXPECT_EQ(e.errorCode(), code);
    }
}

// The two control protocols whose end checks share their rules.
struct EndCheckControl {
    const char* name;
    std::function<std::unique_ptr<BasePrinterControlProtocol>(std::shared_ptr<PrinterPort>)> make;
};
const EndCheckControl kEndCheckControls[] = {
    {"maker's emulation",
     [](auto port) { return std::make_unique<OrvoPrinterControl>(port, false, false, false); }},
    {"ESC/POS", [](auto port) { return std::make_unique<EscPosPrinterControl>(port, false, false, false); }},
};

}  // namespace

TEST(PrintJobFrameTest, PrintsTheJobBetweenTheChecks) {
    Rig rig;
    rig.port->statuses = {{etb(1)}, {etb(0)}, {etb(1)}};
    rig.control.printLegacy(kJob, 5000);
    EXPECT_EQ(rig.port->writes, (std::vector<std::string>{kPreamble, kReady, hex(kJob), kMarker}));
}

TEST(PrintJobFrameTest, WriteFailingAfterTheBudgetIsPrintTimedOut) {
    Rig rig;
    rig.port->statuses = {{etb(0)}};
    rig.port->onWrite = [&](const std::string& h, std::int64_t timeout) {
        if (h != hex(kJob)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout + 5));
        throw Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::writeFailed);
    };
    expectError([&] { rig.control.printLegacy(kJob, 200); }, Prelix10ErrorKind::unprintable,
                "Print timed out.", Prelix10ErrorCode::printingTimeout);
    // Within the budget the port's own error is kept.
    Rig early;
    early.port->statuses = {{etb(0)}};
    early.port->onWrite = [&](const std::string& h, std::int64_t) {
        if (h == hex(kJob))
            throw Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::writeFailed);
    };
    expectError([&] { early.control.printLegacy(kJob, 5000); }, Prelix10ErrorKind::communication,
                "Write failed.", Prelix10ErrorCode::none);
}

// The same failure tells a different fate by where it falls: up to the job's first byte handed to the port
// nothing was sent; from there on the job may be on paper.
TEST(PrintJobFrameTest, AFailedWriteTellsWhetherTheJobWasSent) {
    struct Case {
        const char* name;
        std::string failing;  // the write that fails (hex)
        bool endsBefore;      // the connection is seen ended before that write
        const char* message;
        PrintJobFate fate;
    };
    const Case cases[] = {
        {"begin check's preamble", kPreamble, false, "Write failed.", PrintJobFate::notSent},
        {"begin check's ready command", kReady, false, "Write failed.", PrintJobFate::notSent},
        {"connection ended before the job", hex(kJob), true, "Write failed.", PrintJobFate::notSent},
        {"the job", hex(kJob), false, "Write failed.", PrintJobFate::mayBeOnPaper},
        {"end-of-job marker", kMarker, false, "Connection lost while waiting for the print to finish.",
         PrintJobFate::mayBeOnPaper},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.port->statuses = {{etb(0)}};
        auto* port = rig.port.get();
        rig.port->onWrite = [&c, port](const std::string& h, std::int64_t) {
            if (h == c.failing) {
                port->connected = false;
                throw Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::writeFailed);
            }
            if (c.endsBefore && h == kReady) port->connected = false;
        };
        try {
            rig.control.printLegacy(kJob, 2000);
            ADD_FAILURE() << "no error";
        } catch (const Prelix10Error& e) {
            EXPECT_EQ(e.message(), c.message) << e.description();
            EXPECT_EQ(static_cast<int>(e.jobFate()), static_cast<int>(c.fate)) << e.description();
        }
    }
}

TEST(PrintJobFrameTest, AFailedBeginCheckWritesNothing) {
    Rig rig;
    rig.port->statuses = {{makeStatus([](auto& s, auto&) { s.hasError = true; })}};
    try {
        rig.control.printLegacy(kJob, 1000);
        ADD_FAILURE();
    } catch (const Prelix10Error& e) {
        EXPECT_EQ(e.message(), "Device has error.");
        EXPECT_EQ(e.errorCode(), Prelix10ErrorCode::deviceHasError);
        ASSERT_TRUE(e.status());
        EXPECT_TRUE(e.status()->hasError());
    }
    EXPECT_TRUE(rig.port->writes.empty());
}

TEST(PrintJobFrameTest, BaseControlHasNoChecksAndBaseRequestsOnlyCheckSupport) {
    auto port = std::make_shared<ScriptedPrinterPort>();
    BasePrinterControl bare(port, false, false, false);
    EXPECT_THROW(bare.printLegacy(kJob, 1000), Prelix10Error);
    EXPECT_TRUE(port->writes.empty());
    expectError([&] { bare.printSpool(kJob, OrvoSpoolJobSettings(true, 9999, ""), {}, 100); },
                Prelix10ErrorKind::unsupportedModel, "Not supported model.", Prelix10ErrorCode::none);
    expectError([&] { bare.getOrvoConfig(OrvoConfigArea::user, std::nullopt, 100); },
                Prelix10ErrorKind::unsupportedModel, "Not supported model.", Prelix10ErrorCode::none);
    BasePrinterControl spooling(port, true, true, false);
    expectError([&] { spooling.printSpool(kJob, OrvoSpoolJobSettings(true, 10, ""), {}, 100); },
                Prelix10ErrorKind::unknown, "Unexpected state at line 66 of BasePrinterControl.",
                Prelix10ErrorCode::none);
    expectError([&] { spooling.setOrvoConfig("{}", 100); }, Prelix10ErrorKind::unknown,
                "Unexpected state at line 93 of BasePrinterControl.", Prelix10ErrorCode::none);
    EXPECT_EQ(OrvoSpoolJobSettings(true, 9999, "").timeout(), 3600);
    EXPECT_EQ(OrvoSpoolJobSettings(true, -5, "").timeout(), 0);
}

TEST(BeginCheckTest, WaitsForReadinessAndFailsByTheLastStatus) {
    struct Case {
        const char* name;
        std::shared_ptr<const OrvoPrinterStatus> stuck;
        std::string message;
        Prelix10ErrorCode code;
    };
    const Case cases[] = {
        {"holding paper", makeStatus([](auto&, auto& d) { d.paperPresent = true; }),
         "Printer is holding paper.", Prelix10ErrorCode::printerHoldingPaper},
        {"counter stuck at 1", etb(1), "Initialize failed.", Prelix10ErrorCode::none},
        {"no counter reported", makeStatus([](auto&, auto& d) { d.etbCounter.reset(); }),
         "Initialize failed.", Prelix10ErrorCode::none},
        {"external device 1/2 not ready", makeStatus([](auto&, auto& d) { d.externalDevice12Ready = false; }),
         "Initialize failed.", Prelix10ErrorCode::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto port = std::make_shared<ScriptedPrinterPort>();
        port->statuses = {{c.stuck}};
        OrvoPrinterControl control(port, false, false, false);
        const auto took = timed([&] {
            expectError([&] { control.beginCheck(*port, 350); }, Prelix10ErrorKind::unprintable, c.message,
                        c.code);
        });
        EXPECT_GE(took, 350ms);
        EXPECT_LT(took, 700ms);
        // The status request is sent again once per poll, after the preamble.
        ASSERT_GE(port->writes.size(), 3u);
        EXPECT_EQ(port->writes.front(), kPreamble);
        for (std::size_t i = 1; i < port->writes.size(); ++i) EXPECT_EQ(port->writes[i], "1B0601");
    }
    // Not reported means no hold.
    auto port = std::make_shared<ScriptedPrinterPort>();
    port->statuses = {{makeStatus([](auto&, auto& d) {
        d.paperPresent.reset();
        d.externalDevice12Ready.reset();
        d.externalDevice34Ready.reset();
    })}};
    OrvoPrinterControl control(port, false, false, false);
    control.beginCheck(*port, 1000);
    EXPECT_EQ(port->writes, (std::vector<std::string>{kPreamble, kReady}));
}

TEST(EndCheckTest, StatusDecidesBeforeTheDeadline) {
    // A status read after the deadline that shows the job printed is success, not "Print timed out.".
    auto port = std::make_shared<ScriptedPrinterPort>();
    port->statuses = {{etb(1), 250ms}};
    OrvoPrinterControl control(port, false, false, false);
    control.endCheck(*port, 100);
    EXPECT_EQ(port->writes, (std::vector<std::string>{kMarker}));

    auto never = std::make_shared<ScriptedPrinterPort>();
    never->statuses = {{etb(0)}};
    OrvoPrinterControl neverControl(never, true, false, false);
    const auto took = timed([&] {
        expectError([&] { neverControl.endCheck(*never, 500); }, Prelix10ErrorKind::unprintable,
                    "Print timed out.", Prelix10ErrorCode::printingTimeout);
    });
    EXPECT_GE(took, 500ms);
    EXPECT_LT(took, 900ms);
    EXPECT_LE(never->statusReads, 4);  // 0.2 s between polls on spooling models

    auto broken = std::make_shared<ScriptedPrinterPort>();
    broken->statuses = {{etb(0)}, {makeStatus([](auto& s, auto&) { s.hasError = true; })}};
    OrvoPrinterControl brokenControl(broken, false, false, false);
    expectError([&] { brokenControl.endCheck(*broken, 2000); }, Prelix10ErrorKind::unprintable,
                "Device has error.", Prelix10ErrorCode::deviceHasError);
}

TEST(DisableAutomaticStatusTest, QuietPrinterSucceedsChattyOneFails) {
    auto quiet = std::make_shared<ScriptedPrinterPort>();
    quiet->reads = {bytesFromHex("41 00"), bytesFromHex("00")};
    auto took = timed([&] { OrvoPrinterControl::disableAutomaticStatus(*quiet, 1000); });
    EXPECT_GE(took, 50ms);
    EXPECT_LT(took, 300ms);
    EXPECT_EQ(quiet->writes, (std::vector<std::string>{"1B1E6100"}));

    auto chatty = std::make_shared<ScriptedPrinterPort>();
    chatty->reads = std::deque<ByteBlock>(1000, ByteBlock{0x41});
    took = timed([&] {
        expectError([&] { OrvoPrinterControl::disableAutomaticStatus(*chatty, 200); },
                    Prelix10ErrorKind::badResponse, "Initialize failed.", Prelix10ErrorCode::none);
    });
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 500ms);
}

TEST(EndCheckTest, AJobCountedInTheSameStatusAsAnErrorIsPrinted) {
    // The printer counted the job, and the cover opened just after: the first status that shows the counter
    // also shows the error. The job is printed; the error is for the monitor and the next begin check.
    const auto countedWithError = makeStatus([](auto& s, auto& d) {
        s.hasError = true;
        s.coverOpen = true;
        d.etbCounter = 1;
    });
    const auto errorOnly = makeStatus([](auto& s, auto&) { s.hasError = true; });
    for (const auto& c : kEndCheckControls) {
        SCOPED_TRACE(c.name);
        auto port = std::make_shared<ScriptedPrinterPort>();
        port->statuses = {{etb(0)}, {countedWithError}};
        EXPECT_NO_THROW(c.make(port)->endCheck(*port, 2000));
        // An error without the counter still ends the wait at once.
        auto broken = std::make_shared<ScriptedPrinterPort>();
        broken->statuses = {{errorOnly}};
        expectError([&] { c.make(broken)->endCheck(*broken, 2000); }, Prelix10ErrorKind::unprintable,
                    "Device has error.", Prelix10ErrorCode::deviceHasError);
    }
}

// The end check's status read is given the rest of the print's time. It counts whole milliseconds from its
// own start and rounds what is left of its wait down to whole ones, so it may time out within the print's
// last millisecond, before the print's own count has passed: the print's time is what ran out, and the print
// ends "Print timed out." (the job may be on paper), never "Request timed out.", which no print reports once
// its job went.
TEST(EndCheckTest, AStatusReadThatRanOutWithThePrintsTimeIsPrintTimedOut) {
    for (const auto& c : kEndCheckControls) {
        SCOPED_TRACE(c.name);
        auto port = std::make_shared<ScriptedPrinterPort>();
        port->statuses = {{etb(0)}};
        // The read's reply does not come: it times out by its own count of the time it was given, which ends
        // before the print's does (by more than the millisecond a real read may lose, so that the print's own
        // count has surely not passed when it fails).
        port->onStatusRead = [](std::int64_t timeout) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout) - 20ms);
            throw Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut);
        };
        expectError([&] { c.make(port)->endCheck(*port, 300); }, Prelix10ErrorKind::unprintable,
                    "Print timed out.", Prelix10ErrorCode::printingTimeout);
        EXPECT_EQ(port->statusReads, 1);
    }
}
