#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/protocol/CommandParser.hpp"
#include "prelix10/transport/OwedRepliesTesting.hpp"
#include "prelix10/transport/PollingSleep.hpp"
#include "prelix10/transport/PrinterPort.hpp"
#include "prelix10/transport/WaitYield.hpp"

namespace Prelix10 {

namespace {

// No printer answers this late: answers owed for longer, with nothing of them arrived, were lost.
constexpr std::chrono::milliseconds kOwedReplyLifetime{60000};
std::atomic<std::int64_t> owedReplyLifetimeMs{kOwedReplyLifetime.count()};

// One read of the connection takes at most this much, and a collection at most this many reads.
constexpr std::int64_t kCollectReadSize = 1024;
constexpr int kMostCollectReads = 64;

}  // namespace

namespace OwedRepliesTesting {
void setLifetime(std::chrono::milliseconds lifetime) {
    owedReplyLifetimeMs.store(lifetime.count());
}
void reset() {
    owedReplyLifetimeMs.store(kOwedReplyLifetime.count());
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
    const auto now = std::chrono::steady_clock::now();
    if (owedReplies_.expired(now, std::chrono::milliseconds(owedReplyLifetimeMs.load()))) {
        // Given up, the owed answers may still come, and would then be taken for the answers of later
        // requests: the connection ends instead, and the printer is opened again on a new one.
        owedReplies_.clear();
        released_.clear();
        ended_ = Prelix10Error(Prelix10ErrorKind::communication, "Connection lost.");
        log.writeIfLogging("Owed replies given up: the connection is ended");
        close();
        raiseError(log, *ended_);
    }
    auto& h = hooks("collectOwedReplies()", __LINE__);
    for (int pass = 0; pass < kMostCollectReads && owedReplies_.owesAny(); ++pass) {
        const ByteBlock piece = h.internalReadOnce(kCollectReadSize);
        if (piece.empty()) break;
        const ByteBlock after = owedReplies_.receive(piece, now);
        released_.insert(released_.end(), after.begin(), after.end());
    }
    return owedReplies_.owesAny();
}

void BasePrinterPort::exchangeBehindOwedReplies(CommandParser& parser, std::int64_t timeout) {
    const Log log(this, "getStatus(timeout:)", __LINE__);
    Stopwatch watch;
    watch.start();
    auto& h = hooks("exchangeBehindOwedReplies(parser:timeout:)", __LINE__);
    // What arrived outside every owed answer, in order; once none is owed, everything that follows them.
    ByteBlock outside;
    // Left over once none is owed, it follows the owed answers, for the next reader; while one still is, it
    // is the noise the book would have dropped.
    const auto keepLeftOver = [&] {
        if (!owedReplies_.owesAny()) released_.insert(released_.end(), outside.begin(), outside.end());
    };
    try {
        rawPort_->write(parser.requestCommands(), timeout - elapsedWhole(watch));
        for (;;) {
            // Taken before the reads: bytes that arrived before the printer dropped the connection still
            // count.
            const bool connected = rawPort_->isConnected();
            for (int pass = 0; pass < kMostCollectReads; ++pass) {
                const ByteBlock piece = h.internalReadOnce(kCollectReadSize);
                if (piece.empty()) break;
                if (!owedReplies_.owesAny()) {
                    outside.insert(outside.end(), piece.begin(), piece.end());
                    continue;
                }
                const ByteBlock after =
                    owedReplies_.receive(piece, std::chrono::steady_clock::now(), &outside);
                outside.insert(outside.end(), after.begin(), after.end());
            }
            if (!outside.empty()) {
                const CommandParserResult result = parser.parse(outside);
                if (result.state == CommandParserState::complete) {
                    // The parser's range comes from device bytes: it must lie inside what was handed in.
                    const auto count = static_cast<std::int64_t>(outside.size());
                    if (result.lowerIndex < 0 || result.upperIndex < result.lowerIndex ||
                        result.upperIndex >= count) {
                        outside.clear();
                        raiseError(log, Prelix10Error(Prelix10ErrorKind::badResponse,
                                                      Prelix10ErrorMessage::badResponseFromDevice));
                    }
                    outside.erase(outside.begin() + static_cast<std::ptrdiff_t>(result.lowerIndex),
                                  outside.begin() + static_cast<std::ptrdiff_t>(result.upperIndex) + 1);
                    keepLeftOver();
                    return;
                }
                if (result.state == CommandParserState::invalid) {
                    // The rejected bytes go with the error, as in the plain exchange.
                    outside.clear();
                    raiseError(log, Prelix10Error(Prelix10ErrorKind::badResponse,
                                                  Prelix10ErrorMessage::badResponseFromDevice));
                }
            }
            if (!connected) {
                raiseError(log,
                           Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed));
            }
            if (elapsedWhole(watch) >= timeout) {
                raiseError(log, Prelix10Error(Prelix10ErrorKind::communication,
                                              Prelix10ErrorMessage::requestTimedOut));
            }
            WaitYield::raiseIfRequested(log);
            rawPort_->waitForIncomingBytes(std::chrono::milliseconds(10));
        }
    } catch (...) {
        keepLeftOver();
        throw;
    }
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
    if (released_.empty()) return hooks("readOnce(range:)", 93).internalReadOnce(range);
    absorbIntoReleased();
    const auto count = static_cast<std::int64_t>(released_.size());
    if (range.lower < 0 || range.upper < range.lower || range.upper >= count) return {};
    const auto from = released_.begin() + static_cast<std::ptrdiff_t>(range.lower);
    const auto to = released_.begin() + static_cast<std::ptrdiff_t>(range.upper) + 1;
    ByteBlock taken(from, to);
    released_.erase(from, to);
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
