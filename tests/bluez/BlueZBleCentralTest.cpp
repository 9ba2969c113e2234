// The BlueZ central against a fake BlueZ on a private dbus-daemon that each test starts: the adapter's
// power, scanning, and a printer found, opened and printed to through the discovery and the Bluetooth LE
// port above the central, with the device's faults. Never the machine's own buses.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "prelix10/control/OrvoPrinterControl.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/discovery/BluetoothLEOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/model/ModelDetection.hpp"
#include "prelix10/platform/BleCentral.hpp"
#include "prelix10/platform/linux/BlueZBleCentral.hpp"
#include "prelix10/transport/BluetoothLEPort.hpp"
#include "prelix10/transport/CentralManagerControl.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "prelix10/transport/PrinterPortFactory.hpp"
#include "support/ErrorOf.hpp"
#include "support/FakeBlueZ.hpp"
#include "support/Hex.hpp"
#include "support/PrivateDBusDaemon.hpp"
#include "support/SimulatedBle.hpp"
#include "virtualprinter/VirtualPrinterEngine.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// The address both the fake and the simulated peripheral advertise and the identifier every port
// opens; the device object path built at 587 writes the same octets with underscores in place of
// colons.
const std::string kAddress = "00:11:62:AA:BB:CC";
const std::string kModel = "Ginor-7 BLE";
// Compared against the text that hex() gives for a capture, so it has to be written in that same
// form for the stripping in settledCapture to match.
const std::string kStatusRequest = "1B0601";
// A small compiled job for the Kestrin emulation: initialise, text, feed and cut.
const ByteBlock kJob =
    bytesFromHex("1B 40 1B 1D 61 01 48 65 6C 6C 6F 2C 20 70 72 69 6E 74 65 72 0A 1B 64 03");

// Polls every 2 ms until the condition holds or the limit, 3 s by default, has passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    // Checked once more after the deadline, so a condition that became true during the last sleep
    // still counts as met.
    return condition();
}

// The BlueZ run and the simulated run in AKestrinJobPrintsAsOverTheSimulatedStack both build their
// engines here, so their captures come from identical settings and can be compared byte for byte.
std::shared_ptr<VirtualPrinterEngine> makeEngine() {
    VirtualPrinterConfig config;
    config.replyFraming = ReplyFraming::plain;
    config.automaticStatus = true;
    return std::make_shared<VirtualPrinterEngine>(config);
}

// The capture without the end check's trailing status requests, whose count depends on timing.
std::string settledCapture(VirtualPrinterEngine& engine) {
    // Strips repeated copies only from the end: a capture of "X" followed by two status requests
    // becomes "X", while a status request in the middle of the capture stays.
    std::string capture = hex(engine.capture(PrinterChannel::data));
    while (capture.size() >= kStatusRequest.size() &&
           capture.compare(capture.size() - kStatusRequest.size(), kStatusRequest.size(), kStatusRequest) ==
               0) {
        capture.erase(capture.size() - kStatusRequest.size());
    }
    return capture;
}

// The central reports from its own thread, so every list is read and written under the mutex; the
// tests lock it too before reading the lists.
struct RecordingCentralDelegate : BleCentralDelegate {
    std::mutex mutex;
    std::vector<BleManagerState> states;
    std::vector<std::tuple<std::shared_ptr<BlePeripheral>, BleAdvertisementData, int>> found;
    std::function<void()> onDiscover;

    void didUpdateState(BleManagerState state) override {
        std::lock_guard lock(mutex);
        states.push_back(state);
    }
    void didDiscover(const std::shared_ptr<BlePeripheral>& p, const BleAdvertisementData& data,
                     int rssi) override {
        {
            std::lock_guard lock(mutex);
            found.emplace_back(p, data, rssi);
        }
        // Runs after the lock is released, so the hook may call foundCount or release the central,
        // as ACentralReleasedInsideItsOwnCallbackEndsCleanly does, without deadlocking on the
        // mutex.
        if (onDiscover) onDiscover();
    }
    // Locked like the callbacks, so eventually() can poll it from the test thread while reports
    // arrive.
    std::size_t foundCount() {
        std::lock_guard lock(mutex);
        return found.size();
    }
};

