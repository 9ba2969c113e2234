/*
 * A fake BlueZ service for tests, run on a D-Bus bus: it claims the org.bluez name, exports one
 * adapter, and on the first StartDiscovery exports one LE printer device whose GATT service and
 * characteristics appear when a client connects. Bytes written to the write characteristic are
 * recorded and handed to a session of the virtual printer engine; the session's replies and polled
 * output return as Value changes on the notify characteristic. Bus work runs on the
 * DBusConnection's event thread through post and postAfter, while the knobs and observations that
 * test threads set or read sit behind one mutex. The discovery and link round counters let timers
 * from an earlier discovery or connection see that they are stale and stop. Classic devices can be
 * added, some with one property deliberately mistyped, so that a client's parsing can be tested.
 */
#include "support/FakeBlueZ.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <list>

#include "prelix10/platform/linux/DBusConnection.hpp"

namespace Prelix10::Testing {

namespace {
// Interface names of the exported objects; the kPrint constants are reported as the UUID
// properties of the printer's GATT service and of its write and notify characteristics.
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kService = "org.bluez.GattService1";
constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";
constexpr const char* kPrintService = "49535343-fe7d-4ae5-8fa9-9fafd205e455";
constexpr const char* kPrintWrite = "49535343-8841-43f4-a8d4-ecbe34729bb3";
constexpr const char* kPrintNotify = "49535343-1e4d-4bd9-ba61-23c647249616";
// How often a notifying link asks the session for output that it produces without being written
// to.
constexpr std::chrono::milliseconds kDevicePollInterval{10};
}  // namespace

// Shared state of one fake; the public methods reach it through impl_, and the vtables get it as
// their userdata.
struct FakeBlueZ::Impl {
    // One added classic device; owner lets classicProperty reach the adapter path, since that
    // handler's userdata is the Classic itself.
    struct Classic {
        Impl* owner = nullptr;
        FakeBlueZClassicDevice device;
        std::string path;
    };

    FakeBlueZConfig config;
    std::shared_ptr<VirtualPrinterEngine> engine;
    // Owns the connection and its event thread; resetting it in the destructor stops that thread.
    std::unique_ptr<DBusConnection> owned;
    // What the handlers use: it stays valid while the destructor joins the event thread.
    DBusConnection* connection = nullptr;

    // Object paths of the LE device and its GATT objects, built once in the constructor.
    std::string devicePath, servicePath, writePath, notifyPath;

    // Guards the fields from here down to filter, which test threads read or set through the
    // public methods.
    mutable std::mutex mutex;
    std::condition_variable ready;
    bool isReady = false;
    // While set, the device's Paired property reads false and StartNotify fails with this error
    // name and message.
    std::optional<std::pair<std::string, std::string>> pairingError;
    // While set, Connect fails with this error name and message; refuseConnect with an empty name
    // clears it.
    std::optional<std::pair<std::string, std::string>> connectError;
    // Counts every Connect call, refused ones included, whereas connects counts only calls that
    // brought the link up.
    std::size_t connectAttempts = 0;
    // Zero or less: a write is answered at once; more: its reply is held that long.
    std::chrono::milliseconds writeReplyDelay{0};
    std::vector<FakeBlueZWrite> writes;
    std::size_t connects = 0;
    // Mirrors of connected and discovering for test threads, updated under the mutex by the
    // handlers.
    bool connectedSeen = false;
    bool discoveringSeen = false;
    // The key and text pairs of the last SetDiscoveryFilter that parsed.
    std::vector<std::pair<std::string, std::string>> filter;

    // Event thread only.
    sd_bus* bus = nullptr;
    // Starts from config.powered, copied in the constructor before any posted work runs.
    bool powered = true;
    bool discovering = false;
    // Discovery round: bumped by StartDiscovery, StopDiscovery and power-off, so an advertise
    // timer of an older round stops.
    std::uint64_t discovery = 0;
    // deviceExported and gattExported say whether deviceSlot and gattSlots hold live
    // registrations.
    bool deviceExported = false;
    bool gattExported = false;
    bool connected = false;
    bool servicesResolved = false;
    bool notifying = false;
    // Link round: bumped at each connect and each linkDown; poll timers and held write replies
    // compare against it.
    std::uint64_t link = 0;
    // The notify characteristic's current Value: the last chunk sent by notify, read back by
    // getProperty.
    BleBytes value;
    // Opened on connect from the engine (null without one) and reset when the link goes down.
    std::unique_ptr<PrinterSession> session;
    // Messages kept with an extra reference so they can be answered later or never; the destructor
    // releases what remains.
    std::vector<sd_bus_message*> heldReplies;
    sd_bus_slot* deviceSlot = nullptr;
    std::vector<sd_bus_slot*> gattSlots;
    // A std::list, so each Classic keeps its address while others are added; that address is its
    // vtable's userdata.
    std::list<Classic> classics;
    // How GetManagedObjects is answered; objectsCalls counts every such call whatever the answer.
    FakeBlueZObjectsReply objectsReply = FakeBlueZObjectsReply::normal;
    std::size_t objectsCalls = 0;

