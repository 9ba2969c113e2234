#include "prelix10/transport/PortUtil.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/transport/NetworkPort.hpp"
#include "prelix10/transport/NetworkPortSettings.hpp"
#include "prelix10/transport/PollingSleep.hpp"
#include "prelix10/transport/WaitYield.hpp"

namespace Prelix10 {

namespace {

constexpr std::int64_t kPeekSize = 65535;
const char* const kMethod = "retrieveInformationImpl(port:parser:timeout:isWrite:)";

template <typename Port>
void exchange(Port& port, CommandParser& parser, std::int64_t timeout, bool isWrite) {
    Log log(static_cast<const void*>(&port), "PortUtil", kMethod, __LINE__);
    Stopwatch watch;
    watch.start();
    auto elapsed = [&] { return static_cast<std::int64_t>(watch.elapsedMilliseconds()); };
    if (isWrite) port.write(parser.requestCommands(), timeout - elapsed());
    for (;;) {
        const bool connected = port.isConnected();
        const ByteBlock peeked = port.readOnceUnconsumed(kPeekSize);
        if (!peeked.empty()) {
            const CommandParserResult result = parser.parse(peeked);
            if (result.state == CommandParserState::complete) {
                // The parser's range comes from device bytes: it must lie inside what was handed in.
                const auto count = static_cast<std::int64_t>(peeked.size());
                if (result.lowerIndex < 0 || result.upperIndex < result.lowerIndex ||
                    result.upperIndex >= count) {
                    raiseError(log, Prelix10Error(Prelix10ErrorKind::badResponse,
                                                  Prelix10ErrorMessage::badResponseFromDevice));
                }
                port.readOnce(ByteRange{result.lowerIndex, result.upperIndex});
                return;
            }
            if (result.state == CommandParserState::invalid) {
                // The rejected bytes go with the error. Left in the buffer they would stay in front of every
                // later reply, and a parser that reads from the start of the buffer would reject each of
                // those too: one bad reply would fail every later exchange on this port until it is closed.
                port.readOnce(static_cast<std::int64_t>(peeked.size()));
                raiseError(log, Prelix10Error(Prelix10ErrorKind::badResponse,
                                              Prelix10ErrorMessage::badResponseFromDevice));
            }
        }
        // A reply that arrived before the device closed the connection is still used above.
        if (!connected) {
            raiseError(log,
                       Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed));
        }
        if (elapsed() >= timeout) {
            raiseError(
                log, Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut));
        }
        WaitYield::raiseIfRequested(log);
        port.waitForIncomingBytes(std::chrono::milliseconds(10));
    }
}

}  // namespace

void PortUtil::retrieveInformationImpl(RawPort& port, CommandParser& parser, std::int64_t timeout,
                                       bool isWrite) {
    exchange(port, parser, timeout, isWrite);
}

void PortUtil::retrieveInformationImpl(PrinterPort& port, CommandParser& parser, std::int64_t timeout,
                                       bool isWrite) {
    exchange(port, parser, timeout, isWrite);
}

void PortUtil::retrieveInformationImpl(ReplySource& source, CommandParser& parser, std::int64_t timeout,
                                       bool isWrite) {
    exchange(source, parser, timeout, isWrite);
}

namespace {

// A status port connection whose request went: each carries one request, so any reply on it answers that
// request, never a later one.
struct StatusPortAsking {
    std::unique_ptr<TCPPort> port;
    std::chrono::steady_clock::time_point asked;
};

// At most this many status port connections wait for their replies at once (a printer silent for long is
// asked again on a new one, the oldest closed).
constexpr std::size_t kMostStatusPortAskings = 4;
// A printer answers its status port within this much, or twice the time it took for its last answer.
constexpr std::chrono::milliseconds kLeastStatusPortAnswerWait{1000};

enum class Taken { nothing, reply, closed, rejected };

// Takes the parser's reply from one status port connection, if it holds one. A reply the parser rejects, or
// whose range does not lie in what arrived, is rejected: that connection answers no more.
Taken takeReply(TCPPort& port, CommandParser& parser) {
    const bool connected = port.isConnected();
    const ByteBlock peeked = port.readOnceUnconsumed(kPeekSize);
    if (!peeked.empty()) {
        const CommandParserResult result = parser.parse(peeked);
        if (result.state == CommandParserState::complete) {
            // The parser's range comes from device bytes: it must lie inside what was handed in.
            const auto count = static_cast<std::int64_t>(peeked.size());
            if (result.lowerIndex < 0 || result.upperIndex < result.lowerIndex || result.upperIndex >= count)
                return Taken::rejected;
            port.readOnce(ByteRange{result.lowerIndex, result.upperIndex});
            return Taken::reply;
        }
        if (result.state == CommandParserState::invalid) return Taken::rejected;
    }
    // A reply that arrived before the printer closed the connection is still used above.
    return connected ? Taken::nothing : Taken::closed;
}

}  // namespace

