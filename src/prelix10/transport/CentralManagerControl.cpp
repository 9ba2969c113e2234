/*
 * Shares the backend's single Bluetooth LE central among all ports: one scan served to many
 * scanners, one followed connect per peripheral, and claims whose functions run when a
 * peripheral's link drops. Events arrive through CentralEvents, stamped with the generation
 * current when it was attached. attachedCentral, called first by every operation that talks to the
 * central, notices a new central, bumps the generation, drops the old scanners, discoveries and
 * connect waits, and only then attaches the new delegate, so events of an older generation are
 * ignored. Scan state, connect waits, claims and the state counter each sit under their own mutex.
 */
#include "prelix10/transport/CentralManagerControl.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/transport/CentralManagerControlTesting.hpp"

namespace Prelix10 {

namespace {
// How often waitForState reads the central's state again while no callback wakes it.
constexpr std::chrono::milliseconds kStateRecheck{10};
// The pause between connection attempts, as every connection retry keeps.
constexpr std::chrono::milliseconds kConnectRetryPause{100};

// Test-only: run by didUpdateState after it has decided to refuse pending connects and before it
// collects them, so a test can act in that gap; atomic since events may arrive on any thread.
std::atomic<void (*)()> beforeStateRefusalHook{nullptr};
}  // namespace

void CentralManagerControlTesting::setBeforeStateRefusalHook(void (*hook)()) {
    beforeStateRefusalHook.store(hook);
}

// Holds the control weakly, so a delegate kept by the central neither keeps the control alive nor
// calls into one that is gone; each event carries the generation this delegate was made for.
class CentralManagerControl::CentralEvents final : public BleCentralDelegate {
  public:
    CentralEvents(std::weak_ptr<CentralManagerControl> control, std::uint64_t generation)
        : control_(std::move(control)), generation_(generation) {}

    void didUpdateState(BleManagerState state) override {
        if (auto control = control_.lock()) control->didUpdateState(generation_, state);
    }
    void didDiscover(const std::shared_ptr<BlePeripheral>& peripheral,
                     const BleAdvertisementData& advertisementData, int rssi) override {
        if (auto control = control_.lock())
            control->didDiscover(generation_, peripheral, advertisementData, rssi);
    }
    void didConnect(const std::shared_ptr<BlePeripheral>& peripheral) override {
        if (auto control = control_.lock()) control->didConnect(generation_, peripheral);
    }
    void didFailToConnect(const std::shared_ptr<BlePeripheral>& peripheral,
                          const std::optional<BleError>& error) override {
        if (auto control = control_.lock()) control->didFailToConnect(generation_, peripheral, error);
    }
    void didDisconnect(const std::shared_ptr<BlePeripheral>& peripheral,
                       const std::optional<BleError>&) override {
        if (auto control = control_.lock()) control->didDisconnect(generation_, peripheral);
    }

