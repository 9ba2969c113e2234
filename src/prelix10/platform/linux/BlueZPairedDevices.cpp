/*
 * Lists the paired serial-port devices that BlueZ reports, by calling its ObjectManager's
 * GetManagedObjects over a DBusConnection that is kept between calls. list() posts work to the
 * connection's thread, which sends the call asynchronously; the reply handler parses the reply
 * with fromManagedObjects and finishes a shared Query, while the caller waits on that Query for a
 * bounded time. Query keeps only the first result it is given. An Answer guard finishes the Query
 * with an empty list when its last copy goes away, so work that ends without a reply releases the
 * caller early. A lost connection is flagged through lost_, and it is replaced no sooner than
 * kRetryInterval after the previous attempt.
 */
#include "prelix10/platform/linux/BlueZPairedDevices.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <optional>

#include "prelix10/platform/linux/DBusConnection.hpp"

namespace Prelix10 {

namespace {

constexpr const char* kDevice = "org.bluez.Device1";
// A connection that could not be made is tried again no sooner than this, so that a machine without a bus
// is not asked on every re-scan.
constexpr std::chrono::milliseconds kRetryInterval{2000};
// What the caller waits beyond the call's own timeout, for the connection's thread to hand the reply over.
constexpr std::chrono::milliseconds kHandOver{500};
// The upper bound the constructor clamps the timeout to.
constexpr std::chrono::milliseconds kLongestTimeout{60000};
// The longest name a Bluetooth device can report.
constexpr std::size_t kLongestName = 248;
// Addresses longer than this are cut to this length when they are read.
constexpr std::size_t kLongestAddress = 64;

// Lowers only the incoming text and compares it with kSerialPortUuid, which is already lower-case.
// For example, "...805F9B34FB" matches, but any difference in length fails at once.
bool isSerialPortUuid(const char* text) {
    const std::size_t size = std::strlen(text);
    const char* wanted = BluetoothSerialOptions::kSerialPortUuid;
    if (size != std::strlen(wanted)) return false;
    for (std::size_t i = 0; i < size; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != wanted[i]) return false;
    }
    return true;
}

// serialPort starts out false and is only ever set to true.
struct DeviceProperties {
    std::optional<std::string> address, name, alias;
    std::optional<bool> paired;
    bool serialPort = false;
};

// Keeps at most longest bytes. A 300-byte Name is stored as its first 248 bytes, and a null text
// becomes empty.
int readText(sd_bus_message* m, std::optional<std::string>& out, std::size_t longest) {
    const char* text = nullptr;
    const int r = sd_bus_message_read(m, "s", &text);
    if (r < 0) return r;
    std::string value = text ? text : "";
    if (value.size() > longest) value.resize(longest);
    out = std::move(value);
    return r;
}

// Sets out when any entry matches and never clears it, so one serial-port UUID anywhere in the
// list is enough.
int readSerialPort(sd_bus_message* m, bool& out) {
    int r = sd_bus_message_enter_container(m, 'a', "s");
    if (r < 0) return r;
    const char* text = nullptr;
    while ((r = sd_bus_message_read(m, "s", &text)) > 0) {
        if (text && isSerialPortUuid(text)) out = true;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

// One property of a{sv}: read when its key and type are the expected ones, skipped otherwise.
int readProperty(sd_bus_message* m, DeviceProperties& p) {
    const char* key = nullptr;
    int r = sd_bus_message_read(m, "s", &key);
    if (r < 0) return r;
    char type = 0;
    const char* contents = nullptr;
    if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) return r;
    // A non-variant or a null key or contents is a malformed message. The negative result ends the
    // whole reply's reading, not just this property.
    if (type != 'v' || !contents || !key) return -EBADMSG;
    const std::string name = key;
    const std::string signature = contents;
    // Only these key and signature pairs are read. A known key under another signature, such as
    // Paired sent as a string, is skipped and treated as missing.
    const bool text = signature == "s" && (name == "Address" || name == "Name" || name == "Alias");
    const bool flag = signature == "b" && name == "Paired";
    const bool list = signature == "as" && name == "UUIDs";
    if (!text && !flag && !list) return sd_bus_message_skip(m, "v");
    if ((r = sd_bus_message_enter_container(m, 'v', contents)) < 0) return r;
    if (name == "Address") {
        r = readText(m, p.address, kLongestAddress);
    } else if (name == "Name") {
        r = readText(m, p.name, kLongestName);
    } else if (name == "Alias") {
        r = readText(m, p.alias, kLongestName);
    } else if (flag) {
        int value = 0;
        r = sd_bus_message_read(m, "b", &value);
        if (r >= 0) p.paired = value != 0;
    } else {
        r = readSerialPort(m, p.serialPort);
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

int readProperties(sd_bus_message* m, DeviceProperties& p) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        if ((r = readProperty(m, p)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

// The interfaces of one object (a{sa{sv}}); the device's properties when it has org.bluez.Device1.
int readObject(sd_bus_message* m, std::optional<DeviceProperties>& device) {
    int r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
        const char* interface = nullptr;
        if ((r = sd_bus_message_read(m, "s", &interface)) < 0) return r;
        // Only the first Device1 interface of an object is read; a repeat of it is skipped like
        // any other interface.
        if (interface && std::strcmp(interface, kDevice) == 0 && !device) {
            device.emplace();
            r = readProperties(m, *device);
        } else {
            r = sd_bus_message_skip(m, "a{sv}");
        }
        if (r < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

}  // namespace

std::vector<PairedBluetoothDevice> BlueZPairedDevices::fromManagedObjects(sd_bus_message* reply) {
    std::vector<PairedBluetoothDevice> devices;
    // An error reply or a null reply gives an empty list rather than an attempt to read a body
    // that has another shape.
    if (!reply || sd_bus_message_is_method_error(reply, nullptr)) return devices;
    int r = sd_bus_message_enter_container(reply, 'a', "{oa{sa{sv}}}");
    // Starts only if the outer array was entered (enter gives a positive result). It stops at
    // kMaxDevices, at the end of the array, or at a failure, and keeps the devices found so far.
    while (r > 0 && devices.size() < kMaxDevices &&
           (r = sd_bus_message_enter_container(reply, 'e', "oa{sa{sv}}")) > 0) {
        const char* path = nullptr;
        if ((r = sd_bus_message_read(reply, "o", &path)) < 0) break;
        std::optional<DeviceProperties> device;
        // An object that cannot be read ends the list there: what follows it cannot be found.
        if ((r = readObject(reply, device)) < 0) break;
        if ((r = sd_bus_message_exit_container(reply)) < 0) break;
        // A device is kept only when Paired is true, a serial-port UUID was seen, and the address
        // is present and non-empty.
        if (!device || !device->paired.value_or(false) || !device->serialPort) continue;
        if (!device->address || device->address->empty()) continue;
        PairedBluetoothDevice out;
        out.address = *device->address;
        // Uses Name when it is non-empty, otherwise Alias, otherwise an empty string.
        out.name = device->name && !device->name->empty() ? *device->name : device->alias.value_or("");
        out.paired = true;
        // The output lists just the serial-port UUID, whatever other UUIDs the device reported.
        out.uuids = {BluetoothSerialOptions::kSerialPortUuid};
        devices.push_back(std::move(out));
    }
    return devices;
}

// Shared between the caller and the connection's thread; the mutex guards result, and done wakes
// the waiting caller.
struct BlueZPairedDevices::Query {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::vector<PairedBluetoothDevice>> result;

    void finish(std::vector<PairedBluetoothDevice> devices) {
        std::lock_guard lock(mutex);
        // Whichever finish comes first wins, so the empty list from Answer's destructor after a
        // real reply is ignored.
        if (result) return;
        result = std::move(devices);
        done.notify_all();
    }
};

namespace {

// Ends the query with no devices when the work or the reply handler it rides with is dropped unanswered
// (the connection closed first).
template <typename Q>
struct Answer {
    std::shared_ptr<Q> query;
    // Runs when the last copy of the guard goes away, whether or not a reply arrived; if one
    // already finished the Query, this finish does nothing.
    ~Answer() { query->finish({}); }
};

}  // namespace

// An empty address means the system bus. The timeout is clamped to between 1 ms and 60 s, so 0
// becomes 1 ms and 120000 ms becomes 60000 ms.
BlueZPairedDevices::BlueZPairedDevices(std::string busAddress, std::chrono::milliseconds timeout)
    : address_(busAddress.empty() ? DBusConnection::systemBusAddress() : std::move(busAddress)),
      timeout_(std::clamp(timeout, std::chrono::milliseconds(1), kLongestTimeout)) {}

BlueZPairedDevices::~BlueZPairedDevices() {
    // Taking mutex_ first makes destruction wait for any list() that is running, since list()
    // holds the lock for its whole call.
    std::lock_guard lock(mutex_);
    connection_.reset();
}

std::vector<PairedBluetoothDevice> BlueZPairedDevices::list() {
    // Held for the whole call, so queries run one after another on the one connection.
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (connection_ && lost_->load()) {
        // Example: an attempt at t=0 fails, so a list() at t=1.5 s returns empty at once, and one
        // at t=2.1 s replaces the connection.
        if (now - lastAttempt_ < kRetryInterval) return {};
        connection_.reset();
    }
    if (!connection_) {
        lastAttempt_ = now;
        // Each connection gets its own flag, captured by value, so a callback from an old
        // connection cannot mark its replacement as lost.
        lost_ = std::make_shared<std::atomic<bool>>(false);
        connection_ = std::make_unique<DBusConnection>(address_, [lost = lost_](int) { lost->store(true); });
    }
    auto query = std::make_shared<Query>();
    // The guard holds the Query; the posted work and the reply handler keep copies of it.
    std::shared_ptr<Answer<Query>> answer(new Answer<Query>{query});
    DBusConnection* connection = connection_.get();
    const auto timeout = timeout_;
    connection->post([connection, answer, timeout](sd_bus* bus) {
        // Without a bus there is no call; the work ends, and the guard's last copy finishes the
        // Query with no devices.
        if (!bus) return;
        sd_bus_message* call = nullptr;
        if (sd_bus_message_new_method_call(bus, &call, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager",
                                           "GetManagedObjects") < 0) {
            return;
        }
        // The handler owns a copy of the guard, so the Query is finished by the reply or by the
        // handler being dropped.
        connection->callAsync(call, timeout, [answer](sd_bus_message* reply) {
            answer->query->finish(fromManagedObjects(reply));
        });
        sd_bus_message_unref(call);
    });
    // Dropping the caller's copy leaves only the posted work and the handler holding the guard;
    // otherwise the empty finish could come only after this function returned.
    answer.reset();
    std::unique_lock wait(query->mutex);
    // Waits for the call's timeout plus the hand-over margin; a 2000 ms timeout waits at most 2500
    // ms.
    query->done.wait_for(wait, timeout_ + kHandOver, [&] { return query->result.has_value(); });
    // When the wait times out the result is empty, and a reply that arrives later is stored in the
    // Query and never read.
    return query->result ? std::move(*query->result) : std::vector<PairedBluetoothDevice>{};
}

}  // namespace Prelix10
