// One rule for every table of callbacks: a change made from a callback returns at once, no call of the old
// table starts after it, and the table's release_context runs exactly once, after its last call has
// returned; a forked child is never held by calls that ran in its parent at the fork. The events are raised
// on the native delegates the C face handed its objects, from threads of the test, so that many are in
// flight at the moment of the change.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "CApiTestSupport.hpp"
#include "prelix10/capi/CApiHandles.hpp"
#include "prelix10/capi/CApiSupport.hpp"
#include "prelix10/capi/SettingFaceHandles.hpp"
#include "prelix10/core/OrvoPrinterInformation.hpp"
#include "prelix10/discovery/OrvoDeviceDiscoveryManager.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/setting/OrvoPrinterSetting.hpp"
#include "support/ChildProcess.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

constexpr int kLive = 0x5eed;

// What the events and the release of one table did; outlives the table's context.
struct Side {
    std::atomic<int> running{0};
    std::atomic<int> calls{0};
    std::atomic<int> releases{0};
    std::atomic<int> runningAtRelease{-1};
    std::atomic<int> callsAtRelease{-1};
    std::atomic<bool> stop{false};
    // Set by an event that should hold until released.
    std::atomic<bool> entered{false};
    std::atomic<bool> hold{false};
};

// The context of a table: freed by its release function, so a later use is a use after free.
struct Context {
    Side* side;
    int live = kLive;
};

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 20s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

void onEvent(void* raw) {
    auto* context = static_cast<Context*>(raw);
    Side& side = *context->side;
    side.running.fetch_add(1);
    side.calls.fetch_add(1);
    side.entered.store(true);
    if (side.hold.load())
        waitUntil([&] { return !side.hold.load(); });
    else
        std::this_thread::sleep_for(200us);
    if (context->live != kLive) ADD_FAILURE() << "an event read a released context";
    side.running.fetch_sub(1);
}

void onRelease(void* raw) {
    auto* context = static_cast<Context*>(raw);
    Side& side = *context->side;
    side.runningAtRelease.store(side.running.load());
    side.callsAtRelease.store(side.calls.load());
    side.releases.fetch_add(1);
    context->live = 0;
    delete context;
}

// One kind of table: makes its object with a table of the given context, sets a table anew, gives a
// function that raises one event of it on the native delegate, and clears it or releases its object.
struct TableKind {
    const char* name;
    std::function<void*(Context*)> make;
    std::function<void(void*, Context*)> set;
    std::function<std::function<void()>(void*)> raiser;
    std::function<void(void*)> clear;
    std::function<void(void*)> release;
};

void setPrinterTable(prelix10_printer* printer, Context* context) {
    prelix10_printer_delegate table{};
    table.size = sizeof table;
    table.context = context;
    table.printer_is_ready = [](void* c, prelix10_printer*) { onEvent(c); };
    table.release_context = onRelease;
    EXPECT_EQ(prelix10_printer_set_printer_delegate(printer, &table, nullptr), PRELIX10_OK);
}

void setDiscoveryTable(prelix10_discovery* discovery, Context* context) {
    prelix10_discovery_delegate table{};
    table.size = sizeof table;
    table.context = context;
    table.did_finish_discovery = [](void* c, prelix10_discovery*) { onEvent(c); };
    table.release_context = onRelease;
    EXPECT_EQ(prelix10_discovery_set_delegate(discovery, &table, nullptr), PRELIX10_OK);
}

void setFirmwareTable(prelix10_printer_setting_firmware* firmware, Context* context) {
    prelix10_firmware_update_delegate table{};
    table.size = sizeof table;
    table.context = context;
    table.firmware_update_transmit_complete = [](void* c, prelix10_printer_setting_firmware*) { onEvent(c); };
    table.release_context = onRelease;
    EXPECT_EQ(prelix10_printer_setting_firmware_set_update_delegate(firmware, &table, nullptr), PRELIX10_OK);
}

