#include "prelix10/protocol/OrvoReplyFrame.hpp"

namespace Prelix10 {

namespace {

constexpr std::size_t kHeaderSize = 8;  // ESC GS ) kind, then L
constexpr std::size_t kFunctionOffset = 8;

bool isKind(std::uint8_t byte) {
    return byte == 0x20 || byte == 0x23 || byte == 0x3B;
}

bool startsHeader(ByteView data, std::size_t k) {
    return data[k] == 0x1B && data[k + 1] == 0x1D && data[k + 2] == 0x29 && isKind(data[k + 3]);
}

}  // namespace

std::optional<OrvoReplyFrame> OrvoReplyFrame::findFirst(ByteView data) {
    for (std::size_t k = 0; k + 4 <= data.size(); ++k) {
        if (!startsHeader(data, k)) continue;
        if (data.size() - k < kHeaderSize) return std::nullopt;
        std::uint64_t length = 0;
        for (int i = 3; i >= 0; --i) length = (length << 8) | data[k + 4 + static_cast<std::size_t>(i)];
        if (length > kLongestBody) continue;
        // Both sides fit in 64 bits: the body length is capped far below the wrap.
        if (static_cast<std::uint64_t>(data.size() - k - kHeaderSize) < length) return std::nullopt;
        return OrvoReplyFrame{k, k + kHeaderSize + static_cast<std::size_t>(length)};
    }
    return std::nullopt;
}

bool OrvoReplyFrame::answers(ByteView request, ByteView data, const OrvoReplyFrame& frame) {
    if (request.size() <= kFunctionOffset || frame.end > data.size() ||
        frame.end - frame.start <= kFunctionOffset) {
        return false;
    }
    return data[frame.start + 3] == request[3] &&
           data[frame.start + kFunctionOffset] == request[kFunctionOffset];
}

}  // namespace Prelix10
