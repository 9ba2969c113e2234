/*
 * Simulates a Bluetooth LE stack for tests: a radio thread runs posted callbacks in due-time
 * order, a central scans and connects, and peripherals offer a print service and an AT service.
 * What the host writes to the print write characteristic goes to a virtual printer engine session,
 * and what it writes to the AT write characteristic goes to a setting handler; their replies come
 * back as notifications. A peripheral only posts once addPeripheral has attached it to a central's
 * radio. The usual order is connect, discoverServices, discoverCharacteristics, then
 * setNotifyValue, which starts polling the engine. Each peripheral's attempt and link counters
 * make queued items from an earlier connection do nothing.
 */
#include "support/SimulatedBle.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace Prelix10::Testing {

namespace {
using Clock = std::chrono::steady_clock;

// Never destroyed: the simulated radio thread keeps advertising until the process is gone.
const BleUuid& kPrintService = *new BleUuid(normalizedBleUuid("49535343-FE7D-4AE5-8FA9-9FAFD205E455"));
// The write and notify characteristics of the print service; discoverCharacteristics and
// notifyCharacteristicOf pick this pair when the service UUID is kPrintService.
const BleUuid& kPrintWrite = *new BleUuid(normalizedBleUuid("49535343-8841-43F4-A8D4-ECBE34729BB3"));
const BleUuid& kPrintNotify = *new BleUuid(normalizedBleUuid("49535343-1E4D-4BD9-BA61-23C647249616"));
// The AT service and its write and notify pair, used for every service that is not the print
// service.
const BleUuid& kAtService = *new BleUuid(normalizedBleUuid("01FF0100-BA5E-F4EE-5CA1-EB1E5E4B1CE1"));
const BleUuid& kAtWrite = *new BleUuid(normalizedBleUuid("01FF0101-BA5E-F4EE-5CA1-EB1E5E4B1CE1"));
const BleUuid& kAtNotify = *new BleUuid(normalizedBleUuid("01FF0102-BA5E-F4EE-5CA1-EB1E5E4B1CE1"));

// With no filter every UUID is wanted. Each filter entry is normalized before the comparison, so
// the uuid passed in must already be normalized, as the constants above are.
bool wanted(const std::optional<std::vector<BleUuid>>& filter, const BleUuid& uuid) {
    if (!filter) return true;
    return std::any_of(filter->begin(), filter->end(),
                       [&](const BleUuid& u) { return normalizedBleUuid(u) == uuid; });
}

// Once notifications are on, the device polls its engine session at this pace for output it sends
// without being asked.
constexpr std::chrono::milliseconds kDevicePollInterval{10};
}  // namespace

// ---- radio ----

struct SimulatedBleRadio::Shared {
    std::mutex mutex;
    std::condition_variable condition;
    // Items are keyed by due time, then by posting number. Items due at the same time therefore
    // run in the order they were posted, so a run of zero-delay posts runs first in, first out.
    std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> items;
    std::uint64_t sequence = 0;
    std::uint64_t running = 0;  // the posting number of the item under way; 0 when none
    bool stopping = false;
    // The worker thread's id, which isCurrent compares against.
    std::thread::id worker;
};

// The thread captures its own copy of the Shared pointer, so the mutex and queue outlive the radio
// if the thread is detached. The lock is held until worker is stored, so the thread cannot run any
// item before isCurrent can recognize it.
SimulatedBleRadio::SimulatedBleRadio() : shared_(std::make_shared<Shared>()) {
    auto shared = shared_;
    std::lock_guard lock(shared->mutex);
    thread_ = std::thread([shared] {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            // Stopping is checked before any item runs, so items still queued when the destructor
            // sets it never run.
            if (shared->stopping) return;
            if (shared->items.empty()) {
                shared->condition.wait(lock);
                continue;
            }
            auto first = shared->items.begin();
            // If the earliest item is not yet due, the thread sleeps until its time. A new post
            // wakes it early, and that post may be due sooner.
            if (first->first.first > Clock::now()) {
                shared->condition.wait_until(lock, first->first.first);
                continue;
            }
            // Running is set before the entry is erased, so waitForPosted still counts the item as
            // pending while it runs without the lock.
            auto item = std::move(first->second);
            shared->running = first->first.second;
            shared->items.erase(first);
            // The lock is released while the callback runs, so the callback can post further items
            // and call into peripherals or centrals that take locks.
            lock.unlock();
            try {
                item();
            } catch (...) {
                // A callback that throws must not end the radio.
            }
            // The callback and its captures are destroyed before the lock is taken again. If a
            // capture's destructor ends up posting, it must take this mutex.
            item = nullptr;
            lock.lock();
            // This wakes waitForPosted callers, whose condition depends on running.
            shared->running = 0;
            shared->condition.notify_all();
        }
    });
    shared->worker = thread_.get_id();
}