    // Sees every incoming message before the objects do: answers GetManagedObjects its own way when asked to.
    static int answerObjects(sd_bus_message* m, void* userdata, sd_bus_error*) {
        Impl& self = *of(userdata);
        // Returning 0 lets sd-bus go on dispatching the message, so the object manager answers it
        // as usual; 1 means handled here.
        if (!sd_bus_message_is_method_call(m, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"))
            return 0;
        FakeBlueZObjectsReply reply;
        {
            std::lock_guard lock(self.mutex);
            ++self.objectsCalls;
            reply = self.objectsReply;
        }
        switch (reply) {
            case FakeBlueZObjectsReply::normal:
                return 0;
            case FakeBlueZObjectsReply::never:
                // The call is kept but never answered, so the client's call ends only by its own
                // timeout.
                self.heldReplies.push_back(sd_bus_message_ref(m));
                return 1;
            case FakeBlueZObjectsReply::accessDenied:
                sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.AccessDenied",
                                           "Rejected send message");
                return 1;
            case FakeBlueZObjectsReply::wrongSignature:
                // A reply whose body is a{sv}, not the a{oa{sa{sv}}} the object manager would
                // send, to test how the client handles a wrong signature.
                sd_bus_reply_method_return(m, "a{sv}", 1, "Paired", "b", 1);
                return 1;
        }
        // A value outside the enumerators gets normal handling.
        return 0;
    }

    // Runs the work on the event thread and waits for it, for at most two seconds.
    void onBus(std::function<void()> work) {
        // The promise is shared with the posted work so it stays valid if the wait gives up first;
        // it is fulfilled even when the post runs without a bus and work is skipped.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        connection->post([work = std::move(work), done](sd_bus* bus) {
            if (bus) work();
            done->set_value();
        });
        // Returns after two seconds even when the work has not run yet.
        future.wait_for(std::chrono::seconds(2));
    }

    // Reads a mutex-guarded member under the lock and returns a copy, for example
    // knob(&Impl::connectError).
    template <typename T>
    T knob(T Impl::*member) const {
        std::lock_guard lock(mutex);
        return this->*member;
    }

    // Emits PropertiesChanged for the named properties, whose values sd-bus reads through the
    // getters; the name list must end with a null pointer, so the vector is taken by value and one
    // is appended.
    void emit(const std::string& path, const char* interface, std::vector<const char*> names) {
        names.push_back(nullptr);
        sd_bus_emit_properties_changed_strv(bus, path.c_str(), interface, const_cast<char**>(names.data()));
    }

    // Re-emits RSSI and ManufacturerData every advertisingInterval while this round lasts,
    // skipping the signal but not the rescheduling while connected. Example: StartDiscovery makes
    // round 1; StopDiscovery bumps discovery to 2, so the pending timer of round 1 returns without
    // scheduling another.
    void advertise(std::uint64_t round) {
        if (round != discovery || !discovering) return;
        if (!connected) emit(devicePath, kDevice, {"RSSI", "ManufacturerData"});
        connection->postAfter(config.advertisingInterval, [this, round](sd_bus*) { advertise(round); });
    }

    // Sends bytes as successive Value changes of notifyLength bytes each, a notifyLength below 1
    // counting as 1. Example: 45 bytes with notifyLength 20 go out as 20, 20 and 5. Nothing is
    // sent while notifications are off or the notify characteristic is absent.
    void notify(const Bytes& bytes) {
        if (!notifying || config.missingNotifyCharacteristic) return;
        const std::size_t piece = static_cast<std::size_t>(std::max(config.notifyLength, 1));
        for (std::size_t start = 0; start < bytes.size(); start += piece) {
            const std::size_t end = std::min(bytes.size(), start + piece);
            value.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
            emit(notifyPath, kCharacteristic, {"Value"});
        }
    }

    // Asks the session for output every kDevicePollInterval and forwards any; the chain ends once
    // the link round has changed, notifications are off or the session is gone.
    void poll(std::uint64_t round) {
        if (round != link || !notifying || !session) return;
        const Bytes out = session->poll();
        if (!out.empty()) notify(out);
        connection->postAfter(kDevicePollInterval, [this, round](sd_bus*) { poll(round); });
    }

    // Clears connection state, drops the session and bumps link so poll timers and held write
    // replies see the link is gone, then signals Connected and ServicesResolved as false. The GATT
    // objects stay exported.
    void linkDown() {
        connected = false;
        servicesResolved = false;
        notifying = false;
        session.reset();
        ++link;
        {
            std::lock_guard lock(mutex);
            connectedSeen = false;
        }
        emit(devicePath, kDevice, {"Connected", "ServicesResolved"});
    }

