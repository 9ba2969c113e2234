#include "prelix10/control/OrvoPrinterControl.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/protocol/OrvoConfigReplyParsers.hpp"
#include "prelix10/protocol/OrvoReplyFrame.hpp"
#include "prelix10/protocol/PrinterStatusCommand.hpp"
#include "prelix10/protocol/SpoolCommand.hpp"
#include "prelix10/protocol/SpoolReplyParsers.hpp"
#include "prelix10/protocol/WrittenBytesLog.hpp"
#include "prelix10/transport/OrvoAutomaticStatus.hpp"
#include "prelix10/transport/PollingSleep.hpp"

namespace Prelix10 {

namespace {

struct Budget {
    explicit Budget(std::int64_t t) : timeout(t) { watch.start(); }
    std::int64_t elapsed() const { return static_cast<std::int64_t>(watch.elapsedMilliseconds()); }
    std::int64_t remaining() const { return timeout - elapsed(); }
    bool passed() const { return elapsed() >= timeout; }
    // Whether a read given the rest of the budget that failed with `failure` spent it. On a connection still
    // up, a read that timed out had all the time there was, by its own count: it counts whole milliseconds
    // from its own start and rounds what is left of its wait down to whole ones, so it may end within the
    // budget's last millisecond, before the budget's own count has passed.
    bool spentBy(const Prelix10Error& failure, bool connected) const {
        return passed() || (connected && failure.message() == ErrorMessages::description(
                                                                  Prelix10ErrorMessage::requestTimedOut));
    }
    std::int64_t timeout;
    Stopwatch watch;
};

// The pause of one status poll runs its full length. Waking on arriving bytes would end it on the reply to
// the request this cycle has just written (or on any block a chatty board sends), and the printer would be
// asked for its status at network round-trip speed instead of once per pause.
void pause(std::chrono::milliseconds duration) {
    PollingSleep::sleepFor(duration);
}

// A status read that heard nothing from the printer this long did not fail for want of time: a printer that
// answers answers far sooner.
constexpr std::chrono::milliseconds kStatusSilence{1000};

Prelix10Error deviceHasError(const std::shared_ptr<const OrvoPrinterStatus>& status) {
    return Prelix10Error(Prelix10ErrorKind::unprintable, Prelix10ErrorMessage::deviceHasError,
                         Prelix10ErrorCode::deviceHasError, status);
}

}  // namespace

ByteBlock OrvoPrinterControl::beginPreamble() {
    return {0x1B, 0x2A, 0x72, 0x42, 0x1B, 0x1D, 0x03, 0x04, 0x00,
            0x00, 0x1B, 0x1E, 0x45, 0x00, 0x1B, 0x06, 0x01};
}

ByteBlock OrvoPrinterControl::endOfJobMarker() {
    return {0x17, 0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
}

bool OrvoPrinterControl::isReadyForJob(const OrvoPrinterStatus& status) {
    const auto& d = *status.detailInternal();
    return d.etbCounter() == 0 && !d.paperPresent().value_or(false) &&
           d.externalDevice12Ready().value_or(true) && d.externalDevice34Ready().value_or(true);
}

void OrvoPrinterControl::beginCheck(PrinterPort& port, std::int64_t timeout) {
    Log log(this, "beginCheck(port:timeout:)", __LINE__);
    Budget budget(timeout);
    // A job ended earlier (on this connection, or on one the library or the application ended since) that
    // the printer has not yet been seen to count is counted first: the printer takes the jobs in order, and
    // a status that comes before that count (the counter cleared by the earlier job's preamble) is no sign
    // of a printer ready for this one, nor its count a sign of this job printed. Only the printer tells: it
    // is asked at each pass (a board that sends its status by itself only when something changes would
    // otherwise say nothing more), and its answer, given after it read the earlier job's marker, shows the
    // counter moved once the job is printed. Nothing is written meanwhile; a print whose time runs out here
    // sent nothing. A count owed past the owed answers' lifetime is given up with the connection.
    const Prelix10Error earlierJobUncounted(Prelix10ErrorKind::unprintable,
                                            Prelix10ErrorMessage::printTimedOut,
                                            Prelix10ErrorCode::printingTimeout);
    while (port.owesJobCount()) {
        if (port.jobCountGivenUp()) {
            log.writeIfLogging("Job count owed never came: the connection is ended");
            port.endConnection();
            raiseError(log, port.endedByLibrary().value_or(
                                Prelix10Error(Prelix10ErrorKind::communication, "Connection lost.")));
        }
        std::shared_ptr<const OrvoPrinterStatus> status;
        try {
            status = port.getStatusHeardWithin(std::chrono::milliseconds(0), budget.remaining());
        } catch (const Prelix10Error& failure) {
            // The time went on the earlier job: that is what the print ran out of, not the printer's answer.
            if (budget.spentBy(failure, port.isConnected())) {
                log.writeIfLogging("The count of an earlier job had not come when the time ran out");
                raiseError(log, earlierJobUncounted);
            }
            raiseError(log, failure);
        }
        if (!port.owesJobCount()) break;
        if (status->hasError()) raiseError(log, deviceHasError(status));
        if (budget.passed()) {
            log.writeIfLogging("The count of an earlier job had not come when the time ran out");
            raiseError(log, earlierJobUncounted);
        }
        // The ready loop's pace: over the status port each read is a connection of its own.
        pause(std::chrono::milliseconds(std::clamp<std::int64_t>(budget.remaining(), 1, 100)));
    }
    std::shared_ptr<const OrvoPrinterStatus> last = port.getStatus(budget.remaining());
    if (last->hasError()) raiseError(log, deviceHasError(last));
    // From here the printer is asked: when it says nothing at all until the time runs out (frozen), the
    // check fails as a status read that was not answered, whatever the last status it gave showed.
    const auto asked = std::chrono::steady_clock::now();
    port.write(beginPreamble(), budget.remaining());
    // The preamble ends with a status request: its answer (the first status after the counter is cleared)
    // comes ahead of the next status read's own, which passes over it.
    port.statusRequestWritten();
    // A status counts for this job only once the printer has read its preamble: a status given before (the
    // counter still showing what it was, a stalled print connection holding the preamble) may turn into
    // another job's count, which the end check would take for this one's.
    // Where the status is read over another connection, the printer's answers on the print connection, once
    // its preamble's has come, are statuses it gave after reading the preamble, and tell as much.
    int requestsAfterPreamble = 0;
    auto readyOnPrintConnection = [&] {
        const auto answered = port.statusAnsweredOnPrintConnectionBut(requestsAfterPreamble);
        return answered && !answered->hasError() && isReadyForJob(*answered);
    };
    // Waits up to `length` for the printer's answers on the print connection to show it ready, and tells
    // whether they did. It wakes on the bytes that arrive there and looks at what they tell; nothing else
    // ends it early (answers that show the printer not ready, other bytes), so the printer is still asked
    // once a pause. Where the port reads no status on the print connection it is the pause alone.
    auto waitForReadyOnPrintConnection = [&](std::chrono::milliseconds length) {
        const auto end = std::chrono::steady_clock::now() + length;
        for (;;) {
            if (readyOnPrintConnection()) return true;
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            port.waitForIncomingBytes(left);
        }
    };
    // When the status read under way began: one that heard nothing from the printer for a second and more
    // is a status that did not come, not a printer that did not become ready.
    auto readFrom = asked;
    try {
        for (;;) {
            const bool preambleRead = port.answeredStatusRequestsBut(requestsAfterPreamble);
            readFrom = std::chrono::steady_clock::now();
            last = port.getStatus(budget.remaining());
            if (last->hasError()) throw deviceHasError(last);
            // Ready wins over the deadline: a ready status read late still starts the job.
            if (preambleRead && isReadyForJob(*last)) break;
            if (readyOnPrintConnection()) break;
            if (isReadyForJob(*last)) {
                // Ready, as far as a status that may predate the preamble tells: the preamble's answer, on
                // its way on the print connection, decides.
                if (waitForReadyOnPrintConnection(
                        std::chrono::milliseconds(std::clamp<std::int64_t>(budget.remaining(), 1, 100))))
                    break;
            }
            port.write(PrinterStatusCommand::Orvo::automaticStatusRequest(), budget.remaining());
            port.statusRequestWritten();
            ++requestsAfterPreamble;
            if (budget.passed())
                throw Prelix10Error(Prelix10ErrorKind::unprintable, Prelix10ErrorMessage::initializeFailed);
            // The cycle's pause. A status read over another connection may have been answered before the
            // printer read the preamble (the counter still showing the last job): the preamble's answer, or
            // the answer to the request just written, tells it ready as soon as it comes, and the job starts
            // then rather than after the pause and another read.
            if (waitForReadyOnPrintConnection(std::chrono::milliseconds(100))) break;
        }
    } catch (const Prelix10Error& failure) {
        if (!budget.passed()) raiseError(log, failure);
        // A printer that sends its status by itself gives its last one at every read: nothing came. A status
        // read that timed out having heard nothing for a second and more (a printer that answers takes far
        // less) tells the same: the status did not come. Either is no sign of paper or cover.
        const bool statusNeverCame =
            failure.message() == ErrorMessages::description(Prelix10ErrorMessage::requestTimedOut) &&
            port.lastHeard() < readFrom && std::chrono::steady_clock::now() - readFrom >= kStatusSilence;
        if (port.lastHeard() < asked || statusNeverCame) {
            raiseError(
                log, Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut));
        }
        const bool holdingPaper = last->detailInternal()->paperPresent().value_or(false);
        raiseError(log, holdingPaper ? Prelix10Error(Prelix10ErrorKind::unprintable,
                                                     Prelix10ErrorMessage::printerIsHoldingPaper,
                                                     Prelix10ErrorCode::printerHoldingPaper, last)
                                     : Prelix10Error(Prelix10ErrorKind::unprintable,
                                                     Prelix10ErrorMessage::initializeFailed,
                                                     Prelix10ErrorCode::none, last));
    }
    port.write(readyCommand(), budget.remaining());
}

void OrvoPrinterControl::endCheck(PrinterPort& port, std::int64_t timeout) {
    Log log(this, "endCheck(port:timeout:)", __LINE__);
    Budget budget(timeout);
    const Prelix10Error timedOut(Prelix10ErrorKind::unprintable, Prelix10ErrorMessage::printTimedOut,
                                 Prelix10ErrorCode::printingTimeout);
    // Every byte of the job has been written: a print connection lost before the printer reported it printed
    // leaves the outcome unknown, and says so. Never "Write failed." (no write failed), "Not opened." or
    // "Open failed.", which an application would take for a job that never reached the printer.
    const Prelix10Error lostConnection(Prelix10ErrorKind::communication,
                                       Prelix10ErrorMessage::connectionLostWhileWaitingForPrint);
    // The job is owed its count from here: the marker may reach the printer even when its write fails.
    port.jobEndWritten();
    try {
        port.write(endOfJobMarker(), budget.remaining());
    } catch (const Prelix10Error&) {
        // The job went whole; the marker behind it did not (the connection failed, maybe before this side
        // has seen it end).
        raiseError(log, budget.passed() ? timedOut : lostConnection);
    }
    // Once the print connection is lost, a printer whose status still comes (over the status port) is
    // waited for as before: a long job is counted only when it is printed, whatever became of the
    // connection that carried it.
    bool lost = false;
    for (;;) {
        std::shared_ptr<const OrvoPrinterStatus> status;
        try {
            status = port.getStatus(budget.remaining());
        } catch (const StatusReadOnLostConnection& failure) {
            // The printer answered, or spoke last, before the print connection went: a job it reports
            // printed is printed, and one it has not yet counted may still be, while the status can be read.
            lost = true;
            status = failure.readStatus();
            if (!status) raiseError(log, lostConnection);
            port.jobStatusSeen(*status);
        } catch (const Prelix10Error& failure) {
            // A read that ran out of the print's time ends the connection too (its reply is owed to nobody):
            // the time is what ran out.
            if (!lost && budget.passed() && port.endedByLibrary()) raiseError(log, timedOut);
            if (lost || !port.isConnected()) raiseError(log, lostConnection);
            // A read that timed out leaving its reply owed (it had less time than the printer takes to
            // answer) had the rest of the print's time: that is what ran out, never "Request timed out.".
            raiseError(log, budget.spentBy(failure, port.isConnected()) ? timedOut : failure);
        }
        lost = lost || !port.isConnected();
        // The counter first: a job the printer has counted is printed, whatever else the same status shows
        // (a cover opened or paper run out just after it). Then an error, then the deadline.
        // Only a status given after the marker, which the port has seen pay the job's count, tells of it.
        if (status->detailInternal()->etbCounter() == 1 && !port.owesJobCount()) return;
        // An error the printer may have given before it read the job (a board that sends its status by
        // itself, a cover since closed) ends the job only once the printer, asked again, still shows it;
        // until then the job goes on as the printer's later word tells. With the connection gone, nothing
        // more can tell.
        if (status->hasError()) {
            if (port.errorStands()) raiseError(log, deviceHasError(status));
            if (lost) raiseError(log, lostConnection);
            try {
                port.askAgainAboutError(budget.remaining());
            } catch (const Prelix10Error&) {
                raiseError(log, budget.passed() ? timedOut : lostConnection);
            }
        }
        if (budget.passed()) raiseError(log, timedOut);
        pause(std::chrono::milliseconds(isSpoolPrintSupported() ? 200 : 100));
    }
}

void OrvoPrinterControl::disableAutomaticStatus(PrinterPort& port, std::int64_t timeout) {
    OrvoAutomaticStatus::disable(port, timeout);
}

}  // namespace Prelix10

