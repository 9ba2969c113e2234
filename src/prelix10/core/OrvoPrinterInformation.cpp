/*
 * Builds text descriptions and derived views of a printer's information record. detail() spreads
 * the connection identifier and the optional field records (NIC, accessory, Bluetooth LE) across
 * per-transport structures. reserved() flattens the same data into one key-to-value map.
 * description() renders each part as text, writing "nil" for any part that is absent. The
 * anonymous helpers pull string fields out of records and wrap optional text, and Util turns
 * reserved values and field lists into bracketed text.
 */
#include "prelix10/core/OrvoPrinterInformation.hpp"

#include "prelix10/core/PropertyDescription.hpp"

namespace Prelix10 {

namespace {

// Yields the value under key only when the record exists, the key is found and the value holds a
// string; a number, flag or object under that key gives nothing, just like a missing key.
std::optional<std::string> textField(const std::optional<PrinterRecordFields>& record,
                                     const std::string& key) {
    if (!record) return std::nullopt;
    const ReservedValue* value = record->find(key);
    if (!value) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(value)) return *text;
    return std::nullopt;
}

// An absent optional becomes monostate, which describeReservedValue prints as "nil".
ReservedValue fromOptional(const std::optional<std::string>& value) {
    if (value) return *value;
    return std::monostate{};
}

// Assigns through operator[], so a key already in out is overwritten by the record's value rather
// than kept.
void insertAll(std::map<std::string, ReservedValue>& out, const PrinterRecordFields& fields) {
    for (const auto& pair : fields) out[pair.key] = pair.value;
}

// Present text becomes "Optional(text)" and absent text becomes "nil".
std::string optionalRecordText(const std::optional<std::string>& text) {
    return text ? "Optional(" + *text + ")" : "nil";
}

}  // namespace

std::string OrvoPrinterInformationLan::description() const {
    return PropertyDescription()
        .add("macAddress", macAddress)
        .add("ipAddress", ipAddress)
        .add("uniqueId", uniqueId)
        .text();
}

std::string OrvoPrinterInformationBluetooth::description() const {
    return PropertyDescription()
        .add("portName", portName)
        .add("serialNumber", serialNumber)
        .add("address", address)
        .text();
}

std::string OrvoPrinterInformationBluetoothLE::description() const {
    return PropertyDescription().add("address", address).add("deviceName", deviceName).text();
}

std::string OrvoPrinterInformationUSB::description() const {
    return PropertyDescription()
        .add("portName", portName)
        .add("productSerialNumber", productSerialNumber)
        .add("usbSerialNumber", usbSerialNumber)
        .text();
}

std::string OrvoPrinterInformationDetail::description() const {
    return PropertyDescription()
        .add("lan", lan)
        .add("bluetooth", bluetooth)
        .add("bluetoothLE", bluetoothLE)
        .add("usb", usb)
        .text();
}

// The accessory's name and serial number fill both the Bluetooth port and serial fields and the
// USB port and product serial fields from the same record, while the Bluetooth address and USB
// serial number come from the connection identifier.
OrvoPrinterInformationDetail OrvoPrinterInformation::detail() const {
    OrvoPrinterInformationDetail detail;
    detail.lan->ipAddress = textField(nicInformation, "ipAddress");
    detail.lan->macAddress = textField(nicInformation, "macAddress");
    detail.lan->uniqueId = textField(nicInformation, "uniqueId");
    if (eaAccessoryInformation) {
        detail.bluetooth->portName = eaAccessoryInformation->name;
        detail.bluetooth->serialNumber = eaAccessoryInformation->serialNumber;
        detail.usb->portName = eaAccessoryInformation->name;
        detail.usb->productSerialNumber = eaAccessoryInformation->serialNumber;
    }
    // Without a connection identifier, the Bluetooth address and USB serial number stay empty.
    detail.bluetooth->address = connectionIdentifier ? connectionIdentifier->bluetoothAddress : std::nullopt;
    detail.bluetoothLE->address = textField(bluetoothLEInformation, "address");
    detail.bluetoothLE->deviceName = textField(bluetoothLEInformation, "deviceName");
    detail.usb->usbSerialNumber = connectionIdentifier ? connectionIdentifier->usbSerialNumber : std::nullopt;
    return detail;
}

