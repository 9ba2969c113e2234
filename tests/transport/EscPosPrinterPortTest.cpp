// The printer ports of the two ESC/POS emulations, and the printer-port factory's whole table.
#include <gtest/gtest.h>

#include <map>

#include "AccessoryFixture.hpp"
#include "LoopbackFixture.hpp"
#include "prelix10/transport/BluetoothLEPort.hpp"
#include "prelix10/transport/EscPosLANPrinterPort.hpp"
#include "prelix10/transport/EscPosMobileEAAccessoryPrinterPort.hpp"
#include "prelix10/transport/NetworkPort.hpp"
#include "prelix10/transport/PrinterPortFactory.hpp"
#include "support/CaptureWait.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// The four kinds of raw port the factory is tried against.
enum class Link { tcp, accessory, bluetoothLE, udp };

// The factory's table as the printer library documents it: the class made, or the row that refuses the pair.
std::string expectedFor(Link link, int emulation) {
    // Emulations 1 to 4 form one group. For example, TCP with 5 gives EscPosLANPrinterPort while
    // TCP with 0 or 6 gives "13". An accessory port with 6 gives the mobile class. Bluetooth LE
    // accepts only 4, and UDP refuses every emulation.
    const bool makers = emulation >= 1 && emulation <= 4;
    switch (link) {
        case Link::tcp:
            return makers ? "OrvoLANPrinterPort" : emulation == 5 ? "EscPosLANPrinterPort" : "13";
        case Link::accessory:
            return makers           ? "OrvoEAAccessoryPrinterPort"
                   : emulation == 6 ? "EscPosMobileEAAccessoryPrinterPort"
                                    : "24";
        case Link::bluetoothLE:
            return emulation == 4 ? "OrvoBluetoothLEPrinterPort" : "33";
        default:
            return "38";
    }
}

class PrinterPortFactoryTable : public AccessoryFixture {};

}  // namespace

TEST_F(PrinterPortFactoryTable, EveryEmulationOnEveryKindOfPort) {
    // Each raw port is built once and never opened. The factory should only wrap it.
    const std::map<Link, std::shared_ptr<RawPort>> ports{
        {Link::tcp, std::make_shared<TCPPort>("127.0.0.1", 9100)},
        {Link::accessory, std::make_shared<BluetoothPort>("Wexal-T10")},
        {Link::bluetoothLE, std::make_shared<BluetoothLEPrintPort>("00:11:62:AA:BB:CC")},
        {Link::udp, std::make_shared<UDPPort>("127.0.0.1", 0, "127.0.0.1", 22222)},
    };
    for (const auto& [link, raw] : ports) {
        // Emulations 0 to 7 are tried on every link, covering both the accepted and the refused
        // rows.
        for (int e = 0; e <= 7; ++e) {
            const auto emulation = static_cast<OrvoPrinterEmulation>(e);
            const std::string expected = expectedFor(link, e);
            SCOPED_TRACE(expected + " for emulation " + std::to_string(e));
            std::shared_ptr<PrinterPort> port;
            const auto error = errorOf([&] { port = PrinterPortFactory::create(raw, emulation, false); });
            // A leading digit marks a refused pair. The factory must then raise the argument error
            // and leave the raw port closed.
            if (std::isdigit(static_cast<unsigned char>(expected[0]))) {
                ASSERT_TRUE(error);
                EXPECT_EQ(error->kind(), Prelix10ErrorKind::argument);
                EXPECT_EQ(error->message(), "Not Supported interface.");
                EXPECT_FALSE(raw->isConnected());
                continue;
            }
            ASSERT_FALSE(error) << error->description();
            ASSERT_TRUE(port);
            // An accepted pair must give the exact class and keep the emulation it was asked for.
            EXPECT_EQ(typeNameOf(*port), expected);
            EXPECT_EQ(port->emulation(), emulation);
            // An address comparison, so the printer port must wrap the same raw port object, not a
            // copy.
            EXPECT_EQ(&port->rawPort(), raw.get());
        }
    }
}

