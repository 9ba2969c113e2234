/*
 * Wires each transport's port lookup to its discovery manager, and offers one-shot LAN and USB
 * printer searches that each build a fresh manager.
 */
#include "prelix10/printer/DeviceSearch.hpp"

#include "prelix10/discovery/BluetoothLEOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/EAAccessoryOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/USBOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"

namespace Prelix10::DeviceSearch {

// The Bluetooth LE and accessory installs each run at most once per process, so repeating this
// call does not replace those lookups.
void installLookups() {
    LANOrvoDeviceDiscoveryManager::installNetworkCardLookup();
    BluetoothLEOrvoDeviceDiscoveryManager::installDeviceLookup();
    EAAccessoryOrvoDeviceDiscoveryManager::installAccessoryLookup();
}

std::shared_ptr<OrvoPrinter> findLANPrinter(const std::string& identifier, std::int64_t timeout) {
    // A new manager for each search; it is dropped once findDevice returns its answer.
    auto manager = std::make_shared<LANOrvoDeviceDiscoveryManager>();
    return manager->findDevice({identifier}, timeout);
}

std::shared_ptr<OrvoPrinter> findUSBPrinter(const std::string& identifier, std::int64_t timeout) {
    auto manager = std::make_shared<USBOrvoDeviceDiscoveryManager>();
    return manager->findDevice(identifier, timeout);
}

}  // namespace Prelix10::DeviceSearch