// Pending items move into dropped and are destroyed only when this function returns. By then no
// lock is held and the thread has stopped or been detached.
SimulatedBleRadio::~SimulatedBleRadio() {
    std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        dropped.swap(shared_->items);
        shared_->condition.notify_all();
    }
    // When an item drops the last reference to the radio, this destructor runs on the worker
    // thread, which cannot join itself. Once detached, the thread returns at its next stopping
    // check.
    if (std::this_thread::get_id() == thread_.get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

// After stopping, a post silently discards the item. For example, an item posted with 5 ms delay
// followed by one with 0 ms delay runs second, because it is due later.
void SimulatedBleRadio::post(std::chrono::milliseconds delay, std::function<void()> item) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return;
    shared_->items.emplace(std::make_pair(Clock::now() + delay, ++shared_->sequence), std::move(item));
    shared_->condition.notify_all();
}

// The sequence is captured at the call, and the wait lasts until no item numbered up to it is
// queued or running. For example, if the sequence is 7, an item 8 posted by item 7 is not awaited.
// Called from inside an item, that item counts as running, so the call waits out the whole bound
// and returns false.
bool SimulatedBleRadio::waitForPosted(std::chrono::milliseconds bound) {
    std::unique_lock lock(shared_->mutex);
    const std::uint64_t last = shared_->sequence;
    return shared_->condition.wait_for(lock, bound, [&] {
        if (shared_->running != 0 && shared_->running <= last) return false;
        for (const auto& [key, item] : shared_->items)
            if (key.second <= last) return false;
        return true;
    });
}

bool SimulatedBleRadio::isCurrent() const {
    return std::this_thread::get_id() == shared_->worker;
}

// ---- attributes ----

std::optional<BleBytes> SimulatedBleCharacteristic::value() const {
    std::lock_guard lock(mutex_);
    return value_;
}

// The value is written by notification items on the radio thread while test threads read it, hence
// the mutex.
void SimulatedBleCharacteristic::setValue(BleBytes value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
}

std::optional<std::vector<std::shared_ptr<BleCharacteristic>>> SimulatedBleService::characteristics() const {
    std::lock_guard lock(mutex_);
    return characteristics_;
}

void SimulatedBleService::setCharacteristics(std::vector<std::shared_ptr<BleCharacteristic>> list) {
    std::lock_guard lock(mutex_);
    characteristics_ = std::move(list);
}

// ---- peripheral ----

std::shared_ptr<SimulatedBlePeripheral> SimulatedBlePeripheral::make(
    SimulatedBlePeripheralConfig config, std::shared_ptr<VirtualPrinterEngine> engine,
    SettingHandler settingHandler) {
    // Peripherals are always owned by a shared_ptr, which the shared_from_this and weak_from_this
    // calls in the callbacks below require.
    return std::shared_ptr<SimulatedBlePeripheral>(
        new SimulatedBlePeripheral(std::move(config), std::move(engine), std::move(settingHandler)));
}

SimulatedBlePeripheral::SimulatedBlePeripheral(SimulatedBlePeripheralConfig config,
                                               std::shared_ptr<VirtualPrinterEngine> engine,
                                               SettingHandler handler)
    : config_(std::move(config)),
      engine_(std::move(engine)),
      settingHandler_(std::move(handler)),
      mtuWithResponse_(config_.mtuWithResponse),
      mtuWithoutResponse_(config_.mtuWithoutResponse),
      paired_(config_.paired),
      rssi_(config_.rssi) {}

// The radio and central are stored as weak references. Before attach, post, schedulePoll and
// notifyLocked find no radio and do nothing.
void SimulatedBlePeripheral::attach(const std::shared_ptr<SimulatedBleRadio>& radio,
                                    const std::shared_ptr<SimulatedBleCentral>& central) {
    std::lock_guard lock(mutex_);
    radio_ = radio;
    central_ = central;
}

std::string SimulatedBlePeripheral::identifier() const {
    return config_.address;
}
std::optional<std::string> SimulatedBlePeripheral::name() const {
    return config_.name;
}