namespace {

class EscPosLANPortTest : public LoopbackFixture {
  protected:
    // The virtual printer speaks plain ESC/POS with unframed replies.
    VirtualPrinterConfig config() override {
        VirtualPrinterConfig c;
        c.dialect = PrinterDialect::escPos;
        c.replyFraming = ReplyFraming::plain;
        return c;
    }
    void SetUp() override {
        LoopbackFixture::SetUp();
        // The network port settings point at the server's data and status ports. TearDown sets
        // them back to default numbers so later tests start without these ports.
        NetworkPortSettings::setPorts(LanPortNumbers{server->dataPort(), server->statusPort(), 22222});
    }
    void TearDown() override {
        NetworkPortSettings::setPorts(LanPortNumbers{});
        LoopbackFixture::TearDown();
    }
};

}  // namespace

TEST_F(EscPosLANPortTest, InitialiseWritesItsCommandAndAStatusReadLeavesOneNul) {
    auto tcp = dataPort();
    EscPosLANPrinterPort port(tcp);
    port.setEmulation(OrvoPrinterEmulation::escPos);
    // open() also writes the initialise command on the data connection.
    port.open(2000);  // opens the raw port and initialises
    engine->update([](PrinterState& s) {
        s.paperNearEmpty = true;
        s.drawerSignal = true;
    });
    // The status is read over the status connection: one request on one accepted connection, as
    // the counts below show.
    const auto status = port.getStatus(1000);
    EXPECT_FALSE(status->hasError());
    EXPECT_TRUE(status->paperNearEmpty());
    EXPECT_TRUE(status->drawerOpenCloseSignal());
    // This emulation reports no ETB counter.
    EXPECT_FALSE(status->detailInternal()->etbCounter().has_value());
    // The trailing NUL arrives after the status read, so the capture is awaited before it is
    // compared.
    EXPECT_TRUE(waitUntilCaptured(*engine, PrinterChannel::data, "1D610000"));
    EXPECT_EQ(hex(engine->capture(PrinterChannel::data)), "1D610000");
    EXPECT_EQ(engine->statusRequestCount(PrinterChannel::status), 1u);
    EXPECT_EQ(server->acceptedCount(PrinterChannel::status), 1u);
    port.close();
    // Closing the printer port also closes the raw TCP port under it.
    EXPECT_FALSE(tcp->isConnected());
}

// A printer that closes the print connection as soon as it has accepted it: the open fails "Open failed.",
// as it does for the maker's emulations, rather than opening a printer whose first print fails. (The
// initialisation's write went into the closed connection and the open succeeded.) The printer's close runs on
// a thread of its own: an open that a loaded machine lets finish before that thread runs has met a live
// connection, and is tried again.
TEST_F(EscPosLANPortTest, AnOpenOverAConnectionClosedAtAcceptFails) {
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.acceptThenClose = true; }));
    std::optional<Prelix10Error> failure;
    // Up to three tries, stopping at the first failure, since an open can win the race against the
    // printer's close.
    for (int attempt = 0; attempt < 3 && !failure; ++attempt) {
        EscPosLANPrinterPort port(dataPort());
        port.setEmulation(OrvoPrinterEmulation::escPos);
        try {
            port.open(2000);
        } catch (const Prelix10Error& e) {
            failure = e;
        }
        // Closed after every attempt, whether or not its open succeeded.
        port.close();
    }
    ASSERT_TRUE(failure) << "every open over a connection the printer closed at once succeeded";
    EXPECT_EQ(failure->kind(), Prelix10ErrorKind::communication) << failure->description();
    EXPECT_EQ(failure->message(), "Open failed.") << failure->description();
}

TEST_F(EscPosLANPortTest, StatusPortRefusedAFewTimesIsRetriedEveryTenthOfASecond) {
    auto tcp = dataPort();
    EscPosLANPrinterPort port(tcp);
    port.open(2000);
    // The status connection is refused until the thread below clears the fault at 350 ms.
    server->setFaults(PrinterChannel::status, makeFaults([](auto& f) { f.refuse = true; }));
    std::thread recover([&] {
        std::this_thread::sleep_for(350ms);
        server->setFaults(PrinterChannel::status, {});
    });
    // The call succeeds once the refusals stop, inside its 2000 ms limit.
    const auto took = timed([&] { EXPECT_TRUE(port.getStatus(2000)); });
    recover.join();
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1000ms);
    // Refused connections carry no request, so the engine sees only one.
    EXPECT_EQ(engine->statusRequestCount(PrinterChannel::status), 1u);
    port.close();
}

