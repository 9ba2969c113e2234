// The short status reply parsers and the ETB counter parser over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ParserRangeCheck.hpp"
#include "prelix10/protocol/StatusReplyParsers.hpp"

using namespace Prelix10;

namespace {
// Every state passes here, invalid included; only the shared range check against the input size is
// applied to each result.
void checkRange(const CommandParserResult& r, std::size_t size) {
    abortUnlessCompleteRangeInside(r, size);
}
}  // namespace

// Six parsers, each a fresh object given the whole view, so each reads the input from its first
// byte; each result is checked before the next parser runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView view(data, size);
    OrvoEOTPrinterStatusParser eot;
    checkRange(eot.parse(view), size);
    EscPosASBPrinterStatusStrictParser escPosStrict;
    checkRange(escPosStrict.parse(view), size);
    EscPosASBPrinterStatusNonStrictParser escPos;
    checkRange(escPos.parse(view), size);
    EscPosPrinterStatusParser realTime;
    checkRange(realTime.parse(view), size);
    EscPosMobilePrinterStatusParser mobile;
    checkRange(mobile.parse(view), size);
    OrvoOriginalETBCounterParser etb;
    checkRange(etb.parse(view), size);
    return 0;
}
