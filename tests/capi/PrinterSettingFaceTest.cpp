// The printer-setting and firmware faces against the virtual printer on loopback and the local cloud service.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capi/SettingFaceCallbacks.hpp"
#include "prelix10/capi/CApiHandles.hpp"
#include "prelix10/capi/prelix10.h"
#include "prelix10/core/PrivateFileManager.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/setting/CloudFirmwareFunction.hpp"
#include "prelix10/setting/FirmwareUpdater.hpp"
#include "support/FirmwareCloudEnvironment.hpp"
#include "support/LocalCloudServer.hpp"
#include "support/LoopbackLan.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterFirmware.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

namespace Prelix10::Testing {
namespace {

using namespace std::chrono_literals;
using Prelix10Test::LocalCloudServer;
using Strings = std::vector<std::string>;

// The update events as text, in order; what a test asks of them runs inside the event.
struct UpdateEvents {
    // The mutex guards events, because update events arrive on a thread other than the test's.
    std::mutex mutex;
    Strings events;
    // onProgress, when set, runs inside the progress event with the firmware handle that event
    // lends, so a test can act from within the event.
    std::function<void(prelix10_printer_setting_firmware* lent)> onProgress;

    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    Strings recorded() {
        std::lock_guard lock(mutex);
        return events;
    }

    // The table points at this UpdateEvents through its context. Its three entries turn each event
    // into one line of text, noting when the firmware or the error record is missing.
    static prelix10_firmware_update_delegate table(void* context) {
        prelix10_firmware_update_delegate table{};
        table.size = sizeof(table);
        table.context = context;
        table.firmware_update_progress = [](void* context, prelix10_printer_setting_firmware* firmware,
                                            int step) {
            auto* self = static_cast<UpdateEvents*>(context);
            self->add(firmware == nullptr ? "progress without firmware" : "progress " + std::to_string(step));
            if (self->onProgress) self->onProgress(firmware);
        };
        table.firmware_update_transmit_complete = [](void* context,
                                                     prelix10_printer_setting_firmware* firmware) {
            static_cast<UpdateEvents*>(context)->add(firmware == nullptr ? "complete without firmware"
                                                                         : "complete");
        };
        // The error record is only lent to the event, so its message is taken through copyError
        // inside the event itself.
        table.firmware_update_error_did_occur = [](void* context, prelix10_printer_setting_firmware*,
                                                   const prelix10_error* error) {
            const auto copied = copyError(error);
            static_cast<UpdateEvents*>(context)->add(copied ? "error: " + copied->message
                                                            : "error without record");
        };
        return table;
    }
};

class PrinterSettingFaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The cloud offers version 1.1, while the virtual printer below reports 1.0, so a version
        // check finds an update and an update installs 1.1.
        cloud.setFirmwareList({{"Ginor67TK", "pw", "main", "1.1", "0.1"}});
        cloud.setFirmwareImage(makeVirtualFirmwareImage("1.1", 5000));

        // The firmware, spooler, server and discovery parts all work on the one engine, which must
        // outlive them.
        VirtualPrinterConfig config;
        config.firmwareText = "Ginor-67TKVer1.0";
        config.mountedInterfacesText = "ETHERNET,USB-C,USB-C-I";
        engine = std::make_unique<VirtualPrinterEngine>(config);
        firmwarePart = std::make_unique<VirtualPrinterFirmware>(*engine);
        spooler = std::make_unique<VirtualPrinterSpooler>(*engine);
        spooler->setDocument(
            0x23,
            R"({"title":"orvo_configuration","version":"2.1","configurations":[{"device_name":"main"}]})");
        server = std::make_unique<VirtualPrinterServer>(*engine);
        DiscoveryIdentity identity;
        identity.deviceModel = "Ginor65 (ORV-001)";
        responder = std::make_unique<VirtualPrinterDiscovery>(std::vector<DiscoveryIdentity>{identity});
        // The loopback LAN routes the printer's traffic to the server's data and status ports and
        // the discovery responder's port.
        lan = std::make_unique<LoopbackLan>(server->dataPort(), server->statusPort(), responder->port());
        // The printer is made through the C++ API with auto-switch off, and the C handle wraps
        // that same shared printer, so tests can use either face on one object.
        printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
        printer->setOpenTimeout(5000);
        printerHandle = CApi::newHandle<prelix10_printer>(printer);
    }
    // The handle and the test's printer go first; the virtual parts follow in the reverse of the
    // order they were built, with the engine last because the others refer to it.
    void TearDown() override {
        CApi::releaseHandle(printerHandle);
        printer.reset();
        lan.reset();
        responder.reset();
        server.reset();
        spooler.reset();
        firmwarePart.reset();
        engine.reset();
    }

