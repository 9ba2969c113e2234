// The spooler reply parsers over arbitrary bytes: no parse reports a range, and a complete job status or
// list holds only what the body can carry. The reply frame finder stays inside the bytes, and a frame it
// finds is whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "prelix10/protocol/OrvoReplyFrame.hpp"
#include "prelix10/protocol/SpoolReplyParsers.hpp"

using namespace Prelix10;

namespace {
void checkNoRange(const CommandParserResult& r) {
    if (r.lowerIndex != -1 || r.upperIndex != -1) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView view(data, size);
    SpoolPrintParser print;
    checkNoRange(print.parse(view));
    SpoolJobStatusParser status;
    const auto statusResult = status.parse(view);
    checkNoRange(statusResult);
    if (statusResult.state == CommandParserState::complete &&
        status.jobExists() != status.orvoSpoolJobStatus().has_value()) {
        std::abort();
    }
    SpoolJobStatusListParser list;
    const auto listResult = list.parse(view);
    checkNoRange(listResult);
    // Each record takes at least 13 bytes of the body.
    if (listResult.state == CommandParserState::complete && list.orvoSpoolJobStatusList().size() * 13 > size)
        std::abort();
    if (const auto frame = OrvoReplyFrame::findFirst(view)) {
        if (frame->end > size || frame->end - frame->start < 8 || data[frame->start] != 0x1B) std::abort();
        // The input's own first bytes stand for a request.
        (void)OrvoReplyFrame::answers(view.first(std::min<std::size_t>(size, 11)), view, *frame);
    }
    return 0;
}
