// The delegate tables begin with their size: the library reads only the entries that size covers, so a
// table built against an older, shorter header never has a later entry called; a size of 0 is refused
// naming the struct; a size larger than the library knows reads what it knows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "CApiTestSupport.hpp"
#include "prelix10/capi/CApiHandles.hpp"
#include "prelix10/capi/SettingFaceHandles.hpp"
#include "prelix10/core/OrvoPrinterInformation.hpp"
#include "prelix10/setting/OrvoPrinterSetting.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// What the entries of one table were called with; the table's context.
struct Calls {
    std::atomic<int> first{0};
    std::atomic<int> later{0};
    // Set when the later entries lie past the table's size: then any call of one fails the test.
    bool trapped = false;
};

// The entry the size covers in every case.
template <typename... Args>
void first(void* context, Args...) {
    static_cast<Calls*>(context)->first.fetch_add(1);
}
// An entry past a short size: a trap there, a counted event when the size covers it.
template <typename... Args>
void later(void* context, Args...) {
    auto* calls = static_cast<Calls*>(context);
    if (calls->trapped) ADD_FAILURE() << "an entry past the table's size was called";
    calls->later.fetch_add(1);
}

// A table inside a larger zeroed block, so that a size beyond the struct is still the caller's memory.
template <typename Table>
struct Padded {
    Table table;
    unsigned char tail[64];
};

template <typename Table>
Padded<Table> padded(std::size_t size, Calls& calls) {
    Padded<Table> block{};
    block.table.size = size;
    block.table.context = &calls;
    return block;
}

// One table kind: its struct's name, a size that covers only its first entries, and a run that makes an
// object, sets a table of the given size (first entries counted into first, the rest into later), raises
// one covered event and one later event, and returns the status of the set call.
struct TableKind {
    const char* name;
    std::size_t structSize;
    std::size_t shortSize;
    std::function<int(std::size_t size, Calls& calls, prelix10_error** error)> run;
};

prelix10_printer* newPrinter() {
    prelix10_printer* printer = nullptr;
    EXPECT_EQ(prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &printer, nullptr),
              PRELIX10_OK);
    return printer;
}

// The printer tables: the events are raised on the delegate the C face handed the printer.
template <typename Table, typename Fill, typename Set, typename Raise>
int runPrinterTable(std::size_t size, Calls& calls, prelix10_error** error, Fill fill, Set set, Raise raise) {
    auto block = padded<Table>(size, calls);
    fill(block.table);
    prelix10_printer* handle = newPrinter();
    const int result = set(handle, &block.table, error);
    if (result == PRELIX10_OK) {
        CApi::CallScope scope;  // what a C call would hold while the events are raised
        raise(CApi::printerOf(handle));
    }
    prelix10_printer_release(handle);
    return result;
}