// Another client of the bus that owns no name and sends signals straight to other connections, as any user
// may on the system bus.
class Stranger {
  public:
    // Marked as a bus client so that starting the connection registers it with the daemon and
    // gives it a unique name of its own; a failure is reported but the object is still built.
    explicit Stranger(const std::string& address) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0) {
            ADD_FAILURE() << "the stranger could not connect";
        }
    }
    ~Stranger() { sd_bus_flush_close_unref(bus_); }

    // Every other client's unique name: the central's among them.
    std::vector<std::string> others() {
        // Asks the daemon for every name on the bus and keeps only the unique ones, so well-known
        // names such as org.freedesktop.DBus drop out; the fake's connection is kept as well as
        // the central's.
        std::vector<std::string> names;
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ListNames", nullptr, &reply, "") < 0) {
            return names;
        }
        char** list = nullptr;
        const char* own = nullptr;
        sd_bus_get_unique_name(bus_, &own);
        if (sd_bus_message_read_strv(reply, &list) >= 0) {
            for (char** n = list; n && *n; ++n) {
                // Unique names start with ':'; the stranger's own name is left out so it never
                // sends a signal to itself.
                if ((*n)[0] == ':' && (!own || std::string(*n) != own)) names.emplace_back(*n);
                // sd_bus_message_read_strv hands over malloc'd strings, so each one and then the
                // array itself are freed here.
                free(*n);
            }
            free(list);
        }
        sd_bus_message_unref(reply);
        return names;
    }

    // Sends one copy of the signal to each other client, naming it as destination; the sender
    // stays the stranger's unique name and never that of the org.bluez owner. Each step runs only
    // if the one before it succeeded, a failure is reported under the member's name, and the
    // message is released in every case.
    void forge(const std::string& path, const char* interface, const char* member,
               const std::function<int(sd_bus_message*)>& body) {
        for (const auto& destination : others()) {
            sd_bus_message* m = nullptr;
            int r = sd_bus_message_new_signal(bus_, &m, path.c_str(), interface, member);
            if (r >= 0) r = sd_bus_message_set_destination(m, destination.c_str());
            if (r >= 0) r = body(m);
            if (r >= 0) r = sd_bus_send(bus_, m, nullptr);
            EXPECT_GE(r, 0) << member;
            sd_bus_message_unref(m);
        }
    }

    // A round trip to the bus: everything sent before has been routed once it returns.
    void settle() {
        sd_bus_message* reply = nullptr;
        EXPECT_GE(sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetId", nullptr, &reply, ""),
                  0);
        sd_bus_message_unref(reply);
    }

  private:
    sd_bus* bus_ = nullptr;
};

// Appends a one-entry a{sv} dictionary: for example key "Powered", signature "b" and a callback
// that appends false give {"Powered": <false>}. The three closes match the three opens in reverse
// order, and the first failing step's code is returned.
int appendProperty(sd_bus_message* m, const char* key, const std::function<int(sd_bus_message*)>& value,
                   const char* signature) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", key);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', signature);
    if (r >= 0) r = value(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// Keeps every log line under a mutex so that count() can read them while other threads are still
// logging.
class CapturingSink : public LogSink {
  public:
    void initialize(const std::string&) override {}
    void setHeader(const std::string&) override {}
    void log(const std::string& line) override {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    // Lines that hold both texts.
    std::size_t count(const std::string& text, const std::string& also) {
        std::lock_guard lock(mutex);
        // A line counts only if it holds both texts, so the refusal prefix is matched together
        // with that case's own BlueZ message.
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos && l.find(also) != std::string::npos;
        }));
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class BlueZTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a dbus-daemon binary there is no private bus to start, so the test is skipped
        // rather than failed.
        if (!PrivateDBusDaemon::available()) GTEST_SKIP() << "dbus-daemon is not installed";
        // Installed before any port is opened, so the discovery and the port above the central can
        // recognise the advertised model.
        ModelDetection::installBluetoothLEModelDetector();
        BluetoothLEOrvoDeviceDiscoveryManager::installDeviceLookup();
        engine = makeEngine();
        // Each test gets its own daemon, so nothing is ever sent on the machine's own buses.
        daemon = std::make_unique<PrivateDBusDaemon>();
        ASSERT_FALSE(daemon->address().empty()) << "the private bus did not start";
    }
    // Tears down from the top: the printer port is closed and released, the BLE port closed, the
    // backend uninstalled, then the central, the fake and finally the daemon, so every client
    // leaves while its bus still runs.
    void TearDown() override {
        if (port) {
            port->close();
            // Releases the exclusive open, so that a later exclusiveOpenPort call for the same
            // address can succeed.
            OrvoDeviceManager::releasePort(&port->rawPort());
            port.reset();
        }
        if (blePort) blePort->close();
        blePort.reset();
        BleBackend::install(nullptr);
        CentralManagerControl::shared().centralManager();
        central.reset();
        fake.reset();
        daemon.reset();
    }

    // Everything of the test ends, and a new private bus starts.
    void startOver() {
        // Used between cases inside one test; the engine is kept, so only the bus, the fake and
        // the central are new.
        TearDown();
        daemon = std::make_unique<PrivateDBusDaemon>();
        ASSERT_FALSE(daemon->address().empty());
    }
    // A printer that advertises as kModel at kAddress, with print-only manufacturer data.
    static FakeBlueZConfig printerConfig() {
        FakeBlueZConfig config;
        config.address = kAddress;
        config.name = kModel;
        config.manufacturerData = advertisedPrintOnly(kAddress, kModel);
        return config;
    }
    void startFake(FakeBlueZConfig config = printerConfig()) {
        // The fake is constructed with the shared engine, so data it receives is what
        // engine->printedData() and the captures show.
        fake = std::make_unique<FakeBlueZ>(daemon->address(), std::move(config), engine);
        ASSERT_TRUE(fake->waitReady(5s));
    }
    // With install false the central is only driven directly; with true the ports above it reach
    // the fake through it.
    void startCentral(bool install = true) {
        BlueZBleCentral::Options options;
        options.busAddress = daemon->address();
        central = BlueZBleCentral::make(options);
        if (install) BleBackend::install(central);
    }
    // Opens through the device manager exclusively within 5000 ms, wraps the result for the
    // Kestrin emulation and initialises it within 2000 ms; kept in port so that TearDown releases
    // it.
    void openPrinter() {
        auto raw = OrvoDeviceManager::exclusiveOpenPort(InterfaceType::bluetoothLE, kAddress, 5000);
        port = PrinterPortFactory::create(raw, OrvoPrinterEmulation::kestrin, false);
        port->initialize(2000);
    }
    std::shared_ptr<BluetoothLEPrintPort> openedPort() {
        // Stored before open is called, so that when the open throws, the test can still check
        // isConnected() and TearDown still closes it.
        blePort = std::make_shared<BluetoothLEPrintPort>(kAddress);
        blePort->open(5000);
        return blePort;
    }

    std::shared_ptr<VirtualPrinterEngine> engine;
    std::unique_ptr<PrivateDBusDaemon> daemon;
    std::unique_ptr<FakeBlueZ> fake;
    std::shared_ptr<BlueZBleCentral> central;
    std::shared_ptr<PrinterPort> port;
    std::shared_ptr<BluetoothLEPrintPort> blePort;
};

}  // namespace