BlePeripheralState SimulatedBlePeripheral::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void SimulatedBlePeripheral::setDelegate(std::weak_ptr<BlePeripheralDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// Without a live radio the callback is dropped and no answer is ever delivered.
void SimulatedBlePeripheral::post(std::chrono::milliseconds delay,
                                  std::function<void(BlePeripheralDelegate&)> callback) {
    auto radio = radio_.lock();
    if (!radio) return;
    // As a stack does, the answer goes to the delegate the request was made for: one of a link closed since
    // never reaches the delegate of the next link.
    std::weak_ptr<BlePeripheralDelegate> requester;
    {
        std::lock_guard lock(mutex_);
        requester = delegate_;
    }
    radio->post(delay, deliveryTo(std::move(requester), std::move(callback)));
}

// The item holds both the peripheral and the delegate weakly. If either is gone when the item
// runs, the callback is skipped.
std::function<void()> SimulatedBlePeripheral::deliveryTo(
    std::weak_ptr<BlePeripheralDelegate> requester, std::function<void(BlePeripheralDelegate&)> callback) {
    std::weak_ptr<SimulatedBlePeripheral> weakSelf = weak_from_this();
    return [weakSelf, requester = std::move(requester), callback = std::move(callback)] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = requester.lock()) callback(*delegate);
    };
}

// The print UUID comes first, then the AT UUID, each only when the config enables that service.
BleAdvertisementData SimulatedBlePeripheral::advertisementData() const {
    BleAdvertisementData data;
    data.localName = config_.localName;
    if (config_.printService) data.serviceUuids.push_back(kPrintService);
    if (config_.atService) data.serviceUuids.push_back(kAtService);
    data.manufacturerData = config_.manufacturerData;
    return data;
}

void SimulatedBlePeripheral::setRssi(int rssi) {
    std::lock_guard lock(mutex_);
    rssi_ = rssi;
}

int SimulatedBlePeripheral::rssi() const {
    std::lock_guard lock(mutex_);
    return rssi_;
}

std::size_t SimulatedBlePeripheral::advertisementCount() const {
    std::lock_guard lock(mutex_);
    return advertisements_;
}

