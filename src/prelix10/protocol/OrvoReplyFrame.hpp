#pragma once

// The frame in which the printer answers a spooler or configuration request: ESC GS ) and the request's
// kind (space for the spooler, # or ; for the user's or the factory configuration), a 32-bit little-endian
// length L and L bytes, the first of which echoes the request's function. The frame carries nothing that
// names its request: only the printer's order ties a reply to the request it answers.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "prelix10/core/ByteBlock.hpp"

namespace Prelix10 {

struct OrvoReplyFrame {
    std::size_t start = 0;  // the frame's first byte
    std::size_t end = 0;    // one past its last byte

    // No reply of a printer comes near this: a header announcing a longer body is taken for noise, so that
    // a lie in one header cannot hold back every reply behind it.
    static constexpr std::uint64_t kLongestBody = std::uint64_t{64} * 1024 * 1024;

    // The first whole frame of the three kinds in data, or nothing while none has wholly arrived. A header
    // whose body is still due is waited for, never looked past; bytes before a frame are noise.
    static std::optional<OrvoReplyFrame> findFirst(ByteView data);
    // Whether the frame found in data has the shape of the answer to request: the request's kind and
    // function. A frame with no body answers nothing.
    static bool answers(ByteView request, ByteView data, const OrvoReplyFrame& frame);
};

}  // namespace Prelix10
