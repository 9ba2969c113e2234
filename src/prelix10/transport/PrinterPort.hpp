#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "prelix10/core/OrvoPrinterEmulation.hpp"
#include "prelix10/core/OrvoPrinterStatus.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/protocol/OrvoReplyFrame.hpp"
#include "prelix10/transport/RawPort.hpp"

namespace Prelix10 {

class CommandParser;

// One emulation's conventions over one raw port: initialisation, status reads, close, and the buffer
// through which received bytes are read.
// A status read that failed because the print connection is lost, with the last status the printer gave
// before it went: over the status port, the status read whose closing byte (sent over the print connection)
// could no longer go; on the print connection, the newest status that arrived before the loss, if any. The
// failure is the one the caller would see anyway; the status is kept for a caller to which it still
// matters: the end of a job that the printer reported printed.
class StatusReadOnLostConnection : public Prelix10Error {
  public:
    StatusReadOnLostConnection(const Prelix10Error& failure, std::shared_ptr<const OrvoPrinterStatus> status)
        : Prelix10Error(failure), readStatus_(std::move(status)) {}
    const std::shared_ptr<const OrvoPrinterStatus>& readStatus() const noexcept { return readStatus_; }

  private:
    std::shared_ptr<const OrvoPrinterStatus> readStatus_;
};

class PrinterPort {
  public:
    virtual ~PrinterPort() = default;

    virtual OrvoPrinterEmulation emulation() const = 0;
    virtual void setEmulation(OrvoPrinterEmulation emulation) = 0;
    virtual RawPort& rawPort() const = 0;
    virtual bool isConnected() const = 0;
    virtual void initialize(std::int64_t timeout) = 0;
    virtual std::shared_ptr<const OrvoPrinterStatus> getStatusWithCheckETBCounter(std::int64_t timeout) = 0;
    virtual std::shared_ptr<const OrvoPrinterStatus> getStatus(std::int64_t timeout) = 0;
    virtual void open(std::int64_t timeout) = 0;
    virtual void close() = 0;
    virtual ByteBlock readOnce(std::int64_t size) = 0;
    virtual ByteBlock readOnce(ByteRange range) = 0;
    virtual ByteBlock readOnceUnconsumed(std::int64_t size) = 0;
    virtual void clearReadBuffer() = 0;
    virtual ByteBlock readUntilSize(std::int64_t size, std::int64_t timeout) = 0;
    virtual void write(const ByteBlock& data, std::int64_t timeout) = 0;

    // The pause of a polling loop: up to maxWait, shorter when the printer sends bytes.
    virtual void waitForIncomingBytes(std::chrono::milliseconds maxWait);
    // The status of a printer that was heard from within `quiet`: a port whose printer sends its status by
    // itself (and may say nothing for long) asks after a longer silence and fails "Request timed out." when
    // no answer comes within the timeout; every other port asks at each read, as getStatus does.
    virtual std::shared_ptr<const OrvoPrinterStatus> getStatusHeardWithin(std::chrono::milliseconds quiet,
                                                                          std::int64_t timeout) {
        (void)quiet;
        return getStatus(timeout);
    }
    // A spooler or configuration request whose answer did not come: it is owed by the connection, and
    // arrived is what its reader had read of the bytes behind the answers owed before it. Every later read
    // and clear of the connection sets the owed answers aside first.
    virtual void oweReply(ByteView request, ByteBlock arrived) {
        (void)request;
        (void)arrived;
    }
    // The error of a connection the library ended itself, if it did.
    virtual std::optional<Prelix10Error> endedByLibrary() const { return std::nullopt; }
    // Whether an answer owed to an earlier request is still due, as far as the connection has been read.
    virtual bool owesReplies() const { return false; }
    // Ends the connection because what it carries can no longer be paired with the requests written on it
    // (a request timed out behind an owed answer): later reads fail with "Connection lost.", and the
    // printer is opened again on a new connection.
    virtual void endConnection() {}
    // A status request (ESC ACK SOH) was written on the print connection by someone other than the port's
    // own status read: the printer answers it in line, ahead of the answer to every later one, and the next
    // status read passes over that answer rather than take it for its own.
    virtual void statusRequestWritten() {}
    // When the printer was last heard from (a status it gave, a reply taken from the connection); the
    // clock's epoch before that. Safe without the printer object's operation lock, so that its monitor can
    // tell a printer that answers its operations from a frozen one while they run.
    virtual std::chrono::steady_clock::time_point lastHeard() const { return {}; }
    // The end-of-job marker of a job is about to be written on the print connection: the job's count is
    // owed by the connection until a status the printer gave after it shows the job counted. A port whose
    // printer sends its status by itself keeps that debt (every other status read answers a request made
    // after the job); the others owe nothing.
    virtual void jobEndWritten() {}
    // Whether the count of the last job ended on this connection is still owed, as far as the connection has
    // been read.
    virtual bool owesJobCount() { return false; }
    // Whether a later job has waited for the count still owed for longer than the owed answers' lifetime (a
    // minute, from the first time one asked): it is given up then, and with it the connection, since the
    // printer may still count the job and a later job would take that count for its own.
    virtual bool jobCountGivenUp() { return false; }
};

// The hooks of a concrete printer port.
class BasePrinterPortProtocol {
  public:
    virtual ~BasePrinterPortProtocol() = default;
    virtual void internalInitialize(std::int64_t timeout) = 0;
    virtual void internalClose() = 0;
    virtual std::shared_ptr<const OrvoPrinterStatus> internalGetStatusWithCheckETBCounter(
        std::int64_t timeout) = 0;
    virtual std::shared_ptr<const OrvoPrinterStatus> internalGetStatus(std::int64_t timeout) = 0;
    virtual ByteBlock internalReadOnce(std::int64_t size) = 0;
    virtual ByteBlock internalReadOnce(ByteRange range) = 0;
    virtual ByteBlock internalReadOnceUnconsumed(std::int64_t size) = 0;
};

// The printer port protocol once over the hooks. Owns its raw port, and keeps the answers its connection
// owes: whoever reads or clears the connection (a spooler request, the monitor, a status or information
// request, a raw read) gets only what follows them. Answers owed for longer than a lifetime (a minute) with
// none of them arriving are given up, and with them the connection: no reply read after that could be told
// from a lost one, so the port closes and reads fail with "Connection lost.".
class BasePrinterPort : public PrinterPort {
  public:
    BasePrinterPort(std::shared_ptr<RawPort> rawPort,
                    OrvoPrinterEmulation emulation = OrvoPrinterEmulation::unknown)
        : emulation_(emulation), rawPort_(std::move(rawPort)) {}

