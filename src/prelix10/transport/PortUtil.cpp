#include "prelix10/transport/PortUtil.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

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

void PortUtil::retrieveOverStatusPort(const TCPPort& dataPort, CommandParser& parser, const Stopwatch& watch,
                                      std::int64_t timeout, const Log& log) {
    const auto elapsed = [&] { return static_cast<std::int64_t>(watch.elapsedMilliseconds()); };
    const std::uint16_t statusPortNumber = NetworkPortSettings::ports().status;
    // What the last attempt met: a wait that gives way between attempts tells it.
    std::optional<Prelix10Error> lastFailure;
    for (;;) {
        if (lastFailure)
            WaitYield::raiseIfRequested(log, *lastFailure);
        else
            WaitYield::raiseIfRequested(log);
        TCPPort statusPort(dataPort.identifier(), statusPortNumber);
        statusPort.setNicInformation(dataPort.nicInformation());
        // Refusals are retried here, so that the print connection is looked at between the attempts.
        statusPort.setRetriesRefusal(false);
        try {
            statusPort.open(timeout - elapsed());
            retrieveInformationImpl(statusPort, parser, timeout - elapsed(), true);
            statusPort.close();
            return;
        } catch (const Prelix10Error& caught) {
            statusPort.close();
            // The status port was given the printer's address, so an attempt that finds nothing only had no
            // time left to connect: the status did not come in time (not a printer that is gone).
            const Prelix10Error error =
                caught.kind() == Prelix10ErrorKind::notFound
                    ? Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut)
                    : caught;
            // A status port that fails while the print connection has ended belongs to a printer that is gone
            // (killed, restarting): it refuses as one held by another host does, and retrying it would hide
            // that end behind the wrong error. One that still answers is read (a job is waited for to the
            // end, whatever became of the connection that carried it).
            if (!dataPort.isConnected()) raiseError(log, dataPort.notConnectedError());
            // A wait that gave way (inside the open it reaches here as a plain error) is no failed attempt;
            // one that gives way after a failed attempt tells what it met.
            WaitYield::raiseIfRequested(log, error);
            // An attempt that ran out of time finding the printer (its network check or lookup outlasting
            // what was left) learnt nothing of the port: the attempt before it still tells the cause.
            if (lastFailure && elapsed() >= timeout && caught.kind() == Prelix10ErrorKind::notFound)
                raiseError(log, *lastFailure);
            lastFailure = error;
            // The attempt's own error tells why the status could not be read (a refusal: the port is held by
            // another host). No attempt is made once the time is spent: one with nothing left would only
            // find nothing, and replace that cause with "Device not found.".
            const std::int64_t left = timeout - elapsed();
            if (left <= 0) raiseError(log, error);
            // The pause between attempts never runs past the deadline either.
            PollingSleep::sleepFor(std::chrono::milliseconds(std::min<std::int64_t>(100, left)));
            if (elapsed() >= timeout) raiseError(log, error);
        }
    }
}

}  // namespace Prelix10
