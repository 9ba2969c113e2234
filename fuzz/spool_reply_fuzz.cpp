// The spooler reply parsers over arbitrary bytes: no parse reports a range, and a complete job status or
// list holds only what the body can carry. The reply frame finder stays inside the bytes, and a whole frame
// it finds is as long as its header says. The owed answers, with requests taken from the input, hand on only
// bytes of the input, in order, and hold no more than they were given.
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
        if (frame->end > size || frame->start >= frame->end || frame->end - frame->start < 8 ||
            data[frame->start] != 0x1B)
            std::abort();
        if (frame->whole &&
            frame->end - frame->start - 8 !=
                (std::size_t{data[frame->start + 4]} | std::size_t{data[frame->start + 5]} << 8 |
                 std::size_t{data[frame->start + 6]} << 16 | std::size_t{data[frame->start + 7]} << 24))
            std::abort();
        // The input's own first bytes stand for a request.
        (void)OrvoReplyFrame::answers(view.first(std::min<std::size_t>(size, 11)), view, *frame);
    }
    if (OrvoReplyFrame::firstPossibleStart(view) > size) std::abort();
    (void)OrvoReplyFrame::answerBegins(view.first(std::min<std::size_t>(size, 11)), view);

    // The first byte counts the owed requests (each the next 9 bytes), the second the pieces the rest comes
    // in.
    if (size < 2) return 0;
    const std::size_t owedCount = data[0] % 4;
    const std::size_t pieces = 1 + data[1] % 8;
    std::size_t at = 2;
    OrvoOwedReplies owed;
    const auto now = OrvoOwedReplies::Clock::now();
    ByteBlock released;
    // What lay outside every answer, when the input asks for it (the third byte's low bit).
    const bool keepOutside = size > 2 && (data[2] & 1) != 0;
    ByteBlock outside;
    std::size_t given = 0;
    for (std::size_t i = 0; i < owedCount && at + 9 <= size; ++i, at += 9)
        owed.owe(view.subspan(at, 9), {}, now);
    const std::size_t rest = size - at;
    for (std::size_t p = 0; p < pieces; ++p) {
        const std::size_t from = at + rest * p / pieces;
        const std::size_t to = at + rest * (p + 1) / pieces;
        const ByteBlock out =
            owed.receive(view.subspan(from, to - from), now, keepOutside ? &outside : nullptr);
        given += to - from;
        released.insert(released.end(), out.begin(), out.end());
        // Nothing is handed on twice: what is released and what lay outside never add up to more than given.
        if (released.size() + outside.size() > given) std::abort();
    }
    // What is handed on is the tail of some prefix of the bytes given: never a byte made up or reordered.
    const ByteView tail = view.subspan(at);
    bool found = released.empty();
    for (std::size_t end = released.size(); !found && end <= tail.size(); ++end)
        found = std::equal(released.begin(), released.end(),
                           tail.begin() + static_cast<std::ptrdiff_t>(end - released.size()));
    if (!found) std::abort();
    return 0;
}
