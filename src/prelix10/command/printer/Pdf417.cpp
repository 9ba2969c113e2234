/*
 * Builds PDF417 symbol commands for each emulation. Each variant first decodes escapes in the
 * content into raw bytes, then maps the error-correction level and clamps the size parameters to
 * that emulation's ranges. It then appends the settings, the data and a print command. An unknown
 * level or data that is too long returns before anything is written. The page-printer and ESC/POS
 * paths leave settings->isLineHead true. The mobile path starts a new line first and leaves it
 * false. The graphic path renders the symbol itself into raster rows. The dot-impact and Yalme1
 * variants write nothing.
 */
#include "prelix10/command/printer/Pdf417.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "prelix10/command/ORVOPDF417.hpp"
#include "prelix10/command/StrUtil.hpp"
#include "prelix10/command/printer/MethodChecker.hpp"
#include "prelix10/command/printer/ModelChecker.hpp"
#include "prelix10/command/printer/SymbolRaster.hpp"
#include "prelix10/core/ByteUtil.hpp"

namespace PrinterCommandBuilder::Printer {

namespace {

using VelmarCommandParser::StrUtil;

constexpr std::size_t kCommandDataLimit = 65536;  // two length bytes
constexpr std::size_t kEscposDataLimit = 65533;   // the length also counts three parameter bytes

// Resolves escape sequences in the content through StrUtil into a scratch buffer; the bytes
// returned are the ones that get sent.
std::vector<std::uint8_t> decode(const std::string& content) {
    ByteBuffer scratch;
    StrUtil::decodeEscape(content, &scratch, nullptr, nullptr);
    return scratch.toVector();
}

// Level n as the printer's byte: n itself, or its ASCII digit for EscPos. False for an unknown level.
bool mapLevel(Pdf417EccLevel level, bool asciiDigit, std::uint8_t& value) {
    // The table is rebuilt on every call and maps levels 0 to 8. Level 3 becomes 3, or 0x33 when
    // asciiDigit is set. A value outside 0–8 has no entry and returns false, leaving value
    // unchanged.
    std::map<Pdf417EccLevel, std::uint8_t> table;
    for (int n = 0; n <= 8; ++n)
        table[static_cast<Pdf417EccLevel>(n)] = static_cast<std::uint8_t>(asciiDigit ? 0x30 + n : n);
    const auto it = table.find(level);
    if (it == table.end()) return false;
    value = it->second;
    return true;
}

// A negative value becomes 0, 1 and 2 are raised to 3, and anything above 90 becomes 90. For
// example, 95 gives 90, and 0 and 3–90 pass through unchanged.
int clampLine(int line) {
    if (line < 0) return 0;
    if (line == 1 || line == 2) return 3;
    return std::min(line, 90);
}

// Rows and columns are never both automatic.
int clampColumn(int clampedLine, int column) {
    if (clampedLine == 0 && column < 1) return 1;
    return std::clamp(column, 0, 30);
}

using Prelix10::Util::high;
using Prelix10::Util::low;

}  // namespace

void Pdf417::orvoCommon(ByteBuffer* buffer, const std::string& content, int line, int column,
                        Pdf417EccLevel level, int module, int aspect, PrintSettingsInformation* settings,
                        PrinterModel model) {
    if (buffer == nullptr || settings == nullptr) return;
    // When the page-mode check fails, nothing is written.
    if (!MethodChecker::isValidInPageMode(settings, model, MethodCheckCondition())) return;
    std::uint8_t e = 0;
    if (!mapLevel(level, false, e)) return;
    const int l = clampLine(line);
    const int c = clampColumn(l, column);
    // The module may reach 15 at 300 dpi but only 10 at other resolutions. A module of 12 on a 203
    // dpi model therefore becomes 10.
    const int maxModule = ModelChecker::getPrintResolution(model) == PrintResolution::Dpi300 ? 15 : 10;
    const auto m = static_cast<std::uint8_t>(std::clamp(module, 1, maxModule));
    const auto a = static_cast<std::uint8_t>(std::clamp(aspect, 1, 10));
    const std::vector<std::uint8_t> data = decode(content);
    // The length goes out in two bytes, so the data can be at most 65535 bytes; 65536 or more is
    // refused.
    if (data.size() >= kCommandDataLimit) return;
    buffer->add(
        {0x1B, 0x1D, 0x78, 0x53, 0x30, 0x01, static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(c)});
    buffer->add({0x1B, 0x1D, 0x78, 0x53, 0x31, e});
    buffer->add({0x1B, 0x1D, 0x78, 0x53, 0x32, m});
    buffer->add({0x1B, 0x1D, 0x78, 0x53, 0x33, a});
    // Two-byte little-endian length; 300 data bytes give 0x2C, 0x01.
    buffer->add({0x1B, 0x1D, 0x78, 0x44, low(data.size()), high(data.size())});
    buffer->add(data);
    buffer->add({0x1B, 0x1D, 0x78, 0x50});
    settings->isLineHead = true;
}

void Pdf417::escpos(ByteBuffer* buffer, const std::string& content, int line, int column,
                    Pdf417EccLevel level, int module, int aspect, PrintSettingsInformation* settings) {
    if (buffer == nullptr || settings == nullptr) return;
    std::uint8_t e = 0;
    if (!mapLevel(level, true, e)) return;
    const int l = clampLine(line);
    const int c = clampColumn(l, column);
    const auto m = static_cast<std::uint8_t>(std::clamp(module, 2, 8));
    const auto a = static_cast<std::uint8_t>(std::clamp(aspect, 2, 8));
    const std::vector<std::uint8_t> data = decode(content);
    // p must fit in two bytes. The largest data accepted is 65532 bytes, which gives p = 65535.
    if (data.size() >= kEscposDataLimit) return;
    // The length counts the three bytes 0x30, 0x50, 0x30 that follow it, as well as the data.
    const std::size_t p = data.size() + 3;
    // Columns, lines, level, module and aspect are sent in that order, followed by the store
    // command with the data and then the print command.
    buffer->add({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x41, static_cast<std::uint8_t>(c)});
    buffer->add({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x42, static_cast<std::uint8_t>(l)});
    buffer->add({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x30, 0x45, 0x30, e});
    buffer->add({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x43, m});
    buffer->add({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x44, a});
    buffer->add({0x1D, 0x28, 0x6B, low(p), high(p), 0x30, 0x50, 0x30});
    buffer->add(data);
    buffer->add({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x51, 0x30});
    settings->isLineHead = true;
}

// The line argument is unused. This command carries only the columns, level, aspect and the module
// width set just before.
void Pdf417::escposMobile(ByteBuffer* buffer, const std::string& content, int, int column,
                          Pdf417EccLevel level, int module, int aspect, PrintSettingsInformation* settings) {
    if (buffer == nullptr || settings == nullptr) return;
    std::uint8_t e = 0;
    if (!mapLevel(level, false, e)) return;
    const auto w = static_cast<std::uint8_t>(std::clamp(module, 1, 8));
    const auto c = static_cast<std::uint8_t>(std::clamp(column, 1, 30));
    // Unlike the other paths, the aspect is clamped to 2–5 and there is no page-mode check.
    const auto a = static_cast<std::uint8_t>(std::clamp(aspect, 2, 5));
    const std::vector<std::uint8_t> data = decode(content);
    if (data.size() >= kCommandDataLimit) return;
    // If the previous output did not end at the start of a line, a line feed is sent first so the
    // symbol begins on a fresh line.
    if (!settings->isLineHead) buffer->add({0x0A});
    buffer->add({0x1D, 0x5A, 0x00});
    buffer->add({0x1D, 0x77, w});
    buffer->add({0x1B, 0x5A, c, e, a, low(data.size()), high(data.size())});
    buffer->add(data);
    // The symbol is left mid-line, so the next mobile symbol or ruled line will send a line feed
    // before itself.
    settings->isLineHead = false;
}

void Pdf417::orvoGraphic(ByteBuffer* buffer, const std::string& content, int line, int column,
                         Pdf417EccLevel level, int module, int aspect, PrintSettingsInformation* settings) {
    if (buffer == nullptr || settings == nullptr) return;
    std::uint8_t e = 0;
    if (!mapLevel(level, false, e)) return;
    const int l = clampLine(line);
    const int c = clampColumn(l, column);
    // A module below 2 gives scale 1; otherwise the module is used, capped at 8. So 0 gives 1, 5
    // gives 5 and 12 gives 8.
    const int scale = module < 2 ? 1 : std::min(module, 8);
    const std::vector<std::uint8_t> data = decode(content);
    // The input must fit the generator's buffer; equal to capacity is allowed.
    if (data.size() > ORVOPDF417InputCapacity) return;

    auto information = std::make_unique<ORVOPDF417InformationStruct>();
    ORVOPDF417Initialize(information.get());
    information->sizeMode = 0;
    information->eccMode = 0;
    information->requestedRows = static_cast<std::uint16_t>(l);
    information->requestedColumns = static_cast<std::uint16_t>(c);
    information->requestedEccLevel = e;
    // The row height comes from the aspect, clamped to 2–10.
    information->rowHeight = static_cast<std::int16_t>(std::clamp(aspect, 2, 10));
    std::copy(data.begin(), data.end(), information->input);
    information->inputLength = static_cast<std::uint16_t>(data.size());
    // A result of zero or less writes nothing. This path never changes settings->isLineHead.
    if (ORVOPDF417Generate(information.get()) <= 0) return;
    // Pattern rows lie ORVOPDF417PatternRowBytes apart. SymbolRaster receives the pattern's height
    // and width together with the scale.
    SymbolRaster::appendRows(buffer, &information->pattern[0][0], ORVOPDF417PatternRowBytes,
                             information->patternHeight, information->patternWidth, scale);
}

// Dot-impact and Yalme1 printers get no PDF417 output.
void Pdf417::orvoDotImpact(ByteBuffer*, const std::string&, int, int, Pdf417EccLevel, int, int,
                           PrintSettingsInformation*) {}

void Pdf417::orvoYalme1(ByteBuffer*, const std::string&, int, int, Pdf417EccLevel, int, int,
                        PrintSettingsInformation*) {}

}  // namespace PrinterCommandBuilder::Printer