namespace {
// Builds an 8-byte block: two fixed bytes, then the address's hex digits taken in pairs, then zero
// padding. For example, "00:11:62:AA:BB:CC" yields the digits 001162AABBCC, which give bytes 00 11
// 62 AA BB CC and fill the block. An odd trailing digit and any pairs past six are ignored.
BleBytes advertisedHeader(const std::string& address) {
    BleBytes out{0x6C, 0x04};
    std::string hex;
    for (char c : address)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex.push_back(c);
    for (std::size_t i = 0; i + 1 < hex.size() && out.size() < 8; i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    out.resize(8, 0);
    return out;
}
}  // namespace

// The layout is the header, then ';', then the model text.
BleBytes advertisedPrintOnly(const std::string& address, const std::string& model) {
    auto out = advertisedHeader(address);
    out.push_back(';');
    out.insert(out.end(), model.begin(), model.end());
    return out;
}

// The layout is the header, 'L', the model, ';', the capabilities byte, and the status byte if one
// is given. For a one-letter model with a status byte, that is 8+1+1+1+1+1 = 13 bytes.
BleBytes advertisedWithSetting(const std::string& address, const std::string& model,
                               std::uint8_t capabilities, std::optional<std::uint8_t> statusByte) {
    auto out = advertisedHeader(address);
    out.push_back('L');
    out.insert(out.end(), model.begin(), model.end());
    out.push_back(';');
    out.push_back(capabilities);
    if (statusByte) out.push_back(*statusByte);
    return out;
}

// A setting device always offers the AT service. Its capabilities byte is 0x03 when it also offers
// the print service and 0x02 when it does not.
SimulatedBlePeripheralConfig settingDeviceConfig(const std::string& address, const std::string& model,
                                                 bool printService, std::optional<std::uint8_t> statusByte) {
    SimulatedBlePeripheralConfig config;
    config.address = address;
    config.name = model;
    config.localName = model;
    config.printService = printService;
    config.atService = true;
    config.manufacturerData = advertisedWithSetting(
        address, model, static_cast<std::uint8_t>(printService ? 0x03 : 0x02), statusByte);
    return config;
}

// The newest attempt number is recorded so that only its finishConnect succeeds. With neverConnect
// the state stays connecting and the central posts no completion.
std::optional<std::chrono::milliseconds> SimulatedBlePeripheral::beginConnect(std::uint64_t attempt) {
    std::lock_guard lock(mutex_);
    attempt_ = attempt;
    if (state_ == BlePeripheralState::disconnected) state_ = BlePeripheralState::connecting;
    if (faults_.neverConnect) return std::nullopt;
    return faults_.connectDelay;
}

// The connect fails if a later beginConnect, cancelConnection or dropLink has changed attempt_, or
// if the peripheral is no longer connecting. On success, link_ is bumped so items from the old
// link stop, and fresh service objects are built so characteristics from an earlier link are not
// reused.
bool SimulatedBlePeripheral::finishConnect(std::uint64_t attempt) {
    std::lock_guard lock(mutex_);
    if (attempt != attempt_ || state_ != BlePeripheralState::connecting) return false;
    state_ = BlePeripheralState::connected;
    ++connects_;
    ++link_;
    discovered_.reset();
    notifying_.clear();
    offered_.clear();
    if (config_.printService) {
        auto service = std::make_shared<SimulatedBleService>(kPrintService);
        offered_.push_back(service);
    }
    if (config_.atService) offered_.push_back(std::make_shared<SimulatedBleService>(kAtService));
    // Each link gets its own data session of the engine; without an engine, writes to the print
    // service are recorded but get no reply.
    session_ = engine_ ? engine_->openSession(PrinterChannel::data) : nullptr;
    return true;
}

// Bumping attempt_ makes a pending finishConnect fail, and bumping link_ silences queued
// notifications and ends the poll loop. Discovered services are only reset by the next
// finishConnect.
void SimulatedBlePeripheral::cancelConnection() {
    std::lock_guard lock(mutex_);
    ++attempt_;
    ++link_;
    state_ = BlePeripheralState::disconnected;
    notifying_.clear();
    session_.reset();
}

// The device-side loss of the link, which does nothing when already disconnected. The central is
// told after the peripheral lock is released.
void SimulatedBlePeripheral::dropLink() {
    std::shared_ptr<SimulatedBleCentral> central;
    {
        std::lock_guard lock(mutex_);
        if (state_ == BlePeripheralState::disconnected) return;
        ++attempt_;
        ++link_;
        state_ = BlePeripheralState::disconnected;
        notifying_.clear();
        session_.reset();
        central = central_.lock();
    }
    if (central) central->reportDisconnect(shared_from_this());
}

// Discovered services are stored at once, before the callback arrives, and the callback never
// carries an error. When not connected or under the neverDiscoverServices fault, no callback is
// posted at all.
void SimulatedBlePeripheral::discoverServices(const std::optional<std::vector<BleUuid>>& uuids) {
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(mutex_);
        if (state_ != BlePeripheralState::connected || faults_.neverDiscoverServices) return;
        std::vector<std::shared_ptr<BleService>> found;
        for (const auto& s : offered_) {
            if (wanted(uuids, s->uuid())) found.push_back(s);
        }
        discovered_ = std::move(found);
        delay = faults_.discoverDelay;
    }
    post(delay, [self = shared_from_this()](BlePeripheralDelegate& d) {
        d.didDiscoverServices(*self, std::nullopt);
    });
}

std::optional<std::vector<std::shared_ptr<BleService>>> SimulatedBlePeripheral::services() const {
    std::lock_guard lock(mutex_);
    return discovered_;
}

// Only SimulatedBleService objects are served. Any service other than print gets the AT pair, and
// each call replaces the service's characteristic objects with new ones.
void SimulatedBlePeripheral::discoverCharacteristics(const std::optional<std::vector<BleUuid>>& uuids,
                                                     const std::shared_ptr<BleService>& service) {
    std::chrono::milliseconds delay;
    auto simulated = std::dynamic_pointer_cast<SimulatedBleService>(service);
    {
        std::lock_guard lock(mutex_);
        if (state_ != BlePeripheralState::connected || faults_.neverDiscoverCharacteristics || !simulated)
            return;
        const bool print = simulated->uuid() == kPrintService;
        std::vector<std::shared_ptr<BleCharacteristic>> list;
        const BleUuid write = print ? kPrintWrite : kAtWrite;
        const BleUuid notify = print ? kPrintNotify : kAtNotify;
        if (wanted(uuids, write)) list.push_back(std::make_shared<SimulatedBleCharacteristic>(write));
        if (!faults_.missingNotifyCharacteristic && wanted(uuids, notify)) {
            list.push_back(std::make_shared<SimulatedBleCharacteristic>(notify));
        }
        simulated->setCharacteristics(std::move(list));
        delay = faults_.discoverDelay;
    }
    post(delay, [self = shared_from_this(), service](BlePeripheralDelegate& d) {
        d.didDiscoverCharacteristicsFor(*self, service, std::nullopt);
    });
}

