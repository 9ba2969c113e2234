#pragma once

// Public: the byte block the printer object reads and writes and its input-device delegate receives, and a
// view of bytes that a call only reads.

#include <cstdint>
#include <span>
#include <vector>

namespace Prelix10 {

using ByteBlock = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace Prelix10
