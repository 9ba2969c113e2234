/*
 * Builds barcode print commands for page-printer, dot-impact and ESC/POS (standard and mobile)
 * command sets. Each path maps the barcode type to a symbology byte, turns the height in
 * millimetres into dots and the bar width into a width byte, expands backslash escapes in the
 * content through StrUtil using tables of named functions and replaced control bytes, then writes
 * a header, the data and, where needed, a terminator. Every path that writes a barcode also marks
 * the settings as being at line head. ESC/POS puts the data length in its header, so content is
 * decoded first and the barcode is skipped if the data exceeds 255 bytes.
 */
#include "prelix10/command/printer/Barcode.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "prelix10/command/Code128CodeSetChooser.hpp"
#include "prelix10/command/StrUtil.hpp"
#include "prelix10/command/printer/MathUtil.hpp"
#include "prelix10/command/printer/MethodChecker.hpp"
#include "prelix10/command/printer/ModelChecker.hpp"

namespace PrinterCommandBuilder::Printer {

namespace {

using VelmarCommandParser::StrUtil;

// ESC/POS symbology data is counted by one length byte.
constexpr std::size_t maxEscposDataLength = 255;

// A type missing from this map makes orvoCommon write nothing; JAN and EAN variants share one
// code.
std::optional<std::uint8_t> pagePrinterSymbology(BarcodeType type) {
    static const auto& codes = *new std::map<BarcodeType, std::uint8_t>{
        {BarcodeType::UpcE, 0x00},   {BarcodeType::UpcA, 0x01},  {BarcodeType::Jan8, 0x02},
        {BarcodeType::Ean8, 0x02},   {BarcodeType::Jan13, 0x03}, {BarcodeType::Ean13, 0x03},
        {BarcodeType::Code39, 0x04}, {BarcodeType::Itf, 0x05},   {BarcodeType::Code128, 0x06},
        {BarcodeType::Code93, 0x07}, {BarcodeType::NW7, 0x08},
    };
    const auto it = codes.find(type);
    if (it == codes.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint8_t> escposSymbology(BarcodeType type) {
    static const auto& codes = *new std::map<BarcodeType, std::uint8_t>{
        {BarcodeType::UpcA, 0x41},   {BarcodeType::UpcE, 0x42},    {BarcodeType::Jan13, 0x43},
        {BarcodeType::Ean13, 0x43},  {BarcodeType::Jan8, 0x44},    {BarcodeType::Ean8, 0x44},
        {BarcodeType::Code39, 0x45}, {BarcodeType::Itf, 0x46},     {BarcodeType::NW7, 0x47},
        {BarcodeType::Code93, 0x48}, {BarcodeType::Code128, 0x49},
    };
    const auto it = codes.find(type);
    if (it == codes.end()) return std::nullopt;
    return it->second;
}

// 0 for LevelMinus1, 1 for Level0, 2 for LevelPlus1; an unknown level counts as Level0.
int ratioIndex(BarRatioLevel level) {
    switch (level) {
        case BarRatioLevel::LevelMinus1:
            return 0;
        case BarRatioLevel::LevelPlus1:
            return 2;
        case BarRatioLevel::Level0:
            break;
    }
    return 1;
}

// The module-width byte of the page-printer barcode: module code plus ratio code.
std::uint8_t pagePrinterModuleWidth(BarcodeType type, int barDots, BarRatioLevel level,
                                    PrintResolution resolution) {
    const int ratio = ratioIndex(level);
    const bool dpi300 = resolution == PrintResolution::Dpi300;
    if (type == BarcodeType::Itf) {
        // ITF widths fall into buckets: below 3 dots gives 2, 3 gives 3, 4 or 5 gives 4, and 6 or
        // more gives 6. For example, barDots 5 at LevelPlus1 gives 2 + 7 = 9, and at Level0 it
        // gives 2.
        const int dots = barDots < 3 ? 2 : barDots == 3 ? 3 : barDots <= 5 ? 4 : 6;
        static const auto& module = *new std::map<int, int>{{2, 1}, {3, 8}, {4, 2}, {6, 3}};
        static const auto& ratios = *new std::map<int, std::vector<int>>{
            {2, {3, 0, 6}}, {3, {0, 0, 0}}, {4, {3, 0, 7}}, {6, {3, 3, 0}}};
        return static_cast<std::uint8_t>(module.at(dots) + ratios.at(dots)[ratio]);
    }
    // Other types clamp the width to 2..6 dots at 300 dpi and to 2..4 otherwise, and the module
    // code is dots minus 1.
    const int dots = std::clamp(barDots, 2, dpi300 ? 6 : 4);
    const int moduleCode = dots - 1;
    if (type == BarcodeType::Code39 || type == BarcodeType::NW7) {
        static const int ratios[3][3] = {{6, 3, 0}, {8, 7, 6}, {10, 9, 8}};
        // Row 0 covers 2..4 dots, and rows 1 and 2 cover 5 and 6 dots, which only 300 dpi allows.
        // For example, 5 dots at LevelMinus1 gives 4 + 8 = 12.
        const int row = dots <= 4 ? 0 : dots - 4;
        return static_cast<std::uint8_t>(moduleCode + ratios[row][ratio]);
    }
    // For all other types the ratio level has no effect.
    return static_cast<std::uint8_t>(moduleCode);
}

const StrUtil::CharacterMap& pagePrinterCharacterMap() {
    static const auto& map = *new StrUtil::CharacterMap([] {
        StrUtil::CharacterMap m;
        // The byte value indexes this string, so 0x00 becomes %@, 0x01 becomes %A and 0x1B becomes
        // %[.
        static const char* names = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
        for (unsigned c = 0; c < 0x20; ++c) {
            m[static_cast<unsigned char>(c)] = std::string("%") + names[c];
        }
        // A literal '%' is remapped as well, so it cannot be confused with the %-sequences above.
        m['%'] = "%0";
        m[0x7F] = "%5";
        return m;
    }());
    return map;
}

const StrUtil::NameMap& pagePrinterCode128Names() {
    static const auto& map = *new StrUtil::NameMap{
        {"FNC1", "%1"},   {"FNC2", "%2"},    {"FNC3", "%3"},   {"FNC4", "%4"},    {"START_A", "%6"},
        {"CODE_A", "%6"}, {"START_B", "%7"}, {"CODE_B", "%7"}, {"START_C", "%8"}, {"CODE_C", "%8"},
    };
    return map;
}

const StrUtil::NameMap& mobileCode128Names() {
    static const auto& map = *new StrUtil::NameMap{
        {"FNC1", "{1"},   {"FNC2", "{2"},    {"FNC3", "{3"},   {"FNC4", "{4"},
        {"SHIFT", "{S"},  {"START_A", "{A"}, {"CODE_A", "{A"}, {"START_B", "{B"},
        {"CODE_B", "{B"}, {"START_C", "{C"}, {"CODE_C", "{C"},
    };
    return map;
}

const StrUtil::CharacterMap& mobileCode128Characters() {
    // A literal '{' is doubled, which keeps it apart from the {-prefixed function names above.
    static const auto& map = *new StrUtil::CharacterMap{{'{', "{{"}};
    return map;
}

const StrUtil::NameMap& escposCode128Functions() {
    // Each function becomes one byte for Code128CodeSetChooser to place. Start and code-set names
    // have no entry here, so decodeEscape drops them.
    static const auto& map = *new StrUtil::NameMap{
        {"FNC1", std::string(1, static_cast<char>(Code128CodeSetChooser::fnc1))},
        {"FNC2", std::string(1, static_cast<char>(Code128CodeSetChooser::fnc2))},
        {"FNC3", std::string(1, static_cast<char>(Code128CodeSetChooser::fnc3))},
        {"FNC4", std::string(1, static_cast<char>(Code128CodeSetChooser::fnc4))},
    };
    return map;
}

std::uint8_t clampToByte(int value, int low, int high) {
    return static_cast<std::uint8_t>(std::clamp(value, low, high));
}

std::vector<std::uint8_t> decode(const std::string& content, const StrUtil::NameMap* names,
                                 const StrUtil::CharacterMap* characters) {
    // Decoding goes to a scratch buffer because the ESC/POS header needs the data length before
    // the data itself.
    ByteBuffer scratch;
    StrUtil::decodeEscape(content, &scratch, names, characters);
    return scratch.toVector();
}

void escposCommon(ByteBuffer* buffer, BarcodeType type, const std::string& content, bool hri, int barDots,
                  PrintSettingsInformation* settings, double height, bool mobile) {
    if (buffer == nullptr || settings == nullptr) return;
    const auto m = escposSymbology(type);
    if (!m) return;
    // The HRI byte is 0x30 without text, 0x31 on mobile and 0x32 otherwise.
    const std::uint8_t t = hri ? (mobile ? 0x31 : 0x32) : 0x30;
    // The height is converted by MathUtil with the coefficient 0.125 and then clamped to 1..255 so
    // that it fits in one byte.
    const std::uint8_t h =
        clampToByte(MathUtil::mmToDotRound(height, 0.125, BaseMagnificationType::Standard), 1, 255);
    const std::uint8_t w = clampToByte(barDots, 1, mobile ? 8 : 6);

    std::vector<std::uint8_t> data;
    if (type == BarcodeType::Code128 && !mobile) {
        const std::vector<std::uint8_t> decoded = decode(content, &escposCode128Functions(), nullptr);
        // Non-mobile Code128 passes the decoded bytes to Code128CodeSetChooser, and the bytes it
        // returns are the data actually sent.
        data = Code128CodeSetChooser::choose(decoded.data(), decoded.size());
    } else if (type == BarcodeType::Code128) {
        data = decode(content, &mobileCode128Names(), &mobileCode128Characters());
    } else {
        data = decode(content, nullptr, nullptr);
    }
    // Data over 255 bytes cannot be counted by the single length byte, so nothing is written and
    // isLineHead keeps its earlier value.
    if (data.size() > maxEscposDataLength) return;

    buffer->add({0x1D, 0x48, t, 0x1D, 0x68, h, 0x1D, 0x77, w, 0x1D, 0x6B, *m,
                 static_cast<std::uint8_t>(data.size())});
    buffer->add(data);
    // Only the mobile form ends with a line feed.
    if (mobile) buffer->add({0x0A});
    settings->isLineHead = true;
}

}  // namespace

void Barcode::orvoCommon(ByteBuffer* buffer, BarcodeType type, const std::string& content, bool hri,
                         int barDots, BarRatioLevel barRatioLevel, PrintSettingsInformation* settings,
                         PrinterModel model, double height) {
    if (buffer == nullptr || settings == nullptr) return;
    // Nothing is written unless the settings and model are in a valid page-mode state.
    if (!MethodChecker::isValidInPageMode(settings, model, MethodCheckCondition())) return;
    const auto s = pagePrinterSymbology(type);
    if (!s) return;
    const PrintResolution resolution = ModelChecker::getPrintResolution(model);
    const std::uint8_t t = hri ? 0x02 : 0x01;
    const std::uint8_t w = pagePrinterModuleWidth(type, barDots, barRatioLevel, resolution);
    // The height uses the coefficient for the model's own resolution and is clamped to one byte.
    const std::uint8_t h =
        clampToByte(MathUtil::mmToDotRound(height, MathUtil::getMmToDotCoefficient(resolution),
                                           BaseMagnificationType::Standard),
                    1, 255);
    buffer->add({0x1B, 0x62, *s, t, w, h});
    // Content streams straight into the buffer after the header, with no length needed because
    // 0x1E ends the data. Code128 expands both names and control bytes, Code93 expands only
    // control bytes, and all other types expand only \xHH and drop any \(NAME).
    if (type == BarcodeType::Code128) {
        StrUtil::decodeEscape(content, buffer, &pagePrinterCode128Names(), &pagePrinterCharacterMap());
    } else if (type == BarcodeType::Code93) {
        StrUtil::decodeEscape(content, buffer, nullptr, &pagePrinterCharacterMap());
    } else {
        StrUtil::decodeEscape(content, buffer, nullptr, nullptr);
    }
    buffer->add({0x1E});
    settings->isLineHead = true;
}

void Barcode::orvoDotImpact(ByteBuffer* buffer, BarcodeType type, const std::string& content, bool hri,
                            int barDots, BarRatioLevel barRatioLevel, PrintSettingsInformation* settings,
                            double height) {
    if (buffer == nullptr || settings == nullptr) return;
    // Only ITF is written on dot-impact; any other type leaves both the buffer and the settings
    // untouched.
    if (type != BarcodeType::Itf) return;
    const std::uint8_t t = hri ? 0x02 : 0x01;
    // Two or more dots selects width 3 whatever the ratio; otherwise LevelPlus1 gives 2 and any
    // other level gives 1.
    const std::uint8_t w = barDots >= 2 ? 3 : (barRatioLevel == BarRatioLevel::LevelPlus1 ? 2 : 1);
    // Unlike the other paths, the height here uses a fixed divisor rather than a MathUtil
    // coefficient, and the result is clamped to 1..255.
    const std::uint8_t h = clampToByte(MathUtil::saturateToInt32(height / 0.352778), 1, 255);
    buffer->add({0x1B, 0x62, 0x05, t, w, h});
    StrUtil::decodeEscape(content, buffer, nullptr, nullptr);
    buffer->add({0x1E});
    settings->isLineHead = true;
}

void Barcode::escpos(ByteBuffer* buffer, BarcodeType type, const std::string& content, bool hri, int barDots,
                     BarRatioLevel, PrintSettingsInformation* settings, double height) {
    // The ratio level is ignored here; ESC/POS takes the width from barDots alone.
    escposCommon(buffer, type, content, hri, barDots, settings, height, false);
}

void Barcode::escposMobile(ByteBuffer* buffer, BarcodeType type, const std::string& content, bool hri,
                           int barDots, BarRatioLevel, PrintSettingsInformation* settings, double height) {
    escposCommon(buffer, type, content, hri, barDots, settings, height, true);
}

void Barcode::orvoGraphic(ByteBuffer*, BarcodeType, const std::string&, bool, int, BarRatioLevel,
                          PrintSettingsInformation*, double) {}

void Barcode::orvoYalme1(ByteBuffer*, BarcodeType, const std::string&, bool, int, BarRatioLevel,
                         PrintSettingsInformation*, double) {}

}  // namespace PrinterCommandBuilder::Printer
