/*
 * Implements the common base of the discovery managers and a composite built from several of them.
 * A run starts by checking availability and clearing the previous run's failure and printer cache,
 * then hands over to the subclass's internalStartDiscovery; that call's completion ends the run by
 * reporting either the first recorded failure or a plain finish to the delegate. Each found
 * printer passes through a duplicate check against the cache before the delegate hears of it. The
 * composite passes its members to startCompositeRun with a member delegate that holds it weakly,
 * and a member's failure stops the composite and becomes its failure. The factory builds one
 * manager for each distinct interface type, or a composite when there are several.
 */
#include "prelix10/discovery/OrvoDeviceDiscoveryManager.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/discovery/BluetoothLEOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/BluetoothOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/CompositeMemberSet.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/USBOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"

namespace Prelix10 {

namespace {

// Runs a delegate's event: what the application's code throws stays with it.
template <typename Call>
void callDelegate(const BaseOrvoDeviceDiscoveryManager* owner, const char* method, Call&& call) {
    // Exceptions from the application's delegate are logged and dropped, so one bad callback
    // cannot stop a run; a forced unwind is rethrown so the unwinding can carry on.
    try {
        call();
    } catch (...) {
        if (isForcedUnwind()) throw;
        Log(owner, method, __LINE__).writeIfLogging("The delegate threw; ignored.");
    }
}

}  // namespace

// The default makes a delegate that only overrides managerDidFinishDiscovery still learn that a
// failed run has ended.
void OrvoDeviceDiscoveryManagerDelegate::managerDidFailDiscovery(OrvoDeviceDiscoveryManager& manager,
                                                                 const Prelix10Error&) {
    managerDidFinishDiscovery(manager);
}

BaseOrvoDeviceDiscoveryManager::~BaseOrvoDeviceDiscoveryManager() {
    // The run shares the token: it sees the flag at its next poll and ends.
    stopOperation();
}

std::shared_ptr<OrvoDeviceDiscoveryManagerDelegate> BaseOrvoDeviceDiscoveryManager::delegate() const {
    std::lock_guard guard(delegateMutex_);
    return delegate_.lock();
}

void BaseOrvoDeviceDiscoveryManager::setDelegate(std::weak_ptr<OrvoDeviceDiscoveryManagerDelegate> delegate) {
    std::lock_guard guard(delegateMutex_);
    delegate_ = std::move(delegate);
}

void BaseOrvoDeviceDiscoveryManager::startDiscovery() {
    Log(this, "startDiscovery()", __LINE__).writeIfLogging("");
    startOperation();
}

void BaseOrvoDeviceDiscoveryManager::stopDiscovery() {
    Log(this, "stopDiscovery()", __LINE__).writeIfLogging("");
    stopOperation();
}

// Clearing the failure keeps a previous run's error from being reported for this one, and clearing
// the cache lets printers already found last time be reported again.
void BaseOrvoDeviceDiscoveryManager::operationWillStart() {
    if (auto* protocol = dynamic_cast<BaseOrvoDeviceDiscoveryManagerProtocol*>(this))
        protocol->internalCheckAvailability();
    {
        std::lock_guard guard(failureMutex_);
        runFailure_.reset();
    }
    std::lock_guard guard(cacheMutex_);
    printerCache_.clear();
}

void BaseOrvoDeviceDiscoveryManager::runOperation(std::function<void()> completion) {
    auto* protocol = dynamic_cast<BaseOrvoDeviceDiscoveryManagerProtocol*>(this);
    // A manager that does not implement the protocol completes at once, and its delegate gets no
    // finish or failure event.
    if (!protocol) {
        completion();
        return;
    }
    // The completion holds the manager weakly so a run under way does not keep it alive; endRun is
    // skipped if the manager is gone, but the outer completion still runs. weak_from_this needs
    // the manager to be owned by a shared_ptr.
    std::weak_ptr<BaseOrvoDeviceDiscoveryManager> weak = weak_from_this();
    protocol->internalStartDiscovery(cancellationToken(), [weak, completion = std::move(completion)] {
        if (auto self = weak.lock()) self->endRun();
        completion();
    });
}

namespace {

struct AccessoryConnection {
    std::shared_ptr<Accessory> accessory;
    std::optional<std::uint64_t> connectionID;
};

AccessoryConnection accessoryOf(const OrvoPrinter& printer) {
    const auto information = printer.informationRecord();
    if (!information || !information->eaAccessory) return {};
    return {information->eaAccessory, information->eaAccessoryConnectionID};
}

}  // namespace

// The caller must hold cacheMutex_. Example: two LAN printers with identifier "A" both have no
// accessory, so both connection IDs are empty and equal, giving a duplicate. An accessory seen
// under connection 5 and then 7, with serial "X" on the same interface, is also a duplicate.
bool BaseOrvoDeviceDiscoveryManager::isDuplicateLocked(const OrvoPrinter& printer) const {
    // The same identifier and the same accessory connection (none for LAN and Bluetooth LE printers) is the
    // same printer; an accessory that came back under a new connection ID is still known by its serial
    // number on the same interface.
    const auto settings = printer.connectionSettings();
    const auto mine = accessoryOf(printer);
    for (const auto& cached : printerCache_) {
        const auto other = cached->connectionSettings();
        if (other.identifier() != settings.identifier()) continue;
        const auto theirs = accessoryOf(*cached);
        if (mine.connectionID == theirs.connectionID) return true;
        if (other.interfaceType() == settings.interfaceType() && mine.accessory &&
            !mine.accessory->serialNumber().empty() && theirs.accessory &&
            theirs.accessory->serialNumber() == mine.accessory->serialNumber()) {
            return true;
        }
    }
    return false;
}

void BaseOrvoDeviceDiscoveryManager::didFindPrinter(std::shared_ptr<OrvoPrinter> printer,
                                                    const std::shared_ptr<CancellationToken>& token) {
    // Reports arriving after the run's token was cancelled are dropped, so nothing reaches the
    // delegate after a stop.
    if (!printer || (token && token->isCancelled())) return;
    {
        std::lock_guard guard(cacheMutex_);
        if (isDuplicateLocked(*printer)) return;
        printerCache_.push_back(printer);
        // The cache is capped at 65535 entries by evicting the oldest, so in a very long run an
        // evicted printer can be reported a second time.
        if (printerCache_.size() > 65535) printerCache_.erase(printerCache_.begin());
    }
    Log(this, "didFindPrinter(printer:cancellationToken:)", __LINE__).writeIfLogging(printer->description());
    // The delegate is called after the cache lock is released, so a delegate that calls back into
    // the manager, such as reportedCount, does not deadlock.
    if (auto d = delegate())
        callDelegate(this, "didFindPrinter(printer:cancellationToken:)",
                     [&] { d->managerDidFindPrinter(*this, printer); });
}

void BaseOrvoDeviceDiscoveryManager::didFinishDiscovery() {
    Log(this, "didFinishDiscovery()", __LINE__).writeIfLogging("");
    if (auto d = delegate())
        callDelegate(this, "didFinishDiscovery()", [&] { d->managerDidFinishDiscovery(*this); });
}

void BaseOrvoDeviceDiscoveryManager::didFailDiscovery(const Prelix10Error& error) {
    Log(this, "didFailDiscovery(error:)", __LINE__).writeIfLogging("Error - " + error.description());
    if (auto d = delegate())
        callDelegate(this, "didFailDiscovery(error:)", [&] { d->managerDidFailDiscovery(*this, error); });
}

void BaseOrvoDeviceDiscoveryManager::didFailRun(const Prelix10Error& error) {
    std::lock_guard guard(failureMutex_);
    // Only the first failure of a run is kept; later ones are dropped.
    if (!runFailure_) runFailure_ = error;
}

void BaseOrvoDeviceDiscoveryManager::endRun() {
    std::optional<Prelix10Error> failure;
    {
        std::lock_guard guard(failureMutex_);
        // Taking the failure and resetting it under the lock ensures it is reported at most once,
        // and the delegate is called outside the lock.
        failure = std::move(runFailure_);
        runFailure_.reset();
    }
    if (failure)
        didFailDiscovery(*failure);
    else
        didFinishDiscovery();
}

std::size_t BaseOrvoDeviceDiscoveryManager::reportedCount() const {
    std::lock_guard guard(cacheMutex_);
    return printerCache_.size();
}

// Forwards the members' reports to the composite; holds it weakly so that no cycle keeps it alive and a
// member's report after the composite has gone reaches nobody.
class MultipleOrvoDeviceDiscoveryManager::MemberDelegate final : public OrvoDeviceDiscoveryManagerDelegate {
  public:
    // Called at every composite start, so the owner is always the composite that started the
    // latest run.
    void setOwner(std::weak_ptr<MultipleOrvoDeviceDiscoveryManager> owner) {
        std::lock_guard guard(mutex_);
        owner_ = std::move(owner);
    }
    void managerDidFindPrinter(OrvoDeviceDiscoveryManager&, std::shared_ptr<OrvoPrinter> printer) override {
        if (auto owner = lockOwner()) owner->didFindPrinter(std::move(printer), owner->cancellationToken());
    }
    void managerDidFinishDiscovery(OrvoDeviceDiscoveryManager& member) override {
        if (auto owner = lockOwner()) owner->memberDidFinish(member);
    }
    void managerDidFailDiscovery(OrvoDeviceDiscoveryManager& member, const Prelix10Error& error) override {
        if (auto owner = lockOwner()) owner->memberDidFail(member, error);
    }

