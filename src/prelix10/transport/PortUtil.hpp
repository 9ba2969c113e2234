#pragma once

#include <chrono>
#include <cstdint>

#include "prelix10/protocol/CommandParser.hpp"
#include "prelix10/transport/PrinterPort.hpp"
#include "prelix10/transport/RawPort.hpp"

namespace Prelix10 {

class Log;
class Stopwatch;
class TCPPort;

// One request and reply exchange: optionally write the parser's request, then watch the port's receive
// buffer until the parser recognises a reply, and take exactly that frame out of the buffer. The decoded
// reply stays in the parser. A reply the parser rejects is taken out with the error, so that it cannot stand
// in front of the device's later replies.
class PortUtil {
  public:
    // What the exchange asks of a port, for a reply read from elsewhere than a port's own buffer (the bytes
    // outside the answers a printer port still owes).
    class ReplySource {
      public:
        virtual ~ReplySource() = default;
        virtual void write(const ByteBlock& data, std::int64_t timeout) = 0;
        virtual bool isConnected() const = 0;
        virtual ByteBlock readOnceUnconsumed(std::int64_t size) = 0;
        virtual ByteBlock readOnce(ByteRange range) = 0;
        virtual ByteBlock readOnce(std::int64_t size) = 0;
        virtual void waitForIncomingBytes(std::chrono::milliseconds maxWait) = 0;
    };

    static void retrieveInformationImpl(RawPort& port, CommandParser& parser, std::int64_t timeout,
                                        bool isWrite);
    static void retrieveInformationImpl(PrinterPort& port, CommandParser& parser, std::int64_t timeout,
                                        bool isWrite);
    static void retrieveInformationImpl(ReplySource& source, CommandParser& parser, std::int64_t timeout,
                                        bool isWrite);
    // How long a LAN printer took to answer the last status read on its status port, kept by its port.
    struct StatusPortPace {
        std::chrono::steady_clock::duration lastAnswer{};
    };
    // The same exchange over a fresh connection to the LAN printer's status port, opened again every tenth
    // of a second while it fails, until the budget the stopwatch counts is spent; then the last attempt's
    // error (a refusal is "The device is in use by another host."), or "Request timed out." when requests
    // went and no reply came. A request not answered within the time the printer takes to answer (twice its
    // last answer's time from pace, at least a second, at most the longest status reply wait) is asked again
    // on a new connection, the earlier ones still read (at most four at once): a lost request costs that
    // time. No attempt or pause outlives the budget.
    static void retrieveOverStatusPort(const TCPPort& dataPort, CommandParser& parser, const Stopwatch& watch,
                                       std::int64_t timeout, const Log& log, StatusPortPace* pace = nullptr);
};

}  // namespace Prelix10