  private:
    const std::weak_ptr<CentralManagerControl> control_;
    const std::uint64_t generation_;
};

CentralManagerControl& CentralManagerControl::shared() {
    // Never destroyed: ports that outlive main (statics of the application) still close through it at exit.
    static const auto* instance = new std::shared_ptr<CentralManagerControl>(new CentralManagerControl());
    // Held through a shared_ptr so that weak_from_this, used by connect and attachedCentral, has
    // an owner to refer to.
    return **instance;
}

// Asks the backend for its central on every call. Only the caller that sees it change does the
// switch: new delegate and generation under centralMutex_, then, outside it, scanners and the
// discovery cache cleared and every pending connect cancelled (its worker then fails with
// openFailed), with the delegate set last.
std::shared_ptr<BleCentral> CentralManagerControl::attachedCentral() {
    auto central = BleBackend::central();
    std::shared_ptr<CentralEvents> events;
    {
        std::lock_guard lock(centralMutex_);
        if (central_ != central) {
            central_ = central;
            // Counted before the old central's scan and connects are dropped below, so that an event of the
            // old one that slips in between is either dropped with them or ignored afterwards.
            events_ = std::make_shared<CentralEvents>(weak_from_this(), ++generation_);
            events = events_;
        }
    }
    if (events) {
        {
            std::lock_guard lock(scanLock_);
            scanForPeripheralsClosures_.clear();
            discoveredPeripherals_.clear();
            discoveredIndex_.clear();
        }
        std::map<const BlePeripheral*, std::shared_ptr<ConnectWait>> dropped;
        {
            std::lock_guard lock(connectMutex_);
            // Taken out whole under the lock and cancelled outside it, one wait mutex at a time.
            dropped.swap(connectWaits_);
        }
        for (auto& [peripheral, wait] : dropped) {
            std::lock_guard lock(wait->mutex);
            wait->cancelled = true;
            wait->condition.notify_all();
        }
        central->setDelegate(events);
    }
    return central;
}

std::shared_ptr<BleCentral> CentralManagerControl::centralManager() {
    return attachedCentral();
}

// Returns as soon as the state is other than unknown; otherwise at the deadline it returns
// whatever the central reports then, which may still be unknown. With a 25 ms timeout it waits
// slices of 10, 10 and 5 ms, reading the state after each.
BleManagerState CentralManagerControl::waitForState(std::int64_t timeout) {
    auto central = attachedCentral();
    BleManagerState state = central->state();
    if (state != BleManagerState::unknown) return state;
    const auto deadline = Deadline::after(timeout);
    std::unique_lock lock(stateMutex_);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        // Woken by the state callback; the bounded re-check also covers a stack that changes without one.
        const std::uint64_t seen = stateChanges_;
        stateCondition_.wait_until(lock, deadline - now > kStateRecheck ? now + kStateRecheck : deadline,
                                   [&] { return stateChanges_ != seen; });
        // The state is read without stateMutex_ held, so didUpdateState is not kept waiting on
        // that lock meanwhile.
        lock.unlock();
        state = central->state();
        lock.lock();
        if (state != BleManagerState::unknown) return state;
    }
    lock.unlock();
    return central->state();
}

// Every state change of the current central is counted for waitForState. Only states other than
// unknown, resetting and poweredOn go on to refuse the pending connects with kAdapterUnavailable,
// which permanentRefusal turns into bluetoothUnavailable.
void CentralManagerControl::didUpdateState(std::uint64_t generation, BleManagerState state) {
    // A first check without connectMutex_ drops a stale event early; the deciding check follows
    // under that mutex.
    if (generation != generation_) return;
    {
        std::lock_guard lock(stateMutex_);
        ++stateChanges_;
        stateCondition_.notify_all();
    }
    if (state == BleManagerState::unknown || state == BleManagerState::resetting ||
        state == BleManagerState::poweredOn) {
        return;
    }
    if (const auto hook = beforeStateRefusalHook.load()) hook();
    // No connect can succeed on an adapter that went off: the waiting ones end now. Which ones is decided in
    // one step with the look at the generation: a central attached since the look above drops the old
    // connects, and the next one's connects, made after it, are never among those ended by the old one.
    std::vector<std::shared_ptr<ConnectWait>> waits;
    {
        std::lock_guard lock(connectMutex_);
        if (generation != generation_) return;
        // The waits stay registered; their workers end them after classifying the refusal.
        for (const auto& [peripheral, wait] : connectWaits_) waits.push_back(wait);
    }
    for (const auto& wait : waits) {
        std::lock_guard lock(wait->mutex);
        wait->refusal = BleError{BleError::Domain::other, BleError::kAdapterUnavailable, "Bluetooth is off."};
        wait->condition.notify_all();
    }
}

namespace {

// The error of a connect that ran out of time or was cancelled without a permanent refusal.
Prelix10Error connectOpenFailed() {
    return Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed);
}

// A refusal that no retry mends ends the connect at once with what the user must change; others are retried.
std::optional<Prelix10Error> permanentRefusal(const BleError& error, BleManagerState state) {
    // An ATT insufficient-encryption refusal means the device must be paired first.
    if (error.domain == BleError::Domain::att && error.code == BleError::kInsufficientEncryption) {
        return Prelix10Error(Prelix10ErrorKind::illegalDeviceState,
                             Prelix10ErrorMessage::bluetoothLeDeviceIsNotPaired,
                             Prelix10ErrorCode::bluetoothLeDeviceIsNotPaired);
    }
    const bool adapterOff =
        error.domain == BleError::Domain::other && error.code == BleError::kAdapterUnavailable;
    // An unknown state still counts as possibly on, so a refusal then is retried; any state other
    // than poweredOn and unknown ends the connect.
    if (adapterOff || (state != BleManagerState::poweredOn && state != BleManagerState::unknown)) {
        return Prelix10Error(Prelix10ErrorKind::illegalDeviceState,
                             Prelix10ErrorMessage::bluetoothUnavailable,
                             Prelix10ErrorCode::bluetoothUnavailable);
    }
    return std::nullopt;
}

}  // namespace

