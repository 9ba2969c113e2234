/*
 * Encodes a byte buffer as a PDF417 barcode: the bytes become codewords, error correction over the
 * integers mod 929 is appended, and each codeword is drawn as a 17-module bar pattern into a
 * bitmap. ORVOPDF417Generate runs the steps in a fixed order on one shared information struct:
 * check the settings and size the data budget, compact the input into text, numeric and byte runs,
 * fix the ECC level, choose rows and columns, pad and write the length, append ECC, then draw the
 * rows. Each step returns 0 on failure, and the chain stops there. Codeword slot 0 is reserved
 * throughout for the length descriptor written during padding.
 */
#include "prelix10/command/ORVOPDF417.hpp"

#include <cstring>

#include "prelix10/command/ORVOPDF417ClusterTable.hpp"

namespace {

constexpr int kModulus = 929;
constexpr int kLatchText = 900;
constexpr int kLatchByte = 901;
constexpr int kLatchNumeric = 902;
constexpr int kLatchByteSix = 924;
constexpr int kPad = 900;
constexpr int kMaxRows = 90;
constexpr int kMaxColumns = 30;
// This is the widest row the pattern buffer can hold, in modules; 30 columns in full mode need
// 17*30+69 = 579.
constexpr int kMaxWidth = 8 * ORVOPDF417PatternRowBytes;  // 592

// Text compaction sub-modes and their values. -1 = not in the sub-mode.
enum SubMode { Alpha = 0, Lower = 1, Mixed = 2, Punctuation = 3 };

constexpr int kAlphaLatchLower = 27;
constexpr int kAlphaLatchMixed = 28;
constexpr int kShiftPunctuation = 29;
constexpr int kLowerShiftAlpha = 27;
constexpr int kLowerLatchMixed = 28;
constexpr int kMixedLatchPunctuation = 25;
constexpr int kMixedLatchLower = 27;
constexpr int kMixedLatchAlpha = 28;
constexpr int kPunctuationLatchAlpha = 29;

struct TextTables {
    int8_t value[4][128];
};

// value[mode][c] is the value of ASCII c in each sub-mode, or -1. Space is 26 in Alpha, Lower and
// Mixed but absent from Punctuation, and several characters are in both Mixed and Punctuation.
constexpr TextTables makeTextTables() {
    TextTables t{};
    for (auto& mode : t.value)
        for (auto& v : mode) v = -1;
    for (int i = 0; i < 26; ++i) {
        t.value[Alpha]['A' + i] = static_cast<int8_t>(i);
        t.value[Lower]['a' + i] = static_cast<int8_t>(i);
    }
    t.value[Alpha][' '] = 26;
    t.value[Lower][' '] = 26;
    for (int i = 0; i < 10; ++i) t.value[Mixed]['0' + i] = static_cast<int8_t>(i);
    const char mixed[] = "&\r\t,:#-.$/+%*=^";  // values 10..24
    for (int i = 0; mixed[i] != 0; ++i)
        t.value[Mixed][static_cast<uint8_t>(mixed[i])] = static_cast<int8_t>(10 + i);
    t.value[Mixed][' '] = 26;
    const char punctuation[] = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";  // values 0..28
    for (int i = 0; punctuation[i] != 0; ++i)
        t.value[Punctuation][static_cast<uint8_t>(punctuation[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr TextTables kText = makeTextTables();

int textValue(int mode, uint8_t c) {
    return c < 128 ? kText.value[mode][c] : -1;
}
bool isText(uint8_t c) {
    return c < 128 && (kText.value[Alpha][c] >= 0 || kText.value[Lower][c] >= 0 ||
                       kText.value[Mixed][c] >= 0 || kText.value[Punctuation][c] >= 0);
}
bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Appends codewords, never past the capacity.
struct CodewordWriter {
    uint16_t* codewords;
    int count;
    int capacity;
    // Set by the first put past capacity and never cleared. Later puts are dropped, so callers
    // test it once after encoding.
    bool overflow;

    void put(int value) {
        if (count >= capacity) {
            overflow = true;
            return;
        }
        codewords[count++] = static_cast<uint16_t>(value);
    }
};

// Text values 0..29, paired into codewords.
struct TextPacker {
    CodewordWriter& out;
    // Holds the first value of a pair, or -1. Values v1 and v2 make one codeword 30*v1+v2; for
    // example 'A','B' (0,1) in Alpha give 1.
    int pending = -1;

    void put(int value) {
        if (pending < 0) {
            pending = value;
        } else {
            out.put(30 * pending + value);
            pending = -1;
        }
    }
    void flush() {
        // An odd value count is padded with 29, a shift to punctuation with nothing after it.
        if (pending >= 0) put(kShiftPunctuation);
    }
};

// Digits needed by numeric compaction in k codewords of capacity (latch included), as the run measure.
int digitsForCapacity(int k) {
    // Traced: k=2 gives 2 digits (one codeword holds 1xx < 900), k=15 gives 41, and k=30 gives
    // 41+44 = 85.
    if (k <= 1) return 0;
    if (k <= 15) return 3 * k - 4;
    return 41 + 44 * ((k - 15) / 15);
}

void encodeNumericGroup(CodewordWriter& out, const uint8_t* digits, int count) {
    // Value "1" followed by the digits, in base 900: long division of a decimal number.
    uint8_t number[45];
    int length = 0;
    // The leading 1 keeps leading zeros: "0012" becomes 10012, not 12. "12" becomes 112, one
    // codeword. number holds the 1 plus at most 44 digits.
    number[length++] = 1;
    for (int i = 0; i < count; ++i) number[length++] = static_cast<uint8_t>(digits[i] - '0');
    int result[16];
    int produced = 0;
    int start = 0;
    // Each pass divides the whole decimal number by 900 in place, keeps the remainder as the next
    // lowest base-900 digit, and skips the quotient's leading zeros. When the quotient is zero,
    // nextStart stays at length and the loop ends.
    while (start < length) {
        int remainder = 0;
        int nextStart = length;
        for (int i = start; i < length; ++i) {
            int value = remainder * 10 + number[i];
            number[i] = static_cast<uint8_t>(value / kPad);
            remainder = value % kPad;
            if (number[i] != 0 && nextStart == length) nextStart = i;
        }
        result[produced++] = remainder;
        start = nextStart;
    }
    // Remainders come lowest first, so they are emitted in reverse, most significant first.
    for (int i = produced - 1; i >= 0; --i) out.put(result[i]);
}

void encodeBytes(CodewordWriter& out, const uint8_t* data, int count) {
    // 924 tells the reader that the byte count is a multiple of 6. With 8 bytes, the output is
    // 901, five codewords for the first 6 bytes, then 2 codewords of one byte each.
    out.put(count % 6 == 0 ? kLatchByteSix : kLatchByte);
    int i = 0;
    for (; i + 6 <= count; i += 6) {
        uint64_t value = 0;
        // Six bytes form a 48-bit big-endian number, split into five base-900 digits; 256^6 <
        // 900^5, so five always suffice.
        for (int k = 0; k < 6; ++k) value = (value << 8) | data[i + k];
        int group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<int>(value % kPad);
            value /= kPad;
        }
        for (int k = 0; k < 5; ++k) out.put(group[k]);
    }
    for (; i < count; ++i) out.put(data[i]);
}

// The sub-mode to latch to for a character outside the present one.
int latchTarget(uint8_t c) {
    if (textValue(Alpha, c) >= 0) return Alpha;
    if (textValue(Lower, c) >= 0) return Lower;
    if (textValue(Mixed, c) >= 0) return Mixed;
    return Punctuation;
}

void latch(TextPacker& packer, int& mode, int target) {
    // There is no direct latch from Lower to Alpha, so it goes through Mixed (28, 28). Punctuation
    // always returns to Alpha first with 29, then latches on from there.
    switch (mode) {
        case Alpha:
            if (target == Lower) packer.put(kAlphaLatchLower);
            if (target == Mixed) packer.put(kAlphaLatchMixed);
            if (target == Punctuation) {
                packer.put(kAlphaLatchMixed);
                packer.put(kMixedLatchPunctuation);
            }
            break;
        case Lower:
            if (target == Alpha) {
                packer.put(kLowerLatchMixed);
                packer.put(kMixedLatchAlpha);
            }
            if (target == Mixed) packer.put(kLowerLatchMixed);
            if (target == Punctuation) {
                packer.put(kLowerLatchMixed);
                packer.put(kMixedLatchPunctuation);
            }
            break;
        case Mixed:
            if (target == Alpha) packer.put(kMixedLatchAlpha);
            if (target == Lower) packer.put(kMixedLatchLower);
            if (target == Punctuation) packer.put(kMixedLatchPunctuation);
            break;
        default:
            packer.put(kPunctuationLatchAlpha);
            if (target == Lower) packer.put(kAlphaLatchLower);
            if (target == Mixed) packer.put(kAlphaLatchMixed);
            break;
    }
    mode = target;
}

// Text compaction of data[0..count), beginning in 'mode' (Alpha after any latch to text).
void encodeText(CodewordWriter& out, const uint8_t* data, int count) {
    TextPacker packer{out};
    int mode = Alpha;
    for (int i = 0; i < count; ++i) {
        uint8_t c = data[i];
        int value = textValue(mode, c);
        if (value >= 0) {
            packer.put(value);
            continue;
        }
        // A punctuation-only character takes a one-off shift (29 then its value) rather than a
        // latch when the next character fits the current mode or when it is the last character.
        bool nextFits = i + 1 < count && textValue(mode, data[i + 1]) >= 0;
        int punctuation = textValue(Punctuation, c);
        if (punctuation >= 0 && mode != Punctuation && textValue(Mixed, c) < 0 &&
            (nextFits || i + 1 == count)) {
            packer.put(kShiftPunctuation);
            packer.put(punctuation);
            continue;
        }
        // A lone capital in Lower text is shifted. "aBc" gives 27,0 (latch to Lower, a), then 27,1
        // (shift, B), then 2, padded with 29.
        if (mode == Lower && textValue(Alpha, c) >= 0 && nextFits) {
            packer.put(kLowerShiftAlpha);
            packer.put(textValue(Alpha, c));
            continue;
        }
        // A latch changes the mode for all later characters, unlike a shift.
        latch(packer, mode, latchTarget(c));
        packer.put(textValue(mode, c));
    }
    packer.flush();
}

// Length of the digit run at 'at', at most 'limit'.
int digitRun(const uint8_t* data, int length, int at, int limit) {
    int n = 0;
    while (at + n < length && n < limit && isDigit(data[at + n])) ++n;
    return n;
}

bool longDigitRunAt(const uint8_t* data, int length, int at) {
    // The run must have 14 or more digits; shorter runs stay in text, where digits cost one value
    // each through Mixed.
    return digitRun(data, length, at, 14) > 13;
}

int ORVOPDF417Buffer2CodeWord(ORVOPDF417InformationStruct& info) {
    // count starts at 1, which leaves slot 0 for the length descriptor.
    CodewordWriter out{info.codewords, 1, info.maxDataCodewords, false};
    const uint8_t* data = info.input;
    const int length = info.inputLength;
    int i = 0;
    while (i < length && !out.overflow) {
        int remaining = out.capacity - out.count;
        // Two slots are needed: the 902 latch and at least one codeword.
        if (isDigit(data[i]) && remaining >= 2) {
            // The digitsForCapacity limit keeps the run within the room left. A run of 13 or fewer
            // falls through to text, since digits are text characters.
            int run = digitRun(data, length, i, digitsForCapacity(remaining));
            if (run > 13) {
                // A fresh latch for every run: numeric groups shorter than 15 codewords end the run.
                out.put(kLatchNumeric);
                // Each 44-digit group takes 15 codewords; a run of 50 becomes a group of 44, then
                // a group of 6.
                for (int k = 0; k < run; k += 44)
                    encodeNumericGroup(out, data + i + k, run - k < 44 ? run - k : 44);
                i += run;
                continue;
            }
        }
        if (isText(data[i])) {
            int end = i;
            // A text run stops before any run of 14 or more digits so that run can go numeric. The
            // test is skipped at i itself, because numeric was already refused there.
            while (end < length && isText(data[end]) && !(end > i && longDigitRunAt(data, length, end)))
                ++end;
            // The symbol starts in text (Alpha); any later text run latches anew, which also resets the
            // sub-mode after a padded run.
            if (i > 0) out.put(kLatchText);
            encodeText(out, data + i, end - i);
            i = end;
            continue;
        }
        // Byte compaction: the non-text bytes, with short text stretches between them.
        int end = i;
        while (end < length) {
            if (!isText(data[end])) {
                ++end;
                continue;
            }
            int textEnd = end;
            while (textEnd < length && isText(data[textEnd])) ++textEnd;
            // A text stretch shorter than 5 that is followed by more data and does not start a
            // long digit run is kept in bytes. A longer stretch, or one reaching the end of the
            // input, ends the byte run.
            if (textEnd < length && textEnd - end < 5 && !longDigitRunAt(data, length, end)) {
                end = textEnd;
                continue;
            }
            break;
        }
        encodeBytes(out, data + i, end - i);
        i = end;
    }
    // On overflow, codewordCount is left untouched.
    if (out.overflow) return 0;
    info.codewordCount = static_cast<uint16_t>(out.count);
    return 1;
}

void ORVOPDF417InitializeCodeWord(ORVOPDF417InformationStruct& info) {
    std::memset(info.codewords, 0, sizeof info.codewords);
    // Slot 0 stays reserved for the length descriptor.
    info.codewordCount = 1;
}

int ORVOPDF417CalculateEccLevel(ORVOPDF417InformationStruct& info) {
    if (info.requestedEccLevel > 8) return 0;
    info.eccLevel = info.requestedEccLevel;
    return 1;
}

int eccCount(int level) {
    // Level 0 gives 2 codewords, and level 8 gives 512.
    return 1 << (level + 1);
}

int ORVOPDF417CalculateRowColumn(ORVOPDF417InformationStruct& info) {
    const int needed = info.codewordCount + eccCount(info.eccLevel);
    int rows = info.requestedRows;
    int columns = info.requestedColumns;
    if (rows == 0) {
        // For example, needed 40 with 5 columns gives 8 rows, and needed 7 gives 2, raised to 3.
        // When both are given, they are used as they stand.
        rows = (needed + columns - 1) / columns;
        if (rows < 3) rows = 3;
    } else if (columns == 0) {
        columns = (needed + rows - 1) / rows;
        if (columns < 1) columns = 1;
    }
    if (rows < 3 || rows > kMaxRows || columns < 1 || columns > kMaxColumns || rows * columns > 928) return 0;
    if (rows * columns < needed) return 0;
    info.rows = static_cast<uint16_t>(rows);
    info.columns = static_cast<uint16_t>(columns);
    return 1;
}

int ORVOPDF417FinalizeCodeWord(ORVOPDF417InformationStruct& info) {
    // With 8x5 = 40 codewords at level 2, 40-8 = 32 data slots remain, slot 0 included.
    const int dataCount = info.rows * info.columns - eccCount(info.eccLevel);
    if (dataCount < info.codewordCount || dataCount > ORVOPDF417MaxCodewords) return 0;
    for (int i = info.codewordCount; i < dataCount; ++i) info.codewords[i] = kPad;
    // The descriptor counts itself, the data and the pads, but not the ECC.
    info.codewords[0] = static_cast<uint16_t>(dataCount);
    info.codewordCount = static_cast<uint16_t>(dataCount);
    return 1;
}

// Generator polynomial coefficients (x^k + c[k-1] x^(k-1) + ... + c[0]) with roots 3^1 .. 3^k.
struct EccGenerators {
    uint16_t coefficients[9][512];
};

constexpr EccGenerators makeEccGenerators() {
    EccGenerators table{};
    for (int level = 0; level <= 8; ++level) {
        const int k = 1 << (level + 1);
        // 513 entries let the degree reach k = 512 at level 8. The leading 1 of x^k is never
        // stored.
        int poly[513] = {};  // poly[j] = coefficient of x^j
        poly[0] = 1;
        int degree = 0;
        int power = 1;
        for (int i = 1; i <= k; ++i) {
            power = power * 3 % kModulus;
            // multiply by (x - power)
            for (int j = degree + 1; j >= 0; --j) {
                int shifted = j > 0 ? poly[j - 1] : 0;
                poly[j] = (shifted + (kModulus - power) * poly[j]) % kModulus;
            }
            ++degree;
        }
        for (int j = 0; j < k; ++j) table.coefficients[level][j] = static_cast<uint16_t>(poly[j]);
    }
    return table;
}
// Evaluated at compile time, so no table is built at run time.
constexpr EccGenerators kEccGenerators = makeEccGenerators();

int ORVOPDF417CalculateEcc(ORVOPDF417InformationStruct& info) {
    const int k = eccCount(info.eccLevel);
    const int dataCount = info.codewordCount;
    if (dataCount + k > ORVOPDF417MaxCodewords + 1 || dataCount + k > info.rows * info.columns) return 0;
    const uint16_t* c = kEccGenerators.coefficients[info.eccLevel];
    int ecc[512] = {};
    // Polynomial division: data codewords enter most significant first, and ecc holds the running
    // remainder with ecc[k-1] as its highest term.
    for (int i = 0; i < dataCount; ++i) {
        int t = (info.codewords[i] + ecc[k - 1]) % kModulus;
        // One reduction per term: ecc + t * (929 - c) stays below 929 * 930.
        for (int j = k - 1; j > 0; --j) ecc[j] = (ecc[j - 1] + t * (kModulus - c[j])) % kModulus;
        ecc[0] = t * (kModulus - c[0]) % kModulus;
    }
    // The symbol holds at most 928 codewords: rows x columns <= 928 was checked.
    for (int j = k - 1; j >= 0; --j)
        info.codewords[dataCount + (k - 1 - j)] = static_cast<uint16_t>((kModulus - ecc[j]) % kModulus);
    info.codewordCount = static_cast<uint16_t>(dataCount + k);
    return 1;
}

// Writes the most significant bit first and only sets ones, so the row must already be zero.
void putBits(uint8_t* row, int& position, uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if ((bits >> i) & 1) row[position >> 3] |= static_cast<uint8_t>(0x80 >> (position & 7));
        ++position;
    }
}

int ORVOPDF417CodeWord2Pattern(ORVOPDF417InformationStruct& info) {
    const uint32_t* table = ORVOPDF417ClusterTable();
    const int rows = info.rows;
    const int columns = info.columns;
    const int level = info.eccLevel;
    // The earlier steps settle these; checked again because every index below depends on them.
    if (rows < 3 || rows > kMaxRows || columns < 1 || columns > kMaxColumns || level > 8) return 0;
    if (info.rowHeight < 1 || rows * columns > info.codewordCount ||
        info.codewordCount > ORVOPDF417MaxCodewords)
        return 0;
    for (int i = 0; i < rows * columns; ++i)
        if (info.codewords[i] >= kModulus) return 0;
    // Start pattern 17 plus left indicator 17 plus 17 per column, then either one stop bit
    // (compact) or right indicator 17 plus stop 18. Four columns give 137 full or 103 compact.
    const int width = info.compact ? 17 * columns + 35 : 17 * columns + 69;
    const int height = rows * info.rowHeight;
    if (height > ORVOPDF417PatternRows || width > kMaxWidth) return 0;
    std::memset(info.pattern, 0, static_cast<size_t>(height) * ORVOPDF417PatternRowBytes);
    for (int r = 0; r < rows; ++r) {
        // For rows=10, columns=4, level 2, row 4 is cluster 1 with base 30, giving left = 30+6+0 =
        // 36 and right = 30+3 = 33.
        const int cluster = r % 3;
        const int base = 30 * (r / 3);
        int left, right;
        if (cluster == 0) {
            left = base + (rows - 1) / 3;
            right = base + columns - 1;
        } else if (cluster == 1) {
            left = base + level * 3 + (rows - 1) % 3;
            right = base + (rows - 1) / 3;
        } else {
            left = base + columns - 1;
            right = base + level * 3 + (rows - 1) % 3;
        }
        // The table holds three clusters of 929 patterns, chosen by row mod 3.
        const uint32_t* patterns = table + cluster * kModulus;
        uint8_t* row = info.pattern[r * info.rowHeight];
        int position = 0;
        putBits(row, position, ORVOPDF417StartPattern, 17);
        putBits(row, position, patterns[left], 17);
        for (int c = 0; c < columns; ++c)
            putBits(row, position, patterns[info.codewords[r * columns + c]], 17);
        if (info.compact) {
            putBits(row, position, 1, 1);
        } else {
            putBits(row, position, patterns[right], 17);
            putBits(row, position, ORVOPDF417StopPattern, 18);
        }
        // The first pixel row of each codeword row is copied rowHeight-1 times below it.
        for (int k = 1; k < info.rowHeight; ++k)
            std::memcpy(info.pattern[r * info.rowHeight + k], row, ORVOPDF417PatternRowBytes);
    }
    info.patternHeight = static_cast<uint16_t>(height);
    info.patternWidth = static_cast<uint16_t>(width);
    return 1;
}

bool validSettings(const ORVOPDF417InformationStruct& info) {
    if (info.inputLength == 0 || info.inputLength > ORVOPDF417InputCapacity) return false;
    const int rows = info.requestedRows;
    const int columns = info.requestedColumns;
    if (rows != 0 && (rows < 3 || rows > kMaxRows)) return false;
    if (columns > kMaxColumns) return false;
    // With neither dimension given, the settings are rejected, so the defaults from
    // ORVOPDF417Initialize need one of them set.
    if (rows == 0 && columns < 1) return false;
    if (rows * columns > 928) return false;
    if (info.requestedEccLevel > 8) return false;
    if (info.rowHeight < 1 || info.rowHeight > 10) return false;
    return true;
}

int capacity(const ORVOPDF417InformationStruct& info) {
    int rows = info.requestedRows;
    int columns = info.requestedColumns;
    // Fills the missing dimension with the most that fits in 928. Five columns give 185 rows and
    // 925 codewords. This only sizes the data budget; CalculateRowColumn checks the real shape.
    if (rows == 0) rows = 928 / columns;
    if (columns == 0) columns = 928 / rows;
    return rows * columns;
}

}  // namespace

void ORVOPDF417Initialize(ORVOPDF417InformationStruct* information) {
    if (information == nullptr) return;
    ORVOPDF417InformationStruct& info = *information;
    info.maxDataCodewords = 0;
    info.codewordCount = 0;
    info.patternHeight = 0;
    info.patternWidth = 0;
    info.inputLength = 0;
    // Defaults are ECC level 1, row height 3, rows and columns chosen automatically (0), and the
    // full, not compact, form.
    info.requestedEccLevel = 1;
    info.eccLevel = 1;
    info.eccPercentage = 10;
    info.aspect = 50;
    info.requestedRows = 0;
    info.rows = 0;
    info.requestedColumns = 0;
    info.columns = 0;
    info.rowHeight = 3;
    info.sizeMode = 1;
    info.eccMode = 0;
    info.moduleWidth = 2;
    info.compact = 0;
}

int ORVOPDF417GenerateCodewords(ORVOPDF417InformationStruct* information) {
    if (information == nullptr) return 0;
    ORVOPDF417InformationStruct& info = *information;
    // Cleared first, so a failed run leaves no earlier pattern size behind.
    info.patternHeight = 0;
    info.patternWidth = 0;
    if (!validSettings(info)) return 0;
    const int total = capacity(info);
    const int ecc = eccCount(info.requestedEccLevel);
    // Room is needed for the length descriptor and at least one data codeword beyond the ECC.
    if (ecc >= total - 1) return 0;
    int maxData = total - ecc;
    if (maxData > ORVOPDF417MaxCodewords) maxData = ORVOPDF417MaxCodewords;
    info.maxDataCodewords = static_cast<uint16_t>(maxData);
    ORVOPDF417InitializeCodeWord(info);
    // The order matters: the data count fixes the shape, the shape fixes the padding, and ECC is
    // computed over the padded data.
    if (!ORVOPDF417Buffer2CodeWord(info)) return 0;
    if (!ORVOPDF417CalculateEccLevel(info)) return 0;
    if (!ORVOPDF417CalculateRowColumn(info)) return 0;
    if (!ORVOPDF417FinalizeCodeWord(info)) return 0;
    if (!ORVOPDF417CalculateEcc(info)) return 0;
    return 1;
}

int ORVOPDF417Generate(ORVOPDF417InformationStruct* information) {
    if (!ORVOPDF417GenerateCodewords(information)) return 0;
    // The pattern is drawn only after every codeword step has succeeded.
    return ORVOPDF417CodeWord2Pattern(*information);
}
