/*
 * Turns one BLE peripheral's callback-driven operations into blocking calls with deadlines. Each
 * operation goes through await(), which stamps a per-kind slot with the number it waits for (a
 * running count, or a process-wide tag for writes), issues the request, and sleeps on the shared
 * condition until a delegate callback fills that slot's answer, the control is invalidated, the
 * link ends, or the deadline passes. Value notifications go into the response cache and bump an
 * arrival counter, which waitForIncomingBytes() watches. The single mutex_ and condition_ serve
 * every waiter, so invalidate() and hasLinkEnded() wake all of them at once.
 */
#include "prelix10/transport/PeripheralControl.hpp"

#include <algorithm>

#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/transport/CentralManagerControl.hpp"
#include "prelix10/transport/PollingSleep.hpp"
#include "prelix10/transport/WaitYield.hpp"

namespace Prelix10 {

namespace {

Prelix10Error notPaired() {
    return Prelix10Error(Prelix10ErrorKind::illegalDeviceState,
                         Prelix10ErrorMessage::bluetoothLeDeviceIsNotPaired,
                         Prelix10ErrorCode::bluetoothLeDeviceIsNotPaired);
}

// A negative timeout clamps to 0, giving a deadline of now. 2^40 ms is about 34 years, far enough
// to count as no limit without overflowing the time point.
std::chrono::steady_clock::time_point deadlineAfter(std::int64_t timeout) {
    // Saturates: a huge budget waits "for ever" rather than overflowing the clock.
    constexpr std::int64_t kLongest = std::int64_t{1} << 40;
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(std::clamp<std::int64_t>(timeout, 0, kLongest));
}

// A Prelix10Error goes through raiseError with its log line. A stack error is logged only while
// logging is on, then thrown unchanged as BlePlatformFailure for the port to translate.
[[noreturn]] void raiseControlError(const char* method, const PeripheralControl::ControlError& error) {
    if (const auto* own = std::get_if<Prelix10Error>(&error)) {
        raiseError(Log(nullptr, "PeripheralControl", method, __LINE__), *own);
    }
    const auto& platform = std::get<BleError>(error);
    if (Prelix10Logger::shared().isLogging()) {
        Log(nullptr, "PeripheralControl", method, __LINE__)
            .write("Error - " + platform.description + " (code " + std::to_string(platform.code) + ")");
    }
    throw BlePlatformFailure(platform);
}

// Unique in the process, so that an acknowledgement that reaches another control than its write's (a stack
// that hands it to the peripheral's delegate of the moment) is never taken for one of that control's writes.
std::uint64_t nextWriteTag() {
    // The pre-increment makes the first tag 1, so a tag is never 0.
    static std::atomic<std::uint64_t> tags{0};
    return ++tags;
}

}  // namespace

std::shared_ptr<PeripheralControl> PeripheralControl::make(std::shared_ptr<BlePeripheral> peripheral) {
    // The constructor is private, so make() is the only way to get a control that is claimed and
    // installed as delegate.
    std::shared_ptr<PeripheralControl> control(new PeripheralControl(std::move(peripheral)));
    // The central's report of the link's end wakes what waits on this control at once (a write waiting for
    // its acknowledgement, which would otherwise wait out its whole time).
    control->claim_ = CentralManagerControl::shared().claim(
        control->peripheral_, [weak = std::weak_ptr<PeripheralControl>(control)] {
            // The callback captures only a weak pointer, so the claim does not keep the control
            // alive. Once the control is gone, the report does nothing.
            if (const auto self = weak.lock()) self->hasLinkEnded();
        });
    control->peripheral_->setDelegate(control);
    return control;
}

PeripheralControl::PeripheralControl(std::shared_ptr<BlePeripheral> peripheral)
    : peripheral_(std::move(peripheral)) {}

PeripheralControl::~PeripheralControl() {
    releaseClaim();
}

bool PeripheralControl::releaseClaim() {
    // exchange lets only the first caller, whether the destructor or an explicit call, reach the
    // central; every later call returns false.
    if (claimReleased_.exchange(true)) return false;
    return CentralManagerControl::shared().releaseClaim(peripheral_, claim_);
}

void PeripheralControl::markLinked() {
    std::lock_guard lock(mutex_);
    linked_ = true;
}

bool PeripheralControl::hasLinkEnded() {
    {
        std::lock_guard lock(mutex_);
        if (linkEnded_) return true;
        // Before markLinked(), a peripheral that is not connected is still connecting, not an
        // ended link.
        if (!linked_) return false;
    }
    // Read outside this control's lock; once linked, a peripheral not connected is this link's end.
    if (peripheral_->state() == BlePeripheralState::connected) return false;
    std::lock_guard lock(mutex_);
    // linkEnded_ is sticky, and the notify wakes every await(), which then returns its
    // closedError.
    linkEnded_ = true;
    condition_.notify_all();
    return true;
}

std::optional<PeripheralControl::ControlError> PeripheralControl::await(
    SlotKind kind, const std::function<void(std::uint64_t)>& issue, std::int64_t timeout,
    const Prelix10Error& timeoutError, const Prelix10Error& closedError, bool givesWay) {
    const auto deadline = deadlineAfter(timeout);
    std::uint64_t mine = 0;
    {
        std::lock_guard lock(mutex_);
        // A closed control issues nothing and fails at once.
        if (invalidated_ || linkEnded_) return closedError;
        Slot& slot = slots_[kind];
        // For counted kinds, issued and waitingFor move together. After request 1 timed out,
        // request 2 waits for 2; request 1's late answer makes answered 1, which does not match,
        // and the next answer makes it 2, which does.
        mine = kind == writeValueSlot ? nextWriteTag() : ++slot.issued;
        slot.waitingFor = mine;
        // Clears an answer that may be left from an earlier request.
        slot.answer.reset();
    }
    // Issued outside the lock, so a stack that answers during this call can take mutex_ in
    // answer(). An answer that arrives before the wait starts is still seen through the settled
    // predicate.
    issue(mine);
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[kind];
    const auto settled = [&] { return slot.answer.has_value() || invalidated_ || linkEnded_; };
    if (!givesWay) {
        condition_.wait_until(lock, deadline, settled);
    } else {
        // Looks for an operation to give way to at every step; an answer or a close ends the step at once.
        constexpr auto kStep = std::chrono::milliseconds(10);
        while (!settled() && std::chrono::steady_clock::now() < deadline) {
            // Every 10 ms step checks this thread's WaitYield scope. A request to give way makes
            // the pending request count as abandoned.
            if (WaitYield::requested()) {
                // Its answer, whenever it comes, is dropped like a timed-out one's.
                slot.waitingFor.reset();
                // The lock is released before giving way, so mutex_ is not held while this thread
                // leaves the wait.
                lock.unlock();
                WaitYield::giveWay(Log(nullptr, "PeripheralControl", "await", __LINE__));
            }
            condition_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kStep),
                                  settled);
        }
    }
    // From here on, any answer for this request is dropped by answer() or answerTagged().
    slot.waitingFor.reset();
    // A real answer wins over a close or timeout that raced with it. An empty inner optional means
    // success; a present one is the stack's error.
    if (slot.answer) {
        auto result = std::move(*slot.answer);
        slot.answer.reset();
        if (result) return ControlError(*result);
        return std::nullopt;
    }
    return invalidated_ || linkEnded_ ? closedError : timeoutError;
}