    void exportGatt();

    static Impl* of(void* userdata) { return static_cast<Impl*>(userdata); }
    static int getProperty(sd_bus*, const char* path, const char*, const char* property,
                           sd_bus_message* reply, void* userdata, sd_bus_error*);
    static int classicProperty(sd_bus*, const char* path, const char*, const char* property,
                               sd_bus_message* reply, void* userdata, sd_bus_error*);
    static int startDiscovery(sd_bus_message* m, void* userdata, sd_bus_error*);
    static int stopDiscovery(sd_bus_message* m, void* userdata, sd_bus_error*);
    static int setDiscoveryFilter(sd_bus_message* m, void* userdata, sd_bus_error*);
    static int connect(sd_bus_message* m, void* userdata, sd_bus_error*);
    static int disconnect(sd_bus_message* m, void* userdata, sd_bus_error*);
    static int startNotify(sd_bus_message* m, void* userdata, sd_bus_error*);
    static int stopNotify(sd_bus_message* m, void* userdata, sd_bus_error*);
    static int writeValue(sd_bus_message* m, void* userdata, sd_bus_error*);
};

namespace {

// Appends a string array; stops at the first failure and returns its negative sd-bus code, and an
// empty list gives an empty array.
int appendStrings(sd_bus_message* reply, const std::vector<std::string>& list) {
    int r = sd_bus_message_open_container(reply, 'a', "s");
    for (const auto& s : list) {
        if (r >= 0) r = sd_bus_message_append(reply, "s", s.c_str());
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

constexpr auto kChanges = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
using Impl = FakeBlueZ::Impl;

// Properties flagged kChanges are the ones emit may name; the const ones never change after
// export.
const sd_bus_vtable kAdapterTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Address", "s", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Powered", "b", Impl::getProperty, 0, kChanges),
    SD_BUS_PROPERTY("Discovering", "b", Impl::getProperty, 0, kChanges),
    SD_BUS_METHOD("StartDiscovery", "", "", Impl::startDiscovery, 0),
    SD_BUS_METHOD("StopDiscovery", "", "", Impl::stopDiscovery, 0),
    SD_BUS_METHOD("SetDiscoveryFilter", "a{sv}", "", Impl::setDiscoveryFilter, 0),
    SD_BUS_VTABLE_END};

// The LE printer's Device1 object, exported by the first StartDiscovery with the Impl as userdata.
const sd_bus_vtable kDeviceTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Address", "s", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Name", "s", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Alias", "s", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Adapter", "o", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Paired", "b", Impl::getProperty, 0, kChanges),
    SD_BUS_PROPERTY("RSSI", "n", Impl::getProperty, 0, kChanges),
    SD_BUS_PROPERTY("ManufacturerData", "a{qv}", Impl::getProperty, 0, kChanges),
    SD_BUS_PROPERTY("UUIDs", "as", Impl::getProperty, 0, kChanges),
    SD_BUS_PROPERTY("Connected", "b", Impl::getProperty, 0, kChanges),
    SD_BUS_PROPERTY("ServicesResolved", "b", Impl::getProperty, 0, kChanges),
    SD_BUS_METHOD("Connect", "", "", Impl::connect, 0),
    SD_BUS_METHOD("Disconnect", "", "", Impl::disconnect, 0),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kServiceTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("UUID", "s", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Device", "o", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Primary", "b", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST), SD_BUS_VTABLE_END};

// Shared by the write and notify characteristics; getProperty tells them apart by object path.
const sd_bus_vtable kCharacteristicTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("UUID", "s", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Service", "o", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Flags", "as", Impl::getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MTU", "q", Impl::getProperty, 0, kChanges),
    SD_BUS_PROPERTY("Notifying", "b", Impl::getProperty, 0, kChanges),
    SD_BUS_PROPERTY("Value", "ay", Impl::getProperty, 0, kChanges),
    SD_BUS_METHOD("StartNotify", "", "", Impl::startNotify, 0),
    SD_BUS_METHOD("StopNotify", "", "", Impl::stopNotify, 0),
    SD_BUS_METHOD("WriteValue", "aya{sv}", "", Impl::writeValue, 0),
    SD_BUS_VTABLE_END};

// The Device1 object of a classic device, with or without its Name, and with one property oddly typed.
#define PRELIX10_CLASSIC_TABLE(table, address, name, paired, uuids, ...)                             \
    const sd_bus_vtable table[] = {                                                                  \
        SD_BUS_VTABLE_START(0),                                                                      \
        SD_BUS_PROPERTY("Address", address, Impl::classicProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST), \
        __VA_ARGS__ SD_BUS_PROPERTY("Alias", "s", Impl::classicProperty, 0, kChanges),               \
        SD_BUS_PROPERTY("Adapter", "o", Impl::classicProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),     \
        SD_BUS_PROPERTY("Class", "u", Impl::classicProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),       \
        SD_BUS_PROPERTY("Paired", paired, Impl::classicProperty, 0, kChanges),                       \
        SD_BUS_PROPERTY("UUIDs", uuids, Impl::classicProperty, 0, kChanges),                         \
        SD_BUS_VTABLE_END}
