#pragma once

// The Ginor-7 behind the simulated accessory system and the simulated Bluetooth LE central, and the printer
// object that opens it over either link: what the tests of a printer over Bluetooth set up alike.

#include <chrono>
#include <memory>
#include <utility>

#include "prelix10/platform/AccessoryManager.hpp"
#include "prelix10/platform/BleCentral.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/BluetoothLEPortSettings.hpp"
#include "prelix10/transport/CentralManagerControl.hpp"
#include "prelix10/transport/EAAccessoryPortSettings.hpp"
#include "support/SimulatedAccessory.hpp"
#include "support/SimulatedBle.hpp"
#include "virtualprinter/VirtualPrinterEngine.hpp"

namespace Prelix10::Testing {

// The address both simulated links give the printer.
inline constexpr const char* kBluetoothPrinterAddress = "00:11:62:AA:BB:CC";

// A simulated accessory system and Bluetooth LE central (its radio on), installed as the process's backends.
struct SimulatedBluetooth {
    std::shared_ptr<SimulatedAccessoryManager> manager;
    std::shared_ptr<SimulatedBleCentral> central;
};

// Installs fresh backends. The port's own scan is what finds a peripheral: a printer object made earlier in
// the same process installs the discovery's lookup in its place, which is taken away first.
inline SimulatedBluetooth installSimulatedBluetooth() {
    BluetoothLEPortSettings::setDeviceLookup(nullptr);
    SimulatedBluetooth installed;
    installed.manager = std::make_shared<SimulatedAccessoryManager>();
    AccessoryBackend::install(installed.manager);
    installed.central = SimulatedBleCentral::make();
    BleBackend::install(installed.central);
    return installed;
}

// Takes the backends away again, and the lookups a printer object installed, so that the next test starts
// from the system's own.
inline void uninstallSimulatedBluetooth() {
    EAAccessoryPortSettings::setAccessoryLookup(nullptr);
    AccessoryBackend::install(nullptr);
    BleBackend::install(nullptr);
    CentralManagerControl::shared().centralManager();
}

// A Ginor-7 offered as an accessory by manager, printing on engine.
inline std::shared_ptr<SimulatedAccessory> addAccessoryPrinter(SimulatedAccessoryManager& manager,
                                                               std::shared_ptr<VirtualPrinterEngine> engine) {
    auto accessory = SimulatedAccessory::make(SimulatedAccessoryConfig{}, std::move(engine));
    manager.addAccessory(accessory);
    return accessory;
}

// A Ginor-7 that advertises itself as a printer (no setting service) to central, every 5 ms so that an
// open's scan finds it at once, printing on engine.
inline std::shared_ptr<SimulatedBlePeripheral> addBlePrinter(SimulatedBleCentral& central,
                                                             std::shared_ptr<VirtualPrinterEngine> engine) {
    using namespace std::chrono_literals;
    central.setAdvertisingInterval(5ms);
    SimulatedBlePeripheralConfig config;
    config.name = "Ginor-7 BLE";
    config.localName = config.name;
    config.manufacturerData = advertisedPrintOnly(config.address, config.name);
    auto peripheral = SimulatedBlePeripheral::make(config, std::move(engine));
    central.addPeripheral(peripheral);
    return peripheral;
}

// The printer object for the Ginor-7 over type (the accessory's InterfaceType::bluetooth or
// InterfaceType::bluetoothLE), its model given so that it opens without asking the printer.
inline std::shared_ptr<OrvoPrinter> makeBluetoothPrinter(InterfaceType type) {
    PrinterInformationRecord information;
    information.model = OrvoPrinterModel::Ginor_7;
    information.emulation = OrvoPrinterEmulation::kestrin;
    return OrvoPrinter::create(OrvoConnectionSettings(type, kBluetoothPrinterAddress, false), information);
}

}  // namespace Prelix10::Testing
