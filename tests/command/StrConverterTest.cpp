/*
 * Tests StrConverter's conversion of UTF-8 text into per-character byte groups for code-page and
 * double-byte encodings, on the printer, mobile, display and UTF-8 paths. Each CharStruct holds
 * its bytes, a size and a half-width flag. Local helpers render them as hex groups and as a width
 * string, so one table checks bytes and widths together. The cases cover encoding priority and
 * fallback, malformed UTF-8, combining marks composed before lookup, and full-width fallbacks for
 * missing signs. They also cover the byte-vector form, stopping on an unknown encoding, the toUcs2
 * reader, page remaps and ambiguous-width lookup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prelix10/command/EncodingTables.hpp"
#include "prelix10/command/StrConverter.hpp"
#include "prelix10/command/UnicodeUtil.hpp"

using namespace VelmarCommandParser;
using PrinterCommandBuilder::Printer::AmbiguousCharacterWidthType;
// Short names for the ambiguous-width argument taken by fromUtf8 and fromUtf8toUtf8.
constexpr auto Half = AmbiguousCharacterWidthType::Half;
constexpr auto Full = AmbiguousCharacterWidthType::Full;

namespace {

// Writes the first size bytes of each character as uppercase hex with no blanks, and puts one
// blank between characters. So "1B1D740482" is one character of five bytes, and "61 62" is two
// characters.
std::string hex(const std::vector<CharStruct>& chars) {
    static const char* digits = "0123456789ABCDEF";
    std::string result;
    for (const CharStruct& c : chars) {
        if (!result.empty()) result += ' ';
        for (size_t i = 0; i < c.size; ++i) {
            result += digits[c.bytes[i] >> 4];
            result += digits[c.bytes[i] & 15];
        }
    }
    return result;
}

// One letter per character, h for half width and F for full, so the string's length is the number
// of characters produced.
std::string widths(const std::vector<CharStruct>& chars) {
    std::string result;
    for (const CharStruct& c : chars) result += c.isHalfWidth ? 'h' : 'F';
    return result;
}

// One conversion case. The emulation is a plain number, and bytes and widths are both empty when
// every character is expected to be dropped.
struct Case {
    const char* label;
    std::string text;
    std::vector<Encode> encodes;
    VelmarCommandParserEmulation emulation;
    bool utf8Mode;
    bool forDisplay;
    bool ambiguousHalf;
    const char* bytes;  // hex per character, separated by blanks
    const char* widths;
};

// A code that the code-page table puts on the given page.
std::string utf8OfFirstCodeOnPage(int page) {
    // The table is indexed by UCS-2 code. The high byte of an entry is compared with page, and
    // entries with bit 0x8000 set are skipped.
    const Ucs2Table& table = EncodingTables::ucs2ToCodePageTable();
    for (uint32_t code = 0x80; code < 0x10000; ++code) {
        if ((table[code] >> 8) == page && !(table[code] & 0x8000)) {
            std::string s;
            // Codes below 0x800 take two UTF-8 bytes and the rest take three; 0xE9, for example,
            // gives C3 A9. When no code qualifies the result is empty, which the caller's
            // assertion catches.
            if (code < 0x800) {
                s += static_cast<char>(0xC0 | (code >> 6));
            } else {
                s += static_cast<char>(0xE0 | (code >> 12));
                s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            }
            s += static_cast<char>(0x80 | (code & 0x3F));
            return s;
        }
    }
    return {};
}

TEST(StrConverterTest, ConvertsByPriorityAndTarget) {
    const Encode J = Encode::Japanese, SC = Encode::SimplifiedChinese, TC = Encode::TraditionalChinese,
                 K = Encode::Korean, CP = Encode::CodePage;
    const std::string e = "\xC3\xA9";          // U+00E9
    const std::string a = "\xE3\x81\x82";      // U+3042
    const std::string deg = "\xC2\xB0";        // U+00B0
    const std::string zhong = "\xE4\xB8\xAD";  // U+4E2D
    // Page 17 is used because the page printer keeps it while the display and mobile remaps have
    // no form for it.
    const std::string page17 = utf8OfFirstCodeOnPage(17);
    ASSERT_FALSE(page17.empty());
    // In code-page output, the page selection travels in the same group as the code, so é becomes
    // one five-byte group on the page printer and one four-byte group on mobile and the display.
    // In UTF-8 mode the input bytes pass unchanged, and for the degree sign only the width follows
    // the ambiguous setting.
    const std::vector<Case> cases = {
        {"ascii", "A", {J}, 0, false, false, true, "41", "h"},
        {"code page, page printer", e, {CP}, 0, false, false, true, "1B1D740482", "h"},
        {"code page, mobile", e, {CP}, 5, false, false, true, "1B740282", "h"},
        {"code page, display", e, {CP}, 2, false, true, true, "1B523982", "h"},
        {"euro on page 4", "\xE2\x82\xAC", {CP}, 4, false, false, true, "1B1D7404D5", "h"},
        {"page 17 unknown to the display", page17, {CP}, 2, false, true, true, "", ""},
        {"page 17 unknown to mobile", page17, {CP}, 5, false, false, true, "", ""},
        {"page 17 on a page printer", page17, {CP}, 0, false, false, true, "1B1D7411EF", "h"},
        {"hiragana", a, {J}, 0, false, false, true, "82A0", "F"},
        {"hiragana utf8", a, {J}, 2, true, false, true, "E38182", "F"},
        {"degree utf8 half", deg, {J}, 2, true, false, true, "C2B0", "h"},
        {"degree utf8 full", deg, {J}, 2, true, false, false, "C2B0", "F"},
        {"degree in Shift_JIS", deg, {J}, 0, false, false, true, "818B", "F"},
        {"GB18030", zhong, {SC}, 0, false, false, true, "D6D0", "F"},
        {"Big5", zhong, {TC}, 0, false, false, true, "A4A4", "F"},
        {"Korean", "\xEA\xB0\x80", {K}, 0, false, false, true, "B0A1", "F"},
        {"falls back to the code page", e, {J, CP}, 0, false, false, true, "1B1D740482", "h"},
        {"first encoding wins", zhong, {TC, SC, J}, 0, false, false, true, "A4A4", "F"},
        {"held by none: dropped", "\xD4\xB1", {J, CP}, 0, false, false, true, "", ""},
        {"held by none in utf8: passed through wide", "\xD4\xB1", {J, CP}, 2, true, false, true, "D4B1", "F"},
        {"code page in utf8 mode: raw", e, {J, CP}, 2, true, false, true, "C3A9", "h"},
        {"ascii in utf8 mode", "ab", {SC, TC, J, K, CP}, 2, true, false, true, "61 62", "hh"},
        {"empty list skips everything", "ab", {}, 0, false, false, true, "", ""},
        {"emoji", "\xF0\x9F\x98\x80", {J, CP}, 2, true, false, true, "", ""},
        {"NUL does not cut the text", std::string("a\0b", 3), {CP}, 0, false, false, true, "61 62", "hh"},
        {"truncated two-byte at end", "a\xC3", {CP}, 0, false, false, true, "61", "h"},
        {"truncated three-byte then ascii",
         "\xE3\x81"
         "A",
         {J},
         0,
         false,
         false,
         true,
         "41",
         "h"},
        {"stray continuation",
         "\x80\xBF"
         "A",
         {J},
         0,
         false,
         false,
         true,
         "41",
         "h"},
        {"overlong line feed", "\xC0\x8A", {CP}, 0, false, false, true, "", ""},
        {"overlong three-byte",
         "\xE0\x80\x80"
         "A",
         {CP},
         0,
         false,
         false,
         true,
         "41",
         "h"},
        {"surrogate",
         "\xED\xA0\x80"
         "A",
         {CP},
         0,
         false,
         false,
         true,
         "41",
         "h"},
        {"two-byte lead before ascii",
         "\xC3"
         "A",
         {CP},
         0,
         false,
         false,
         true,
         "41",
         "h"},
    };
    // Every case must return true, even one where all characters are dropped. The label tags each
    // failure.
    for (const Case& c : cases) {
        std::vector<CharStruct> out;
        EXPECT_TRUE(StrConverter::fromUtf8(c.text, c.encodes, out, c.emulation, c.ambiguousHalf ? Half : Full,
                                           c.utf8Mode, c.forDisplay))
            << c.label;
        EXPECT_EQ(hex(out), c.bytes) << c.label;
        EXPECT_EQ(widths(out), c.widths) << c.label;
    }
}

TEST(StrConverterTest, WrappersPassTheirModes) {
    std::vector<CharStruct> out;
    // out is never cleared between the three wrapper calls, so the three groups appear in call
    // order, which shows each wrapper appends. The display wrapper takes no emulation yet still
    // gives the display page form.
    StrConverter::fromUtf8toPrinter("\xC3\xA9", Encode::CodePage, out, 5);
    StrConverter::fromUtf8toDisplay("\xC3\xA9", Encode::CodePage, out);
    StrConverter::fromUtf8toUtf8("\xC2\xB0", {Encode::Japanese}, out, 2, Full);
    EXPECT_EQ(hex(out), "1B740282 1B523982 C2B0");
    EXPECT_EQ(widths(out), "hhF");
}

// The byte form sends exactly the bytes of the character form, in order, for every encoding and
// emulation: ASCII, NUL, characters on other pages, double-byte ones, ones without a form, malformed
// UTF-8 and a cut-off sequence at the end.
TEST(StrConverterTest, PrinterBytesAreTheCharactersBytes) {
    std::string text = "Total \"12\"\n";
    text += std::string("a\0b", 3);
    // Characters from eight different pages force a page change between neighbours.
    for (int page : {1, 2, 4, 6, 7, 16, 32, 33}) text += utf8OfFirstCodeOnPage(page);
    text +=
        "\xE4\xB8\xAD\xE6\x96\x87\xEA\xB0\x80\xE3\x81\x82\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC0\xAF\x80\xED"
        "\xA0\x80\xE2\x82";
    // Signs with full-width fallbacks and marks that compose, or do not, with the character before them.
    text =
        "\xC2\xA5\xC2\xA3\xE2\x80\xBE\xE3\x81\x8B\xE3\x82\x99"
        "e\xCC\x81\xE1\x84\x80\xE1\x85\xA1" +
        text;
    for (const Encode encode : {Encode::CodePage, Encode::Japanese, Encode::SimplifiedChinese,
                                Encode::TraditionalChinese, Encode::Korean}) {
        // Every encoding is paired with each of the four emulation numbers, giving twenty runs.
        for (const VelmarCommandParserEmulation emulation : {0, 2, 4, 5}) {
            std::vector<CharStruct> characters;
            EXPECT_TRUE(StrConverter::fromUtf8toPrinter(text, encode, characters, emulation));
            std::vector<uint8_t> expected;
            for (const CharStruct& c : characters)
                expected.insert(expected.end(), c.bytes.begin(), c.bytes.begin() + c.size);
            // bytes starts with 0x99 so the check also shows that the byte form appends after
            // existing content. The same byte is put at the front of expected to match.
            std::vector<uint8_t> bytes = {0x99};
            EXPECT_TRUE(StrConverter::fromUtf8toPrinterBytes(text, encode, bytes, emulation));
            expected.insert(expected.begin(), 0x99);
            EXPECT_EQ(bytes, expected) << static_cast<int>(encode) << " " << emulation;
        }
    }
    std::vector<uint8_t> bytes;
    // An encoding number with no table makes the byte form return false and add nothing.
    EXPECT_FALSE(StrConverter::fromUtf8toPrinterBytes("ab", static_cast<Encode>(7), bytes, 0));
    EXPECT_TRUE(bytes.empty());
}

// A character followed by combining marks converts as its composed form when the encoding holds that
// form, on every path; otherwise each code converts alone, as before. A lone character never changes.
TEST(StrConverterTest, MarksComposeWithTheCharacterBeforeThem) {
    const std::string kaVoiced = "\xE3\x81\x8B\xE3\x82\x99";  // か U+3099
    const std::string cafe = "Cafe\xCC\x81";                  // e U+0301
    struct Case {
        const char* label;
        std::string text;
        std::string composed;
        std::vector<Encode> encodes;
        VelmarCommandParserEmulation emulation;
        bool utf8Mode;
        bool forDisplay;
        const char* bytes;
    };
    for (const Case& c : std::vector<Case>{
             {"kana", kaVoiced, "\xE3\x81\x8C", {Encode::Japanese}, 4, false, false, "82AA"},
             {"kana in UTF-8", kaVoiced, "\xE3\x81\x8C", {Encode::Japanese}, 2, true, false, "E3818C"},
             {"accent", cafe, "Caf\xC3\xA9", {Encode::CodePage}, 4, false, false, "43 61 66 1B1D740482"},
             {"accent on mobile",
              cafe,
              "Caf\xC3\xA9",
              {Encode::CodePage},
              5,
              false,
              false,
              "43 61 66 1B740282"},
             {"accent on the display",
              cafe,
              "Caf\xC3\xA9",
              {Encode::CodePage},
              2,
              false,
              true,
              "43 61 66 1B523982"},
             {"jamo", "\xE1\x84\x80\xE1\x85\xA1", "\xEA\xB0\x80", {Encode::Korean}, 4, false, false, "B0A1"},
             {"marks in canonical order",
              "a\xCC\x82\xCC\xA3",
              "\xE1\xBA\xAD",
              {Encode::Japanese, Encode::CodePage},
              2,
              true,
              false,
              "E1BAAD"},
         }) {
        // Each decomposed text must give the listed bytes and also exactly what its precomposed
        // form gives on the same path and settings.
        std::vector<CharStruct> out;
        std::vector<CharStruct> precomposed;
        EXPECT_TRUE(
            StrConverter::fromUtf8(c.text, c.encodes, out, c.emulation, Half, c.utf8Mode, c.forDisplay));
        StrConverter::fromUtf8(c.composed, c.encodes, precomposed, c.emulation, Half, c.utf8Mode,
                               c.forDisplay);
        EXPECT_EQ(hex(out), c.bytes) << c.label;
        EXPECT_EQ(hex(out), hex(precomposed)) << c.label;
    }
    struct Unchanged {
        const char* label;
        std::string text;
        Encode encode;
        const char* bytes;
    };
    for (const Unchanged& c : std::vector<Unchanged>{
             // Japanese has no é, so the e stays and the lone mark is dropped, as before.
             {"composed form not held", "e\xCC\x81", Encode::Japanese, "65"},
             // The angstrom sign would become Å under normalisation, which Japanese lacks.
             {"lone angstrom sign", "\xE2\x84\xAB", Encode::Japanese, "81F0"},
             {"lone mark", "\xCC\x81x", Encode::CodePage, "78"},
             {"malformed byte between", "e\x80\xCC\x81", Encode::CodePage, "65"},
         }) {
        // Fixed emulation 4 and fromUtf8toPrinter: these inputs must keep the output that
        // converting each code alone would give.
        std::vector<CharStruct> out;
        EXPECT_TRUE(StrConverter::fromUtf8toPrinter(c.text, c.encode, out, 4));
        EXPECT_EQ(hex(out), c.bytes) << c.label;
    }
    // A long run of marks is cut into bounded sequences.
    std::string many = "e";
    // Five thousand acute marks after e give only 65: the marks add no output, and the long run
    // must not fail the call.
    for (int i = 0; i < 5000; ++i) many += "\xCC\x81";
    std::vector<CharStruct> out;
    EXPECT_TRUE(StrConverter::fromUtf8toPrinter(many, Encode::CodePage, out, 4));
    EXPECT_EQ(hex(out), "65");
}

// A sign the encoding lacks prints as its full-width form when the encoding has that; every sign the
// encoding holds keeps its own code, and UTF-8 mode sends the sign itself.
TEST(StrConverterTest, MissingSignsFallBackToTheirFullWidthForms) {
    const std::string signs = "\xC2\xA5\xC2\xA3\xC2\xA2\xC2\xAC\xE2\x80\xBE";  // ¥ £ ¢ ¬ ‾
    struct Case {
        Encode encode;
        VelmarCommandParserEmulation emulation;
        const char* bytes;
        const char* widths;
    };
    // Traditional Chinese gives four groups for five signs, so one of the signs has no form there
    // and is dropped.
    for (const Case& c : std::vector<Case>{
             {Encode::Japanese, 4, "818F 8192 8191 81CA 8150", "FFFFF"},
             {Encode::SimplifiedChinese, 4, "A3A4 A1EA A1E9 A956 A3FE", "FFFFF"},
             {Encode::TraditionalChinese, 5, "A244 A247 A246 A1C3", "FFFF"},
             {Encode::Korean, 4, "A1CD A1CC A1CB A1FE A3FE", "FFFFF"},
         }) {
        std::vector<CharStruct> out;
        EXPECT_TRUE(StrConverter::fromUtf8toPrinter(signs, c.encode, out, c.emulation));
        EXPECT_EQ(hex(out), c.bytes) << static_cast<int>(c.encode);
        EXPECT_EQ(widths(out), c.widths) << static_cast<int>(c.encode);
    }
    std::vector<CharStruct> price;
    // The yen fallback sits in front of the ASCII digits and comma without changing them.
    StrConverter::fromUtf8toPrinter(
        "\xC2\xA5"
        "1,200",
        Encode::Japanese, price, 4);
    EXPECT_EQ(hex(price), "818F 31 2C 32 30 30");
    std::vector<CharStruct> utf8;
    // In UTF-8 mode the yen sign goes out as its own bytes C2 A5, and it is marked full width even
    // though Half is passed.
    StrConverter::fromUtf8toUtf8("\xC2\xA5", {Encode::Japanese}, utf8, 2, Half);
    EXPECT_EQ(hex(utf8), "C2A5");
    EXPECT_EQ(widths(utf8), "F");
}

TEST(StrConverterTest, EncodingWithoutTableStopsAndKeepsWhatWasConverted) {
    std::vector<CharStruct> out;
    // With only encoding 7 in the list, the call fails before adding anything.
    EXPECT_FALSE(StrConverter::fromUtf8("ab", {static_cast<Encode>(7)}, out, 0, Half, false, false));
    EXPECT_TRUE(out.empty());
    // Stops at the first character that reaches the unknown encoding.
    EXPECT_FALSE(
        StrConverter::fromUtf8("a\xC3\xA9"
                               "b",
                               {Encode::Korean, static_cast<Encode>(7)}, out, 0, Half, false, false));
    EXPECT_EQ(hex(out), "61");
}

TEST(StrConverterTest, ToUcs2ConsumesAndReportsRawBytes) {
    // A takes one byte, é two and あ three, then a four-byte lead F0 is followed by one
    // continuation 9F: eight bytes in all.
    const std::string text = "A\xC3\xA9\xE3\x81\x82\xF0\x9F";
    size_t position = 0;
    uint8_t raw[4];
    size_t rawSize = 0;
    // Each call returns the code, moves position past the bytes it used, and copies those bytes
    // into raw with their count in rawSize.
    EXPECT_EQ(StrConverter::toUcs2(text, &position, raw, &rawSize), 0x41);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(StrConverter::toUcs2(text, &position, raw, &rawSize), 0xE9);
    EXPECT_EQ(rawSize, 2u);
    EXPECT_EQ(raw[1], 0xA9);
    EXPECT_EQ(StrConverter::toUcs2(text, &position, raw, &rawSize), 0x3042);
    EXPECT_EQ(position, 6u);
    // The cut-off four-byte lead gives 0 and uses one byte. The lone 9F then also gives 0 and
    // moves position to 8, the end.
    EXPECT_EQ(StrConverter::toUcs2(text, &position, raw, &rawSize), 0);
    EXPECT_EQ(rawSize, 1u);
    EXPECT_EQ(StrConverter::toUcs2(text, &position, raw, &rawSize), 0);
    EXPECT_EQ(position, text.size());
    EXPECT_EQ(StrConverter::toUcs2(text, &position, raw, &rawSize), 0);  // at the end: nothing consumed
    EXPECT_EQ(position, text.size());
    EXPECT_EQ(rawSize, 0u);
    // Reading three bytes from offset 0 of a two-byte string gives 0.
    EXPECT_EQ(StrConverter::from3byteUtf8("\xE3\x81", 0), 0);  // too short
}

TEST(StrConverterTest, PageRemaps) {
    struct Remap {
        int page, display, mobile;
    };
    // Display and mobile numbers differ from the page number and from each other, for example page
    // 4 becomes 57 and 2. Pages 0, 1, 200 and 255 give 0 on both. Page 17, which the conversion
    // cases drop on display and mobile, gives 0xFE on both, as do 33, 110 and 128.
    for (const Remap& r : std::vector<Remap>{{0, 0, 0},
                                             {1, 0, 0},
                                             {2, 49, 1},
                                             {4, 57, 2},
                                             {5, 56, 6},
                                             {7, 0xFE, 7},
                                             {10, 55, 8},
                                             {11, 0xFE, 9},
                                             {17, 0xFE, 0xFE},
                                             {21, 0xFE, 16},
                                             {32, 54, 17},
                                             {33, 0xFE, 0xFE},
                                             {110, 0xFE, 0xFE},
                                             {128, 0xFE, 0xFE},
                                             {200, 0, 0},
                                             {255, 0, 0}}) {
        EXPECT_EQ(StrConverter::toDisplayParameterFromOrvo(static_cast<uint8_t>(r.page)), r.display)
            << r.page;
        EXPECT_EQ(StrConverter::toEscposMobileParameterFromOrvo(static_cast<uint8_t>(r.page)), r.mobile)
            << r.page;
    }
}

TEST(UnicodeUtilTest, AmbiguousBitPerEncoding) {
    // The degree sign counts as ambiguous for Japanese and Korean but not for the code page, and
    // hiragana is never ambiguous under Japanese.
    EXPECT_TRUE(UnicodeUtil::isAmbiguousCharacter(0x00B0, Encode::Japanese));
    EXPECT_TRUE(UnicodeUtil::isAmbiguousCharacter(0x00B0, Encode::Korean));
    EXPECT_FALSE(UnicodeUtil::isAmbiguousCharacter(0x00B0, Encode::CodePage));
    EXPECT_FALSE(UnicodeUtil::isAmbiguousCharacter(0x3042, Encode::Japanese));
    // U+00E9: in GB18030 (pinyin row) but not in Shift_JIS.
    EXPECT_TRUE(UnicodeUtil::isAmbiguousCharacter(0x00E9, Encode::SimplifiedChinese));
    EXPECT_FALSE(UnicodeUtil::isAmbiguousCharacter(0x00E9, Encode::Japanese));
}

}  // namespace