// Expands to a Name property with its trailing comma, so it slots in before Alias; passing nothing
// leaves Name out.
#define PRELIX10_NAME(signature) \
    SD_BUS_PROPERTY("Name", signature, Impl::classicProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
// kClassicTable is the plain device, kNamelessClassicTable has no Name, and each Odd table
// declares one property with the signature classicProperty uses for that property when oddlyTyped
// names it.
PRELIX10_CLASSIC_TABLE(kClassicTable, "s", "s", "b", "as", PRELIX10_NAME("s"));
PRELIX10_CLASSIC_TABLE(kNamelessClassicTable, "s", "s", "b", "as", );
PRELIX10_CLASSIC_TABLE(kOddAddressTable, "u", "s", "b", "as", PRELIX10_NAME("s"));
PRELIX10_CLASSIC_TABLE(kOddNameTable, "s", "u", "b", "as", PRELIX10_NAME("u"));
PRELIX10_CLASSIC_TABLE(kOddPairedTable, "s", "s", "s", "as", PRELIX10_NAME("s"));
PRELIX10_CLASSIC_TABLE(kOddUuidsTable, "s", "s", "b", "s", PRELIX10_NAME("s"));
#undef PRELIX10_NAME
#undef PRELIX10_CLASSIC_TABLE

// An oddly typed device keeps its Name property even when its name is empty; any other oddlyTyped
// value gets a plain table.
const sd_bus_vtable* classicTableFor(const FakeBlueZClassicDevice& device) {
    if (device.oddlyTyped == "Address") return kOddAddressTable;
    if (device.oddlyTyped == "Name") return kOddNameTable;
    if (device.oddlyTyped == "Paired") return kOddPairedTable;
    if (device.oddlyTyped == "UUIDs") return kOddUuidsTable;
    return device.name.empty() ? kNamelessClassicTable : kClassicTable;
}

}  // namespace

// userdata is the Classic registered in addClassicDevice. When the asked property is the one named
// by oddlyTyped, the value is appended in the signature its odd table declares; UUIDs is the only
// property left for the last branch.
int Impl::classicProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                          void* userdata, sd_bus_error*) {
    const auto& classic = *static_cast<Classic*>(userdata);
    const auto& d = classic.device;
    const std::string name = property;
    const bool odd = name == d.oddlyTyped;
    if (name == "Address") {
        return odd ? sd_bus_message_append(reply, "u", 0x116200u)
                   : sd_bus_message_append(reply, "s", d.address.c_str());
    }
    if (name == "Name") {
        return odd ? sd_bus_message_append(reply, "u", 7u)
                   : sd_bus_message_append(reply, "s", d.name.c_str());
    }
    if (name == "Alias") return sd_bus_message_append(reply, "s", d.alias.c_str());
    if (name == "Adapter")
        return sd_bus_message_append(reply, "o", classic.owner->config.adapterPath.c_str());
    if (name == "Class") return sd_bus_message_append(reply, "u", 0x040680u);  // imaging, printer
    if (name == "Paired") {
        return odd ? sd_bus_message_append(reply, "s", d.paired ? "true" : "false")
                   : sd_bus_message_append(reply, "b", d.paired ? 1 : 0);
    }
    // The odd UUIDs property is the first UUID as one string, or an empty string when there is
    // none.
    if (odd) return sd_bus_message_append(reply, "s", d.uuids.empty() ? "" : d.uuids.front().c_str());
    return appendStrings(reply, d.uuids);
}