// Pairing is checked first, so an unpaired peripheral reports insufficient encryption even if
// notifyAttError is set. Neither error changes notifying_, but the callback is posted either way.
void SimulatedBlePeripheral::setNotifyValue(bool enabled,
                                            const std::shared_ptr<BleCharacteristic>& characteristic) {
    std::optional<BleError> error;
    std::chrono::milliseconds delay;
    std::uint64_t link;
    bool startPolling = false;
    {
        std::lock_guard lock(mutex_);
        if (state_ != BlePeripheralState::connected || faults_.neverAnswerNotify || !characteristic) return;
        if (!paired_) {
            error = BleError{BleError::Domain::att, BleError::kInsufficientEncryption,
                             "Encryption is insufficient."};
        } else if (faults_.notifyAttError) {
            error = BleError{BleError::Domain::att, *faults_.notifyAttError, "The request was refused."};
        } else {
            const bool was =
                std::any_of(notifying_.begin(), notifying_.end(), [](const auto& e) { return e.second; });
            notifying_[characteristic->uuid()] = enabled;
            // Polling starts only when the first characteristic begins notifying. For example,
            // enabling print then AT starts a single loop.
            startPolling = enabled && !was;
        }
        delay = faults_.notifyDelay;
        link = link_;
    }
    post(delay, [self = shared_from_this(), characteristic, error](BlePeripheralDelegate& d) {
        d.didUpdateNotificationStateFor(*self, characteristic, error);
    });
    if (startPolling) schedulePoll(link);
}

// Every 10 ms on the radio thread, the loop polls the session while holding the peripheral lock
// and sends any output as print-service notifications. It ends for good once link_ changes or the
// session is gone.
void SimulatedBlePeripheral::schedulePoll(std::uint64_t link) {
    auto radio = radio_.lock();
    if (!radio) return;
    std::weak_ptr<SimulatedBlePeripheral> weakSelf = weak_from_this();
    radio->post(kDevicePollInterval, [weakSelf, link] {
        auto self = weakSelf.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            if (self->link_ != link || !self->session_) return;
            const Bytes out = self->session_->poll();
            if (!out.empty()) self->notifyLocked(out, link, kPrintService);
        }
        self->schedulePoll(link);
    });
}

// The caller must hold mutex_. The result is null until services and characteristics are
// discovered, and also when the notify characteristic was left out by the
// missingNotifyCharacteristic fault.
std::shared_ptr<SimulatedBleCharacteristic> SimulatedBlePeripheral::notifyCharacteristicOf(
    const BleUuid& service) const {
    if (!discovered_) return nullptr;
    for (const auto& s : *discovered_) {
        if (s->uuid() != service) continue;
        const auto list = s->characteristics();
        if (!list) return nullptr;
        const BleUuid notify = service == kPrintService ? kPrintNotify : kAtNotify;
        for (const auto& c : *list) {
            if (c->uuid() == notify) return std::dynamic_pointer_cast<SimulatedBleCharacteristic>(c);
        }
    }
    return nullptr;
}

