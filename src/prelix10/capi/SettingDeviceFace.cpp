// The C face of the setting device.

#include <limits>
#include <optional>
#include <string>

#include "prelix10/capi/CApiSupport.hpp"
#include "prelix10/capi/SettingFaceHandles.hpp"
#include "prelix10/capi/prelix10.h"
#include "prelix10/core/InterfaceType.hpp"
#include "prelix10/core/OrvoConnectionSettings.hpp"
#include "prelix10/wlan/OrvoSettingDevice.hpp"

using namespace Prelix10;
using namespace Prelix10::CApi;

namespace {

// Resolves the handle through checked, which names the argument "device". The reference lives only
// as long as the handle's shared_ptr keeps the device. That is why open, close, write and read
// copy the shared_ptr instead of calling through this.
OrvoSettingDevice& deviceOf(const prelix10_setting_device* handle) {
    return *checked(handle, "device").device;
}

}  // namespace

namespace Prelix10::CApi {

// The connection settings a C caller describes; shared with the wireless LAN face.
OrvoConnectionSettings connectionSettingsFrom(int interfaceType, const char* identifier,
                                              int autoSwitchInterface) {
    // Any number is carried as it is: the open is what refuses an interface it cannot use.
    return OrvoConnectionSettings(static_cast<InterfaceType>(interfaceType),
                                  textFrom(identifier, "identifier"), autoSwitchInterface != 0);
}

}  // namespace Prelix10::CApi

extern "C" {

// *device is set to NULL before anything can fail, so a failed call leaves it NULL rather than
// stale. It is set only after both the device and its handle exist. The interface type is not
// checked here; an unknown number is refused only when the device is opened.
int prelix10_setting_device_create(int interface_type, const char* identifier, int auto_switch_interface,
                                   prelix10_setting_device** device, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(device, "device");
        out = nullptr;
        auto object = OrvoSettingDevice::create(
            connectionSettingsFrom(interface_type, identifier, auto_switch_interface));
        out = newHandle<prelix10_setting_device>(std::move(object));
    });
}

// This also releases the device handles that discovery events hand out, since those are made as
// owned handles for the app.
void prelix10_setting_device_release(prelix10_setting_device* device) {
    releaseHandle(device);
}

// Every output pointer is optional, and a NULL one skips that field. *identifier is cleared first,
// so a bad handle leaves it NULL. The text is made before the two integers are written, so a
// failure in ownedText leaves them untouched. The caller releases the text with
// prelix10_string_release.
int prelix10_setting_device_get_connection_settings(const prelix10_setting_device* device,
                                                    int* interface_type, char** identifier,
                                                    int* auto_switch_interface, prelix10_error** error) {
    return guarded(error, [&] {
        if (identifier != nullptr) *identifier = nullptr;
        const auto settings = deviceOf(device).connectionSettings();
        if (identifier != nullptr) *identifier = ownedText(settings.identifier());
        if (interface_type != nullptr) *interface_type = static_cast<int>(settings.interfaceType());
        if (auto_switch_interface != nullptr) *auto_switch_interface = settings.autoSwitchInterface() ? 1 : 0;
    });
}

int prelix10_setting_device_get_open_timeout(const prelix10_setting_device* device, int* milliseconds,
                                             prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(milliseconds, "milliseconds");
        out = deviceOf(device).openTimeout();
    });
}

// integerWithin refuses anything below 0, so 0 is the smallest timeout accepted. Because the upper
// bound is INT_MAX, the cast back to int loses nothing. For example, -5 is refused under the name
// "milliseconds", and 3000 goes through unchanged.
int prelix10_setting_device_set_open_timeout(prelix10_setting_device* device, int milliseconds,
                                             prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = deviceOf(device);
        object.setOpenTimeout(static_cast<int>(
            integerWithin(milliseconds, 0, std::numeric_limits<int>::max(), "milliseconds")));
    });
}

int prelix10_setting_device_get_communication_timeout(const prelix10_setting_device* device,
                                                      int* milliseconds, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(milliseconds, "milliseconds");
        out = deviceOf(device).communicationTimeout();
    });
}

// The same range as the open timeout: 0 up to INT_MAX, so the narrowing cast cannot change the
// value.
int prelix10_setting_device_set_communication_timeout(prelix10_setting_device* device, int milliseconds,
                                                      prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = deviceOf(device);
        object.setCommunicationTimeout(static_cast<int>(
            integerWithin(milliseconds, 0, std::numeric_limits<int>::max(), "milliseconds")));
    });
}

int prelix10_setting_device_get_ble_rssi(const prelix10_setting_device* device, int* rssi,
                                         prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(rssi, "rssi");
        out = deviceOf(device).bleRssi();
    });
}

int prelix10_setting_device_is_opened(const prelix10_setting_device* device, int* is_opened,
                                      prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(is_opened, "is_opened");
        out = deviceOf(device).isOpened() ? 1 : 0;
    });
}

