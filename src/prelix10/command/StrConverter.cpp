/*
 * Converts UTF-8 text into the bytes a printer or display expects. convertComposed decodes each
 * character to UCS-2 with toUcs2 and joins any following combining marks with ICU NFC. It then
 * passes each code to a converter that looks it up in a per-encoding table. A table value up to
 * 0xFF is one byte, and a value with bit 0x8000 set is a two-byte code. Any other value carries a
 * page number in its high byte and a code in its low byte, and is sent as an escape sequence whose
 * page may be remapped for display or ESC/POS-mobile targets. fromUtf8 fills CharStruct lists,
 * trying a list of encodings in turn, optionally passing the UTF-8 bytes through, and falling back
 * to full-width signs. fromUtf8toPrinterBytes writes a flat byte buffer for one encoding.
 */
#include "prelix10/command/StrConverter.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "prelix10/command/EncodingTables.hpp"
#include "prelix10/command/UnicodeUtil.hpp"

namespace VelmarCommandParser {

using PrinterCommandBuilder::Printer::AmbiguousCharacterWidthType;

namespace {

// A remapped page with this value has no equivalent on the target, so the converter moves on
// instead of sending it. Pages listed nowhere map to 0, because the array starts zero-filled.
constexpr uint8_t kMissingPage = 0xFE;

using PageRemap = std::array<uint8_t, 256>;

// Every page must lie in 0..255 to index the array. The missing list is applied after the pairs,
// so a page named in both ends up as kMissingPage.
PageRemap makeRemap(std::initializer_list<std::pair<int, int>> pairs, std::initializer_list<int> missing) {
    PageRemap remap{};
    for (const auto& [page, target] : pairs) {
        remap[page] = static_cast<uint8_t>(target);
    }
    for (int page : missing) {
        remap[page] = kMissingPage;
    }
    return remap;
}

// Translates a table page number into the display's page parameter. For example, page 2 becomes
// 49, page 7 becomes kMissingPage, and an unlisted page such as 40 becomes 0.
const PageRemap& displayRemap() {
    static const PageRemap remap =
        makeRemap({{0, 0},
                   {1, 0},
                   {2, 49},
                   {3, 0},
                   {4, 57},
                   {5, 56},
                   {6, 51},
                   {8, 52},
                   {9, 53},
                   {10, 55},
                   {32, 54},
                   {255, 0}},
                  {7,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 33, 34, 64,  65,  66,  67,  68,  69,
                   70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 96, 97, 98, 99, 100, 101, 102, 110, 111, 128});
    return remap;
}

// The same translation for the ESC/POS-mobile emulation. For example, page 5 becomes 6, page 16
// becomes kMissingPage, and 255 becomes 0.
const PageRemap& escposMobileRemap() {
    static const PageRemap remap =
        makeRemap({{0, 0},   {1, 0},   {2, 1},   {3, 0},   {4, 2},   {5, 6},   {6, 3},
                   {7, 7},   {8, 4},   {9, 5},   {10, 8},  {11, 9},  {12, 10}, {13, 11},
                   {14, 12}, {15, 13}, {19, 14}, {20, 15}, {21, 16}, {32, 17}, {255, 0}},
                  {16, 17, 18, 33, 34, 64, 65, 66, 67, 68,  69,  70,  71,  72,  73, 74,
                   75, 76, 77, 78, 79, 96, 97, 98, 99, 100, 101, 102, 110, 111, 128});
    return remap;
}

// Returns null only for an Encode value outside these cases. Callers report that as
// Converted::noTable, which makes the whole conversion return false.
const Ucs2Table* tableOf(Encode encode) {
    switch (encode) {
        case Encode::TraditionalChinese:
            return &EncodingTables::ucs2ToBig5Table();
        case Encode::SimplifiedChinese:
            return &EncodingTables::ucs2ToGb18030Table();
        case Encode::Korean:
            return &EncodingTables::ucs2ToKoreanTable();
        case Encode::Japanese:
            return &EncodingTables::ucs2ToShiftJisTable();
        case Encode::CodePage:
            return &EncodingTables::ucs2ToCodePageTable();
    }
    return nullptr;
}

// True for bytes of the form 10xxxxxx, which are the only bytes allowed after a UTF-8 lead byte.
bool isContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The full-width form a sign falls back to when the encoding lacks the sign itself; 0 for the rest.
uint16_t fullWidthForm(uint16_t code) {
    switch (code) {
        case 0x00A2:
            return 0xFFE0;  // cent
        case 0x00A3:
            return 0xFFE1;  // pound
        case 0x00A5:
            return 0xFFE5;  // yen
        case 0x00AC:
            return 0xFFE2;  // not
        case 0x203E:
            return 0xFFE3;  // overline
        default:
            return 0;
    }
}

// What converting one character came to.
enum class Converted { yes, notHeld, noTable };

// Fetched once and shared. If ICU fails, this stays null, and convertComposed then looks up every
// code alone, with no composition.
const icu::Normalizer2* composer() {
    static const icu::Normalizer2* const nfc = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? instance : nullptr;
    }();
    return nfc;
}

// Encodes one BMP code as UTF-8 into out, which must hold three bytes. For example, 0x00E9 gives
// C3 A9 and 0x304B gives E3 81 8B. Surrogate units never reach this function, because
// convertComposed diverts them first.
size_t utf8Of(uint16_t code, uint8_t* out) {
    if (code < 0x80) {
        out[0] = static_cast<uint8_t>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 3;
}

// A character followed by combining marks (or by Hangul vowels and final consonants) is looked up in
// its composed form, so that か with its voicing mark prints as が and e with an acute accent as é. The
// composed form is taken only when the encoding holds all of it; otherwise each code is looked up
// alone, as a character without marks always is (so no lone character ever changes its code). A
// sequence is cut after this many marks, which bounds the work of ordering them.
constexpr size_t kMostJoinedMarks = 30;

// Walks the characters of the text and hands each to `convert(code, raw, rawSize)`, which appends to
// `out` and tells whether it did. Malformed bytes are skipped. False when an encoding has no table.
template <typename Output, typename Convert>
bool convertComposed(const std::string& text, Output& out, Convert convert) {
    const icu::Normalizer2* nfc = composer();
    size_t position = 0;
    while (position < text.size()) {
        const auto lead = static_cast<uint8_t>(text[position]);
        uint8_t raw[4] = {};
        size_t rawSize = 1;
        uint16_t code;
        // ASCII bytes are taken directly, with no decoding.
        if (lead < 0x80) {
            code = lead;
            raw[0] = lead;
            ++position;
        } else {
            // toUcs2 moves position past the consumed bytes and copies them into raw. It returns 0
            // for a malformed or 4-byte sequence, consuming a single byte.
            code = StrConverter::toUcs2(text, &position, raw, &rawSize);
        }
        // This skips both malformed bytes and U+0000, since both arrive as code 0.
        if (code == 0) continue;
        // Marks start at U+0300, whose UTF-8 lead byte is 0xCC; anything below cannot join.
        icu::UnicodeString sequence;
        size_t end = position;
        // The loop stops once the sequence holds the base character plus 30 marks, because its
        // length is then 31.
        while (nfc != nullptr && end < text.size() && static_cast<uint8_t>(text[end]) >= 0xCC &&
               (sequence.isEmpty() || static_cast<size_t>(sequence.length()) <= kMostJoinedMarks)) {
            size_t next = end;
            // The mark is decoded at a scratch position, so a code that does not join stays unread
            // and starts the next character.
            const uint16_t mark = StrConverter::toUcs2(text, &next);
            // A code with a composition boundary before it begins a new character rather than
            // joining the current one.
            if (mark == 0 || nfc->hasBoundaryBefore(mark)) break;
            // The base character is added only when the first mark arrives, so an empty sequence
            // means the character has no marks.
            if (sequence.isEmpty()) sequence.append(static_cast<UChar>(code));
            sequence.append(static_cast<UChar>(mark));
            end = next;
        }
        if (sequence.isEmpty()) {
            if (convert(code, raw, rawSize) == Converted::noTable) return false;
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        // For example, か (U+304B) followed by U+3099 composes to the single unit U+304C, が.
        const icu::UnicodeString composed = nfc->normalize(sequence, status);
        // The output length before the composed form, so that partial output can be discarded.
        const size_t mark = out.size();
        bool whole = U_SUCCESS(status);
        for (int32_t i = 0; whole && i < composed.length(); ++i) {
            const UChar unit = composed.charAt(i);
            // The tables are indexed by 16-bit codes, so a composed form that needs a surrogate
            // pair cannot be looked up and the original codes are used instead.
            if (U16_IS_SURROGATE(unit)) {
                whole = false;
                break;
            }
            uint8_t bytes[4] = {};
            const size_t size = utf8Of(unit, bytes);
            const Converted result = convert(unit, bytes, size);
            if (result == Converted::noTable) return false;
            whole = result == Converted::yes;
        }
        if (!whole) {
            // Removes any bytes written for the composed form, then sends the base and each mark
            // separately. For example, e plus U+0301 becomes e followed by the accent when é is
            // not held. A code not held here adds nothing, and the fallback ignores that result.
            out.resize(mark);
            for (int32_t i = 0; i < sequence.length(); ++i) {
                const auto unit = static_cast<uint16_t>(sequence.charAt(i));
                uint8_t bytes[4] = {};
                const size_t size = utf8Of(unit, bytes);
                if (convert(unit, bytes, size) == Converted::noTable) return false;
            }
        }
        // Moves past the marks that were just consumed.
        position = end;
    }
    return true;
}

}  // namespace

// Copies at most as many bytes as result.bytes can hold, truncating anything longer.
CharStruct StrConverter::createUtf8CharStruct(bool isHalfWidth, const uint8_t* bytes, size_t size) {
    CharStruct result;
    result.size = std::min<size_t>(size, result.bytes.size());
    std::copy(bytes, bytes + result.size, result.bytes.begin());
    result.isHalfWidth = isHalfWidth;
    return result;
}

// The page is a uint8_t, so it always indexes within the 256-entry array.
uint8_t StrConverter::toDisplayParameterFromOrvo(uint8_t page) {
    return displayRemap()[page];
}

uint8_t StrConverter::toEscposMobileParameterFromOrvo(uint8_t page) {
    return escposMobileRemap()[page];
}

// Returns 0 when fewer than two bytes remain. It does not check the lead or continuation bits,
// which toUcs2 checks beforehand. For example, C3 A9 gives (0x03<<6)|0x29 = 0xE9.
uint16_t StrConverter::from2byteUtf8(const std::string& text, size_t position) {
    if (position > text.size() || text.size() - position < 2) {
        return 0;
    }
    const auto b0 = static_cast<uint8_t>(text[position]);
    const auto b1 = static_cast<uint8_t>(text[position + 1]);
    return static_cast<uint16_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
}

// Returns 0 when fewer than three bytes remain. For example, E3 81 8B gives 0x3000|0x40|0x0B =
// 0x304B.
uint16_t StrConverter::from3byteUtf8(const std::string& text, size_t position) {
    if (position > text.size() || text.size() - position < 3) {
        return 0;
    }
    const auto b0 = static_cast<uint8_t>(text[position]);
    const auto b1 = static_cast<uint8_t>(text[position + 1]);
    const auto b2 = static_cast<uint8_t>(text[position + 2]);
    return static_cast<uint16_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

// Always consumes at least one byte unless at the end of the text, so a bad byte is skipped one
// byte at a time. raw, if given, must hold three bytes.
uint16_t StrConverter::toUcs2(const std::string& text, size_t* position, uint8_t* raw, size_t* rawSize) {
    const size_t at = *position;
    const size_t left = at < text.size() ? text.size() - at : 0;
    size_t consumed = 1;
    uint16_t code = 0;
    if (left == 0) {
        consumed = 0;
    } else {
        const auto b0 = static_cast<uint8_t>(text[at]);
        if (b0 < 0x80) {
            code = b0;
        } else if ((b0 & 0xE0) == 0xC0 && left >= 2 && isContinuation(static_cast<uint8_t>(text[at + 1]))) {
            code = from2byteUtf8(text, at);
            consumed = 2;
            // For example, C1 81 decodes to 0x41, which must be rejected because it could have
            // been written in one byte.
            if (code < 0x80) {
                code = 0;  // overlong
            }
        } else if ((b0 & 0xF0) == 0xE0 && left >= 3 && isContinuation(static_cast<uint8_t>(text[at + 1])) &&
                   isContinuation(static_cast<uint8_t>(text[at + 2]))) {
            code = from3byteUtf8(text, at);
            consumed = 3;
            // Surrogate halves cannot stand alone as a UCS-2 code, and anything below 0x800 fits
            // in two bytes.
            if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) {
                code = 0;  // overlong or surrogate
            }
        }
    }
    // The consumed bytes are copied even when the code is 0.
    if (raw != nullptr) {
        for (size_t i = 0; i < consumed; ++i) {
            raw[i] = static_cast<uint8_t>(text[at + i]);
        }
    }
    if (rawSize != nullptr) {
        *rawSize = consumed;
    }
    *position = at + consumed;
    return code;
}

// Returns false as soon as any encoding in the list has no table. Empty text returns true without
// touching any table.
bool StrConverter::fromUtf8(const std::string& text, std::span<const Encode> encodes,
                            std::vector<CharStruct>& out, VelmarCommandParserEmulation emulation,
                            AmbiguousCharacterWidthType ambiguousWidthType, bool utf8Mode, bool forDisplay) {
    const bool ambiguousHalfWidth = ambiguousWidthType == AmbiguousCharacterWidthType::Half;
    // The character in the first encoding of the list that holds it.
    const auto convertOne = [&](uint16_t code, const uint8_t* raw, size_t rawSize) -> Converted {
        for (const Encode encode : encodes) {
            const Ucs2Table* table = tableOf(encode);
            if (table == nullptr) {
                return Converted::noTable;
            }
            // The table is indexed by the 16-bit code, and a value of 0 means this encoding lacks
            // the character.
            const uint16_t value = (*table)[code];
            if (value == 0) {
                // In UTF-8 mode, a character that no encoding holds is still sent as its own
                // bytes, marked full-width, once the last encoding has been tried.
                if (utf8Mode && encode == encodes.back()) {
                    out.push_back(createUtf8CharStruct(false, raw, rawSize));
                    return Converted::yes;
                }
                continue;
            }
            // A one-byte code is half-width. In UTF-8 mode the original bytes are sent rather than
            // the table byte.
            if (value <= 0xFF) {
                if (utf8Mode) {
                    out.push_back(createUtf8CharStruct(true, raw, rawSize));
                } else {
                    const auto byte = static_cast<uint8_t>(value);
                    out.push_back(createUtf8CharStruct(true, &byte, 1));
                }
                return Converted::yes;
            }
            const auto high = static_cast<uint8_t>(value >> 8);
            const auto low = static_cast<uint8_t>(value & 0xFF);
            // A two-byte code prints full-width. In UTF-8 mode it is half-width only for an
            // ambiguous character when the ambiguous-width setting is Half.
            if (value & 0x8000) {
                if (utf8Mode) {
                    const bool half = ambiguousHalfWidth && UnicodeUtil::isAmbiguousCharacter(code, encode);
                    out.push_back(createUtf8CharStruct(half, raw, rawSize));
                } else {
                    const uint8_t bytes[2] = {high, low};
                    out.push_back(createUtf8CharStruct(false, bytes, 2));
                }
                return Converted::yes;
            }
            // Otherwise the high byte is a page and the low byte a code within it. Each target
            // gets its own escape sequence carrying the page, except in UTF-8 mode, which sends
            // the raw bytes.
            if (forDisplay) {
                const uint8_t page = toDisplayParameterFromOrvo(high);
                // A page the display lacks sends the lookup on to the next encoding in the list.
                if (page == kMissingPage) {
                    continue;
                }
                const uint8_t bytes[4] = {0x1B, 0x52, page, low};
                out.push_back(createUtf8CharStruct(true, bytes, 4));
            } else if (emulation == kEmulationCodeEscposMobile) {
                const uint8_t page = toEscposMobileParameterFromOrvo(high);
                if (page == kMissingPage) {
                    continue;
                }
                const uint8_t bytes[4] = {0x1B, 0x74, page, low};
                out.push_back(createUtf8CharStruct(true, bytes, 4));
            } else if (!utf8Mode) {
                const uint8_t bytes[5] = {0x1B, 0x1D, 0x74, high, low};
                out.push_back(createUtf8CharStruct(true, bytes, 5));
            } else {
                out.push_back(createUtf8CharStruct(true, raw, rawSize));
            }
            return Converted::yes;
        }
        return Converted::notHeld;
    };
    // The full-width retry applies only to codes no encoding held, and never in UTF-8 mode. For
    // example, U+00A5 that is not held is retried as U+FFE5.
    return convertComposed(text, out, [&](uint16_t code, const uint8_t* raw, size_t rawSize) {
        const Converted result = convertOne(code, raw, rawSize);
        // UTF-8 mode sends the character itself, so only the byte forms fall back to a full-width sign.
        const uint16_t fullWidth = fullWidthForm(code);
        if (result != Converted::notHeld || utf8Mode || fullWidth == 0) return result;
        return convertOne(fullWidth, raw, rawSize);
    });
}

// A single encoding in byte mode. The ambiguous-width setting passed here has no effect, because
// it is read only in UTF-8 mode.
bool StrConverter::fromUtf8toPrinter(const std::string& text, Encode encode, std::vector<CharStruct>& out,
                                     VelmarCommandParserEmulation emulation) {
    return fromUtf8(text, std::span<const Encode>(&encode, 1), out, emulation,
                    AmbiguousCharacterWidthType::Half, false, false);
}

// Follows the same value rules as fromUtf8 but appends plain bytes, with no width flags and no
// display branch. The table is fetched on the first character, so empty text returns true even
// when the encoding has no table.
bool StrConverter::fromUtf8toPrinterBytes(const std::string& text, Encode encode, std::vector<uint8_t>& out,
                                          VelmarCommandParserEmulation emulation) {
    const Ucs2Table* table = nullptr;
    const auto convertOne = [&](uint16_t code) -> Converted {
        if (table == nullptr) {
            table = tableOf(encode);
            if (table == nullptr) return Converted::noTable;
        }
        const uint16_t value = (*table)[code];
        if (value == 0) return Converted::notHeld;
        if (value <= 0xFF) {
            out.push_back(static_cast<uint8_t>(value));
            return Converted::yes;
        }
        const auto high = static_cast<uint8_t>(value >> 8);
        const auto low = static_cast<uint8_t>(value & 0xFF);
        if (value & 0x8000) {
            // High byte first, then low byte.
            out.insert(out.end(), {high, low});
        } else if (emulation == kEmulationCodeEscposMobile) {
            const uint8_t page = toEscposMobileParameterFromOrvo(high);
            // With only one encoding there is no other to try, so the character is dropped unless
            // its full-width form converts.
            if (page == kMissingPage) return Converted::notHeld;
            out.insert(out.end(), {0x1B, 0x74, page, low});
        } else {
            out.insert(out.end(), {0x1B, 0x1D, 0x74, high, low});
        }
        return Converted::yes;
    };
    // The original bytes are not needed, because this output always takes the table's bytes.
    return convertComposed(text, out, [&](uint16_t code, const uint8_t*, size_t) {
        const Converted result = convertOne(code);
        const uint16_t fullWidth = fullWidthForm(code);
        if (result != Converted::notHeld || fullWidth == 0) return result;
        return convertOne(fullWidth);
    });
}

// UTF-8 mode: characters that are held keep their own bytes and only gain width flags, and
// characters no encoding holds are passed through as well.
bool StrConverter::fromUtf8toUtf8(const std::string& text, const std::vector<Encode>& encodes,
                                  std::vector<CharStruct>& out, VelmarCommandParserEmulation emulation,
                                  AmbiguousCharacterWidthType ambiguousWidthType) {
    return fromUtf8(text, encodes, out, emulation, ambiguousWidthType, true, false);
}

// The display branch is checked first in convertOne, so the emulation passed here is never
// consulted.
bool StrConverter::fromUtf8toDisplay(const std::string& text, Encode encode, std::vector<CharStruct>& out) {
    return fromUtf8(text, std::span<const Encode>(&encode, 1), out, kEmulationCodeUtf8,
                    AmbiguousCharacterWidthType::Half, false, true);
}

namespace {
// Made at load, not on first use: a child of fork() must never find one half made by a thread of its parent
// (a thread it does not have), as it would wait for it for ever.
[[maybe_unused]] const bool kTablesMadeAtLoad =
    ((void)displayRemap(), (void)escposMobileRemap(), (void)composer(), true);
}  // namespace

}  // namespace VelmarCommandParser
