/*
 * Implements the text descriptions of spool job settings and status, each chaining label and value
 * pairs through PropertyDescription in field order, plus the raw-value and name conversions for
 * the interface a spooled job was received on.
 */
#include "prelix10/core/OrvoSpoolJob.hpp"

#include "prelix10/core/PropertyDescription.hpp"

namespace Prelix10 {

std::string OrvoSpoolJobSettings::description() const {
    return PropertyDescription()
        .add("isRetryEnabled", isRetryEnabled_)
        .add("timeout", timeout_)
        .add("note", note_)
        .text();
}

std::string OrvoSpoolJobStatus::description() const {
    return PropertyDescription()
        .add("jobId", fields_.jobId)
        .add("jobState", fields_.jobState)
        .add("elapsedTime", fields_.elapsedTime)
        .add("jobReceivedInterface", fields_.jobReceivedInterface)
        .add("appInfo", fields_.appInfo)
        .add("hostModel", fields_.hostModel)
        .add("hostOS", fields_.hostOS)
        .add("hostIpAddress", fields_.hostIpAddress)
        .add("jobSettings", fields_.jobSettings)
        .text();
}

std::optional<SpoolJobReceivedInterface> SpoolJobReceivedInterfaces::fromRawValue(std::int64_t raw) {
    // Range check before the cast, so raw values outside the nine cases yield nullopt rather than
    // an unnamed enum value.
    if (raw < 0 || raw > 8) return std::nullopt;
    return static_cast<SpoolJobReceivedInterface>(raw);
}

std::string SpoolJobReceivedInterfaces::description(SpoolJobReceivedInterface value) {
    // Indexed by the enumerator's raw value, so entry order must match the enum: raw 5 gives
    // "lan".
    static constexpr const char* kNames[] = {"unknown",      "usbPrinterClass", "usbAOA",
                                             "usbiAP",       "bluetooth",       "lan",
                                             "cloudKestrin", "webKestrin",      "qvtd"};
    const auto raw = static_cast<int>(value);
    // A value cast from outside 0 to 8 is described as "unknown" instead of indexing past the
    // array.
    return raw >= 0 && raw <= 8 ? kNames[raw] : "unknown";
}

}  // namespace Prelix10
