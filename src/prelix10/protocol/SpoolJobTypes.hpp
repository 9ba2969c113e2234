#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "prelix10/core/OrvoSpoolJob.hpp"

namespace Prelix10 {

// The host information sent with a spool print job.
struct OrvoSpoolJobSettingsAdditionalInfo {
    std::string title = "OrvoSpoolJobSettingsAdditionalInfo";
    std::string version = "1.0.0";
    std::string note;
    std::string app_info;
    std::string host_model;
    std::string host_OS;
    std::string host_IP;

    // Decodes a JSON object with the seven keys; nothing when the text is no such object.
    static std::optional<OrvoSpoolJobSettingsAdditionalInfo> decode(const std::string& json);
    // The text sent to the spooler: "{", one tab-indented line per field in declaration order, "}" with
    // no line feed after it. Values are JSON-escaped, so the text stays strict JSON whatever they hold.
    std::string jsonText() const;
    bool operator==(const OrvoSpoolJobSettingsAdditionalInfo&) const = default;
};

class SpoolUtil {
  public:
    // 1 to 9 give that state, anything else unknown.
    static SpoolJobState jobState(std::int64_t rawValue);
    // The printer's interface code: 0..4 -> 1..5, 10..12 -> 6..8, anything else unknown.
    static SpoolJobReceivedInterface jobReceivedInterface(std::int64_t rawValue);
};

}  // namespace Prelix10