TEST_F(BlueZTest, TheAdapterPowerIsTheCentralsStateAndFollowsTheServiceComingAndGoing) {
    auto delegate = std::make_shared<RecordingCentralDelegate>();
    // The delegate is set before any fake exists, so the first state recorded is unsupported; the
    // list checked at 358 then expects exactly one report per change.
    startCentral(false);
    central->setDelegate(delegate);
    // Nobody owns org.bluez on this bus yet.
    EXPECT_TRUE(eventually([&] { return central->state() == BleManagerState::unsupported; }));
    startFake();
    EXPECT_TRUE(eventually([&] { return central->state() == BleManagerState::poweredOn; }));
    fake->setPowered(false);
    EXPECT_TRUE(eventually([&] { return central->state() == BleManagerState::poweredOff; }));
    fake->setPowered(true);
    EXPECT_TRUE(eventually([&] { return central->state() == BleManagerState::poweredOn; }));
    fake.reset();
    EXPECT_TRUE(eventually([&] { return central->state() == BleManagerState::unsupported; }));
    // Held until the end of the scope, since the central's thread may still be reporting.
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->states,
              (std::vector<BleManagerState>{BleManagerState::unsupported, BleManagerState::poweredOn,
                                            BleManagerState::poweredOff, BleManagerState::poweredOn,
                                            BleManagerState::unsupported}));
}

TEST_F(BlueZTest, AScanReportsEveryAdvertisementWithItsManufacturerDataNameAndSignal) {
    startFake();
    auto delegate = std::make_shared<RecordingCentralDelegate>();
    startCentral(false);
    central->setDelegate(delegate);
    ASSERT_TRUE(eventually([&] { return central->state() == BleManagerState::poweredOn; }));
    // The second argument shows up as DuplicateData "true" in the filter the fake records, checked
    // at 386.
    central->scan(std::nullopt, true);
    EXPECT_TRUE(central->isScanning());
    // At least three reports of the single device means repeated advertisements are each passed
    // on.
    ASSERT_TRUE(eventually([&] { return delegate->foundCount() >= 3; }));
    {
        std::lock_guard lock(delegate->mutex);
        const auto& [peripheral, data, rssi] = delegate->found.back();
        EXPECT_EQ(peripheral->identifier(), kAddress);
        EXPECT_EQ(peripheral->name(), kModel);
        EXPECT_EQ(data.localName, kModel);
        ASSERT_TRUE(data.manufacturerData);
        EXPECT_EQ(hex(*data.manufacturerData), hex(advertisedPrintOnly(kAddress, kModel)));
        EXPECT_EQ(data.serviceUuids, std::vector<BleUuid>{"49535343-FE7D-4AE5-8FA9-9FAFD205E455"});
        EXPECT_EQ(rssi, -50);
        // One object per device, whatever the number of advertisements.
        for (const auto& entry : delegate->found) EXPECT_EQ(std::get<0>(entry), peripheral);
    }
    // The discovery filter the central set on the fake adapter, read back from the fake.
    const auto filter = fake->discoveryFilter();
    EXPECT_EQ(filter, (std::vector<std::pair<std::string, std::string>>{{"Transport", "le"},
                                                                        {"DuplicateData", "true"}}));

    central->stopScan();
    EXPECT_FALSE(central->isScanning());
    ASSERT_TRUE(eventually([&] { return !fake->isDiscovering(); }));
    // Once the fake has stopped discovering, the count must stay unchanged over 60 ms, so no
    // report arrives after stopScan.
    const std::size_t seen = delegate->foundCount();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(delegate->foundCount(), seen);
}