namespace Prelix10 {

namespace {

constexpr std::int64_t kReadSize = 1024;

Prelix10Error argumentOutOfRange() {
    return Prelix10Error(Prelix10ErrorKind::argument,
                         Prelix10ErrorMessage::specifiedArgumentValueIsOutOfSpecification);
}

Prelix10Error badResponse(Prelix10ErrorKind kind = Prelix10ErrorKind::badResponse) {
    return Prelix10Error(kind, Prelix10ErrorMessage::badResponseFromDevice);
}

Prelix10Error unknownError() {
    return Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
}

}  // namespace

std::size_t OrvoPrinterControl::characterCount(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) return static_cast<std::size_t>(unicode.countChar32());
    breaks->setText(unicode);
    std::size_t count = 0;
    for (std::int32_t position = breaks->next(); position != icu::BreakIterator::DONE;
         position = breaks->next())
        ++count;
    return count;
}

// Nothing in a reply names its request, and the printer answers its requests in order: an exchange that ends
// without its answer (timed out, say) leaves that answer owed by the connection, and it arrives later, ahead
// of the answers to the requests behind it. The port sets the owed answers aside as they come, for every
// reader of the connection, so the next exchange writes its request at once and reads its own answer after
// them, within its own budget. Ending the connection instead would cost a new connection (and over Bluetooth,
// a new session) after every late answer, and the printer object would have to be opened again beneath its
// user. An answer that began to arrive is no longer owed, even when cut short or announcing more than it
// carries: what there is of it is noise once the next request is written, so it never swallows the next
// answer.
void OrvoPrinterControl::exchange(const Log& log, CommandParser& parser, std::int64_t timeout,
                                  bool* requestWritten, const std::function<bool()>& doubtful) {
    Budget budget(timeout);
    const ByteBlock request = parser.requestCommands();
    // Whatever is left in the port answers none of these requests; answers still owed stay.
    port().clearReadBuffer();
    // An answer still owed comes ahead of this request's: should this one time out, the stream can no
    // longer be paired (this request's answer may have been taken for the owed one, and the next request's
    // would be taken for this one), and the connection ends.
    const bool behindOwedAnswer = port().owesReplies();
    ByteBlock reply;
    bool answered = false;
    try {
        if (requestWritten) *requestWritten = true;
        port().write(request, budget.remaining());
        for (;;) {
            // Taken before the read: bytes that arrived before the printer closed the connection still count.
            const bool connected = port().isConnected();
            // Only what follows every answer owed before this request.
            const ByteBlock piece = port().readOnce(kReadSize);
            reply.insert(reply.end(), piece.begin(), piece.end());
            const CommandParserResult result = parser.parse(reply);
            if (result.state != CommandParserState::needMoreData) answered = true;
            if (result.state == CommandParserState::complete) {
                const auto frame = OrvoReplyFrame::findFirst(reply);
                const bool repeat = doubtful && frame && frame->whole && doubtful() &&
                                    port().repeatsOwedAnswer(
                                        ByteView(reply).subspan(frame->start, frame->end - frame->start));
                if (!repeat) return;
                log.writeIfLogging("An owed answer repeated: the request's own is read after it");
                reply.erase(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(frame->end));
                answered = false;
                continue;
            }
            if (result.state == CommandParserState::invalid) raiseError(log, badResponse());
            // No reply can come over a dropped connection; waiting out the budget would only hide that.
            if (!connected) {
                raiseError(log,
                           Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed));
            }
            if (budget.passed()) {
                if (behindOwedAnswer) {
                    log.writeIfLogging("Timed out behind an owed answer: the connection is ended");
                    port().endConnection();
                }
                raiseError(log, Prelix10Error(Prelix10ErrorKind::communication,
                                              Prelix10ErrorMessage::requestTimedOut));
            }
            // The full pause each cycle: the request is written once, so nothing here is re-sent faster.
            PollingSleep::sleepFor(std::chrono::milliseconds(10));
        }
    } catch (...) {
        // Its answer (a request cut short included, which the printer may still take whole) is owed.
        if (!answered && !OrvoReplyFrame::answerBegins(request, reply) && port().isConnected())
            port().oweReply(request, std::move(reply));
        throw;
    }
}