std::vector<TableKind> kinds() {
    return {
        {"prelix10_printer_delegate", sizeof(prelix10_printer_delegate),
         offsetof(prelix10_printer_delegate, printer_is_ready) + sizeof(void*),
         [](std::size_t size, Calls& calls, prelix10_error** error) {
             return runPrinterTable<prelix10_printer_delegate>(
                 size, calls, error,
                 [](prelix10_printer_delegate& t) {
                     t.printer_is_ready = first<prelix10_printer*>;
                     t.printer_did_have_error = later<prelix10_printer*>;
                     t.printer_is_cover_close = later<prelix10_printer*>;
                 },
                 prelix10_printer_set_printer_delegate,
                 [](OrvoPrinter& printer) {
                     auto delegate = printer.printerDelegate().lock();
                     ASSERT_TRUE(delegate);
                     delegate->printerIsReady(printer);
                     delegate->printerIsCoverClose(printer);
                 });
         }},
        {"prelix10_drawer_delegate", sizeof(prelix10_drawer_delegate),
         offsetof(prelix10_drawer_delegate, did_switch) + sizeof(void*),
         [](std::size_t size, Calls& calls, prelix10_error** error) {
             return runPrinterTable<prelix10_drawer_delegate>(
                 size, calls, error,
                 [](prelix10_drawer_delegate& t) {
                     t.did_switch = first<prelix10_printer*, int>;
                     t.did_switch_status_details = later<prelix10_printer*, const char*>;
                 },
                 prelix10_printer_set_drawer_delegate,
                 [](OrvoPrinter& printer) {
                     auto delegate = printer.drawerDelegate().lock();
                     ASSERT_TRUE(delegate);
                     delegate->drawerDidSwitch(printer, true);
                     delegate->drawerDidSwitchStatusDetails(printer, nullptr);
                 });
         }},
        {"prelix10_input_device_delegate", sizeof(prelix10_input_device_delegate),
         offsetof(prelix10_input_device_delegate, did_connect) + sizeof(void*),
         [](std::size_t size, Calls& calls, prelix10_error** error) {
             return runPrinterTable<prelix10_input_device_delegate>(
                 size, calls, error,
                 [](prelix10_input_device_delegate& t) {
                     t.did_connect = first<prelix10_printer*>;
                     t.did_disconnect = later<prelix10_printer*>;
                     t.did_receive = later<prelix10_printer*, const uint8_t*, size_t>;
                 },
                 prelix10_printer_set_input_device_delegate,
                 [](OrvoPrinter& printer) {
                     auto delegate = printer.inputDeviceDelegate().lock();
                     ASSERT_TRUE(delegate);
                     delegate->inputDeviceDidConnect(printer);
                     delegate->inputDeviceDidReceive(printer, ByteBlock{0x31});
                 });
         }},
        {"prelix10_display_delegate", sizeof(prelix10_display_delegate),
         offsetof(prelix10_display_delegate, did_connect) + sizeof(void*),
         [](std::size_t size, Calls& calls, prelix10_error** error) {
             return runPrinterTable<prelix10_display_delegate>(
                 size, calls, error,
                 [](prelix10_display_delegate& t) {
                     t.did_connect = first<prelix10_printer*>;
                     t.did_disconnect = later<prelix10_printer*>;
                 },
                 prelix10_printer_set_display_delegate,
                 [](OrvoPrinter& printer) {
                     auto delegate = printer.displayDelegate().lock();
                     ASSERT_TRUE(delegate);
                     delegate->displayDidConnect(printer);
                     delegate->displayDidDisconnect(printer);
                 });
         }},
        // The printer discovery: a real run against the virtual printer, which finds it and then ends.
        {"prelix10_discovery_delegate", sizeof(prelix10_discovery_delegate),
         offsetof(prelix10_discovery_delegate, did_find_printer) + sizeof(void*),
         [](std::size_t size, Calls& calls, prelix10_error** error) {
             auto block = padded<prelix10_discovery_delegate>(size, calls);
             block.table.did_find_printer = [](void* context, prelix10_discovery*,
                                               prelix10_printer* printer) {
                 prelix10_printer_release(printer);
                 first(context);
             };
             block.table.did_finish_discovery = later<prelix10_discovery*>;
             const int lan = PRELIX10_INTERFACE_LAN;
             prelix10_discovery* discovery = nullptr;
             EXPECT_EQ(prelix10_discovery_create(&lan, 1, &discovery, nullptr), PRELIX10_OK);
             const int result = prelix10_discovery_set_delegate(discovery, &block.table, error);
             if (result == PRELIX10_OK) {
                 EXPECT_EQ(prelix10_discovery_set_time(discovery, 500, nullptr), PRELIX10_OK);
                 EXPECT_EQ(prelix10_discovery_start(discovery, nullptr), PRELIX10_OK);
                 // The run's end is raised by 500 ms; a covered end report is waited for, a trapped one
                 // is given the time to show.
                 for (int i = 0; i < 100 && calls.later.load() == 0 && !(calls.trapped && i >= 30); ++i)
                     std::this_thread::sleep_for(50ms);
             }
             prelix10_discovery_release(discovery);
             return result;
         }},
        // The setting-device discovery: the events are raised on the delegate the C face gave the manager.
        {"prelix10_setting_device_discovery_delegate", sizeof(prelix10_setting_device_discovery_delegate),
         offsetof(prelix10_setting_device_discovery_delegate, manager_did_find) + sizeof(void*),
         [](std::size_t size, Calls& calls, prelix10_error** error) {
             auto block = padded<prelix10_setting_device_discovery_delegate>(size, calls);
             block.table.manager_did_find = [](void* context, prelix10_setting_device_discovery_manager*,
                                               prelix10_setting_device* device) {
                 prelix10_setting_device_release(device);
                 first(context);
             };
             block.table.manager_did_finish_discovery = later<prelix10_setting_device_discovery_manager*>;
             const int ble = PRELIX10_INTERFACE_BLUETOOTH_LE;
             prelix10_setting_device_discovery_manager* manager = nullptr;
             EXPECT_EQ(prelix10_setting_device_discovery_manager_create(&ble, 1, &manager, nullptr),
                       PRELIX10_OK);
             const int result =
                 prelix10_setting_device_discovery_manager_set_delegate(manager, &block.table, error);
             if (result == PRELIX10_OK) {
                 const auto held = CApi::lookup(manager);
                 auto object = held ? held->manager : nullptr;
                 auto delegate = object ? object->delegate() : nullptr;
                 EXPECT_TRUE(delegate);
                 if (delegate) {
                     delegate->managerDidFind(*object,
                                              OrvoSettingDevice::create(OrvoConnectionSettings(
                                                  InterfaceType::bluetoothLE, "00:11:62:00:00:09", false)));
                     delegate->managerDidFinishDiscovery(*object);
                 }
             }
             prelix10_setting_device_discovery_manager_release(manager);
             return result;
         }},
        // The firmware update events, raised on the delegate the C face gave a firmware object.
        {"prelix10_firmware_update_delegate", sizeof(prelix10_firmware_update_delegate),
         offsetof(prelix10_firmware_update_delegate, firmware_update_progress) + sizeof(void*),
         [](std::size_t size, Calls& calls, prelix10_error** error) {
             auto block = padded<prelix10_firmware_update_delegate>(size, calls);
             block.table.firmware_update_progress = first<prelix10_printer_setting_firmware*, int>;
             block.table.firmware_update_transmit_complete = later<prelix10_printer_setting_firmware*>;
             block.table.firmware_update_error_did_occur =
                 later<prelix10_printer_setting_firmware*, const prelix10_error*>;
             auto object =
                 OrvoPrinterSettingFirmware::create(nullptr, OrvoPrinterInformation(), nullptr, nullptr);
             auto* firmware = CApi::newHandle<prelix10_printer_setting_firmware>(object);
             const int result =
                 prelix10_printer_setting_firmware_set_update_delegate(firmware, &block.table, error);
             if (result == PRELIX10_OK) {
                 std::shared_ptr<FirmwareUpdateDelegate> delegate;
                 if (const auto held = CApi::lookup(firmware)) {
                     std::lock_guard lock(held->delegateMutex);
                     delegate = held->delegate;
                 }
                 EXPECT_TRUE(delegate);
                 if (delegate) {
                     delegate->firmwareUpdateProgress(*object, FirmwareUpdateStep::download);
                     delegate->firmwareUpdateTransmitComplete(*object);
                 }
             }
             prelix10_printer_setting_firmware_release(firmware);
             return result;
         }},
    };
}