int prelix10_setting_device_get_information(const prelix10_setting_device* device, int* has_information,
                                            int* model, int* emulation, char** ble_address,
                                            char** ble_device_name, prelix10_error** error) {
    // Owned texts made before a later failure are given back, so that a failed call hands out nothing.
    char* address = nullptr;
    char* name = nullptr;
    // Both text outputs are cleared first inside the lambda, so on failure the caller reads NULL
    // for any text pointer it passed.
    const int result = guarded(error, [&] {
        if (ble_address != nullptr) *ble_address = nullptr;
        if (ble_device_name != nullptr) *ble_device_name = nullptr;
        const auto record = deviceOf(device).informationRecord();
        std::optional<std::string> addressText;
        std::optional<std::string> nameText;
        // The Bluetooth LE block supplies both the address and the name. Without it, the name
        // stays absent and *ble_device_name comes back NULL.
        if (record && record->bluetoothLEInformation) {
            addressText = record->bluetoothLEInformation->address;
            nameText = record->bluetoothLEInformation->deviceName;
        }
        // This is the fallback used only when the LE block gave no address: the connection
        // identifier's Bluetooth LE address.
        if (record && !addressText) addressText = record->connectionIdentifier.bluetoothLeAddress;
        if (ble_address != nullptr && addressText) address = ownedText(*addressText);
        if (ble_device_name != nullptr && nameText) name = ownedText(*nameText);
        // Without a record, model and emulation read 0. The caller must check has_information to
        // tell that case apart from a record whose model is 0.
        if (has_information != nullptr) *has_information = record ? 1 : 0;
        if (model != nullptr) *model = record ? static_cast<int>(record->model) : 0;
        if (emulation != nullptr) *emulation = record ? static_cast<int>(record->emulation) : 0;
    });
    if (result != PRELIX10_OK) {
        prelix10_string_release(address);
        prelix10_string_release(name);
        return result;
    }
    if (ble_address != nullptr) *ble_address = address;
    if (ble_device_name != nullptr) *ble_device_name = name;
    return result;
}

// The output is cleared first, so a bad handle leaves it NULL. On success the caller owns the
// text.
int prelix10_setting_device_get_description(const prelix10_setting_device* device, char** description,
                                            prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(description, "description");
        out = nullptr;
        out = ownedText(deviceOf(device).description());
    });
}

// The copied shared_ptr keeps the device alive at least until open returns, even if another thread
// releases the handle meanwhile.
int prelix10_setting_device_open(prelix10_setting_device* device, prelix10_completion completion,
                                 void* context, prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(device, "device").device;
        object->open(errorCompletion(completion, context));
    });
}

// A NULL completion is allowed: close still runs, and nothing is reported when it ends.
int prelix10_setting_device_close(prelix10_setting_device* device, prelix10_void_completion completion,
                                  void* context, prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(device, "device").device;
        object->close([completion, context] {
            if (completion != nullptr) callOut([&] { completion(context); });
        });
    });
}

// The handle is checked before the data, so a bad handle is reported first. The data pointer may
// be NULL only when size is 0. For example, NULL with size 4 is refused, and NULL with size 0
// sends an empty block. The bytes are copied, so the caller's buffer need not outlive this call.
// The timeout check's return value is discarded; only its refusal matters.
int prelix10_setting_device_write(prelix10_setting_device* device, const uint8_t* data, size_t size,
                                  int timeout, prelix10_completion completion, void* context,
                                  prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(device, "device").device;
        if (data == nullptr && size != 0) throw argumentError("Invalid argument: data.");
        integerWithin(timeout, 0, std::numeric_limits<int>::max(), "timeout");
        ByteBlock bytes;
        if (size != 0) bytes.assign(data, data + size);
        object->write(std::move(bytes), timeout, errorCompletion(completion, context));
    });
}

// The size is passed to read as given.
int prelix10_setting_device_read(prelix10_setting_device* device, int size,
                                 prelix10_bytes_completion completion, void* context,
                                 prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(device, "device").device;
        object->read(size, [completion, context](std::optional<ByteBlock> bytes,
                                                 std::optional<Prelix10Error> failure) {
            if (completion == nullptr) return;
            // A result with neither bytes nor an error is reported as an unknown error. If both
            // are present, the error wins. Either way, data reaches the callback only when there
            // is no error.
            if (!bytes && !failure)
                failure = Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
            const BorrowedError borrowed(failure);
            // An empty block is still a block: its pointer is not NULL.
            static const std::uint8_t kEmpty = 0;
            const std::uint8_t* pointer = nullptr;
            std::size_t length = 0;
            if (!failure) {
                // kEmpty is static, so the pointer stays valid through the callback. With a length
                // of 0 it is never read.
                pointer = bytes->empty() ? &kEmpty : bytes->data();
                length = bytes->size();
            }
            // The data pointer is valid only during the callback, because the block belongs to
            // this lambda's parameter.
            callOut([&] { completion(context, pointer, length, borrowed.get()); });
        });
    });
}

}  // extern "C"
