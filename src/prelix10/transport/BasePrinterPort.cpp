#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/protocol/CommandParser.hpp"
#include "prelix10/transport/OwedRepliesTesting.hpp"
#include "prelix10/transport/PollingSleep.hpp"
#include "prelix10/transport/PortUtil.hpp"
#include "prelix10/transport/PrinterPort.hpp"

namespace Prelix10 {

namespace {

// No printer answers this late: answers owed for longer, with nothing of them arrived, were lost.
constexpr std::chrono::milliseconds kOwedReplyLifetime{60000};
std::atomic<std::int64_t> owedReplyLifetimeMs{kOwedReplyLifetime.count()};
// The monitor's poll: a printer that answers gives a status reply well within it.
constexpr std::chrono::milliseconds kLongestStatusReply{10000};
std::atomic<std::int64_t> longestStatusReplyMs{kLongestStatusReply.count()};
// The least an operation waits for the reply owed by a status read that gave way to it.
constexpr std::chrono::milliseconds kGaveWayReplyWait{500};

// One read of the connection takes at most this much, and a collection at most this many reads.
constexpr std::int64_t kCollectReadSize = 1024;
constexpr int kMostCollectReads = 64;

// The connection as an exchange behind owed answers sees it: what arrives goes through the owed answers'
// book, and only what lies outside every owed answer (once none is owed, everything that follows them) can
// be read, in order.
class OutsideOwedReplies final : public PortUtil::ReplySource {
  public:
    OutsideOwedReplies(RawPort& rawPort, BasePrinterPortProtocol& hooks, OrvoOwedReplies& book)
        : rawPort_(rawPort), hooks_(hooks), book_(book) {}

    void write(const ByteBlock& data, std::int64_t timeout) override { rawPort_.write(data, timeout); }
    bool isConnected() const override { return rawPort_.isConnected(); }
    ByteBlock readOnceUnconsumed(std::int64_t size) override {
        takeArrived();
        return ByteBlock(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(countOf(size)));
    }
    ByteBlock readOnce(ByteRange range) override {
        const auto count = static_cast<std::int64_t>(bytes.size());
        if (range.lower < 0 || range.upper < range.lower || range.upper >= count) return {};
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(range.lower);
        const auto to = bytes.begin() + static_cast<std::ptrdiff_t>(range.upper) + 1;
        ByteBlock taken(from, to);
        bytes.erase(from, to);
        return taken;
    }
    ByteBlock readOnce(std::int64_t size) override {
        const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(countOf(size));
        ByteBlock taken(bytes.begin(), end);
        bytes.erase(bytes.begin(), end);
        return taken;
    }
    void waitForIncomingBytes(std::chrono::milliseconds maxWait) override {
        rawPort_.waitForIncomingBytes(maxWait);
    }

    ByteBlock bytes;

  private:
    std::size_t countOf(std::int64_t size) const {
        return static_cast<std::size_t>(
            std::clamp<std::int64_t>(size, 0, static_cast<std::int64_t>(bytes.size())));
    }
    // What the connection holds now (bounded), through the book while an answer is owed.
    void takeArrived() {
        for (int pass = 0; pass < kMostCollectReads; ++pass) {
            const ByteBlock piece = hooks_.internalReadOnce(kCollectReadSize);
            if (piece.empty()) return;
            if (!book_.owesAny()) {
                bytes.insert(bytes.end(), piece.begin(), piece.end());
                continue;
            }
            const ByteBlock after = book_.receive(piece, std::chrono::steady_clock::now(), &bytes);
            bytes.insert(bytes.end(), after.begin(), after.end());
        }
    }