TEST_F(EscPosLANPortTest, GarbledStatusRepliesGiveRequestTimedOut) {
    // Every reply is garbage, so no status can be parsed and the read ends at its 500 ms limit.
    engine->configure([](VirtualPrinterConfig& c) { c.garbageReplies = true; });
    auto tcp = dataPort();
    EscPosLANPrinterPort port(tcp);
    port.open(2000);
    const auto took = timed([&] {
        EXPECT_PRELIX10_ERROR(port.getStatus(500), Prelix10ErrorKind::communication, "Request timed out.");
    });
    EXPECT_LT(took, 1000ms);
    // No NUL goes to the print connection after a read that found no status: only the initialise is there.
    std::this_thread::sleep_for(20ms);
    // Compare with the first test, where a successful status read added one more zero byte.
    EXPECT_EQ(hex(engine->capture(PrinterChannel::data)), "1D6100");
    port.close();
}

namespace {

class EscPosMobilePortTest : public AccessoryFixture {
  protected:
    void SetUp() override {
        AccessoryFixture::SetUp();
        // The engine speaks the mobile dialect, matching the emulation asked of the factory.
        engine->configure([](VirtualPrinterConfig& c) { c.dialect = PrinterDialect::escPosMobile; });
        accessory = addPrinter();
        auto raw = std::make_shared<BluetoothPort>("Wexal-T10");
        port = std::dynamic_pointer_cast<EscPosMobileEAAccessoryPrinterPort>(
            PrinterPortFactory::create(raw, OrvoPrinterEmulation::escPosMobile, false));
        // If the cast fails, SetUp stops here and the test body is skipped. TearDown's null check
        // covers that case.
        ASSERT_TRUE(port);
        // The raw port is opened before initialize, which needs the link open.
        raw->open(2000);
        port->initialize(1000);
    }
    void TearDown() override {
        if (port) port->close();
        AccessoryFixture::TearDown();
    }
    std::shared_ptr<SimulatedAccessory> accessory;
    std::shared_ptr<EscPosMobileEAAccessoryPrinterPort> port;
};

}  // namespace

TEST_F(EscPosMobilePortTest, BothStatusReadsSendDleEot4AndReadTheSameByte) {
    EXPECT_EQ(hex(accessory->receivedBytes()), "");  // initialise writes nothing
    engine->update([](PrinterState& s) { s.coverOpen = true; });
    const auto plain = port->getStatus(1000);
    const auto withCounter = port->getStatusWithCheckETBCounter(1000);
    // The same three-byte request appears twice, one for each kind of status read.
    EXPECT_EQ(hex(accessory->receivedBytes()), "100404100404");
    for (const auto& status : {plain, withCounter}) {
        EXPECT_TRUE(status->coverOpen());
        EXPECT_TRUE(status->hasError());
        EXPECT_FALSE(status->paperEmpty());
    }
}

TEST_F(EscPosMobilePortTest, StatusBytesTheParserAcceptsPassAndOthersAreBadResponses) {
    struct Case {
        std::uint8_t reply;
        bool accepted;
        bool hasError;
    };
    // Each case sets the single byte the printer replies with. Of the accepted bytes only 0x30
    // gives no error, and the three refused bytes must raise badResponse.
    const Case cases[] = {{0x30, true, false},  {0x31, true, true},   {0x32, true, true},  {0x3F, true, true},
                          {0x00, false, false}, {0x20, false, false}, {0x10, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(Bytes{c.reply}));
        engine->configure([&](VirtualPrinterConfig& config) { config.mobileStatusByte = c.reply; });
        if (c.accepted) {
            const auto status = port->getStatus(1000);
            EXPECT_EQ(status->hasError(), c.hasError);
        } else {
            EXPECT_PRELIX10_ERROR(port->getStatus(1000), Prelix10ErrorKind::badResponse,
                                  "Bad response from device.");
        }
    }
}
