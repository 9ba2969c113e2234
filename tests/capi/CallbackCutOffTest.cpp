// prelix10_callbacks_cut_off, which an interpreter calls as it finalises: from then on no completion and no
// delegate event of the process calls out, while the operations under way still end inside the library.
// The cut is for good, so the case runs in a child process; a callback that runs after the cut ends the
// child with a code of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>

#include "CApiTestSupport.hpp"
#include "prelix10/capi/CApiHandles.hpp"
#include "prelix10/capi/SettingFaceHandles.hpp"
#include "prelix10/printer/PollingMonitor.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

constexpr unsigned kChildBoundSeconds = 30;

std::atomic<bool> cut{false};
Report ready;

// Waits (bounded) until the monitors have run a few more polls.
bool waitForPolls(int count) {
    const auto start = PollingMonitor::passesRun();
    for (int i = 0; i < 1000; ++i) {
        if (PollingMonitor::passesRun() >= start + static_cast<std::uint64_t>(count)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class CallbackCutOff : public VirtualPrinterFixture {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        VirtualPrinterFixture::SetUp();
    }
};

}  // namespace

TEST_F(CallbackCutOff, NoCallbackRunsAfterTheCutAndOperationsStillEnd) {
    EXPECT_EXIT(
        {
            alarm(kChildBoundSeconds);
            prelix10_printer* printer = makePrinter();
            prelix10_printer_delegate table{};
            table.size = sizeof table;
            table.printer_is_ready = [](void*, prelix10_printer*) {
                if (cut.load()) std::_Exit(8);
                ready.finish();
            };
            table.printer_is_cover_open = [](void*, prelix10_printer*) { std::_Exit(8); };
            prelix10_printer_set_printer_delegate(printer, &table, nullptr);
            Report opened;
            prelix10_printer_open(printer, Report::onError, &opened, nullptr);
            if (!opened.wait(10s) || opened.hadError || !ready.wait(10s)) std::_Exit(3);
            // An open that outlasts main: the library's exit ends it, and its completion is not called.
            prelix10_printer* absent = nullptr;
            prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.77", 0, &absent, nullptr);
            prelix10_printer_set_timeout(absent, PRELIX10_TIMEOUT_OPEN, 20000, nullptr);
            prelix10_printer_open(
                absent, [](void*, const prelix10_error*) { std::_Exit(9); }, nullptr, nullptr);

            prelix10_callbacks_cut_off();
            prelix10_callbacks_cut_off();  // once or twice alike
            cut.store(true);
            // The monitor goes on polling and sees the cover open; the event is not called.
            engine->update([](PrinterState& s) { s.coverOpen = true; });
            if (!waitForPolls(3)) std::_Exit(4);
            // Calls are still taken, and their operations run to their ends without calling out.
            if (prelix10_printer_read_status(
                    printer, [](void*, const prelix10_status*, const prelix10_error*) { std::_Exit(7); },
                    nullptr, nullptr) != PRELIX10_OK ||
                prelix10_printer_close(
                    printer, [](void*) { std::_Exit(6); }, nullptr, nullptr) != PRELIX10_OK)
                std::_Exit(5);
            // A native call queued behind them ends once they have: the printer was closed.
            const auto native = CApi::lookup(printer)->printer;
            auto closed = native->close();
            if (closed.wait_for(20s) != std::future_status::ready || native->isOpened()) std::_Exit(10);
            prelix10_printer_release(printer);
            // The child's exit never reaches TearDown: it ends the virtual printer it used (and that
            // printer's connection threads) itself.
            server.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A device the setting-device discovery finds after the cut is handed to nobody, so no handle is made for
// it: the next handle id shows whether one was.
TEST_F(CallbackCutOff, AFoundSettingDeviceRegistersNoHandleAfterTheCut) {
    EXPECT_EXIT(
        {
            alarm(kChildBoundSeconds);
            const int ble = PRELIX10_INTERFACE_BLUETOOTH_LE;
            prelix10_setting_device_discovery_manager* manager = nullptr;
            if (prelix10_setting_device_discovery_manager_create(&ble, 1, &manager, nullptr) != PRELIX10_OK)
                std::_Exit(3);
            prelix10_setting_device_discovery_delegate table{};
            table.size = sizeof table;
            table.manager_did_find = [](void*, prelix10_setting_device_discovery_manager*,
                                        prelix10_setting_device*) { std::_Exit(8); };
            table.manager_did_finish_discovery = [](void*, prelix10_setting_device_discovery_manager*) {
                std::_Exit(8);
            };
            prelix10_setting_device_discovery_manager_set_delegate(manager, &table, nullptr);
            const auto object = CApi::lookup(manager)->manager;
            const auto delegate = object->delegate();
            if (!delegate) std::_Exit(4);
            prelix10_callbacks_cut_off();
            auto& registry = CApi::HandleRegistry::shared();
            const auto before = reinterpret_cast<std::uintptr_t>(registry.reserve());
            delegate->managerDidFind(*object, OrvoSettingDevice::create(OrvoConnectionSettings(
                                                  InterfaceType::bluetoothLE, "00:11:62:00:00:09", false)));
            delegate->managerDidFinishDiscovery(*object);
            const auto after = reinterpret_cast<std::uintptr_t>(registry.reserve());
            if (after != before + 2) std::_Exit(5);
            prelix10_setting_device_discovery_manager_release(manager);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
