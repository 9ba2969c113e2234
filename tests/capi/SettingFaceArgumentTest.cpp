// Every function of the setting faces, called with handles that are not live handles of the right type and
// with missing arguments: each fails with an argument record and runs no completion.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capi/SettingFaceCallbacks.hpp"
#include "prelix10/capi/CApiHandles.hpp"
#include "prelix10/capi/SettingFaceHandles.hpp"
#include "prelix10/capi/prelix10.h"
#include "prelix10/core/OrvoPrinterInformation.hpp"
#include "prelix10/setting/OrvoPrinterSetting.hpp"

namespace Prelix10::Testing {
namespace {

using namespace std::chrono_literals;
using Call = std::function<int(void* handle, prelix10_error** error)>;

// The six kinds of handle a table entry may expect. The first test uses the kind to pick a
// released handle of the same kind and a live handle of a different kind for each entry.
enum class HandleType { printer, setting, firmware, device, manager, wlan };

// One table row: a label that appears in failure messages, the kind of handle the function
// expects, and a wrapper that calls the function with a given handle and error slot and returns
// its result code.
struct Entry {
    const char* name;
    HandleType type;
    Call call;
};

// A completion no call of this file may reach.
Completion unreachable;
// Every completion argument in this file passes this address as its context. The two local
// callbacks call unreachable.finish() directly. Both tests read unreachable.callCount() after a
// pause and expect zero.
void* const kContext = &unreachable;

// A caller's table with its size set and every entry NULL.
template <typename Table>
Table sizedTable() {
    // Value-initialisation zeroes every member, so each function pointer in the table is null and
    // only size is set. For example, size becomes sizeof(prelix10_firmware_update_delegate) for
    // the firmware table.
    Table table{};
    table.size = sizeof(Table);
    return table;
}

// Built once at namespace scope, so the table addresses that the entries pass stay valid for the
// whole run.
const auto kFirmwareTable = sizedTable<prelix10_firmware_update_delegate>();
const auto kDiscoveryTable = sizedTable<prelix10_setting_device_discovery_delegate>();
// A well-formed access point record: its own size, infrastructure mode, the name "shop", open
// security and an empty last string. The third test copies it and changes one field at a time, so
// only that field is wrong.
const prelix10_ap_info kApInfo{sizeof(prelix10_ap_info), PRELIX10_WLAN_MODE_INFRASTRUCTURE, "shop",
                               PRELIX10_WLAN_SECURITY_TYPE_OPEN, ""};

template <typename T>
T* as(void* handle) {
    // An unchecked cast. The pointer under test, whether null, released, of another type or not a
    // handle at all, reaches the C function exactly as given.
    return static_cast<T*>(handle);
}

// Builds one entry per handle-taking function. The scratch outputs are captured by copy, and
// mutable lets each lambda pass the address of its own copy, so no two entries share output
// storage.
std::vector<Entry> handleEntries() {
    using H = HandleType;
    // Scratch outputs. Their values are never read, because each call is expected to fail before
    // writing them.
    int i = 0;
    int64_t i64 = 0;
    char* text = nullptr;
    prelix10_printer_setting* setting = nullptr;
    prelix10_printer_setting_firmware* firmware = nullptr;
    prelix10_wlan_setting* wlan = nullptr;
    prelix10_setting_device* device = nullptr;
    prelix10_wlan_setting_service_status status{};
    // The outputs are written only on success, which none of these calls reaches.
    return {
        {"printer_get_setting", H::printer,
         [=](void* h, prelix10_error** e) mutable {
             // The printer entry passes a valid output slot, so the handle is the only wrong
             // argument.
             return prelix10_printer_get_setting(as<prelix10_printer>(h), &setting, e);
         }},
        {"printer_setting_get_firmware", H::setting,
         [=](void* h, prelix10_error** e) mutable {
             return prelix10_printer_setting_get_firmware(as<prelix10_printer_setting>(h), &firmware, e);
         }},
        {"firmware_current_version", H::firmware,
         [=](void* h, prelix10_error** e) mutable {
             return prelix10_printer_setting_firmware_get_current_version(
                 as<prelix10_printer_setting_firmware>(h), &text, e);
         }},
        {"firmware_set_current_version", H::firmware,
         [](void* h, prelix10_error** e) {
             // Setters pass well-formed values ("1.0", "1.1", 5, 100, 1), so a rejection can only
             // come from the handle.
             return prelix10_printer_setting_firmware_set_current_version(
                 as<prelix10_printer_setting_firmware>(h), "1.0", e);
         }},
        {"firmware_latest_version", H::firmware,
         [=](void* h, prelix10_error** e) mutable {
             return prelix10_printer_setting_firmware_get_latest_version(
                 as<prelix10_printer_setting_firmware>(h), &text, e);
         }},
        {"firmware_set_latest_version", H::firmware,
         [](void* h, prelix10_error** e) {
             return prelix10_printer_setting_firmware_set_latest_version(
                 as<prelix10_printer_setting_firmware>(h), "1.1", e);
         }},
        {"firmware_is_updatable", H::firmware,
         [=](void* h, prelix10_error** e) mutable {
             return prelix10_printer_setting_firmware_is_updatable(as<prelix10_printer_setting_firmware>(h),
                                                                   &i, e);
         }},
        {"firmware_set_update_delegate", H::firmware,
         [](void* h, prelix10_error** e) {
             return prelix10_printer_setting_firmware_set_update_delegate(
                 as<prelix10_printer_setting_firmware>(h), &kFirmwareTable, e);
         }},
        {"firmware_get_current_version", H::firmware,
         [](void* h, prelix10_error** e) {
             // This entry's label differs from the function it calls, read_current_version.
             // Failure output shows the label, so search by the label when a case fails.
             return prelix10_printer_setting_firmware_read_current_version(
                 as<prelix10_printer_setting_firmware>(h), Completion::onText, kContext, e);
         }},
        {"firmware_check_versions", H::firmware,
         [](void* h, prelix10_error** e) {
             return prelix10_printer_setting_firmware_check_versions(as<prelix10_printer_setting_firmware>(h),
                                                                     Completion::onError, kContext, e);
         }},
        {"firmware_update", H::firmware,
         [](void* h, prelix10_error** e) {
             return prelix10_printer_setting_firmware_update(as<prelix10_printer_setting_firmware>(h),
                                                             Completion::onError, kContext, e);
         }},
        {"device_connection_settings", H::device,
         [=](void* h, prelix10_error** e) mutable {
             // The same i receives both integer outputs. That is harmless here because the call
             // must fail before writing anything.
             return prelix10_setting_device_get_connection_settings(as<prelix10_setting_device>(h), &i, &text,
                                                                    &i, e);
         }},
        {"device_open_timeout", H::device,
         [=](void* h, prelix10_error** e) mutable {
             // Every getter below passes a real output address, so a failure cannot be blamed on a
             // missing output.
             return prelix10_setting_device_get_open_timeout(as<prelix10_setting_device>(h), &i, e);
         }},
        {"device_set_open_timeout", H::device,
         [](void* h, prelix10_error** e) {
             return prelix10_setting_device_set_open_timeout(as<prelix10_setting_device>(h), 5, e);
         }},
        {"device_communication_timeout", H::device,
         [=](void* h, prelix10_error** e) mutable {
             return prelix10_setting_device_get_communication_timeout(as<prelix10_setting_device>(h), &i, e);
         }},
        {"device_set_communication_timeout", H::device,
         [](void* h, prelix10_error** e) {
             return prelix10_setting_device_set_communication_timeout(as<prelix10_setting_device>(h), 5, e);
         }},
        {"device_ble_rssi", H::device,
         [=](void* h, prelix10_error** e) mutable {
             return prelix10_setting_device_get_ble_rssi(as<prelix10_setting_device>(h), &i, e);
         }},
        {"device_is_opened", H::device,
         [=](void* h, prelix10_error** e) mutable {
             return prelix10_setting_device_is_opened(as<prelix10_setting_device>(h), &i, e);
         }},
        {"device_information", H::device,
         [=](void* h, prelix10_error** e) mutable {
             // As above, three integer and two text outputs share i and text.
             return prelix10_setting_device_get_information(as<prelix10_setting_device>(h), &i, &i, &i, &text,
                                                            &text, e);
         }},
        {"device_description", H::device,
         [=](void* h, prelix10_error** e) mutable {
             return prelix10_setting_device_get_description(as<prelix10_setting_device>(h), &text, e);
         }},
        {"device_open", H::device,
         [](void* h, prelix10_error** e) {
             return prelix10_setting_device_open(as<prelix10_setting_device>(h), Completion::onError,
                                                 kContext, e);
         }},
        {"device_close", H::device,
         [](void* h, prelix10_error** e) {
             return prelix10_setting_device_close(as<prelix10_setting_device>(h), Completion::onVoid,
                                                  kContext, e);
         }},
        {"device_write", H::device,
         [](void* h, prelix10_error** e) {
             // Static, so the one-byte buffer stays valid after the lambda returns. Its length of
             // 1 matches the count passed next.
             static const uint8_t bytes[] = {0x41};
             return prelix10_setting_device_write(as<prelix10_setting_device>(h), bytes, 1, 100,
                                                  Completion::onError, kContext, e);
         }},
        {"device_read", H::device,
         [](void* h, prelix10_error** e) {
             return prelix10_setting_device_read(as<prelix10_setting_device>(h), 10, Completion::onBytes,
                                                 kContext, e);
         }},
        {"manager_set_delegate", H::manager,
         [](void* h, prelix10_error** e) {
             return prelix10_setting_device_discovery_manager_set_delegate(
                 as<prelix10_setting_device_discovery_manager>(h), &kDiscoveryTable, e);
         }},
        {"manager_discovery_time", H::manager,
         [=](void* h, prelix10_error** e) mutable {
             // The discovery time is read into an int64_t, which is why i64 is used instead of i.
             return prelix10_setting_device_discovery_manager_get_discovery_time(
                 as<prelix10_setting_device_discovery_manager>(h), &i64, e);
         }},
        {"manager_set_discovery_time", H::manager,
         [](void* h, prelix10_error** e) {
             return prelix10_setting_device_discovery_manager_set_discovery_time(
                 as<prelix10_setting_device_discovery_manager>(h), 100, e);
         }},
        {"manager_is_enabled_find_same_device", H::manager,
         [=](void* h, prelix10_error** e) mutable {
             return prelix10_setting_device_discovery_manager_is_enabled_find_same_device(
                 as<prelix10_setting_device_discovery_manager>(h), &i, e);
         }},
        {"manager_set_is_enabled_find_same_device", H::manager,
         [](void* h, prelix10_error** e) {
             return prelix10_setting_device_discovery_manager_set_is_enabled_find_same_device(
                 as<prelix10_setting_device_discovery_manager>(h), 1, e);
         }},
        {"manager_start_discovery", H::manager,
         [](void* h, prelix10_error** e) {
             return prelix10_setting_device_discovery_manager_start_discovery(
                 as<prelix10_setting_device_discovery_manager>(h), e);
         }},
        {"manager_stop_discovery", H::manager,
         [](void* h, prelix10_error** e) {
             return prelix10_setting_device_discovery_manager_stop_discovery(
                 as<prelix10_setting_device_discovery_manager>(h), e);
         }},
        {"wlan_create_from_setting_device", H::device,
         [=](void* h, prelix10_error** e) mutable {
             // This entry is typed device, not wlan, because it builds a wlan setting from a
             // setting device. foreignTo therefore gives it the live wlan setting as its
             // wrong-typed handle.
             return prelix10_wlan_setting_create_from_setting_device(as<prelix10_setting_device>(h), &wlan,
                                                                     e);
         }},
        {"wlan_setting_device", H::wlan,
         [=](void* h, prelix10_error** e) mutable {
             return prelix10_wlan_setting_get_setting_device(as<prelix10_wlan_setting>(h), &device, e);
         }},
        {"wlan_get_service_status", H::wlan,
         [=](void* h, prelix10_error** e) mutable {
             // i receives the flag saying whether status was written. The second test shows that a
             // fresh wlan setting reports 0 for it.
             return prelix10_wlan_setting_get_service_status(as<prelix10_wlan_setting>(h), &i, &status, e);
         }},
        {"wlan_init_setting", H::wlan,
         [](void* h, prelix10_error** e) {
             return prelix10_wlan_setting_init_setting(as<prelix10_wlan_setting>(h), Completion::onError,
                                                       kContext, e);
         }},
        {"wlan_load_current_info", H::wlan,
         [](void* h, prelix10_error** e) {
             return prelix10_wlan_setting_load_current_info(
                 as<prelix10_wlan_setting>(h),
                 [](void*, const prelix10_current_wlan_info*, const prelix10_error*) {
                     unreachable.finish();
                 },
                 kContext, e);
         }},
        {"wlan_setup_connection", H::wlan,
         [](void* h, prelix10_error** e) {
             return prelix10_wlan_setting_setup_connection(as<prelix10_wlan_setting>(h), &kApInfo,
                                                           Completion::onError, kContext, e);
         }},
        {"wlan_fetch_nearby_access_point_info", H::wlan,
         [](void* h, prelix10_error** e) {
             return prelix10_wlan_setting_fetch_nearby_access_point_info(
                 as<prelix10_wlan_setting>(h),
                 [](void*, const prelix10_found_ap_info*, size_t, const prelix10_error*) {
                     unreachable.finish();
                 },
                 kContext, e);
         }},
    };
}

// Checks one call: the result must be PRELIX10_FAILED, and a record must come back with the
// library's domain, the argument code and a non-empty message. SCOPED_TRACE tags every failure
// inside with what. ASSERT_TRUE returns only from this helper, so a missing record skips the field
// checks while the caller's loop goes on.
void expectArgumentError(int result, prelix10_error* error, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(result, PRELIX10_FAILED);
    // The record is read through takeError, and the checks below look only at the fields of the
    // returned object.
    const auto copied = takeError(error);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->domain, PRELIX10_ERROR_DOMAIN);
    EXPECT_EQ(copied->code, PRELIX10_ERROR_ARGUMENT);
    EXPECT_FALSE(copied->message.empty());
}

// A handle of each type made and released at once: its pointer is no longer a live handle.
template <typename Handle>
void* releasedHandle() {
    // Made with a null object and released at once. The pointer value is kept and later used as
    // the "released" bad handle for entries of this kind.
    auto* handle = CApi::newHandle<Handle>(nullptr);
    CApi::releaseHandle(handle);
    return handle;
}

class SettingFaceArgumentTest : public ::testing::Test {
  protected:
    // Each test gets a fresh live device and wlan setting built from the same arguments. The null
    // error slot asks for no record, and ASSERT_EQ ends the test if either create fails.
    void SetUp() override {
        ASSERT_EQ(prelix10_setting_device_create(3, "00:11:62:5E:77:01", 0, &liveDevice, nullptr),
                  PRELIX10_OK);
        ASSERT_EQ(prelix10_wlan_setting_create(3, "00:11:62:5E:77:01", 0, &liveWLan, nullptr), PRELIX10_OK);
    }
    // Runs after every test, including the one that first tried wrong-typed releases of these
    // handles.
    void TearDown() override {
        prelix10_setting_device_release(liveDevice);
        prelix10_wlan_setting_release(liveWLan);
    }