// Follows one connect until it is connected, cancelled, refused for good or out of time, retrying
// other refusals after each pause. The completion runs once, on the global queue: with none on
// success, else with the error.
void CentralManagerControl::connect(const std::shared_ptr<BlePeripheral>& peripheral,
                                    const std::optional<BleConnectOptions>& options, std::int64_t timeout,
                                    ConnectCompletion completion) {
    auto central = attachedCentral();
    const auto deadline = Deadline::after(timeout);
    auto wait = std::make_shared<ConnectWait>();
    std::shared_ptr<ConnectWait> replaced;
    {
        std::lock_guard lock(connectMutex_);
        wait->id = ++nextConnectId_;
        auto& slot = connectWaits_[peripheral.get()];
        replaced = std::move(slot);
        // A second connect for the same peripheral takes over the slot, so events reach only the
        // newest wait.
        slot = wait;
    }
    if (replaced) {
        // Only one connect per peripheral is followed; the one it replaces ends now.
        std::lock_guard lock(replaced->mutex);
        replaced->cancelled = true;
        replaced->condition.notify_all();
    }
    // Issued after the wait is registered, so a quick didConnect finds it.
    central->connect(peripheral, options);
    std::weak_ptr<CentralManagerControl> weakSelf = weak_from_this();
    // The worker keeps the central of this call: retries go to it even after another central is
    // attached, though that switch cancels this wait.
    GlobalQueue::async([weakSelf, wait, deadline, central, peripheral, options,
                        completion = std::move(completion)] {
        const char* method = "connect(peripheral:options:timeout:completion:)";
        bool connected = false;
        std::optional<Prelix10Error> failure;
        for (;;) {
            std::optional<BleError> refusal;
            {
                std::unique_lock lock(wait->mutex);
                wait->condition.wait_until(lock, deadline, [&] {
                    return wait->connected || wait->cancelled || wait->refusal.has_value();
                });
                connected = wait->connected;
                // No refusal here means the deadline passed. Cancellation and timeout both leave
                // connected false and failure empty.
                if (connected || wait->cancelled || !wait->refusal) break;
                refusal = std::move(wait->refusal);
                // Cleared so the next pass waits for a new refusal instead of seeing this one
                // again.
                wait->refusal.reset();
            }
            if (Prelix10Logger::shared().isLogging()) {
                Log(nullptr, "CentralManagerControl", method, __LINE__)
                    .write("Error - connect refused: " + refusal->description + " (code " +
                           std::to_string(refusal->code) + ")");
            }
            // Classified against the central's state now, so a refusal arriving as the adapter
            // goes off ends the connect.
            failure = permanentRefusal(*refusal, central->state());
            if (failure) break;
            // Asked again after the retry pause, while the budget lasts and nobody cancelled.
            {
                std::unique_lock lock(wait->mutex);
                const auto now = std::chrono::steady_clock::now();
                // The pause never reaches past the deadline: with 250 ms left it lasts 100 ms,
                // with 40 ms left it ends at the deadline. A refusal arriving meanwhile does not
                // end the pause; the next pass picks it up.
                const auto until = deadline - now > kConnectRetryPause ? now + kConnectRetryPause : deadline;
                wait->condition.wait_until(lock, until, [&] { return wait->connected || wait->cancelled; });
                // Connected, cancelled or out of time: back to the top wait, which ends the loop
                // (after classifying any refusal that came in) without another connect.
                if (wait->connected || wait->cancelled || std::chrono::steady_clock::now() >= deadline)
                    continue;
            }
            central->connect(peripheral, options);
        }
        // Removed only while it is still this connect's wait, so a newer connect for the
        // peripheral keeps its own; on success didConnect has already removed it.
        if (auto self = weakSelf.lock()) {
            std::lock_guard lock(self->connectMutex_);
            auto it = self->connectWaits_.find(peripheral.get());
            if (it != self->connectWaits_.end() && it->second == wait) self->connectWaits_.erase(it);
        }
        if (connected) {
            completion(std::nullopt);
            return;
        }
        const Prelix10Error error = failure ? *failure : connectOpenFailed();
        if (Prelix10Logger::shared().isLogging()) {
            Log(nullptr, "CentralManagerControl", method, __LINE__).write("Error - " + Util::describe(error));
        }
        completion(error);
    });
}

