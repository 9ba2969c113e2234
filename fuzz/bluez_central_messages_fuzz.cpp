// What BlueZ sends the Bluetooth LE central, over arbitrary shapes: the first byte picks the message (the
// GetManagedObjects reply, or the InterfacesAdded, InterfacesRemoved or PropertiesChanged signal), the rest
// is a recipe for its body (containers of the expected and of stray signatures, interface and property names,
// paths, values of every type the reader meets). The message is built on a bus of a socket pair that never
// gets past its handshake, so nothing is sent. Whatever the reader keeps must follow from the message.
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "prelix10/platform/linux/BlueZObjects.hpp"

using namespace Prelix10;

namespace {

// Element signatures for 'a' containers; the braced ones are dictionary entries, so an 'e' opened
// inside needs a matching kEntries pick, and any other pick fails and leaves depth unchanged.
constexpr const char* kArrays[] = {"{oa{sa{sv}}}", "{sa{sv}}", "{sv}", "s", "y", "{qv}", "(ss)"};
// Dictionary-entry contents, written without braces as open_container takes them for 'e'.
constexpr const char* kEntries[] = {"oa{sa{sv}}", "sa{sv}", "sv", "qv", "ss"};
// Variant contents; "v" lets a variant hold another variant.
constexpr const char* kVariants[] = {"s", "b", "as", "ay", "n", "q", "a{qv}", "o", "v", "u", "a{sv}"};
// The last entry, an empty string, lets an empty interface name, property name or value be
// appended.
constexpr const char* kWords[] = {"org.bluez.Adapter1",
                                  "org.bluez.Device1",
                                  "org.bluez.GattService1",
                                  "org.bluez.GattCharacteristic1",
                                  "Powered",
                                  "Connected",
                                  "ServicesResolved",
                                  "Address",
                                  "Name",
                                  "Alias",
                                  "UUID",
                                  "Device",
                                  "Service",
                                  "Adapter",
                                  "RSSI",
                                  "MTU",
                                  "Value",
                                  "UUIDs",
                                  "ManufacturerData",
                                  "49535343-fe7d-4ae5-8fa9-9fafd205e455",
                                  ""};
// Object paths from the root down to a characteristic, used both for the message's own path and
// for 'o' values.
constexpr const char* kPaths[] = {"/", "/org/bluez/hci0", "/org/bluez/hci0/dev_00_11_62_AA_BB_CC",
                                  "/org/bluez/hci0/dev_00_11_62_AA_BB_CC/service0010/char0013"};

// Wraps the byte into the table, so every byte is a valid index: byte 9 on the seven array
// signatures picks index 2.
template <std::size_t N>
const char* pick(const char* const (&table)[N], std::uint8_t byte) {
    return table[byte % N];
}

// Only fds[0] is handed to the bus, and neither end is closed; one static instance serves every
// input.
struct Bus {
    int fds[2] = {-1, -1};
    sd_bus* bus = nullptr;
    Bus() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
        if (sd_bus_new(&bus) < 0 || sd_bus_set_fd(bus, fds[0], fds[0]) < 0 || sd_bus_start(bus) < 0)
            std::abort();
    }
};

