/*
 * Builds the spooler requests for printing a job, reading one job's status and reading the status
 * list. Each request goes through frame, which writes the ESC GS ) space lead, then a four-byte
 * little-endian count of the function byte plus parameters, then the function byte and the
 * parameters. Input out of range raises an argument error before any byte is returned.
 */
#include "prelix10/protocol/SpoolCommand.hpp"

#include <limits>

#include "prelix10/core/JSONBuilder.hpp"
#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10 {

namespace {

// Never destroyed, as a spool command may be built while the process exits.
const ByteBlock& kPrefix = *new ByteBlock{0x1B, 0x1D, 0x29, 0x20};

Prelix10Error outOfSpecification() {
    return Prelix10Error(Prelix10ErrorKind::argument,
                         Prelix10ErrorMessage::specifiedArgumentValueIsOutOfSpecification);
}

void appendLittleEndian(ByteBlock& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

ByteBlock frame(std::uint8_t function, const ByteBlock& parameters) {
    // The count covers the function byte too: two parameter bytes give a count of 3, written 03 00
    // 00 00.
    const std::uint64_t count = static_cast<std::uint64_t>(parameters.size()) + 1;
    if (count > std::numeric_limits<std::uint32_t>::max()) throw outOfSpecification();
    ByteBlock out;
    // The 5 is the four count bytes plus the function byte.
    out.reserve(kPrefix.size() + 5 + parameters.size());
    out.insert(out.end(), kPrefix.begin(), kPrefix.end());
    appendLittleEndian(out, count, 4);
    out.push_back(function);
    out.insert(out.end(), parameters.begin(), parameters.end());
    return out;
}

}  // namespace

std::string SpoolCommand::Kestrin::additionalInfoText(
    const OrvoSpoolJobSettings& settings, const OrvoSpoolJobSettingsAdditionalInfo& additionalInfo) {
    // Works on a copy whose title, version and note are overwritten whatever the caller passed;
    // the note comes from the settings.
    OrvoSpoolJobSettingsAdditionalInfo info = additionalInfo;
    info.title = "OrvoSpoolJobSettingsAdditionalInfo";
    info.version = "1.0.0";
    info.note = settings.note();
    return info.jsonText();
}

ByteBlock SpoolCommand::Kestrin::printSpool(const ByteBlock& data, const OrvoSpoolJobSettings& settings,
                                            const OrvoSpoolJobSettingsAdditionalInfo& additionalInfo) {
    const std::string info = additionalInfoText(settings, additionalInfo);
    // A longer text would wrap its 16-bit length and the printer would take the rest of it as print data.
    if (info.size() > std::numeric_limits<std::uint16_t>::max()) throw outOfSpecification();
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) throw outOfSpecification();
    ByteBlock parameters;
    parameters.reserve(5 + info.size() + data.size());
    // The parameters are a retry flag byte, the timeout as two little-endian bytes (only its low
    // 16 bits kept), the info length in two bytes, the info text, then the print data.
    parameters.push_back(settings.isRetryEnabled() ? 0x01 : 0x00);
    appendLittleEndian(parameters, static_cast<std::uint64_t>(settings.timeout()), 2);
    appendLittleEndian(parameters, info.size(), 2);
    parameters.insert(parameters.end(), info.begin(), info.end());
    parameters.insert(parameters.end(), data.begin(), data.end());
    return frame(0x30, parameters);
}

ByteBlock SpoolCommand::Kestrin::getSpoolJobStatus(std::int64_t jobId) {
    // Job ids outside 0 to 65535 are refused rather than cut down to the two bytes sent.
    if (jobId < 0 || jobId > std::numeric_limits<std::uint16_t>::max()) throw outOfSpecification();
    ByteBlock parameters;
    appendLittleEndian(parameters, static_cast<std::uint64_t>(jobId), 2);
    return frame(0x31, parameters);
}

ByteBlock SpoolCommand::Kestrin::getSpoolJobStatusList(std::int64_t size) {
    // The requested size is clamped instead of refused: -5 sends 0 and 3000 sends 2000.
    const std::int64_t sent = size < 0 ? 0 : (size > 2000 ? 2000 : size);
    ByteBlock parameters;
    appendLittleEndian(parameters, static_cast<std::uint64_t>(sent), 2);
    return frame(0x32, parameters);
}

}  // namespace Prelix10
