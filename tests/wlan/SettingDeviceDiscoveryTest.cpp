/*
 * Tests BLE discovery of setting devices: which advertising peripherals are reported, how repeated
 * reports are suppressed or allowed, stopping from inside a callback, which interface lists the
 * factory accepts, and failure when the radio is off. A SimulatedBleCentral installed as the BLE
 * backend advertises the configured peripherals. The manager passes each find to a recording
 * delegate that stores it under a mutex and signals a condition variable the tests wait on. Each
 * run ends with one managerDidFinishDiscovery call, counted in finishes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "prelix10/model/ModelDetection.hpp"
#include "prelix10/transport/CentralManagerControl.hpp"
#include "prelix10/wlan/BluetoothLEOrvoSettingDeviceDiscoveryManager.hpp"
#include "prelix10/wlan/OrvoSettingDevice.hpp"
#include "prelix10/wlan/OrvoSettingDeviceDiscoveryManager.hpp"
#include "support/SimulatedBle.hpp"

namespace Prelix10::Testing {
namespace {

using namespace std::chrono_literals;

class RecordingSettingDelegate final : public OrvoSettingDeviceDiscoveryManagerDelegate {
  public:
    std::function<void(OrvoSettingDeviceDiscoveryManager&)> onFind;

    // The lock is released before onFind runs, so a callback that stops the run can lead to
    // managerDidFinishDiscovery, which takes the same mutex.
    void managerDidFind(OrvoSettingDeviceDiscoveryManager& manager,
                        std::shared_ptr<OrvoSettingDevice> device) override {
        {
            std::lock_guard lock(mutex);
            devices.push_back(device);
        }
        if (onFind) onFind(manager);
        changed.notify_all();
    }
    void managerDidFinishDiscovery(OrvoSettingDeviceDiscoveryManager&) override {
        std::lock_guard lock(mutex);
        ++finishes;
        changed.notify_all();
    }
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock lock(mutex);
        // The predicate is rechecked under the lock on every wake-up; the result is false if it is
        // still unmet when the limit passes.
        return changed.wait_for(lock, limit, condition);
    }
    std::vector<std::string> identifiers() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& d : devices) out.push_back(d->connectionSettings().identifier());
        return out;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<OrvoSettingDevice>> devices;
    int finishes = 0;
};

class SettingDeviceDiscoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The detector is installed so found devices carry model information, which the first test
        // checks.
        ModelDetection::installBluetoothLEModelDetector();
        central = SimulatedBleCentral::make();
        // A short advertising interval gives each peripheral many advertisements within one
        // discovery run.
        central->setAdvertisingInterval(20ms);
        BleBackend::install(central);
    }
    void TearDown() override {
        for (auto& p : peripherals) p->dropLink();
        BleBackend::install(nullptr);
        CentralManagerControl::shared().centralManager();
    }
    void add(SimulatedBlePeripheralConfig config) {
        auto peripheral = SimulatedBlePeripheral::make(std::move(config));
        central->addPeripheral(peripheral);
        peripherals.push_back(peripheral);
    }

    std::shared_ptr<SimulatedBleCentral> central;
    std::vector<std::shared_ptr<SimulatedBlePeripheral>> peripherals;
};

// Of four peripherals, only the third and fourth advertise the setting service; a peripheral
// advertising print only, in either form, must not be reported.
TEST_F(SettingDeviceDiscoveryTest, ReportsOnlyDevicesWithTheSettingServiceOncePerRun) {
    // Print only in the short form and in the long form; setting only; both services.
    SimulatedBlePeripheralConfig shortForm;
    shortForm.address = "00:11:62:00:00:01";
    shortForm.manufacturerData = advertisedPrintOnly(shortForm.address, "Ginor-7 BLE");
    add(shortForm);
    SimulatedBlePeripheralConfig printLong;
    printLong.address = "00:11:62:00:00:02";
    printLong.manufacturerData = advertisedWithSetting(printLong.address, "Ginor-7 BLE", 0x01, 0x2F);
    add(printLong);
    add(settingDeviceConfig("00:11:62:00:00:03", "Ginor-7 BLE", false, 0x29));
    add(settingDeviceConfig("00:11:62:00:00:04", "Ginor-7 BLE", true));

    auto delegate = std::make_shared<RecordingSettingDelegate>();
    auto manager = OrvoSettingDeviceDiscoveryManagerFactory::create(InterfaceType::bluetoothLE);
    manager->setDelegate(delegate);
    manager->setDiscoveryTime(600);
    manager->startDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->finishes == 1; }));
    // The third peripheral advertised at least five times yet is reported once, since repeats are
    // off by default.
    EXPECT_GE(peripherals[2]->advertisementCount(), 5u);  // many advertisements, one report each
    auto found = delegate->identifiers();
    std::sort(found.begin(), found.end());
    // Identifiers are the addresses without colons, as the expected list shows; sorting removes
    // dependence on report order.
    EXPECT_EQ(found, (std::vector<std::string>{"001162000003", "001162000004"}));

    // devices is shared with the delegate callbacks, so it is read under the delegate's mutex.
    std::lock_guard lock(delegate->mutex);
    for (const auto& device : delegate->devices) {
        EXPECT_FALSE(device->isOpened());
        const auto record = device->informationRecord();
        ASSERT_TRUE(record && record->bluetoothLEInformation);
        EXPECT_EQ(record->model, OrvoPrinterModel::Ginor_7);
        EXPECT_EQ(record->emulation, OrvoPrinterEmulation::kestrin);
        EXPECT_TRUE(device->connectionSettings().autoSwitchInterface());
        EXPECT_EQ(device->connectionSettings().interfaceType(), InterfaceType::bluetoothLE);
        EXPECT_EQ(device->bleRssi(), -50);
        EXPECT_TRUE(record->bluetoothLEInformation->capWLanSettingService);
    }
}

TEST_F(SettingDeviceDiscoveryTest, TheSameDeviceIsReportedAgainWhenAsked) {
    add(settingDeviceConfig("00:11:62:00:00:05", "Ginor-7 BLE"));
    auto delegate = std::make_shared<RecordingSettingDelegate>();
    auto manager = std::make_shared<BluetoothLEOrvoSettingDeviceDiscoveryManager>();
    manager->setIsEnabledFindSameDevice(true);
    manager->setDelegate(delegate);
    manager->startDiscovery();
    // With repeats on, one device produces several reports; stopDiscovery then ends the run, which
    // the finish count confirms.
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->devices.size() >= 4; }));
    manager->stopDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->finishes == 1; }));
    const auto reported = delegate->identifiers();
    EXPECT_EQ(std::set<std::string>(reported.begin(), reported.end()).size(), 1u);
    // The cache gains an entry for every report, including repeats of the same identifier.
    EXPECT_EQ(manager->settingDeviceCache().size(), delegate->identifiers().size());

    // A new run starts with an empty cache; with repeats off the device comes once.
    manager->setIsEnabledFindSameDevice(false);
    const auto before = delegate->identifiers().size();
    manager->setDiscoveryTime(300);
    // A new run starts with an empty cache; with repeats off, the device is reported once and the
    // cache holds one entry.
    manager->startDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->finishes == 2; }));
    EXPECT_EQ(delegate->identifiers().size(), before + 1);
    EXPECT_EQ(manager->settingDeviceCache().size(), 1u);
}

TEST_F(SettingDeviceDiscoveryTest, ADelegateMayStopTheDiscoveryFromAFind) {
    add(settingDeviceConfig("00:11:62:00:00:06", "Ginor-7 BLE"));
    auto delegate = std::make_shared<RecordingSettingDelegate>();
    // Stopping from inside the find callback must still end the run with exactly one finish and
    // one report.
    delegate->onFind = [](OrvoSettingDeviceDiscoveryManager& m) { m.stopDiscovery(); };
    auto manager = OrvoSettingDeviceDiscoveryManagerFactory::create(InterfaceType::bluetoothLE);
    manager->setDelegate(delegate);
    manager->startDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->finishes == 1; }));
    EXPECT_EQ(delegate->identifiers().size(), 1u);
}

TEST_F(SettingDeviceDiscoveryTest, FactoryCases) {
    // A list repeating bluetoothLE is accepted; any other type in the list, or an empty list,
    // makes create throw an argument error.
    EXPECT_TRUE(std::dynamic_pointer_cast<BluetoothLEOrvoSettingDeviceDiscoveryManager>(
        OrvoSettingDeviceDiscoveryManagerFactory::create(
            {InterfaceType::bluetoothLE, InterfaceType::bluetoothLE})));
    struct Case {
        std::vector<InterfaceType> types;
        const char* message;
    };
    const Case cases[] = {
        {{InterfaceType::bluetoothLE, InterfaceType::lan}, "Not Supported interface."},
        {{InterfaceType::usb}, "Not Supported interface."},
        {{InterfaceType::bluetooth}, "Not Supported interface."},
        {{}, "Interface is not specified."},
    };
    for (const auto& c : cases) {
        try {
            OrvoSettingDeviceDiscoveryManagerFactory::create(c.types);
            // Reached only if create returned instead of throwing.
            ADD_FAILURE() << c.message;
        } catch (const Prelix10Error& error) {
            EXPECT_EQ(error.kind(), Prelix10ErrorKind::argument);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST_F(SettingDeviceDiscoveryTest, UnavailableRadioFailsTheStart) {
    // With the radio powered off, startDiscovery throws synchronously instead of reporting through
    // the delegate.
    central->setState(BleManagerState::poweredOff);
    auto manager = OrvoSettingDeviceDiscoveryManagerFactory::create(InterfaceType::bluetoothLE);
    try {
        manager->startDiscovery();
        FAIL() << "started without a radio";
    } catch (const Prelix10Error& error) {
        EXPECT_EQ(error.kind(), Prelix10ErrorKind::illegalDeviceState);
        EXPECT_EQ(error.message(), "Bluetooth unavailable.");
        EXPECT_EQ(static_cast<int>(error.errorCode()), 2000);
    }
}

}  // namespace
}  // namespace Prelix10::Testing
