#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "prelix10/core/GenericCache.hpp"
#include "prelix10/transport/NetworkPort.hpp"
#include "prelix10/transport/PortUtil.hpp"
#include "prelix10/transport/PrinterPort.hpp"

namespace Prelix10 {

class Log;

// The printer port of the maker's emulations over TCP. Status comes, fixed at construction, from the
// automatic status blocks the interface board sends by itself, from a status request on the print
// connection, or from a short connection to the status port per request. Callers read only the replies
// that the printer carries inside status block extensions.
class OrvoLANPrinterPort final : public BasePrinterPort, public BasePrinterPortProtocol {
  public:
    static constexpr const char* kAutomaticStatusBoardName = "Ubrek-EF91/92";
    static constexpr int kCacheCapacity = 65535;

    OrvoLANPrinterPort(std::shared_ptr<TCPPort> tcpPort, bool isGetStatusViaTcp9100);

    bool isAutomaticStatus() const { return isAutomaticStatus_; }
    bool isGetStatusViaTcp9100() const { return isGetStatusViaTcp9100_; }
    std::shared_ptr<const OrvoPrinterStatus> automaticStatus() const;

    void internalInitialize(std::int64_t timeout) override;
    void internalClose() override;
    std::shared_ptr<const OrvoPrinterStatus> internalGetStatusWithCheckETBCounter(
        std::int64_t timeout) override {
        return internalGetStatus(timeout);
    }
    std::shared_ptr<const OrvoPrinterStatus> internalGetStatus(std::int64_t timeout) override;
    ByteBlock internalReadOnce(std::int64_t size) override;
    ByteBlock internalReadOnce(ByteRange range) override;
    ByteBlock internalReadOnceUnconsumed(std::int64_t size) override;
    // In automatic-status mode, a printer silent for longer than `quiet` is asked for its status on the
    // print connection (ESC ACK SOH): any status block that comes within the timeout answers.
    std::shared_ptr<const OrvoPrinterStatus> getStatusHeardWithin(std::chrono::milliseconds quiet,
                                                                  std::int64_t timeout) override;
    // A board that sends its status by itself mixes the answers to status requests with the blocks it sends
    // unasked: there is nothing to count.
    void statusRequestWritten() override {
        if (!isAutomaticStatus_) BasePrinterPort::statusRequestWritten();
    }
    // With the status read over the status port, a status there may have been given before the printer read
    // what waits in the print connection (a stalled one): the answers to the requests written there tell.
    bool answeredStatusRequestsBut(int newest) override;
    std::shared_ptr<const OrvoPrinterStatus> statusAnsweredOnPrintConnectionBut(int newest) override;
    // In automatic-status mode, a status read gives the last block the printer sent: only a block's arrival
    // is hearing from it (every reply comes in one), or the bytes of a long write that it takes.
    std::chrono::steady_clock::time_point lastHeard() const override;

    // In automatic-status mode a status read gives the newest block received, which may have been sent before
    // the printer counted a job ended earlier: that job's count is owed until a block taken after its
    // end-of-job marker was written shows the counter moved. Every block tells of it as it is taken, those
    // that answer the status requests of a later job's begin check included.
    void jobEndWritten() override;
    bool owesJobCount() override;

    // In automatic-status mode an error block may have been given before the printer read what was written
    // since: see PrinterPort::errorStands.
    bool errorStands() override;
    void askAgainAboutError(std::int64_t timeout) override;

  protected:
    bool statusReadsAreAnswers() const override { return !isAutomaticStatus_; }

  private:
    // Moves what the print connection received into the scan buffer, takes every complete status block out
    // of it (keeping its status and its extension item) and drops bytes that can no longer start one. A
    // block without an extension item answers a status request: it pays one of the status replies owed, and
    // the one that pays the last is kept as the answer to the newest request (answeredStatus_).
    // Returns the newest status among the blocks taken, or none.
    std::shared_ptr<const OrvoPrinterStatus> storeReadBuffer();
    std::shared_ptr<const OrvoPrinterStatus> statusOverPrintConnection(std::int64_t timeout, const Log& log);
    std::shared_ptr<const OrvoPrinterStatus> statusOverStatusPort(std::int64_t timeout);

    // How long the printer took to answer the last status read on its status port.
    PortUtil::StatusPortPace statusPortPace_;
    GenericCache<std::uint8_t> allResponsesCache_{kCacheCapacity};
    GenericCache<std::uint8_t> extensionDataCache_{kCacheCapacity};
    std::shared_ptr<TCPPort> tcpPort_;
    const bool isGetStatusViaTcp9100_;
    bool isAutomaticStatus_;
    mutable std::mutex statusMutex_;
    std::shared_ptr<const OrvoPrinterStatus> automaticStatus_;
    // The status that paid the last status reply owed, if one did since it was last reset.
    std::shared_ptr<const OrvoPrinterStatus> answeredStatus_;
    // The newest status that came while no status reply was owed (or paid the last one): given after the
    // printer had taken every status request written before it.
    std::shared_ptr<const OrvoPrinterStatus> freshStatus_;
    // The status blocks taken since the connection opened, numbered from 1 in the order they came; the number
    // of the first of the newest run of blocks that show an error (none when the newest shows none); and,
    // once asked again about that error, how many blocks had come when the request was first written (and
    // when it was written last).
    void takeBlock(const OrvoPrinterStatus& status);
    std::uint64_t blocksTaken_ = 0;
    std::optional<std::uint64_t> errorRunFrom_;
    std::optional<std::uint64_t> askedAfter_;
    std::chrono::steady_clock::time_point askedAt_;
    // When the last status block arrived (or the port was made); under statusMutex_.
    std::chrono::steady_clock::time_point lastHeard_ = std::chrono::steady_clock::now();
};

}  // namespace Prelix10