std::int64_t OrvoPrinterControl::printSpool(const ByteBlock& data,
                                            const OrvoSpoolJobSettings& orvoSpoolJobSettings,
                                            const OrvoSpoolJobSettingsAdditionalInfo& additionalInfo,
                                            std::int64_t timeout) {
    Log log(this, "printSpool(data:orvoSpoolJobSettings:additionalInfo:timeout:)", __LINE__);
    // The job travels inside the request: once that is handed to the port the spooler may have taken it,
    // until its answer says it did not.
    bool requestWritten = false;
    bool refused = false;
    try {
        checkAvailableSpoolPrint();
        ByteBlock request;
        try {
            request = SpoolCommand::Kestrin::printSpool(data, orvoSpoolJobSettings, additionalInfo);
        } catch (const Prelix10Error& error) {
            raiseError(log, error);
        }
        SpoolPrintParser parser(std::move(request));
        // A refusal is the job's only when it answers this very request.
        exchange(log, parser, timeout, &requestWritten, [&] { return !parser.isAccepted(); });
        if (!parser.isAccepted()) {
            refused = true;
            switch (parser.errorNumber().value_or(-1)) {
                case 3:
                    raiseError(log, Prelix10Error(Prelix10ErrorKind::unprintable,
                                                  Prelix10ErrorMessage::spoolerIsDisabled,
                                                  Prelix10ErrorCode::spoolerIsDisabled));
                case 2:
                    raiseError(log, Prelix10Error(Prelix10ErrorKind::unprintable,
                                                  Prelix10ErrorMessage::spoolerBufferIsNotEnough,
                                                  Prelix10ErrorCode::spoolerBufferIsNotEnough));
                case 1:
                    raiseError(log, badResponse(Prelix10ErrorKind::argument));
                default:
                    raiseError(log, unknownError());
            }
        }
        if (!parser.jobId()) raiseError(log, badResponse());
        return *parser.jobId();
    } catch (...) {
        // currentError() rethrows the unwinding that ends a thread.
        throw currentError().withJobFate(requestWritten && !refused ? PrintJobFate::mayBeOnPaper
                                                                    : PrintJobFate::notSent);
    }
}

