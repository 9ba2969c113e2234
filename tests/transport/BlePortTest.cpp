/*
 * Tests the Bluetooth LE print port end to end against the fixture's simulated central and virtual
 * printer: lookup by address or first-found identifier, writes cut into chunks and paced, reads
 * fed by notifications, and how failures, closes, dropped links and destruction end the operations
 * in flight. Each test adds peripherals through addPrinter, opens a port, drives it, and then
 * checks both the port's results and what the simulated peripheral recorded: writes, room polls,
 * link state, connect and scan counts. Table-driven tests give each case its own peripheral
 * address so that cases never share a link. Operations run on other threads report back through
 * promises or std::async, and the tests bound how long each close, destroy or failure may take.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "prelix10/core/OrvoConnectionSettings.hpp"
#include "prelix10/transport/RawPortFactory.hpp"
#include "prelix10/transport/WaitYield.hpp"
#include "support/Eventually.hpp"
#include "transport/BleFixture.hpp"

namespace Prelix10::Testing {
namespace {

using namespace std::chrono_literals;

// Builds n bytes whose value at index i is (7i + 3) mod 256. For example, i = 0 gives 03, i = 1
// gives 0A and i = 37 gives 262 & 0xFF = 06. Because 7 is odd, any 256 consecutive bytes are all
// distinct, so a lost, repeated or reordered chunk changes the hex that is compared.
ByteBlock patternBytes(std::size_t n) {
    ByteBlock out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
    return out;
}

// Adds one helper to the fixture. Every port it opens is held by shared_ptr, so worker threads and
// completions can keep their own copies alive.
class BlePortTest : public BleFixture {
  protected:
    // Constructs and opens a port in one step. The default identifier matches the default
    // peripheral's address without separators, and a failed open throws straight out of the
    // calling test.
    std::shared_ptr<BluetoothLEPrintPort> openedPort(const std::string& identifier = "001162AABBCC",
                                                     std::int64_t timeout = 3000) {
        auto port = std::make_shared<BluetoothLEPrintPort>(identifier);
        port->open(timeout);
        return port;
    }
};

// With notifyLength 5 the status reply arrives split across several notifications, so
// readUntilSize must join them before the block comparison can pass.
TEST_F(BlePortTest, OpensByAddressAndCarriesAJobAndItsStatusReplyEndToEnd) {
    SimulatedBlePeripheralConfig config;
    config.address = "00:11:62:aa:bb:cc";  // the stack's form; the identifier is given without separators
    config.notifyLength = 5;               // the status block arrives in several notifications
    auto peripheral = addPrinter(config);
    auto port = openedPort("001162AABBCC");
    EXPECT_TRUE(port->isConnected());
    EXPECT_EQ(port->identifiers(), std::vector<std::string>{"001162AABBCC"});
    EXPECT_EQ(port->interfaceType(), InterfaceType::bluetoothLE);
    // The port reports 512 from the simulator's default configuration. The chunking test below
    // shows chunks capped at that figure.
    EXPECT_EQ(port->mtu(), 512);
    EXPECT_TRUE(peripheral->isNotifying());

    const ByteBlock job = bytesFromHex("1B 40 48 65 6C 6C 6F 0A");
    port->write(job, 2000);
    port->write(bytesFromHex("1B 06 01"), 2000);
    // The expected reply is encoded from the engine's current state, so the test needs no fixed
    // reply bytes and stays valid if the engine's state changes.
    const Bytes expected = encodeStatusBlock(engine->state(), 16, 3);
    const ByteBlock reply = port->readUntilSize(static_cast<std::int64_t>(expected.size()), 2000);
    EXPECT_EQ(hex(reply), hex(expected));
    // The data channel holds the job followed by the status request. This shows that both writes
    // reached the printer whole and in the order they were made.
    EXPECT_EQ(hex(engine->capture(PrinterChannel::data)), hex(job) + "1B0601");

    port->close();
    EXPECT_FALSE(port->isConnected());
    EXPECT_EQ(peripheral->state(), BlePeripheralState::disconnected);
    // Closed: reads give nothing, the identifiers stay, a reopen skips the lookup.
    EXPECT_TRUE(port->readOnce(10).empty());
    EXPECT_EQ(port->identifiers(), std::vector<std::string>{"001162AABBCC"});
    // Snapshot of the scan count before the reopen. An unchanged count afterwards shows the reopen
    // reused the device found by the first open instead of scanning again.
    const auto scans = central->scanStarts();
    port->open(3000);
    EXPECT_EQ(central->scanStarts(), scans);
    EXPECT_EQ(peripheral->connectCount(), 2u);
}

TEST_F(BlePortTest, WritesAreCutToTheChunkSizeAndPacedAtThePeripheral) {
    struct Case {
        const char* name;
        std::string deviceName;
        int mtu;
        BleWriteType type;
        std::size_t bytes;
        std::vector<std::size_t> chunks;
    };
    // Expected chunk sizes per case, for example 600 bytes at MTU 512 giving 512 + 88, and 400 at
    // 185 giving 185 + 185 + 30. The two small-chunk device names cap chunks at 100 bytes whatever
    // the MTU, so 250 bytes become 100, 100, 50. An MTU of 0 or −3 falls back to 20-byte chunks:
    // 45 gives 20, 20, 5 and 41 gives 20, 20, 1.
    const std::vector<Case> cases = {
        {"600 at 512", "Wexal-T10-BLE", 512, BleWriteType::withResponse, 600, {512, 88}},
        {"small-chunk model",
         "Wexal-R799-BLE",
         512,
         BleWriteType::withResponse,
         600,
         {100, 100, 100, 100, 100, 100}},
        {"second small-chunk model", "Wexal-R690", 185, BleWriteType::withoutResponse, 250, {100, 100, 50}},
        {"without response at 185", "Wexal-T10-BLE", 185, BleWriteType::withoutResponse, 400, {185, 185, 30}},
        {"no usable length", "Wexal-T10-BLE", 0, BleWriteType::withResponse, 45, {20, 20, 5}},
        {"negative length", "Wexal-T10-BLE", -3, BleWriteType::withoutResponse, 41, {20, 20, 1}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBlePeripheralConfig config;
        // n stays below ten here, so each case gets a distinct address with a two-digit last
        // octet. It also gets a fresh peripheral, since earlier peripherals stay added to the
        // central.
        config.address = "00:11:62:00:01:0" + std::to_string(n++);
        config.name = c.deviceName;
        config.localName = c.deviceName;
        config.mtuWithResponse = c.mtu;
        config.mtuWithoutResponse = c.mtu;
        auto peripheral = addPrinter(config);
        // The colon-separated address works as an identifier just as the separator-free form in
        // the first test does.
        auto port = openedPort(config.address);
        port->setWriteType(c.type);
        // mtu() returns the configured value even when it is 0 or negative. Only the chunk size
        // falls back to 20, as the expected sizes show.
        EXPECT_EQ(port->mtu(), c.mtu);
        const ByteBlock data = patternBytes(c.bytes);
        port->write(data, 5000);
        const auto writes = peripheral->writes();
        std::vector<std::size_t> sizes;
        for (const auto& w : writes) {
            sizes.push_back(w.bytes.size());
            EXPECT_EQ(w.type, c.type);
        }
        EXPECT_EQ(sizes, c.chunks);
        EXPECT_EQ(hex(peripheral->receivedBytes()), hex(data));
        // Both the chunk writes and the checks for write room must be at least 10 000 µs apart.
        // gapsOf yields one gap fewer than there are timestamps, so a single-chunk case checks
        // nothing here.
        for (auto gap : gapsOf(timesOf(writes)))
            EXPECT_GE(gap, 10000) << "a chunk came before its pause ended";
        for (auto gap : gapsOf(peripheral->writeRoomPolls()))
            EXPECT_GE(gap, 10000) << "a room poll came early";
        port->close();
    }
}

// An empty write must neither send a chunk nor sit out its 1000 ms budget.
TEST_F(BlePortTest, EmptyWriteSendsNothingAndReturnsAtOnce) {
    auto peripheral = addPrinter();
    auto port = openedPort();
    const auto waited = elapsedDuring([&] { port->write({}, 1000); });
    EXPECT_LT(waited, 250ms) << "the empty write waited on its budget";
    EXPECT_TRUE(peripheral->writes().empty());
}

// Each case builds a fresh port and peripheral with the given pairing flag and faults. It then
// checks the error's kind, message and code, and that nothing is left behind: the port is closed,
// the link is down and the shared control has no pending connect.
TEST_F(BlePortTest, FailedOpensGiveTheirErrorAndLeaveThePortClosed) {
    struct Case {
        const char* name;
        SimulatedBleFaults faults;
        bool paired;
        Prelix10ErrorKind kind;
        const char* message;
        Prelix10ErrorCode code;
    };
    const char* notPaired =
        "Bluetooth LE device is not paired. Please complete the pairing process before trying again.";
    SimulatedBleFaults none;
    SimulatedBleFaults missingNotify;
    missingNotify.missingNotifyCharacteristic = true;
    SimulatedBleFaults silentNotify;
    silentNotify.neverAnswerNotify = true;
    SimulatedBleFaults otherAtt;
    otherAtt.notifyAttError = 3;
    SimulatedBleFaults noConnect;
    noConnect.neverConnect = true;
    SimulatedBleFaults noServices;
    noServices.neverDiscoverServices = true;
    SimulatedBleFaults noCharacteristics;
    noCharacteristics.neverDiscoverCharacteristics = true;
    const auto comm = Prelix10ErrorKind::communication;
    const auto state = Prelix10ErrorKind::illegalDeviceState;
    const auto zero = Prelix10ErrorCode::none;
    const auto code2003 = Prelix10ErrorCode::bluetoothLeDeviceIsNotPaired;
    // Both an unpaired device and a notification switch that is never answered map to the
    // not-paired error code. Every other failure, including a different attribute error, gives the
    // generic "Open failed." with no code.
    const std::vector<Case> cases = {
        {"unpaired", none, false, state, notPaired, code2003},
        {"notification switch unanswered", silentNotify, true, state, notPaired, code2003},
        {"other attribute error", otherAtt, true, comm, "Open failed.", zero},
        {"notify characteristic missing", missingNotify, true, comm, "Open failed.", zero},
        {"never connects", noConnect, true, comm, "Open failed.", zero},
        {"services never discovered", noServices, true, comm, "Open failed.", zero},
        {"characteristics never discovered", noCharacteristics, true, comm, "Open failed.", zero},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBlePeripheralConfig config;
        config.address = "00:11:62:00:02:0" + std::to_string(n++);
        config.paired = c.paired;
        auto peripheral = addPrinter(config, c.faults);
        auto port = std::make_shared<BluetoothLEPrintPort>(config.address);
        std::optional<Prelix10Error> error;
        // The 400 ms open budget against the 1500 ms bound shows that each failure ends the open
        // soon after its budget runs out.
        const auto waited = elapsedDuring([&] { error = errorOf([&] { port->open(400); }); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind) << error->description();
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->errorCode(), c.code);
        EXPECT_LT(waited, 1500ms);
        EXPECT_FALSE(port->isConnected());
        EXPECT_EQ(peripheral->state(), BlePeripheralState::disconnected);
        EXPECT_EQ(CentralManagerControl::shared().pendingConnectCount(), 0u);
    }
}

// Builds a peripheral that offers only the setting service. Its responder returns whatever it
// receives followed by '\r', and it has no virtual printer behind it. A print port on that address
// must fail, while a setting port on the same address opens and carries bytes.
TEST_F(BlePortTest, PrintAndSettingPortsLookForTheirOwnService) {
    SimulatedBlePeripheralConfig config;
    config.printService = false;
    config.atService = true;
    auto module = SimulatedBlePeripheral::make(config, nullptr, [](std::span<const std::uint8_t> bytes) {
        Bytes reply(bytes.begin(), bytes.end());
        reply.push_back('\r');
        return reply;
    });
    central->addPeripheral(module);
    peripherals.push_back(module);

    // The factory chooses the port class from the target type. The dynamic_casts confirm a print
    // target gives a print port and a setting target gives a setting port.
    auto print =
        RawPortFactory::create(InterfaceType::bluetoothLE, config.address, RawPortTargetType::printer);
    ASSERT_NE(dynamic_cast<BluetoothLEPrintPort*>(print.get()), nullptr);
    const auto error = errorOf([&] { print->open(1000); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "Open failed.");

    auto setting =
        RawPortFactory::create(InterfaceType::bluetoothLE, config.address, RawPortTargetType::settingDevice);
    ASSERT_NE(dynamic_cast<BluetoothLESettingPort*>(setting.get()), nullptr);
    setting->open(1000);
    setting->write(bytesFromHex("41 54"), 1000);
    // The reply is the two written bytes followed by 0D, which is the '\r' the responder adds.
    // Three bytes are therefore awaited.
    EXPECT_EQ(hex(setting->readUntilSize(3, 1000)), "41540D");
}

TEST_F(BlePortTest, UnavailableRadioAndUnseenDeviceFailTheLookup) {
    auto port = std::make_shared<BluetoothLEPrintPort>("001162AABBCC");
    // With the radio powered off, the lookup fails at once with the unavailable error instead of
    // scanning.
    central->setState(BleManagerState::poweredOff);
    auto error = errorOf([&] { port->open(500); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "Bluetooth unavailable.");
    EXPECT_EQ(error->errorCode(), Prelix10ErrorCode::bluetoothUnavailable);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::illegalDeviceState);

    central->setState(BleManagerState::poweredOn);
    // With the radio on but no peripheral present, the scan runs for its whole 150 ms budget and
    // then reports not found. It must also stop scanning and leave no scanner registered with the
    // shared control.
    const auto waited = elapsedDuring([&] { error = errorOf([&] { port->open(150); }); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "Device not found.");
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::notFound);
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 1000ms);
    EXPECT_EQ(CentralManagerControl::shared().scannerCount(), 0u);
    EXPECT_FALSE(central->isScanning());

    // The first-found identifier takes any device with an address.
    addPrinter();
    // The first-found identifier resolves to the only peripheral present. The port then reports
    // that peripheral's address as its identifier, in the separator-free form.
    auto first = std::make_shared<BluetoothLEPrintPort>(OrvoConnectionSettings::FIRST_FOUND_DEVICE());
    first->open(2000);
    EXPECT_EQ(first->identifiers(), std::vector<std::string>{"001162AABBCC"});
}

// notifyLength 7 cuts the 23-byte and 27-byte notifications into 7+7+7+2 and 7+7+7+6 pieces. That
// makes eight notifications that the read must join in order into the 50 bytes.
TEST_F(BlePortTest, ReadsReturnNotifiedBytesInOrderAcrossNotificationsWithinTheirBudget) {
    SimulatedBlePeripheralConfig config;
    config.notifyLength = 7;
    auto peripheral = addPrinter(config);
    auto port = openedPort();
    const ByteBlock bytes = patternBytes(50);
    // The device thread sends its two halves about 30 ms and 60 ms into the read. The 500 ms bound
    // therefore holds only if the read wakes on each arrival rather than polling slowly or waiting
    // out its 2000 ms budget.
    std::thread device([&] {
        std::this_thread::sleep_for(30ms);
        peripheral->notify(std::span<const std::uint8_t>(bytes).first(23));
        std::this_thread::sleep_for(30ms);
        peripheral->notify(std::span<const std::uint8_t>(bytes).subspan(23));
    });
    ByteBlock read;
    const auto waited = elapsedDuring([&] { read = port->readUntilSize(50, 2000); });
    device.join();
    EXPECT_EQ(hex(read), hex(bytes));
    EXPECT_LT(waited, 500ms) << "the read did not wake on the notifications";

    // Range and unconsumed reads over the cache.
    peripheral->notify(bytesFromHex("00 01 02 03 04 05"));
    // A zero-size read with a zero budget returns empty immediately. The loop below then waits
    // until all six notified bytes are buffered, giving up after 2 s.
    ASSERT_EQ(hex(port->readUntilSize(0, 0)), "");
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (port->bufferedByteCount() < 6 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
    // The range {2, 4} takes indices 2 to 4 inclusive (02 03 04) out of the buffer, leaving 00 01
    // 05 in order. readOnceUnconsumed shows those three without removing them, so the following
    // readOnce returns the same three.
    EXPECT_EQ(hex(port->readOnce(ByteRange{2, 4})), "020304");
    EXPECT_EQ(hex(port->readOnceUnconsumed(8)), "000105");
    EXPECT_EQ(hex(port->readOnce(8)), "000105");

    // Too few bytes: the budget ends the read.
    peripheral->notify(bytesFromHex("AA BB"));
    std::optional<Prelix10Error> error;
    // Only two of the ten requested bytes ever arrive, so the read ends on its 200 ms budget with
    // a timeout error. The 400 ms bound shows it does not overrun that budget by much.
    const auto spent = elapsedDuring([&] { error = errorOf([&] { port->readUntilSize(10, 200); }); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "Request timed out.");
    EXPECT_GE(spent, 200ms);
    EXPECT_LT(spent, 400ms);
}

TEST_F(BlePortTest, CloseDuringAWriteOrAReadEndsItWithAnError) {
    struct Case {
        const char* name;
        bool read;
        SimulatedBleFaults faults;
        int mtu;
    };
    SimulatedBleFaults stalled;
    stalled.neverAcknowledgeWrite = true;
    // At MTU 20 a 20 000-byte write needs 1000 chunks at no less than 10 ms each, so the close
    // lands between chunks. The stalled case instead closes while the single large chunk awaits
    // its acknowledgement.
    const std::vector<Case> cases = {
        {"write between chunks", false, {}, 20},
        {"write waiting for its acknowledgement", false, stalled, 512},
        {"read waiting for bytes", true, {}, 512},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBlePeripheralConfig config;
        config.address = "00:11:62:00:03:0" + std::to_string(n++);
        config.mtuWithResponse = c.mtu;
        auto peripheral = addPrinter(config, c.faults);
        auto port = openedPort(config.address);
        auto result = std::make_shared<std::promise<std::optional<Prelix10Error>>>();
        // The worker captures its own copy of the port's shared_ptr so the port outlives the
        // close. The promise carries the error back to the test thread.
        std::thread worker([port, result, read = c.read] {
            result->set_value(errorOf([&] {
                if (read)
                    port->readUntilSize(100, 10000);
                else
                    port->write(patternBytes(20000), 10000);
            }));
        });
        // A write is closed once it has begun; a read ends "Not opened." whenever the close comes.
        if (!c.read) {
            ASSERT_TRUE(eventually([&] { return !peripheral->writes().empty(); })) << "no write began";
        }
        std::this_thread::sleep_for(60ms);  // a moment into it
        auto future = result->get_future();
        // The close and the blocked operation's return are timed together. The operation must
        // finish within 500 ms of the close, far short of its 10 000 ms budget.
        const auto waited = elapsedDuring([&] {
            port->close();
            ASSERT_EQ(future.wait_for(2s), std::future_status::ready) << "the operation hung after close";
        });
        worker.join();
        const auto error = future.get();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message(), c.read ? "Not opened." : "Write failed.");
        EXPECT_LT(waited, 500ms);
        // The worker finishes its bookkeeping just after it delivers the error.
        const auto until = std::chrono::steady_clock::now() + 1s;
        while (port->operationsInFlight() != 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(port->operationsInFlight(), 0u);
    }
}

// A write made under a poll's give-way scope while an operation waits for the printer: the worker that writes
// gives way as the scope asks, but only where it leaves no message cut short, for the device would take the
// next write's bytes for the rest of one.
TEST_F(BlePortTest, AWriteGivesWayToAWaitingOperationOnlyWhereNoMessageIsLeftCutShort) {
    // Each case opens a fresh port and only then sets the faults, so the open itself is
    // unaffected. writesBefore is taken after the open, so only this write's chunks are counted.
    struct Case {
        const char* name;
        int mtu;
        std::size_t size;
        BleWriteType type;
        SimulatedBleFaults faults;
        bool givesWay;
        std::size_t chunksHandedOver;
    };
    SimulatedBleFaults stalled;
    stalled.neverAcknowledgeWrite = true;
    SimulatedBleFaults busy;
    busy.busy = true;
    // At MTU 20, 50 bytes take three chunks (20, 20, 10). The case where the first chunk is never
    // acknowledged therefore leaves a message cut short and must fail on its own 1500 ms budget
    // instead of giving way.
    const std::vector<Case> cases = {
        // The whole message is with the stack; only its acknowledgement is awaited.
        {"one chunk, awaiting its acknowledgement", 512, 10, BleWriteType::withResponse, stalled, true, 1},
        // The first of three chunks is never acknowledged: the write keeps to its own timeout.
        {"first of three chunks, awaiting its acknowledgement", 20, 50, BleWriteType::withResponse, stalled,
         false, 1},
        {"no room for the first chunk", 512, 10, BleWriteType::withoutResponse, busy, true, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBlePeripheralConfig config;
        config.address = "00:11:62:00:07:0" + std::to_string(n++);
        config.mtuWithResponse = c.mtu;
        config.mtuWithoutResponse = c.mtu;
        auto peripheral = addPrinter(config);
        auto port = openedPort(config.address);
        port->setWriteType(c.type);
        peripheral->setFaults(c.faults);
        const std::size_t writesBefore = peripheral->writes().size();
        // A count of one, with the scope held around the write, is how the test signals that
        // another operation is waiting for the printer.
        const std::atomic<int> waiting{1};
        bool gaveWay = false;
        std::optional<Prelix10Error> error;
        {
            const WaitYield::Scope scope(waiting);
            try {
                port->write(patternBytes(c.size), 1500);
            } catch (const WaitYielded&) {
                gaveWay = true;
            } catch (const Prelix10Error& e) {
                error = e;
            }
        }
        EXPECT_EQ(gaveWay, c.givesWay);
        if (!c.givesWay) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), "Write failed.");
        }
        // One chunk handed over when the write gives way while awaiting its acknowledgement, and
        // none when there was no room for the first chunk. Either way the port must stay open
        // afterwards.
        EXPECT_EQ(peripheral->writes().size() - writesBefore, c.chunksHandedOver);
        EXPECT_TRUE(port->isConnected()) << "giving way closed the port";
    }
}

// Each case starts one operation through the internal entry points with a 20 s budget, destroys
// the port once the operation reaches the printer, and checks three things. The destructor must
// run the completion exactly once, with the matching error, before it returns within 500 ms, and
// it must leave the link down.
TEST_F(BlePortTest, DestroyingAPortMidOperationEndsTheOperationAndWaitsForIt) {
    struct Case {
        const char* name;
        bool open;
        SimulatedBleFaults faults;
    };
    SimulatedBleFaults stalled;
    stalled.neverAcknowledgeWrite = true;
    SimulatedBleFaults noServices;
    noServices.neverDiscoverServices = true;
    SimulatedBleFaults noConnect;
    noConnect.neverConnect = true;
    const std::vector<Case> cases = {
        {"write", false, stalled},
        {"open while discovering", true, noServices},
        {"open while connecting", true, noConnect},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBlePeripheralConfig config;
        config.address = "00:11:62:00:04:0" + std::to_string(n++);
        auto peripheral = addPrinter(config);
        auto port = std::make_unique<BluetoothLEPrintPort>(config.address);
        // The write case opens before it installs its stalled fault. The open cases install theirs
        // first and resolve the device with findDevice, so internalOpen starts at connection or
        // discovery, where its fault stalls it.
        if (!c.open) port->open(2000);
        peripheral->setFaults(c.faults);
        if (c.open) port->findDevice(2000);
        auto result = std::make_shared<std::promise<std::optional<Prelix10Error>>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        // Only the first call fulfils the promise, since a second set_value would throw. The
        // counter records every call so the test can assert that exactly one happened.
        auto done = [result, calls](std::optional<Prelix10Error> error) {
            if (calls->fetch_add(1) == 0) result->set_value(std::move(error));
        };
        if (c.open)
            port->internalOpen(20000, done);
        else
            port->internalWrite(patternBytes(2000), 20000, done);
        // Destroyed once the operation has reached the printer.
        ASSERT_TRUE(eventually([&] {
            return c.open ? peripheral->state() != BlePeripheralState::disconnected
                          : !peripheral->writes().empty();
        })) << "the operation never reached the printer";
        std::this_thread::sleep_for(60ms);  // a moment into it
        const auto waited = elapsedDuring([&] { port.reset(); });
        auto future = result->get_future();
        // A zero wait is enough because the completion must already have run by the time reset()
        // returned.
        ASSERT_EQ(future.wait_for(0s), std::future_status::ready)
            << "the destructor left the operation running";
        const auto error = future.get();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message(), c.open ? "Open failed." : "Write failed.");
        EXPECT_LT(waited, 500ms);
        EXPECT_EQ(calls->load(), 1);
        EXPECT_EQ(peripheral->state(), BlePeripheralState::disconnected);
    }
}

TEST_F(BlePortTest, APortReleasedInsideItsOwnCompletionEndsThatCompletion) {
    auto peripheral = addPrinter();
    // The port is held through a shared_ptr to a shared_ptr. The completion can then release the
    // inner pointer, which is the port's last owner, while the test keeps only a raw pointer to
    // start the write.
    auto holder = std::make_shared<std::shared_ptr<BluetoothLEPrintPort>>(openedPort());
    auto* port = holder->get();
    auto released = std::make_shared<std::promise<void>>();
    // The completion holds the last reference, and lets it go on the worker that runs the write.
    port->internalWrite(patternBytes(30), 2000, [holder, released](std::optional<Prelix10Error>) {
        holder->reset();
        released->set_value();
    });
    // After this reset the completion's captured holder is the only path to the port. Its reset
    // therefore destroys the port from inside the port's own completion, on the worker that ran
    // the write, and that destruction must not hang waiting for that worker.
    holder.reset();
    EXPECT_EQ(released->get_future().wait_for(5s), std::future_status::ready)
        << "the release hung its worker";
}

TEST_F(BlePortTest, ALateAcknowledgementOfAClosedLinkNeverAnswersTheNextLinksWrite) {
    SimulatedBleFaults late;
    // The 600 ms acknowledgement delay outlasts the first write's 100 ms budget, so that
    // acknowledgement is still on its way while the link is closed and reopened.
    late.writeAcknowledgeDelay = 600ms;
    auto peripheral = addPrinter({}, late);
    auto port = openedPort();
    const auto first = errorOf([&] { port->write(patternBytes(10), 100); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message(), "Write failed.");
    port->close();
    // The device acknowledges nothing on the next link: the first link's answer, still on its way, is all
    // that could make the write succeed.
    SimulatedBleFaults silent;
    silent.neverAcknowledgeWrite = true;
    peripheral->setFaults(silent);
    port->open(3000);
    // The 1200 ms budget is long enough to cover the moment the first link's late acknowledgement
    // would arrive. The write fails only if that acknowledgement is kept from answering it.
    const auto second = errorOf([&] { port->write(patternBytes(10), 1200); });
    ASSERT_TRUE(second) << "an acknowledgement of the closed link answered this write";
    EXPECT_EQ(second->message(), "Write failed.");
}

// A write with response whose acknowledgement never comes, or comes only after the write gave up, costs that
// write its own budget and nothing more: the next writes complete on their own acknowledgements, and the late
// one, arriving while a later write waits, never answers that write.
TEST_F(BlePortTest, EachWriteIsAnsweredByItsOwnAcknowledgementOnly) {
    struct Case {
        const char* name;
        SimulatedBleFaults first;
    };
    SimulatedBleFaults never;
    never.neverAcknowledgeWrite = true;
    SimulatedBleFaults held;
    held.holdWriteAcknowledgements = true;
    int n = 0;
    // Case one's first acknowledgement never comes. In case two it is held back and released
    // later, while the last write is waiting.
    for (const auto& c : {Case{"never acknowledged", never}, Case{"acknowledged late", held}}) {
        SCOPED_TRACE(c.name);
        SimulatedBlePeripheralConfig config;
        config.address = "00:11:62:00:08:0" + std::to_string(n++);
        auto peripheral = addPrinter(config);
        auto port = openedPort(config.address);
        peripheral->setFaults(c.first);
        // With a 100 ms budget the first write gives up before any acknowledgement, whether that
        // acknowledgement never comes or is held.
        const auto first = errorOf([&] { port->write(patternBytes(10), 100); });
        ASSERT_TRUE(first);
        EXPECT_EQ(first->message(), "Write failed.");

        // The device answers again; budgets no load uses up, which a write waiting for another's answer
        // would.
        peripheral->setFaults({});
        for (int i = 2; i <= 3; ++i) {
            EXPECT_FALSE(errorOf([&] { port->write(patternBytes(10), 3000); }))
                << "write " << i << " missed its own acknowledgement";
        }

        // A write the device never acknowledges is waiting when the first write's acknowledgement comes.
        SimulatedBleFaults silent;
        silent.neverAcknowledgeWrite = true;
        peripheral->setFaults(silent);
        const std::size_t before = peripheral->writes().size();
        // The write runs on another thread so that the held acknowledgement can be released once
        // its chunk has reached the peripheral. In the never-acknowledged case nothing is held, so
        // the release changes nothing.
        auto pending = std::async(std::launch::async,
                                  [&] { return errorOf([&] { port->write(patternBytes(10), 1500); }); });
        ASSERT_TRUE(eventually([&] { return peripheral->writes().size() > before; })) << "no write began";
        peripheral->releaseWriteAcknowledgements();
        const auto last = pending.get();
        ASSERT_TRUE(last) << "an earlier write's acknowledgement answered this write";
        EXPECT_EQ(last->message(), "Write failed.");
        EXPECT_TRUE(port->isConnected());
    }
}

// The link ends under an open port: the port is closed from then on, as after a close, and opens again.
TEST_F(BlePortTest, ALinkThatEndsLeavesThePortClosedAndReopenable) {
    // Two bytes are buffered before the link drops, to show the drop keeps what has already
    // arrived.
    auto peripheral = addPrinter();
    auto port = openedPort();
    peripheral->notify(bytesFromHex("01 02"));
    ASSERT_TRUE(eventually([&] { return port->bufferedByteCount() == 2; })) << "no notification arrived";
    peripheral->dropLink();
    EXPECT_FALSE(port->isConnected());
    // Each operation needs an open link and fails "Not opened.". clearReadBuffer failing also
    // means the two bytes are still buffered for the readOnce after the loop.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"write", [&] { port->write(patternBytes(10), 1000); }},
        {"readUntilSize", [&] { port->readUntilSize(10, 1000); }},
        {"clearReadBuffer", [&] { port->clearReadBuffer(); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        const auto error = errorOf(operation);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), "Not opened.");
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::invalidOperation);
    }
    // What arrived before the end is still there to read, as on a closed port.
    EXPECT_EQ(hex(port->readOnce(10)), "0102");

    // close() comes before the reopen, and the second connection counted on the same peripheral
    // shows that the reopen made a new link.
    port->close();
    port->open(3000);
    EXPECT_TRUE(port->isConnected());
    EXPECT_EQ(peripheral->connectCount(), 2u);
    EXPECT_FALSE(errorOf([&] { port->write(patternBytes(10), 2000); }));
}

// The link drops while a write waits for its acknowledgement: the central's report of the drop ends the write
// at once, "Write failed.", long before its own time. (It waited out its whole time.)
TEST_F(BlePortTest, ALinkThatDropsDuringAWriteEndsItAtOnce) {
    auto peripheral = addPrinter();
    auto port = openedPort();
    SimulatedBleFaults held;
    held.holdWriteAcknowledgements = true;
    peripheral->setFaults(held);
    const std::size_t before = peripheral->writes().size();
    // The 40 000 ms budget is twice the 20 s wait below, so a write that finishes in time was
    // ended by the drop and not by its own budget.
    auto pending = std::async(std::launch::async,
                              [&] { return errorOf([&] { port->write(patternBytes(10), 40000); }); });
    ASSERT_TRUE(eventually([&] { return peripheral->writes().size() > before; })) << "no write began";
    peripheral->dropLink();
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready) << "the write outlived its link";
    const auto error = pending.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Write failed.");
    EXPECT_FALSE(port->isConnected());
}

// A port whose link ended is closed and released after a newer port opened the same printer: the printer's
// link is the newer port's, and stays up.
TEST_F(BlePortTest, AnOldPortsCloseLeavesTheNewerPortsLinkAlone) {
    // The drop ends the old port's link without any close. The newer port then opens the same
    // printer on a second connection.
    auto peripheral = addPrinter();
    auto old = openedPort();
    peripheral->dropLink();
    auto newer = openedPort();
    ASSERT_EQ(peripheral->connectCount(), 2u);
    // Closing and destroying the old port must not disconnect the peripheral, whose current link
    // belongs to the newer port.
    old->close();
    old.reset();
    EXPECT_TRUE(newer->isConnected());
    EXPECT_EQ(peripheral->state(), BlePeripheralState::connected);
    // Both ways still carry: a status request and its reply.
    newer->write(bytesFromHex("1B 06 01"), 2000);
    const Bytes expected = encodeStatusBlock(engine->state(), 16, 3);
    EXPECT_EQ(hex(newer->readUntilSize(static_cast<std::int64_t>(expected.size()), 2000)), hex(expected));

    // The newer port's own close ends the link.
    newer->close();
    EXPECT_EQ(peripheral->state(), BlePeripheralState::disconnected);
}

// An open of a port that holds its link already fails and leaves that link as it was: its notifications
// still reach the port, and the port's close still ends it.
TEST_F(BlePortTest, ASecondOpenOfAnOpenPortLeavesItsLinkAlone) {
    auto peripheral = addPrinter();
    auto port = openedPort();
    auto done = std::make_shared<std::promise<std::optional<Prelix10Error>>>();
    // A second open on a port that is already open reports "Open failed." through its completion.
    // The checks after it confirm the existing link still carries a request and its reply, and
    // that close still ends it.
    port->internalOpen(2000,
                       [done](std::optional<Prelix10Error> error) { done->set_value(std::move(error)); });
    const auto second = done->get_future().get();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message(), "Open failed.");
    ASSERT_TRUE(port->isConnected());
    port->write(bytesFromHex("1B 06 01"), 2000);
    const Bytes expected = encodeStatusBlock(engine->state(), 16, 3);
    EXPECT_EQ(hex(port->readUntilSize(static_cast<std::int64_t>(expected.size()), 2000)), hex(expected));
    port->close();
    EXPECT_EQ(peripheral->state(), BlePeripheralState::disconnected);
}

TEST_F(BlePortTest, TheLongestTimeoutMeansNoLimit) {
    addPrinter();
    // INT64_MAX is passed as the timeout for the open, the write and waitForState. Each must be
    // treated as having no limit and complete normally.
    auto port = openedPort("001162AABBCC", INT64_MAX);
    EXPECT_TRUE(port->isConnected());
    port->write(patternBytes(10), INT64_MAX);
    EXPECT_EQ(CentralManagerControl::shared().waitForState(INT64_MAX), BleManagerState::poweredOn);
}

TEST_F(BlePortTest, ProcessExitWithAnOpenPortDoesNotHang) {
    // The threadsafe style runs the death-test body in a freshly started child process, so the
    // simulator and threads made there start clean in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The static port stays alive until std::exit runs static destructors. Exit code 0 is
    // therefore seen only if tearing down an open port and its link completes during process exit.
    EXPECT_EXIT(
        {
            alarm(10);  // a hang at exit ends in SIGALRM, not in a clean exit
            auto peripheral = addPrinter();
            static std::shared_ptr<BluetoothLEPrintPort> port;
            port = std::make_shared<BluetoothLEPrintPort>("001162AABBCC");
            port->open(3000);
            port->write(patternBytes(100), 1000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Prelix10::Testing