// The caller must hold mutex_. Bytes are sent only if the notify characteristic is discovered and
// enabled at call time. They are split into notifyLength pieces, each posted at 0 ms delay so they
// keep their order; a notifyLength of 20 turns 45 bytes into 20, 20 and 5. A notifyLength of zero
// or less counts as 1.
void SimulatedBlePeripheral::notifyLocked(std::span<const std::uint8_t> bytes, std::uint64_t link,
                                          const BleUuid& service) {
    auto characteristic = notifyCharacteristicOf(service);
    if (!characteristic) return;
    const auto it = notifying_.find(characteristic->uuid());
    if (it == notifying_.end() || !it->second) return;
    const std::size_t piece = static_cast<std::size_t>(std::max(config_.notifyLength, 1));
    for (std::size_t start = 0; start < bytes.size(); start += piece) {
        const std::size_t end = std::min(bytes.size(), start + piece);
        BleBytes value(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
        std::weak_ptr<SimulatedBlePeripheral> weakSelf = weak_from_this();
        auto radio = radio_.lock();
        if (!radio) return;
        // The delegate is looked up when the notification is delivered; a link gone by then delivers nothing.
        radio->post(std::chrono::milliseconds(0), [weakSelf, characteristic, value = std::move(value), link] {
            auto self = weakSelf.lock();
            if (!self) return;
            std::shared_ptr<BlePeripheralDelegate> delegate;
            {
                std::lock_guard lock(self->mutex_);
                if (self->link_ != link) return;
                delegate = self->delegate_.lock();
            }
            // The value is set before the delegate call, so a delegate that reads value() sees
            // this piece.
            characteristic->setValue(value);
            if (delegate) delegate->didUpdateValueFor(*self, characteristic, value, std::nullopt);
        });
    }
}

// A device-initiated notification, sent on the print service when one is configured and on the AT
// service otherwise.
void SimulatedBlePeripheral::notify(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    notifyLocked(bytes, link_, config_.printService ? kPrintService : kAtService);
}

// Every write is logged, even when not connected or with no characteristic. Only connected writes
// reach received_ and the device. Writes to any other characteristic are acknowledged but get no
// answer, and a write without response is never acknowledged.
void SimulatedBlePeripheral::writeValue(const BleBytes& data,
                                        const std::shared_ptr<BleCharacteristic>& characteristic,
                                        BleWriteType type, BleWriteTag tag) {
    std::chrono::milliseconds delay;
    bool acknowledge;
    {
        std::lock_guard lock(mutex_);
        writes_.push_back({Clock::now(), data, type});
        if (state_ != BlePeripheralState::connected || !characteristic) return;
        received_.insert(received_.end(), data.begin(), data.end());
        const BleUuid uuid = characteristic->uuid();
        if (uuid == kPrintWrite && session_) {
            // The reply's notification items are posted here, before the acknowledgement. With a
            // zero acknowledgement delay, the delegate therefore sees the reply first.
            const Bytes reply = session_->receive(data);
            if (!reply.empty()) notifyLocked(reply, link_, kPrintService);
        } else if (uuid == kAtWrite && settingHandler_) {
            const Bytes reply = settingHandler_(data);
            if (!reply.empty()) notifyLocked(reply, link_, kAtService);
        }
        acknowledge = type == BleWriteType::withResponse && !faults_.neverAcknowledgeWrite;
        delay = faults_.writeAcknowledgeDelay;
        if (acknowledge && faults_.holdWriteAcknowledgements) {
            // Held for the delegate of now, as the stack answers the one the write was made for. The item
            // runs only while this peripheral lives, so it holds no reference of its own to it.
            heldAcknowledgements_.push_back(
                deliveryTo(delegate_, [this, characteristic, tag](BlePeripheralDelegate& d) {
                    d.didWriteValueFor(*this, characteristic, tag, std::nullopt);
                }));
            return;
        }
    }
    // The acknowledgement is posted outside the lock, because post takes mutex_ itself.
    if (acknowledge) {
        post(delay, [self = shared_from_this(), characteristic, tag](BlePeripheralDelegate& d) {
            d.didWriteValueFor(*self, characteristic, tag, std::nullopt);
        });
    }
}

// Held acknowledgements are posted at 0 ms delay in the order the writes came. Each still goes
// only to the delegate that was current when its write was made. Without a radio they are dropped.
void SimulatedBlePeripheral::releaseWriteAcknowledgements() {
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock(mutex_);
        held.swap(heldAcknowledgements_);
    }
    auto radio = radio_.lock();
    if (!radio) return;
    for (auto& item : held) radio->post(std::chrono::milliseconds(0), std::move(item));
}

// The time of each query is logged so tests can see how often the host asked for room. The busy
// fault reports no room.
bool SimulatedBlePeripheral::canSendWriteWithoutResponse() const {
    std::lock_guard lock(mutex_);
    roomPolls_.push_back(Clock::now());
    return !faults_.busy;
}

int SimulatedBlePeripheral::maximumWriteValueLength(BleWriteType type) const {
    std::lock_guard lock(mutex_);
    return type == BleWriteType::withResponse ? mtuWithResponse_ : mtuWithoutResponse_;
}