// Records the refusal on the followed wait and leaves it registered so the worker can retry. A
// failure without an error becomes a generic refusal with code -1, which is retried unless the
// adapter is off.
void CentralManagerControl::didFailToConnect(std::uint64_t generation,
                                             const std::shared_ptr<BlePeripheral>& peripheral,
                                             const std::optional<BleError>& error) {
    std::shared_ptr<ConnectWait> wait;
    {
        std::lock_guard lock(connectMutex_);
        if (generation != generation_) return;
        auto it = connectWaits_.find(peripheral.get());
        if (it == connectWaits_.end()) return;
        wait = it->second;
    }
    std::lock_guard lock(wait->mutex);
    wait->refusal = error ? *error : BleError{BleError::Domain::other, -1, "The connection failed."};
    wait->condition.notify_all();
}

// Removes the wait as it marks it connected, so only the first answer counts and later ones are
// dropped.
void CentralManagerControl::didConnect(std::uint64_t generation,
                                       const std::shared_ptr<BlePeripheral>& peripheral) {
    std::shared_ptr<ConnectWait> wait;
    {
        std::lock_guard lock(connectMutex_);
        if (generation != generation_) return;
        auto it = connectWaits_.find(peripheral.get());
        if (it == connectWaits_.end()) return;  // nobody waits any more: a late answer is dropped
        // An answer that the peripheral's state contradicts belongs to an attempt given up before.
        if (peripheral->state() != BlePeripheralState::connected) return;
        wait = it->second;
        connectWaits_.erase(it);
    }
    std::lock_guard lock(wait->mutex);
    wait->connected = true;
    wait->condition.notify_all();
}

// Ends the followed connect (its worker fails with openFailed) before the central itself is told
// to cancel.
void CentralManagerControl::cancelConnection(const std::shared_ptr<BlePeripheral>& peripheral) {
    auto central = attachedCentral();
    std::shared_ptr<ConnectWait> wait;
    {
        std::lock_guard lock(connectMutex_);
        auto it = connectWaits_.find(peripheral.get());
        if (it != connectWaits_.end()) {
            wait = it->second;
            connectWaits_.erase(it);
        }
    }
    if (wait) {
        std::lock_guard lock(wait->mutex);
        wait->cancelled = true;
        wait->condition.notify_all();
    }
    central->cancelConnection(peripheral);
}

// Numbers each claim from one counter. A new claim on the same peripheral replaces the old, whose
// holder can then neither release it nor hear of drops.
std::uint64_t CentralManagerControl::claim(const std::shared_ptr<BlePeripheral>& peripheral,
                                           std::function<void()> linkDropped) {
    // The claim it replaces goes after the lock: its function may hold the last reference to anything.
    Claim replaced;
    std::lock_guard lock(claimMutex_);
    const std::uint64_t claim = ++nextClaim_;
    Claim& slot = claims_[peripheral.get()];
    replaced = std::exchange(slot, Claim{claim, std::move(linkDropped)});
    return claim;
}

// Calls the function of the peripheral's current claim outside claimMutex_, so that function may
// call releaseClaim or claim; the claim stays registered after a drop.
void CentralManagerControl::didDisconnect(std::uint64_t generation,
                                          const std::shared_ptr<BlePeripheral>& peripheral) {
    if (generation != generation_.load()) return;
    std::function<void()> linkDropped;
    {
        std::lock_guard lock(claimMutex_);
        const auto it = claims_.find(peripheral.get());
        if (it == claims_.end()) return;
        linkDropped = it->second.linkDropped;
    }
    if (linkDropped) linkDropped();
}