    // The firmware handle of the opened printer, through the C face.
    prelix10_printer_setting_firmware* openedFirmware() {
        // The open goes through the C++ face and is waited for, so the setting exists before the C
        // face asks for it.
        printer->open().get();
        return firmwareHandle();
    }
    // The setting handle is released once the firmware handle has been taken from it: the firmware
    // handle stands on its own. Null comes back when the printer has no setting yet.
    prelix10_printer_setting_firmware* firmwareHandle() {
        prelix10_printer_setting* setting = nullptr;
        EXPECT_EQ(prelix10_printer_get_setting(printerHandle, &setting, nullptr), PRELIX10_OK);
        if (setting == nullptr) return nullptr;
        prelix10_printer_setting_firmware* firmware = nullptr;
        EXPECT_EQ(prelix10_printer_setting_get_firmware(setting, &firmware, nullptr), PRELIX10_OK);
        prelix10_printer_setting_release(setting);
        return firmware;
    }

    // The returned string is owned by the caller: it is copied into a std::string and released. A
    // null string becomes nullopt.
    static std::optional<std::string> ownedText(int result, char* text) {
        EXPECT_EQ(result, PRELIX10_OK);
        if (text == nullptr) return std::nullopt;
        std::string out(text);
        prelix10_string_release(text);
        return out;
    }
    static std::optional<std::string> currentVersion(const prelix10_printer_setting_firmware* firmware) {
        char* text = nullptr;
        const int result = prelix10_printer_setting_firmware_get_current_version(firmware, &text, nullptr);
        return ownedText(result, text);
    }
    static std::optional<std::string> latestVersion(const prelix10_printer_setting_firmware* firmware) {
        char* text = nullptr;
        const int result = prelix10_printer_setting_firmware_get_latest_version(firmware, &text, nullptr);
        return ownedText(result, text);
    }

    LocalCloudServer cloud;
    Prelix10Test::FirmwareCloudEnvironment firmwareCloud{cloud};
    std::unique_ptr<VirtualPrinterEngine> engine;
    std::unique_ptr<VirtualPrinterFirmware> firmwarePart;
    std::unique_ptr<VirtualPrinterSpooler> spooler;
    std::unique_ptr<VirtualPrinterServer> server;
    std::unique_ptr<VirtualPrinterDiscovery> responder;
    std::unique_ptr<LoopbackLan> lan;
    std::shared_ptr<OrvoPrinter> printer;
    prelix10_printer* printerHandle = nullptr;
};