    RawPort& rawPort_;
    BasePrinterPortProtocol& hooks_;
    OrvoOwedReplies& book_;
};

}  // namespace

namespace OwedRepliesTesting {
void setLifetime(std::chrono::milliseconds lifetime) {
    owedReplyLifetimeMs.store(lifetime.count());
}
void setLongestStatusReplyWait(std::chrono::milliseconds wait) {
    longestStatusReplyMs.store(wait.count());
}
void reset() {
    owedReplyLifetimeMs.store(kOwedReplyLifetime.count());
    longestStatusReplyMs.store(kLongestStatusReply.count());
}
}  // namespace OwedRepliesTesting

void PrinterPort::waitForIncomingBytes(std::chrono::milliseconds maxWait) {
    PollingSleep::sleepFor(maxWait);
}

BasePrinterPortProtocol& BasePrinterPort::hooks(const char* method, int line) {
    auto* h = dynamic_cast<BasePrinterPortProtocol*>(this);
    if (!h) {
        Log log(static_cast<const void*>(this), "BasePrinterPort", method, line);
        raiseError(log, Prelix10Error(Prelix10ErrorKind::unknown,
                                      makeUnexpectedStateMessage("BasePrinterPort", line)));
    }
    return *h;
}

void BasePrinterPort::initialize(std::int64_t timeout) {
    hooks("initialize(timeout:)", 30).internalInitialize(timeout);
}

std::shared_ptr<const OrvoPrinterStatus> BasePrinterPort::getStatusWithCheckETBCounter(std::int64_t timeout) {
    auto status =
        hooks("getStatusWithCheckETBCounter(timeout:)", 42).internalGetStatusWithCheckETBCounter(timeout);
    if (status) noteHeard();
    if (status && jobCount_.owed() && statusReadsAreAnswers()) jobCount_.see(*status);
    if (status && Prelix10Logger::shared().isLogging()) {
        Log(this, "getStatusWithCheckETBCounter(timeout:)", __LINE__)
            .write("Status - " + status->description());
    }
    return status;
}

std::shared_ptr<const OrvoPrinterStatus> BasePrinterPort::getStatus(std::int64_t timeout) {
    // A status request of a port that clears its connection first must not clear an owed answer with it.
    collectOwedReplies();
    auto status = hooks("getStatus(timeout:)", 54).internalGetStatus(timeout);
    if (status) noteHeard();
    if (status && jobCount_.owed() && statusReadsAreAnswers()) jobCount_.see(*status);
    if (status && Prelix10Logger::shared().isLogging()) {
        Log(this, "getStatus(timeout:)", __LINE__).write("Status - " + status->description());
    }
    return status;
}

void BasePrinterPort::open(std::int64_t timeout) {
    Stopwatch watch;
    watch.start();
    rawPort_->open(timeout - elapsedWhole(watch));
    initialize(timeout - elapsedWhole(watch));
}

void BasePrinterPort::close() {
    owedReplies_.clear();
    released_.clear();
    statusReplies_.clear();
    // The count still owed stays owed: the printer keeps the job whatever becomes of the connection.
    if (auto* h = dynamic_cast<BasePrinterPortProtocol*>(this)) h->internalClose();
}

void BasePrinterPort::oweReply(ByteView request, ByteBlock arrived) {
    // What a reader had not yet taken came after what it had.
    arrived.insert(arrived.end(), released_.begin(), released_.end());
    released_.clear();
    owedReplies_.owe(request, std::move(arrived), std::chrono::steady_clock::now());
}

bool BasePrinterPort::collectOwedReplies() {
    if (!owedReplies_.owesAny()) return false;
    const Log log(this, "collectOwedReplies()", __LINE__);
    if (ended_) raiseError(log, *ended_);
    // What the connection holds is read before the debt is judged: an answer that came is no lost one, and
    // whatever arrived by now has been read when the time of the judgement is taken.
    const auto judgedAt = std::chrono::steady_clock::now();
    auto& h = hooks("collectOwedReplies()", __LINE__);
    for (int pass = 0; pass < kMostCollectReads && owedReplies_.owesAny(); ++pass) {
        const ByteBlock piece = h.internalReadOnce(kCollectReadSize);
        if (piece.empty()) break;
        const ByteBlock after = owedReplies_.receive(piece, std::chrono::steady_clock::now());
        released_.insert(released_.end(), after.begin(), after.end());
    }
    if (owedReplies_.expired(judgedAt, std::chrono::milliseconds(owedReplyLifetimeMs.load()))) {
        // Given up, the owed answers may still come, and would then be taken for the answers of later
        // requests: the connection ends instead, and the printer is opened again on a new one.
        log.writeIfLogging("Owed replies given up: the connection is ended");
        endConnection();
        raiseError(log, *ended_);
    }
    return owedReplies_.owesAny();
}

std::chrono::milliseconds BasePrinterPort::kLongestStatusReplyWait() {
    return std::chrono::milliseconds(longestStatusReplyMs.load());
}

std::chrono::steady_clock::time_point BasePrinterPort::statusReplyDeadline(std::int64_t timeout) {
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(std::clamp<std::int64_t>(timeout, 0, kLongestStatusReplyWait().count()));
}

std::chrono::steady_clock::duration BasePrinterPort::answerTime() const {
    return std::max<std::chrono::steady_clock::duration>(kGaveWayReplyWait, 2 * statusReplyTime_);
}

void BasePrinterPort::statusReadGaveWay() {
    if (statusReplies_.empty()) return;
    auto& newest = statusReplies_.back();
    newest.answeredBy = std::chrono::steady_clock::now() + answerTime();
    newest.gaveWay = true;
}

void BasePrinterPort::payStatusReply() {
    if (statusReplies_.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    const OwedStatusReply paid = statusReplies_.front();
    statusReplies_.pop_front();
    // How long the printer took, when nothing else is owed: the reply is then the answer to the last request
    // written. With later requests still owed, it may be the answer to one of them (this request's reply was
    // lost or garbled, and a printer answering again answers the next), and the time since this request
    // would make the printer seem slower than it is.
    if (statusReplies_.empty()) statusReplyTime_ = now - paid.written;
    if (!paid.gaveWay || statusReplies_.empty()) return;
    // The reply taken for the given-way read's may be the next request's, that read's having been lost (a
    // printer that answers again answers the next one): the next reply is due as soon as the printer answers.
    auto& next = statusReplies_.front();
    next.deadline = std::min(next.deadline, std::max(paid.answeredBy, now + answerTime()));
    next.answeredBy = std::max(paid.answeredBy, now + answerTime());
    next.gaveWay = true;
}

void BasePrinterPort::printerTookWrittenBytesAt(std::chrono::steady_clock::time_point took) {
    for (auto& owed : statusReplies_) {
        if (owed.written >= took) continue;
        const auto span = std::min<std::chrono::steady_clock::duration>(owed.deadline - owed.written,
                                                                        kLongestStatusReplyWait());
        owed.deadline = std::max(owed.deadline, took + span);
        if (owed.gaveWay) owed.answeredBy = std::max(owed.answeredBy, took + answerTime());
    }
}

void BasePrinterPort::giveUpOverdueStatusReply(const Log& log) {
    // The reply may still come, and would then be taken for the answer to a later request. The printer did
    // not answer in time: so the read that finds it fails, and so the end of the connection is told.
    log.writeIfLogging("A status reply owed past its read's deadline: the connection is ended");
    if (!ended_)
        ended_ = Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut);
    endConnection();
    raiseError(log, *ended_);
}

void BasePrinterPort::statusReadTimedOut(const Log& log, std::chrono::steady_clock::time_point written) {
    const Prelix10Error timedOut(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut);
    if (std::chrono::steady_clock::now() - written < answerTime()) {
        // The read had less time than the printer takes to answer (the end of a print's time, say): its reply
        // is on its way, and stays owed that long, as a read that gave way leaves it.
        statusReadGaveWay();
        if (!statusReplies_.empty()) statusReplies_.back().deadline = statusReplies_.back().answeredBy;
        raiseError(log, timedOut);
    }
    // Its reply may still come, and would then be taken for the answer to a later request: rather than leave
    // it owed, the connection ends, and the printer is opened again on a new one.
    log.writeIfLogging("Status read timed out: the connection is ended");
    // Told as the end of the connection too (to a delegate, say): the printer no longer answered.
    if (!ended_) ended_ = timedOut;
    endConnection();
    raiseError(log, timedOut);
}

void JobCountDebt::see(const OrvoPrinterStatus& status) {
    if (owed_ && status.detailInternal()->etbCounter().value_or(0) >= 1) clear();
}

bool JobCountDebt::givenUp() {
    if (!owed_) return false;
    if (!awaitedSince_) awaitedSince_ = std::chrono::steady_clock::now();
    const bool givenUp = BasePrinterPort::owedPastLifetime(*awaitedSince_);
    if (givenUp) clear();
    return givenUp;
}

bool BasePrinterPort::owedPastLifetime(std::chrono::steady_clock::time_point since) {
    return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(owedReplyLifetimeMs.load());
}

void BasePrinterPort::endConnection() {
    owedReplies_.clear();
    released_.clear();
    if (!ended_) ended_ = Prelix10Error(Prelix10ErrorKind::communication, "Connection lost.");
    close();
}

void BasePrinterPort::exchangeBehindOwedReplies(CommandParser& parser, std::int64_t timeout, bool isWrite) {
    OutsideOwedReplies outside(*rawPort_, hooks("exchangeBehindOwedReplies(parser:timeout:)", __LINE__),
                               owedReplies_);
    // Left over once none is owed, it follows the owed answers, for the next reader; while one still is, it
    // is the noise the book would have dropped.
    const auto keepLeftOver = [&] {
        if (!owedReplies_.owesAny())
            released_.insert(released_.end(), outside.bytes.begin(), outside.bytes.end());
    };
    try {
        PortUtil::retrieveInformationImpl(outside, parser, timeout, isWrite);
    } catch (...) {
        keepLeftOver();
        throw;
    }
    keepLeftOver();
}

void BasePrinterPort::absorbIntoReleased() {
    auto& h = hooks("absorbIntoReleased()", __LINE__);
    for (int pass = 0; pass < kMostCollectReads; ++pass) {
        const ByteBlock piece = h.internalReadOnce(kCollectReadSize);
        if (piece.empty()) return;
        released_.insert(released_.end(), piece.begin(), piece.end());
    }
}

void BasePrinterPort::clearReadBuffer() {
    // What may still be an owed answer stays.
    if (collectOwedReplies()) return;
    if (statusRepliesOwed() > 0) {
        // A port that takes status blocks out as they come counts the owed status replies among them; what
        // may still be one stays for the status read that passes over it.
        hooks("clearReadBuffer()", __LINE__).internalReadOnceUnconsumed(0);
        if (statusRepliesOwed() > 0) return;
    }
    released_.clear();
    rawPort_->clearReadBuffer();
}

ByteBlock BasePrinterPort::readOnce(std::int64_t size) {
    if (ended_) raiseError(Log(this, "readOnce(size:)", __LINE__), *ended_);
    if (collectOwedReplies()) return {};
    if (released_.empty()) return hooks("readOnce(size:)", 83).internalReadOnce(size);
    const auto count = static_cast<std::size_t>(
        std::clamp<std::int64_t>(size, 0, static_cast<std::int64_t>(released_.size())));
    ByteBlock taken(released_.begin(), released_.begin() + static_cast<std::ptrdiff_t>(count));
    released_.erase(released_.begin(), released_.begin() + static_cast<std::ptrdiff_t>(count));
    return taken;
}

ByteBlock BasePrinterPort::readOnce(ByteRange range) {
    if (ended_) raiseError(Log(this, "readOnce(range:)", __LINE__), *ended_);
    if (collectOwedReplies()) return {};
    ByteBlock taken;
    if (released_.empty()) {
        taken = hooks("readOnce(range:)", 93).internalReadOnce(range);
    } else {
        absorbIntoReleased();
        const auto count = static_cast<std::int64_t>(released_.size());
        if (range.lower < 0 || range.upper < range.lower || range.upper >= count) return {};
        const auto from = released_.begin() + static_cast<std::ptrdiff_t>(range.lower);
        const auto to = released_.begin() + static_cast<std::ptrdiff_t>(range.upper) + 1;
        taken.assign(from, to);
        released_.erase(from, to);
    }
    // A reply taken out whole (an exchange takes each by its range) is the printer answering.
    if (!taken.empty()) noteHeard();
    return taken;
}

ByteBlock BasePrinterPort::readOnceUnconsumed(std::int64_t size) {
    if (ended_) raiseError(Log(this, "readOnceUnconsumed(size:)", __LINE__), *ended_);
    if (collectOwedReplies()) return {};
    if (released_.empty()) return hooks("readOnceUnconsumed(size:)", 103).internalReadOnceUnconsumed(size);
    absorbIntoReleased();
    const auto count = static_cast<std::size_t>(
        std::clamp<std::int64_t>(size, 0, static_cast<std::int64_t>(released_.size())));
    return ByteBlock(released_.begin(), released_.begin() + static_cast<std::ptrdiff_t>(count));
}

ByteBlock BasePrinterPort::readUntilSize(std::int64_t size, std::int64_t timeout) {
    Stopwatch watch;
    watch.start();
    ByteBlock collected;
    for (;;) {
        ByteBlock piece = readOnce(size - static_cast<std::int64_t>(collected.size()));
        collected.insert(collected.end(), piece.begin(), piece.end());
        if (static_cast<std::int64_t>(collected.size()) >= size) return collected;
        if (elapsedWhole(watch) >= timeout) {
            raiseError(
                Log(this, "readUntilSize(size:timeout:)", __LINE__),
                Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut));
        }
        rawPort_->waitForIncomingBytes(std::chrono::milliseconds(10));
    }
}

}  // namespace Prelix10