// New faults apply to later calls. Items already posted keep the delays they were given.
void SimulatedBlePeripheral::setFaults(const SimulatedBleFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

SimulatedBleFaults SimulatedBlePeripheral::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void SimulatedBlePeripheral::setMtu(int withResponse, int withoutResponse) {
    std::lock_guard lock(mutex_);
    mtuWithResponse_ = withResponse;
    mtuWithoutResponse_ = withoutResponse;
}

void SimulatedBlePeripheral::setPaired(bool paired) {
    std::lock_guard lock(mutex_);
    paired_ = paired;
}

std::vector<SimulatedBleWrite> SimulatedBlePeripheral::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<std::chrono::steady_clock::time_point> SimulatedBlePeripheral::writeRoomPolls() const {
    std::lock_guard lock(mutex_);
    return roomPolls_;
}

BleBytes SimulatedBlePeripheral::receivedBytes() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::size_t SimulatedBlePeripheral::connectCount() const {
    std::lock_guard lock(mutex_);
    return connects_;
}

bool SimulatedBlePeripheral::isNotifying() const {
    std::lock_guard lock(mutex_);
    return std::any_of(notifying_.begin(), notifying_.end(), [](const auto& e) { return e.second; });
}

// ---- central ----

std::shared_ptr<SimulatedBleCentral> SimulatedBleCentral::make(BleManagerState state) {
    return std::shared_ptr<SimulatedBleCentral>(new SimulatedBleCentral(state));
}

// Each central owns its own radio, and peripherals hold it only weakly. When the central goes, the
// radio stops, and its pending items are dropped unless something else holds the radio.
SimulatedBleCentral::SimulatedBleCentral(BleManagerState state)
    : radio_(std::make_shared<SimulatedBleRadio>()), state_(state) {}

SimulatedBleCentral::~SimulatedBleCentral() = default;

// This needs a central owned by a shared_ptr. The peripheral is attached before it is listed.
void SimulatedBleCentral::addPeripheral(const std::shared_ptr<SimulatedBlePeripheral>& peripheral) {
    peripheral->attach(radio_, shared_from_this());
    std::lock_guard lock(mutex_);
    peripherals_.push_back(peripheral);
}

// Peripherals are matched by pointer identity. One not added to this central gives null, so
// connect and cancelConnection ignore it.
std::shared_ptr<SimulatedBlePeripheral> SimulatedBleCentral::find(
    const std::shared_ptr<BlePeripheral>& peripheral) const {
    std::lock_guard lock(mutex_);
    for (const auto& p : peripherals_) {
        if (p.get() == peripheral.get()) return p;
    }
    return nullptr;
}

// The state changes at once; only the delegate report waits for reportDelay on the radio.
void SimulatedBleCentral::setState(BleManagerState state, std::chrono::milliseconds reportDelay) {
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    std::weak_ptr<SimulatedBleCentral> weakSelf = weak_from_this();
    radio_->post(reportDelay, [weakSelf, state] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::shared_ptr<BleCentralDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            delegate = self->delegate_.lock();
        }
        if (delegate) delegate->didUpdateState(state);
    });
}

void SimulatedBleCentral::setAdvertisingInterval(std::chrono::milliseconds interval) {
    std::lock_guard lock(mutex_);
    advertisingInterval_ = interval;
}

std::size_t SimulatedBleCentral::scanStarts() const {
    std::lock_guard lock(mutex_);
    return scanStarts_;
}

BleManagerState SimulatedBleCentral::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::shared_ptr<BleCentralDelegate> SimulatedBleCentral::delegate() const {
    std::lock_guard guard(mutex_);
    return delegate_.lock();
}

