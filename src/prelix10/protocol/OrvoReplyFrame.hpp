#pragma once

// The frame in which the printer answers a spooler or configuration request: ESC GS ) and the request's
// kind (space for the spooler, # or ; for the user's or the factory configuration), a 32-bit little-endian
// length L and L bytes, the first of which echoes the request's function. The frame carries nothing that
// names its request: only the printer's order ties a reply to the request it answers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "prelix10/core/ByteBlock.hpp"

namespace Prelix10 {

struct OrvoReplyFrame {
    std::size_t start = 0;  // the frame's first byte
    std::size_t end = 0;    // one past its last byte
    // False for a frame that can never be whole: its length is more than any printer sends, or the next
    // frame began before its body was complete. It ends where its header (and function) ends, or where the
    // next frame begins; what follows of it is noise.
    bool whole = true;

    // No reply of a printer comes near this: a header announcing a longer body is a garbled reply.
    static constexpr std::uint64_t kLongestBody = std::uint64_t{64} * 1024 * 1024;

    // The first frame of the three kinds in data, whole or garbled, or nothing while none can yet be told.
    // A header whose body is still due is waited for until another header begins after it; bytes before a
    // frame are noise.
    static std::optional<OrvoReplyFrame> findFirst(ByteView data);
    // Whether the frame found in data has the shape of the answer to request: the request's kind and
    // function. A frame with no body answers nothing.
    static bool answers(ByteView request, ByteView data, const OrvoReplyFrame& frame);
    // Whether data holds the beginning of an answer to request (a header and function of its shape),
    // whatever its length says.
    static bool answerBegins(ByteView request, ByteView data);
    // Where in data a frame may still begin: everything before it is noise.
    static std::size_t firstPossibleStart(ByteView data);
};

// The answers a connection still owes to requests that ended without them. The printer answers in order, so
// an owed answer arrives ahead of the answers to every later request: whatever is read from the connection
// goes through here, and only what follows the last owed answer reaches a reader. Nothing here reads a clock
// or does any I/O: the caller passes the time.
class OrvoOwedReplies {
  public:
    using Clock = std::chrono::steady_clock;
    // A printer owing this many has stopped answering; the oldest debts go first.
    static constexpr std::size_t kMostOwed = 64;
    // The kind, length and function of a request: what its answer's frame repeats.
    static constexpr std::size_t kRequestPrefix = 9;

    bool owesAny() const { return !owed_.empty(); }
    std::size_t owedCount() const { return owed_.size(); }
    // The request's answer did not come; arrived is what the reader had of the bytes behind the earlier
    // owed answers (they came before everything still held).
    void owe(ByteView request, ByteBlock arrived, Clock::time_point now);
    // Bytes read from the connection, in order. Owed answers are taken off as they complete (with the noise
    // ahead of them); a frame of another shape than the oldest owed answer shows that answer will never come.
    // Returns what follows every owed answer once none is owed; while one is, returns nothing and holds only
    // what may still be part of a frame. The bytes outside every frame (noise, or another exchange's reply of
    // a different framing) are dropped, or appended to outside when given, in order.
    ByteBlock receive(ByteView bytes, Clock::time_point now, ByteBlock* outside = nullptr);
    // Owed answers of which nothing has come for longer than lifetime: they were lost, or come so late that
    // nothing read from the connection can be told apart from them any more.
    bool expired(Clock::time_point now, Clock::duration lifetime) const;
    // Whether frame is, byte for byte, the last owed answer taken off: a printer that sends an answer twice
    // puts the copy right behind it, where it reads as the answer to the next request.
    bool repeatsLastPaid(ByteView frame) const;
    void clear();

  private:
    void settle(Clock::time_point now, ByteBlock* outside);

    std::deque<ByteBlock> owed_;
    ByteBlock held_;
    ByteBlock lastPaid_;
    Clock::time_point lastProgress_{};
};

}  // namespace Prelix10