void PeripheralControl::answer(SlotKind kind, const std::optional<BleError>& error) {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[kind];
    // An answer to no request at all is not counted, so that it cannot shift the pairing of later ones.
    if (slot.answered >= slot.issued) return;
    const std::uint64_t number = ++slot.answered;
    // Answers come in request order; one for a request that was given up is not for the waiting one.
    if (!slot.waitingFor || *slot.waitingFor != number) return;
    slot.answer = error;
    condition_.notify_all();
}

// Nothing is counted here: write tags are unique in the process, so equality alone pairs the
// acknowledgement with its write.
void PeripheralControl::answerTagged(SlotKind kind, std::uint64_t tag, const std::optional<BleError>& error) {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[kind];
    // Only the waiting request's own answer settles it; any other is of one given up, or of no request.
    if (!slot.waitingFor || *slot.waitingFor != tag) return;
    slot.answer = error;
    condition_.notify_all();
}

void PeripheralControl::discoverServices(const std::optional<std::vector<BleUuid>>& uuids,
                                         std::int64_t timeout, Completion completion) {
    std::weak_ptr<PeripheralControl> weakSelf = weak_from_this();
    // Only a weak pointer is queued, so pending discovery does not keep the control alive. If the
    // control is gone by the time the work runs, the completion gets openFailed.
    GlobalQueue::async([weakSelf, uuids, timeout, completion = std::move(completion)] {
        auto self = weakSelf.lock();
        if (!self) {
            completion(ControlError(openFailed()));
            return;
        }
        auto result = self->await(
            discoverServicesSlot, [&](std::uint64_t) { self->peripheral_->discoverServices(uuids); }, timeout,
            openFailed(), openFailed());
        // The worker drops its strong reference before the completion runs, so the completion does
        // not extend the control's life.
        self.reset();
        completion(std::move(result));
    });
}

