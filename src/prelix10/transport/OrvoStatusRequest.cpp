#include "prelix10/transport/OrvoStatusRequest.hpp"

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
    Log log(sender, senderType, "getStatus(timeout:)", __LINE__);
    Stopwatch watch;
    watch.start();
    const auto remaining = [&] { return timeout - static_cast<std::int64_t>(watch.elapsedMilliseconds()); };
    const ByteBlock request = PrinterStatusCommand::Orvo::automaticStatusRequest();
    const int owedBefore = port.statusRepliesOwed();
    // With no status reply owed, a status still waiting in the buffer would answer this request with the
    // printer's past; with one owed, it is that owed reply, passed over below.
    if (owedBefore == 0 && !port.owesReplies()) port.rawPort().clearReadBuffer();
    port.write(request, remaining());
    port.setStatusRepliesOwed(owedBefore + 1);
    // The printer answers status requests in order: the status replies owed to earlier requests (whose
    // readers timed out or gave way) come first, each is taken out and passed over, and the next is this
    // request's. Left without it, the request stays owed for the next reader.
    for (;;) {
        OrvoASBPrinterStatusNonStrictParser parser(emulation, request);
        try {
            if (port.owesReplies()) {
                // The owed answer comes ahead of the status: cleared or read as a status, it would be taken
                // from the book, which would then take the next request's answer for it.
                port.exchangeBehindOwedReplies(parser, remaining(), false);
            } else {
                PortUtil::retrieveInformationImpl(port.rawPort(), parser, remaining(), false);
            }
        } catch (const Prelix10Error& failure) {
            if (owedBefore > 0 && port.statusRepliesGivenUp() && failure.message() == "Request timed out." &&
                !dynamic_cast<const WaitYielded*>(&failure)) {
                // Behind status replies owed that never came, no later status can be told for whose it is.
                log.writeIfLogging("Status replies owed never came: the connection is ended");
                port.endConnection();
            }
            throw;
        }
        port.setStatusRepliesOwed(port.statusRepliesOwed() - 1);
        if (port.statusRepliesOwed() > 0) continue;
        if (!parser.status()) raiseUnexpectedState(log, __LINE__);
        return parser.status();
    }
}

}  // namespace Prelix10
