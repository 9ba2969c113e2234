/*
 * Converts the spool job's host information to and from JSON text. It also maps the printer's raw
 * job state and interface codes onto their enums. Decoding uses nlohmann::json without exceptions.
 * Encoding writes the text by hand, so its layout stays fixed.
 */
#include "prelix10/protocol/SpoolJobTypes.hpp"

#include <nlohmann/json.hpp>

#include "prelix10/core/JSONBuilder.hpp"
#include "prelix10/core/PropertyDescription.hpp"

namespace Prelix10 {

std::optional<OrvoSpoolJobSettingsAdditionalInfo> OrvoSpoolJobSettingsAdditionalInfo::decode(
    const std::string& json) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    const auto value = nlohmann::json::parse(json, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    OrvoSpoolJobSettingsAdditionalInfo info;
    std::string* fields[] = {&info.title,      &info.version, &info.note,   &info.app_info,
                             &info.host_model, &info.host_OS, &info.host_IP};
    const char* keys[] = {"title", "version", "note", "app_info", "host_model", "host_OS", "host_IP"};
    for (std::size_t i = 0; i < 7; ++i) {
        const auto it = value.find(keys[i]);
        // Every one of the seven keys must be present with a string value; one missing or
        // non-string field rejects the whole text.
        if (it == value.end() || !it->is_string()) return std::nullopt;
        *fields[i] = it->get<std::string>();
    }
    return info;
}

std::string OrvoSpoolJobSettingsAdditionalInfo::jsonText() const {
    const std::pair<const char*, const std::string*> fields[] = {
        {"title", &title},           {"version", &version}, {"note", &note},       {"app_info", &app_info},
        {"host_model", &host_model}, {"host_OS", &host_OS}, {"host_IP", &host_IP},
    };
    std::string out = "{\n";
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        out += "\t\"";
        out += fields[i].first;
        out += "\": \"";
        JSONBuilder::appendEscaped(out, *fields[i].second);
        // Only the last field goes without a trailing comma, as strict JSON requires.
        out += i + 1 < std::size(fields) ? "\",\n" : "\"\n";
    }
    out += "}";
    return out;
}

SpoolJobState SpoolUtil::jobState(std::int64_t rawValue) {
    // The raw value is cast directly, so the codes 1 to 9 must match the enum's numbering.
    if (rawValue >= 1 && rawValue <= 9) return static_cast<SpoolJobState>(rawValue);
    return SpoolJobState::unknown;
}

SpoolJobReceivedInterface SpoolUtil::jobReceivedInterface(std::int64_t rawValue) {
    if (rawValue >= 0 && rawValue <= 4) return static_cast<SpoolJobReceivedInterface>(rawValue + 1);
    // The codes 5 to 9 are skipped in this mapping: 10 maps to 6 and 12 maps to 8.
    if (rawValue >= 10 && rawValue <= 12) return static_cast<SpoolJobReceivedInterface>(rawValue - 4);
    return SpoolJobReceivedInterface::unknown;
}

}  // namespace Prelix10
