/*
 * Converts text for printer commands: it tests prefixes and ASCII, expands backslash escapes into
 * bytes, decodes base64 starting at any decoded byte offset, and replaces substrings. The escape
 * decoders write through a Stage, a 128-byte block that batches small writes to the ByteBuffer,
 * flushes when full and flushes again when it goes out of scope, so all output reaches the buffer
 * by the time a decoder returns. The three base64 entry points share one decoder template, which
 * gathers bytes in a larger block and hands each finished block to a callback that writes to
 * either a ByteBuffer or a vector.
 */
#include "prelix10/command/StrUtil.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace VelmarCommandParser {

namespace {

// Gives the value of one hex digit in either case, or -1 so that callers can reject the escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only the standard alphabet with '+' and '/' is recognized, so '-', '_', '=' and whitespace all
// give -1; the function is used only to fill kBase64Values below.
constexpr int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The value of each byte as a base64 digit, -1 for a byte that is none.
constexpr auto kBase64Values = [] {
    std::array<std::int8_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[static_cast<std::size_t>(c)] =
            static_cast<std::int8_t>(base64Value(static_cast<unsigned char>(c)));
    return values;
}();

// Output staged in blocks of 128 bytes before it goes to the buffer.
class Stage {
  public:
    // A null buffer is accepted; bytes are then staged and thrown away at each flush.
    explicit Stage(PrinterCommandBuilder::ByteBuffer* buffer) : buffer_(buffer) {}
    // Flushing on destruction is what makes the last staged bytes reach the buffer when a decoder
    // returns.
    ~Stage() { flush(); }
    void put(unsigned char byte) {
        // The next line flushes as soon as the block reaches 128 bytes, so size_ is always below
        // 128 when this line runs.
        block_[size_++] = byte;
        if (size_ == sizeof block_) flush();
    }
    void put(const std::string& text) {
        // Flushing first keeps bytes in order, because bytes staged earlier must land before this
        // text; a text of 128 bytes or more then goes to the buffer in a single call instead of
        // through the block.
        if (size_ + text.size() >= sizeof block_) flush();
        if (text.size() >= sizeof block_) {
            if (buffer_) buffer_->add(text.data(), text.size());
            return;
        }
        for (char c : text) put(static_cast<unsigned char>(c));
    }
    void flush() {
        if (size_ > 0 && buffer_) buffer_->add(block_, size_);
        size_ = 0;
    }

  private:
    PrinterCommandBuilder::ByteBuffer* buffer_;
    unsigned char block_[128];
    std::size_t size_ = 0;
};

}  // namespace

// An empty prefix matches any text, and a prefix longer than the text never matches.
bool StrUtil::startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Returns true for an empty string; any byte of 0x80 or above makes it false.
bool StrUtil::isAsciiString(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Expands three forms: \xHH gives one byte, \(NAME) gives the string that names maps NAME to, and
// any other character stands for itself. Each byte from plain text or from \xHH passes through the
// characters map, which may swap it for a string. For example, with names {FNC1 to %1}, the text
// A\(FNC1)\x41 yields A, %1, A. The function always returns true.
bool StrUtil::decodeEscape(const std::string& text, PrinterCommandBuilder::ByteBuffer* buffer,
                           const NameMap* names, const CharacterMap* characters) {
    if (text.empty()) return true;
    Stage stage(buffer);
    auto emit = [&](unsigned char byte) {
        if (characters) {
            const auto found = characters->find(byte);
            if (found != characters->end()) {
                stage.put(found->second);
                return;
            }
        }
        stage.put(byte);
    };
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c != '\\') {
            emit(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        // Both digits must be present and valid; \x4 at the end of the text, or \xG1, falls
        // through, so the backslash is written as a plain byte and the characters after it are
        // read as ordinary text.
        if (i + 3 < n && (text[i + 1] == 'x' || text[i + 1] == 'X') && hexValue(text[i + 2]) >= 0 &&
            hexValue(text[i + 3]) >= 0) {
            emit(static_cast<unsigned char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3])));
            i += 4;
            continue;
        }
        // A name with no closing ')' is not treated as an escape. An unknown name, or a null names
        // map, drops the name, but the whole \(...) is still consumed.
        if (i + 1 < n && text[i + 1] == '(') {
            const std::size_t close = text.find(')', i + 2);
            if (close != std::string::npos) {
                if (names) {
                    const auto found = names->find(text.substr(i + 2, close - i - 2));
                    // Name replacements bypass the characters map, unlike the bytes sent through
                    // emit.
                    if (found != names->end()) stage.put(found->second);
                }
                i = close + 1;
                continue;
            }
        }
        // A backslash that starts no escape is written raw and also bypasses the characters map.
        stage.put(static_cast<unsigned char>('\\'));
        ++i;
    }
    return true;
}

// Recognizes only \xHH and copies every other backslash as it is. An \x without two valid hex
// digits is dropped together with up to two characters after it: \xZZ yields nothing, and a
// trailing \x4 removes itself.
bool StrUtil::decodeEscape(const std::string& text, PrinterCommandBuilder::ByteBuffer* buffer) {
    if (text.empty()) return true;
    Stage stage(buffer);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (text[i] == '\\' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            if (i + 3 < n && hexValue(text[i + 2]) >= 0 && hexValue(text[i + 3]) >= 0)
                stage.put(static_cast<unsigned char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3])));
            i = std::min(n, i + 4);
            continue;
        }
        stage.put(static_cast<unsigned char>(text[i]));
        ++i;
    }
    return true;
}

