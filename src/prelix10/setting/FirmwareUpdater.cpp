/*
 * Sends a firmware image to the printer by one of two routes, with transfer limits held in a
 * process-wide slot that tests can replace. OrvoConfigFirmwareUpdater streams the image as an
 * internal-file command in fixed pieces and waits after each piece for a parsed reply. Only after
 * that does it write a configuration document that names that file, so the printer installs it.
 * VozFirmwareUpdater writes the raw image in pieces sized by the interface, under an overall time
 * limit, and waits a settle time at the end. Both read the limits through limits() before their
 * transfer loop, so a change made during a transfer only affects the next call.
 */
#include "prelix10/setting/FirmwareUpdater.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "prelix10/control/PrinterControl.hpp"
#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/LeafLock.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/protocol/ControlInternalFileCommand.hpp"
#include "prelix10/protocol/OrvoConfigReplyParsers.hpp"
#include "prelix10/setting/FirmwareUpdaterTesting.hpp"
#include "prelix10/setting/OrvoConfig.hpp"
#include "prelix10/transport/BluetoothLEPort.hpp"
#include "prelix10/transport/PrinterPort.hpp"

namespace Prelix10 {

namespace {

// The lock and the slot are function-local statics, so both exist before first use whatever order
// the translation units start in. Every read and write of the slot goes through this lock.
LeafLock& limitsMutex() {
    static constinit LeafLock mutex;
    return mutex;
}

FirmwareTransferLimits& limitsSlot() {
    static FirmwareTransferLimits limits;
    return limits;
}

// Copies at most size bytes starting at offset, so the last piece is shorter when fewer remain:
// 1300 bytes at offset 1024 with size 512 give 276 bytes. The subtraction relies on the callers'
// loops keeping offset below whole.size().
ByteBlock piece(const ByteBlock& whole, std::size_t offset, std::size_t size) {
    const auto first = whole.begin() + static_cast<std::ptrdiff_t>(offset);
    return ByteBlock(first, first + static_cast<std::ptrdiff_t>(std::min(size, whole.size() - offset)));
}

// Largest number of bytes one readOnce call asks for while waiting for a piece's reply.
constexpr std::size_t kReplyReadSize = 1024;
// A reply is 12 bytes; a buffer this long without one keeps only the bytes a reply could still start in.
constexpr std::size_t kReplyBufferBound = 4096;
constexpr std::size_t kReplyLength = 12;

}  // namespace

namespace FirmwareUpdaterTesting {
// Replaces the whole shared limits value under the lock, so readers never see a half-written set.
void setLimits(const FirmwareTransferLimits& limits) {
    std::lock_guard guard(limitsMutex());
    limitsSlot() = limits;
}
// Restores the values of a default-constructed FirmwareTransferLimits.
void reset() {
    setLimits(FirmwareTransferLimits{});
}
}  // namespace FirmwareUpdaterTesting

// Returns a copy, so a caller keeps one consistent set even if the testing hooks change the slot
// afterwards.
FirmwareTransferLimits BaseFirmwareUpdater::limits() {
    std::lock_guard guard(limitsMutex());
    return limitsSlot();
}

// The base updater has no transfer of its own, so calling it always raises an unexpected-state
// error.
void BaseFirmwareUpdater::update(const ByteBlock&) {
    raiseUnexpectedState(Log(this, "update(data:)", __LINE__), 13);
}

// Reads the user-area configuration only to learn the printer's device name and document version.
// It then builds a document whose single firmware entry forces installation of an internal file
// and whose single configuration entry asks for a version self-test afterwards.
void OrvoConfigFirmwareUpdater::update(const ByteBlock& data) {
    const Log log(this, "update(data:)", __LINE__);
    const std::string current =
        printerControl().getOrvoConfig(OrvoConfigArea::user, std::nullopt, kConfigurationReadTimeout);
    const OrvoConfig::Root root = OrvoConfigFunction::orvoConfig(current);
    // Without at least one configuration entry there is no device name to address, so the update
    // stops before any byte is sent.
    if (!root.configurations || root.configurations->empty()) raiseUnexpectedState(log, 13);
    const std::string deviceName = root.configurations->front().deviceName;

    OrvoConfig::Root install;
    install.title = OrvoConfig::kDocumentTitle;
    install.version = root.version;
    OrvoConfig::Firmware firmware;
    firmware.action = "force";
    firmware.deviceName = deviceName;
    firmware.pathType = "internal_file";
    // This path must match the filename passed to sendFirmwareData below, or the document would
    // name a file that was never stored.
    firmware.path = "firmware.bin";
    firmware.printType = "ascii";
    firmware.printBeforeWriting = "Firmware Update Start.";
    firmware.selftestAfterWriting = "none";
    install.firmwares = std::vector<OrvoConfig::Firmware>{firmware};
    OrvoConfig::Configuration configuration;
    configuration.deviceName = deviceName;
    configuration.selftestAfterWriting = "version";
    install.configurations = std::vector<OrvoConfig::Configuration>{configuration};
    std::string document;
    try {
        // An encoding exception becomes an unexpected-state error, except a forced unwind, which
        // must keep propagating.
        document = install.encode();
    } catch (...) {
        if (isForcedUnwind()) throw;
        raiseUnexpectedState(log, 38);
    }
    if (document.empty()) raiseUnexpectedState(log, 38);

    // The document goes out only once the whole file is in the printer: a transfer that stops part-way
    // leaves the printer's configuration as it was.
    sendFirmwareData("firmware.bin", data);
    printerControl().setOrvoConfig(document, kConfigurationWriteTimeout);
}

// Wraps the whole image in one internal-file command and writes a fixed preamble. It then sends
// the command in kPieceSize pieces, polling the port every 10 ms after each piece and appending
// what arrives to a buffer until the parser finds a complete reply. A fresh parser per piece,
// together with clearing the buffer on completion, keeps one piece's reply from counting for the
// next.
void OrvoConfigFirmwareUpdater::sendFirmwareData(const std::string& filename, const ByteBlock& data) {
    const Log log(this, "sendFirmwareData(filename:data:)", __LINE__);
    const ByteBlock command = ControlInternalFileCommand::Orvo::createSendData(filename, data);
    const std::int64_t replyTimeout = limits().pieceReplyTimeout;
    port().write(ByteBlock{0x1B, 0x1D, 0x5D, 0x46, 0x32}, kWriteTimeout);

    Stopwatch stopwatch;
    stopwatch.start();
    ByteBlock replies;
    for (std::size_t offset = 0; offset < command.size(); offset += kPieceSize) {
        port().write(piece(command, offset, kPieceSize), kWriteTimeout);
        // Restarted after each write, so the reply timeout applies to each piece separately rather
        // than to the whole transfer.
        stopwatch.restart();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ByteBlock read = port().readOnce(static_cast<std::int64_t>(kReplyReadSize));
        ControlInternalFileCommandParser parser;
        for (;;) {
            replies.insert(replies.end(), read.begin(), read.end());
            // Example: with 4100 bytes buffered and still no reply, everything but the last 11
            // bytes is dropped.
            if (replies.size() > kReplyBufferBound) {
                replies.erase(replies.begin(), replies.end() - static_cast<std::ptrdiff_t>(kReplyLength - 1));
            }
            const auto result = parser.parse(replies);
            if (result.state == CommandParserState::complete) {
                replies.clear();
                break;
            }
            // A reply the parser rejects ends the transfer at once as a bad response; waiting
            // longer could not repair it.
            if (result.state == CommandParserState::invalid) {
                raiseError(log, Prelix10Error(Prelix10ErrorKind::badResponse,
                                              Prelix10ErrorMessage::badResponseFromDevice));
            }
            // With a reply timeout of 5000, the error comes once more than 4999 ms have passed
            // since this piece was written.
            if (stopwatch.elapsedMilliseconds() > static_cast<double>(replyTimeout - 1))
                raiseError(log, writeFailed());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            read = port().readOnce(static_cast<std::int64_t>(kReplyReadSize));
        }
    }
}

// Bluetooth LE gets 512-byte pieces and a 3000 ms write timeout; other interfaces get 131072 bytes
// and 15000 ms. The count rounds up: 1300 bytes over Bluetooth LE give (1300 + 511) / 512 = 3
// pieces and an overall limit of three times bluetoothLEPieceLimit. Other interfaces use
// blockOverallLimit whatever the size.
VozFirmwareUpdater::Plan VozFirmwareUpdater::plan(InterfaceType interfaceType, std::size_t size) {
    const auto current = limits();
    Plan plan;
    if (interfaceType == InterfaceType::bluetoothLE) {
        plan.pieceSize = 512;
        plan.writeTimeout = 3000;
    } else {
        plan.pieceSize = 131072;
        plan.writeTimeout = 15000;
    }
    plan.pieceCount = (size + plan.pieceSize - 1) / plan.pieceSize;
    if (interfaceType == InterfaceType::bluetoothLE) {
        const auto count = static_cast<std::int64_t>(plan.pieceCount);
        // Saturates rather than wrapping for absurd sizes.
        plan.overallLimit = count > INT64_MAX / std::max<std::int64_t>(current.bluetoothLEPieceLimit, 1)
                                ? INT64_MAX
                                : current.bluetoothLEPieceLimit * count;
    } else {
        plan.overallLimit = current.blockOverallLimit;
    }
    return plan;
}

// Pieces are written back to back with no reply reading. A write error is logged here and raised
// again, and the overall limit, measured from before the first write, is checked after each write
// returns.
void VozFirmwareUpdater::update(const ByteBlock& data) {
    const Log log(this, "update(data:)", __LINE__);
    const InterfaceType interfaceType = port().rawPort().interfaceType();
    if (interfaceType == InterfaceType::bluetoothLE) {
        // Setting the write type also takes the peripheral's largest write without response as the MTU.
        if (auto* ble = dynamic_cast<BluetoothLEPort*>(&port().rawPort()))
            ble->setWriteType(BleWriteType::withoutResponse);
    }
    const Plan plan = VozFirmwareUpdater::plan(interfaceType, data.size());
    const auto settle = limits().blockSettleTime;
    Stopwatch stopwatch;
    stopwatch.start();
    for (std::size_t offset = 0; offset < data.size(); offset += plan.pieceSize) {
        try {
            port().write(piece(data, offset, plan.pieceSize), plan.writeTimeout);
        } catch (const Prelix10Error& error) {
            raiseError(log, error);
        }
        // With an overall limit of 6000, a write returning at 6000.4 ms floors to 6000 and fails;
        // one returning at 5999.9 ms floors to 5999 and the transfer goes on.
        const auto elapsed = static_cast<std::int64_t>(std::floor(stopwatch.elapsedMilliseconds()));
        if (elapsed >= plan.overallLimit) raiseError(log, writeFailed());
    }
    // The settle wait runs even for empty data, when the loop writes nothing.
    std::this_thread::sleep_for(settle);
}

}  // namespace Prelix10