// Chooses the object by path (adapter, LE device, service, otherwise a characteristic) and then
// the property; the last property of each object falls through: Discovering, ManufacturerData,
// Primary and Value.
int Impl::getProperty(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply,
                      void* userdata, sd_bus_error*) {
    Impl& self = *of(userdata);
    const std::string p = path;
    const std::string name = property;
    const auto boolean = [&](bool b) { return sd_bus_message_append(reply, "b", b ? 1 : 0); };
    if (p == self.config.adapterPath) {
        if (name == "Address") return sd_bus_message_append(reply, "s", "00:1A:7D:00:00:01");
        if (name == "Powered") return boolean(self.powered);
        return boolean(self.discovering);
    }
    if (p == self.devicePath) {
        if (name == "Address") return sd_bus_message_append(reply, "s", self.config.address.c_str());
        if (name == "Name" || name == "Alias")
            return sd_bus_message_append(reply, "s", self.config.name.c_str());
        if (name == "Adapter") return sd_bus_message_append(reply, "o", self.config.adapterPath.c_str());
        if (name == "Paired") return boolean(!self.knob(&Impl::pairingError));
        if (name == "RSSI")
            return sd_bus_message_append(reply, "n", static_cast<std::int16_t>(self.config.rssi));
        if (name == "UUIDs") return appendStrings(reply, {kPrintService});
        if (name == "Connected") return boolean(self.connected);
        if (name == "ServicesResolved") return boolean(self.servicesResolved);
        // ManufacturerData: the company identifier is the key, the rest the value.
        const auto& data = self.config.manufacturerData;
        int r = sd_bus_message_open_container(reply, 'a', "{qv}");
        // The first two bytes are the little-endian company identifier. Example: data {0x34, 0x12,
        // 0xAA} gives key 0x1234 with value {0xAA}; fewer than two bytes give an empty dictionary.
        if (r >= 0 && data.size() >= 2) {
            const auto company = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
            r = sd_bus_message_open_container(reply, 'e', "qv");
            if (r >= 0) r = sd_bus_message_append(reply, "q", company);
            if (r >= 0) r = sd_bus_message_open_container(reply, 'v', "ay");
            if (r >= 0) r = sd_bus_message_append_array(reply, 'y', data.data() + 2, data.size() - 2);
            if (r >= 0) r = sd_bus_message_close_container(reply);
            if (r >= 0) r = sd_bus_message_close_container(reply);
        }
        if (r >= 0) r = sd_bus_message_close_container(reply);
        return r;
    }
    if (p == self.servicePath) {
        if (name == "UUID") return sd_bus_message_append(reply, "s", kPrintService);
        if (name == "Device") return sd_bus_message_append(reply, "o", self.devicePath.c_str());
        return boolean(true);
    }
    const bool write = p == self.writePath;
    if (name == "UUID") return sd_bus_message_append(reply, "s", write ? kPrintWrite : kPrintNotify);
    if (name == "Service") return sd_bus_message_append(reply, "o", self.servicePath.c_str());
    if (name == "Flags") {
        return write ? appendStrings(reply, {"write", "write-without-response"})
                     : appendStrings(reply, {"notify"});
    }
    if (name == "MTU") return sd_bus_message_append(reply, "q", static_cast<std::uint16_t>(self.config.mtu));
    // The write characteristic never reports notifying.
    if (name == "Notifying") return boolean(!write && self.notifying);
    // The write characteristic's Value is always empty; the notify one holds the last chunk sent.
    const BleBytes empty;
    const BleBytes& v = write ? empty : self.value;
    return sd_bus_message_append_array(reply, 'y', v.data(), v.size());
}

// Fails while powered off or already discovering. Otherwise the reply is queued before the
// signals, the device object is exported once and stays across later stops, and a new round starts
// whose advertise call sends the first advertisement at once.
int Impl::startDiscovery(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Impl& self = *of(userdata);
    if (!self.powered) return sd_bus_reply_method_errorf(m, "org.bluez.Error.NotReady", "Resource Not Ready");
    if (self.discovering)
        return sd_bus_reply_method_errorf(m, "org.bluez.Error.InProgress", "Operation already in progress");
    self.discovering = true;
    {
        std::lock_guard lock(self.mutex);
        self.discoveringSeen = true;
    }
    const int r = sd_bus_reply_method_return(m, "");
    self.emit(self.config.adapterPath, kAdapter, {"Discovering"});
    if (!self.deviceExported) {
        sd_bus_add_object_vtable(self.bus, &self.deviceSlot, self.devicePath.c_str(), kDevice, kDeviceTable,
                                 &self);
        self.deviceExported = true;
        sd_bus_emit_object_added(self.bus, self.devicePath.c_str());
    }
    const std::uint64_t round = ++self.discovery;
    self.advertise(round);
    return r;
}

// Bumping discovery ends the advertise chain of the running round; the device stays exported.
int Impl::stopDiscovery(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Impl& self = *of(userdata);
    if (!self.discovering)
        return sd_bus_reply_method_errorf(m, "org.bluez.Error.Failed", "No discovery started");
    self.discovering = false;
    ++self.discovery;
    {
        std::lock_guard lock(self.mutex);
        self.discoveringSeen = false;
    }
    const int r = sd_bus_reply_method_return(m, "");
    self.emit(self.config.adapterPath, kAdapter, {"Discovering"});
    return r;
}

