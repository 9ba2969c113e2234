#include "prelix10/transport/OrvoLANPrinterPort.hpp"

#include <chrono>
#include <thread>

#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/protocol/OrvoASBPrinterStatusParser.hpp"
#include "prelix10/protocol/PrinterStatusCommand.hpp"
#include "prelix10/transport/OrvoAutomaticStatus.hpp"
#include "prelix10/transport/PollingSleep.hpp"
#include "prelix10/transport/PortUtil.hpp"
#include "prelix10/transport/WaitYield.hpp"

namespace Prelix10 {

// A status block the scan waits for must fit the buffers it is collected in; a longer one counts as no block.
static_assert(BaseOrvoASBPrinterStatusParser::kLargestFrame <=
              static_cast<std::size_t>(OrvoLANPrinterPort::kCacheCapacity));
static_assert(BaseOrvoASBPrinterStatusParser::kLargestFrame <=
              static_cast<std::size_t>(NetworkPort::kResponseCacheSize));

namespace {

// A status request about an error that nothing at all followed this long is asked again (the printer may
// have lost it); every block that comes after any of them decides.
constexpr std::chrono::milliseconds kAskAgainAfter{1000};

}  // namespace

OrvoLANPrinterPort::OrvoLANPrinterPort(std::shared_ptr<TCPPort> tcpPort, bool isGetStatusViaTcp9100)
    : BasePrinterPort(tcpPort), tcpPort_(std::move(tcpPort)), isGetStatusViaTcp9100_(isGetStatusViaTcp9100) {
    const auto record = tcpPort_->nicInformation();
    isAutomaticStatus_ =
        record && record->name && record->name->find(kAutomaticStatusBoardName) != std::string::npos;
}

std::shared_ptr<const OrvoPrinterStatus> OrvoLANPrinterPort::automaticStatus() const {
    std::lock_guard lock(statusMutex_);
    return automaticStatus_;
}

void OrvoLANPrinterPort::internalInitialize(std::int64_t timeout) {
    // A print connection the printer ended (closed right after accepting it, say) is no open printer: a
    // quiet line is no proof of a live one, and the first print would fail with "Not opened.".
    const Prelix10Error openFailed(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed);
    if (!isAutomaticStatus_) {
        try {
            OrvoAutomaticStatus::disable(*this, timeout);
        } catch (const Prelix10Error&) {
            if (rawPort().isConnected()) throw;
            raiseError(Log(this, "initialize(timeout:)", __LINE__), openFailed);
        }
        if (!rawPort().isConnected()) raiseError(Log(this, "initialize(timeout:)", __LINE__), openFailed);
        return;
    }
    Stopwatch watch;
    watch.start();
    OrvoASBPrinterStatusNonStrictParser parser(emulation());
    try {
        PortUtil::retrieveInformationImpl(rawPort(), parser, timeout - elapsedWhole(watch), false);
    } catch (const Prelix10Error&) {
        raiseError(
            Log(this, "initialize(timeout:)", __LINE__),
            rawPort().isConnected()
                ? Prelix10Error(Prelix10ErrorKind::inUse, Prelix10ErrorMessage::theDeviceIsInUseByAnotherHost)
                : openFailed);
    }
    if (!rawPort().isConnected()) raiseError(Log(this, "initialize(timeout:)", __LINE__), openFailed);
    if (parser.status()) {
        takeBlock(*parser.status());
        // Given on this connection, after every byte of the connections before: it tells of a count they
        // left.
        jobStatusSeen(*parser.status());
    }
    std::lock_guard lock(statusMutex_);
    automaticStatus_ = parser.status();
    lastHeard_ = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point OrvoLANPrinterPort::lastHeard() const {
    if (!isAutomaticStatus_) return BasePrinterPort::lastHeard();
    const auto tookBytes = rawPort().lastTookWrittenBytes();
    std::lock_guard lock(statusMutex_);
    return std::max(lastHeard_, tookBytes);
}

std::shared_ptr<const OrvoPrinterStatus> OrvoLANPrinterPort::getStatusHeardWithin(
    std::chrono::milliseconds quiet, std::int64_t timeout) {
    auto status = getStatus(timeout);
    if (!isAutomaticStatus_) return status;
    {
        std::lock_guard lock(statusMutex_);
        if (std::chrono::steady_clock::now() - lastHeard_ <= quiet) return status;
    }
    // Silence is normal for such a board, but a frozen printer is silent too: only an answer tells them
    // apart. The answer, or any block sent meanwhile, goes through the scan like every other block.
    Log log(this, "getStatus(timeout:)", __LINE__);
    Stopwatch watch;
    watch.start();
    rawPort().write(PrinterStatusCommand::Orvo::automaticStatusRequest(), timeout);
    for (;;) {
        if (auto heard = storeReadBuffer()) return heard;
        if (!rawPort().isConnected()) raiseError(log, tcpPort_->notConnectedError());
        if (elapsedWhole(watch) >= timeout) {
            raiseError(
                log, Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut));
        }
        WaitYield::raiseIfRequested(log);
        rawPort().waitForIncomingBytes(std::chrono::milliseconds(10));
    }
}

std::shared_ptr<const OrvoPrinterStatus> OrvoLANPrinterPort::internalGetStatus(std::int64_t timeout) {
    Log log(this, "getStatus(timeout:)", __LINE__);
    if (isAutomaticStatus_) {
        // A dropped connection must not keep answering with the last status it received; a block that
        // arrived before the drop is news, and goes with the failure.
        if (!rawPort().isConnected()) {
            auto arrived = storeReadBuffer();
            const Prelix10Error lost = tcpPort_->notConnectedError();
            log.writeIfLogging([&] { return "Error - " + Util::describe(lost); });
            throw StatusReadOnLostConnection(lost, std::move(arrived));
        }
        storeReadBuffer();
        auto status = automaticStatus();
        if (!status) raiseUnexpectedState(log, 62);
        return status;
    }
    if (!isGetStatusViaTcp9100_) return statusOverStatusPort(timeout);
    return statusOverPrintConnection(timeout, log);
}

// The printer answers status requests in order, and a request whose reader gave way (a monitor's poll that
// made room for a waiting operation) is still answered: its answer comes ahead of the answer to every later
// request, and must not be taken for it. The read counts the status replies owed to earlier requests, passes
// over as many, and takes the next. A reply is waited for no longer than the deadline of the read that asked
// for it: a read whose own reply does not come in its time ends the connection (a lost request would
// otherwise leave every later read one reply short for good), and so does a reply owed by a read that gave
// way, once that read's deadline has passed.
std::shared_ptr<const OrvoPrinterStatus> OrvoLANPrinterPort::statusOverPrintConnection(std::int64_t timeout,
                                                                                       const Log& log) {
    Stopwatch watch;
    watch.start();
    const auto deadline = statusReplyDeadline(timeout);
    // What has arrived so far is taken out of the way (bounded like a clear of the buffer), its replies
    // keeping their extension data and paying what they answer. A status given after every earlier request
    // was answered that arrives from here on is the printer's last word should the connection be gone.
    freshStatus_.reset();
    for (int pass = 0; pass < 64; ++pass) {
        storeReadBuffer();
        if (rawPort().readOnceUnconsumed(1).empty()) break;
    }
    if (statusReplyOverdue() && rawPort().isConnected()) giveUpOverdueStatusReply(log);
    answeredStatus_.reset();
    try {
        rawPort().write(PrinterStatusCommand::Orvo::automaticStatusRequest(), timeout - elapsedWhole(watch));
    } catch (const Prelix10Error& failure) {
        if (rawPort().isConnected()) throw;
        throw StatusReadOnLostConnection(failure, freshStatus_);
    }
    oweStatusReply(deadline);
    auto written = std::chrono::steady_clock::now();
    for (;;) {
        // Taken before the read: a reply that arrived before the printer closed the connection still counts.
        const bool connected = rawPort().isConnected();
        storeReadBuffer();
        if (statusRepliesOwed() == 0 && answeredStatus_) {
            noteStatusReplyTime(std::chrono::steady_clock::now() - written);
            return answeredStatus_;
        }
        // A printer still taking a long job it reads slowly has not read the request queued behind it: its
        // reply is waited for from the last bytes it took, within the read's own timeout.
        if (const auto took = rawPort().lastTookWrittenBytes(); took > written) {
            printerTookWrittenBytesAt(took);
            written = took;
        }
        if (!connected) {
            // The newest status the printer gave after answering every status request before this one
            // (a block it sent by itself, say) goes with the failure: a stale reply never does.
            const Prelix10Error failure(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed);
            log.writeIfLogging([&] { return "Error - " + Util::describe(failure); });
            throw StatusReadOnLostConnection(failure, freshStatus_);
        }
        if (elapsedWhole(watch) >= timeout ||
            std::chrono::steady_clock::now() - written >= kLongestStatusReplyWait())
            statusReadTimedOut(log, written);
        // Behind a reply owed past its read's deadline, no later status can be told for whose it is.
        if (statusReplyOverdue()) giveUpOverdueStatusReply(log);
        if (WaitYield::requested()) {
            // Given way, this read's own reply stays owed, for as long as the printer takes to answer.
            statusReadGaveWay();
            WaitYield::giveWay(log);
        }
        rawPort().waitForIncomingBytes(std::chrono::milliseconds(10));
    }
}

std::shared_ptr<const OrvoPrinterStatus> OrvoLANPrinterPort::statusOverStatusPort(std::int64_t timeout) {
    Log log(this, "getStatus(timeout:)", __LINE__);
    Stopwatch watch;
    watch.start();
    OrvoASBPrinterStatusNonStrictParser parser(emulation(), PrinterStatusCommand::Port9101::statusRequest());
    PortUtil::retrieveOverStatusPort(*tcpPort_, parser, watch, timeout, log, &statusPortPace_);
    if (!parser.status()) raiseUnexpectedState(log, 117);
    try {
        rawPort().write(PrinterStatusCommand::Port9101::endOfStatusExchange(), timeout - elapsedWhole(watch));
    } catch (const Prelix10Error& failure) {
        // The operation fails as before; the status in hand goes with the failure.
        throw StatusReadOnLostConnection(failure, parser.status());
    }
    return parser.status();
}

std::shared_ptr<const OrvoPrinterStatus> OrvoLANPrinterPort::storeReadBuffer() {
    std::shared_ptr<const OrvoPrinterStatus> newest;
    // Bounded drain: at most a full buffer's worth per call, so a flooding printer cannot hold the caller.
    for (int pass = 0; pass < 64; ++pass) {
        ByteBlock piece = rawPort().readOnce(1024);
        if (piece.empty()) break;
        allResponsesCache_.append(piece);
    }
    const ByteBlock buffer = allResponsesCache_.read(allResponsesCache_.unreadCount());
    OrvoASBPrinterStatusNonStrictParser parser(emulation());
    const ByteView all(buffer);
    std::size_t position = 0;  // candidate frame start; everything before it is taken or noise
    while (position < all.size()) {
        const CommandParserResult result = parser.parseFrame(all.subspan(position));
        if (result.state == CommandParserState::invalid) {
            ++position;  // a position that fails the frame test can never start a frame
            continue;
        }
        if (result.state == CommandParserState::needMoreData) break;
        newest = parser.status();
        // Blocks come in the order the printer sent them: the first to show the counter moved, once the job's
        // marker was written, tells of its count (the begin check had seen the counter cleared by then).
        if (isAutomaticStatus_) jobStatusSeen(*newest);
        takeBlock(*newest);
        const bool answersStatusRequest = !parser.extensionData() || parser.extensionData()->empty();
        if (answersStatusRequest && statusRepliesOwed() > 0) {
            payStatusReply();
            if (statusRepliesOwed() == 0) answeredStatus_ = newest;
        }
        // Sent once every status request written so far was answered: the printer's word after all of them.
        if (statusRepliesOwed() == 0) freshStatus_ = newest;
        {
            std::lock_guard lock(statusMutex_);
            automaticStatus_ = newest;
            lastHeard_ = std::chrono::steady_clock::now();
        }
        if (parser.extensionData() && !parser.extensionData()->empty())
            extensionDataCache_.append(*parser.extensionData());
        position += static_cast<std::size_t>(result.upperIndex) + 1;
    }
    // Noise in front of the first possible frame start is dropped with the frames taken.
    const std::size_t drop = std::min(position, all.size());
    if (drop > 0) allResponsesCache_.remove(0, static_cast<int>(drop) - 1);
    return newest;
}

bool OrvoLANPrinterPort::answeredStatusRequestsBut(int newest) {
    if (isAutomaticStatus_ || isGetStatusViaTcp9100_) return true;
    if (rawPort().isConnected()) storeReadBuffer();
    return statusRepliesOwed() <= newest;
}

std::shared_ptr<const OrvoPrinterStatus> OrvoLANPrinterPort::statusAnsweredOnPrintConnectionBut(int newest) {
    if (isAutomaticStatus_ || isGetStatusViaTcp9100_) return nullptr;
    if (!answeredStatusRequestsBut(newest)) return nullptr;
    // Blocks come in the order the printer gave them: the newest came after the answer that paid the count.
    return automaticStatus();
}

void OrvoLANPrinterPort::takeBlock(const OrvoPrinterStatus& status) {
    ++blocksTaken_;
    if (!status.hasError()) {
        errorRunFrom_.reset();
    } else if (!errorRunFrom_) {
        errorRunFrom_ = blocksTaken_;
    }
}

bool OrvoLANPrinterPort::errorStands() {
    if (!isAutomaticStatus_) return BasePrinterPort::errorStands();
    // A block that came after a request written once the error's first block had arrived: the printer gave
    // it after reading everything written before that request.
    return errorRunFrom_ && askedAfter_ && *askedAfter_ >= *errorRunFrom_ && blocksTaken_ > *askedAfter_;
}

void OrvoLANPrinterPort::askAgainAboutError(std::int64_t timeout) {
    if (!isAutomaticStatus_ || !errorRunFrom_) return;
    const auto now = std::chrono::steady_clock::now();
    const bool asked = askedAfter_ && *askedAfter_ >= *errorRunFrom_;
    if (asked && (blocksTaken_ > *askedAfter_ || now - askedAt_ < kAskAgainAfter)) return;
    rawPort().write(PrinterStatusCommand::Orvo::automaticStatusRequest(), timeout);
    // Asked again, the first request still bounds the blocks that decide: any block after it came after the
    // printer read what was written before it.
    if (!asked) askedAfter_ = blocksTaken_;
    askedAt_ = now;
}

void OrvoLANPrinterPort::jobEndWritten() {
    // What has arrived so far was sent before the marker could be counted: it is taken first.
    if (isAutomaticStatus_) storeReadBuffer();
    BasePrinterPort::jobEndWritten();
}

bool OrvoLANPrinterPort::owesJobCount() {
    if (isAutomaticStatus_ && BasePrinterPort::owesJobCount() && rawPort().isConnected()) storeReadBuffer();
    return BasePrinterPort::owesJobCount();
}

ByteBlock OrvoLANPrinterPort::internalReadOnce(std::int64_t size) {
    storeReadBuffer();
    return extensionDataCache_.take(static_cast<int>(std::clamp<std::int64_t>(size, 0, 65535)));
}

ByteBlock OrvoLANPrinterPort::internalReadOnce(ByteRange range) {
    storeReadBuffer();
    if (range.lower < 0 || range.upper < range.lower || range.upper >= extensionDataCache_.unreadCount())
        return {};
    ByteBlock bytes = extensionDataCache_.read(static_cast<int>(range.lower), static_cast<int>(range.upper));
    extensionDataCache_.remove(static_cast<int>(range.lower), static_cast<int>(range.upper));
    return bytes;
}

ByteBlock OrvoLANPrinterPort::internalReadOnceUnconsumed(std::int64_t size) {
    storeReadBuffer();
    return extensionDataCache_.read(static_cast<int>(std::clamp<std::int64_t>(size, 0, 65535)));
}

void OrvoLANPrinterPort::internalClose() {
    // The count still owed stays owed: the printer keeps the job whatever becomes of the connection.
    blocksTaken_ = 0;
    errorRunFrom_.reset();
    askedAfter_.reset();
    answeredStatus_.reset();
    freshStatus_.reset();
    allResponsesCache_.clear();
    extensionDataCache_.clear();
    rawPort().close();
}

}  // namespace Prelix10
