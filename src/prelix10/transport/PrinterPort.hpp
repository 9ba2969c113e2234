#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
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
class Log;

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

// The count a job's end-of-job marker owes, as the statuses the printer gave after the marker tell of it.
// The printer keeps a job it has taken whatever becomes of the connection that carried it: a count still
// owed when the library or the application ends the connection is owed by the printer's next connection too
// (the printer object hands it on), until a status shows it paid. Nothing but the printer's word settles it:
// a printer that shows itself ready may still be printing the job (a long one, or one it resumes some
// seconds after its cover closed), and counts it when it is done, after a later job's counter clear too.
class JobCountDebt {
  public:
    void owe() {
        owed_ = true;
        awaitedSince_.reset();
    }
    void clear() {
        owed_ = false;
        awaitedSince_.reset();
    }
    bool owed() const { return owed_; }
    // The connection that carried the job was lost: the printer (or the network) ended it, not the library
    // or the application. A printer switched off and on ends its connections so, and loses every job it had
    // taken: the count is owed no more (no status of the printer tells a restarted printer from one still
    // printing a job).
    void connectionLost() { clear(); }
    // A status the printer gave after the marker, in the order it gave them.
    void see(const OrvoPrinterStatus& status);
    // Whether a later job that waits for the count (from its first call) should give it up now, the count
    // owed past the owed answers' lifetime; given up, it is owed no more.
    bool givenUp();

