/*
 * Builds a one-line bracketed text of a scanned Bluetooth LE device's fields, quoting strings that
 * are present and writing nil for absent values.
 */
#include "prelix10/transport/BluetoothLEInformation.hpp"

namespace Prelix10 {

namespace {
std::string optionalText(const std::optional<std::string>& text) {
    // The text goes between double quotes as it is, with no escaping of its contents.
    return text ? "\"" + *text + "\"" : "nil";
}
const char* flag(bool value) {
    return value ? "true" : "false";
}
}  // namespace

std::string BluetoothLEInformation::description() const {
    std::string out = "[peripheral : ";
    // The peripheral's own identifier, or nil when no peripheral is set.
    out += peripheral ? peripheral->identifier() : std::string("nil");
    // Printed as a plain integer, so an unset value shows the default -127.
    out += ", rssi : " + std::to_string(rssi);
    out += ", deviceName : " + optionalText(deviceName);
    out += ", modelName : " + optionalText(modelName);
    out += ", address : " + optionalText(address);
    out += std::string(", capPrintService : ") + flag(capPrintService);
    out += std::string(", capWLanSettingService : ") + flag(capWLanSettingService);
    out += ", wLanSettingServiceStatus : ";
    // A present status prints as a nested bracket of its four flags, in a fixed order.
    if (wLanSettingServiceStatus) {
        out += std::string("[isInfrastructureMode : ") +
               flag(wLanSettingServiceStatus->isInfrastructureMode) +
               ", isConnectedWiredLan : " + flag(wLanSettingServiceStatus->isConnectedWiredLan) +
               ", isWlanDisabled : " + flag(wLanSettingServiceStatus->isWlanDisabled) +
               ", isAPConnectionSucceeded : " + flag(wLanSettingServiceStatus->isAPConnectionSucceeded) + "]";
    } else {
        out += "nil";
    }
    return out + "]";
}

}  // namespace Prelix10