TEST_F(BlueZTest, AKestrinJobPrintsAsOverTheSimulatedStack) {
    // Over the simulated stack first, for the capture to compare with.
    std::string simulatedCapture;
    {
        // A separate engine, so that the simulated capture and the BlueZ capture cannot mix.
        auto simulatedEngine = makeEngine();
        auto simulated = SimulatedBleCentral::make();
        // A short advertising interval lets the simulated device be found quickly.
        simulated->setAdvertisingInterval(5ms);
        SimulatedBlePeripheralConfig config;
        config.address = kAddress;
        config.name = kModel;
        config.localName = kModel;
        config.manufacturerData = advertisedPrintOnly(kAddress, kModel);
        auto peripheral = SimulatedBlePeripheral::make(config, simulatedEngine);
        simulated->addPeripheral(peripheral);
        // Replaced at 424 when startCentral installs the BlueZ central as the backend.
        BleBackend::install(simulated);
        openPrinter();
        OrvoPrinterControl(port, false, false, false).printLegacy(kJob, 5000);
        port->close();
        // The exclusive open is released and the port reset, so openPrinter at 425 can open the
        // same address again.
        OrvoDeviceManager::releasePort(&port->rawPort());
        port.reset();
        // The simulated link is dropped before its capture is taken.
        peripheral->dropLink();
        simulatedCapture = settledCapture(*simulatedEngine);
        EXPECT_EQ(hex(simulatedEngine->printedData()), hex(kJob));
    }

    startFake();
    startCentral();
    openPrinter();
    OrvoPrinterControl(port, false, false, false).printLegacy(kJob, 5000);
    EXPECT_EQ(hex(engine->printedData()), hex(kJob));
    EXPECT_EQ(engine->state().etbCounter, 1);
    // Both runs must put the same bytes on the data channel once trailing status requests are
    // stripped.
    EXPECT_EQ(settledCapture(*engine), simulatedCapture);
    // With the default write type every write goes out as a "request", a write with response.
    for (const auto& write : fake->writes()) EXPECT_EQ(write.type, "request");
    // A single connection serves both the open and the print.
    EXPECT_EQ(fake->connectCount(), 1u);
}

// notPaired chooses between the expected outcomes: the not-paired device state error, or a
// communication error reading "Open failed.".
struct PairingCase {
    const char* name;
    const char* error;
    const char* message;
    bool notPaired;
};

class BlueZPairingTest : public BlueZTest, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(BlueZPairingTest, ARefusedNotificationSwitchFailsTheOpenAndDisconnects) {
    startFake();
    fake->refusePairing(GetParam().error, GetParam().message);
    startCentral();
    // errorOf returns the error the open threw, or nothing if the open succeeded.
    const auto error = errorOf([&] { openedPort(); });
    ASSERT_TRUE(error);
    if (GetParam().notPaired) {
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::illegalDeviceState);
        EXPECT_EQ(error->errorCode(), Prelix10ErrorCode::bluetoothLeDeviceIsNotPaired);
        // Pins the numeric value of the code as well as its name.
        EXPECT_EQ(static_cast<int>(error->errorCode()), 2003);
    } else {
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication);
        EXPECT_EQ(error->message(), "Open failed.");
    }
    EXPECT_FALSE(blePort->isConnected());
    // Polled, because the disconnect reaches the fake after the open has already returned.
    EXPECT_TRUE(eventually([&] { return !fake->isConnected(); }));
}