  private:
    bool owed_ = false;
    std::optional<std::chrono::steady_clock::time_point> awaitedSince_;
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
    // Bytes received from the printer so far, whatever took them (see RawPort::receivedByteCount): a quiet
    // line is judged on them, not on what a read hands its caller once status blocks and owed answers were
    // taken out; 0 for ports that do not count them.
    virtual std::uint64_t receivedByteCount() const { return 0; }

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
    // Whether frame repeats, byte for byte, the last owed answer the connection paid: it may be that answer
    // sent twice rather than the answer to the request after it.
    virtual bool repeatsOwedAnswer(ByteView frame) const {
        (void)frame;
        return false;
    }
    // Ends the connection because what it carries can no longer be paired with the requests written on it
    // (a request timed out behind an owed answer, a status read timed out): later reads fail with the
    // reason ("Connection lost." unless told), and the printer is opened again on a new connection.
    virtual void endConnection() {}
    // A status request (ESC ACK SOH) was written on the print connection by someone other than the port's
    // own status read: the printer answers it in line, ahead of the answer to every later one, and the next
    // status read passes over that answer rather than take it for its own (waiting for it no longer than
    // for a reply of its own).
    virtual void statusRequestWritten() {}
    // Whether the printer has answered every status request written on the print connection but the
    // `newest` last ones, as far as the connection has been read: it has then read everything written before
    // them (a job's preamble, with its counter clear). A port whose status reads are answers to requests
    // written on the print connection knows it by reading its status; one that reads the status over another
    // connection must look.
    virtual bool answeredStatusRequestsBut(int newest) {
        (void)newest;
        return true;
    }
    // The newest status the printer gave on the print connection, once it has answered every status request
    // written there but the `newest` last ones (it gave it after reading everything written before them);
    // none where the port reads no status there, or before that.
    virtual std::shared_ptr<const OrvoPrinterStatus> statusAnsweredOnPrintConnectionBut(int newest) {
        (void)newest;
        return nullptr;
    }
    // When the printer was last heard from (a status it gave, a reply taken from the connection, bytes of a
    // write it took after the write had waited for room); the clock's epoch before that. Safe without the
    // printer object's operation lock, so that its monitor can tell a printer that answers its operations,
    // or slowly takes a long job, from a frozen one while they run.
    virtual std::chrono::steady_clock::time_point lastHeard() const { return {}; }
    // The end-of-job marker of a job is about to be written on the print connection: the job's count is
    // owed by the connection until a status the printer gave after it shows the job counted. Until then the
    // printer may count it at any time, after a later job's preamble cleared the counter too (a printer
    // whose clear keeps the jobs it has taken but not printed), where that later job would take the count
    // for its own: a later job waits for it before it writes anything.
    virtual void jobEndWritten() {}
    // Whether the count of the last job ended on this connection (or handed on to it) is still owed, as far
    // as the connection has been read.
    virtual bool owesJobCount() { return false; }
    // The count still owed once this connection has ended (closed by the library or the application, or
    // lost): the printer may yet count that job, after the preamble of a job on its next connection too.
    virtual JobCountDebt jobCountLeft() const { return {}; }
    // The count the printer object's previous connection to this printer left owed: owed here as if that job
    // had ended on this connection. Handed on before the connection's first status read.
    virtual void carryJobCount(const JobCountDebt& debt) { (void)debt; }
    // Whether the count still owed is given up, and with it the connection (the printer may still count the
    // job, and a later job would take that count for its own): once a later job has waited for it longer
    // than the owed answers' lifetime (a minute, from the first time one asked).
    virtual bool jobCountGivenUp() { return false; }
    // Whether the error the newest status read shows stands as the printer's word after everything written
    // on the print connection so far. A port whose statuses answer requests the printer read after those
    // bytes says so at once. A board that sends its status by itself may have given an error block before
    // the printer read the bytes written last (a cover opened, then closed before the job was read): its
    // error stands only once a block that came after asking again (a status request written after the first
    // block of that error arrived) still shows it; a block without the error between starts it afresh.
    virtual bool errorStands() { return true; }
    // The error the newest status shows does not stand yet: asks the printer again (a status request on the
    // print connection), once for that error, and again after each second in which nothing at all came after
    // the request (a request the printer lost). Fails as a write does.
    virtual void askAgainAboutError(std::int64_t timeout) { (void)timeout; }
    // A status the printer gave after the marker that reached the caller other than through getStatus (with
    // the failure of a read on a connection that ended): it tells of the count as a read status would.
    virtual void jobStatusSeen(const OrvoPrinterStatus& status) { (void)status; }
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
    std::uint64_t receivedByteCount() const override { return rawPort_->receivedByteCount(); }
    void waitForIncomingBytes(std::chrono::milliseconds maxWait) override {
        rawPort_->waitForIncomingBytes(maxWait);
    }
    void oweReply(ByteView request, ByteBlock arrived) override;
    std::optional<Prelix10Error> endedByLibrary() const override { return ended_; }
    std::chrono::steady_clock::time_point lastHeard() const override {
        return std::max(
            std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(heard_.load())),
            rawPort_->lastTookWrittenBytes());
    }

    bool owesReplies() const override { return owedReplies_.owesAny(); }
    bool repeatsOwedAnswer(ByteView frame) const override { return owedReplies_.repeatsLastPaid(frame); }
    void endConnection() override;
    void statusRequestWritten() override { oweStatusReply(statusReplyDeadline(kLongestStatusReplyWait())); }
    // Every status this port reads answers a request written after the job's marker: the first to show the
    // counter moved tells of the count.
    void jobEndWritten() override { jobCount_.owe(); }
    bool owesJobCount() override { return jobCount_.owed(); }
    JobCountDebt jobCountLeft() const override { return jobCount_; }
    void carryJobCount(const JobCountDebt& debt) override { jobCount_ = debt; }
    bool jobCountGivenUp() override { return jobCount_.givenUp(); }
    void jobStatusSeen(const OrvoPrinterStatus& status) override { jobCount_.see(status); }

    // Status replies: the printer answers status requests in order, so a status read's own answer is the one
    // after the replies still owed to earlier requests on the connection. Each owed reply carries the
    // deadline of the read that asked for it, and none is waited for past it: a read that times out ends the
    // connection (its own reply is then no debt of anybody's), and a reply owed by a read that gave way (a
    // monitor's poll that made room for an operation) is given up with the connection once that read's
    // deadline has passed. Reset when the connection closes.
    int statusRepliesOwed() const { return static_cast<int>(statusReplies_.size()); }
    void oweStatusReply(std::chrono::steady_clock::time_point deadline) {
        const auto now = std::chrono::steady_clock::now();
        statusReplies_.push_back({deadline, now, now, false});
    }
    // A status read whose own request is the newest owed gave way to a waiting operation. A request the
    // printer lost is paid by the next request's answer: once a reply pays the given-way read's, the reply
    // after it is waited for only as long as the printer takes to answer (twice its last answer's time, at
    // least half a second), never the rest of that read's time. Nothing arrived, the given-way read's reply
    // is waited for until its own deadline (a slow printer, not a lost request).
    void statusReadGaveWay();
    // A status read had its own reply this long after its request.
    void noteStatusReplyTime(std::chrono::steady_clock::duration taken) { statusReplyTime_ = taken; }
    // The oldest owed reply has come. The printer's answer time is learned from it only when it was the last
    // owed: behind a lost reply it is the answer to a later request.
    void payStatusReply();
    // The printer took bytes written before these requests at `took` (a long job it reads slowly): a request
    // queued behind them cannot have been answered before the printer read it, so each reply owed to a
    // request written before then is waited for as long from then as its read waits from its request.
    void printerTookWrittenBytesAt(std::chrono::steady_clock::time_point took);
    // The oldest owed reply is past the deadline of the read that asked for it.
    bool statusReplyOverdue() const {
        return !statusReplies_.empty() && std::chrono::steady_clock::now() >= statusReplies_.front().deadline;
    }
    // When the oldest owed reply falls due (the far future with none owed).
    std::chrono::steady_clock::time_point oldestStatusReplyDeadline() const {
        return statusReplies_.empty() ? std::chrono::steady_clock::time_point::max()
                                      : statusReplies_.front().deadline;
    }
    // A status reply on the print connection never takes this long (10 s, the monitor's poll): a request not
    // answered in it was lost, and a read waits no longer for its reply whatever its timeout.
    static std::chrono::milliseconds kLongestStatusReplyWait();
    // The deadline of a status read of timeout made now: the timeout, at most the longest reply wait.
    static std::chrono::steady_clock::time_point statusReplyDeadline(std::int64_t timeout);
    static std::chrono::steady_clock::time_point statusReplyDeadline(std::chrono::milliseconds timeout) {
        return statusReplyDeadline(static_cast<std::int64_t>(timeout.count()));
    }
    // Ends the connection, and fails "Request timed out.": a status reply owed to an earlier read is past
    // that read's deadline, so no later reply can be told for whose it is.
    [[noreturn]] void giveUpOverdueStatusReply(const Log& log);
    // Fails "Request timed out.": a status read's own reply, asked for at `written`, did not come in its
    // time. A read that waited as long as the printer takes to answer ends the connection, its reply owed to
    // nobody; one that had less time leaves it owed that long, as a read that gave way does.
    [[noreturn]] void statusReadTimedOut(const Log& log, std::chrono::steady_clock::time_point written);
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
    // Whether every status a read returns was given once the read asked for it, after everything written
    // before (and so tells of an owed count). A port that returns the newest status the printer sent by
    // itself, which it may have sent before the job's marker, hands each status on to the count as it
    // arrives instead (jobStatusSeen).
    virtual bool statusReadsAreAnswers() const { return true; }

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
    // The status replies owed, oldest first: when each falls due, and whether its read gave way.
    struct OwedStatusReply {
        std::chrono::steady_clock::time_point deadline;
        std::chrono::steady_clock::time_point written;
        // For a read that gave way: when a printer answering would have answered it.
        std::chrono::steady_clock::time_point answeredBy;
        bool gaveWay;
    };
    std::deque<OwedStatusReply> statusReplies_;
    // How long the last status read waited for its own reply.
    std::chrono::steady_clock::duration statusReplyTime_{};
    // How long a printer answering takes to answer a status request, as far as is known.
    std::chrono::steady_clock::duration answerTime() const;
    std::optional<Prelix10Error> ended_;
    // lastHeard(), as the clock's count.
    std::atomic<std::chrono::steady_clock::rep> heard_{0};
    JobCountDebt jobCount_;

  protected:
    void noteHeard() { heard_.store(std::chrono::steady_clock::now().time_since_epoch().count()); }
};

}  // namespace Prelix10