void setSettingDiscoveryTable(prelix10_setting_device_discovery_manager* manager, Context* context) {
    prelix10_setting_device_discovery_delegate table{};
    table.size = sizeof table;
    table.context = context;
    table.manager_did_finish_discovery = [](void* c, prelix10_setting_device_discovery_manager*) {
        onEvent(c);
    };
    table.release_context = onRelease;
    EXPECT_EQ(prelix10_setting_device_discovery_manager_set_delegate(manager, &table, nullptr), PRELIX10_OK);
}

std::vector<TableKind> kinds() {
    return {
        {"printer",
         [](Context* context) -> void* {
             prelix10_printer* printer = nullptr;
             prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &printer, nullptr);
             setPrinterTable(printer, context);
             return printer;
         },
         [](void* handle, Context* context) {
             setPrinterTable(static_cast<prelix10_printer*>(handle), context);
         },
         [](void* handle) -> std::function<void()> {
             auto printer = CApi::lookup(static_cast<prelix10_printer*>(handle))->printer;
             auto delegate = printer->printerDelegate().lock();
             return [printer, delegate] { delegate->printerIsReady(*printer); };
         },
         [](void* handle) {
             prelix10_printer_set_printer_delegate(static_cast<prelix10_printer*>(handle), nullptr, nullptr);
         },
         [](void* handle) { prelix10_printer_release(static_cast<prelix10_printer*>(handle)); }},
        {"discovery",
         [](Context* context) -> void* {
             const int lan = PRELIX10_INTERFACE_LAN;
             prelix10_discovery* discovery = nullptr;
             prelix10_discovery_create(&lan, 1, &discovery, nullptr);
             setDiscoveryTable(discovery, context);
             return discovery;
         },
         [](void* handle, Context* context) {
             setDiscoveryTable(static_cast<prelix10_discovery*>(handle), context);
         },
         [](void* handle) -> std::function<void()> {
             auto manager = CApi::discoveryManagerOf(static_cast<prelix10_discovery*>(handle));
             auto delegate = manager->delegate();
             return [manager, delegate] { delegate->managerDidFinishDiscovery(*manager); };
         },
         [](void* handle) {
             prelix10_discovery_set_delegate(static_cast<prelix10_discovery*>(handle), nullptr, nullptr);
         },
         [](void* handle) { prelix10_discovery_release(static_cast<prelix10_discovery*>(handle)); }},
        // A firmware object without a printer: its update events are raised on the delegate it was given.
        {"firmware update",
         [](Context* context) -> void* {
             auto object =
                 OrvoPrinterSettingFirmware::create(nullptr, OrvoPrinterInformation(), nullptr, nullptr);
             auto* firmware = CApi::newHandle<prelix10_printer_setting_firmware>(object);
             setFirmwareTable(firmware, context);
             return firmware;
         },
         [](void* handle, Context* context) {
             setFirmwareTable(static_cast<prelix10_printer_setting_firmware*>(handle), context);
         },
         [](void* handle) -> std::function<void()> {
             const auto held = CApi::lookup(static_cast<prelix10_printer_setting_firmware*>(handle));
             std::shared_ptr<FirmwareUpdateDelegate> delegate;
             {
                 std::lock_guard lock(held->delegateMutex);
                 delegate = held->delegate;
             }
             return
                 [object = held->firmware, delegate] { delegate->firmwareUpdateTransmitComplete(*object); };
         },
         [](void* handle) {
             prelix10_printer_setting_firmware_set_update_delegate(
                 static_cast<prelix10_printer_setting_firmware*>(handle), nullptr, nullptr);
         },
         [](void* handle) {
             prelix10_printer_setting_firmware_release(
                 static_cast<prelix10_printer_setting_firmware*>(handle));
         }},
        {"setting-device discovery",
         [](Context* context) -> void* {
             const int ble = PRELIX10_INTERFACE_BLUETOOTH_LE;
             prelix10_setting_device_discovery_manager* manager = nullptr;
             prelix10_setting_device_discovery_manager_create(&ble, 1, &manager, nullptr);
             setSettingDiscoveryTable(manager, context);
             return manager;
         },
         [](void* handle, Context* context) {
             setSettingDiscoveryTable(static_cast<prelix10_setting_device_discovery_manager*>(handle),
                                      context);
         },
         [](void* handle) -> std::function<void()> {
             auto object =
                 CApi::lookup(static_cast<prelix10_setting_device_discovery_manager*>(handle))->manager;
             auto delegate = object->delegate();
             return [object, delegate] { delegate->managerDidFinishDiscovery(*object); };
         },
         [](void* handle) {
             prelix10_setting_device_discovery_manager_set_delegate(
                 static_cast<prelix10_setting_device_discovery_manager*>(handle), nullptr, nullptr);
         },
         [](void* handle) {
             prelix10_setting_device_discovery_manager_release(
                 static_cast<prelix10_setting_device_discovery_manager*>(handle));
         }},
    };
}

