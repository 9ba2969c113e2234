// The accessory raw ports against the simulated accessory system, with the virtual printer behind it.
#include <gtest/gtest.h>

#include <atomic>

#include "AccessoryFixture.hpp"
#include "prelix10/core/OrvoConnectionSettings.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// The status request written by several tests. The engine counts each one it receives, so the
// first test expects exactly one after a single write.
const ByteBlock kStatusRequest = bytesFromHex("1B 06 01");

// An empty subclass, so these tests share AccessoryFixture's engine, central and addPrinter under
// a suite name of their own.
class EAAccessoryPortTest : public AccessoryFixture {};

}  // namespace

TEST_F(EAAccessoryPortTest, CarriesARequestAndItsReplyAndReportsItsInterface) {
    addPrinter();
    // The address is given with colons and in lower case. Once the port is open it is reported as
    // "001162AABBCC", in upper case with the separators dropped.
    BluetoothPort port("00:11:62:aa:bb:cc");
    EXPECT_EQ(port.interfaceType(), InterfaceType::bluetooth);
    // The identifier list stays empty until an open has found the accessory.
    EXPECT_TRUE(port.identifiers().empty());
    port.open(2000);
    ASSERT_TRUE(port.isConnected());
    EXPECT_EQ(port.identifiers(), (std::vector<std::string>{"001162AABBCC"}));

    port.write(kStatusRequest, 1000);
    // Collects 16 bytes or fails after a second. Only the first byte of the reply is compared.
    const ByteBlock reply = port.readUntilSize(16, 1000);
    EXPECT_EQ(hex(reply).substr(0, 2), "41");  // a 16-byte status block
    EXPECT_EQ(engine->statusRequestCount(), 1u);
    port.close();
    EXPECT_FALSE(port.isConnected());

    // The interface type follows from the port class alone, so these ports take a dummy identifier
    // and are never opened. The base EAAccessoryPort reports unknown.
    EXPECT_EQ(USBPort("x").interfaceType(), InterfaceType::usb);
    EXPECT_EQ(EAAccessoryPort("x").interfaceType(), InterfaceType::unknown);
}