    // The handle of another type that the registry must tell apart.
    void* foreignTo(HandleType type) const {
        // Device entries get the live wlan setting; every other kind gets the live device. For
        // example, a wlan entry receives liveDevice and a device entry receives liveWLan, so the
        // pointer is always live but of the wrong type.
        return type == HandleType::device ? static_cast<void*>(liveWLan) : static_cast<void*>(liveDevice);
    }

    prelix10_setting_device* liveDevice = nullptr;
    prelix10_wlan_setting* liveWLan = nullptr;
};

TEST_F(SettingFaceArgumentTest, EveryFunctionRefusesHandlesThatAreNotLiveHandlesOfItsType) {
    // One released pointer per kind, made once and shared by all entries of that kind.
    const std::vector<std::pair<HandleType, void*>> released = {
        {HandleType::printer, releasedHandle<prelix10_printer>()},
        {HandleType::setting, releasedHandle<prelix10_printer_setting>()},
        {HandleType::firmware, releasedHandle<prelix10_printer_setting_firmware>()},
        {HandleType::device, releasedHandle<prelix10_setting_device>()},
        {HandleType::manager, releasedHandle<prelix10_setting_device_discovery_manager>()},
        {HandleType::wlan, releasedHandle<prelix10_wlan_setting>()},
    };
    // A stack address that was never registered as a handle of any type.
    long notAHandle = 0;
    for (const auto& entry : handleEntries()) {
        void* releasedOfType = nullptr;
        // Picks the released pointer whose kind matches the entry. All six kinds are listed above,
        // so no entry is left with a null "released" handle.
        for (const auto& [type, pointer] : released)
            if (type == entry.type) releasedOfType = pointer;
        // Four wrong handles per entry: null, released, live but of another type, and never
        // registered. Each gets its own labelled check.
        const std::pair<const char*, void*> bad[] = {
            {"null", nullptr},
            {"released", releasedOfType},
            {"other type", foreignTo(entry.type)},
            {"unregistered", &notAHandle},
        };
        for (const auto& [label, handle] : bad) {
            prelix10_error* error = nullptr;
            // A fresh error slot per call, so a record left over from an earlier entry cannot
            // satisfy this check.
            const int result = entry.call(handle, &error);
            expectArgumentError(result, error, std::string(entry.name) + " with a " + label + " handle");
            // Without a place for the record the call still fails cleanly.
            EXPECT_EQ(entry.call(handle, nullptr), PRELIX10_FAILED) << entry.name;
        }
    }
    // A completion queued by mistake would have run by now.
    std::this_thread::sleep_for(100ms);
    // The count covers every completion from every entry and every bad handle together. Zero means
    // no failing call queued its callback.
    EXPECT_EQ(unreachable.callCount(), 0);
}

// Release functions given null, an unregistered address or a live handle of another type must
// leave everything as it was. The queries at the end prove that both live handles still answer.
TEST_F(SettingFaceArgumentTest, ReleasingAnythingButAnOwnedHandleDoesNothing) {
    long notAHandle = 0;
    prelix10_printer_setting_release(nullptr);
    prelix10_printer_setting_firmware_release(nullptr);
    prelix10_setting_device_release(nullptr);
    prelix10_setting_device_discovery_manager_release(nullptr);
    prelix10_wlan_setting_release(nullptr);
    // reinterpret_cast is needed because the pointer types are unrelated. Each cast hands a
    // release function a pointer that is not its own type.
    prelix10_printer_setting_release(reinterpret_cast<prelix10_printer_setting*>(&notAHandle));
    prelix10_printer_setting_firmware_release(
        reinterpret_cast<prelix10_printer_setting_firmware*>(liveDevice));
    prelix10_setting_device_discovery_manager_release(
        reinterpret_cast<prelix10_setting_device_discovery_manager*>(liveWLan));
    prelix10_wlan_setting_release(reinterpret_cast<prelix10_wlan_setting*>(liveDevice));
    prelix10_setting_device_release(reinterpret_cast<prelix10_setting_device*>(liveWLan));
    // Both live handles survived the wrong-typed releases.
    int rssi = 0;
    // OK shows that liveDevice still resolves. A device that was only created reports
    // PRELIX10_SETTING_DEVICE_NO_RSSI.
    EXPECT_EQ(prelix10_setting_device_get_ble_rssi(liveDevice, &rssi, nullptr), PRELIX10_OK);
    EXPECT_EQ(rssi, PRELIX10_SETTING_DEVICE_NO_RSSI);
    // has starts at 1, so reading 0 afterwards proves the call wrote the flag.
    int has = 1;
    prelix10_wlan_setting_service_status status{};
    EXPECT_EQ(prelix10_wlan_setting_get_service_status(liveWLan, &has, &status, nullptr), PRELIX10_OK);
    EXPECT_EQ(has, 0);
}

TEST_F(SettingFaceArgumentTest, MissingAndOutOfRangeArgumentsOfLiveHandles) {
    // A firmware object of a printer that is not there: enough for the argument checks.
    auto firmwareObject =
        OrvoPrinterSettingFirmware::create(nullptr, OrvoPrinterInformation(), nullptr, nullptr);
    // A handle the test makes directly from the object. It is released at the end, after every
    // case has run.
    auto* firmware = CApi::newHandle<prelix10_printer_setting_firmware>(firmwareObject);
    auto* manager = static_cast<prelix10_setting_device_discovery_manager*>(nullptr);
    const int ble = 3;
    // Created from a one-element type array holding ble, so the manager cases below work on a live
    // handle.
    ASSERT_EQ(prelix10_setting_device_discovery_manager_create(&ble, 1, &manager, nullptr), PRELIX10_OK);
    int i = 0;
    char* text = nullptr;
    const uint8_t* raw = nullptr;
    size_t size = 0;
    // badMode and badSecurity each differ from the valid kApInfo in one field: wlan_mode 0x33 in
    // one, security_type 6 in the other. A rejection can therefore only come from that field.
    prelix10_ap_info badMode = kApInfo;
    badMode.wlan_mode = 0x33;
    prelix10_ap_info badSecurity = kApInfo;
    badSecurity.security_type = 6;
    // The record the "current description of a bad mode" case passes.
    prelix10_current_wlan_info badInfo{"shop", 0x00, 1, "b", 0, 0, 0, 0, 0};

    // Each case takes only the error slot and closes over live handles by reference, so the
    // handles must outlive the loop below.
    const std::pair<const char*, std::function<int(prelix10_error**)>> cases[] = {
        {"get_firmware without output",
         [&](prelix10_error** e) {
             // Wraps the firmware object in a printer setting and releases its handle before
             // returning. The missing output slot is the only wrong argument.
             auto setting = std::make_shared<OrvoPrinterSetting>(firmwareObject);
             auto* handle = CApi::newHandle<prelix10_printer_setting>(setting);
             const int result = prelix10_printer_setting_get_firmware(handle, nullptr, e);
             prelix10_printer_setting_release(handle);
             return result;
         }},
        {"current_version without output",
         [&](prelix10_error** e) {
             // Firmware cases use the live firmware handle, so only the null output or NULL
             // version string is at fault.
             return prelix10_printer_setting_firmware_get_current_version(firmware, nullptr, e);
         }},
        {"set_current_version to NULL",
         [&](prelix10_error** e) {
             return prelix10_printer_setting_firmware_set_current_version(firmware, nullptr, e);
         }},
        {"latest_version without output",
         [&](prelix10_error** e) {
             return prelix10_printer_setting_firmware_get_latest_version(firmware, nullptr, e);
         }},
        {"is_updatable without output",
         [&](prelix10_error** e) {
             return prelix10_printer_setting_firmware_is_updatable(firmware, nullptr, e);
         }},
        {"device_create without identifier",
         [&](prelix10_error** e) {
             // A valid output with a null identifier: only the identifier is wrong.
             prelix10_setting_device* d = nullptr;
             return prelix10_setting_device_create(3, nullptr, 0, &d, e);
         }},
        {"device_create without output",
         [&](prelix10_error** e) { return prelix10_setting_device_create(3, "A", 0, nullptr, e); }},
        {"open_timeout without output",
         [&](prelix10_error** e) {
             return prelix10_setting_device_get_open_timeout(liveDevice, nullptr, e);
         }},
        {"communication_timeout without output",
         [&](prelix10_error** e) {
             return prelix10_setting_device_get_communication_timeout(liveDevice, nullptr, e);
         }},
        {"ble_rssi without output",
         [&](prelix10_error** e) { return prelix10_setting_device_get_ble_rssi(liveDevice, nullptr, e); }},
        {"is_opened without output",
         [&](prelix10_error** e) { return prelix10_setting_device_is_opened(liveDevice, nullptr, e); }},
        {"description without output",
         [&](prelix10_error** e) { return prelix10_setting_device_get_description(liveDevice, nullptr, e); }},
        {"write of NULL data",
         [&](prelix10_error** e) {
             // NULL data with a length of 3. The call must reject the pointer instead of trying to
             // read three bytes from it.
             return prelix10_setting_device_write(liveDevice, nullptr, 3, 100, Completion::onError, kContext,
                                                  e);
         }},
        {"manager_create of NULL types",
         [&](prelix10_error** e) {
             prelix10_setting_device_discovery_manager* m = nullptr;
             // A NULL type array with a count of 2, and a valid output slot.
             return prelix10_setting_device_discovery_manager_create(nullptr, 2, &m, e);
         }},
        {"manager_create without output",
         [&](prelix10_error** e) {
             return prelix10_setting_device_discovery_manager_create(&ble, 1, nullptr, e);
         }},
        {"discovery_time without output",
         [&](prelix10_error** e) {
             return prelix10_setting_device_discovery_manager_get_discovery_time(manager, nullptr, e);
         }},
        {"is_enabled_find_same_device without output",
         [&](prelix10_error** e) {
             return prelix10_setting_device_discovery_manager_is_enabled_find_same_device(manager, nullptr,
                                                                                          e);
         }},
        {"security raw value of 6",
         [&](prelix10_error** e) { return prelix10_wlan_security_type_raw_value(6, &raw, &size, e); }},
        {"security raw value of -1",
         [&](prelix10_error** e) { return prelix10_wlan_security_type_raw_value(-1, &raw, &size, e); }},
        {"security raw value without output",
         [&](prelix10_error** e) { return prelix10_wlan_security_type_raw_value(1, nullptr, &size, e); }},
        {"security from NULL bytes",
         [&](prelix10_error** e) { return prelix10_wlan_security_type_from_raw_value(nullptr, 1, &i, e); }},
        {"security from bytes without output",
         [&](prelix10_error** e) { return prelix10_wlan_security_type_from_raw_value(raw, 0, nullptr, e); }},
        {"ap_info description of NULL",
         [&](prelix10_error** e) { return prelix10_ap_info_get_description(nullptr, &text, e); }},
        {"ap_info description of a bad mode",
         [&](prelix10_error** e) { return prelix10_ap_info_get_description(&badMode, &text, e); }},
        {"found description of NULL",
         [&](prelix10_error** e) { return prelix10_found_ap_info_get_description(nullptr, &text, e); }},
        {"current description of a bad mode",
         [&](prelix10_error** e) { return prelix10_current_wlan_info_get_description(&badInfo, &text, e); }},
        {"wlan_create without identifier",
         [&](prelix10_error** e) {
             prelix10_wlan_setting* w = nullptr;
             return prelix10_wlan_setting_create(3, nullptr, 0, &w, e);
         }},
        {"wlan_setting_device without output",
         [&](prelix10_error** e) { return prelix10_wlan_setting_get_setting_device(liveWLan, nullptr, e); }},
        {"service_status without status",
         [&](prelix10_error** e) {
             // The flag output is present and only the status output is missing.
             return prelix10_wlan_setting_get_service_status(liveWLan, &i, nullptr, e);
         }},
        {"setup_connection of NULL",
         [&](prelix10_error** e) {
             // Each setup_connection case supplies a completion and context. The pause after the
             // loop confirms none of them is queued.
             return prelix10_wlan_setting_setup_connection(liveWLan, nullptr, Completion::onError, kContext,
                                                           e);
         }},
        {"setup_connection of a bad mode",
         [&](prelix10_error** e) {
             return prelix10_wlan_setting_setup_connection(liveWLan, &badMode, Completion::onError, kContext,
                                                           e);
         }},
        {"setup_connection of a bad security type",
         [&](prelix10_error** e) {
             return prelix10_wlan_setting_setup_connection(liveWLan, &badSecurity, Completion::onError,
                                                           kContext, e);
         }},
    };
    // Each case gets a fresh error slot. Unlike the first test, no case is repeated with a null
    // slot.
    for (const auto& [label, call] : cases) {
        prelix10_error* error = nullptr;
        const int result = call(&error);
        expectArgumentError(result, error, label);
    }
    // Gives any completion a case might have queued, such as from write or setup_connection, time
    // to run before the count is read.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(unreachable.callCount(), 0);
    // Released last because the cases captured manager and firmware by reference.
    prelix10_setting_device_discovery_manager_release(manager);
    prelix10_printer_setting_firmware_release(firmware);
}

}  // namespace
}  // namespace Prelix10::Testing