// The BlueZ message text decides the outcome: ATT errors 0x05 and 0x0f, named in their cases as
// authentication and encryption, are reported as not paired, while ATT 0x0e and a non-ATT error
// give the generic failure. The names become test suffixes.
INSTANTIATE_TEST_SUITE_P(
    Errors, BlueZPairingTest,
    ::testing::Values(
        PairingCase{"NotPermittedNotPaired", "org.bluez.Error.NotPermitted", "Not paired", true},
        PairingCase{"NotAuthorized", "org.bluez.Error.NotAuthorized", "Operation Not Authorized", true},
        PairingCase{"AttInsufficientAuthentication", "org.bluez.Error.Failed",
                    "Operation failed with ATT error: 0x05", true},
        PairingCase{"AttInsufficientEncryption", "org.bluez.Error.Failed",
                    "Operation failed with ATT error: 0x0f", true},
        PairingCase{"AttOtherError", "org.bluez.Error.Failed", "Operation failed with ATT error: 0x0e",
                    false},
        PairingCase{"NotAnAttError", "org.bluez.Error.InProgress", "In Progress", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlueZTest, AServiceWithoutItsNotifyCharacteristicFailsTheOpenAndDisconnects) {
    auto config = printerConfig();
    config.missingNotifyCharacteristic = true;
    startFake(config);
    startCentral();
    const auto error = errorOf([&] { openedPort(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Open failed.");
    EXPECT_FALSE(blePort->isConnected());
    EXPECT_TRUE(eventually([&] { return !fake->isConnected(); }));
    // One connect shows the failed open was not retried.
    EXPECT_EQ(fake->connectCount(), 1u);
}

TEST_F(BlueZTest, ADroppedLinkFailsTheNextWriteAndSendsNothing) {
    startFake();
    startCentral();
    auto opened = openedPort();
    ASSERT_TRUE(fake->isConnected());
    const std::size_t before = fake->writes().size();
    fake->dropConnection();
    // Taken before the drop, so the peripheral's own state can be watched after the port gives up
    // its link.
    const auto peripheral = opened->information()->peripheral;
    ASSERT_TRUE(eventually([&] { return peripheral->state() == BlePeripheralState::disconnected; }));
    // The link seen ended leaves the port closed.
    EXPECT_FALSE(opened->isConnected());
    const auto error = errorOf([&] { opened->write(bytesFromHex("1B 06 01"), 1000); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Not opened.");
    // An unchanged count shows the failed write never reached the fake.
    EXPECT_EQ(fake->writes().size(), before);
}

// The link drops while a write's reply is still owed (BlueZ answers it only later): the central's report of
// the drop ends the write at once, "Write failed.", long before its own time or the late reply.
TEST_F(BlueZTest, ALinkThatDropsDuringAWriteEndsItAtOnce) {
    startFake();
    startCentral();
    auto opened = openedPort();
    // The reply is delayed far past both the 40000 ms write budget and the 20 s wait at 517, so
    // only the drop can end the write in time.
    fake->setWriteReplyDelay(60s);
    const std::size_t before = fake->writes().size();
    // Run on another thread, so the test can drop the link while the write is still waiting.
    auto pending = std::async(
        std::launch::async, [&] { return errorOf([&] { opened->write(bytesFromHex("1B 06 01"), 40000); }); });
    // Waiting until the fake has recorded the write makes the drop land while the reply is owed
    // rather than before the write is sent.
    ASSERT_TRUE(eventually([&] { return fake->writes().size() > before; })) << "no write began";
    fake->dropConnection();
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready) << "the write outlived its link";
    const auto error = pending.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Write failed.");
    EXPECT_FALSE(opened->isConnected());
}

TEST_F(BlueZTest, ASlowWriteReplyTimesTheWriteOutOrIsWaitedFor) {
    startFake();
    startCentral();
    auto opened = openedPort();
    // The reply comes after 300 ms, past the first write's 100 ms budget.
    fake->setWriteReplyDelay(300ms);
    const auto error = errorOf([&] { opened->write(bytesFromHex("1B 06 01"), 100); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Write failed.");
    // The late reply of the first write must not answer the second one.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(errorOf([&] { opened->write(bytesFromHex("1B 06 01"), 3000); }));
    // Suppose the first write starts at 0 ms and fails at about 100 ms, with the second starting
    // just after. Its own reply is due near 400 ms, whereas the stale reply due at 300 ms would
    // end it after only about 200 ms. At least 250 ms therefore shows it waited for its own reply.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
}

// The reply of a write's bus call is its acknowledgement, and goes back with that write's tag: one still owed
// long after its write gave up never holds up the next write, which completes on its own reply.
TEST_F(BlueZTest, AnOverdueWriteReplyCostsOnlyItsOwnWritesTime) {
    startFake();
    startCentral();
    auto opened = openedPort();
    // The first write gives up after 100 ms, while its reply is still owed for nearly 5 s.
    fake->setWriteReplyDelay(5s);
    const auto first = errorOf([&] { opened->write(bytesFromHex("1B 06 01"), 100); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message(), "Write failed.");
    fake->setWriteReplyDelay(0ms);
    // With no delay left, this write succeeds within 3000 ms only if it completes on its own reply
    // rather than queueing behind the overdue one.
    EXPECT_FALSE(errorOf([&] { opened->write(bytesFromHex("1B 06 01"), 3000); }))
        << "the write waited for the overdue reply of the one before";
}

TEST_F(BlueZTest, WritesWithoutResponseAreCommandsCutAtTheReportedMtuAndNeverPastTheLongestAttribute) {
    struct Case {
        int mtu;
        std::size_t chunk;
    };
    // 103 leaves 100 bytes of payload; 517, the largest MTU, would leave 514, past the 512 of any attribute.
    for (const auto c : {Case{103, 100}, Case{517, 512}}) {
        SCOPED_TRACE(c.mtu);
        auto config = printerConfig();
        config.mtu = c.mtu;
        startFake(config);
        startCentral();
        auto opened = openedPort();
        // Before the switch the port reports 512 in both cases, the reported MTU taking effect
        // only for writes without response.
        EXPECT_EQ(opened->mtu(), 512);
        opened->setWriteType(BleWriteType::withoutResponse);
        EXPECT_EQ(opened->mtu(), static_cast<int>(c.chunk));
        const std::size_t before = fake->writes().size();
        // chunk*2+50 bytes cut into two full chunks and a 50-byte rest: 250 bytes becomes 100, 100
        // and 50, and 1074 bytes becomes 512, 512 and 50.
        opened->write(ByteBlock(c.chunk * 2 + 50, 0x20), 3000);
        // Writes without response are not waited for, so the test polls until all three have
        // reached the fake.
        ASSERT_TRUE(eventually([&] { return fake->writes().size() >= before + 3; }));
        const auto writes = fake->writes();
        ASSERT_EQ(writes.size(), before + 3);
        EXPECT_EQ(writes[before].bytes.size(), c.chunk);
        EXPECT_EQ(writes[before + 1].bytes.size(), c.chunk);
        EXPECT_EQ(writes[before + 2].bytes.size(), 50u);
        for (std::size_t i = before; i < writes.size(); ++i) EXPECT_EQ(writes[i].type, "command");
        // A new bus and fake for the next case, since the fake takes its MTU from its config when
        // it is built.
        startOver();
    }
}

TEST_F(BlueZTest, SignalsForgedByAnotherClientChangeNothing) {
    startFake();
    startCentral();
    auto opened = openedPort();
    const std::string adapter = "/org/bluez/hci0";
    // Built from kAddress, so the forged device signals name the same device the port has opened.
    const std::string device = adapter + "/dev_00_11_62_AA_BB_CC";
    const std::string notify = device + "/service0010/char0013";
    Stranger stranger(daemon->address());
    // Bytes planted in the read buffer, the adapter switched off or removed, the link dropped, BlueZ gone.
    stranger.forge(notify, "org.freedesktop.DBus.Properties", "PropertiesChanged", [](sd_bus_message* m) {
        const std::uint8_t evil[] = {'E', 'V', 'I', 'L'};
        int r = sd_bus_message_append(m, "s", "org.bluez.GattCharacteristic1");
        if (r >= 0)
            r = appendProperty(
                m, "Value", [&](sd_bus_message* v) { return sd_bus_message_append_array(v, 'y', evil, 4); },
                "ay");
        // An empty list of invalidated properties completes the PropertiesChanged arguments.
        if (r >= 0) r = sd_bus_message_append(m, "as", 0);
        return r;
    });
    stranger.forge(adapter, "org.freedesktop.DBus.Properties", "PropertiesChanged", [](sd_bus_message* m) {
        int r = sd_bus_message_append(m, "s", "org.bluez.Adapter1");
        if (r >= 0)
            r = appendProperty(
                m, "Powered", [](sd_bus_message* v) { return sd_bus_message_append(v, "b", 0); }, "b");
        if (r >= 0) r = sd_bus_message_append(m, "as", 0);
        return r;
    });
    // Claims the device came back with Connected set to false.
    stranger.forge("/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", [&](sd_bus_message* m) {
        int r = sd_bus_message_append(m, "o", device.c_str());
        if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sa{sv}}");
        if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sa{sv}");
        if (r >= 0) r = sd_bus_message_append(m, "s", "org.bluez.Device1");
        if (r >= 0)
            r = appendProperty(
                m, "Connected", [](sd_bus_message* v) { return sd_bus_message_append(v, "b", 0); }, "b");
        if (r >= 0) r = sd_bus_message_close_container(m);
        if (r >= 0) r = sd_bus_message_close_container(m);
        return r;
    });
    stranger.forge("/", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", [&](sd_bus_message* m) {
        int r = sd_bus_message_append(m, "o", device.c_str());
        if (r >= 0) r = sd_bus_message_append(m, "as", 1, "org.bluez.Device1");
        return r;
    });
    // An empty new owner claims org.bluez has lost its owner.
    stranger.forge(
        "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "sss", "org.bluez", ":1.1", ""); });
    // Runs before the write below, so every forged signal has been routed before the checks.
    stranger.settle();
    // A write's reply comes behind the forged signals, so they have all been handled once it returns.
    EXPECT_FALSE(errorOf([&] { opened->write(bytesFromHex("1B 40"), 3000); }));
    EXPECT_EQ(central->state(), BleManagerState::poweredOn);
    EXPECT_EQ(opened->information()->peripheral->state(), BlePeripheralState::connected);
    EXPECT_EQ(hex(opened->readOnce(100)).find("4556494C"), std::string::npos) << "forged bytes were read";
    EXPECT_FALSE(errorOf([&] { opened->write(bytesFromHex("1B 40"), 3000); }));
    // The fake still sees the link it opened, so none of the forged signals made the central
    // disconnect.
    EXPECT_TRUE(fake->isConnected());
}

TEST_F(BlueZTest, ALateErrorReplyOfAClosedLinkNeverFailsTheNextLinksWrite) {
    startFake();
    startCentral();
    auto opened = openedPort();
    // The reply comes when the link is gone: BlueZ then fails the write.
    fake->setWriteReplyDelay(700ms);
    ASSERT_TRUE(errorOf([&] { opened->write(bytesFromHex("1B 40"), 100); }));
    opened->close();
    opened->open(5000);
    // The new write waits 1200 ms for its own reply. With the first write started at 0 ms, the old
    // error reply arrives at about 700 ms, before that, while the new write is still waiting.
    fake->setWriteReplyDelay(1200ms);
    // The old link's error reply arrives while this write waits for its own reply.
    EXPECT_FALSE(errorOf([&] { opened->write(bytesFromHex("1B 40"), 5000); }));
}

TEST_F(BlueZTest, ADeviceBlueZRemovesIsForgottenUnlessSomethingHoldsIt) {
    startFake();
    auto delegate = std::make_shared<RecordingCentralDelegate>();
    startCentral(false);
    central->setDelegate(delegate);
    ASSERT_TRUE(eventually([&] { return central->state() == BleManagerState::poweredOn; }));
    // Clears earlier reports, scans until the device is seen once and stops; clearing afterwards
    // leaves the delegate holding no peripheral, so it cannot keep one alive.
    const auto discover = [&]() -> std::shared_ptr<BlePeripheral> {
        {
            std::lock_guard lock(delegate->mutex);
            delegate->found.clear();
        }
        central->scan(std::nullopt, true);
        EXPECT_TRUE(eventually([&] { return delegate->foundCount() >= 1; }));
        central->stopScan();
        EXPECT_TRUE(eventually([&] { return !fake->isDiscovering(); }));
        std::lock_guard lock(delegate->mutex);
        auto found = delegate->found.empty() ? nullptr : std::get<0>(delegate->found.front());
        delegate->found.clear();
        return found;
    };

    // Held across the removal: the same object when it comes back.
    auto held = discover();
    ASSERT_TRUE(held);
    fake->removeDevice();
    // Rediscovery after the removal must yield the very object still held.
    EXPECT_EQ(discover(), held);

    // Held by nobody: gone with BlueZ's object.
    std::weak_ptr<BlePeripheral> seen = held;
    held.reset();
    fake->removeDevice();
    EXPECT_TRUE(eventually([&] { return seen.expired(); })) << "the device table kept a removed device";
}

TEST_F(BlueZTest, TheCentralComesBackAfterTheBusRestarts) {
    startFake();
    startCentral();
    ASSERT_TRUE(eventually([&] { return central->state() == BleManagerState::poweredOn; }));
    // After the restart, the central sees org.bluez without an owner, so it reports unsupported.
    ASSERT_TRUE(daemon->restart());
    EXPECT_TRUE(eventually([&] { return central->state() == BleManagerState::unsupported; }));
    // The old fake belonged to the old bus; a new one is started on the restarted daemon.
    fake.reset();
    startFake();
    // A longer limit, because the central has to reconnect to the restarted bus before it can see
    // the new fake.
    EXPECT_TRUE(eventually([&] { return central->state() == BleManagerState::poweredOn; }, 15s));
    // Fully back: a printer opens and takes a write.
    auto opened = openedPort();
    EXPECT_FALSE(errorOf([&] { opened->write(bytesFromHex("1B 40"), 3000); }));
}

// retried says whether the open should keep retrying until its budget ends; expected is the
// message of the error the open must throw.
struct RefusalCase {
    const char* name;
    const char* error;
    const char* message;
    bool retried;
    const char* expected;
};

class BlueZConnectRefusalTest : public BlueZTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BlueZConnectRefusalTest, EachRefusalIsLoggedAndOnlyThoseRetryingCanMendAreRetried) {
    const auto& c = GetParam();
    startFake();
    startCentral();
    // Found first, so that the budget below is the connect's alone.
    blePort = std::make_shared<BluetoothLEPrintPort>(kAddress);
    blePort->findDevice(5000);
    fake->refuseConnect(c.error, c.message);
    auto sink = std::make_shared<CapturingSink>();
    // The previous sink and logging state are saved, so they can be restored once the open has
    // returned.
    auto previous = OrvoLoggerWrapper::sink();
    const bool wasLogging = Prelix10Logger::shared().isLogging();
    OrvoLoggerWrapper::setSink(sink);
    Prelix10Logger::shared().start();
    std::optional<Prelix10Error> error;
    const auto start = std::chrono::steady_clock::now();
    // An error no retry mends has a long budget, so that one retried for all of it shows however loaded the
    // machine.
    error = errorOf([&] { blePort->open(c.retried ? 1000 : 5000); });
    const auto waited = std::chrono::steady_clock::now() - start;
    // Restored before any ASSERT, because a failing ASSERT returns at once and would leave the
    // capturing sink installed.
    Prelix10Logger::shared().setIsLogging(wasLogging);
    OrvoLoggerWrapper::setSink(previous);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.expected);
    const std::size_t refusals = sink->count("Error - connect refused: ", c.message);
    if (c.retried) {
        // At least 900 of the 1000 ms spent, with three attempts or more, shows the open retried
        // for nearly its whole budget.
        EXPECT_GE(waited, 900ms);
        EXPECT_GE(fake->connectAttempts(), 3u);
        // Every refusal that came within the budget is logged; the answer to an attempt made just before the
        // budget ended may come after it, when nobody waits for it any more.
        EXPECT_LE(refusals, fake->connectAttempts());
        EXPECT_GE(refusals + 1, fake->connectAttempts());
    } else {
        // Under half of the 5000 ms budget and a single attempt show that the open gave up at the
        // first refusal.
        EXPECT_LT(waited, 2500ms) << "an error no retry mends took the whole budget";
        EXPECT_EQ(fake->connectAttempts(), 1u);
        EXPECT_EQ(refusals, 1u);
    }
    EXPECT_FALSE(blePort->isConnected());
}

// Only the local connection abort is retried; an authentication failure maps to the not-paired
// message, and an adapter that is not ready maps to "Bluetooth unavailable.".
INSTANTIATE_TEST_SUITE_P(
    Errors, BlueZConnectRefusalTest,
    ::testing::Values(
        RefusalCase{"OutOfReach", "org.bluez.Error.Failed", "le-connection-abort-by-local", true,
                    "Open failed."},
        RefusalCase{
            "NotPaired", "org.bluez.Error.AuthenticationFailed", "Authentication Failed", false,
            "Bluetooth LE device is not paired. Please complete the pairing process before trying again."},
        RefusalCase{"AdapterNotReady", "org.bluez.Error.NotReady", "Resource Not Ready", false,
                    "Bluetooth unavailable."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlueZTest, ACentralReleasedInsideItsOwnCallbackEndsCleanly) {
    startFake();
    auto delegate = std::make_shared<RecordingCentralDelegate>();
    startCentral(false);
    std::atomic<bool> released{false};
    // The central is kept behind a second shared_ptr, so that the callback can reset the only
    // owner from inside the central's own report.
    auto held = std::make_shared<std::shared_ptr<BlueZBleCentral>>(central);
    // Drops the fixture's reference, leaving held as the sole owner, and the backend was never
    // installed.
    central.reset();
    (*held)->setDelegate(delegate);
    delegate->onDiscover = [held, &released] {
        // Does nothing once the central has been released.
        if (!*held) return;
        held->reset();
        released = true;
    };
    // Checks that the central still exists before asking it for its state.
    ASSERT_TRUE(eventually([&] { return *held && (*held)->state() == BleManagerState::poweredOn; }));
    (*held)->scan(std::nullopt, true);
    EXPECT_TRUE(eventually([&] { return released.load(); }));
    // Nothing more arrives from the released central.
    std::this_thread::sleep_for(50ms);
    // Exactly one report: the first report released the central, and nothing came after it.
    EXPECT_EQ(delegate->foundCount(), 1u);
}
