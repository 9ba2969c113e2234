#include <gtest/gtest.h>

#include "LoopbackFixture.hpp"
#include "prelix10/transport/OrvoLANPrinterPort.hpp"
#include "support/CaptureWait.hpp"
#include "support/Eventually.hpp"
#include "support/ReactorHold.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

const ByteBlock kInformationRequest = bytesFromHex("1B 1D 29 49 01 00 31");

class OrvoLANPrinterPortTest : public LoopbackFixture {
  protected:
    void SetUp() override {
        LoopbackFixture::SetUp();
        NetworkPortSettings::setPorts(LanPortNumbers{server->dataPort(), server->statusPort(), 22222});
    }
    void TearDown() override {
        NetworkPortSettings::setPorts(LanPortNumbers{});
        LoopbackFixture::TearDown();
    }
    std::shared_ptr<OrvoLANPrinterPort> makePort(const std::string& boardName, bool via9100 = false) {
        auto tcp = std::make_shared<TCPPort>("127.0.0.1", server->dataPort());
        tcp->setNicInformation(record(boardName));
        auto port = std::make_shared<OrvoLANPrinterPort>(tcp, via9100);
        port->setEmulation(OrvoPrinterEmulation::kestrin);
        return port;
    }
    std::string informationReply() {
        ByteBlock reply = kInformationRequest;
        const std::string text = engine->config().informationText;
        reply.insert(reply.end(), text.begin(), text.end());
        reply.push_back(0x0A);
        reply.push_back(0x00);
        return hex(reply);
    }
};

}  // namespace

TEST_F(OrvoLANPrinterPortTest, ModeFollowsTheBoardName) {
    EXPECT_TRUE(makePort("Ubrek-EF91/92")->isAutomaticStatus());
    EXPECT_TRUE(makePort("x Ubrek-EF91/92 y", false)->isAutomaticStatus());
    EXPECT_FALSE(makePort("IFBD-HE07", true)->isAutomaticStatus());
    auto bare = std::make_shared<TCPPort>("127.0.0.1", server->dataPort());
    EXPECT_FALSE(OrvoLANPrinterPort(bare, false).isAutomaticStatus());
}

TEST_F(OrvoLANPrinterPortTest, ReadsReturnOnlyExtensionRepliesAndNeverTwice) {
    auto port = makePort("IFBD-HE07");
    port->open(2000);
    ASSERT_FALSE(port->automaticStatus()) << "a status block came before the request";
    // The reply travels in a status block extension; a plain status block follows it.
    port->write(kInformationRequest, 1000);
    port->write(bytesFromHex("1B 06 01"), 1000);
    const std::string expected = informationReply();
    ASSERT_TRUE(
        eventually([&] { return hex(port->readOnceUnconsumed(65535)).size() >= expected.size(); }, 10s));
    // The plain block behind it has come (the port holds its status), and no read returns it.
    ASSERT_TRUE(eventually([&] { return port->automaticStatus() != nullptr; }, 10s))
        << "the plain status block never came";
    EXPECT_EQ(hex(port->readOnceUnconsumed(65535)), expected);
    EXPECT_EQ(hex(port->readOnce(65535)), expected);
    EXPECT_TRUE(port->readOnce(65535).empty());
    port->close();
    EXPECT_TRUE(port->readOnceUnconsumed(10).empty());
}

TEST_F(OrvoLANPrinterPortTest, StatusPortReadWritesOneNulAndRetriesARefusal) {
    auto port = makePort("IFBD-HE07");
    port->open(2000);
    // Cleared only once the open's last write has landed, which would otherwise join the NUL.
    EXPECT_TRUE(waitUntilCaptured(*engine, PrinterChannel::data, kAutomaticStatusOffHex));
    engine->clearCapture();
    server->setFaults(PrinterChannel::status, makeFaults([](auto& f) { f.refuse = true; }));
    std::thread release([&] {
        std::this_thread::sleep_for(250ms);
        server->setFaults(PrinterChannel::status, ConnectionFaults{});
    });
    auto status = port->getStatus(3000);
    release.join();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->hasError());
    EXPECT_EQ(server->acceptedCount(PrinterChannel::status), 1u);
    // The NUL may still be on its way to the printer when the status is in hand.
    EXPECT_TRUE(waitUntilCaptured(*engine, PrinterChannel::data, "00"));
    EXPECT_EQ(hex(engine->capture(PrinterChannel::data)), "00");
    EXPECT_EQ(engine->statusRequestCount(), 1u);
}