// Four accessories are added: the default Bluetooth printer, a second one with its own name and
// serial, the USB printer from usbConfig(), and one from another manufacturer.
TEST_F(EAAccessoryPortTest, LookupMatchesNameSerialOrTheFirstAccessoryOfItsType) {
    auto first = addPrinter();
    SimulatedAccessoryConfig second;
    second.name = "Wexal-T20";
    second.serialNumber = "00:11:62:00:00:02";
    addPrinter(second);
    addPrinter(usbConfig());
    SimulatedAccessoryConfig stranger;
    stranger.manufacturer = "Someone Else";
    stranger.name = "Stranger";
    addPrinter(stranger);

    struct Case {
        std::function<std::unique_ptr<EAAccessoryPort>()> make;
        std::string expectedName;
    };
    // A serial given with dashes still matches the one stored with colons. FIRST_FOUND_DEVICE
    // picks the first accessory added of the port's own type: the default for Bluetooth, and the
    // USB printer for USBPort.
    const Case cases[] = {
        {[] { return std::make_unique<BluetoothPort>(OrvoConnectionSettings::FIRST_FOUND_DEVICE()); },
         "Wexal-T10"},
        {[] { return std::make_unique<BluetoothPort>("Wexal-T20"); }, "Wexal-T20"},
        {[] { return std::make_unique<BluetoothPort>("00-11-62-00-00-02"); }, "Wexal-T20"},
        {[] { return std::make_unique<USBPort>(OrvoConnectionSettings::FIRST_FOUND_DEVICE()); }, "Wexal-U20"},
        {[] { return std::make_unique<USBPort>("U20-0001"); }, "Wexal-U20"},
    };
    for (const auto& c : cases) {
        auto port = c.make();
        SCOPED_TRACE(port->identifier());
        // Only looks the accessory up; the session count checked at the end stays zero.
        port->findDevice(500);
        ASSERT_TRUE(port->accessory());
        EXPECT_EQ(port->accessory()->name(), c.expectedName);
    }
    // Each id fails for a different reason. "Stranger" has another manufacturer, "Wexal-U20" is a
    // USB accessory that a BluetoothPort does not consider, and "Missing" matches nothing.
    for (const std::string id : {"Stranger", "Wexal-U20", "Missing"}) {
        SCOPED_TRACE(id);
        BluetoothPort port(id);
        // The 30 ms timeout keeps each failing lookup short.
        const auto error = errorOf([&] { port.findDevice(30); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::notFound);
        EXPECT_EQ(error->message(), "Device not found.");
        EXPECT_FALSE(port.accessory());
    }
    EXPECT_EQ(first->sessionRequests(), 0u);  // a lookup opens nothing
}

TEST_F(EAAccessoryPortTest, RefusedSessionIsRetriedUntilOpenFailedAtTheTimeout) {
    auto accessory = addPrinter();
    accessory->setFaults([] {
        SimulatedAccessoryFaults f;
        // With every session refused, open keeps asking until its 200 ms run out and then raises
        // "Open failed."
        f.refuseAlways = true;
        return f;
    }());
    BluetoothPort port("Wexal-T10");
    std::optional<Prelix10Error> error;
    const auto took = durationOf([&] { error = errorOf([&] { port.open(200); }); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication);
    EXPECT_EQ(error->message(), "Open failed.");
    EXPECT_GE(took, 200ms);
    // The upper bound allows for scheduling delay after the deadline.
    EXPECT_LT(took, 600ms);
    EXPECT_FALSE(port.isConnected());
    // One attempt every 10 ms.
    EXPECT_GE(accessory->sessionRequests(), 5u);
    // At one attempt per 10 ms, 200 ms gives about 20 requests. The bounds of 5 and 25 leave room
    // for slow scheduling.
    EXPECT_LE(accessory->sessionRequests(), 25u);

    // A session given after a few refusals opens the port; the accessory found before is kept.
    accessory->setFaults([] {
        SimulatedAccessoryFaults f;
        // Three refusals are left, so the fourth request is granted, well inside the 1000 ms open.
        f.refuseSessions = 3;
        return f;
    }());
    const std::size_t before = accessory->sessionRequests();
    port.open(1000);
    EXPECT_TRUE(port.isConnected());
    // The difference counts three refused requests and one granted one.
    EXPECT_EQ(accessory->sessionRequests() - before, 4u);
}

TEST_F(EAAccessoryPortTest, SessionWithoutAStreamIsUnknownErrorAndIsNotKept) {
    auto accessory = addPrinter();
    // Each pass leaves out exactly one of the two streams. Both cases must fail the same way.
    for (const bool input : {true, false}) {
        SCOPED_TRACE(input ? "no input stream" : "no output stream");
        SimulatedAccessoryFaults faults;
        faults.missingInputStream = input;
        faults.missingOutputStream = !input;
        accessory->setFaults(faults);
        BluetoothPort port("Wexal-T10");
        const auto error = errorOf([&] { port.open(500); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::unknown);
        EXPECT_EQ(error->message(), "Unknown Error.");
        EXPECT_FALSE(port.isConnected());
        // Zero open sessions shows that the half-made session was closed, not left behind.
        EXPECT_EQ(accessory->openSessions(), 0u);
    }
}

TEST_F(EAAccessoryPortTest, WritesWaitForTheStreamAndAnEmptyWriteCompletesAtOnce) {
    auto accessory = addPrinter();
    BluetoothPort port("Wexal-T10");
    port.open(1000);

    // Written in pieces of at most 100 bytes, one piece per pass of the pump.
    SimulatedAccessoryFaults small;
    // The accessory takes at most 100 bytes per write, so the 1000-byte job needs at least ten
    // writes. The port's write blocks until all of them have gone.
    small.outputChunk = 100;
    accessory->setFaults(small);
    ByteBlock job(1000);
    // Bytes cycle through 0x20 to 0x79, so a piece lost or sent out of order would show in the hex
    // comparison.
    for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(0x20 + i % 90);
    port.write(job, 3000);
    EXPECT_EQ(hex(accessory->receivedBytes()), hex(job));
    EXPECT_EQ(port.pendingWriteCount(), 0u);

    const auto writesBefore = accessory->writes().size();
    // An empty write returns long before its 5000 ms timeout and makes no write on the accessory.
    EXPECT_LT(durationOf([&] { port.write({}, 5000); }), 250ms);
    EXPECT_EQ(accessory->writes().size(), writesBefore);
}

TEST_F(EAAccessoryPortTest, NoSpaceGivesWriteFailedAtTheTimeoutAndLeavesNothingQueued) {
    auto accessory = addPrinter();
    BluetoothPort port("Wexal-T10");
    port.open(1000);
    SimulatedAccessoryFaults faults;
    faults.noSpace = true;
    accessory->setFaults(faults);
    std::optional<Prelix10Error> error;
    // With no space the 64 bytes never leave, and the write gives up only at its 150 ms timeout.
    const auto took = durationOf([&] { error = errorOf([&] { port.write(ByteBlock(64, 0x41), 150); }); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication);
    EXPECT_EQ(error->message(), "Write failed.");
    EXPECT_GE(took, 150ms);
    EXPECT_EQ(port.pendingWriteCount(), 0u);
    // A failed write leaves the session open.
    EXPECT_TRUE(port.isConnected());

    // Room again: the dropped bytes never follow, the next write goes alone.
    accessory->setFaults({});
    port.write(kStatusRequest, 1000);
    EXPECT_EQ(hex(accessory->receivedBytes()), hex(kStatusRequest));
}

TEST_F(EAAccessoryPortTest, CloseKeepsTheIdentifiersAndTheNextOpenSkipsTheLookup) {
    auto accessory = addPrinter();
    std::atomic<int> lookups{0};
    // The lookup is wrapped so it counts its calls and attaches a connection identifier that
    // carries both a Bluetooth address and a USB serial.
    EAAccessoryPortSettings::setAccessoryLookup(
        [&](EAAccessoryType type, const std::string& id, std::int64_t timeout) {
            ++lookups;
            auto match = EAAccessoryPortSettings::findConnectedAccessory(type, id, timeout);
            OrvoConnectionIdentifier identifier;
            identifier.bluetoothAddress = "001162AABBCC";
            identifier.usbSerialNumber = "U-77";
            match.connectionIdentifier = identifier;
            return match;
        });
    BluetoothPort port("Wexal-T10");
    port.open(1000);
    port.write(kStatusRequest, 1000);
    // Waits for the status reply to be buffered, so the close below has unread bytes to drop.
    ASSERT_TRUE(eventually([&] { return port.bufferedByteCount() > 0; }));
    port.close();

    EXPECT_FALSE(port.isConnected());
    // After close the identifiers remain: the address twice, then the USB serial from the injected
    // identifier. The model number remains too.
    EXPECT_EQ(port.identifiers(), (std::vector<std::string>{"001162AABBCC", "001162AABBCC", "U-77"}));
    EXPECT_EQ(port.modelNumber(), "WXT10");
    // The buffered reply was dropped by close, so both reads come back empty.
    EXPECT_TRUE(port.readOnce(100).empty());
    EXPECT_TRUE(port.readOnceUnconsumed(100).empty());
    EXPECT_EQ(accessory->openSessions(), 0u);

    port.open(1000);
    EXPECT_TRUE(port.isConnected());
    // The second open reused the accessory found before, and only its session was new.
    EXPECT_EQ(lookups.load(), 1);
    EXPECT_EQ(accessory->sessionsGiven(), 2u);
}

TEST_F(EAAccessoryPortTest, FailedReadsAppendNothingAndLaterBytesStillCome) {
    auto accessory = addPrinter();
    BluetoothPort port("Wexal-T10");
    port.open(1000);
    SimulatedAccessoryFaults faults;
    // The accessory fails its next five reads. The wait ends once its counter has run down to
    // zero.
    faults.failingReads = 5;
    accessory->setFaults(faults);
    ASSERT_TRUE(eventually([&] { return accessory->faults().failingReads == 0; }));
    // Failed reads put nothing into the buffer and do not close the port.
    EXPECT_EQ(port.bufferedByteCount(), 0);
    EXPECT_TRUE(port.isConnected());

    accessory->deviceSend(bytesFromHex("01 02 03"));
    // After the failures, bytes sent by the device arrive whole and are all consumed.
    EXPECT_EQ(hex(port.readUntilSize(3, 1000)), "010203");
    EXPECT_EQ(port.bufferedByteCount(), 0);
}

TEST_F(EAAccessoryPortTest, DisconnectEndsTheSessionAndAWaitingWriteFailsAtOnce) {
    auto accessory = addPrinter();
    BluetoothPort port("Wexal-T10");
    port.open(1000);
    accessory->deviceSend(bytesFromHex("AA BB"));
    // Bytes are buffered before the unplug, so the read after it has something to return.
    ASSERT_TRUE(eventually([&] { return port.bufferedByteCount() == 2; }));

    SimulatedAccessoryFaults faults;
    faults.noSpace = true;
    // With no space the write would wait its full 5000 ms. The disconnect 50 ms later must end it
    // at once.
    accessory->setFaults(faults);
    std::thread unplug([&] {
        std::this_thread::sleep_for(50ms);
        accessory->disconnect();
    });
    std::optional<Prelix10Error> error;
    const auto took = durationOf([&] { error = errorOf([&] { port.write(ByteBlock(16, 0x41), 5000); }); });
    unplug.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Write failed.");
    // Well under the 5000 ms timeout, which proves the disconnect cut the wait short.
    EXPECT_LT(took, 1000ms);
    EXPECT_FALSE(port.isConnected());
    // What came before the link went is still there to read; operations that need the link fail.
    EXPECT_EQ(hex(port.readOnce(10)), "AABB");
    const auto notOpened = errorOf([&] { port.write(kStatusRequest, 100); });
    ASSERT_TRUE(notOpened);
    // Once the link is gone, writes fail as if the port had never been opened.
    EXPECT_EQ(notOpened->message(), "Not opened.");
    port.close();

    // The device is plugged back in and its faults cleared, so the same port object can open
    // again.
    accessory->reconnect();
    accessory->setFaults({});
    port.open(1000);
    EXPECT_TRUE(port.isConnected());
}

TEST_F(EAAccessoryPortTest, CloseStopsThePumpWithinAFewPumpCycles) {
    auto accessory = addPrinter();
    BluetoothPort port("Wexal-T10");
    // Twenty rounds, each delaying the close by 0 to 6 ms, so the close lands at different points
    // in the traffic.
    for (int round = 0; round < 20; ++round) {
        port.open(1000);
        // Traffic in both directions while the close comes.
        std::atomic<bool> sending{true};
        std::thread device([&] {
            while (sending) {
                accessory->deviceSend(ByteBlock(512, 0x55));
                std::this_thread::sleep_for(1ms);
            }
        });
        // The device thread keeps sending 512-byte blocks while this write and the close run.
        port.write(ByteBlock(2048, 0x41), 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 7));
        const auto took = durationOf([&] { port.close(); });
        sending = false;
        device.join();
        // The close must stop the pump within 100 ms even while data is still flowing.
        EXPECT_LT(took, 100ms) << "round " << round;
        EXPECT_FALSE(port.isConnected());
        EXPECT_EQ(accessory->openSessions(), 0u);
        // Close discards the received bytes that were never read.
        EXPECT_EQ(port.bufferedByteCount(), 0);
    }
}

TEST_F(EAAccessoryPortTest, DestroyingThePortFromItsOwnCompletionEndsCleanly) {
    auto accessory = addPrinter();
    {
        // The open completion runs on the pump's thread.
        auto port = std::make_shared<BluetoothPort>("Wexal-T10");
        // The accessory is looked up before the internal open is called directly.
        port->findDevice(500);
        std::atomic<bool> called{false};
        std::weak_ptr<BluetoothPort> watch = port;
        auto* raw = port.get();
        raw->internalOpen(1000,
                          [&called, owner = std::move(port)](std::optional<Prelix10Error> error) mutable {
                              EXPECT_FALSE(error);
                              owner.reset();
                              called = true;
                          });
        ASSERT_TRUE(eventually([&] { return called.load(); }));
        // The expired weak pointer confirms the port was destroyed inside the callback.
        EXPECT_TRUE(watch.expired());
        EXPECT_TRUE(eventually([&] { return accessory->openSessions() == 0; }));
    }
    {
        // The write completion runs on the writer's thread.
        auto port = std::make_shared<BluetoothPort>("Wexal-T10");
        port->open(1000);
        std::atomic<bool> called{false};
        auto* raw = port.get();
        // Here too the completion holds the only owner, so the reset destroys the port from within
        // the write's callback.
        raw->internalWrite(kStatusRequest, 1000,
                           [&called, owner = std::move(port)](std::optional<Prelix10Error>) mutable {
                               owner.reset();
                               called = true;
                           });
        // Checked without waiting: the test expects the completion to have run before
        // internalWrite returns.
        EXPECT_TRUE(called.load());
        // Destroying the port also ends its session with the accessory.
        EXPECT_TRUE(eventually([&] { return accessory->openSessions() == 0; }));
    }
}

TEST_F(EAAccessoryPortTest, BluetoothNeedsTheRadioAndUSBDoesNot) {
    addPrinter();
    addPrinter(usbConfig());
    // Turning the radio off affects the Bluetooth port only. The USB port below still opens.
    central->setState(BleManagerState::poweredOff);
    BluetoothPort bluetooth("Wexal-T10");
    const auto error = errorOf([&] { bluetooth.open(500); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::illegalDeviceState);
    EXPECT_EQ(error->message(), "Bluetooth unavailable.");
    EXPECT_EQ(error->errorCode(), Prelix10ErrorCode::bluetoothUnavailable);

    USBPort usb("Wexal-U20");
    usb.open(500);
    EXPECT_TRUE(usb.isConnected());
}

TEST_F(EAAccessoryPortTest, APortOfNoAccessoryTypeFailsWithTheUnexpectedState) {
    addPrinter();
    // The base class has no accessory type, so no lookup can succeed.
    EAAccessoryPort port("Wexal-T10");
    const auto error = errorOf([&] { port.open(200); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::unknown);
    // Only the phrase is checked, not the whole message.
    EXPECT_NE(error->message().find("Unexpected state"), std::string::npos) << error->message();
    EXPECT_FALSE(port.isConnected());
}
