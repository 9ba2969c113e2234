/*
 * Turns a printer information record into the shared printer-information value an application
 * sees. The network-card record is flattened into fields keyed by name, each value wrapped by
 * reserved() into one variant type, and the model detection object is reduced to its two flags.
 */
#include "prelix10/printer/PrinterInformationRecord.hpp"

namespace Prelix10 {

namespace {

template <typename T>
ReservedValue reserved(const std::optional<T>& value) {
    // An absent field is kept as an empty entry, so a field the printer did not send still appears
    // by its name.
    if (!value) return std::monostate{};
    if constexpr (std::is_same_v<T, std::string>)
        return *value;
    else if constexpr (std::is_same_v<T, bool>)
        return *value;
    else if constexpr (std::is_same_v<T, int>)
        return static_cast<std::int64_t>(*value);
    else
        return std::any(*value);
}

PrinterRecordFields fieldsOf(const OrvoNICInformation& n) {
    PrinterRecordFields f;
    n.forEachField([&](const char* name, const auto& field) { f.set(name, reserved(field)); });
    return f;
}

}  // namespace

OrvoPrinterInformation PrinterInformationRecord::toOrvoPrinterInformation() const {
    OrvoPrinterInformation out;
    out.model = model;
    out.emulation = emulation;
    // Only these six identifiers are copied; the accessory, its connection ID and the Bluetooth LE
    // advertisement are not carried over.
    auto& id = *out.connectionIdentifier;
    id.specifiedIdentifier = connectionIdentifier.specifiedIdentifier;
    id.macAddress = connectionIdentifier.macAddress;
    id.wlanMacAddress = connectionIdentifier.wlanMacAddress;
    id.bluetoothAddress = connectionIdentifier.bluetoothAddress;
    id.bluetoothLeAddress = connectionIdentifier.bluetoothLeAddress;
    id.usbSerialNumber = connectionIdentifier.usbSerialNumber;
    if (nicInformation) out.nicInformation = fieldsOf(*nicInformation);
    if (modelDetectionInformation) {
        out.modelDetectionInformation = ModelDetectionFlags{modelDetectionInformation->isEstimated(),
                                                            modelDetectionInformation->isFallback()};
    }
    return out;
}

}  // namespace Prelix10
