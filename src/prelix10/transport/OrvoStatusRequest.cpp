#include "prelix10/transport/OrvoStatusRequest.hpp"

#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/protocol/OrvoASBPrinterStatusParser.hpp"
#include "prelix10/protocol/PrinterStatusCommand.hpp"
#include "prelix10/transport/PortUtil.hpp"

namespace Prelix10 {

std::shared_ptr<const OrvoPrinterStatus> OrvoStatusRequest::read(BasePrinterPort& port,
                                                                 OrvoPrinterEmulation emulation,
                                                                 std::int64_t timeout, const void* sender,
                                                                 const std::string& senderType) {
    Stopwatch watch;
    watch.start();
    OrvoASBPrinterStatusNonStrictParser parser(emulation,
                                               PrinterStatusCommand::Orvo::automaticStatusRequest());
    if (port.owesReplies()) {
        // The owed answer comes ahead of the status: cleared or read as a status, it would be taken from the
        // book, which would then take the next request's answer for it.
        port.exchangeBehindOwedReplies(parser,
                                       timeout - static_cast<std::int64_t>(watch.elapsedMilliseconds()));
    } else {
        // A status still waiting in the buffer would answer this request with the printer's past.
        port.rawPort().clearReadBuffer();
        PortUtil::retrieveInformationImpl(
            port.rawPort(), parser, timeout - static_cast<std::int64_t>(watch.elapsedMilliseconds()), true);
    }
    if (!parser.status()) raiseUnexpectedState(Log(sender, senderType, "getStatus(timeout:)", __LINE__), 28);
    return parser.status();
}

}  // namespace Prelix10
