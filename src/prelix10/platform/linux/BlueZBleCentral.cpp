/*
 * Implements a Bluetooth LE central on BlueZ over D-Bus. A Core, held by shared pointer, owns the
 * bus connection and mirrors BlueZ's adapters, devices, GATT services and characteristics in maps
 * that only the event thread touches; each BlueZPeripheral keeps its link state under its own
 * mutex. Public calls change a little state under a lock, then post work to the event thread,
 * which makes asynchronous method calls and answers delegates from the replies. Signals count only
 * from the current owner of the service name, learned from GetNameOwner or NameOwnerChanged, and a
 * GetManagedObjects load follows. The loads counter drops replies from an older load, and
 * per-peripheral attempt and link counters drop stale Connect, Disconnect and write replies.
 */
#include "prelix10/platform/linux/BlueZBleCentral.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "prelix10/platform/linux/BlueZObjects.hpp"
#include "prelix10/platform/linux/DBusConnection.hpp"

namespace Prelix10 {

namespace {

// Interface names, used both to sort exported object records by kind and to address method calls
// to BlueZ.
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kService = "org.bluez.GattService1";
constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";

// Writes without response that may wait for BlueZ at once before the central reports no room.
constexpr int kCommandWindow = 4;
// No attribute value is longer: BlueZ turns a longer write with response into a long write, and a write
// without response must fit one packet.
constexpr int kLongestAttribute = 512;
// The payload of the smallest attribute MTU, for a BlueZ that does not report one.
constexpr int kSmallestPayload = 20;
// Bytes of an ATT write header that the MTU must also carry: an MTU of 23 leaves 20 bytes, the
// same as kSmallestPayload.
constexpr int kAttHeader = 3;

// Takes the text by value and returns an ASCII-lowercased copy. The unsigned char cast keeps
// std::tolower defined for bytes above 127. It lowercases UUIDs sent in the discovery filter and
// error text searched by errorFromDBus.
std::string lowered(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// With no filter every UUID passes, but an empty filter vector passes none. Both sides go through
// normalizedBleUuid before they are compared, so two spellings that it maps to one form match.
bool wanted(const std::optional<std::vector<BleUuid>>& filter, const BleUuid& uuid) {
    if (!filter) return true;
    return std::any_of(filter->begin(), filter->end(),
                       [&](const BleUuid& u) { return normalizedBleUuid(u) == normalizedBleUuid(uuid); });
}

// Keeps the text after the last "/dev_" and turns underscores into colons, so
// "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF" gives "AA:BB:CC:DD:EE:FF". A path without "/dev_" comes
// back whole.
std::string addressFromPath(const std::string& path) {
    const auto at = path.rfind("/dev_");
    if (at == std::string::npos) return path;
    std::string address = path.substr(at + 5);
    std::replace(address.begin(), address.end(), '_', ':');
    return address;
}

// Writes one dictionary entry, key to a variant of the given signature, into an a{sv} container
// the caller has opened. value() appends the variant's content. The steps stop at the first
// negative sd-bus result, which is returned; on success both the variant and the entry are closed
// again.
int appendVariant(sd_bus_message* m, const char* key, const char* signature,
                  const std::function<int()>& value) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", key);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', signature);
    if (r >= 0) r = value();
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// The path and UUID are fixed when the object is made, so a later UUID report changes only the
// table entry. The value is written on the event thread from PropertiesChanged and read from any
// caller thread, hence the mutex.
class BlueZCharacteristic final : public BleCharacteristic {
  public:
    BlueZCharacteristic(std::string path, BleUuid uuid) : path_(std::move(path)), uuid_(std::move(uuid)) {}
    BleUuid uuid() const override { return uuid_; }
    std::optional<BleBytes> value() const override {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void setValue(BleBytes value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    const std::string& path() const { return path_; }

  private:
    const std::string path_;
    const BleUuid uuid_;
    mutable std::mutex mutex_;
    std::optional<BleBytes> value_;
};

// characteristics() stays nullopt until discoverCharacteristics has filled it for this service.
class BlueZService final : public BleService {
  public:
    BlueZService(std::string path, BleUuid uuid) : path_(std::move(path)), uuid_(std::move(uuid)) {}
    BleUuid uuid() const override { return uuid_; }
    std::optional<std::vector<std::shared_ptr<BleCharacteristic>>> characteristics() const override {
        std::lock_guard lock(mutex_);
        return characteristics_;
    }
    void setCharacteristics(std::vector<std::shared_ptr<BleCharacteristic>> list) {
        std::lock_guard lock(mutex_);
        characteristics_ = std::move(list);
    }
    const std::string& path() const { return path_; }

  private:
    const std::string path_;
    const BleUuid uuid_;
    mutable std::mutex mutex_;
    std::optional<std::vector<std::shared_ptr<BleCharacteristic>>> characteristics_;
};

}  // namespace

class BlueZPeripheral;

// Shared state of one central. Fields under mutex are read and written by caller threads. The maps
// after "Event thread only" are touched solely by posted work and bus handlers, so they take no
// lock.
struct BlueZBleCentral::Core : std::enable_shared_from_this<BlueZBleCentral::Core> {
    // device is the owning device's object path as BlueZ reports it, compared with
    // BlueZPeripheral::path_ when services are listed.
    struct ServiceEntry {
        BleUuid uuid;
        std::string device;
        std::shared_ptr<BlueZService> object;
    };
    // service is the object path of the owning service, the key into services.
    struct CharacteristicEntry {
        BleUuid uuid;
        std::string service;
        std::shared_ptr<BlueZCharacteristic> object;
    };
    using Done = std::function<void(const std::optional<BleError>&, sd_bus_message*)>;

    // Set once in make, before any work is posted to the event thread.
    Options options;
    std::unique_ptr<DBusConnection> connection;
    // Stored in make only after the connection exists. The reconnect handler runs start only once
    // it is true.
    std::atomic<bool> started{false};

    // Guards delegate, state, adapterPath, scanning and scanScopes, which public methods use from
    // any thread; delegates are called only after it is released.
    mutable std::mutex mutex;
    std::weak_ptr<BleCentralDelegate> delegate;
    BleManagerState state = BleManagerState::unknown;
    std::string adapterPath;
    bool scanning = false;
    std::optional<std::vector<BleUuid>> scanServices;

    // Event thread only.
    std::map<std::string, bool> adapters;
    // Keyed by object path. A peripheral is made on its first record and stays while anyone holds
    // it, so the same object comes back when the device does.
    std::map<std::string, std::shared_ptr<BlueZPeripheral>> devices;
    std::map<std::string, ServiceEntry> services;
    std::map<std::string, CharacteristicEntry> characteristics;
    // Generation of the object load. Each load and forget raises it, and replies compare it with
    // the value they were sent under. apply also reads loads > 0 as a sign that a load has run.
    std::uint64_t loads = 0;
    // The unique name that owns the service name now, empty while nobody does. BlueZ's signals count only
    // from it: a unicast signal reaches us from any sender the bus lets through.
    std::string owner;
    // Devices BlueZ removed while something still held them; erased once nothing does.
    std::vector<std::string> removedButHeld;

    // Members die in reverse order of declaration, which would keep the connection alive after the
    // maps, mutex and delegate it may reach. Resetting it first tears it down while they still
    // exist.
    ~Core() { connection.reset(); }

    // Captures only a weak pointer, so queued work never keeps Core alive, and work that runs
    // after Core has gone is skipped.
    void post(std::function<void(Core&, sd_bus*)> work) {
        std::weak_ptr<Core> weak = weak_from_this();
        connection->post([weak, work = std::move(work)](sd_bus* bus) {
            if (auto self = weak.lock()) work(*self, bus);
        });
    }

    // Sends a method call to BlueZ; done always runs once, on the event thread.
    void call(sd_bus* bus, const std::string& path, const char* interface, const char* member,
              const std::function<int(sd_bus_message*)>& append, Done done) {
        // Builds a call to options.serviceName. With a null bus (connection closed) nothing is
        // built and r becomes -ENOTCONN.
        sd_bus_message* m = nullptr;
        int r = bus ? sd_bus_message_new_method_call(bus, &m, options.serviceName.c_str(), path.c_str(),
                                                     interface, member)
                    : -ENOTCONN;
        // append fills the call's arguments; a null append sends none.
        if (r >= 0 && append) r = append(m);
        bool sent = false;
        if (r >= 0) {
            // The handler moves into a shared holder so the reply callback can be copied while
            // done is still reachable here if sending fails.
            auto shared = std::make_shared<Done>(std::move(done));
            sent = connection->callAsync(m, options.callTimeout, [shared](sd_bus_message* reply) {
                // A null reply means no answer came from the bus and is reported as unreachable.
                if (!reply) {
                    (*shared)(BleError{BleError::Domain::other, -ENOTCONN, "Bluetooth is not reachable."},
                              nullptr);
                    return;
                }
                // errorOf gives an empty name for a normal reply. Error replies are passed along
                // too, so callers such as scan can read the error name.
                const auto [name, message] = DBusConnection::errorOf(reply);
                if (name.empty()) {
                    (*shared)(std::nullopt, reply);
                } else {
                    (*shared)(errorFromDBus(name, message), reply);
                }
            });
            // Not sent: the handler is taken back so it runs just below, once.
            if (!sent) done = std::move(*shared);
        }
        // The call message is released on every path once it has been handed to callAsync or has
        // failed to build.
        if (m) sd_bus_message_unref(m);
        // Reports r when building or appending failed, else -ENOTCONN for a call that could not be
        // sent.
        if (!sent && done) {
            done(BleError{BleError::Domain::other, r < 0 ? r : -ENOTCONN, "Bluetooth is not reachable."},
                 nullptr);
        }
    }

    // Copies the delegate and state under the lock and calls outside it, so the delegate may call
    // back into the central, which takes the same non-recursive mutex.
    void deliverState() {
        std::shared_ptr<BleCentralDelegate> d;
        BleManagerState now;
        {
            std::lock_guard lock(mutex);
            d = delegate.lock();
            now = state;
        }
        if (d) d->didUpdateState(now);
    }

    // An unchanged state returns at once, so delegates never hear the same state twice. Leaving
    // poweredOn clears scanning and drops every link, with didDisconnect for each, before the new
    // state is told.
    void setState(BleManagerState next) {
        {
            std::lock_guard lock(mutex);
            if (state == next) return;
            state = next;
            if (next != BleManagerState::poweredOn) scanning = false;
        }
        if (next != BleManagerState::poweredOn) disconnectAll();
        deliverState();
    }

    std::shared_ptr<BleCentralDelegate> centralDelegate() {
        std::lock_guard lock(mutex);
        return delegate.lock();
    }

    void start(sd_bus* bus);
    void askOwner(sd_bus* bus);
    // False while the owner is unknown, so signals that come before GetNameOwner or
    // NameOwnerChanged has answered are ignored.
    bool fromOwner(sd_bus_message* m) const {
        const char* sender = sd_bus_message_get_sender(m);
        return sender && !owner.empty() && owner == sender;
    }
    void sweepRemovedDevices();
    // What the service exported is gone (it went, or the bus did); answers still on their way are dropped.
    void forget();
    void load(sd_bus* bus);
    void loaded(sd_bus_message* reply);
    void apply(const BlueZObjectRecord& record, bool appeared);
    void applyDevice(const std::string& path, const BlueZProperties& p, bool appeared);
    void removed(const std::string& path, const std::vector<std::string>& interfaces);
    void ownerChanged(sd_bus* bus, bool present);
    void disconnectAll();
    void completeServiceDiscovery(const std::shared_ptr<BlueZPeripheral>& peripheral);
    std::shared_ptr<BlueZPeripheral> deviceOfCharacteristic(const std::string& path);
    bool underAdapter(const std::string& path) const;
};

// A BlueZ device seen by the central. Its public methods post work to the event thread with a
// strong reference to itself. Core reads and writes its fields directly under mutex_.
class BlueZPeripheral final : public BlePeripheral, public std::enable_shared_from_this<BlueZPeripheral> {
  public:
    using Core = BlueZBleCentral::Core;

    BlueZPeripheral(std::weak_ptr<Core> core, std::string path)
        : core_(std::move(core)), path_(std::move(path)), address_(addressFromPath(path_)) {}

    // The address from the object path until BlueZ reports the Address property.
    std::string identifier() const override {
        std::lock_guard lock(mutex_);
        return address_;
    }
    // BlueZ's Name when known, else its Alias, else nullopt.
    std::optional<std::string> name() const override {
        std::lock_guard lock(mutex_);
        return name_ ? name_ : alias_;
    }
    BlePeripheralState state() const override {
        std::lock_guard lock(mutex_);
        return state_;
    }
    void setDelegate(std::weak_ptr<BlePeripheralDelegate> delegate) override {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
    }

    // The request is kept as pendingDiscovery_. A disconnected device is answered with
    // notConnected, and services already resolved are answered at once. Otherwise the answer waits
    // for applyDevice to see ServicesResolved turn true. Answers given under mutex_ go through
    // deliverLater, because deliver would lock the same mutex again.
    void discoverServices(const std::optional<std::vector<BleUuid>>& uuids) override {
        post([uuids](Core& core, sd_bus*, const std::shared_ptr<BlueZPeripheral>& self) {
            {
                std::lock_guard lock(self->mutex_);
                self->pendingDiscovery_ = uuids;
                if (self->state_ != BlePeripheralState::connected) {
                    self->pendingDiscovery_.reset();
                    self->deliverLater(core, [](BlePeripheralDelegate& d, BlePeripheral& p) {
                        d.didDiscoverServices(p, notConnected());
                    });
                    return;
                }
                // Still pending; completeServiceDiscovery answers it later.
                if (!self->servicesResolved_) return;  // answered when BlueZ has resolved them
            }
            // Called after the lock is released, since completeServiceDiscovery takes mutex_
            // itself.
            core.completeServiceDiscovery(self);
        });
    }

    std::optional<std::vector<std::shared_ptr<BleService>>> services() const override {
        std::lock_guard lock(mutex_);
        return discovered_;
    }

    // Answered at once from the characteristics BlueZ has exported so far, with no bus call: those
    // whose service path matches and whose UUID passes the filter.
    void discoverCharacteristics(const std::optional<std::vector<BleUuid>>& uuids,
                                 const std::shared_ptr<BleService>& service) override {
        post([uuids, service](Core& core, sd_bus*, const std::shared_ptr<BlueZPeripheral>& self) {
            auto own = std::dynamic_pointer_cast<BlueZService>(service);
            std::optional<BleError> error;
            // A service object made by another implementation fails the cast and is answered like
            // a missing link.
            if (!own || self->state() != BlePeripheralState::connected) {
                error = notConnected();
            } else {
                std::vector<std::shared_ptr<BleCharacteristic>> list;
                for (const auto& [path, entry] : core.characteristics) {
                    if (entry.service == own->path() && wanted(uuids, entry.uuid))
                        list.push_back(entry.object);
                }
                own->setCharacteristics(std::move(list));
            }
            // deliver calls synchronously, so capturing error and service by reference is sound
            // here.
            self->deliver([&](BlePeripheralDelegate& d, BlePeripheral& p) {
                d.didDiscoverCharacteristicsFor(p, service, error);
            });
        });
    }

    // The requester is taken on the caller's thread, when the request is made, so the answer goes
    // to the delegate that asked.
    void setNotifyValue(bool enabled, const std::shared_ptr<BleCharacteristic>& characteristic) override {
        post([enabled, characteristic, requester = requester()](
                 Core& core, sd_bus* bus, const std::shared_ptr<BlueZPeripheral>& self) {
            auto own = std::dynamic_pointer_cast<BlueZCharacteristic>(characteristic);
            auto done = [self, characteristic, requester](const std::optional<BleError>& error,
                                                          sd_bus_message*) {
                self->deliverTo(requester, [&](BlePeripheralDelegate& d, BlePeripheral& p) {
                    d.didUpdateNotificationStateFor(p, characteristic, error);
                });
            };
            if (!own) {
                done(notConnected(), nullptr);
                return;
            }
            // The reply answers only the notification state; values then arrive as
            // PropertiesChanged on Value, which apply delivers.
            core.call(bus, own->path(), kCharacteristic, enabled ? "StartNotify" : "StopNotify", nullptr,
                      done);
        });
    }

    // A write without response is counted on the caller's thread before posting, so
    // canSendWriteWithoutResponse sees it at once. The link is captured so a late reply from an
    // earlier link cannot lower a count that dropLinkLocked has reset.
    void writeValue(const BleBytes& data, const std::shared_ptr<BleCharacteristic>& characteristic,
                    BleWriteType type, BleWriteTag tag) override {
        const bool command = type == BleWriteType::withoutResponse;
        std::uint64_t link;
        std::weak_ptr<BlePeripheralDelegate> requester;
        {
            std::lock_guard lock(mutex_);
            if (command) ++commandsInFlight_;
            link = link_;
            requester = delegate_;
        }
        post([data, characteristic, command, link, requester, tag](
                 Core& core, sd_bus* bus, const std::shared_ptr<BlueZPeripheral>& self) {
            auto own = std::dynamic_pointer_cast<BlueZCharacteristic>(characteristic);
            // The reply of the bus call is the write's acknowledgement; it goes back with the write's tag.
            auto done = [self, characteristic, command, link, requester, tag](
                            const std::optional<BleError>& error, sd_bus_message*) {
                // Commands report nothing to the delegate; their reply only frees a slot in the
                // command window.
                if (command) {
                    std::lock_guard lock(self->mutex_);
                    if (self->link_ == link && self->commandsInFlight_ > 0) --self->commandsInFlight_;
                    return;
                }
                self->deliverTo(requester, [&](BlePeripheralDelegate& d, BlePeripheral& p) {
                    d.didWriteValueFor(p, characteristic, tag, error);
                });
            };
            // A characteristic from another implementation still goes through done, so a command's
            // slot is freed.
            if (!own) {
                done(notConnected(), nullptr);
                return;
            }
            core.call(
                bus, own->path(), kCharacteristic, "WriteValue",
                [&](sd_bus_message* m) {
                    // Arguments are the bytes as ay, then an a{sv} with one entry, "type" set to
                    // "command" or "request".
                    int r = sd_bus_message_append_array(m, 'y', data.data(), data.size());
                    if (r >= 0)
                        r = sd_bus_message_append(m, "a{sv}", 1, "type", "s",
                                                  command ? "command" : "request");
                    return r;
                },
                done);
        });
    }

    // With four commands unanswered it returns false until a reply frees a slot, and it is always
    // false off a connected link.
    bool canSendWriteWithoutResponse() const override {
        std::lock_guard lock(mutex_);
        return state_ == BlePeripheralState::connected && commandsInFlight_ < kCommandWindow;
    }

    // With response the limit is 512 whatever the MTU. Without response it is MTU minus 3, capped
    // at 512: an MTU of 247 gives 244, 517 gives 512, and an unknown MTU of 0 gives 20.
    int maximumWriteValueLength(BleWriteType type) const override {
        if (type == BleWriteType::withResponse) return kLongestAttribute;
        std::lock_guard lock(mutex_);
        // An MTU of up to 517 leaves room for more, but no attribute value is longer than 512 bytes.
        return mtu_ > kAttHeader ? std::min(mtu_ - kAttHeader, kLongestAttribute) : kSmallestPayload;
    }

    static BleError notConnected() {
        return BleError{BleError::Domain::other, -ENOTCONN, "The device is not connected."};
    }

    // Calls the delegate now, outside the lock; event thread only.
    void deliver(const std::function<void(BlePeripheralDelegate&, BlePeripheral&)>& callback) {
        std::shared_ptr<BlePeripheralDelegate> d;
        {
            std::lock_guard lock(mutex_);
            d = delegate_.lock();
        }
        // The strong reference keeps the delegate alive for the call; a delegate that has gone is
        // skipped.
        if (d) callback(*d, *this);
    }
    // The delegate a request is made for. Its answer goes to that one even when the link has gone and a new
    // link's delegate is in place by then, so that it never answers a request of the new link.
    std::weak_ptr<BlePeripheralDelegate> requester() const {
        std::lock_guard lock(mutex_);
        return delegate_;
    }
    // There is no fallback to the current delegate: if the requesting one has gone, the answer is
    // dropped.
    void deliverTo(const std::weak_ptr<BlePeripheralDelegate>& requester,
                   const std::function<void(BlePeripheralDelegate&, BlePeripheral&)>& callback) {
        if (auto d = requester.lock()) callback(*d, *this);
    }
    // The same from under this peripheral's lock: the call is posted behind the current work.
    void deliverLater(Core& core, std::function<void(BlePeripheralDelegate&, BlePeripheral&)> callback) {
        // Weak, so a peripheral that has gone before the posted call runs gets nothing.
        std::weak_ptr<BlueZPeripheral> weak = weak_from_this();
        core.connection->post([weak, callback = std::move(callback)](sd_bus*) {
            if (auto self = weak.lock()) self->deliver(callback);
        });
    }

    // Does nothing once Core is gone. The strong self keeps the peripheral alive until the work
    // has run, so sweepRemovedDevices sees a use count above one meanwhile.
    void post(std::function<void(Core&, sd_bus*, const std::shared_ptr<BlueZPeripheral>&)> work) {
        auto core = core_.lock();
        if (!core) return;
        auto self = shared_from_this();
        core->post([self, work = std::move(work)](Core& c, sd_bus* bus) { work(c, bus, self); });
    }

    // The link went down: everything of it ends; true when the state changed.
    bool dropLinkLocked() {
        const bool changed = state_ != BlePeripheralState::disconnected;
        state_ = BlePeripheralState::disconnected;
        servicesResolved_ = false;
        pendingDiscovery_.reset();
        commandsInFlight_ = 0;
        ++link_;
        ++attempt_;
        return changed;
    }

    const std::weak_ptr<Core> core_;
    const std::string path_;

    mutable std::mutex mutex_;
    std::string address_;
    std::optional<std::string> name_, alias_;
    BlePeripheralState state_ = BlePeripheralState::disconnected;
    bool servicesResolved_ = false;
    // BlueZ has removed the device's object.
    bool removed_ = false;
    // Raised by each connect, cancelConnection and link drop; a reply acts only when the value it
    // was sent under is still current.
    std::uint64_t attempt_ = 0;
    // Raised when a link comes up and when it drops, tying command replies to the link they were
    // sent on.
    std::uint64_t link_ = 0;
    // Largest MTU reported on any of the device's characteristics; 0 while none has been.
    int mtu_ = 0;
    int commandsInFlight_ = 0;
    // Signal strength before any report.
    int rssi_ = -127;
    BleAdvertisementData advertisement_;
    std::weak_ptr<BlePeripheralDelegate> delegate_;
    std::optional<std::vector<std::shared_ptr<BleService>>> discovered_;
    // Outer optional: a discovery is waiting. Inner optional: its UUID filter, nullopt for every
    // service.
    std::optional<std::optional<std::vector<BleUuid>>> pendingDiscovery_;
};

// ---- the event thread's side ----

void BlueZBleCentral::Core::start(sd_bus* bus) {
    // A null bus is the closed connection; nothing is set up then.
    if (!bus) return;  // the closed handler has reported it
    // The handlers hold Core weakly, so the connection they belong to does not keep Core alive.
    std::weak_ptr<Core> weak = weak_from_this();
    // Matches by the well-known name. fromOwner also checks each message's unique sender, since a
    // unicast signal can come from any sender the bus lets through.
    const std::string sender = "sender='" + options.serviceName + "',";
    connection->addMatch("type='signal'," + sender +
                             "interface='org.freedesktop.DBus.ObjectManager',"
                             "member='InterfacesAdded'",
                         [weak](sd_bus_message* m) {
                             auto self = weak.lock();
                             if (!self || !self->fromOwner(m)) return;
                             std::vector<BlueZObjectRecord> records;
                             std::string path;
                             // Signals that do not parse are dropped.
                             if (!BlueZObjects::readInterfacesAdded(m, path, records)) return;
                             for (const auto& r : records) self->apply(r, true);
                         });
    connection->addMatch("type='signal'," + sender +
                             "interface='org.freedesktop.DBus.ObjectManager',"
                             "member='InterfacesRemoved'",
                         [weak](sd_bus_message* m) {
                             auto self = weak.lock();
                             if (!self || !self->fromOwner(m)) return;
                             std::string path;
                             std::vector<std::string> interfaces;
                             if (!BlueZObjects::readInterfacesRemoved(m, path, interfaces)) return;
                             self->removed(path, interfaces);
                         });
    connection->addMatch("type='signal'," + sender +
                             "interface='org.freedesktop.DBus.Properties',"
                             "member='PropertiesChanged'",
                         [weak](sd_bus_message* m) {
                             auto self = weak.lock();
                             if (!self || !self->fromOwner(m)) return;
                             BlueZObjectRecord record;
                             if (!BlueZObjects::readPropertiesChanged(m, record)) return;
                             self->apply(record, false);
                         });
    // Owner changes of the service name, taken only from the bus daemon itself.
    connection->addMatch(
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged',arg0='" +
            options.serviceName + "'",
        [weak](sd_bus_message* m) {
            auto self = weak.lock();
            const char* from = sd_bus_message_get_sender(m);
            // Only the bus itself tells who owns a name.
            if (!self || !from || std::string(from) != "org.freedesktop.DBus") return;
            const char *name = nullptr, *before = nullptr, *after = nullptr;
            if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0) return;
            if (!name || name != self->options.serviceName) return;
            // An empty new owner means the name has been released.
            self->owner = after ? after : "";
            self->ownerChanged(sd_bus_message_get_bus(m), !self->owner.empty());
        });
    // Asked after the matches are in place, so an owner change between the two is not missed.
    askOwner(bus);
}

void BlueZBleCentral::Core::askOwner(sd_bus* bus) {
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_method_call(bus, &m, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "GetNameOwner");
    if (r >= 0) r = sd_bus_message_append(m, "s", options.serviceName.c_str());
    std::weak_ptr<Core> weak = weak_from_this();
    // The generation at asking time. A NameOwnerChanged that arrives first runs forget, which
    // raises loads, and this reply is then dropped.
    const std::uint64_t mine = loads;
    const bool sent =
        r >= 0 && connection->callAsync(m, options.callTimeout, [weak, mine](sd_bus_message* reply) {
            auto self = weak.lock();
            // A NameOwnerChanged that came first has told the owner already, and started its own load.
            if (!self || self->loads != mine || !reply) return;
            const char* name = nullptr;
            if (reply && DBusConnection::errorOf(reply).first.empty() &&
                sd_bus_message_read(reply, "s", &name) >= 0 && name) {
                // Without a readable answer the owner stays empty, so signals are ignored until
                // NameOwnerChanged names one.
                self->owner = name;
            }
            // Asked even without an owner: the answer sets the state, as it always did.
            self->load(sd_bus_message_get_bus(reply));
        });
    if (m) sd_bus_message_unref(m);
    // Not sent: loads anyway, with no owner known.
    if (!sent) load(bus);
}

void BlueZBleCentral::Core::load(sd_bus* bus) {
    // A new generation; a reply to any earlier load is dropped by the check below.
    const std::uint64_t mine = ++loads;
    std::weak_ptr<Core> weak = weak_from_this();
    // The error is ignored here because loaded reads the reply, including an error or a null one.
    call(bus, "/", kObjectManager, "GetManagedObjects", nullptr,
         [weak, mine](const std::optional<BleError>&, sd_bus_message* reply) {
             auto self = weak.lock();
             if (!self || self->loads != mine) return;
             self->loaded(reply);
         });
}

void BlueZBleCentral::Core::loaded(sd_bus_message* reply) {
    const auto [name, message] = DBusConnection::errorOf(reply);
    // AccessDenied becomes unauthorized; any other error or a missing reply becomes unsupported.
    if (!reply || !name.empty()) {
        setState(name == "org.freedesktop.DBus.Error.AccessDenied" ? BleManagerState::unauthorized
                                                                   : BleManagerState::unsupported);
        return;
    }
    std::vector<BlueZObjectRecord> records;
    if (!BlueZObjects::readManagedObjects(reply, records)) {
        setState(BleManagerState::unsupported);
        return;
    }
    // The adapter first, so that devices are sorted by it.
    for (const auto& record : records) {
        // Powered defaults to false when absent.
        if (record.interface == kAdapter) adapters[record.path] = record.properties.powered.value_or(false);
    }
    {
        std::lock_guard lock(mutex);
        adapterPath.clear();
        // A configured adapter counts only if BlueZ lists it. Otherwise the first in map order
        // wins, so "/org/bluez/hci0" comes before "/org/bluez/hci1".
        if (!options.adapterPath.empty()) {
            if (adapters.count(options.adapterPath)) adapterPath = options.adapterPath;
        } else if (!adapters.empty()) {
            adapterPath = adapters.begin()->first;
        }
    }
    // Applied after adapterPath is set, so underAdapter drops objects of other adapters.
    for (const auto& record : records) {
        if (record.interface != kAdapter) apply(record, false);
    }
    std::string chosen;
    {
        std::lock_guard lock(mutex);
        chosen = adapterPath;
    }
    if (chosen.empty()) {
        setState(BleManagerState::unsupported);
    } else {
        // Unknown adapter paths never reach here: chosen is always a key of adapters.
        setState(adapters[chosen] ? BleManagerState::poweredOn : BleManagerState::poweredOff);
    }
}

// An empty adapterPath admits every path. The trailing "/" keeps "/org/bluez/hci01/dev_X" out for
// the adapter "/org/bluez/hci0".
bool BlueZBleCentral::Core::underAdapter(const std::string& path) const {
    std::lock_guard lock(mutex);
    return adapterPath.empty() || path.rfind(adapterPath + "/", 0) == 0;
}

void BlueZBleCentral::Core::apply(const BlueZObjectRecord& record, bool appeared) {
    const auto& p = record.properties;
    if (record.interface == kAdapter) {
        // The entry is made if new; a record without Powered keeps the previous value.
        bool& powered = adapters[record.path];
        if (p.powered) powered = *p.powered;
        std::string chosen;
        {
            std::lock_guard lock(mutex);
            // An adapter that appears later is adopted only when none has been chosen, it matches
            // the configured one (if any), and a load has already set a state.
            if (adapterPath.empty() && (options.adapterPath.empty() || options.adapterPath == record.path) &&
                loads > 0 && state != BleManagerState::unknown) {
                adapterPath = record.path;
            }
            chosen = adapterPath;
        }
        // Only the chosen adapter moves the state.
        if (chosen == record.path)
            setState(powered ? BleManagerState::poweredOn : BleManagerState::poweredOff);
        return;
    }
    if (!underAdapter(record.path)) return;
    if (record.interface == kDevice) {
        applyDevice(record.path, p, appeared);
    } else if (record.interface == kService) {
        // Entries build up across records, and properties a record lacks keep their earlier
        // values.
        auto& entry = services[record.path];
        if (p.uuid) entry.uuid = *p.uuid;
        if (p.device) entry.device = *p.device;
        if (!entry.object) entry.object = std::make_shared<BlueZService>(record.path, entry.uuid);
    } else if (record.interface == kCharacteristic) {
        auto& entry = characteristics[record.path];
        if (p.uuid) entry.uuid = *p.uuid;
        if (p.service) entry.service = *p.service;
        if (!entry.object) entry.object = std::make_shared<BlueZCharacteristic>(record.path, entry.uuid);
        auto device = deviceOfCharacteristic(record.path);
        // Keeps the largest MTU reported.
        if (device && p.mtu) {
            std::lock_guard lock(device->mutex_);
            device->mtu_ = std::max(device->mtu_, *p.mtu);
        }
        // Delivered only for PropertiesChanged on a connected device; a Value in InterfacesAdded
        // is neither stored nor delivered. The stored value is set first, so value() read inside
        // the callback already returns it.
        if (device && p.value && !appeared && device->state() == BlePeripheralState::connected) {
            auto object = entry.object;
            object->setValue(*p.value);
            const BleBytes value = *p.value;
            device->deliver([&](BlePeripheralDelegate& d, BlePeripheral& peripheral) {
                d.didUpdateValueFor(peripheral, object, value, std::nullopt);
            });
        }
    }
}

// Returns nullptr for an unknown characteristic or a device not in the table.
std::shared_ptr<BlueZPeripheral> BlueZBleCentral::Core::deviceOfCharacteristic(const std::string& path) {
    const auto c = characteristics.find(path);
    if (c == characteristics.end()) return nullptr;
    const auto s = services.find(c->second.service);
    std::string device;
    // The service's Device property is used when known.
    if (s != services.end() && !s->second.device.empty()) {
        device = s->second.device;
    } else {
        // Object paths nest: the device is the characteristic's grandparent.
        const auto cut = path.rfind('/');
        // For ".../dev_X/service000a/char000b" the second cut gives ".../dev_X".
        const auto cut2 = cut == std::string::npos ? cut : path.rfind('/', cut - 1);
        if (cut2 == std::string::npos) return nullptr;
        device = path.substr(0, cut2);
    }
    const auto d = devices.find(device);
    return d == devices.end() ? nullptr : d->second;
}

void BlueZBleCentral::Core::applyDevice(const std::string& path, const BlueZProperties& p, bool appeared) {
    // The first record of a device makes its peripheral.
    auto& slot = devices[path];
    if (!slot) slot = std::make_shared<BlueZPeripheral>(weak_from_this(), path);
    const auto peripheral = slot;
    bool disconnected = false;
    bool resolved = false;
    bool advertised = false;
    BleAdvertisementData advertisement;
    int rssi = 0;
    {
        std::lock_guard lock(peripheral->mutex_);
        // Any record revives a removed device as the same object.
        peripheral->removed_ = false;
        if (p.address) peripheral->address_ = *p.address;
        if (p.name) peripheral->name_ = *p.name;
        if (p.alias) peripheral->alias_ = *p.alias;
        if (p.name) peripheral->advertisement_.localName = *p.name;
        if (p.manufacturerData) peripheral->advertisement_.manufacturerData = *p.manufacturerData;
        if (p.uuids) peripheral->advertisement_.serviceUuids = *p.uuids;
        if (p.rssi) peripheral->rssi_ = *p.rssi;
        // Connected turning false ends only a connected or disconnecting link; a connecting one is
        // settled by its Connect reply.
        if (p.connected && !*p.connected &&
            (peripheral->state_ == BlePeripheralState::connected ||
             peripheral->state_ == BlePeripheralState::disconnecting)) {
            disconnected = peripheral->dropLinkLocked();
        }
        // ServicesResolved is ignored while the device is disconnected. When it holds for a
        // connected device with a discovery pending, that discovery is answered below.
        if (p.servicesResolved) {
            peripheral->servicesResolved_ =
                *p.servicesResolved && peripheral->state_ != BlePeripheralState::disconnected;
            resolved = peripheral->servicesResolved_ && peripheral->pendingDiscovery_.has_value() &&
                       peripheral->state_ == BlePeripheralState::connected;
        }
        // A report of signal strength or manufacturer data is an advertisement heard now (a cached device
        // listed at start-up is not); a connected device does not advertise.
        advertised = (p.rssi || p.manufacturerData || (appeared && p.rssi)) &&
                     peripheral->state_ == BlePeripheralState::disconnected;
        // Copies taken under the lock, for delivery outside it.
        advertisement = peripheral->advertisement_;
        rssi = peripheral->rssi_;
    }
    // Delegates are called only after the peripheral's lock is released.
    if (disconnected) {
        if (auto d = centralDelegate()) d->didDisconnect(peripheral, std::nullopt);
    }
    if (resolved) completeServiceDiscovery(peripheral);
    if (!advertised) return;
    std::optional<std::vector<BleUuid>> filter;
    {
        std::lock_guard lock(mutex);
        // Heard while not scanning: nothing is reported.
        if (!scanning) return;
        filter = scanServices;
    }
    // With a filter, at least one advertised UUID must pass it; a device that lists no UUIDs is
    // not reported then.
    if (filter && !std::any_of(advertisement.serviceUuids.begin(), advertisement.serviceUuids.end(),
                               [&](const BleUuid& u) { return wanted(filter, u); })) {
        return;
    }
    if (auto d = centralDelegate()) d->didDiscover(peripheral, advertisement, rssi);
}

// Takes and clears the pending request, so each request is answered once; a repeated
// ServicesResolved with nothing pending does nothing.
void BlueZBleCentral::Core::completeServiceDiscovery(const std::shared_ptr<BlueZPeripheral>& peripheral) {
    std::optional<std::vector<BleUuid>> filter;
    {
        std::lock_guard lock(peripheral->mutex_);
        if (!peripheral->pendingDiscovery_) return;
        filter = *peripheral->pendingDiscovery_;
        peripheral->pendingDiscovery_.reset();
    }
    std::vector<std::shared_ptr<BleService>> found;
    // The services whose Device is this peripheral's path and whose UUID passes the filter.
    for (const auto& [path, entry] : services) {
        if (entry.device == peripheral->path_ && wanted(filter, entry.uuid)) found.push_back(entry.object);
    }
    {
        std::lock_guard lock(peripheral->mutex_);
        // Replaces any earlier result of services().
        peripheral->discovered_ = std::move(found);
    }
    peripheral->deliver(
        [](BlePeripheralDelegate& d, BlePeripheral& p) { d.didDiscoverServices(p, std::nullopt); });
}

void BlueZBleCentral::Core::removed(const std::string& path, const std::vector<std::string>& interfaces) {
    for (const auto& interface : interfaces) {
        // Each interface in the list is handled on its own, since one path can lose several.
        if (interface == kCharacteristic) characteristics.erase(path);
        if (interface == kService) services.erase(path);
        if (interface == kAdapter) {
            adapters.erase(path);
            bool chosen;
            {
                std::lock_guard lock(mutex);
                chosen = adapterPath == path;
            }
            // Losing the chosen adapter makes the state unsupported, which through setState drops
            // every link.
            if (chosen) setState(BleManagerState::unsupported);
        }
        if (interface == kDevice) {
            const auto it = devices.find(path);
            // Unknown devices are skipped.
            if (it == devices.end()) continue;
            bool changed;
            {
                std::lock_guard lock(it->second->mutex_);
                changed = it->second->dropLinkLocked();
                it->second->removed_ = true;
            }
            const auto peripheral = it->second;
            if (changed) {
                if (auto d = centralDelegate()) d->didDisconnect(peripheral, std::nullopt);
            }
            // A phone with a rotating address leaves a new device behind every few minutes: the table keeps
            // only what someone still holds, so that a held peripheral stays the same object if it returns.
            if (std::find(removedButHeld.begin(), removedButHeld.end(), path) == removedButHeld.end()) {
                removedButHeld.push_back(path);
            }
        }
    }
    // Also frees removed devices whose last outside holder has let go since the previous removal.
    sweepRemovedDevices();
}

// A use count of 1 means only the devices map holds the peripheral, and it is erased. Removed
// devices still held stay listed. Ones that have come back (removed_ false) leave the list and
// stay in the table.
void BlueZBleCentral::Core::sweepRemovedDevices() {
    std::vector<std::string> held;
    for (const auto& path : removedButHeld) {
        const auto it = devices.find(path);
        if (it == devices.end()) continue;
        bool gone;
        {
            std::lock_guard lock(it->second->mutex_);
            gone = it->second->removed_;
        }
        // Only the table holds it: no port, discovery or delegate can ask for it again.
        if (gone && it->second.use_count() == 1) {
            devices.erase(it);
        } else if (gone) {
            held.push_back(path);
        }
    }
    removedButHeld = std::move(held);
}

// Event thread only, as it walks devices. Each peripheral whose state changes is told once.
void BlueZBleCentral::Core::disconnectAll() {
    for (const auto& [path, peripheral] : devices) {
        bool changed;
        {
            std::lock_guard lock(peripheral->mutex_);
            changed = peripheral->dropLinkLocked();
        }
        if (changed) {
            if (auto d = centralDelegate()) d->didDisconnect(peripheral, std::nullopt);
        }
    }
}

void BlueZBleCentral::Core::forget() {
    owner.clear();
    adapters.clear();
    services.clear();
    characteristics.clear();
    // Devices nobody holds go too; held ones stay the same objects for when they come back.
    for (auto it = devices.begin(); it != devices.end();) {
        // Only peripherals that the table alone holds are erased.
        it = it->second.use_count() == 1 ? devices.erase(it) : std::next(it);
    }
    removedButHeld.clear();
    // Replies to an earlier load or GetNameOwner are dropped from now on.
    ++loads;
    // The state itself is left as it is; the callers set it afterwards.
    std::lock_guard lock(mutex);
    adapterPath.clear();
}

void BlueZBleCentral::Core::ownerChanged(sd_bus* bus, bool present) {
    // The service went or came back: what it had exported is gone; a new owner is read afresh.
    const std::string now = owner;
    forget();
    owner = now;
    if (!present) {
        // No owner: nothing is loaded until a new one appears.
        setState(BleManagerState::unsupported);
        return;
    }
    load(bus);
}

// ---- the callers' side ----

std::shared_ptr<BlueZBleCentral> BlueZBleCentral::make(Options options) {
    auto core = std::make_shared<Core>();
    // With no address given, the system bus is used.
    if (options.busAddress.empty()) options.busAddress = DBusConnection::systemBusAddress();
    core->options = options;
    std::weak_ptr<Core> weak = core;
    core->connection = std::make_unique<DBusConnection>(
        options.busAddress,
        [weak](int error) {
            auto self = weak.lock();
            if (!self) return;
            self->forget();
            self->setState(error == EACCES || error == EPERM ? BleManagerState::unauthorized
                                                             : BleManagerState::unsupported);
        },
        [weak](sd_bus* bus) {
            // The bus is back (a restarted dbus-daemon): everything is asked afresh, as at the start. Before
            // the first start has been posted nothing here is set up yet, and that start does it.
            auto self = weak.lock();
            if (self && self->started.load(std::memory_order_acquire)) self->start(bus);
        });
    // Set after the connection exists and before the first start is posted.
    core->started.store(true, std::memory_order_release);
    // The first start runs on the event thread, like all other Core work.
    core->post([](Core& c, sd_bus* bus) { c.start(bus); });
    return std::shared_ptr<BlueZBleCentral>(new BlueZBleCentral(std::move(core)));
}

BlueZBleCentral::~BlueZBleCentral() = default;

BleManagerState BlueZBleCentral::state() const {
    std::lock_guard lock(core_->mutex);
    return core_->state;
}

// Held weakly: a delegate that has gone is simply not called.
void BlueZBleCentral::setDelegate(std::weak_ptr<BleCentralDelegate> delegate) {
    std::lock_guard lock(core_->mutex);
    core_->delegate = std::move(delegate);
}

bool BlueZBleCentral::isScanning() const {
    std::lock_guard lock(core_->mutex);
    return core_->scanning;
}

// Ignored, with no callback, unless powered on. scanning is set at once, so isScanning is true
// before BlueZ answers.
void BlueZBleCentral::scan(const std::optional<std::vector<BleUuid>>& services, bool allowDuplicates) {
    std::string adapter;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->state != BleManagerState::poweredOn) return;
        core_->scanning = true;
        core_->scanServices = services;
        adapter = core_->adapterPath;
    }
    core_->post([adapter, services, allowDuplicates](Core& core, sd_bus* bus) {
        core.call(
            bus, adapter, kAdapter, "SetDiscoveryFilter",
            [&](sd_bus_message* m) {
                // The filter dictionary: Transport "le", DuplicateData, and UUIDs lowercased when
                // a filter is given.
                int r = sd_bus_message_open_container(m, 'a', "{sv}");
                if (r >= 0)
                    r = appendVariant(m, "Transport", "s",
                                      [&] { return sd_bus_message_append(m, "s", "le"); });
                if (r >= 0) {
                    r = appendVariant(m, "DuplicateData", "b",
                                      [&] { return sd_bus_message_append(m, "b", allowDuplicates ? 1 : 0); });
                }
                if (r >= 0 && services) {
                    r = appendVariant(m, "UUIDs", "as", [&] {
                        int q = sd_bus_message_open_container(m, 'a', "s");
                        for (const auto& u : *services) {
                            if (q >= 0) q = sd_bus_message_append(m, "s", lowered(u).c_str());
                        }
                        if (q >= 0) q = sd_bus_message_close_container(m);
                        return q;
                    });
                }
                if (r >= 0) r = sd_bus_message_close_container(m);
                return r;
            },
            [](const std::optional<BleError>&, sd_bus_message*) {});
        // Sent right behind the filter: BlueZ takes the calls of one connection in order.
        std::weak_ptr<Core> weak = core.weak_from_this();
        core.call(bus, adapter, kAdapter, "StartDiscovery", nullptr,
                  [weak](const std::optional<BleError>& error, sd_bus_message* reply) {
                      auto self = weak.lock();
                      // On success scanning stays set.
                      if (!self || !error) return;
                      // InProgress means discovery already runs, and scanning stays set; any other
                      // error clears it without telling the delegate.
                      if (DBusConnection::errorOf(reply).first == "org.bluez.Error.InProgress") return;
                      std::lock_guard lock(self->mutex);
                      self->scanning = false;
                  });
    });
}

// Does nothing unless scanning; the reply to StopDiscovery is ignored.
void BlueZBleCentral::stopScan() {
    std::string adapter;
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->scanning) return;
        core_->scanning = false;
        adapter = core_->adapterPath;
    }
    core_->post([adapter](Core& core, sd_bus* bus) {
        core.call(bus, adapter, kAdapter, "StopDiscovery", nullptr,
                  [](const std::optional<BleError>&, sd_bus_message*) {});
    });
}