// Turns each a{sv} entry into text: a string as is, a boolean as "true" or "false", a string array
// joined by commas, any other type skipped and kept with empty text. Example: UUIDs ["a","b"] and
// Transport "le" give ("UUIDs","a,b") and ("Transport","le"). A parse error answers
// InvalidArguments and keeps the previous filter; otherwise the whole filter is replaced.
int Impl::setDiscoveryFilter(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Impl& self = *of(userdata);
    std::vector<std::pair<std::string, std::string>> filter;
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    // Entering an entry returns 0 once the array has no more, which ends the loop.
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        const char* contents = nullptr;
        char type = 0;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) break;
        if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) break;
        if ((r = sd_bus_message_enter_container(m, 'v', contents)) < 0) break;
        std::string text;
        const std::string signature = contents;
        if (signature == "s") {
            const char* s = nullptr;
            r = sd_bus_message_read(m, "s", &s);
            text = s ? s : "";
        } else if (signature == "b") {
            int b = 0;
            r = sd_bus_message_read(m, "b", &b);
            text = b ? "true" : "false";
        } else if (signature == "as") {
            char** list = nullptr;
            r = sd_bus_message_read_strv(m, &list);
            for (char** s = list; s && *s; ++s) {
                text += (text.empty() ? "" : ",") + std::string(*s);
                free(*s);
            }
            free(list);
        } else {
            r = sd_bus_message_skip(m, contents);
        }
        if (r < 0) break;
        filter.emplace_back(key, text);
        // Leaves the variant, then the dictionary entry.
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
    }
    if (r < 0) return sd_bus_reply_method_errorf(m, "org.bluez.Error.InvalidArguments", "Invalid arguments");
    {
        std::lock_guard lock(self.mutex);
        self.filter = std::move(filter);
    }
    return sd_bus_reply_method_return(m, "");
}

// Runs once: a reconnect after linkDown reuses the exported objects. The slots are kept so
// removeDevice and the destructor can release them, and ObjectsAdded goes out only after every
// object is registered.
void Impl::exportGatt() {
    if (gattExported) return;
    gattExported = true;
    sd_bus_slot* slot = nullptr;
    sd_bus_add_object_vtable(bus, &slot, servicePath.c_str(), kService, kServiceTable, this);
    gattSlots.push_back(slot);
    sd_bus_add_object_vtable(bus, &slot, writePath.c_str(), kCharacteristic, kCharacteristicTable, this);
    gattSlots.push_back(slot);
    if (!config.missingNotifyCharacteristic) {
        sd_bus_add_object_vtable(bus, &slot, notifyPath.c_str(), kCharacteristic, kCharacteristicTable, this);
        gattSlots.push_back(slot);
    }
    sd_bus_emit_object_added(bus, servicePath.c_str());
    sd_bus_emit_object_added(bus, writePath.c_str());
    if (!config.missingNotifyCharacteristic) sd_bus_emit_object_added(bus, notifyPath.c_str());
}

// The attempt is counted before any check, so refused calls count too. A Connect while already
// connected opens no new session and just succeeds.
int Impl::connect(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Impl& self = *of(userdata);
    {
        std::lock_guard lock(self.mutex);
        ++self.connectAttempts;
    }
    if (!self.powered) return sd_bus_reply_method_errorf(m, "org.bluez.Error.NotReady", "Resource Not Ready");
    if (const auto error = self.knob(&Impl::connectError)) {
        return sd_bus_reply_method_errorf(m, error->first.c_str(), "%s", error->second.c_str());
    }
    if (!self.connected) {
        self.connected = true;
        ++self.link;
        // The session runs on the printer's data channel; without an engine, writes are only
        // recorded.
        self.session = self.engine ? self.engine->openSession(PrinterChannel::data) : nullptr;
        {
            std::lock_guard lock(self.mutex);
            ++self.connects;
            self.connectedSeen = true;
        }
        self.emit(self.devicePath, kDevice, {"Connected"});
        // As BlueZ does: the GATT objects first, then ServicesResolved, then the reply.
        self.exportGatt();
        self.servicesResolved = true;
        self.emit(self.devicePath, kDevice, {"ServicesResolved"});
    }
    return sd_bus_reply_method_return(m, "");
}

// Succeeds even when there is no connection.
int Impl::disconnect(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Impl& self = *of(userdata);
    if (self.connected) self.linkDown();
    return sd_bus_reply_method_return(m, "");
}

// Needs a connection and no pairing error. Polling starts only when notifications go from off to
// on, tied to the current link round; a repeated StartNotify only re-emits Notifying.
int Impl::startNotify(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Impl& self = *of(userdata);
    if (!self.connected)
        return sd_bus_reply_method_errorf(m, "org.bluez.Error.NotConnected", "Not Connected");
    if (const auto error = self.knob(&Impl::pairingError)) {
        return sd_bus_reply_method_errorf(m, error->first.c_str(), "%s", error->second.c_str());
    }
    const bool was = self.notifying;
    self.notifying = true;
    const int r = sd_bus_reply_method_return(m, "");
    self.emit(self.notifyPath, kCharacteristic, {"Notifying"});
    if (!was) self.poll(self.link);
    return r;
}