void PeripheralControl::discoverCharacteristics(const std::optional<std::vector<BleUuid>>& uuids,
                                                const std::shared_ptr<BleService>& service,
                                                std::int64_t timeout) {
    auto result = await(
        discoverCharacteristicsSlot,
        [&](std::uint64_t) { peripheral_->discoverCharacteristics(uuids, service); }, timeout, openFailed(),
        openFailed());
    if (result) raiseControlError("discoverCharacteristics(_:for:timeout:)", *result);
}

void PeripheralControl::setNotifyValue(bool enabled, const std::shared_ptr<BleCharacteristic>& characteristic,
                                       std::int64_t timeout) {
    auto result = await(
        setNotifyValueSlot, [&](std::uint64_t) { peripheral_->setNotifyValue(enabled, characteristic); },
        timeout, notPaired(), openFailed());
    if (!result) return;
    if (const auto* platform = std::get_if<BleError>(&*result)) {
        // ATT insufficient encryption means the link is not paired, and any other nonzero ATT code
        // becomes openFailed. Errors from other domains, and an ATT code of 0, are raised as a
        // BlePlatformFailure.
        if (platform->domain == BleError::Domain::att &&
            platform->code == BleError::kInsufficientEncryption) {
            result = ControlError(notPaired());
        } else if (platform->domain == BleError::Domain::att && platform->code != 0) {
            result = ControlError(openFailed());
        }
    }
    raiseControlError("setNotifyValue(_:for:timeout:)", *result);
}

void PeripheralControl::write(const BleBytes& data, const std::shared_ptr<BleCharacteristic>& characteristic,
                              BleWriteType type, std::int64_t timeout) {
    const char* method = "write(_:for:type:timeout:)";
    // The call fails at once when closing or disconnected, before any chunk is handed over.
    if (isInvalidated() || peripheral_->state() != BlePeripheralState::connected) {
        raiseError(Log(nullptr, "PeripheralControl", method, __LINE__), writeFailed());
    }
    if (type == BleWriteType::withoutResponse) {
        Stopwatch watch;
        watch.start();
        // Polls for room in 10 ms pauses. With a timeout of 25, the elapsed time is checked at
        // about 10, 20 and 30 ms, and the write fails at the third check. A pause cut short by
        // invalidation fails the write at once.
        while (!peripheral_->canSendWriteWithoutResponse()) {
            // Nothing of this chunk was handed over yet: giving way leaves nothing behind.
            WaitYield::raiseIfRequested(Log(nullptr, "PeripheralControl", method, __LINE__));
            if (!pause(std::chrono::milliseconds(10)) ||
                static_cast<std::int64_t>(watch.elapsedMilliseconds()) >= timeout) {
                raiseError(Log(nullptr, "PeripheralControl", method, __LINE__), writeFailed());
            }
        }
        // Nothing acknowledges a write without response: it has succeeded once handed over.
        peripheral_->writeValue(data, characteristic, type, nextWriteTag());
        return;
    }
    auto result = await(
        writeValueSlot, [&](std::uint64_t tag) { peripheral_->writeValue(data, characteristic, type, tag); },
        timeout, writeFailed(), writeFailed(), true);
    if (result) raiseControlError(method, *result);
}

