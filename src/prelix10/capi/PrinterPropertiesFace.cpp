// The C face of the printer's connection settings, of what is known about it, and of the detail of its
// last operation, the last two as JSON text.

#include <nlohmann/json.hpp>
#include <string>

#include "prelix10/capi/CApiHandles.hpp"
#include "prelix10/capi/CApiSupport.hpp"
#include "prelix10/capi/prelix10.h"
#include "prelix10/core/InterfaceType.hpp"

using namespace Prelix10;
using namespace Prelix10::CApi;

namespace {

using Json = nlohmann::ordered_json;

// An absent text becomes JSON null rather than a missing key, so each interface object always has
// all of its keys.
Json optionalText(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// Texts, truth values and numbers as they are; other raw objects (a platform record) have no JSON form.
Json reservedValue(const ReservedValue& value) {
    // The alternatives are tried in this order; any other alternative of the variant falls through
    // to JSON null, so its key is kept with no value.
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* flag = std::get_if<bool>(&value)) return *flag;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    return nullptr;
}

// The output is an ordered_json, so keys appear in the order they are set here: model, emulation,
// lan, bluetooth, bluetoothLE, usb, reserved.
Json informationJson(const OrvoPrinterInformation& information) {
    const auto detail = information.detail();
    Json out = Json::object();
    // Model and emulation go out as their numeric enum values, not as names.
    out["model"] = static_cast<int>(information.model);
    out["emulation"] = static_cast<int>(information.emulation);
    out["lan"] = {{"macAddress", optionalText(detail.lan->macAddress)},
                  {"ipAddress", optionalText(detail.lan->ipAddress)},
                  {"uniqueId", optionalText(detail.lan->uniqueId)}};
    out["bluetooth"] = {{"portName", optionalText(detail.bluetooth->portName)},
                        {"serialNumber", optionalText(detail.bluetooth->serialNumber)},
                        {"address", optionalText(detail.bluetooth->address)}};
    out["bluetoothLE"] = {{"address", optionalText(detail.bluetoothLE->address)},
                          {"deviceName", optionalText(detail.bluetoothLE->deviceName)}};
    out["usb"] = {{"portName", optionalText(detail.usb->portName)},
                  {"productSerialNumber", optionalText(detail.usb->productSerialNumber)},
                  {"usbSerialNumber", optionalText(detail.usb->usbSerialNumber)}};
    Json reserved = Json::object();
    // Every reserved key is carried over; a value with no JSON form keeps its key with null.
    for (const auto& [key, value] : information.reserved()) reserved[key] = reservedValue(value);
    out["reserved"] = std::move(reserved);
    return out;
}

Json errorJson(const PlatformErrorRecord& record) {
    Json out = {{"domain", record.domain}, {"code", record.code}, {"message", record.message}};
    // The first write through operator[] creates "userInfo" as an object, so the key appears only
    // when the record has at least one entry; non-int values are written as null.
    for (const auto& [key, value] : record.userInfo) {
        if (const int* code = std::get_if<int>(&value))
            out["userInfo"][key] = *code;
        else
            out["userInfo"][key] = nullptr;
    }
    return out;
}

// Byte sequences that are not UTF-8 (a device's name) are replaced, never refused.
std::string dumped(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

extern "C" {

int prelix10_printer_get_auto_switch_interface(const prelix10_printer* printer, int* auto_switch_interface,
                                               prelix10_error** error) {
    // Anything thrown in the lambda, such as argumentError, ends in guarded, which is given the
    // error out-parameter.
    return guarded(error, [&] {
        const auto& object = printerOf(printer);
        // The out-parameter is checked before the printer's settings are read, and the bool is
        // reported as 1 or 0.
        required(auto_switch_interface, "auto_switch_interface") =
            object.connectionSettings().autoSwitchInterface() ? 1 : 0;
    });
}

int prelix10_printer_set_connection_settings(prelix10_printer* printer, int interface_type,
                                             const char* identifier, int auto_switch_interface,
                                             prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = printerOf(printer);
        // An unknown raw value is refused before the printer's settings are touched.
        const auto type = InterfaceTypes::fromRawValue(interface_type);
        if (!type) throw argumentError("Invalid argument: interface_type.");
        object.setConnectionSettings(
            OrvoConnectionSettings(*type, textFrom(identifier, "identifier"), auto_switch_interface != 0));
    });
}

int prelix10_printer_get_information_json(const prelix10_printer* printer, char** json,
                                          prelix10_error** error) {
    return guarded(error, [&] {
        const auto information = printerOf(printer).information();
        char*& out = required(json, "json");
        // Cleared first, so when the printer has no information the call succeeds with json left
        // null.
        out = nullptr;
        if (information) out = ownedText(dumped(informationJson(*information)));
    });
}

int prelix10_printer_get_error_detail_json(const prelix10_printer* printer, char** json,
                                           prelix10_error** error) {
    return guarded(error, [&] {
        const auto detail = printerOf(printer).errorDetail();
        char*& out = required(json, "json");
        out = nullptr;
        // Stays null when no open errors are recorded, giving
        // {"autoSwitchInterfaceOpenErrors":null}.
        Json errors = nullptr;
        if (const auto recorded = detail.autoSwitchInterfaceOpenErrors()) {
            errors = Json::object();
            for (const auto& [interfaceType, record] : *recorded) {
                // Each interface type becomes a decimal string key, and a type with no record maps
                // to null.
                errors[std::to_string(interfaceType)] = record ? errorJson(*record) : Json(nullptr);
            }
        }
        // The wrapping object is always produced, so on success json is never left null, unlike
        // the information call.
        out = ownedText(dumped(Json{{"autoSwitchInterfaceOpenErrors", std::move(errors)}}));
    });
}

}  // extern "C"
