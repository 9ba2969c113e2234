#include "prelix10/transport/OrvoStatusRequest.hpp"

#include <algorithm>
#include <chrono>

#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/protocol/OrvoASBPrinterStatusParser.hpp"
#include "prelix10/protocol/PrinterStatusCommand.hpp"
#include "prelix10/transport/PortUtil.hpp"
#include "prelix10/transport/WaitYield.hpp"

namespace Prelix10 {

std::shared_ptr<const OrvoPrinterStatus> OrvoStatusRequest::read(BasePrinterPort& port,
                                                                 OrvoPrinterEmulation emulation,
                                                                 std::int64_t timeout, const void* sender,
                                                                 const std::string& senderType) {
    using Clock = std::chrono::steady_clock;
    Log log(sender, senderType, "getStatus(timeout:)", __LINE__);
    const auto deadline = BasePrinterPort::statusReplyDeadline(timeout);
    const auto until = [](Clock::time_point end) {
        return std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    };
    const ByteBlock request = PrinterStatusCommand::Orvo::automaticStatusRequest();
    if (port.statusReplyOverdue() && port.isConnected()) port.giveUpOverdueStatusReply(log);
    // With no status reply owed, a status still waiting in the buffer would answer this request with the
    // printer's past; with one owed, it is that owed reply, passed over below.
    if (port.statusRepliesOwed() == 0 && !port.owesReplies()) port.rawPort().clearReadBuffer();
    try {
        port.write(request, until(deadline));
    } catch (const WaitYielded& yielded) {
        // Given way once the request was handed over whole: the printer answers it, ahead of the next
        // request's answer, which must not be taken for it.
        if (yielded.messageHandedOver()) {
            port.oweStatusReply(deadline);
            port.statusReadGaveWay();
        }
        throw;
    }
    port.oweStatusReply(deadline);
    const auto written = Clock::now();
    // The printer answers status requests in order: the status replies owed to earlier requests (whose
    // readers gave way) come first, each is taken out and passed over, and the next is this request's. None
    // is waited for past the deadline of the read that asked for it.
    for (;;) {
        OrvoASBPrinterStatusNonStrictParser parser(emulation, request);
        try {
            const std::int64_t wait = until(std::min(deadline, port.oldestStatusReplyDeadline()));
            if (port.owesReplies()) {
                // The owed answer comes ahead of the status: cleared or read as a status, it would be taken
                // from the book, which would then take the next request's answer for it.
                port.exchangeBehindOwedReplies(parser, wait, false);
            } else {
                PortUtil::retrieveInformationImpl(port.rawPort(), parser, wait, false);
            }
        } catch (const WaitYielded&) {
            // This read's own reply stays owed, for as long as the printer takes to answer.
            port.statusReadGaveWay();
            throw;
        } catch (const Prelix10Error& failure) {
            if (failure.message() != ErrorMessages::description(Prelix10ErrorMessage::requestTimedOut)) throw;
            // The wait ended at the deadline of the oldest reply owed: an earlier read's, or this one's.
            if (port.oldestStatusReplyDeadline() < deadline) port.giveUpOverdueStatusReply(log);
            port.statusReadTimedOut(log, written);
        }
        port.payStatusReply();
        if (port.statusRepliesOwed() > 0) continue;
        if (!parser.status()) raiseUnexpectedState(log, __LINE__);
        port.noteStatusReplyTime(Clock::now() - written);
        return parser.status();
    }
}

}  // namespace Prelix10