OrvoSpoolJobStatus OrvoPrinterControl::getSpoolJobStatus(std::int64_t jobId, std::int64_t timeout) {
    Log log(this, "getSpoolJobStatus(jobId:timeout:)", __LINE__);
    checkAvailableSpoolPrint();
    if (jobId < 0 || jobId > 65535) raiseError(log, argumentOutOfRange());
    SpoolJobStatusParser parser(SpoolCommand::Kestrin::getSpoolJobStatus(jobId));
    exchange(log, parser, timeout);
    if (!parser.isSpoolerEnabled()) {
        raiseError(log,
                   Prelix10Error(Prelix10ErrorKind::invalidOperation, Prelix10ErrorMessage::spoolerIsDisabled,
                                 Prelix10ErrorCode::spoolerIsDisabled));
    }
    if (!parser.jobExists()) {
        raiseError(log, Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::jobIdNotExist,
                                      Prelix10ErrorCode::spoolerJobIdNotExists));
    }
    if (!parser.orvoSpoolJobStatus()) raiseError(log, badResponse());
    // A late answer to an earlier request for another job is no answer to this one.
    if (parser.orvoSpoolJobStatus()->jobId() != jobId) raiseError(log, badResponse());
    return *parser.orvoSpoolJobStatus();
}

std::vector<OrvoSpoolJobStatus> OrvoPrinterControl::getSpoolJobStatusList(std::int64_t size,
                                                                          std::int64_t timeout) {
    Log log(this, "getSpoolJobStatusList(size:timeout:)", __LINE__);
    checkAvailableSpoolPrint();
    if (size < 0 || size > 2000) raiseError(log, argumentOutOfRange());
    SpoolJobStatusListParser parser(SpoolCommand::Kestrin::getSpoolJobStatusList(size));
    exchange(log, parser, timeout);
    if (!parser.isSpoolerEnabled()) {
        raiseError(log,
                   Prelix10Error(Prelix10ErrorKind::invalidOperation, Prelix10ErrorMessage::spoolerIsDisabled,
                                 Prelix10ErrorCode::spoolerIsDisabled));
    }
    return parser.orvoSpoolJobStatusList();
}