void BlueZBleCentral::connect(const std::shared_ptr<BlePeripheral>& peripheral,
                              const std::optional<BleConnectOptions>&) {
    auto own = std::dynamic_pointer_cast<BlueZPeripheral>(peripheral);
    // Peripherals of another central, or of another implementation, are ignored.
    if (!own || own->core_.lock() != core_) return;
    // The failure is posted, so it reaches the delegate from the event thread like any other
    // answer.
    if (state() != BleManagerState::poweredOn) {
        // Told at once, as BlueZ would answer: nothing connects through an adapter that is off or gone.
        core_->post([own](Core& core, sd_bus*) {
            if (auto d = core.centralDelegate()) {
                d->didFailToConnect(own, BleError{BleError::Domain::other, BleError::kAdapterUnavailable,
                                                  "The adapter is not powered."});
            }
        });
        return;
    }
    std::uint64_t attempt;
    bool already;
    {
        std::lock_guard lock(own->mutex_);
        // Already connected: didConnect is sent again and no bus call is made.
        already = own->state_ == BlePeripheralState::connected;
        if (!already) own->state_ = BlePeripheralState::connecting;
        // Raised even when already connected, which voids any reply still outstanding for this
        // peripheral.
        attempt = ++own->attempt_;
    }
    core_->post([own, attempt, already](Core& core, sd_bus* bus) {
        if (already) {
            if (auto d = core.centralDelegate()) d->didConnect(own);
            return;
        }
        std::weak_ptr<Core> weak = core.weak_from_this();
        core.call(bus, own->path_, kDevice, "Connect", nullptr,
                  [weak, own, attempt](const std::optional<BleError>& error, sd_bus_message*) {
                      auto self = weak.lock();
                      if (!self) return;
                      {
                          std::lock_guard lock(own->mutex_);
                          // A newer attempt, a cancel, or a link already dropped makes this reply
                          // stale.
                          if (own->attempt_ != attempt || own->state_ != BlePeripheralState::connecting)
                              return;
                          if (error) {
                              // The failed attempt ends the link, which also raises attempt_ and
                              // link_.
                              own->dropLinkLocked();
                          } else {
                              own->state_ = BlePeripheralState::connected;
                              // A new link: command replies sent under the old value are ignored
                              // from now on.
                              ++own->link_;
                          }
                      }
                      auto d = self->centralDelegate();
                      if (!d) return;
                      if (error) {
                          d->didFailToConnect(own, error);
                      } else {
                          d->didConnect(own);
                      }
                  });
    });
}

