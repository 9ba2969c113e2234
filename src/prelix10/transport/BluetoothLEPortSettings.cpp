/*
 * Holds the process-wide device lookup and model detector behind one lock, and supplies the
 * default lookup, which scans through the shared central. The default lookup registers a callback
 * that keeps the first advertising peripheral whose identifier reads as the wanted address (or any
 * address, for the first-found identifier). It then waits in short slices for that find, the
 * deadline or abandonment. The scan is stopped on every path before the device is returned or the
 * not-found error raised.
 */
#include "prelix10/transport/BluetoothLEPortSettings.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "prelix10/core/FormatConverter.hpp"
#include "prelix10/core/LeafLock.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/OrvoConnectionSettings.hpp"
#include "prelix10/transport/BLEService.hpp"
#include "prelix10/transport/CentralManagerControl.hpp"

namespace Prelix10 {

namespace {

LeafLock& settingsMutex() {
    static constinit LeafLock m;
    return m;
}
// Allocated once and never freed, so the slot outlives the destructors of other statics; an empty
// function in it means no lookup was set.
BluetoothLEPortSettings::DeviceLookup& lookupSlot() {
    static auto& lookup = *new BluetoothLEPortSettings::DeviceLookup();
    return lookup;
}
// Kept like the lookup slot; empty means no detector, and detectModel then answers unknown.
BluetoothLEPortSettings::ModelDetector& detectorSlot() {
    static auto& detector = *new BluetoothLEPortSettings::ModelDetector();
    return detector;
}

// Shared by the scan callback and the waiting lookup. The callback holds its own reference because
// the central calls copies of its callbacks outside its lock, so one may still run after stopScan.
struct Search {
    std::mutex mutex;
    std::condition_variable condition;
    std::shared_ptr<BluetoothLEInformation> found;
};

// The stack's identifier counts only if it reads as a MAC address; other peripherals get none and
// the scan callback skips them.
std::optional<std::string> addressOf(const BlePeripheral& peripheral) {
    const std::string id = peripheral.identifier();
    if (!FormatChecker::isMacAddress(id)) return std::nullopt;
    return FormatConverter::normalizeMacAddress(id);
}

bool advertises(const BleAdvertisementData& data, BLEService service) {
    const BleUuid uuid = normalizedBleUuid(BLEServices::serviceUuid(service));
    return std::any_of(data.serviceUuids.begin(), data.serviceUuids.end(),
                       [&](const BleUuid& u) { return normalizedBleUuid(u) == uuid; });
}

}  // namespace

void BluetoothLEPortSettings::setDeviceLookup(DeviceLookup lookup) {
    std::lock_guard lock(settingsMutex());
    // The one it replaces goes after the lock, with whatever it holds.
    lookupSlot().swap(lookup);
}

BluetoothLEPortSettings::DeviceLookup BluetoothLEPortSettings::deviceLookup() {
    std::lock_guard lock(settingsMutex());
    // An empty slot, whether never set or set to none, falls back to scanForDevice.
    if (lookupSlot()) return lookupSlot();
    return &BluetoothLEPortSettings::scanForDevice;
}

void BluetoothLEPortSettings::setModelDetector(ModelDetector detector) {
    std::lock_guard lock(settingsMutex());
    detectorSlot().swap(detector);
}

OrvoPrinterModel BluetoothLEPortSettings::detectModel(const std::string& modelName) {
    ModelDetector detector;
    {
        std::lock_guard lock(settingsMutex());
        // Copied under the lock and called outside it, so a detector replaced meanwhile still
        // finishes on this copy.
        detector = detectorSlot();
    }
    return detector ? detector(modelName) : OrvoPrinterModel::unknown;
}

std::shared_ptr<BluetoothLEInformation> BluetoothLEPortSettings::scanForDevice(
    const std::string& identifier, std::int64_t timeout, const std::function<bool()>& isAbandoned) {
    // For the first-found identifier any peripheral with an address matches, and wanted is never
    // compared.
    const bool anyDevice = identifier == OrvoConnectionSettings::FIRST_FOUND_DEVICE();
    const std::string wanted = FormatConverter::normalizeMacAddress(identifier);
    auto search = std::make_shared<Search>();
    auto& control = CentralManagerControl::shared();
    // The timeout is clamped to 0..2^40 ms so the addition cannot overflow. A negative timeout
    // gives a deadline of now. That still returns a device which startScan replayed at once from
    // the shared cache, because found is checked before the deadline.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::clamp<std::int64_t>(timeout, 0, 1LL << 40));

    control.startScan(search.get(),
                      [search, anyDevice, wanted](const std::shared_ptr<BlePeripheral>& peripheral,
                                                  const BleAdvertisementData& data, int rssi) {
                          const auto address = addressOf(*peripheral);
                          if (!address || (!anyDevice && *address != wanted)) return;
                          auto information = std::make_shared<BluetoothLEInformation>();
                          information->peripheral = peripheral;
                          information->rssi = rssi;
                          information->deviceName = peripheral->name();
                          information->modelName = data.localName ? data.localName : peripheral->name();
                          information->address = address;
                          information->capPrintService = advertises(data, BLEService::printService);
                          information->capWLanSettingService = advertises(data, BLEService::atService);
                          std::lock_guard lock(search->mutex);
                          // Only the first match is kept; later ones are dropped but still wake
                          // the waiter.
                          if (!search->found) search->found = std::move(information);
                          search->condition.notify_all();
                      });

    std::shared_ptr<BluetoothLEInformation> found;
    {
        std::unique_lock lock(search->mutex);
        for (;;) {
            if (search->found) break;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || (isAbandoned && isAbandoned())) break;
            // Woken by a find; the bounded slice lets an abandoned lookup end soon.
            search->condition.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(10)),
                                         [&] { return search->found != nullptr; });
        }
        found = search->found;
    }
    // Keyed by the same Search pointer as startScan, so only this lookup's callback is removed.
    control.stopScan(search.get());
    if (!found) {
        raiseError(
            Log(nullptr, "BluetoothLEDeviceDiscoveryManager", "findDevice(identifier:timeout:)", __LINE__),
            Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound));
    }
    return found;
}

}  // namespace Prelix10
