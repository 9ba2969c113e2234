#include "prelix10/protocol/OrvoReplyFrame.hpp"

#include <algorithm>

namespace Prelix10 {

namespace {

constexpr std::size_t kHeaderSize = 8;  // ESC GS ) kind, then L
constexpr std::size_t kFunctionOffset = 8;
constexpr std::uint8_t kLead[] = {0x1B, 0x1D, 0x29};

bool isKind(std::uint8_t byte) {
    return byte == 0x20 || byte == 0x23 || byte == 0x3B;
}

bool startsHeader(ByteView data, std::size_t k) {
    return data.size() - k >= 4 && data[k] == 0x1B && data[k + 1] == 0x1D && data[k + 2] == 0x29 &&
           isKind(data[k + 3]);
}

// The bytes from k on are a header's beginning cut off by the end of data.
bool startsHeaderCutShort(ByteView data, std::size_t k) {
    const std::size_t remaining = data.size() - k;
    if (remaining >= 4) return false;
    // At most three bytes remain: the lead's.
    for (std::size_t i = 0; i < remaining; ++i)
        if (data[k + i] != kLead[i]) return false;
    return true;
}

std::uint64_t announcedLength(ByteView data, std::size_t k) {
    std::uint64_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | data[k + 4 + static_cast<std::size_t>(i)];
    return length;
}

}  // namespace

std::optional<OrvoReplyFrame> OrvoReplyFrame::findFirst(ByteView data) {
    for (std::size_t k = 0; k + 4 <= data.size(); ++k) {
        if (!startsHeader(data, k)) continue;
        if (data.size() - k < kHeaderSize) return std::nullopt;
        const std::uint64_t length = announcedLength(data, k);
        const bool possible = length <= kLongestBody;
        // Both sides fit in 64 bits: the body length is capped far below the wrap.
        if (possible && static_cast<std::uint64_t>(data.size() - k - kHeaderSize) >= length)
            return OrvoReplyFrame{k, k + kHeaderSize + static_cast<std::size_t>(length), true};
        if (data.size() - k <= kFunctionOffset) return std::nullopt;
        // A printer sends one frame after the other: a header that begins inside the body still due ends
        // this frame where it begins.
        for (std::size_t next = k + kFunctionOffset + 1; next + 4 <= data.size(); ++next)
            if (startsHeader(data, next)) return OrvoReplyFrame{k, next, false};
        // Of a length no printer sends, the header and its function are all that can be told.
        if (!possible) return OrvoReplyFrame{k, k + kFunctionOffset + 1, false};
        return std::nullopt;
    }
    return std::nullopt;
}

bool OrvoReplyFrame::answers(ByteView request, ByteView data, const OrvoReplyFrame& frame) {
    if (request.size() <= kFunctionOffset || frame.end > data.size() || frame.start > frame.end ||
        frame.end - frame.start <= kFunctionOffset) {
        return false;
    }
    return data[frame.start + 3] == request[3] &&
           data[frame.start + kFunctionOffset] == request[kFunctionOffset];
}

bool OrvoReplyFrame::answerBegins(ByteView request, ByteView data) {
    if (request.size() <= kFunctionOffset) return false;
    for (std::size_t k = 0; k + kFunctionOffset < data.size(); ++k) {
        if (startsHeader(data, k) && data[k + 3] == request[3] &&
            data[k + kFunctionOffset] == request[kFunctionOffset])
            return true;
    }
    return false;
}

std::size_t OrvoReplyFrame::firstPossibleStart(ByteView data) {
    for (std::size_t k = 0; k < data.size(); ++k)
        if (startsHeader(data, k) || startsHeaderCutShort(data, k)) return k;
    return data.size();
}

void OrvoOwedReplies::owe(ByteView request, ByteBlock arrived, Clock::time_point now) {
    if (owed_.size() >= kMostOwed) owed_.pop_front();
    owed_.emplace_back(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(
                                                              std::min(request.size(), kRequestPrefix)));
    // What the reader had came before everything held since.
    arrived.insert(arrived.end(), held_.begin(), held_.end());
    held_ = std::move(arrived);
    lastProgress_ = now;
    settle(now, nullptr);
}

ByteBlock OrvoOwedReplies::receive(ByteView bytes, Clock::time_point now, ByteBlock* outside) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    settle(now, outside);
    if (!owed_.empty()) return {};
    ByteBlock released;
    released.swap(held_);
    return released;
}

void OrvoOwedReplies::settle(Clock::time_point now, ByteBlock* outside) {
    const auto dropNoise = [&](std::size_t count) {
        const auto end = held_.begin() + static_cast<std::ptrdiff_t>(count);
        if (outside) outside->insert(outside->end(), held_.begin(), end);
        held_.erase(held_.begin(), end);
    };
    while (!owed_.empty()) {
        const auto frame = OrvoReplyFrame::findFirst(held_);
        if (!frame) {
            // Only what may still become a frame is worth holding.
            dropNoise(OrvoReplyFrame::firstPossibleStart(held_));
            return;
        }
        const bool owed = OrvoReplyFrame::answers(owed_.front(), held_, *frame);
        owed_.pop_front();
        lastProgress_ = now;
        // The noise ahead of a frame goes in either case; a frame that answers no owed request stays.
        dropNoise(frame->start);
        if (!owed) continue;
        const auto end = held_.begin() + static_cast<std::ptrdiff_t>(frame->end - frame->start);
        lastPaid_.assign(held_.begin(), end);
        held_.erase(held_.begin(), end);
    }
}

bool OrvoOwedReplies::expired(Clock::time_point now, Clock::duration lifetime) const {
    return !owed_.empty() && now - lastProgress_ > lifetime;
}

bool OrvoOwedReplies::repeatsLastPaid(ByteView frame) const {
    return !lastPaid_.empty() && frame.size() == lastPaid_.size() &&
           std::equal(frame.begin(), frame.end(), lastPaid_.begin());
}

void OrvoOwedReplies::clear() {
    owed_.clear();
    held_.clear();
    lastPaid_.clear();
}

}  // namespace Prelix10