void SimulatedBleCentral::setDelegate(std::weak_ptr<BleCentralDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

bool SimulatedBleCentral::isScanning() const {
    std::lock_guard lock(mutex_);
    return scanning_;
}

// The service filter and the options flag are ignored. Bumping scan_ makes the advertise loop of
// any earlier scan find a mismatch and stop, so only one loop runs. The first round runs at 0 ms
// delay.
void SimulatedBleCentral::scan(const std::optional<std::vector<BleUuid>>&, bool) {
    std::uint64_t scan;
    {
        std::lock_guard lock(mutex_);
        if (state_ != BleManagerState::poweredOn) return;
        scanning_ = true;
        scan = ++scan_;
        ++scanStarts_;
    }
    std::weak_ptr<SimulatedBleCentral> weakSelf = weak_from_this();
    radio_->post(std::chrono::milliseconds(0), [weakSelf, scan] {
        if (auto self = weakSelf.lock()) self->advertise(scan);
    });
}

// The peripheral list and delegate are snapshotted under the lock, and reporting happens outside
// it, so delegate callbacks can call back into the central. The next round follows after the
// current interval.
void SimulatedBleCentral::advertise(std::uint64_t scan) {
    std::vector<std::shared_ptr<SimulatedBlePeripheral>> list;
    std::shared_ptr<BleCentralDelegate> delegate;
    std::chrono::milliseconds interval;
    {
        std::lock_guard lock(mutex_);
        if (!scanning_ || scan_ != scan) return;
        list = peripherals_;
        delegate = delegate_.lock();
        interval = advertisingInterval_;
    }
    report(delegate, list);
    std::weak_ptr<SimulatedBleCentral> weakSelf = weak_from_this();
    radio_->post(interval, [weakSelf, scan] {
        if (auto self = weakSelf.lock()) self->advertise(scan);
    });
}

// Only disconnected peripherals are reported, so connecting ones are skipped too. Their
// advertisement count rises only when a delegate receives the report.
void SimulatedBleCentral::report(const std::shared_ptr<BleCentralDelegate>& delegate,
                                 const std::vector<std::shared_ptr<SimulatedBlePeripheral>>& list) {
    for (const auto& p : list) {
        // A connected peripheral stops advertising.
        if (delegate && p->state() == BlePeripheralState::disconnected) {
            int rssi;
            {
                std::lock_guard lock(p->mutex_);
                rssi = p->rssi_;
                ++p->advertisements_;
            }
            delegate->didDiscover(p, p->advertisementData(), rssi);
        }
    }
}

// Runs one round on the caller's thread instead of the radio. midRound runs after the list and
// delegate are snapshotted but before reporting. Peripheral state changes made in midRound still
// apply, since report reads state live.
void SimulatedBleCentral::advertiseRound(const std::function<void()>& midRound) {
    std::vector<std::shared_ptr<SimulatedBlePeripheral>> list;
    std::shared_ptr<BleCentralDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        if (!scanning_) return;
        list = peripherals_;
        delegate = delegate_.lock();
    }
    if (midRound) midRound();
    report(delegate, list);
}

// Bumping scan_ makes the already-queued advertise item find a mismatch and return.
void SimulatedBleCentral::stopScan() {
    std::lock_guard lock(mutex_);
    scanning_ = false;
    ++scan_;
}

void SimulatedBleCentral::connect(const std::shared_ptr<BlePeripheral>& peripheral,
                                  const std::optional<BleConnectOptions>&) {
    auto simulated = find(peripheral);
    if (!simulated || state() != BleManagerState::poweredOn) return;
    // Attempt numbers come from one counter shared by all centrals, so they never repeat across
    // peripherals.
    static std::atomic<std::uint64_t> attempts{0};
    const std::uint64_t attempt = ++attempts;
    const auto delay = simulated->beginConnect(attempt);
    if (!delay) return;
    std::weak_ptr<SimulatedBleCentral> weakSelf = weak_from_this();
    radio_->post(*delay, [weakSelf, simulated, attempt] {
        auto self = weakSelf.lock();
        if (!self || !simulated->finishConnect(attempt)) return;
        std::shared_ptr<BleCentralDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            delegate = self->delegate_.lock();
        }
        if (delegate) delegate->didConnect(simulated);
    });
}

// didDisconnect is reported even if the peripheral was only connecting or already disconnected.
void SimulatedBleCentral::cancelConnection(const std::shared_ptr<BlePeripheral>& peripheral) {
    auto simulated = find(peripheral);
    if (!simulated) return;
    simulated->cancelConnection();
    reportDisconnect(simulated);
}

// The report carries no error. Posted at 0 ms delay, it follows every item posted before it that
// is already due.
void SimulatedBleCentral::reportDisconnect(const std::shared_ptr<SimulatedBlePeripheral>& peripheral) {
    std::weak_ptr<SimulatedBleCentral> weakSelf = weak_from_this();
    radio_->post(std::chrono::milliseconds(0), [weakSelf, peripheral] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::shared_ptr<BleCentralDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            delegate = self->delegate_.lock();
        }
        if (delegate) delegate->didDisconnect(peripheral, std::nullopt);
    });
}

}  // namespace Prelix10::Testing
