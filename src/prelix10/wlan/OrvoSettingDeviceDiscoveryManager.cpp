/*
 * Runs discovery of setting devices and filters what it finds before passing it to the delegate. A
 * run begins in operationWillStart, which checks availability and empties the cache, and then
 * runOperation hands the work to the derived class's protocol methods, holding the manager only
 * weakly. Every found device goes through didFindSettingDevice, whose cache acts as the per-run
 * duplicate filter. The composite manager routes its members' reports through a weakly held
 * MemberDelegate into that same filter. The factory picks one manager or a composite from the
 * requested interface types.
 */
#include "prelix10/wlan/OrvoSettingDeviceDiscoveryManager.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "prelix10/core/Log.hpp"
#include "prelix10/discovery/CompositeMemberSet.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/wlan/BluetoothLEOrvoSettingDeviceDiscoveryManager.hpp"
#include "prelix10/wlan/OrvoSettingDevice.hpp"

namespace Prelix10 {

namespace {
// Once the cache grows past this many entries, the oldest entry is dropped for each new one.
constexpr std::size_t kCacheCapacity = 65535;
}

BaseOrvoSettingDeviceDiscoveryManager::~BaseOrvoSettingDeviceDiscoveryManager() {
    // The run shares the token: it sees the flag at its next poll and ends.
    stopOperation();
}

std::shared_ptr<OrvoSettingDeviceDiscoveryManagerDelegate> BaseOrvoSettingDeviceDiscoveryManager::delegate()
    const {
    std::lock_guard guard(delegateMutex_);
    // Returns null when the delegate has been destroyed, so callers must check before using it.
    return delegate_.lock();
}

void BaseOrvoSettingDeviceDiscoveryManager::setDelegate(
    std::weak_ptr<OrvoSettingDeviceDiscoveryManagerDelegate> delegate) {
    std::lock_guard guard(delegateMutex_);
    delegate_ = std::move(delegate);
}

void BaseOrvoSettingDeviceDiscoveryManager::startDiscovery() {
    Log(this, "startDiscovery()", __LINE__).writeIfLogging("");
    startOperation();
}

void BaseOrvoSettingDeviceDiscoveryManager::stopDiscovery() {
    Log(this, "stopDiscovery()", __LINE__).writeIfLogging("");
    stopOperation();
}

void BaseOrvoSettingDeviceDiscoveryManager::operationWillStart() {
    // Availability is checked before the cache is cleared, so the duplicate filter always starts
    // empty for each run.
    if (auto* protocol = dynamic_cast<BaseOrvoSettingDeviceDiscoveryManagerProtocol*>(this))
        protocol->internalCheckAvailability();
    std::lock_guard guard(cacheMutex_);
    settingDeviceCache_.clear();
}

void BaseOrvoSettingDeviceDiscoveryManager::runOperation(std::function<void()> completion) {
    auto* protocol = dynamic_cast<BaseOrvoSettingDeviceDiscoveryManagerProtocol*>(this);
    // A manager without the protocol has nothing to run, so its operation ends at once.
    if (!protocol) {
        completion();
        return;
    }
    std::weak_ptr<BaseOrvoSettingDeviceDiscoveryManager> weak = weak_from_this();
    // Through the weak reference, the finish is reported only if the manager still exists. The
    // completion is called in every case, so the operation always ends.
    protocol->internalStartDiscovery(cancellationToken(), [weak, completion = std::move(completion)] {
        if (auto self = weak.lock()) self->didFinishDiscovery();
        completion();
    });
}

// The caller must hold cacheMutex_. The check is a linear scan comparing connection identifiers.
bool BaseOrvoSettingDeviceDiscoveryManager::isDuplicateLocked(const OrvoSettingDevice& settingDevice) const {
    const auto identifier = settingDevice.connectionSettings().identifier();
    return std::any_of(settingDeviceCache_.begin(), settingDeviceCache_.end(), [&](const auto& cached) {
        return cached->connectionSettings().identifier() == identifier;
    });
}

void BaseOrvoSettingDeviceDiscoveryManager::didFindSettingDevice(
    std::shared_ptr<OrvoSettingDevice> settingDevice, const std::shared_ptr<CancellationToken>& token) {
    // A null device is dropped, and so is any device reported after the run was cancelled.
    if (!settingDevice || (token && token->isCancelled())) return;
    {
        std::lock_guard guard(cacheMutex_);
        // The duplicate check and the insert happen under one lock, so two threads reporting the
        // same device cannot both pass the check. When repeats are enabled, duplicates are cached
        // too.
        if (isDuplicateLocked(*settingDevice) && !isEnabledFindSameDevice()) return;
        settingDeviceCache_.push_back(settingDevice);
        // For example, the 65536th entry removes the first, which keeps the size at 65535.
        if (settingDeviceCache_.size() > kCacheCapacity)
            settingDeviceCache_.erase(settingDeviceCache_.begin());
    }
    Log(this, "didFindSettingDevice(settingDevice:cancellationToken:)", __LINE__).writeIfLogging([&] {
        return settingDevice->description();
    });
    // The log and the delegate are called outside the cache lock, so a delegate that reads
    // settingDeviceCache cannot deadlock.
    if (auto d = delegate()) d->managerDidFind(*this, settingDevice);
}

void BaseOrvoSettingDeviceDiscoveryManager::didFinishDiscovery() {
    Log(this, "didFinishDiscovery()", __LINE__).writeIfLogging("");
    if (auto d = delegate()) d->managerDidFinishDiscovery(*this);
}

std::vector<std::shared_ptr<OrvoSettingDevice>> BaseOrvoSettingDeviceDiscoveryManager::settingDeviceCache()
    const {
    std::lock_guard guard(cacheMutex_);
    // Returns a copy, which callers can iterate without holding the lock.
    return settingDeviceCache_;
}

// Forwards the members' reports to the composite; holds it weakly so that no cycle keeps it alive.
class MultipleOrvoSettingDeviceDiscoveryManager::MemberDelegate final
    : public OrvoSettingDeviceDiscoveryManagerDelegate {
  public:
    void setOwner(std::weak_ptr<MultipleOrvoSettingDeviceDiscoveryManager> owner) {
        std::lock_guard guard(mutex_);
        owner_ = std::move(owner);
    }
    void managerDidFind(OrvoSettingDeviceDiscoveryManager&,
                        std::shared_ptr<OrvoSettingDevice> device) override {
        // A member's find is sent through the composite, using the composite's current token, so
        // one shared filter and one cancellation apply to every member.
        if (auto owner = lockOwner())
            owner->didFindSettingDevice(std::move(device), owner->cancellationToken());
    }
    void managerDidFinishDiscovery(OrvoSettingDeviceDiscoveryManager& member) override {
        // Marks the member as ended in the running set shared with the composite run.
        if (auto owner = lockOwner()) owner->memberDidFinish(member);
    }

  private:
    std::shared_ptr<MultipleOrvoSettingDeviceDiscoveryManager> lockOwner() {
        std::lock_guard guard(mutex_);
        return owner_.lock();
    }
    std::mutex mutex_;
    std::weak_ptr<MultipleOrvoSettingDeviceDiscoveryManager> owner_;
};

MultipleOrvoSettingDeviceDiscoveryManager::MultipleOrvoSettingDeviceDiscoveryManager(
    std::vector<std::shared_ptr<OrvoSettingDeviceDiscoveryManager>> managers)
    : managers_(std::move(managers)),
      memberDelegate_(std::make_shared<MemberDelegate>()),
      running_(std::make_shared<CompositeMemberSet>()) {}

MultipleOrvoSettingDeviceDiscoveryManager::~MultipleOrvoSettingDeviceDiscoveryManager() {
    // The members are stopped only while a run is active. Otherwise they are left as they are.
    if (isOperating())
        for (const auto& member : managers_) member->stopDiscovery();
}

void MultipleOrvoSettingDeviceDiscoveryManager::internalCheckAvailability() {
    // Members without the protocol are skipped.
    for (const auto& member : managers_)
        if (auto* protocol = dynamic_cast<BaseOrvoSettingDeviceDiscoveryManagerProtocol*>(member.get()))
            protocol->internalCheckAvailability();
}

void MultipleOrvoSettingDeviceDiscoveryManager::memberDidFinish(OrvoSettingDeviceDiscoveryManager& member) {
    running_->didFinish(&member);
}

void MultipleOrvoSettingDeviceDiscoveryManager::internalStartDiscovery(
    std::shared_ptr<CancellationToken> token, std::function<void()> completion) {
    // The owner is set again at every start. This requires the composite to be owned by a
    // shared_ptr.
    auto self = std::static_pointer_cast<MultipleOrvoSettingDeviceDiscoveryManager>(shared_from_this());
    memberDelegate_->setOwner(self);
    startCompositeRun(std::weak_ptr<MultipleOrvoSettingDeviceDiscoveryManager>(self), running_, managers_,
                      memberDelegate_, std::move(token), std::move(completion));
}

std::shared_ptr<OrvoSettingDeviceDiscoveryManager> OrvoSettingDeviceDiscoveryManagerFactory::create(
    InterfaceType interfaceType) {
    const Log log(nullptr, "OrvoSettingDeviceDiscoveryManagerFactory", "create(interfaceType:)", __LINE__);
    log.writeIfLogging(std::to_string(static_cast<int>(interfaceType)));
    // Any type other than Bluetooth LE falls through to the argument error.
    if (interfaceType == InterfaceType::bluetoothLE)
        return std::make_shared<BluetoothLEOrvoSettingDeviceDiscoveryManager>();
    raiseError(log, Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::notSupportedInterface));
}

std::shared_ptr<OrvoSettingDeviceDiscoveryManager> OrvoSettingDeviceDiscoveryManagerFactory::create(
    const std::vector<InterfaceType>& interfaceTypes) {
    const Log log(nullptr, "OrvoSettingDeviceDiscoveryManagerFactory", "create(interfaceTypes:)", __LINE__);
    log.writeIfLogging("");
    if (interfaceTypes.empty())
        raiseError(log,
                   Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::interfaceIsNotSpecified));
    std::vector<InterfaceType> unique;
    // Drops repeats while keeping the order of first appearance. For example, {bluetoothLE,
    // bluetoothLE} becomes {bluetoothLE} and yields the single manager, not a composite.
    for (auto t : interfaceTypes)
        if (std::find(unique.begin(), unique.end(), t) == unique.end()) unique.push_back(t);
    if (unique.size() == 1) return create(unique.front());
    std::vector<std::shared_ptr<OrvoSettingDeviceDiscoveryManager>> members;
    // Each type goes through the single-type create, so a list containing any unsupported type
    // fails with that type's error.
    for (auto t : unique) members.push_back(create(t));
    return std::make_shared<MultipleOrvoSettingDeviceDiscoveryManager>(std::move(members));
}

}  // namespace Prelix10