void PeripheralControl::didDiscoverServices(BlePeripheral&, const std::optional<BleError>& error) {
    // Count-matched kinds are paired by order only; the service and characteristic passed in are
    // not checked.
    answer(discoverServicesSlot, error);
}

void PeripheralControl::didDiscoverCharacteristicsFor(BlePeripheral&, const std::shared_ptr<BleService>&,
                                                      const std::optional<BleError>& error) {
    answer(discoverCharacteristicsSlot, error);
}

void PeripheralControl::didUpdateNotificationStateFor(BlePeripheral&,
                                                      const std::shared_ptr<BleCharacteristic>&,
                                                      const std::optional<BleError>& error) {
    answer(setNotifyValueSlot, error);
}

void PeripheralControl::didWriteValueFor(BlePeripheral&, const std::shared_ptr<BleCharacteristic>&,
                                         BleWriteTag tag, const std::optional<BleError>& error) {
    answerTagged(writeValueSlot, tag, error);
}

void PeripheralControl::didUpdateValueFor(BlePeripheral&, const std::shared_ptr<BleCharacteristic>&,
                                          const std::optional<BleBytes>& value,
                                          const std::optional<BleError>&) {
    // Every value update of the peripheral lands in the one cache, whatever the characteristic.
    if (!value || value->empty()) return;
    responseCache_.append(std::span<const std::uint8_t>(*value));
    {
        std::lock_guard lock(mutex_);
        // Counts arrivals, so waitForIncomingBytes() can tell new bytes from those already waited
        // for.
        ++arrivals_;
        condition_.notify_all();
    }
    if (Prelix10Logger::shared().isLogging()) {
        Log(this, "peripheral(_:didUpdateValueFor:error:)", __LINE__)
            .write(concealsReceived_.load() ? "Received - *** (" + std::to_string(value->size()) + " bytes)"
                                            : "Received - " + Util::describe(*value));
    }
}

ByteBlock PeripheralControl::readOnce(std::int64_t size) {
    // The size is clamped to 0 through 65535 and consumes at most that many unread bytes.
    return responseCache_.take(static_cast<int>(std::clamp<std::int64_t>(size, 0, kResponseCacheSize)));
}

ByteBlock PeripheralControl::readOnce(ByteRange range) {
    const int unread = responseCache_.unreadCount();
    // The range must lie within the unread bytes; for example, with 10 unread, 2..9 is read and
    // removed, while 2..10 gives an empty block instead of an error.
    if (range.lower < 0 || range.upper < range.lower || range.upper >= unread) return {};
    const int from = static_cast<int>(range.lower);
    const int to = static_cast<int>(range.upper);
    ByteBlock bytes = responseCache_.read(from, to);
    responseCache_.remove(from, to);
    return bytes;
}

ByteBlock PeripheralControl::readOnceUnconsumed(std::int64_t size) {
    // Same clamp as readOnce(size), but the bytes stay in the cache.
    return responseCache_.read(static_cast<int>(std::clamp<std::int64_t>(size, 0, kResponseCacheSize)));
}

void PeripheralControl::invalidate() {
    std::lock_guard lock(mutex_);
    // Wakes await(), pause() and waitForIncomingBytes() alike, and makes every later await() fail
    // before issuing.
    invalidated_ = true;
    condition_.notify_all();
}

bool PeripheralControl::isInvalidated() const {
    std::lock_guard lock(mutex_);
    return invalidated_;
}

bool PeripheralControl::pause(std::chrono::milliseconds duration) {
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + duration;
    std::unique_lock lock(mutex_);
    // Ends early only when the port closes; otherwise the whole pause is kept.
    const bool closed = condition_.wait_until(lock, end, [&] { return invalidated_; });
    lock.unlock();
    PollingSleep::record(std::chrono::steady_clock::now() - start, false);
    return !closed;
}

bool PeripheralControl::waitForIncomingBytes(std::chrono::milliseconds maxWait) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    const bool woken =
        condition_.wait_for(lock, maxWait, [&] { return arrivals_ != arrivalsSeen_ || invalidated_; });
    arrivalsSeen_ = arrivals_;
    lock.unlock();
    PollingSleep::record(std::chrono::steady_clock::now() - start, woken);
    return woken;
}

}  // namespace Prelix10
