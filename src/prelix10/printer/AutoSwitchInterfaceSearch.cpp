/*
 * Opens a printer by trying its interfaces in passes until one port opens or the timeout is spent.
 * open builds each pass's candidates from the base interface and the target's known identifiers
 * and gives each a slice. tryCandidate makes the port, registers it with OrvoDeviceManager on a
 * global-queue worker and opens it with what is left of the slice. Errors per interface go into
 * the caller's ErrorTable, and a process-wide observer, guarded by a leaf lock, is told of each
 * attempt before it runs.
 */
#include "prelix10/printer/AutoSwitchInterfaceSearch.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/FormatConverter.hpp"
#include "prelix10/core/LeafLock.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/Semaphore.hpp"
#include "prelix10/printer/ConnectionIdentifierReader.hpp"
#include "prelix10/transport/EAAccessoryPort.hpp"
#include "prelix10/transport/NetworkPort.hpp"
#include "prelix10/transport/NetworkPortSettings.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "prelix10/transport/RawPortFactory.hpp"

namespace Prelix10 {

namespace {

constexpr const char* kMethod =
    "openRawPortWithAutoSwitchInterface(baseInterfaceType:baseIdentifier:connectionIdentifier:timeout:)";

// The observer slot is allocated and never deleted, so it outlives static destruction.
LeafLock& observerMutex() {
    static constinit LeafLock mutex;
    return mutex;
}
AutoSwitchInterfaceSearch::AttemptObserver& observerSlot() {
    static auto* slot = new AutoSwitchInterfaceSearch::AttemptObserver();
    return *slot;
}

// The observer is copied under the lock and called after the lock is released, so a slow observer
// never holds the lock, and one that calls setAttemptObserver does not take it twice.
void tellObserver(const AutoSwitchAttempt& attempt) {
    AutoSwitchInterfaceSearch::AttemptObserver observer;
    {
        std::lock_guard guard(observerMutex());
        observer = observerSlot();
    }
    if (observer) observer(attempt);
}

// A field counts only when it is present and not the UNAVAILABLE marker.
bool isKnown(const std::optional<std::string>& field) {
    return field && *field != OrvoConnectionIdentifier::UNAVAILABLE();
}

std::int64_t elapsed(const Stopwatch& watch) {
    return static_cast<std::int64_t>(watch.elapsedMilliseconds());
}

// A candidate of one pass: how to make its port, and the slice it is given.
struct Candidate {
    AutoSwitchAttempt attempt;
    bool fromFactory = false;
};

// Only a non-LAN base candidate comes from RawPortFactory. Every other candidate is built
// directly, and any type other than USB or Bluetooth becomes a TCPPort on the data port that also
// tries the sub-identifiers.
std::shared_ptr<RawPort> makePort(const Candidate& candidate) {
    const auto& a = candidate.attempt;
    if (candidate.fromFactory) return RawPortFactory::create(a.interfaceType, a.identifier);
    switch (a.interfaceType) {
        case InterfaceType::usb:
            return std::make_shared<USBPort>(a.identifier);
        case InterfaceType::bluetooth:
            return std::make_shared<BluetoothPort>(a.identifier);
        default:
            return std::make_shared<TCPPort>(a.identifier, NetworkPortSettings::ports().data,
                                             a.subIdentifiers);
    }
}

// One try: make the port, look the device up and register the port on a worker while this thread waits,
// then open it with what is left of the slice. The open port, or the error of the try.
std::shared_ptr<RawPort> tryCandidate(const Candidate& candidate, std::optional<Prelix10Error>& failure) {
    Stopwatch watch;
    watch.start();
    const std::int64_t slice = candidate.attempt.slice;
    std::shared_ptr<RawPort> port;
    try {
        port = makePort(candidate);
    } catch (const Prelix10Error& error) {
        failure = error;
        return nullptr;
    }
    struct Outcome {
        std::optional<Prelix10Error> error;
        bool other = false;
    };
    // The outcome and the semaphore are shared, so the worker's copies stay valid. Waiting on done
    // makes the registration synchronous.
    auto outcome = std::make_shared<Outcome>();
    auto done = std::make_shared<Semaphore>(0);
    // The lookup gets the slice less the time spent making the port, and the open later gets the
    // slice less all time spent so far, so the whole try stays within its slice.
    const std::int64_t lookup = slice - elapsed(watch);
    GlobalQueue::async([port, outcome, done, lookup] {
        try {
            OrvoDeviceManager::registerPort(port, lookup);
        } catch (const Prelix10Error& error) {
            outcome->error = error;
        } catch (...) {
            if (isForcedUnwind()) throw;
            outcome->other = true;
        }
        done->signal();
    });
    done->wait();
    // A non-Prelix10 exception leaves outcome->error empty, so failure is empty and this
    // interface's table entry is not touched.
    if (outcome->error || outcome->other) {
        failure = outcome->error;
        return nullptr;
    }
    try {
        port->open(slice - elapsed(watch));
    } catch (const Prelix10Error& error) {
        // A port that was registered but fails to open is released again, so only opened ports
        // stay registered.
        OrvoDeviceManager::releasePort(port.get());
        failure = error;
        return nullptr;
    } catch (...) {
        if (isForcedUnwind()) throw;
        OrvoDeviceManager::releasePort(port.get());
        failure.reset();
        return nullptr;
    }
    return port;
}

}  // namespace

void AutoSwitchInterfaceSearch::setAttemptObserver(AttemptObserver observer) {
    std::lock_guard guard(observerMutex());
    // The one it replaces goes after the lock, with whatever it holds.
    observerSlot().swap(observer);
}

// Keys 1 to 4 each start with no error.
AutoSwitchInterfaceSearch::ErrorTable AutoSwitchInterfaceSearch::emptyErrorTable() {
    return {{1, std::nullopt}, {2, std::nullopt}, {3, std::nullopt}, {4, std::nullopt}};
}

std::optional<OrvoConnectionIdentifier> AutoSwitchInterfaceSearch::targetIdentifier(
    const std::optional<PrinterInformationRecord>& information, const OrvoConnectionSettings& settings) {
    if (information && ConnectionIdentifierReader::isComplete(information->connectionIdentifier)) {
        return ConnectionIdentifierReader::fromRecord(information->connectionIdentifier);
    }
    if (information) {
        const auto stored = OrvoConnectionIdentifierManager::find(
            ConnectionIdentifierReader::fromRecord(information->connectionIdentifier));
        // A stored entry is used only when it has all identifiers; otherwise the lookup by the
        // settings' interface and identifier decides.
        if (stored && stored->hasAllIdentifiers()) return stored;
    }
    return OrvoConnectionIdentifierManager::find(
        OrvoConnectionIdentifier::probe(settings.interfaceType(), settings.identifier()));
}

std::shared_ptr<RawPort> AutoSwitchInterfaceSearch::open(InterfaceType base,
                                                         const std::string& baseIdentifier,
                                                         const OrvoConnectionIdentifier& target,
                                                         std::int64_t timeout, ErrorTable& errors) {
    const Log log(nullptr, "OrvoPrinter", kMethod, __LINE__);
    // All four identifiers must be present, possibly as UNAVAILABLE; a missing one raises before
    // any time is spent.
    if (!target.macAddress) raiseUnexpectedState(log, 674);
    if (!target.wlanMacAddress) raiseUnexpectedState(log, 679);
    if (!target.bluetoothAddress) raiseUnexpectedState(log, 684);
    if (!target.usbSerialNumber) raiseUnexpectedState(log, 689);

    Stopwatch watch;
    watch.start();
    errors = emptyErrorTable();
    const auto left = [&] { return Deadline::remaining(timeout, elapsed(watch)); };
    const bool knownUsb = isKnown(target.usbSerialNumber);
    const bool knownBluetooth = isKnown(target.bluetoothAddress);
    const bool knownMac = isKnown(target.macAddress);
    const bool knownWlan = isKnown(target.wlanMacAddress);
    const std::string normalizedBase = FormatConverter::normalizeMacAddress(baseIdentifier);

    // k grows by 1000 each pass, widening every slice. For example, with timeout 10000 and USB and
    // MAC known, pass 0 gives usbSlice 2000, lanSlice 1000, rest 7000 and bleSlice 7000; pass 1
    // gives 3000, 2000, rest 5000 and bleSlice 6000.
    for (std::int64_t k = 0; left() > 0; k = Deadline::addMilliseconds(k, 1000)) {
        const std::int64_t usbSlice = Deadline::addMilliseconds(k, 2000);
        const std::int64_t lanSlice = Deadline::addMilliseconds(k, 1000);
        std::int64_t rest = timeout;
        if (knownUsb) rest -= usbSlice;
        if (knownMac || knownWlan) rest -= lanSlice;
        // BLE gets what the other known slices leave of the timeout, plus k. It is kept between
        // 3500 + k and 15000 + k, so rest 1000 gives 3500 + k.
        const std::int64_t bleSlice = rest < 3500    ? Deadline::addMilliseconds(k, 3500)
                                      : rest < 15001 ? Deadline::addMilliseconds(rest, k)
                                                     : Deadline::addMilliseconds(k, 15000);

        std::vector<Candidate> candidates;
        {
            Candidate first;
            first.attempt.interfaceType = base;
            first.attempt.identifier = baseIdentifier;
            // A LAN base carries as sub-identifiers the known wired and WLAN MACs that differ from
            // the normalized base identifier, so the base address is not tried twice.
            if (base == InterfaceType::lan) {
                for (const auto* field : {&target.macAddress, &target.wlanMacAddress}) {
                    if (isKnown(*field) && **field != normalizedBase)
                        first.attempt.subIdentifiers.push_back(**field);
                }
                first.attempt.slice = lanSlice;
            } else {
                first.fromFactory = true;
                // Any base other than LAN or BLE takes usbSlice.
                first.attempt.slice = base == InterfaceType::bluetoothLE ? bleSlice : usbSlice;
            }
            candidates.push_back(std::move(first));
        }
        // The other interfaces follow in the order USB, Bluetooth, LAN, each only when the target
        // knows an identifier for it and it is not the base. Bluetooth shares the USB slice.
        if (base != InterfaceType::usb && knownUsb) {
            candidates.push_back({{InterfaceType::usb, *target.usbSerialNumber, {}, usbSlice}, false});
        }
        if (base != InterfaceType::bluetooth && knownBluetooth) {
            candidates.push_back({{InterfaceType::bluetooth, *target.bluetoothAddress, {}, usbSlice}, false});
        }
        if (base != InterfaceType::lan && (knownMac || knownWlan)) {
            // A single LAN candidate carries both known MACs as sub-identifiers, with
            // kLanPlaceholderIdentifier as its own identifier.
            Candidate lan{{InterfaceType::lan, kLanPlaceholderIdentifier, {}, lanSlice}, false};
            if (knownMac) lan.attempt.subIdentifiers.push_back(*target.macAddress);
            if (knownWlan) lan.attempt.subIdentifiers.push_back(*target.wlanMacAddress);
            candidates.push_back(std::move(lan));
        }

        const std::int64_t passStart = elapsed(watch);
        std::int64_t slicesGiven = 0;
        for (auto& candidate : candidates) {
            if (left() <= 0) break;
            // A slice never reaches past the deadline.
            if (Deadline::addMilliseconds(elapsed(watch), candidate.attempt.slice) >= timeout) {
                // For example, with timeout 10000, 9500 spent and slice 2000, the sum 11500
                // reaches past the deadline, so the slice becomes the remaining time.
                candidate.attempt.slice = left();
            }
            slicesGiven = Deadline::addMilliseconds(slicesGiven, candidate.attempt.slice);
            tellObserver(candidate.attempt);
            std::optional<Prelix10Error> failure;
            if (auto port = tryCandidate(candidate, failure)) return port;
            // The entry keeps the latest Prelix10Error of that interface; failures without one
            // leave it as it was.
            if (failure) errors[static_cast<int>(candidate.attempt.interfaceType)] = failure;
        }
        // Every try failed before its time was used (nothing there to wait for): pause before the next pass.
        if (left() > 0 && elapsed(watch) - passStart < slicesGiven) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min<std::int64_t>(kPassPause.count(), left())));
        }
    }
    // This is reached only when the time is spent with no port open, and errors already holds each
    // interface's latest failure.
    raiseError(log, Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed));
}

}  // namespace Prelix10
