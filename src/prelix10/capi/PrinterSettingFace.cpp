// The C face of the printer-setting object and its firmware object.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "prelix10/capi/CApiHandles.hpp"
#include "prelix10/capi/CApiSupport.hpp"
#include "prelix10/capi/SettingFaceHandles.hpp"
#include "prelix10/capi/SizedTables.hpp"
#include "prelix10/capi/prelix10.h"
#include "prelix10/core/PrivateFileManager.hpp"
#include "prelix10/setting/CloudFirmwareFunction.hpp"
#include "prelix10/setting/OrvoPrinterSetting.hpp"

using namespace Prelix10;
using namespace Prelix10::CApi;

namespace {

using FirmwareHandle = prelix10_printer_setting_firmware;

// The app's table of update events behind the native delegate; fixed when made. Once retired, no event of
// it starts (see CallbackTable for the wait and the release of the table's context).
class FirmwareDelegateTable final : public FirmwareUpdateDelegate, public RetirableTable {
  public:
    // The app's table is copied and checked by delegateTableFrom, so a table that fails the check
    // throws before this object is usable.
    explicit FirmwareDelegateTable(const prelix10_firmware_update_delegate& given) {
        const auto copy = delegateTableFrom(given, "prelix10_firmware_update_delegate");
        auto none = table_.store(&copy);
    }
    // Retiring again in the destructor stops events even when the table is dropped without
    // retireTable being called.
    ~FirmwareDelegateTable() override { retire(); }

    // Swapping in null stops new events from starting, and the table taken out is handed to
    // settle.
    void retire() noexcept override { table_.settle(table_.store(nullptr)); }

    // Each event skips an entry the app left null and lends the firmware as a handle that lives
    // only for the call.
    void firmwareUpdateProgress(OrvoPrinterSettingFirmware& firmware, FirmwareUpdateStep step) override {
        table_.invoke([&](const prelix10_firmware_update_delegate& t) {
            if (t.firmware_update_progress == nullptr) return;
            // shared_from_this needs the firmware to be owned by a shared_ptr; otherwise it throws
            // bad_weak_ptr.
            LentHandle<FirmwareHandle> lent(firmware.shared_from_this());
            t.firmware_update_progress(t.context, lent.get(), static_cast<int>(step));
        });
    }
    void firmwareUpdateTransmitComplete(OrvoPrinterSettingFirmware& firmware) override {
        table_.invoke([&](const prelix10_firmware_update_delegate& t) {
            if (t.firmware_update_transmit_complete == nullptr) return;
            LentHandle<FirmwareHandle> lent(firmware.shared_from_this());
            t.firmware_update_transmit_complete(t.context, lent.get());
        });
    }
    void firmwareUpdate(OrvoPrinterSettingFirmware& firmware, const Prelix10Error& errorDidOccur) override {
        table_.invoke([&](const prelix10_firmware_update_delegate& t) {
            if (t.firmware_update_error_did_occur == nullptr) return;
            LentHandle<FirmwareHandle> lent(firmware.shared_from_this());
            // The error is lent the same way, so the app must not keep its pointer after the call.
            const BorrowedError borrowed(errorDidOccur);
            t.firmware_update_error_did_occur(t.context, lent.get(), borrowed.get());
        });
    }

  private:
    // Holds the app's table until retire stores null into it.
    CallbackTable<prelix10_firmware_update_delegate> table_;
};

// The handle is validated by checked before its firmware pointer is dereferenced.
OrvoPrinterSettingFirmware& firmwareOf(const FirmwareHandle* handle) {
    return *checked(handle, "firmware").firmware;
}

}  // namespace

extern "C" {

int prelix10_printer_get_setting(const struct prelix10_printer* printer, prelix10_printer_setting** setting,
                                 prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(setting, "setting");
        // Cleared first, so a printer with no setting object yields success with setting null.
        out = nullptr;
        auto object = printerOf(printer).setting();
        if (object) out = newHandle<prelix10_printer_setting>(std::move(object));
    });
}