OrvoConfigurationSetResult OrvoPrinterControl::setOrvoConfig(const std::string& orvoConfig,
                                                             std::int64_t timeout) {
    Log log(this, "setOrvoConfig(orvoConfig:timeout:)", __LINE__);
    checkAvailableOrvoConfig();
    ByteBlock request;
    try {
        request = OrvoConfigCommand::Orvo::createSetCommand(orvoConfig);
    } catch (const Prelix10Error& error) {
        raiseError(log, error);
    }
    SetOrvoConfigParser parser(std::move(request));
    exchange(log, parser, timeout);
    if (parser.isSuccess()) {
        if (parser.detail() == 0) return OrvoConfigurationSetResult::applied;
        if (parser.detail() == 1) return OrvoConfigurationSetResult::accepted;
        raiseError(log, unknownError());
    }
    switch (parser.detail()) {
        case 5:
            raiseError(log,
                       Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::orvoConfigFormatError,
                                     Prelix10ErrorCode::orvoConfigurationFormatError));
        case 6:
            raiseError(log, Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::jsonFormatError,
                                          Prelix10ErrorCode::jsonFormatError));
        case 7:
            raiseError(log, Prelix10Error(Prelix10ErrorKind::argument,
                                          Prelix10ErrorMessage::orvoConfigParameterError,
                                          Prelix10ErrorCode::orvoConfigurationParameterError));
        case 8:
            raiseError(log, Prelix10Error(Prelix10ErrorKind::argument,
                                          Prelix10ErrorMessage::orvoConfigSpecifiedFileError,
                                          Prelix10ErrorCode::orvoConfigurationSpecifiedFileError));
        case 10:
            raiseError(log,
                       Prelix10Error(Prelix10ErrorKind::authentication, Prelix10ErrorMessage::invalidPassword,
                                     Prelix10ErrorCode::invalidPassword));
        case 11:
            raiseError(log, Prelix10Error(Prelix10ErrorKind::authentication,
                                          Prelix10ErrorMessage::needToChangePassword,
                                          Prelix10ErrorCode::needToChangePassword));
        default:
            raiseError(log, unknownError());
    }
}

std::string OrvoPrinterControl::getOrvoConfig(OrvoConfigArea area, const std::optional<std::string>& password,
                                              std::int64_t timeout) {
    Log log(this, "getOrvoConfig(area:password:timeout:)", __LINE__);
    checkAvailableOrvoConfig();
    if (password && characterCount(*password) >= 32) raiseError(log, argumentOutOfRange());
    // A password the log could not recognise would be logged in hex: no real one is this long.
    if (password && password->size() > WrittenBytesLog::kLongestSecret) raiseError(log, argumentOutOfRange());
    GetOrvoConfigParser parser(OrvoConfigCommand::Orvo::createGetCommand(area, password), area);
    exchange(log, parser, timeout);
    return parser.orvoConfig();
}

}  // namespace Prelix10