// The fill order sets precedence: identifier keys first, then NIC, accessory and Bluetooth LE
// fields, then the model flags, each overwriting any same-named key. For example, a NIC record
// holding "macAddress" replaces the identifier's macAddress. A default identifier stands in when
// there is none, so all six identifier keys are always present.
std::map<std::string, ReservedValue> OrvoPrinterInformation::reserved() const {
    std::map<std::string, ReservedValue> out;
    const OrvoConnectionIdentifier identifier =
        connectionIdentifier ? *connectionIdentifier : OrvoConnectionIdentifier();
    out["specifiedIdentifier"] = fromOptional(identifier.specifiedIdentifier);
    out["macAddress"] = fromOptional(identifier.macAddress);
    out["wlanMacAddress"] = fromOptional(identifier.wlanMacAddress);
    out["bluetoothAddress"] = fromOptional(identifier.bluetoothAddress);
    out["bluetoothLeAddress"] = fromOptional(identifier.bluetoothLeAddress);
    out["usbSerialNumber"] = fromOptional(identifier.usbSerialNumber);
    if (nicInformation) insertAll(out, *nicInformation);
    if (eaAccessoryInformation) insertAll(out, eaAccessoryInformation->fields);
    if (bluetoothLEInformation) insertAll(out, *bluetoothLEInformation);
    // The two model flags are stored as bool values.
    if (modelDetectionInformation) {
        out["isModelEstimated"] = modelDetectionInformation->isEstimated;
        out["isFallbackModel"] = modelDetectionInformation->isFallback;
    }
    return out;
}

std::string OrvoPrinterInformation::description() const {
    PropertyDescription text;
    text.addText("model", PrinterModels::description(model));
    text.addText("emulation", PrinterEmulations::description(emulation));
    text.addText("connectionIdentifier", connectionIdentifier ? connectionIdentifier->description() : "nil");
    text.addText("nicInformation",
                 nicInformation ? optionalRecordText(Util::describeRecordFields(*nicInformation)) : "nil");
    text.addText("eaAccessoryInformation",
                 eaAccessoryInformation
                     ? optionalRecordText(Util::describeRecordFields(eaAccessoryInformation->fields))
                     : "nil");
    text.addText("bluetoothLEInformation",
                 bluetoothLEInformation
                     ? optionalRecordText(Util::describeRecordFields(*bluetoothLEInformation))
                     : "nil");
    text.addText("modelDetectionInformation",
                 modelDetectionInformation
                     ? optionalRecordText(PropertyDescription()
                                              .add("isEstimated", modelDetectionInformation->isEstimated)
                                              .add("isFallback", modelDetectionInformation->isFallback)
                                              .text())
                     : "nil");
    return text.text();
}

namespace Util {
// Checks the alternatives in turn: monostate, string, bool and int64. Anything else is read as
// std::any, and only the presence of a value is shown, as "(object)", never its contents.
std::string describeReservedValue(const ReservedValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return "nil";
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    const auto& object = std::get<std::any>(value);
    return object.has_value() ? "(object)" : "nil";
}

// For example, fields a = "x" and b = 3 give "[a : x, b : 3]", and no fields give "[]". Keys and
// values are neither quoted nor escaped.
std::string describeRecordFields(const PrinterRecordFields& fields) {
    std::string out = "[";
    bool first = true;
    for (const auto& pair : fields) {
        if (!first) out += ", ";
        first = false;
        out += pair.key + " : " + describeReservedValue(pair.value);
    }
    return out + "]";
}
}  // namespace Util

}  // namespace Prelix10