void prelix10_printer_setting_release(prelix10_printer_setting* setting) {
    releaseHandle(setting);
}

int prelix10_printer_setting_get_firmware(const prelix10_printer_setting* setting,
                                          prelix10_printer_setting_firmware** firmware,
                                          prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(firmware, "firmware");
        out = nullptr;
        // A setting without a firmware object leaves firmware null and still succeeds.
        const auto& object = checked(setting, "setting").setting->firmware();
        if (object) out = newHandle<FirmwareHandle>(object);
    });
}

void prelix10_printer_setting_firmware_release(prelix10_printer_setting_firmware* firmware) {
    const auto object = lookup(firmware);
    // A handle that is unknown or borrowed (lent during an event) is left alone, so releasing a
    // lent handle inside a callback does nothing.
    if (!object || object->borrowed) return;
    std::shared_ptr<FirmwareUpdateDelegate> previous;
    try {
        std::lock_guard guard(object->delegateMutex);
        // The delegate is taken out under the lock, but the wait in retireTable runs after the
        // lock is released, so delegateMutex is not held while a running event finishes.
        previous = std::exchange(object->delegate, nullptr);
    } catch (...) {
        // No memory for the lock's record of its owner: the handle's own end retires the table.
    }
    retireTable(previous);
    releaseHandle(firmware);
}

int prelix10_printer_setting_firmware_get_current_version(const prelix10_printer_setting_firmware* firmware,
                                                          char** version, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(version, "version");
        out = nullptr;
        // The version text is handed out through ownedText.
        out = ownedText(firmwareOf(firmware).currentVersion());
    });
}

int prelix10_printer_setting_firmware_set_current_version(prelix10_printer_setting_firmware* firmware,
                                                          const char* version, prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = firmwareOf(firmware);
        // A null version is refused here, whereas the latest-version setter takes null as clearing
        // the value.
        if (version == nullptr) throw argumentError("Invalid argument: version.");
        object.setCurrentVersion(version);
    });
}

int prelix10_printer_setting_firmware_get_latest_version(const prelix10_printer_setting_firmware* firmware,
                                                         char** version, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(version, "version");
        out = nullptr;
        const auto latest = firmwareOf(firmware).latestVersion();
        if (latest) out = ownedText(*latest);
    });
}

int prelix10_printer_setting_firmware_set_latest_version(prelix10_printer_setting_firmware* firmware,
                                                         const char* version, prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = firmwareOf(firmware);
        // Null clears the latest version.
        object.setLatestVersion(version == nullptr ? std::nullopt : std::optional<std::string>(version));
    });
}

int prelix10_printer_setting_firmware_is_updatable(const prelix10_printer_setting_firmware* firmware,
                                                   int* is_updatable, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(is_updatable, "is_updatable");
        // The out-parameter is checked before the firmware, and the bool is reported as 1 or 0.
        out = firmwareOf(firmware).isUpdatable() ? 1 : 0;
    });
}

int prelix10_printer_setting_firmware_set_update_delegate(prelix10_printer_setting_firmware* firmware,
                                                          const prelix10_firmware_update_delegate* delegate,
                                                          prelix10_error** error) {
    return guarded(error, [&] {
        auto& handle = checked(firmware, "firmware");
        // The new table is built before the lock, so a rejected app table throws with no state
        // changed; a null delegate removes the table.
        std::shared_ptr<FirmwareUpdateDelegate> table;
        if (delegate != nullptr) table = std::make_shared<FirmwareDelegateTable>(*delegate);
        std::shared_ptr<FirmwareUpdateDelegate> previous, inForce;
        {
            std::lock_guard guard(handle.delegateMutex);
            // The table in force may have been set through another handle of the object (the lent
            // handle of an event sets through its own).
            inForce = handle.firmware->updateDelegate().lock();
            // The native object and the handle are updated under one lock so the two agree on the
            // table in force.
            handle.firmware->setUpdateDelegate(table);
            previous = std::exchange(handle.delegate, table);
        }
        // An event of the previous table that is under way on another thread is waited for (see
        // CallbackTable::settle).
        retireTable(previous);
        // When the table in force came from another handle, both tables are retired; when they are
        // the same, it is retired only once.
        if (inForce != previous) retireTable(inForce);
    });
}