  private:
    // Locked because setOwner can run on another thread while members report.
    std::shared_ptr<MultipleOrvoDeviceDiscoveryManager> lockOwner() {
        std::lock_guard guard(mutex_);
        return owner_.lock();
    }
    std::mutex mutex_;
    std::weak_ptr<MultipleOrvoDeviceDiscoveryManager> owner_;
};

MultipleOrvoDeviceDiscoveryManager::MultipleOrvoDeviceDiscoveryManager(
    std::vector<std::shared_ptr<OrvoDeviceDiscoveryManager>> managers)
    : managers_(std::move(managers)),
      memberDelegate_(std::make_shared<MemberDelegate>()),
      running_(std::make_shared<CompositeMemberSet>()) {}

// Members are only stopped if a run is in progress; otherwise they are left as they are.
MultipleOrvoDeviceDiscoveryManager::~MultipleOrvoDeviceDiscoveryManager() {
    // Members that others still hold would run on; this composite's run takes them with it.
    if (isOperating())
        for (const auto& member : managers_) member->stopDiscovery();
}

void MultipleOrvoDeviceDiscoveryManager::internalCheckAvailability() {
    for (const auto& member : managers_)
        if (auto* protocol = dynamic_cast<BaseOrvoDeviceDiscoveryManagerProtocol*>(member.get()))
            protocol->internalCheckAvailability();
}

// Marks the member as done in the set shared with the composite run.
void MultipleOrvoDeviceDiscoveryManager::memberDidFinish(OrvoDeviceDiscoveryManager& member) {
    running_->didFinish(&member);
}

void MultipleOrvoDeviceDiscoveryManager::memberDidFail(OrvoDeviceDiscoveryManager& member,
                                                       const Prelix10Error& error) {
    // The composite's run ends as the others end, and reports the member's failure as its own.
    didFailRun(error);
    stopOperation();
    running_->didFinish(&member);
}

void MultipleOrvoDeviceDiscoveryManager::internalStartDiscovery(std::shared_ptr<CancellationToken> token,
                                                                std::function<void()> completion) {
    // The cast relies on shared_from_this returning this same composite object; the owner is reset
    // on every start.
    auto self = std::static_pointer_cast<MultipleOrvoDeviceDiscoveryManager>(shared_from_this());
    memberDelegate_->setOwner(self);
    startCompositeRun(std::weak_ptr<MultipleOrvoDeviceDiscoveryManager>(self), running_, managers_,
                      memberDelegate_, std::move(token), std::move(completion));
}

std::shared_ptr<OrvoDeviceDiscoveryManager> OrvoDeviceDiscoveryManagerFactory::create(
    InterfaceType interfaceType) {
    const Log log(nullptr, "OrvoDeviceDiscoveryManagerFactory", "create(interfaceType:)", __LINE__);
    log.writeIfLogging(std::to_string(static_cast<int>(interfaceType)));
    // Any interface type not listed here ends in an argument error.
    switch (interfaceType) {
        case InterfaceType::lan:
            return std::make_shared<LANOrvoDeviceDiscoveryManager>();
        case InterfaceType::bluetoothLE:
            return std::make_shared<BluetoothLEOrvoDeviceDiscoveryManager>();
        case InterfaceType::usb:
            return std::make_shared<USBOrvoDeviceDiscoveryManager>();
        case InterfaceType::bluetooth:
            return std::make_shared<BluetoothOrvoDeviceDiscoveryManager>();
        default:
            raiseError(
                log, Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::notSupportedInterface));
    }
}