// Emits no signal; the poll chain ends at its next tick since notifying is now false.
int Impl::stopNotify(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Impl& self = *of(userdata);
    self.notifying = false;
    return sd_bus_reply_method_return(m, "");
}

// Reads the bytes, then the options, of which only "type" is used (default "request"). Malformed
// arguments fail before the connection check. The write is recorded and passed to the session,
// whose reply is notified before the write itself is answered or held.
int Impl::writeValue(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Impl& self = *of(userdata);
    const void* data = nullptr;
    size_t size = 0;
    int r = sd_bus_message_read_array(m, 'y', &data, &size);
    std::string type = "request";
    if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) break;
        if (std::strcmp(key, "type") == 0) {
            const char* text = nullptr;
            // A type option that is not a string variant fails the read and the call answers
            // InvalidArguments.
            if ((r = sd_bus_message_read(m, "v", "s", &text)) < 0) break;
            type = text;
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            break;
        }
        sd_bus_message_exit_container(m);
    }
    if (r < 0) return sd_bus_reply_method_errorf(m, "org.bluez.Error.InvalidArguments", "Invalid arguments");
    if (!self.connected)
        return sd_bus_reply_method_errorf(m, "org.bluez.Error.NotConnected", "Not Connected");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    BleBytes written(bytes, bytes + size);
    {
        std::lock_guard lock(self.mutex);
        self.writes.push_back({written, type});
    }
    if (self.session) {
        const Bytes reply = self.session->receive(written);
        if (!reply.empty()) self.notify(reply);
    }
    const auto delay = self.knob(&Impl::writeReplyDelay);
    if (delay.count() <= 0) return sd_bus_reply_method_return(m, "");
    // The extra reference keeps the message for the delayed reply; returning 1 tells sd-bus the
    // call is handled though not yet answered.
    self.heldReplies.push_back(sd_bus_message_ref(m));
    const std::uint64_t round = self.link;
    // After the delay the write succeeds only if the link round is unchanged; a disconnect or
    // reconnect in between makes it fail.
    self.connection->postAfter(delay, [&self, m, round](sd_bus*) {
        if (round == self.link) {
            sd_bus_reply_method_return(m, "");
        } else {
            sd_bus_reply_method_errorf(m, "org.bluez.Error.Failed", "Not connected");
        }
        // Taken off heldReplies before the unref, so the destructor does not release it a second
        // time.
        self.heldReplies.erase(std::find(self.heldReplies.begin(), self.heldReplies.end(), m));
        sd_bus_message_unref(m);
    });
    return 1;
}

// Device paths replace the address's colons with underscores. Example: with adapterPath
// /org/bluez/hci0 and address AA:BB:CC:DD:EE:FF the write characteristic is
// /org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF/service0010/char0011.
FakeBlueZ::FakeBlueZ(const std::string& busAddress, FakeBlueZConfig config,
                     std::shared_ptr<VirtualPrinterEngine> engine)
    : impl_(std::make_shared<Impl>()) {
    Impl& self = *impl_;
    self.config = std::move(config);
    self.engine = std::move(engine);
    self.powered = self.config.powered;
    std::string device = self.config.address;
    std::replace(device.begin(), device.end(), ':', '_');
    self.devicePath = self.config.adapterPath + "/dev_" + device;
    self.servicePath = self.devicePath + "/service0010";
    self.writePath = self.servicePath + "/char0011";
    self.notifyPath = self.servicePath + "/char0013";
    self.owned = std::make_unique<DBusConnection>(busAddress);
    self.connection = self.owned.get();
    // Setup runs on the event thread: the filter first so it sees GetManagedObjects before the
    // object manager, then the adapter, and the bus name last. isReady is set only when the name
    // is acquired, so waitReady times out otherwise.
    self.connection->post([&self](sd_bus* bus) {
        if (!bus) return;
        self.bus = bus;
        sd_bus_add_filter(bus, nullptr, &Impl::answerObjects, &self);
        sd_bus_add_object_manager(bus, nullptr, "/");
        sd_bus_add_object_vtable(bus, nullptr, self.config.adapterPath.c_str(), kAdapter, kAdapterTable,
                                 &self);
        if (sd_bus_request_name(bus, "org.bluez", 0) < 0) return;
        std::lock_guard lock(self.mutex);
        self.isReady = true;
        self.ready.notify_all();
    });
}

FakeBlueZ::~FakeBlueZ() {
    // The event thread ends first: nothing runs on the device's state after this.
    impl_->owned.reset();
    // Released after the event thread has stopped, so no handler can use them any more.
    for (auto* slot : impl_->gattSlots) sd_bus_slot_unref(slot);
    if (impl_->deviceSlot) sd_bus_slot_unref(impl_->deviceSlot);
    for (auto* m : impl_->heldReplies) sd_bus_message_unref(m);
}