TEST_F(PrinterSettingFaceTest, VersionCheckThenUpdateWithItsEventsThroughTheCFace) {
    auto* firmware = openedFirmware();
    ASSERT_NE(firmware, nullptr);
    int updatable = 0;
    ASSERT_EQ(prelix10_printer_setting_firmware_is_updatable(firmware, &updatable, nullptr), PRELIX10_OK);
    EXPECT_EQ(updatable, 1);
    // Before any check, the latest version is unknown.
    EXPECT_EQ(latestVersion(firmware), std::nullopt);

    UpdateEvents events;
    // The firmware an event lends is the same object; the receiver's release of it does nothing.
    events.onProgress = [&](prelix10_printer_setting_firmware* lent) {
        prelix10_printer_setting_firmware_release(lent);
        int lentUpdatable = 0;
        // The call on the lent pointer, made right after releasing it, must still succeed: the
        // release of a lent handle does nothing.
        EXPECT_EQ(prelix10_printer_setting_firmware_is_updatable(lent, &lentUpdatable, nullptr), PRELIX10_OK);
    };
    const auto table = UpdateEvents::table(&events);
    ASSERT_EQ(prelix10_printer_setting_firmware_set_update_delegate(firmware, &table, nullptr), PRELIX10_OK);

    Completion check;
    ASSERT_EQ(
        prelix10_printer_setting_firmware_check_versions(firmware, Completion::onError, &check, nullptr),
        PRELIX10_OK);
    ASSERT_TRUE(check.wait());
    // A successful check leaves the current version as the printer reported it and the latest as
    // the cloud listed it.
    EXPECT_EQ(check.error, std::nullopt);
    EXPECT_EQ(currentVersion(firmware), "1.0");
    EXPECT_EQ(latestVersion(firmware), "1.1");

    Completion update;
    ASSERT_EQ(prelix10_printer_setting_firmware_update(firmware, Completion::onError, &update, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(update.wait());
    EXPECT_EQ(update.error, std::nullopt);
    // A successful update raises progress steps 0 and 1 and then complete, in that order, with no
    // error event.
    EXPECT_EQ(events.recorded(), (Strings{"progress 0", "progress 1", "complete"}));
    // The virtual printer installed exactly the one image the cloud offered.
    EXPECT_EQ(firmwarePart->installedVersions(), Strings{"1.1"});

    Completion read;
    ASSERT_EQ(
        prelix10_printer_setting_firmware_read_current_version(firmware, Completion::onText, &read, nullptr),
        PRELIX10_OK);
    ASSERT_TRUE(read.wait());
    // After the update, reading the version from the printer gives 1.1, and the completion runs
    // once with text and no error.
    EXPECT_EQ(read.text, "1.1");
    EXPECT_EQ(read.error, std::nullopt);
    EXPECT_EQ(read.callCount(), 1);

    // The two versions are the app's to change.
    ASSERT_EQ(prelix10_printer_setting_firmware_set_current_version(firmware, "0.1", nullptr), PRELIX10_OK);
    // Setting NULL clears the stored latest version, so the getter gives nothing.
    ASSERT_EQ(prelix10_printer_setting_firmware_set_latest_version(firmware, nullptr, nullptr), PRELIX10_OK);
    EXPECT_EQ(currentVersion(firmware), "0.1");
    EXPECT_EQ(latestVersion(firmware), std::nullopt);
    prelix10_printer_setting_firmware_release(firmware);
}

TEST_F(PrinterSettingFaceTest, AFailedDownloadReachesTheErrorEventAndTheCompletionAsOneRecord) {
    auto* firmware = openedFirmware();
    ASSERT_NE(firmware, nullptr);
    UpdateEvents events;
    const auto table = UpdateEvents::table(&events);
    ASSERT_EQ(prelix10_printer_setting_firmware_set_update_delegate(firmware, &table, nullptr), PRELIX10_OK);
    Completion check;
    ASSERT_EQ(
        prelix10_printer_setting_firmware_check_versions(firmware, Completion::onError, &check, nullptr),
        PRELIX10_OK);
    ASSERT_TRUE(check.wait());
    ASSERT_EQ(check.error, std::nullopt);

    // From here the cloud answers 404, so the download fails after the update has started.
    cloud.setFault(LocalCloudServer::Fault::status404);
    Completion update;
    ASSERT_EQ(prelix10_printer_setting_firmware_update(firmware, Completion::onError, &update, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(update.wait());
    ASSERT_TRUE(update.error);
    EXPECT_EQ(update.error->domain, "Prelix10.PRELIX10Error");
    EXPECT_EQ(update.error->code, PRELIX10_ERROR_SERVER_COMMUNICATION);
    EXPECT_EQ(update.error->message, "The requested url may be incorrect.");
    // The 404 shows up as a server-communication error with a detail code, and only the detail
    // code key.
    EXPECT_EQ(update.error->detailCode, 8001);
    EXPECT_EQ(update.error->keys, Strings{PRELIX10_ERROR_DETAIL_ERROR_CODE_KEY});
    // The error event and the completion see the same message; only step 0 was raised, and no
    // "complete".
    EXPECT_EQ(events.recorded(), (Strings{"progress 0", "error: The requested url may be incorrect."}));

    // Released, the handle takes its events with it: the next update, through another handle, tells nobody.
    prelix10_printer_setting_firmware_release(firmware);
    cloud.setFault(LocalCloudServer::Fault::none);
    auto* other = firmwareHandle();
    ASSERT_NE(other, nullptr);
    Completion again;
    ASSERT_EQ(prelix10_printer_setting_firmware_update(other, Completion::onError, &again, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(again.error, std::nullopt);
    // Still two events: the released handle's table heard nothing of this update.
    EXPECT_EQ(events.recorded().size(), 2u);
    prelix10_printer_setting_firmware_release(other);
}

TEST_F(PrinterSettingFaceTest, ACompletionMayStartTheNextOperationAndReleaseEveryHandle) {
    auto* firmware = openedFirmware();
    ASSERT_NE(firmware, nullptr);
    UpdateEvents events;
    // The table is cleared from inside its first event: nothing after it is heard.
    events.onProgress = [&](prelix10_printer_setting_firmware* lent) {
        // The clear is made on the lent handle from inside step 0, which leaves "progress 0" as
        // the only event recorded.
        EXPECT_EQ(prelix10_printer_setting_firmware_set_update_delegate(lent, nullptr, nullptr), PRELIX10_OK);
    };
    const auto table = UpdateEvents::table(&events);
    ASSERT_EQ(prelix10_printer_setting_firmware_set_update_delegate(firmware, &table, nullptr), PRELIX10_OK);

    Completion update;
    // The update's completion releases the handle it ran through.
    update.then = [&] { prelix10_printer_setting_firmware_release(firmware); };
    Completion check;
    // This runs inside the check's completion.
    check.then = [&] {
        // On the printer's queue, under its lock: the update is queued behind this completion, not run in it.
        EXPECT_EQ(prelix10_printer_setting_firmware_update(firmware, Completion::onError, &update, nullptr),
                  PRELIX10_OK);
        // The app's last hold on the printer goes too: the queued update keeps it until it has run.
        CApi::releaseHandle(printerHandle);
        printerHandle = nullptr;
        // With the C handle and the test's shared pointer gone, only the queued update still holds
        // the printer.
        printer.reset();
    };
    ASSERT_EQ(
        prelix10_printer_setting_firmware_check_versions(firmware, Completion::onError, &check, nullptr),
        PRELIX10_OK);
    ASSERT_TRUE(check.wait());
    ASSERT_TRUE(update.wait());
    EXPECT_EQ(update.error, std::nullopt);
    // The update must still run to success, complete exactly once and install 1.1, although the
    // printer lost its last outside holder before it ran.
    EXPECT_EQ(update.callCount(), 1);
    EXPECT_EQ(events.recorded(), Strings{"progress 0"});
    EXPECT_EQ(firmwarePart->installedVersions(), Strings{"1.1"});
}

TEST_F(PrinterSettingFaceTest, NoSettingBeforeTheFirstOpenAndNotOpenedOnceThePrinterIsGone) {
    // The out-pointer is preset to a non-null address, so reading back nullptr proves no setting
    // exists before the first open.
    prelix10_printer_setting* setting = reinterpret_cast<prelix10_printer_setting*>(this);
    ASSERT_EQ(prelix10_printer_get_setting(printerHandle, &setting, nullptr), PRELIX10_OK);
    EXPECT_EQ(setting, nullptr);

    auto* firmware = openedFirmware();
    ASSERT_NE(firmware, nullptr);
    // The weak pointer shows when the printer object is really destroyed; the loop waits up to 200
    // × 5 ms, about 1 s, for that.
    std::weak_ptr<OrvoPrinter> gone = printer;
    CApi::releaseHandle(printerHandle);
    printerHandle = nullptr;
    printer.reset();
    for (int i = 0; i < 200 && !gone.expired(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(gone.expired());
    Completion read;
    // The firmware handle outlives its printer: the read still completes, with "Not opened." and
    // no text.
    ASSERT_EQ(
        prelix10_printer_setting_firmware_read_current_version(firmware, Completion::onText, &read, nullptr),
        PRELIX10_OK);
    ASSERT_TRUE(read.wait(5s));
    EXPECT_EQ(read.text, std::nullopt);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->code, PRELIX10_ERROR_INVALID_OPERATION);
    EXPECT_EQ(read.error->message, "Not opened.");
    prelix10_printer_setting_firmware_release(firmware);
}

// Once a clear or a release of the firmware handle returns, no event of the old table runs any more: the
// application may free the table's context straight after.
TEST_F(PrinterSettingFaceTest, ClearAndReleaseWaitForAnEventUnderWay) {
    // The clear is tried first, then the release. Each round closes and reopens the printer, so
    // both start from a fresh open and a fresh firmware handle.
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "clear");
        printer->close().get();
        auto* firmware = openedFirmware();
        ASSERT_NE(firmware, nullptr);
        // The events live on the heap so they can be freed right after the clear or release, as an
        // application would free the table's context.
        auto events = std::make_unique<UpdateEvents>();
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
        // Only the first progress event sleeps for 300 ms and then sets left; later events see
        // entered already set and return at once.
        events->onProgress = [&](prelix10_printer_setting_firmware*) {
            if (entered.exchange(true)) return;
            std::this_thread::sleep_for(300ms);
            left = true;
        };
        const auto table = UpdateEvents::table(events.get());
        ASSERT_EQ(prelix10_printer_setting_firmware_set_update_delegate(firmware, &table, nullptr),
                  PRELIX10_OK);
        Completion update;
        ASSERT_EQ(prelix10_printer_setting_firmware_update(firmware, Completion::onError, &update, nullptr),
                  PRELIX10_OK);
        // The clear or release is made only once the first event is known to be running.
        for (int i = 0; i < 1000 && !entered; ++i) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(entered);
        if (release) {
            prelix10_printer_setting_firmware_release(firmware);
        } else {
            ASSERT_EQ(prelix10_printer_setting_firmware_set_update_delegate(firmware, nullptr, nullptr),
                      PRELIX10_OK);
        }
        // left is already true when the clear or release returns, which shows it waited for the
        // 300 ms event to finish.
        EXPECT_TRUE(left);
        // Freed as an application would; an event that still ran would touch freed memory.
        events.reset();
        ASSERT_TRUE(update.wait());
        // In the clear case the handle is still the test's, so it is released here, after the
        // update has completed.
        if (!release) prelix10_printer_setting_firmware_release(firmware);
    }
}

}  // namespace
}  // namespace Prelix10::Testing