class SizedTables : public VirtualPrinterFixture {};

}  // namespace

TEST_F(SizedTables, EachTableKindReadsOnlyTheEntriesItsSizeCovers) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        {
            SCOPED_TRACE("a size that ends after the first entries");
            Calls calls;
            calls.trapped = true;
            prelix10_error* error = nullptr;
            EXPECT_EQ(kind.run(kind.shortSize, calls, &error), PRELIX10_OK);
            prelix10_error_release(error);
            EXPECT_GE(calls.first.load(), 1);
            EXPECT_EQ(calls.later.load(), 0);
        }
        {
            SCOPED_TRACE("a size that ends inside an entry covers none of that entry");
            Calls calls;
            calls.trapped = true;
            prelix10_error* error = nullptr;
            EXPECT_EQ(kind.run(kind.shortSize + sizeof(void*) - 1, calls, &error), PRELIX10_OK);
            prelix10_error_release(error);
            EXPECT_EQ(calls.later.load(), 0);
        }
        {
            SCOPED_TRACE("a size larger than the struct");
            Calls calls;
            prelix10_error* error = nullptr;
            EXPECT_EQ(kind.run(kind.structSize + sizeof(Padded<char>::tail), calls, &error), PRELIX10_OK);
            prelix10_error_release(error);
            EXPECT_GE(calls.first.load(), 1);
            EXPECT_GE(calls.later.load(), 1);
        }
        for (const std::size_t tooSmall : {std::size_t{0}, sizeof(std::size_t) - 1}) {
            SCOPED_TRACE("a size of " + std::to_string(tooSmall));
            Calls calls;
            calls.trapped = true;
            prelix10_error* error = nullptr;
            EXPECT_EQ(kind.run(tooSmall, calls, &error), PRELIX10_FAILED);
            EXPECT_NE(error, nullptr);
            if (error != nullptr) {
                EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT);
                EXPECT_NE(std::string(error->message).find(std::string(kind.name) + ".size"),
                          std::string::npos)
                    << error->message;
            }
            prelix10_error_release(error);
            EXPECT_EQ(calls.first.load(), 0);
        }
    }
}