// The change a completion of another printer makes while events are in flight.
struct Scene {
    Side* side = nullptr;
    void* handle = nullptr;
    std::function<void(void*)> change;
    bool hadEventsInFlight = false;
    Report changed;
};

void changeFromCompletion(void* raw, const prelix10_status*, const prelix10_error*) {
    auto& scene = *static_cast<Scene*>(raw);
    scene.hadEventsInFlight = waitUntil([&] { return scene.side->running.load() > 0; }, 5s);
    scene.change(scene.handle);
    scene.changed.finish();
}

}  // namespace

TEST(CallbackTables, AChangeFromACompletionReleasesTheContextOnceAfterTheLastEvent) {
    prelix10_printer* other = nullptr;
    prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &other, nullptr);
    for (const auto& kind : kinds()) {
        for (const bool release : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (release ? ": release" : ": clear"));
            for (int round = 0; round < 60; ++round) {
                Side side;
                void* handle = kind.make(new Context{&side});
                const auto raise = kind.raiser(handle);
                std::vector<std::thread> raisers;
                for (int i = 0; i < 2; ++i)
                    raisers.emplace_back([&] {
                        while (!side.stop.load()) raise();
                    });
                Scene scene;
                scene.side = &side;
                scene.handle = handle;
                scene.change = release ? kind.release : kind.clear;
                // The other printer is not open: its status read fails at once, on its queue.
                ASSERT_EQ(prelix10_printer_read_status(other, changeFromCompletion, &scene, nullptr),
                          PRELIX10_OK);
                const bool changed = scene.changed.wait(20s);
                side.stop.store(true);
                for (auto& thread : raisers) thread.join();
                ASSERT_TRUE(changed);
                EXPECT_TRUE(scene.hadEventsInFlight);
                // The release ran once, with no call running, and no call started after it (the raisers
                // went on until after the change had returned).
                EXPECT_EQ(side.releases.load(), 1);
                EXPECT_EQ(side.calls.load(), side.callsAtRelease.load());
                EXPECT_EQ(side.runningAtRelease.load(), 0);
                if (!release) kind.release(handle);
                EXPECT_EQ(side.releases.load(), 1);
                if (HasFailure()) return;
            }
        }
    }
    prelix10_printer_release(other);
}

// A change from outside every callback keeps its promise: it returns once the call under way has, and the
// release follows that call at once; a replacement releases the old table only.
TEST(CallbackTables, AChangeFromOutsideWaitsForTheEventAndReleasesTheOldTableOnly) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        Side side;
        side.hold.store(true);
        void* handle = kind.make(new Context{&side});
        std::thread raiser(kind.raiser(handle));
        ASSERT_TRUE(waitUntil([&] { return side.entered.load(); }));
        std::thread letGo([&] {
            std::this_thread::sleep_for(50ms);
            side.hold.store(false);
        });
        kind.clear(handle);
        EXPECT_EQ(side.running.load(), 0);
        EXPECT_EQ(side.releases.load(), 1);
        letGo.join();
        raiser.join();
        // A replacement releases the old table only; the new one goes with its object.
        Side second, third;
        kind.set(handle, new Context{&second});
        kind.set(handle, new Context{&third});
        EXPECT_EQ(second.releases.load(), 1);
        EXPECT_EQ(third.releases.load(), 0);
        kind.release(handle);
        EXPECT_EQ(third.releases.load(), 1);
        EXPECT_EQ(side.releases.load(), 1);
    }
}

