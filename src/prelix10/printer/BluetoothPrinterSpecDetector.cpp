/*
 * Finds a Bluetooth printer's model and emulation from the accessory's model number. An unknown
 * model falls back to firmware information read over the port. A known model whose spec names no
 * emulation falls back to a probe of how the printer answers status requests. Only these fallbacks
 * do I/O, and whichever runs gets the whole timeout.
 */
#include "prelix10/printer/BluetoothPrinterSpecDetector.hpp"

#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/model/PrinterSpec.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/protocol/FirmwareInformationParser.hpp"
#include "prelix10/protocol/OrvoASBPrinterStatusParser.hpp"
#include "prelix10/protocol/StatusReplyParsers.hpp"
#include "prelix10/transport/EAAccessoryPort.hpp"
#include "prelix10/transport/PortUtil.hpp"

namespace Prelix10 {

namespace {

std::int64_t timeLeft(std::int64_t timeout, const Stopwatch& watch) {
    return timeout - static_cast<std::int64_t>(watch.elapsedMilliseconds());
}

PrinterSpecDetector::Result unknownResult() {
    return {ModelDetectionInformation::make(OrvoPrinterModel::unknown, false, false),
            OrvoPrinterEmulation::unknown};
}

}  // namespace

PrinterSpecDetector::Result BluetoothPrinterSpecDetector::detect(std::int64_t timeout) const {
    auto port = std::dynamic_pointer_cast<BluetoothPort>(port_);
    if (!port) raiseUnexpectedState(Log(this, "internalDetect(timeout:)", __LINE__), 10);
    const auto accessory = port->accessory();
    if (!accessory) raiseUnexpectedState(Log(this, "detect(port:timeout:)", __LINE__), 18);
    auto detection = ModelDetection::detectModelFromAccessoryModelNumber(accessory->modelNumber());
    // For an unknown accessory model, the firmware-information result is returned as it is.
    if (detection->model() == OrvoPrinterModel::unknown) return detectByFirmwareInformation(*port, timeout);
    const auto spec = PrinterSpecTable::findSpec(detection->model());
    if (spec && spec->emulation != OrvoPrinterEmulation::unknown) return {detection, spec->emulation};
    // The model is known but its spec names no emulation, so the probe decides between kestrin and
    // escPosMobile.
    const bool orvo = detectIsOrvoEmulation(*port, timeout);
    return {detection, orvo ? OrvoPrinterEmulation::kestrin : OrvoPrinterEmulation::escPosMobile};
}

PrinterSpecDetector::Result BluetoothPrinterSpecDetector::detectByFirmwareInformation(
    RawPort& port, std::int64_t timeout) const {
    OrvoFirmwareInformationParser parser(
        [](const std::string& text) { return ModelDetection::detectModelFromFirmwareName(text); });
    try {
        PortUtil::retrieveInformationImpl(port, parser, timeout, true);
    } catch (const Prelix10Error& error) {
        // A reply that is no firmware information names no model; it is no failure.
        if (error.kind() == Prelix10ErrorKind::badResponse) return unknownResult();
        throw;
    }
    const auto& found = parser.internalInformation();
    // No parsed firmware information leaves the model unknown; it is not an error.
    if (!found) return unknownResult();
    return {ModelDetectionInformation::make(found->model(), found->isEstimated(), found->isFallback()),
            emulationOfModel(found->model())};
}

bool BluetoothPrinterSpecDetector::detectIsOrvoEmulation(RawPort& port, std::int64_t timeout) const {
    const Log log(this, "detectIsOrvoEmulation(port:timeout:)", __LINE__);
    Stopwatch watch;
    watch.start();
    // Clearing first keeps earlier bytes out of the replies parsed below.
    port.clearReadBuffer();
    // The maker's status request twice, then the mobile paper-status request DLE EOT 4.
    port.write({0x1B, 0x06, 0x01, 0x1B, 0x06, 0x01, 0x10, 0x04, 0x04}, timeLeft(timeout, watch));
    ByteBlock status;
    bool secondPhase = false;
    bool eotSeen = false;
    // Bytes are read one at a time and fed to a strict kestrin status parser, and the first
    // complete frame opens the second phase. In that phase, a second complete frame, or two bytes
    // that each complete the EOT parser, return true.
    for (;;) {
        const ByteBlock read = port.readUntilSize(1, timeLeft(timeout, watch));
        if (read.empty()) continue;
        const std::uint8_t byte = read.front();
        const ByteBlock single{byte};
        if (secondPhase) {
            OrvoEOTPrinterStatusParser eot;
            // In the second phase, a byte the EOT parser takes whole is counted and not added to
            // the frame.
            if (eot.parse(ByteView(single)).state == CommandParserState::complete) {
                if (eotSeen) return true;
                eotSeen = true;
                continue;
            }
        }
        status.push_back(byte);
        OrvoASBPrinterStatusStrictParser frame(OrvoPrinterEmulation::kestrin);
        const auto result = frame.parse(ByteView(status));
        if (result.state == CommandParserState::needMoreData) continue;
        if (result.state == CommandParserState::complete) {
            if (secondPhase) return true;
            status.clear();
            secondPhase = true;
            continue;
        }
        // A byte that breaks the frame drops what was gathered. If that byte is itself a complete
        // mobile status reply, or passes the bit test, the printer is taken as escPosMobile.
        status.clear();
        EscPosMobilePrinterStatusParser mobile;
        if (mobile.parse(ByteView(single)).state == CommandParserState::complete || (byte & 0x93) == 0x12)
            return false;
        // The deadline is checked only after such a byte, so bytes that extend a frame or count as
        // EOT replies never end the loop here.
        if (timeLeft(timeout, watch) <= 0) {
            raiseError(
                log, Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut));
        }
    }
}

}  // namespace Prelix10