    OrvoPrinterEmulation emulation() const override { return emulation_; }
    void setEmulation(OrvoPrinterEmulation emulation) override { emulation_ = emulation; }
    RawPort& rawPort() const override { return *rawPort_; }
    const std::shared_ptr<RawPort>& sharedRawPort() const { return rawPort_; }
    bool isConnected() const override { return !ended_ && rawPort_->isConnected(); }

    void initialize(std::int64_t timeout) override;
    std::shared_ptr<const OrvoPrinterStatus> getStatusWithCheckETBCounter(std::int64_t timeout) override;
    std::shared_ptr<const OrvoPrinterStatus> getStatus(std::int64_t timeout) override;
    void open(std::int64_t timeout) override;
    void close() override;
    ByteBlock readOnce(std::int64_t size) override;
    ByteBlock readOnce(ByteRange range) override;
    ByteBlock readOnceUnconsumed(std::int64_t size) override;
    void clearReadBuffer() override;
    ByteBlock readUntilSize(std::int64_t size, std::int64_t timeout) override;
    void write(const ByteBlock& data, std::int64_t timeout) override { rawPort_->write(data, timeout); }
    void waitForIncomingBytes(std::chrono::milliseconds maxWait) override {
        rawPort_->waitForIncomingBytes(maxWait);
    }
    void oweReply(ByteView request, ByteBlock arrived) override;
    std::optional<Prelix10Error> endedByLibrary() const override { return ended_; }
    std::chrono::steady_clock::time_point lastHeard() const override {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(heard_.load()));
    }

    bool owesReplies() const override { return owedReplies_.owesAny(); }
    void endConnection() override;
    void statusRequestWritten() override { setStatusRepliesOwed(statusRepliesOwed_ + 1); }
    // Status requests written on the print connection whose answers have not been read yet: the printer
    // answers status requests in order, so the next status read's own answer is the one after as many
    // status replies. Reset when the connection closes.
    int statusRepliesOwed() const { return statusRepliesOwed_; }
    void setStatusRepliesOwed(int count);
    // Status replies have been owed for the owed answers' lifetime (a minute) without a read finding every
    // earlier one paid: some were lost (a printer that dropped a request answers each later one, so the count
    // stays one behind for good), and no later status can be told for whose it is.
    bool statusRepliesGivenUp() const;
    // Whether a debt owed since `since` has outlived the owed answers' lifetime.
    static bool owedPastLifetime(std::chrono::steady_clock::time_point since);
    // The exchange of a request whose reply comes on the print connection in line with the owed answers
    // (a status request over an accessory or Bluetooth LE), made while one is still due: nothing is cleared,
    // the request is written, and the reply is looked for only among the bytes outside every owed answer,
    // while the owed answers go to the book as they come. Once none is owed, what the reply leaves stays for
    // the next reader. Fails as the plain exchange does: "Request timed out.", "Open failed." once the
    // connection is dropped, a bad response.
    void exchangeBehindOwedReplies(CommandParser& parser, std::int64_t timeout, bool isWrite = true);

  protected:
    BasePrinterPortProtocol& hooks(const char* method, int line);

    // The shared forwarding hooks of ports that read straight from the raw port.
    ByteBlock forwardReadOnce(std::int64_t size) { return rawPort_->readOnce(size); }
    ByteBlock forwardReadOnce(ByteRange range) { return rawPort_->readOnce(range); }
    ByteBlock forwardReadOnceUnconsumed(std::int64_t size) { return rawPort_->readOnceUnconsumed(size); }

  private:
    // With answers owed: takes what the connection holds through them (bounded), and ends the connection,
    // and fails, once they are given up. True while an owed answer is still due: until then reads get
    // nothing.
    bool collectOwedReplies();
    // Everything readable so far into released_ (bounded), so that a peek and a range read see one stream.
    void absorbIntoReleased();

    OrvoPrinterEmulation emulation_;
    std::shared_ptr<RawPort> rawPort_;
    // Touched by the printer object's operations and its monitor's polls, which its operation lock
    // serialises. released_ holds what followed the owed answers, for the next reader.
    OrvoOwedReplies owedReplies_;
    ByteBlock released_;
    int statusRepliesOwed_ = 0;
    // Since when status replies have been owed without a break.
    std::chrono::steady_clock::time_point statusRepliesOwedSince_{};
    std::optional<Prelix10Error> ended_;
    // lastHeard(), as the clock's count.
    std::atomic<std::chrono::steady_clock::rep> heard_{0};

  protected:
    void noteHeard() { heard_.store(std::chrono::steady_clock::now().time_since_epoch().count()); }
};

}  // namespace Prelix10