std::shared_ptr<OrvoDeviceDiscoveryManager> OrvoDeviceDiscoveryManagerFactory::create(
    const std::vector<InterfaceType>& interfaceTypes) {
    const Log log(nullptr, "OrvoDeviceDiscoveryManagerFactory", "create(interfaceTypes:)", __LINE__);
    if (interfaceTypes.empty())
        raiseError(log,
                   Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::interfaceIsNotSpecified));
    // Duplicates are removed while keeping first-seen order. Example: {lan, usb, lan} becomes
    // {lan, usb} and gives a composite of two members, while {lan, lan} becomes {lan} and gives a
    // single LAN manager.
    std::vector<InterfaceType> unique;
    for (auto t : interfaceTypes)
        if (std::find(unique.begin(), unique.end(), t) == unique.end()) unique.push_back(t);
    if (unique.size() == 1) return create(unique.front());
    std::vector<std::shared_ptr<OrvoDeviceDiscoveryManager>> members;
    for (auto t : unique) members.push_back(create(t));
    return std::make_shared<MultipleOrvoDeviceDiscoveryManager>(std::move(members));
}

std::shared_ptr<OrvoDeviceDiscoveryManager> OrvoDeviceDiscoveryManagerFactory::create(
    const std::vector<int>& interfaceTypes) {
    std::vector<InterfaceType> types;
    // Numbers outside 0 to 4 are dropped silently. Example: {1, 9} keeps only 1. If every number
    // is dropped, the empty list leads to the interfaceIsNotSpecified error in the overload below.
    for (int n : interfaceTypes)
        if (n >= 0 && n <= 4) types.push_back(static_cast<InterfaceType>(n));
    return create(types);
}

}  // namespace Prelix10
