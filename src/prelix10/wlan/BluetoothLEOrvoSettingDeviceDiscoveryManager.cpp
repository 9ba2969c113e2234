/*
 * Finds setting devices by wrapping a Bluetooth LE scan. internalStartDiscovery gives the scan a
 * callback that passes over advertisements without the wireless LAN setting capability. It turns
 * the rest into setting devices through createSettingDevice and reports each one to the manager,
 * along with the manager's cancellation token at the moment of the find.
 */
#include "prelix10/wlan/BluetoothLEOrvoSettingDeviceDiscoveryManager.hpp"

#include "prelix10/core/OrvoConnectionSettings.hpp"
#include "prelix10/discovery/BluetoothLEOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/wlan/OrvoSettingDevice.hpp"

namespace Prelix10 {

void BluetoothLEOrvoSettingDeviceDiscoveryManager::internalCheckAvailability() {
    // Availability is whatever the Bluetooth LE discovery base reports.
    BluetoothLEDeviceDiscoveryManager::checkAvailability();
}

void BluetoothLEOrvoSettingDeviceDiscoveryManager::internalStartDiscovery(
    std::shared_ptr<CancellationToken> token, std::function<void()> completion) {
    // A weak reference, so a pending scan callback does not keep the manager alive; once the
    // manager is gone, finds are dropped.
    std::weak_ptr<BaseOrvoSettingDeviceDiscoveryManager> weakSelf = shared_from_this();
    baseBleDiscoveryManager_.scan(
        token,
        [weakSelf](const std::shared_ptr<BluetoothLEInformation>& information) {
            auto self = weakSelf.lock();
            if (!self || !information->capWLanSettingService) return;
            if (auto device = createSettingDevice(information))
                self->didFindSettingDevice(device, self->cancellationToken());
        },
        std::move(completion));
}

std::shared_ptr<OrvoSettingDevice> BluetoothLEOrvoSettingDeviceDiscoveryManager::createSettingDevice(
    const std::shared_ptr<BluetoothLEInformation>& information) {
    auto record = BluetoothLEOrvoDeviceDiscoveryManager::informationRecord(information);
    // Without a record the advertisement yields no device, and the callback reports nothing.
    if (!record) return nullptr;
    // The settings use the Bluetooth LE interface type and the advertisement's address.
    OrvoConnectionSettings settings(InterfaceType::bluetoothLE, *information->address, true);
    return OrvoSettingDevice::create(std::move(*record), std::move(settings));
}

}  // namespace Prelix10
