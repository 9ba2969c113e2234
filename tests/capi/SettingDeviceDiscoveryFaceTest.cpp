// The setting-device discovery's C face against simulated Bluetooth LE devices.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capi/SettingFaceCallbacks.hpp"
#include "prelix10/capi/prelix10.h"
#include "support/SimulatedWLanModule.hpp"
#include "wlan/SettingDeviceFixture.hpp"

namespace Prelix10::Testing {
namespace {

using namespace std::chrono_literals;

// The events of a discovery: the owned device handles it handed out and the number of ends.
struct DiscoveryEvents {
    // Guards devices and finishes, which the library's callbacks write from their own thread while
    // the test thread reads them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<prelix10_setting_device*> devices;
    int finishes = 0;
    // Optional hook run from each find event with the manager the library lends for that event.
    std::function<void(prelix10_setting_device_discovery_manager* lent)> onFind;

    // Each handle passed to the find callback is owned here and released once, when the events go
    // out of scope at the end of the test.
    ~DiscoveryEvents() {
        for (auto* device : devices) prelix10_setting_device_release(device);
    }
    // The condition is checked under the mutex before waiting and after each wake, so an event
    // that arrived before the wait began is not missed; returns false on timeout.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, condition);
    }
    std::size_t found() {
        std::lock_guard lock(mutex);
        return devices.size();
    }
    // The lambdas capture nothing so they convert to plain C function pointers; they reach this
    // struct through the context pointer instead.
    static prelix10_setting_device_discovery_delegate table(void* context) {
        prelix10_setting_device_discovery_delegate table{};
        table.size = sizeof(table);
        table.context = context;
        table.manager_did_find = [](void* context, prelix10_setting_device_discovery_manager* manager,
                                    prelix10_setting_device* device) {
            auto* self = static_cast<DiscoveryEvents*>(context);
            {
                // Only the push is under the lock; onFind runs outside it, so the hook may itself
                // call found() or waitFor() on this non-recursive mutex without deadlocking.
                std::lock_guard lock(self->mutex);
                self->devices.push_back(device);
            }
            if (self->onFind) self->onFind(manager);
            // The notify comes after onFind, so a waiter woken by this find sees whatever onFind
            // changed.
            self->changed.notify_all();
        };
        table.manager_did_finish_discovery = [](void* context, prelix10_setting_device_discovery_manager*) {
            auto* self = static_cast<DiscoveryEvents*>(context);
            std::lock_guard lock(self->mutex);
            ++self->finishes;
            self->changed.notify_all();
        };
        return table;
    }
};

// Asks only for the identifier; the other outputs are passed as null. The returned string belongs
// to the caller and is released once copied.
std::string identifierOf(const prelix10_setting_device* device) {
    char* identifier = nullptr;
    EXPECT_EQ(prelix10_setting_device_get_connection_settings(device, nullptr, &identifier, nullptr, nullptr),
              PRELIX10_OK);
    std::string out = identifier ? identifier : "";
    prelix10_string_release(identifier);
    return out;
}

class SettingDeviceDiscoveryFaceTest : public SettingDeviceFixture {
  protected:
    void SetUp() override {
        SettingDeviceFixture::SetUp();
        // Interface type 3 is the one kind the factory accepts in these tests; types 1 and 4 are
        // refused in TheFactoryAndTheStartFailAsRecords.
        const int ble = 3;
        ASSERT_EQ(prelix10_setting_device_discovery_manager_create(&ble, 1, &manager, nullptr), PRELIX10_OK);
    }
    void TearDown() override {
        prelix10_setting_device_discovery_manager_release(manager);
        SettingDeviceFixture::TearDown();
    }
    prelix10_setting_device_discovery_manager* manager = nullptr;
};

TEST_F(SettingDeviceDiscoveryFaceTest, AFoundDeviceIsAnOwnedHandleThatSetsUpItsWirelessLan) {
    auto module = std::make_shared<SimulatedWLanModule>();
    // The setting device answers through the module, which records each request it is sent.
    addSettingDevice(settingDeviceConfig("00:11:62:00:00:03", kModel, false, 0x2B), module->handler());
    // A device that only prints is passed over.
    SimulatedBlePeripheralConfig printOnly;
    printOnly.address = "00:11:62:00:00:01";
    printOnly.manufacturerData = advertisedPrintOnly(printOnly.address, kModel);
    // Added without a handler; it advertises as print-only and must not produce a find.
    addSettingDevice(printOnly);

    DiscoveryEvents events;
    events.onFind = [](prelix10_setting_device_discovery_manager* lent) {
        // The lent manager answers like the app's own, and its release does nothing.
        int64_t time = 0;
        EXPECT_EQ(prelix10_setting_device_discovery_manager_get_discovery_time(lent, &time, nullptr),
                  PRELIX10_OK);
        EXPECT_EQ(time, 3000);
        prelix10_setting_device_discovery_manager_release(lent);
    };
    const auto table = DiscoveryEvents::table(&events);
    // The delegate is set before start so that no find event is missed.
    ASSERT_EQ(prelix10_setting_device_discovery_manager_set_delegate(manager, &table, nullptr), PRELIX10_OK);
    // Long enough for the device to be heard on a loaded machine.
    ASSERT_EQ(prelix10_setting_device_discovery_manager_set_discovery_time(manager, 3000, nullptr),
              PRELIX10_OK);
    ASSERT_EQ(prelix10_setting_device_discovery_manager_start_discovery(manager, nullptr), PRELIX10_OK);
    // Waits for the single finish event; 15 s leaves room above the 3000 discovery time.
    ASSERT_TRUE(events.waitFor([&] { return events.finishes == 1; }, 15s));

    // Only the setting device was reported; the print-only one produced no find.
    ASSERT_EQ(events.found(), 1u);
    auto* found = events.devices.front();
    // The identifier is the device address with its colons dropped.
    EXPECT_EQ(identifierOf(found), "001162000003");
    int rssi = 0, opened = 1;
    ASSERT_EQ(prelix10_setting_device_get_ble_rssi(found, &rssi, nullptr), PRELIX10_OK);
    // -50 is the strength the simulated peripheral reports.
    EXPECT_EQ(rssi, -50);
    ASSERT_EQ(prelix10_setting_device_is_opened(found, &opened, nullptr), PRELIX10_OK);
    // A found device starts closed; opened was primed to 1 so that a missing write would show.
    EXPECT_EQ(opened, 0);

    prelix10_wlan_setting* wlan = nullptr;
    // The WLAN setting is built from the found handle; the device it works through is fetched
    // separately below.
    ASSERT_EQ(prelix10_wlan_setting_create_from_setting_device(found, &wlan, nullptr), PRELIX10_OK);
    int has = 0;
    prelix10_wlan_setting_service_status status{};
    ASSERT_EQ(prelix10_wlan_setting_get_service_status(wlan, &has, &status, nullptr), PRELIX10_OK);
    ASSERT_EQ(has, 1);
    EXPECT_EQ(status.is_infrastructure_mode, 1);
    EXPECT_EQ(status.is_connected_wired_lan, 0);
    EXPECT_EQ(status.is_wlan_disabled, 1);
    EXPECT_EQ(status.is_ap_connection_succeeded, 1);

    prelix10_setting_device* device = nullptr;
    // This device handle is owned by the caller and released at the end, apart from wlan.
    ASSERT_EQ(prelix10_wlan_setting_get_setting_device(wlan, &device, nullptr), PRELIX10_OK);
    Completion open;
    ASSERT_EQ(prelix10_setting_device_open(device, Completion::onError, &open, nullptr), PRELIX10_OK);
    ASSERT_TRUE(open.wait());
    ASSERT_EQ(open.error, std::nullopt);
    Completion init;
    ASSERT_EQ(prelix10_wlan_setting_init_setting(wlan, Completion::onError, &init, nullptr), PRELIX10_OK);
    ASSERT_TRUE(init.wait());
    EXPECT_EQ(init.error, std::nullopt);
    // The init sent exactly these two requests, in this order.
    EXPECT_EQ(module->requests(), (std::vector<std::string>{"ATWPROF=0", "ATWSET=1"}));
    // The device discovery handed out was not the one opened.
    ASSERT_EQ(prelix10_setting_device_is_opened(found, &opened, nullptr), PRELIX10_OK);
    EXPECT_EQ(opened, 0);
    Completion close;
    // The device is closed before both releases, the device handle first and then wlan.
    ASSERT_EQ(prelix10_setting_device_close(device, Completion::onVoid, &close, nullptr), PRELIX10_OK);
    ASSERT_TRUE(close.wait());
    prelix10_setting_device_release(device);
    prelix10_wlan_setting_release(wlan);
}

TEST_F(SettingDeviceDiscoveryFaceTest, AFindMayClearTheEventsAndReleaseTheManager) {
    addSettingDevice(settingDeviceConfig("00:11:62:00:00:05", kModel));
    // Repeats are turned on, so the device would be reported again if discovery were still
    // running.
    ASSERT_EQ(prelix10_setting_device_discovery_manager_set_is_enabled_find_same_device(manager, 1, nullptr),
              PRELIX10_OK);
    int same = 0;
    ASSERT_EQ(prelix10_setting_device_discovery_manager_is_enabled_find_same_device(manager, &same, nullptr),
              PRELIX10_OK);
    EXPECT_EQ(same, 1);
    DiscoveryEvents events;
    events.onFind = [&](prelix10_setting_device_discovery_manager* lent) {
        // Clearing the delegate through the lent manager stops further events from reaching this
        // struct.
        EXPECT_EQ(prelix10_setting_device_discovery_manager_set_delegate(lent, nullptr, nullptr),
                  PRELIX10_OK);
        // The app's last hold: the run stops once this event has returned.
        prelix10_setting_device_discovery_manager_release(manager);
        // Nulled so that TearDown does not release the manager a second time.
        manager = nullptr;
    };
    const auto table = DiscoveryEvents::table(&events);
    ASSERT_EQ(prelix10_setting_device_discovery_manager_set_delegate(manager, &table, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_setting_device_discovery_manager_start_discovery(manager, nullptr), PRELIX10_OK);
    // Waits only for the first find; the check after the sleep shows that no second one came.
    ASSERT_TRUE(events.waitFor([&] { return !events.devices.empty(); }));
    // Repeats are on and the device keeps advertising, but nobody hears it any more.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(events.found(), 1u);
    // The lock is held for reading finishes because a late callback would write it from another
    // thread.
    std::lock_guard lock(events.mutex);
    EXPECT_EQ(events.finishes, 0);
}

TEST_F(SettingDeviceDiscoveryFaceTest, TheFactoryAndTheStartFailAsRecords) {
    // Each case pairs one list of interface types with the error code and message that create must
    // fail with.
    struct Case {
        std::vector<int> types;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{3, 4}, PRELIX10_ERROR_ARGUMENT, "Not Supported interface."},
        {{1}, PRELIX10_ERROR_ARGUMENT, "Not Supported interface."},
        {{}, PRELIX10_ERROR_ARGUMENT, "Interface is not specified."},
    };
    for (const auto& c : cases) {
        prelix10_setting_device_discovery_manager* made = nullptr;
        prelix10_error* error = nullptr;
        EXPECT_EQ(
            prelix10_setting_device_discovery_manager_create(c.types.data(), c.types.size(), &made, &error),
            PRELIX10_FAILED);
        // On failure the out pointer stays null, so there is nothing to release.
        EXPECT_EQ(made, nullptr);
        // ASSERT_TRUE then checks that a record was produced before its fields are read.
        const auto copied = takeError(error);
        ASSERT_TRUE(copied) << c.message;
        EXPECT_EQ(copied->code, c.code);
        EXPECT_EQ(copied->message, c.message);
    }
    // A repeated type is accepted, unlike an unsupported one.
    const int twice[] = {3, 3};
    prelix10_setting_device_discovery_manager* plain = nullptr;
    ASSERT_EQ(prelix10_setting_device_discovery_manager_create(twice, 2, &plain, nullptr), PRELIX10_OK);
    int64_t time = 0;
    ASSERT_EQ(prelix10_setting_device_discovery_manager_get_discovery_time(plain, &time, nullptr),
              PRELIX10_OK);
    // A manager whose time was never set reports -1.
    EXPECT_EQ(time, -1);
    prelix10_setting_device_discovery_manager_release(plain);

    // With the central powered off, start fails on the call itself and fills in the state error.
    central->setState(BleManagerState::poweredOff);
    prelix10_error* error = nullptr;
    EXPECT_EQ(prelix10_setting_device_discovery_manager_start_discovery(manager, &error), PRELIX10_FAILED);
    const auto copied = takeError(error);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->code, PRELIX10_ERROR_ILLEGAL_DEVICE_STATE);
    EXPECT_EQ(copied->message, "Bluetooth unavailable.");
    EXPECT_EQ(copied->detailCode, 2000);
}

}  // namespace
}  // namespace Prelix10::Testing