// True once setup has claimed org.bluez within the timeout.
bool FakeBlueZ::waitReady(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->ready.wait_for(lock, timeout, [&] { return impl_->isReady; });
}

// Read by the next Paired read or StartNotify; no Paired change is emitted.
void FakeBlueZ::refusePairing(std::string errorName, std::string message) {
    std::lock_guard lock(impl_->mutex);
    impl_->pairingError = std::make_pair(std::move(errorName), std::move(message));
}

// Read at each write, so it applies to writes that come after it.
void FakeBlueZ::setWriteReplyDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->writeReplyDelay = delay;
}

void FakeBlueZ::refuseConnect(std::string errorName, std::string message) {
    std::lock_guard lock(impl_->mutex);
    if (errorName.empty()) {
        impl_->connectError.reset();
    } else {
        impl_->connectError = std::make_pair(std::move(errorName), std::move(message));
    }
}

// Runs on the event thread and waits for it: drops the link, removes the GATT objects child first
// with ObjectsRemoved, then the device. A later StartDiscovery exports the device again.
void FakeBlueZ::removeDevice() {
    auto* self = impl_.get();
    self->onBus([self] {
        if (self->connected) self->linkDown();
        if (self->gattExported) {
            for (const auto* path : {&self->notifyPath, &self->writePath, &self->servicePath}) {
                if (path == &self->notifyPath && self->config.missingNotifyCharacteristic) continue;
                sd_bus_emit_object_removed(self->bus, path->c_str());
            }
            for (auto* slot : self->gattSlots) sd_bus_slot_unref(slot);
            self->gattSlots.clear();
            self->gattExported = false;
        }
        if (self->deviceExported) {
            // Listed while its interfaces are still there, then taken off the bus.
            sd_bus_emit_object_removed(self->bus, self->devicePath.c_str());
            sd_bus_slot_unref(self->deviceSlot);
            self->deviceSlot = nullptr;
            self->deviceExported = false;
        }
    });
}

// Posted without waiting, so a test sees the effect later, for example through isConnected with
// eventually.
void FakeBlueZ::dropConnection() {
    auto* self = impl_.get();
    impl_->connection->post([self](sd_bus*) {
        if (self->connected) self->linkDown();
    });
}

// Posted without waiting. Powering off ends the discovery round and the link; powering on only
// sets the flag. Powered is emitted either way.
void FakeBlueZ::setPowered(bool powered) {
    auto* self = impl_.get();
    impl_->connection->post([self, powered](sd_bus*) {
        self->powered = powered;
        if (!powered) {
            self->discovering = false;
            ++self->discovery;
            if (self->connected) self->linkDown();
        }
        self->emit(self->config.adapterPath, kAdapter, {"Powered"});
    });
}

void FakeBlueZ::setManagedObjectsReply(FakeBlueZObjectsReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->objectsReply = reply;
}

std::size_t FakeBlueZ::managedObjectsCalls() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->objectsCalls;
}

// Runs on the event thread and waits; the path is built from the address as for the LE device, and
// the object stays exported while the bus lives.
void FakeBlueZ::addClassicDevice(FakeBlueZClassicDevice device) {
    auto* self = impl_.get();
    self->onBus([self, device = std::move(device)] {
        std::string node = device.address;
        std::replace(node.begin(), node.end(), ':', '_');
        auto& classic = self->classics.emplace_back(
            Impl::Classic{self, device, self->config.adapterPath + "/dev_" + node});
        sd_bus_add_object_vtable(self->bus, nullptr, classic.path.c_str(), kDevice, classicTableFor(device),
                                 &classic);
        sd_bus_emit_object_added(self->bus, classic.path.c_str());
    });
}

// Updates every classic device with that address and emits Paired for each; the LE device is not
// affected.
void FakeBlueZ::setPaired(const std::string& address, bool paired) {
    auto* self = impl_.get();
    self->onBus([self, address, paired] {
        for (auto& classic : self->classics) {
            if (classic.device.address != address) continue;
            classic.device.paired = paired;
            self->emit(classic.path, kDevice, {"Paired"});
        }
    });
}

// A copy of every write so far, in the order the event thread received them.
std::vector<FakeBlueZWrite> FakeBlueZ::writes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->writes;
}

std::size_t FakeBlueZ::connectAttempts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connectAttempts;
}

std::size_t FakeBlueZ::connectCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connects;
}

// Follows connectedSeen, which the event thread sets on connect and clears in linkDown.
bool FakeBlueZ::isConnected() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connectedSeen;
}

bool FakeBlueZ::isDiscovering() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->discoveringSeen;
}

// Empty until a SetDiscoveryFilter has parsed.
std::vector<std::pair<std::string, std::string>> FakeBlueZ::discoveryFilter() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->filter;
}

}  // namespace Prelix10::Testing
