#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prelix10/command/ByteBuffer.hpp"
#include "support/Hex.hpp"

namespace TestHex {

// "1B 40" for the bytes 0x1B 0x40: the command tests write their bytes spaced.
inline std::string hex(const std::vector<std::uint8_t>& bytes) {
    return Prelix10::Testing::hex(bytes, " ");
}

inline std::string hex(const PrinterCommandBuilder::ByteBuffer& buffer) {
    return hex(buffer.toVector());
}

inline std::string hex(const std::string& bytes) {
    return hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace TestHex