void BlueZBleCentral::cancelConnection(const std::shared_ptr<BlePeripheral>& peripheral) {
    auto own = std::dynamic_pointer_cast<BlueZPeripheral>(peripheral);
    if (!own || own->core_.lock() != core_) return;
    std::uint64_t attempt;
    {
        std::lock_guard lock(own->mutex_);
        // A disconnected peripheral gets nothing, not even a callback.
        if (own->state_ == BlePeripheralState::disconnected) return;
        own->state_ = BlePeripheralState::disconnecting;
        // A pending service discovery is dropped and never answered.
        own->pendingDiscovery_.reset();
        attempt = ++own->attempt_;
    }
    core_->post([own, attempt](Core& core, sd_bus* bus) {
        std::weak_ptr<Core> weak = core.weak_from_this();
        core.call(bus, own->path_, kDevice, "Disconnect", nullptr,
                  [weak, own, attempt](const std::optional<BleError>&, sd_bus_message*) {
                      auto self = weak.lock();
                      if (!self) return;
                      {
                          std::lock_guard lock(own->mutex_);
                          // If applyDevice has already dropped the link on Connected turning
                          // false, no second didDisconnect is sent.
                          if (own->attempt_ != attempt || own->state_ == BlePeripheralState::disconnected)
                              return;
                          own->dropLinkLocked();
                      }
                      if (auto d = self->centralDelegate()) d->didDisconnect(own, std::nullopt);
                  });
    });
}