namespace {

// The decoder behind both kinds of destination: `put` takes each finished block of bytes.
template <class Put>
bool decodeBase64Into(std::string_view text, std::size_t offset, std::size_t count, Put&& put) {
    // Bounds offset so that the product offset * 8 below cannot overflow size_t.
    if (offset > (SIZE_MAX - 5) / 8) return false;
    const std::size_t startBit = offset * 8;
    // The decoded byte offset becomes a character position plus a bit skip, since each character
    // holds six bits. For example, offset 1 gives startBit 8, position 1 and skipBits 2, so the
    // first character read contributes only its low four bits.
    std::size_t position = startBit / 6;
    // Starting exactly at the end is allowed and yields nothing; starting past the end returns
    // false, even when count is zero.
    if (position > text.size()) return false;
    if (count == 0) return true;
    std::size_t skipBits = startBit % 6;
    std::uint32_t bits = 0;
    int bitCount = 0;
    std::size_t produced = 0;
    unsigned char block[3072];
    std::size_t blockSize = 0;
    const std::size_t size = text.size();
    const auto* chars = reinterpret_cast<const unsigned char*>(text.data());
    while (position < size && produced < count) {
        // Whole groups of four valid characters on a byte boundary make three bytes at once.
        if (bitCount == 0 && skipBits == 0 && size - position >= 4 && count - produced >= 3) {
            const int a = kBase64Values[chars[position]];
            const int b = kBase64Values[chars[position + 1]];
            const int c = kBase64Values[chars[position + 2]];
            const int d = kBase64Values[chars[position + 3]];
            // Each table value is either -1 or 0..63, so the OR is negative exactly when one of
            // the four characters is not a digit; in that case the slow path below takes one
            // character at a time.
            if ((a | b | c | d) >= 0) {
                const std::uint32_t v = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
                block[blockSize] = static_cast<unsigned char>(v >> 16);
                block[blockSize + 1] = static_cast<unsigned char>(v >> 8);
                block[blockSize + 2] = static_cast<unsigned char>(v);
                blockSize += 3;
                produced += 3;
                position += 4;
                // The block is flushed while at least three free bytes remain, so the next group
                // of three always fits.
                if (blockSize + 3 > sizeof block) {
                    put(block, blockSize);
                    blockSize = 0;
                }
                continue;
            }
        }
        const int value = kBase64Values[chars[position++]];
        // Non-digit characters, padding '=' included, are skipped and do not end the decode.
        if (value < 0) continue;
        int width = 6;
        std::uint32_t v = static_cast<std::uint32_t>(value);
        if (skipBits > 0) {
            width -= static_cast<int>(skipBits);
            // Keeps only the low bits of this character that lie past the requested offset.
            v &= (1u << width) - 1;
            skipBits = 0;
        }
        bits = (bits << width) | v;
        bitCount += width;
        if (bitCount >= 8) {
            bitCount -= 8;
            block[blockSize++] = static_cast<unsigned char>((bits >> bitCount) & 0xFF);
            // Clearing the consumed bits keeps fewer than eight bits pending, so bitCount never
            // exceeds 13 and the 32-bit accumulator cannot overflow.
            bits &= (1u << bitCount) - 1;
            ++produced;
            if (blockSize + 3 > sizeof block) {
                put(block, blockSize);
                blockSize = 0;
            }
        }
    }
    // Returns true even when the text runs out before count bytes, so a caller cannot tell a short
    // result from a full one by the return value.
    if (blockSize > 0) put(block, blockSize);
    return true;
}

// The decoded length of a whole text, from its size and its trailing padding.
std::size_t decodedLength(std::string_view text) {
    std::size_t padding = 0;
    // The loop stops at index 1, so the first character is never counted as padding. Examples:
    // QUJD gives 3, QUI= gives 2, and QQ== gives 1.
    for (std::size_t i = text.size(); i > 1 && text[i - 1] == '='; --i) ++padding;
    return (text.size() - padding) * 3 / 4;
}

}  // namespace

bool StrUtil::decodeBase64(std::string_view text, std::size_t offset, std::size_t count,
                           PrinterCommandBuilder::ByteBuffer* buffer) {
    // Without a buffer the start is still checked, and nothing is decoded.
    const auto put = [buffer](const unsigned char* bytes, std::size_t size) { buffer->add(bytes, size); };
    // Returns false only when offset would overflow or the start lies past the end of the text.
    return decodeBase64Into(text, offset, buffer == nullptr ? 0 : count, put);
}

bool StrUtil::decodeBase64(std::string_view text, PrinterCommandBuilder::ByteBuffer* buffer) {
    return decodeBase64(text, 0, decodedLength(text), buffer);
}

bool StrUtil::decodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    const std::size_t length = decodedLength(text);
    // Appends to out rather than replacing its contents.
    out.reserve(out.size() + length);
    return decodeBase64Into(text, 0, length, [&out](const unsigned char* bytes, std::size_t size) {
        out.insert(out.end(), bytes, bytes + size);
    });
}

// Replaces every match from left to right and resumes after the inserted text, so the inserted
// text is never searched again. For example, repace("aaa", "a", "aa") gives "aaaaaa" and does not
// loop forever. An empty from returns the text unchanged.
std::string StrUtil::repace(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
    return text;
}

}  // namespace VelmarCommandParser