// A child forked while an event of a table runs on another thread may at once clear that table or release
// its object (the event is not in the child), and releases its own copy of the context.
TEST(CallbackTables, AChildForkedWhileAnEventRunsClearsOrReleasesAtOnce) {
    for (const auto& kind : kinds()) {
        for (const bool release : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (release ? ": release" : ": clear"));
            Side side;
            side.hold.store(true);
            void* handle = kind.make(new Context{&side});
            std::thread raiser(kind.raiser(handle));
            ASSERT_TRUE(waitUntil([&] { return side.entered.load(); }));
            const auto end = runInChild(
                [&] {
                    (release ? kind.release : kind.clear)(handle);
                    return side.releases.load() == 1 ? 0 : 1;
                },
                20s, false);
            EXPECT_TRUE(end.exitedWith(0)) << end.describe();
            side.hold.store(false);
            raiser.join();
            // The parent's event ended here, so its change releases the parent's context.
            (release ? kind.release : kind.clear)(handle);
            EXPECT_EQ(side.releases.load(), 1);
            EXPECT_EQ(side.runningAtRelease.load(), 0);
            if (!release) kind.release(handle);
        }
    }
}

// The firmware and setting-device discovery events lend a handle of their object: a clear made through it
// ends the table in force (set through the caller's handle), which is released once that event returns.
TEST(CallbackTables, AClearThroughTheHandleAnEventLendsReleasesTheTableInForce) {
    struct Case {
        const char* name;
        std::function<void*(Context*)> make;
        std::function<std::function<void()>(void*)> raiser;
        std::function<void(void*)> release;
    };
    const auto all = kinds();
    const Case cases[] = {
        {"firmware update",
         [](Context* context) -> void* {
             auto object =
                 OrvoPrinterSettingFirmware::create(nullptr, OrvoPrinterInformation(), nullptr, nullptr);
             auto* firmware = CApi::newHandle<prelix10_printer_setting_firmware>(object);
             prelix10_firmware_update_delegate table{};
             table.size = sizeof table;
             table.context = context;
             table.firmware_update_transmit_complete = [](void* c, prelix10_printer_setting_firmware* lent) {
                 prelix10_printer_setting_firmware_set_update_delegate(lent, nullptr, nullptr);
                 onEvent(c);
             };
             table.release_context = onRelease;
             prelix10_printer_setting_firmware_set_update_delegate(firmware, &table, nullptr);
             return firmware;
         },
         all[2].raiser, all[2].release},
        {"setting-device discovery",
         [](Context* context) -> void* {
             const int ble = PRELIX10_INTERFACE_BLUETOOTH_LE;
             prelix10_setting_device_discovery_manager* manager = nullptr;
             prelix10_setting_device_discovery_manager_create(&ble, 1, &manager, nullptr);
             prelix10_setting_device_discovery_delegate table{};
             table.size = sizeof table;
             table.context = context;
             table.manager_did_finish_discovery = [](void* c,
                                                     prelix10_setting_device_discovery_manager* lent) {
                 prelix10_setting_device_discovery_manager_set_delegate(lent, nullptr, nullptr);
                 onEvent(c);
             };
             table.release_context = onRelease;
             prelix10_setting_device_discovery_manager_set_delegate(manager, &table, nullptr);
             return manager;
         },
         all[3].raiser, all[3].release},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Side side;
        void* handle = c.make(new Context{&side});
        const auto raise = c.raiser(handle);
        raise();
        EXPECT_EQ(side.releases.load(), 1);
        EXPECT_EQ(side.runningAtRelease.load(), 0);
        raise();
        EXPECT_EQ(side.calls.load(), 1);
        c.release(handle);
        EXPECT_EQ(side.releases.load(), 1);
    }
}