// Releases only the claim with this number. If A claims and gets 1, and B then claims the same
// peripheral and gets 2, A's release of 1 returns false and B's claim stays.
bool CentralManagerControl::releaseClaim(const std::shared_ptr<BlePeripheral>& peripheral,
                                         std::uint64_t claim) {
    // Its function goes after the lock.
    Claim released;
    std::lock_guard lock(claimMutex_);
    // The holder keeps the peripheral alive until it lets go, so its address names no other meanwhile.
    const auto it = claims_.find(peripheral.get());
    if (it == claims_.end() || it->second.number != claim) return false;
    released = std::move(it->second);
    claims_.erase(it);
    return true;
}

// Registers the callback under the scanner's key, replacing one already there. If the central is
// already scanning, the new callback is first told of the cached peripherals, on the caller's
// thread and outside scanLock_. Otherwise the central starts a scan and the callback hears only
// new advertisements.
void CentralManagerControl::startScan(const void* scanner, ScanCallback callback) {
    auto central = attachedCentral();
    std::vector<DiscoveredPeripheral> seen;
    ScanCallback copy = callback;
    {
        std::lock_guard lock(scanLock_);
        scanForPeripheralsClosures_[scanner] = std::move(callback);
        if (central->isScanning()) {
            seen.assign(discoveredPeripherals_.begin(), discoveredPeripherals_.end());
        } else {
            central->scan(std::nullopt, true);
        }
    }
    for (const auto& entry : seen) copy(entry.peripheral, entry.advertisementData, entry.rssi);
}

// The last scanner to leave stops the central and empties the cache, so a later scan replays
// nothing stale.
void CentralManagerControl::stopScan(const void* scanner) {
    auto central = attachedCentral();
    std::lock_guard lock(scanLock_);
    scanForPeripheralsClosures_.erase(scanner);
    if (scanForPeripheralsClosures_.empty() && central->isScanning()) {
        central->stopScan();
        discoveredPeripherals_.clear();
        discoveredIndex_.clear();
    }
}

// Callbacks are copied under scanLock_ and called outside it, so one removed by stopScan meanwhile
// may still run once. The cache keeps the latest advertisement of each peripheral, ordered by when
// it was last heard.
void CentralManagerControl::didDiscover(std::uint64_t generation,
                                        const std::shared_ptr<BlePeripheral>& peripheral,
                                        const BleAdvertisementData& advertisementData, int rssi) {
    std::vector<ScanCallback> callbacks;
    {
        std::lock_guard lock(scanLock_);
        if (generation != generation_) return;
        // Without scanners nothing is cached either.
        if (scanForPeripheralsClosures_.empty()) return;
        for (const auto& [scanner, callback] : scanForPeripheralsClosures_) callbacks.push_back(callback);
        const auto known = discoveredIndex_.find(peripheral.get());
        if (known != discoveredIndex_.end()) {
            *known->second = DiscoveredPeripheral{peripheral, advertisementData, rssi};
            // splice moves the node without invalidating the iterator kept in discoveredIndex_.
            discoveredPeripherals_.splice(discoveredPeripherals_.end(), discoveredPeripherals_,
                                          known->second);
        } else {
            // At kDiscoveredCapacity the peripheral heard longest ago is evicted from both the
            // list and the index.
            if (discoveredPeripherals_.size() >= static_cast<std::size_t>(kDiscoveredCapacity)) {
                discoveredIndex_.erase(discoveredPeripherals_.front().peripheral.get());
                discoveredPeripherals_.pop_front();
            }
            discoveredPeripherals_.push_back(DiscoveredPeripheral{peripheral, advertisementData, rssi});
            discoveredIndex_[peripheral.get()] = std::prev(discoveredPeripherals_.end());
        }
    }
    for (const auto& callback : callbacks) callback(peripheral, advertisementData, rssi);
}

// Counts for tests, each read under the lock of the structure it counts.
std::size_t CentralManagerControl::pendingConnectCount() {
    std::lock_guard lock(connectMutex_);
    return connectWaits_.size();
}

std::size_t CentralManagerControl::discoveredCount() {
    std::lock_guard lock(scanLock_);
    return discoveredPeripherals_.size();
}

std::size_t CentralManagerControl::scannerCount() {
    std::lock_guard lock(scanLock_);
    return scanForPeripheralsClosures_.size();
}

}  // namespace Prelix10
