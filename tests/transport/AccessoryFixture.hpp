/*
 * Gives accessory tests one shared setup: each test gets a virtual printer engine with plain reply
 * framing and a simulated Bluetooth installation, whose manager and central the fixture keeps
 * until TearDown removes them again. Tests add accessories through addPrinter, which attaches them
 * to that manager. Each accessory is backed by the shared engine unless another engine is passed,
 * so a test can give one accessory a printer of its own. usbConfig is a ready USB accessory
 * description, and durationOf times a callable.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "prelix10/platform/AccessoryManager.hpp"
#include "prelix10/platform/BleCentral.hpp"
#include "prelix10/transport/BluetoothLEPortSettings.hpp"
#include "prelix10/transport/CentralManagerControl.hpp"
#include "prelix10/transport/EAAccessoryPort.hpp"
#include "prelix10/transport/EAAccessoryPortSettings.hpp"
#include "support/BluetoothPrinter.hpp"
#include "support/ErrorOf.hpp"
#include "support/Eventually.hpp"
#include "support/Hex.hpp"
#include "support/SimulatedAccessory.hpp"
#include "support/SimulatedBle.hpp"
#include "virtualprinter/VirtualPrinterEngine.hpp"

namespace Prelix10::Testing {

// A simulated accessory system installed as the process's backend, a virtual printer behind each accessory
// it offers, and a Bluetooth radio that is on.
class AccessoryFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        VirtualPrinterConfig config;
        config.replyFraming = ReplyFraming::plain;
        engine = std::make_shared<VirtualPrinterEngine>(config);
        auto installed = installSimulatedBluetooth();
        manager = std::move(installed.manager);
        central = std::move(installed.central);
    }
    // Removing the simulated backend here means the next test installs a fresh one and inherits no
    // accessories or central state from this one.
    void TearDown() override { uninstallSimulatedBluetooth(); }

    std::shared_ptr<SimulatedAccessory> addPrinter(SimulatedAccessoryConfig config = {},
                                                   std::shared_ptr<VirtualPrinterEngine> behind = nullptr) {
        // A null `behind` falls back to the fixture's engine, so every accessory added without one
        // talks to the same virtual printer.
        auto accessory = SimulatedAccessory::make(std::move(config), behind ? behind : engine);
        manager->addAccessory(accessory);
        return accessory;
    }
    static SimulatedAccessoryConfig usbConfig() {
        SimulatedAccessoryConfig config;
        config.name = "Wexal-U20";
        config.serialNumber = "U20-0001";
        config.transport = EAAccessoryType::usb;
        return config;
    }

    std::shared_ptr<VirtualPrinterEngine> engine;
    std::shared_ptr<SimulatedAccessoryManager> manager;
    std::shared_ptr<SimulatedBleCentral> central;
};

template <typename F>
std::chrono::milliseconds durationOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace Prelix10::Testing