void PortUtil::retrieveOverStatusPort(const TCPPort& dataPort, CommandParser& parser, const Stopwatch& watch,
                                      std::int64_t timeout, const Log& log, StatusPortPace* pace) {
    const auto elapsed = [&] { return static_cast<std::int64_t>(watch.elapsedMilliseconds()); };
    const std::uint16_t statusPortNumber = NetworkPortSettings::ports().status;
    // A request the printer lost is asked again on a new connection once the printer has had the time it
    // takes to answer (never longer than a status reply ever takes): a lost request costs that time, not the
    // read's. The connections asked before stay open meanwhile, so a printer slower than that still answers
    // on them, and whichever reply comes first is the read's: each was asked after the read began.
    using Clock = std::chrono::steady_clock;
    const Clock::duration askAgainAfter =
        std::min<Clock::duration>(std::max<Clock::duration>(kLeastStatusPortAnswerWait,
                                                            pace ? 2 * pace->lastAnswer : Clock::duration{}),
                                  BasePrinterPort::kLongestStatusReplyWait());
    std::vector<StatusPortAsking> asking;
    const auto closeAll = [&] {
        for (auto& each : asking) each.port->close();
        asking.clear();
    };
    // What the last attempt met: a wait that gives way between attempts tells it.
    std::optional<Prelix10Error> lastFailure;
    std::optional<Clock::time_point> retryAt;
    try {
        for (;;) {
            if (lastFailure)
                WaitYield::raiseIfRequested(log, *lastFailure);
            else
                WaitYield::raiseIfRequested(log);
            for (auto it = asking.begin(); it != asking.end();) {
                const Taken taken = takeReply(*it->port, parser);
                if (taken == Taken::reply) {
                    if (pace) pace->lastAnswer = Clock::now() - it->asked;
                    closeAll();
                    return;
                }
                if (taken == Taken::nothing) {
                    ++it;
                    continue;
                }
                // Closed by the printer without a reply, or a reply that could not be read: as a failed
                // attempt, asked again a moment later.
                it->port->close();
                it = asking.erase(it);
                lastFailure =
                    taken == Taken::closed
                        ? Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed)
                        : Prelix10Error(Prelix10ErrorKind::badResponse,
                                        Prelix10ErrorMessage::badResponseFromDevice);
                if (asking.empty()) retryAt = Clock::now() + std::chrono::milliseconds(100);
            }
            // A status port that fails while the print connection has ended belongs to a printer that is gone
            // (killed, restarting): it refuses as one held by another host does, and retrying it would hide
            // that end behind the wrong error. One that still answers is read (a job is waited for to the
            // end, whatever became of the connection that carried it).
            if (lastFailure && asking.empty() && !dataPort.isConnected())
                raiseError(log, dataPort.notConnectedError());
            const std::int64_t left = timeout - elapsed();
            if (left <= 0) {
                raiseError(log, !asking.empty() || !lastFailure
                                    ? Prelix10Error(Prelix10ErrorKind::communication,
                                                    Prelix10ErrorMessage::requestTimedOut)
                                    : *lastFailure);
            }
            const auto now = Clock::now();
            const bool askNow =
                asking.empty() ? !retryAt || now >= *retryAt : now - asking.back().asked >= askAgainAfter;
            if (!askNow) {
                if (!asking.empty()) {
                    asking.back().port->waitForIncomingBytes(std::chrono::milliseconds(10));
                } else {
                    // The pause between attempts never runs past the deadline.
                    PollingSleep::sleepFor(std::chrono::milliseconds(std::min<std::int64_t>(
                        {10, left, std::chrono::ceil<std::chrono::milliseconds>(*retryAt - now).count()})));
                }
                continue;
            }
            if (asking.size() >= kMostStatusPortAskings) {
                asking.front().port->close();
                asking.erase(asking.begin());
            }
            auto statusPort = std::make_unique<TCPPort>(dataPort.identifier(), statusPortNumber);
            statusPort->setNicInformation(dataPort.nicInformation());
            // Refusals are retried here, so that the print connection is looked at between the attempts.
            statusPort->setRetriesRefusal(false);
            try {
                // While earlier connections wait for their replies, a connect takes no longer than they are
                // given before asking again, so that their replies are read meanwhile.
                const std::int64_t connectTime =
                    asking.empty()
                        ? left
                        : std::min<std::int64_t>(
                              left, std::chrono::ceil<std::chrono::milliseconds>(askAgainAfter).count());
                statusPort->open(connectTime);
                statusPort->write(parser.requestCommands(), timeout - elapsed());
                asking.push_back({std::move(statusPort), Clock::now()});
                retryAt.reset();
            } catch (const WaitYielded&) {
                statusPort->close();
                throw;
            } catch (const Prelix10Error& caught) {
                statusPort->close();
                // The status port was given the printer's address, so an attempt that finds nothing only had
                // no time left to connect: the status did not come in time (not a printer that is gone).
                const Prelix10Error error = caught.kind() == Prelix10ErrorKind::notFound
                                                ? Prelix10Error(Prelix10ErrorKind::communication,
                                                                Prelix10ErrorMessage::requestTimedOut)
                                                : caught;
                if (asking.empty() && !dataPort.isConnected()) raiseError(log, dataPort.notConnectedError());
                // A wait that gave way (inside the open it reaches here as a plain error) is no failed
                // attempt; one that gives way after a failed attempt tells what it met.
                WaitYield::raiseIfRequested(log, error);
                // An attempt that ran out of time finding the printer (its network check or lookup outlasting
                // what was left) learnt nothing of the port: the attempt before it still tells the cause.
                if (lastFailure && elapsed() >= timeout && caught.kind() == Prelix10ErrorKind::notFound)
                    raiseError(log, *lastFailure);
                lastFailure = error;
                // The attempt's own error tells why the status could not be read (a refusal: the port is held
                // by another host). No attempt is made once the time is spent: one with nothing left would
                // only find nothing, and replace that cause with "Device not found.".
                if (asking.empty()) {
                    if (timeout - elapsed() <= 0) raiseError(log, error);
                    retryAt = Clock::now() + std::chrono::milliseconds(100);
                }
            }
        }
    } catch (...) {
        closeAll();
        throw;
    }
}

}  // namespace Prelix10