TEST_F(OrvoLANPrinterPortTest, SilentStatusPortTimesOut) {
    auto port = makePort("IFBD-HE07");
    port->open(2000);
    server->setFaults(PrinterChannel::status, makeFaults([](auto& f) { f.silent = true; }));
    const auto took = timed([&] {
        EXPECT_PRELIX10_ERROR(port->getStatus(400), Prelix10ErrorKind::communication, "Request timed out.");
    });
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 900ms);
}

TEST_F(OrvoLANPrinterPortTest, AutomaticModeNeedsAStatusBlockAtInitialise) {
    engine->configure([](VirtualPrinterConfig& c) { c.automaticStatus = true; });
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.silent = true; }));
    auto silent = makePort("Ubrek-EF91/92");
    const auto took = timed([&] {
        EXPECT_PRELIX10_ERROR(silent->open(400), Prelix10ErrorKind::inUse,
                              "The device is in use by another host.");
    });
    EXPECT_LT(took, 900ms);
    silent->close();

    // Behind a 64 KiB flood of noise the board's status block is still found within the budget.
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.floodOnConnect = true; }));
    auto flooded = makePort("Ubrek-EF91/92");
    try {
        EXPECT_LT(timed([&] { flooded->open(2000); }), 2000ms);
    } catch (const Prelix10Error& e) {
        FAIL() << e.description();
    }
    engine->update([](PrinterState& s) { s.paperEmpty = true; });
    std::shared_ptr<const OrvoPrinterStatus> status;
    for (int i = 0; i < 100; ++i) {
        status = flooded->getStatus(1000);
        if (status->paperEmpty()) break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(status->paperEmpty());

    // Once the printer drops the link the last status is not handed out again: the read fails with what
    // became of the connection.
    server->dropConnections();
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (flooded->isConnected() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    EXPECT_PRELIX10_ERROR(flooded->getStatus(1000), Prelix10ErrorKind::communication,
                          "Connection closed by the device.");
}

TEST_F(OrvoLANPrinterPortTest, DataPortStatusAndDisablingTheBoardsStatus) {
    engine->configure([](VirtualPrinterConfig& c) { c.automaticStatus = true; });
    // A board with automatic status on sends a status block as the connection opens. A real one sends it at
    // once; the test's printer is a thread a loaded machine may run late, so the test waits for the block
    // before the port initialises, as it would come from a board. Otherwise it could come after the
    // initialise's quiet window and be read as the reply to the status request below.
    auto tcp = std::make_shared<TCPPort>("127.0.0.1", server->dataPort());
    tcp->setNicInformation(record("IFBD-HE07"));
    tcp->open(2000);
    ASSERT_TRUE(waitForBytes(*tcp, engine->config().statusBlockLength, 10000ms));
    auto port = std::make_shared<OrvoLANPrinterPort>(tcp, true);
    port->setEmulation(OrvoPrinterEmulation::kestrin);
    port->initialize(2000);  // switches the automatic status off
    // The printer takes the switch-off when its thread runs.
    ASSERT_TRUE(waitUntilCaptured(*engine, PrinterChannel::data, kAutomaticStatusOffHex));
    EXPECT_FALSE(engine->automaticStatusEnabled());
    engine->update([](PrinterState& s) { s.drawerSignal = true; });
    EXPECT_TRUE(port->getStatus(1000)->drawerOpenCloseSignal());
    EXPECT_EQ(server->acceptedCount(PrinterChannel::status), 0u);
}

TEST_F(OrvoLANPrinterPortTest, AStatusBlockTooLongForAnyBufferDoesNotHideTheFramesBehindIt) {
    engine->configure([](VirtualPrinterConfig& c) { c.automaticStatus = true; });
    auto port = makePort("Ubrek-EF91/92");
    port->open(2000);
    ASSERT_FALSE(port->getStatus(1000)->coverOpen());
    // A block that announces an extension of 0xFFFF bytes: with its header it could never fit a receive
    // buffer, so no amount of waiting completes it. The board then reports the cover open.
    Bytes damaged = encodeStatusBlock(PrinterState{}, 16, 3);
    damaged[1] |= 0x80;
    damaged.push_back(0xFF);
    damaged.push_back(0xFF);
    engine->sendRaw(damaged);
    engine->update([](PrinterState& s) { s.coverOpen = true; });
    auto waitFor = [&](bool coverOpen) {
        std::shared_ptr<const OrvoPrinterStatus> status;
        for (int i = 0; i < 100; ++i) {
            status = port->getStatus(1000);
            if (status->coverOpen() == coverOpen) break;
            std::this_thread::sleep_for(10ms);
        }
        return status;
    };
    auto status = waitFor(true);
    EXPECT_TRUE(status->coverOpen());
    EXPECT_TRUE(status->hasError());
    // Later blocks keep coming through.
    engine->update([](PrinterState& s) { s.coverOpen = false; });
    EXPECT_FALSE(waitFor(false)->coverOpen());
    port->close();
}

// The quiet rule of the initialise judges what reached the socket, not what the reactor thread has moved so
// far, nor what its reads hand back: with that thread held off the processor, a board whose status blocks
// never stop is still not quiet, whether its blocks carry replies or are plain status blocks that the port
// takes out as they come. (The plain blocks let the initialise through: its reads returned nothing.)
TEST_F(OrvoLANPrinterPortTest, AFloodWaitingInTheSocketIsNoQuietLine) {
    const std::pair<const char*, ConnectionFaults> cases[] = {
        {"blocks carrying replies", makeFaults([](auto& f) { f.floodStatusBlocks = true; })},
        {"plain status blocks", makeFaults([](auto& f) { f.floodPlainStatusBlocks = true; })},
    };
    for (const auto& [name, faults] : cases) {
        SCOPED_TRACE(name);
        server->setFaults(PrinterChannel::data, faults);
        auto port = makePort("IFBD-HE07");
        port->rawPort().open(2000);
        ReactorHold hold;
        ASSERT_TRUE(hold.held());
        // Once the flood finds the connection full, the kernel holds megabytes of blocks: far more than the
        // initialise can read within its budget, whatever the printer's thread does meanwhile.
        const std::uint64_t stallsBefore = server->floodStallCount();
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (server->floodStallCount() == stallsBefore && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(2ms);
        ASSERT_GT(server->floodStallCount(), stallsBefore) << "the flood never filled the connection";
        EXPECT_PRELIX10_ERROR(port->initialize(200), Prelix10ErrorKind::badResponse, "Initialize failed.");
        hold.release();
        port->close();
    }
}

// Where the status travels on the print connection, a block that arrived before the printer dropped the link
// goes with the failure of the next status read: it may be the printer's report that the job is done.
TEST_F(OrvoLANPrinterPortTest, AStatusBlockThatArrivedBeforeTheDropGoesWithTheFailure) {
    struct Case {
        const char* name;
        const char* board;
        bool via9100;
    };
    for (const Case& c : {Case{"status over the print connection", "IFBD-HE07", true},
                          Case{"automatic status", "Ubrek-EF91/92", false}}) {
        SCOPED_TRACE(c.name);
        engine->configure([&](VirtualPrinterConfig& config) { config.automaticStatus = !c.via9100; });
        engine->update([](PrinterState& s) { s.etbCounter = 0; });
        auto port = makePort(c.board, c.via9100);
        port->open(2000);
        ASSERT_EQ(port->getStatus(1000)->detailInternal()->etbCounter(), 0);
        PrinterState done;
        done.etbCounter = 1;
        const Bytes report = encodeStatusBlock(done, 16, 3);
        engine->sendRaw(report);
        ASSERT_TRUE(
            waitForBytes(static_cast<NetworkPort&>(port->rawPort()), static_cast<int>(report.size())));
        server->dropConnections();
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (port->isConnected() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(2ms);
        ASSERT_FALSE(port->isConnected());
        try {
            port->getStatus(1000);
            ADD_FAILURE() << "a status read over a dropped connection succeeded";
        } catch (const StatusReadOnLostConnection& lost) {
            ASSERT_TRUE(lost.readStatus());
            EXPECT_EQ(lost.readStatus()->detailInternal()->etbCounter(), 1);
        } catch (const Prelix10Error& e) {
            ADD_FAILURE() << "the status that arrived was dropped: " << e.description();
        }
        port->close();
    }
}