BleError BlueZBleCentral::errorFromDBus(const std::string& name, const std::string& message) {
    // Lowercased so the word searches below ignore case.
    const std::string text = lowered(message);
    const std::string description = message.empty() ? name : message;
    const auto att = [&](int code) { return BleError{BleError::Domain::att, code, description}; };
    const auto has = [&](const char* word) { return text.find(word) != std::string::npos; };
    // NotPermitted whose message mentions pairing, encryption or authentication counts as a
    // missing pairing; read and write refusals get their own ATT codes, and other NotPermitted
    // messages fall through to the checks below.
    if (name == "org.bluez.Error.NotPermitted") {
        if (has("pair") || has("encrypt") || has("authent")) return att(BleError::kInsufficientEncryption);
        if (has("read")) return att(0x02);
        if (has("write")) return att(0x03);
    }
    // An adapter that is off (or going) answers so, whatever was asked of it.
    if (name == "org.bluez.Error.NotReady") {
        return BleError{BleError::Domain::other, BleError::kAdapterUnavailable, description};
    }
    // BlueZ names an attribute server's refusal for want of a secured link so, and so do failed or refused
    // pairings: each means the device has not been paired.
    if (name == "org.bluez.Error.NotAuthorized" || name.rfind("org.bluez.Error.Authentication", 0) == 0) {
        return att(BleError::kInsufficientEncryption);
    }
    // "Operation failed with ATT error: 0x0f"
    const auto at = text.find("att error: 0x");
    if (at != std::string::npos) {
        // The hex digits after the 13 characters of "att error: 0x" are parsed, so "... att error:
        // 0x0e" gives 14.
        const int code = static_cast<int>(std::strtol(text.c_str() + at + 13, nullptr, 16));
        // Insufficient authentication (0x05), encryption key size (0x0c) and encryption (0x0f).
        if (code == 0x05 || code == 0x0C || code == 0x0F) return att(BleError::kInsufficientEncryption);
        return att(code);
    }
    // Anything else: domain other, code -1, and the text "name: message", or just the name when
    // there is no message.
    return BleError{BleError::Domain::other, -1, name + (message.empty() ? "" : ": " + message)};
}

}  // namespace Prelix10
