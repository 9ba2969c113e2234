// A test-only build of the C interface for the Python tests of wireless LAN setup: the library's objects
// with one more entry point, which installs the in-process Bluetooth LE simulator as the process's stack
// with one setting device whose wireless LAN module sees the access point "shop". Never installed. A .cc
// file, so that the test programs made of each tests folder's .cpp files leave it out.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "prelix10/model/ModelDetection.hpp"
#include "prelix10/platform/BleCentral.hpp"
#include "support/SimulatedBle.hpp"
#include "support/SimulatedWLanModule.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;

namespace {

struct Simulation {
    std::mutex mutex;
    std::shared_ptr<SimulatedBleCentral> central;
    std::shared_ptr<SimulatedWLanModule> module;
    std::shared_ptr<SimulatedBlePeripheral> peripheral;
};

Simulation& simulation() {
    static Simulation* const shared = new Simulation;  // outlives the library's own threads at exit
    return *shared;
}

}  // namespace

extern "C" {

// Installs the simulated stack with a setting device at address, advertising model; 0 on success, -1 when
// anything failed. The access point's pass phrase is pass_phrase.
__attribute__((visibility("default"))) int prelix10_test_simulate_wlan_module(
    const char* address, const char* model, const char* pass_phrase) noexcept {
    if (address == nullptr || model == nullptr || pass_phrase == nullptr) return -1;
    try {
        auto& s = simulation();
        std::lock_guard lock(s.mutex);
        ModelDetection::installBluetoothLEModelDetector();
        s.central = SimulatedBleCentral::make();
        s.central->setAdvertisingInterval(std::chrono::milliseconds(5));
        s.module = std::make_shared<SimulatedWLanModule>();
        s.module->setAccessPoints({SimulatedWLanModule::shop(pass_phrase)});
        s.peripheral = SimulatedBlePeripheral::make(settingDeviceConfig(address, model, false, 0x2B), nullptr,
                                                    s.module->handler());
        s.central->addPeripheral(s.peripheral);
        BleBackend::install(s.central);
        return 0;
    } catch (...) {
        return -1;
    }
}

// The requests the module received, one a line, copied into text (at most size bytes, NUL included);
// the length the whole text needs, or -1.
__attribute__((visibility("default"))) long prelix10_test_wlan_module_requests(char* text,
                                                                               std::size_t size) noexcept {
    try {
        auto& s = simulation();
        std::lock_guard lock(s.mutex);
        if (!s.module) return -1;
        std::string all;
        for (const auto& request : s.module->requests()) all += request + "\n";
        if (text != nullptr && size > 0) {
            const std::size_t n = std::min(size - 1, all.size());
            std::memcpy(text, all.data(), n);
            text[n] = '\0';
        }
        return static_cast<long>(all.size());
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
