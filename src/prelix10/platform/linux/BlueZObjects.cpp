/*
 * Reads the bodies of BlueZ's D-Bus messages into BlueZObjectRecord values, one record per
 * interface of each object. Each public reader enters the outer container and hands each object to
 * readInterfaces, which hands each interface to readProperties, which hands each variant to
 * readValue. Every helper returns sd-bus's own result, so the first negative value travels
 * unchanged to the top and refuses the message. Values are stored only for known keys whose
 * variant has the expected signature; anything else is consumed with sd_bus_message_skip so the
 * reader stays aligned. The public readers fill a local vector and write their outputs only once
 * the whole body has read.
 */
#include "prelix10/platform/linux/BlueZObjects.hpp"

#include <cerrno>
#include <cstdint>

namespace Prelix10 {

namespace {

// Copies the byte array at the read position into out. On failure it returns sd-bus's negative
// result and leaves out as it was.
int readBytes(sd_bus_message* m, BleBytes& out) {
    const void* data = nullptr;
    size_t size = 0;
    const int r = sd_bus_message_read_array(m, 'y', &data, &size);
    if (r < 0) return r;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.assign(bytes, bytes + size);
    return r;
}

// The first entry of a{qv}: the company identifier (little-endian, as it travels in the advertisement)
// followed by the data.
int readManufacturerData(sd_bus_message* m, std::optional<BleBytes>& out) {
    int r = sd_bus_message_enter_container(m, 'a', "{qv}");
    if (r < 0) return r;
    // Each pass reads one dict entry. Entering returns 0 at the end of the array, which ends the
    // loop, and a negative result is passed on after it.
    while ((r = sd_bus_message_enter_container(m, 'e', "qv")) > 0) {
        std::uint16_t company = 0;
        if ((r = sd_bus_message_read(m, "q", &company)) < 0) return r;
        char type = 0;
        const char* contents = nullptr;
        if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) return r;
        // Only the first entry whose variant holds ay is kept, and only while out is still empty.
        // Later entries and entries of any other type are skipped whole, so the next entry still
        // lines up.
        if (!out && contents && std::string(contents) == "ay") {
            if ((r = sd_bus_message_enter_container(m, 'v', "ay")) < 0) return r;
            BleBytes data;
            if ((r = readBytes(m, data)) < 0) return r;
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
            // Example: company 0x1234 with data 01 02 gives 34 12 01 02, with the low byte first.
            BleBytes joined{static_cast<std::uint8_t>(company & 0xFF),
                            static_cast<std::uint8_t>(company >> 8)};
            joined.insert(joined.end(), data.begin(), data.end());
            out = std::move(joined);
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

int readStrings(sd_bus_message* m, std::vector<std::string>& out) {
    int r = sd_bus_message_enter_container(m, 'a', "s");
    if (r < 0) return r;
    const char* text = nullptr;
    while ((r = sd_bus_message_read(m, "s", &text)) > 0) out.emplace_back(text);
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

// Picks a branch by the variant's own signature and then stores by key. For b, s and o the value
// is always read, but only the listed keys are stored. A key under a signature that no branch
// expects, such as RSSI sent as a string, is consumed and nothing is stored for it.
int readValue(sd_bus_message* m, const std::string& key, const std::string& signature, BlueZProperties& p) {
    int r = 0;
    if (signature == "b") {
        int flag = 0;
        if ((r = sd_bus_message_read(m, "b", &flag)) < 0) return r;
        if (key == "Powered") p.powered = flag != 0;
        if (key == "Connected") p.connected = flag != 0;
        if (key == "ServicesResolved") p.servicesResolved = flag != 0;
        return r;
    }
    if (signature == "s" || signature == "o") {
        const char* text = nullptr;
        if ((r = sd_bus_message_read(m, signature.c_str(), &text)) < 0) return r;
        const std::string value = text ? text : "";
        if (key == "Address") p.address = value;
        if (key == "Name") p.name = value;
        if (key == "Alias") p.alias = value;
        // UUID and each entry of UUIDs go through normalizedBleUuid before they are stored.
        if (key == "UUID") p.uuid = normalizedBleUuid(value);
        if (key == "Device") p.device = value;
        if (key == "Service") p.service = value;
        if (key == "Adapter") p.adapter = value;
        return r;
    }
    // RSSI is read as a signed 16-bit value and MTU as an unsigned 16-bit value, and both are
    // widened into int.
    if (signature == "n" && key == "RSSI") {
        std::int16_t rssi = 0;
        if ((r = sd_bus_message_read(m, "n", &rssi)) < 0) return r;
        p.rssi = rssi;
        return r;
    }
    if (signature == "q" && key == "MTU") {
        std::uint16_t mtu = 0;
        if ((r = sd_bus_message_read(m, "q", &mtu)) < 0) return r;
        p.mtu = mtu;
        return r;
    }
    if (signature == "ay" && key == "Value") {
        BleBytes value;
        if ((r = readBytes(m, value)) < 0) return r;
        p.value = std::move(value);
        return r;
    }
    if (signature == "as" && key == "UUIDs") {
        std::vector<std::string> uuids;
        if ((r = readStrings(m, uuids)) < 0) return r;
        for (auto& u : uuids) u = normalizedBleUuid(u);
        p.uuids = std::move(uuids);
        return r;
    }
    if (signature == "a{qv}" && key == "ManufacturerData") return readManufacturerData(m, p.manufacturerData);
    // The skip consumes the value by its signature, so the caller can still exit the variant that
    // encloses it.
    return sd_bus_message_skip(m, signature.c_str());
}

// Reads a{sv}.
int readProperties(sd_bus_message* m, BlueZProperties& p) {
    // The signature peeked from each variant is used both to enter it and to let readValue check
    // the type before reading. A variant with no contents signature is refused as a malformed
    // message.
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        char type = 0;
        const char* contents = nullptr;
        if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) return r;
        if (!contents) return -EBADMSG;
        const std::string signature = contents;
        if ((r = sd_bus_message_enter_container(m, 'v', contents)) < 0) return r;
        if ((r = readValue(m, key ? key : "", signature, p)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        // The first exit leaves the variant and this one leaves the dict entry; both are needed
        // before the next entry can be entered.
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

// Reads a{sa{sv}} for one object.
int readInterfaces(sd_bus_message* m, const std::string& path, std::vector<BlueZObjectRecord>& out) {
    // Each interface becomes its own record carrying the object's path, so an object with three
    // interfaces adds three records. Records already appended stay in out if a later one fails,
    // which is why the public readers pass a local vector.
    int r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
        const char* interface = nullptr;
        if ((r = sd_bus_message_read(m, "s", &interface)) < 0) return r;
        BlueZObjectRecord record{path, interface ? interface : "", {}};
        if ((r = readProperties(m, record.properties)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        out.push_back(std::move(record));
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

}  // namespace

// Replaces out only when the whole reply has read, so on failure out keeps what it held. An empty
// array gives true and an empty out.
bool BlueZObjects::readManagedObjects(sd_bus_message* reply, std::vector<BlueZObjectRecord>& out) {
    if (!reply) return false;
    std::vector<BlueZObjectRecord> records;
    int r = sd_bus_message_enter_container(reply, 'a', "{oa{sa{sv}}}");
    // The loop stops at the end of the array, where entering returns 0, or at the first failure.
    // The r >= 0 test keeps a failed outer enter from going any further.
    while (r >= 0 && (r = sd_bus_message_enter_container(reply, 'e', "oa{sa{sv}}")) > 0) {
        const char* path = nullptr;
        if ((r = sd_bus_message_read(reply, "o", &path)) < 0) break;
        if ((r = readInterfaces(reply, path ? path : "", records)) < 0) break;
        r = sd_bus_message_exit_container(reply);
    }
    // The outer array is exited only when nothing has failed; any negative result refuses the
    // entire reply.
    if (r >= 0) r = sd_bus_message_exit_container(reply);
    if (r < 0) return false;
    out = std::move(records);
    return true;
}

// path and out are set together, and only after the object path and every interface have read.
bool BlueZObjects::readInterfacesAdded(sd_bus_message* signal, std::string& path,
                                       std::vector<BlueZObjectRecord>& out) {
    if (!signal) return false;
    const char* object = nullptr;
    if (sd_bus_message_read(signal, "o", &object) < 0 || !object) return false;
    std::vector<BlueZObjectRecord> records;
    if (readInterfaces(signal, object, records) < 0) return false;
    path = object;
    out = std::move(records);
    return true;
}

// As with InterfacesAdded, path and interfaces change only when both the object path and the name
// list read.
bool BlueZObjects::readInterfacesRemoved(sd_bus_message* signal, std::string& path,
                                         std::vector<std::string>& interfaces) {
    if (!signal) return false;
    const char* object = nullptr;
    if (sd_bus_message_read(signal, "o", &object) < 0 || !object) return false;
    std::vector<std::string> names;
    if (readStrings(signal, names) < 0) return false;
    path = object;
    interfaces = std::move(names);
    return true;
}

// The object path comes from the message header, not the body. The trailing array of invalidated
// names is never read, so a property that is only invalidated shows up nowhere in the record.
bool BlueZObjects::readPropertiesChanged(sd_bus_message* signal, BlueZObjectRecord& out) {
    if (!signal) return false;
    const char* path = sd_bus_message_get_path(signal);
    const char* interface = nullptr;
    if (!path || sd_bus_message_read(signal, "s", &interface) < 0 || !interface) return false;
    BlueZObjectRecord record{path, interface, {}};
    if (readProperties(signal, record.properties) < 0) return false;
    out = std::move(record);
    return true;
}

}  // namespace Prelix10