// True when no character is a lowercase letter, so digits, hyphens and an empty text all pass:
// "AB-1" passes, "Ab" fails.
bool upperCase(const std::string& text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

// Bounds what a record kept against the input size; each optional property is checked only when
// present.
void check(const BlueZProperties& p, std::size_t size) {
    if (p.uuid && !upperCase(*p.uuid)) std::abort();
    if (p.uuids) {
        if (p.uuids->size() > size) std::abort();
        for (const auto& u : *p.uuids) {
            if (!upperCase(u)) std::abort();
        }
    }
    // Manufacturer data must hold at least 2 bytes and at most 2 more than the input's size.
    if (p.manufacturerData && (p.manufacturerData->size() < 2 || p.manufacturerData->size() > size + 2))
        std::abort();
    if (p.value && p.value->size() > size) std::abort();
    // RSSI must fit a signed 16-bit value and MTU an unsigned 16-bit one.
    if (p.rssi && (*p.rssi < -32768 || *p.rssi > 32767)) std::abort();
    if (p.mtu && (*p.mtu < 0 || *p.mtu > 65535)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Bus bus;
    if (size == 0) return 0;
    // The first byte chooses both the signal's member name and the reader applied after sealing.
    const std::uint8_t kind = data[0] % 4;
    std::size_t at = 1;
    // Past the end next() yields 0 without advancing, so an operation missing its argument bytes
    // still runs, with zeros, and at never exceeds size.
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    sd_bus_message* m = nullptr;
    const char* members[] = {"Reply", "InterfacesAdded", "InterfacesRemoved", "PropertiesChanged"};
    // The second byte picks the message path.
    if (sd_bus_message_new_signal(bus.bus, &m, pick(kPaths, next()), "org.example.Fuzz", members[kind]) < 0) {
        std::abort();
    }
    // Counts containers opened successfully, so a close is tried only while one is open and the
    // rest can be closed after the loop.
    int depth = 0;
    while (at < size) {
        const std::uint8_t op = next();
        const std::uint8_t arg = next();
        int r = 0;
        // Thirteen operations; op 12 falls to the default, which appends raw input bytes as a
        // string.
        switch (op % 13) {
            case 0:
                r = sd_bus_message_open_container(m, 'a', pick(kArrays, arg));
                break;
            case 1:
                r = sd_bus_message_open_container(m, 'e', pick(kEntries, arg));
                break;
            case 2:
                r = sd_bus_message_open_container(m, 'v', pick(kVariants, arg));
                break;
            case 3:
                // With nothing open r is -1, which keeps depth from going negative.
                r = depth > 0 ? sd_bus_message_close_container(m) : -1;
                break;
            case 4:
                r = sd_bus_message_append(m, "s", pick(kWords, arg));
                break;
            case 5:
                r = sd_bus_message_append(m, "o", pick(kPaths, arg));
                break;
            case 6:
                r = sd_bus_message_append(m, "b", arg & 1);
                break;
            case 7:
                // Ops 7 and 8 take one more byte as the low half: arg 0x80 then 0x01 gives 0x8001,
                // which is -32767 as int16.
                r = sd_bus_message_append(m, "n", static_cast<std::int16_t>((arg << 8) | next()));
                break;
            case 8:
                r = sd_bus_message_append(m, "q", static_cast<std::uint16_t>((arg << 8) | next()));
                break;
            case 9:
                r = sd_bus_message_append(m, "y", arg);
                break;
            case 10:
                r = sd_bus_message_append(m, "u", static_cast<std::uint32_t>(arg));
                break;
            case 11: {
                // Raw bytes follow the two op bytes; the length is clamped to what is left, so arg
                // 200 with 10 bytes left takes 10.
                const std::size_t length = std::min<std::size_t>(arg, size - at);
                r = sd_bus_message_append_array(m, 'y', data + at, length);
                at += length;
                break;
            }
            default: {
                const std::size_t length = std::min<std::size_t>(arg, size - at);
                // The text may hold NUL bytes; appending c_str() passes only what precedes the
                // first one.
                const std::string text(reinterpret_cast<const char*>(data + at), length);
                at += length;
                r = sd_bus_message_append(m, "s", text.c_str());
                break;
            }
        }
        // Only a successful open or close changes depth, so depth matches the containers actually
        // open.
        if (r >= 0 && op % 13 <= 2) ++depth;
        if (r >= 0 && op % 13 == 3) --depth;
    }
    while (depth-- > 0) sd_bus_message_close_container(m);
    // Messages that cannot be sealed or rewound to the start are skipped without any check.
    if (sd_bus_message_seal(m, 1, 0) >= 0 && sd_bus_message_rewind(m, 1) >= 0) {
        std::vector<BlueZObjectRecord> records;
        std::string path;
        std::vector<std::string> interfaces;
        BlueZObjectRecord record;
        bool read = false;
        switch (kind) {
            case 0:
                read = BlueZObjects::readManagedObjects(m, records);
                break;
            case 1:
                read = BlueZObjects::readInterfacesAdded(m, path, records);
                break;
            case 2:
                read = BlueZObjects::readInterfacesRemoved(m, path, interfaces);
                break;
            default:
                read = BlueZObjects::readPropertiesChanged(m, record);
                if (read) records.push_back(record);
                break;
        }
        // A failed read must leave records and interfaces empty.
        if (!read && (!records.empty() || !interfaces.empty())) std::abort();
        // No reader may keep more records or interface names than the input has bytes.
        if (records.size() > size || interfaces.size() > size) std::abort();
        for (const auto& r : records) {
            // Every kept record has a path, and its properties pass check().
            if (r.path.empty()) std::abort();
            check(r.properties, size);
        }
    }
    // Each input's message is released here, while the static bus lives on.
    sd_bus_message_unref(m);
    return 0;
}
