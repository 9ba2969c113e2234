/*
 * Keeps the process-wide accessory lookup that the accessory ports call, and supplies the default
 * one. A lookup set here is swapped in under a lock and handed out as a copy; when none is set,
 * callers get findConnectedAccessory. The default lookup normalises the identifier as a MAC
 * address. It then polls the backend's connected accessories every 10 ms until the deadline,
 * keeping the maker's accessories on a matching link whose name or normalised serial number equals
 * the identifier. When the deadline passes without a match, it raises notFound.
 */
#include "prelix10/transport/EAAccessoryPortSettings.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>

#include "prelix10/core/FormatConverter.hpp"
#include "prelix10/core/LeafLock.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/OrvoConnectionSettings.hpp"
#include "prelix10/transport/PollingSleep.hpp"

namespace Prelix10 {

namespace {

LeafLock& settingsMutex() {
    // Constant-initialised, so the lock is ready before any dynamic initialiser can call into the
    // settings.
    static constinit LeafLock m;
    return m;
}

EAAccessoryPortSettings::AccessoryLookup& lookupSlot() {
    // Allocated once and never deleted, so the slot outlives static destruction for threads still
    // running at exit.
    static auto& lookup = *new EAAccessoryPortSettings::AccessoryLookup();
    return lookup;
}

std::string upper(std::string text) {
    // Each char is cast to unsigned char first, because std::toupper is undefined for negative
    // values other than EOF.
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool answersTo(const Accessory& accessory, const std::string& wanted) {
    // The first-found identifier matches any accessory, so the first candidate in the backend's
    // list wins.
    if (wanted == OrvoConnectionSettings::FIRST_FOUND_DEVICE()) return true;
    if (accessory.name() == wanted) return true;
    const std::string serial = accessory.serialNumber();
    // An accessory without a serial number can match only by its name.
    return !serial.empty() && FormatConverter::normalizeMacAddress(serial) == wanted;
}

}  // namespace

void EAAccessoryPortSettings::setAccessoryLookup(AccessoryLookup lookup) {
    std::lock_guard lock(settingsMutex());
    // The one it replaces goes after the lock, with whatever it holds.
    lookupSlot().swap(lookup);
}

EAAccessoryPortSettings::AccessoryLookup EAAccessoryPortSettings::accessoryLookup() {
    std::lock_guard lock(settingsMutex());
    // A copy is returned, so a caller keeps its lookup even if another thread replaces the slot
    // meanwhile.
    if (lookupSlot()) return lookupSlot();
    return &EAAccessoryPortSettings::findConnectedAccessory;
}

bool EAAccessoryPortSettings::isMakersAccessory(const Accessory& accessory) {
    // Both sides are upper-cased, so for example "ORVO" and "orvo" compare equal.
    if (upper(accessory.manufacturer()) != upper(kManufacturerName)) return false;
    const auto protocols = accessory.protocolStrings();
    return std::find(protocols.begin(), protocols.end(), kProtocolString) != protocols.end();
}

AccessoryMatch EAAccessoryPortSettings::findConnectedAccessory(EAAccessoryType type,
                                                               const std::string& identifier,
                                                               std::int64_t timeout) {
    const std::string wanted = FormatConverter::normalizeMacAddress(identifier);
    // A negative timeout becomes 0, which still allows one full scan. The 2^40 ms cap keeps the
    // addition from overflowing the clock.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::clamp<std::int64_t>(timeout, 0, 1LL << 40));
    // An absent printer is waited for until the whole timeout is spent, not given up after one pass: a
    // printer plugged in or paired during the wait is still found, and the auto-switch keeps each
    // candidate's slice without spinning through the others.
    for (;;) {
        for (const auto& accessory : AccessoryBackend::manager()->connectedAccessories()) {
            if (!accessory || !isMakersAccessory(*accessory)) continue;
            const EAAccessoryType link = accessory->transportType();
            // A link the backend reports as unknown is accepted for either requested type.
            if (link != type && link != EAAccessoryType::unknown) continue;
            if (answersTo(*accessory, wanted)) return AccessoryMatch{accessory, std::nullopt};
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        // The pause is 10 ms, or the time left plus 1 ms so the wake lands past the deadline and
        // the next pass is the last; with 4 ms left it sleeps 5 ms.
        PollingSleep::sleepFor(std::min<std::chrono::milliseconds>(
            std::chrono::milliseconds(10),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                std::chrono::milliseconds(1)));
    }
    raiseError(Log(nullptr, "EAAccessoryOrvoDeviceDiscoveryManager",
                   "findDevice(identifier:timeout:completion:)", __LINE__),
               Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound));
}

}  // namespace Prelix10