int prelix10_printer_setting_firmware_read_current_version(prelix10_printer_setting_firmware* firmware,
                                                           prelix10_string_completion completion,
                                                           void* context, prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(firmware, "firmware").firmware;
        object->getCurrentVersion(
            [completion, context](std::optional<std::string> version, std::optional<Prelix10Error> failure) {
                // With no completion the result is dropped.
                if (completion == nullptr) return;
                // A reply that has neither a version nor a failure is reported as an unknown
                // error, so version is dereferenced only when no failure is set.
                if (!version && !failure)
                    failure = Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
                const BorrowedError borrowed(failure);
                // text points into the lambda's own copy of the version and is valid only during
                // the completion call.
                const char* text = failure ? nullptr : version->c_str();
                callOut([&] { completion(context, text, borrowed.get()); });
            });
    });
}

int prelix10_printer_setting_firmware_check_versions(prelix10_printer_setting_firmware* firmware,
                                                     prelix10_completion completion, void* context,
                                                     prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(firmware, "firmware").firmware;
        // errorCompletion turns the C completion and context into the callback that checkVersions
        // expects.
        object->checkVersions(errorCompletion(completion, context));
    });
}

int prelix10_printer_setting_firmware_update(prelix10_printer_setting_firmware* firmware,
                                             prelix10_completion completion, void* context,
                                             prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(firmware, "firmware").firmware;
        // The update reports only through the completion, adapted in the same way as for
        // checkVersions.
        object->update(errorCompletion(completion, context));
    });
}

int prelix10_firmware_cloud_set_service_url(const char* url, prelix10_error** error) {
    return guarded(error, [&] {
        const std::string text = url == nullptr ? std::string() : std::string(url);
        if (!text.empty() && (text.rfind("https://", 0) != 0 || text.size() == 8 || text.back() == '/'))
            throw argumentError("Invalid argument: url.");
        // The whole configuration is read, changed and written back, so its other fields, such as
        // https.caFile, are kept.
        auto configuration = CloudFirmwareFunction::configuration();
        configuration.baseUrl = text;
        CloudFirmwareFunction::setConfiguration(std::move(configuration));
    });
}

int prelix10_firmware_cloud_get_service_url(char** url, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(url, "url");
        out = nullptr;
        // The URL is returned as stored; an empty base URL comes back as empty text.
        out = ownedText(CloudFirmwareFunction::configuration().baseUrl);
    });
}

int prelix10_firmware_cloud_set_ca_file(const char* path, prelix10_error** error) {
    return guarded(error, [&] {
        auto configuration = CloudFirmwareFunction::configuration();
        // A null path is stored as empty text, with no check on the path itself.
        configuration.https.caFile = path == nullptr ? std::string() : std::string(path);
        CloudFirmwareFunction::setConfiguration(std::move(configuration));
    });
}

int prelix10_firmware_cloud_set_diagnostic_upload(int enabled, prelix10_error** error) {
    return guarded(error, [&] {
        // Only 0 and 1 are accepted; any other value, such as 2, is refused.
        if (enabled != 0 && enabled != 1) throw argumentError("Invalid argument: enabled.");
        Prelix10DiagInfoUpload::shared().setIsEnabled(enabled == 1);
    });
}

int prelix10_firmware_cloud_get_diagnostic_upload(int* enabled, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(enabled, "enabled");
        // The setting is reported as 1 or 0.
        out = Prelix10DiagInfoUpload::shared().isEnabled() ? 1 : 0;
    });
}

}  // extern "C"
