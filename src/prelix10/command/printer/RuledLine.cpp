/*
 * Draws horizontal ruled lines as raster images or feed-and-line commands for each emulation. Each
 * public RuledLine method picks a LineEmulation and calls createRuledLine. That function validates
 * and clamps the sizes, adds a line feed when not at the start of a line, and draws the line. A
 * double line repeats it after a feed of one thickness. It then feeds 1 mm and appends everything
 * to the buffer in one add. Millimetres become dots with a per-emulation coefficient: the model's
 * resolution for the page printer, fixed dot-impact values, and 0.125 for the others. Yalme1
 * writes nothing.
 */
#include "prelix10/command/printer/RuledLine.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "prelix10/command/RasterCommands.hpp"
#include "prelix10/command/RunLengthEncoder.hpp"
#include "prelix10/command/printer/MathUtil.hpp"
#include "prelix10/command/printer/ModelChecker.hpp"
#include "prelix10/core/ByteUtil.hpp"

namespace PrinterCommandBuilder::Printer {

namespace {

enum class LineEmulation { PagePrinter, DotImpact, Escpos, EscposMobile, Raster };

// Thickness cap; thicker requests are drawn at 10 mm.
constexpr double maxThicknessMm = 10.0;
// The dot-impact coefficient for positions and widths along the line.
constexpr double dotImpactAcrossMm = 0.3;
// The dot-impact coefficient for line thickness.
constexpr double dotImpactDownMm = 0.3527778;
// The dot-impact coefficient for feeds.
constexpr double dotImpactFeedMm = 0.176389;
// Feeds longer than this are shortened to it before conversion.
constexpr double maxUnitFeedMm = 300.0;

using Prelix10::Util::high;
using Prelix10::Util::low;

int toDots(double mm, double coefficient) {
    // Rounds the conversion, always at standard magnification.
    return MathUtil::mmToDotRound(mm, coefficient, BaseMagnificationType::Standard);
}

double modelCoefficient(PrinterModel model) {
    return MathUtil::getMmToDotCoefficient(ModelChecker::getPrintResolution(model));
}

// The emulation's unit feed of `mm` millimetres.
void appendUnitFeed(std::vector<std::uint8_t>& out, LineEmulation emulation, double mm, PrinterModel model) {
    // These defaults apply to Escpos, EscposMobile and Raster.
    double coefficient = 0.125;
    double minimum = 0.125;
    if (emulation == LineEmulation::PagePrinter) {
        coefficient = minimum = modelCoefficient(model);
    } else if (emulation == LineEmulation::DotImpact) {
        coefficient = dotImpactFeedMm;
        minimum = 0.176;
    }
    // Written in negated form so that a NaN length is skipped as well as one below the minimum. A
    // dot-impact request for 0.1 mm, which is under 0.176, therefore feeds nothing.
    if (!(mm >= minimum)) return;
    const int dots = toDots(std::min(mm, maxUnitFeedMm), coefficient);
    // No feed is sent if rounding leaves no dots.
    if (dots <= 0) return;
    switch (emulation) {
        case LineEmulation::PagePrinter:
        case LineEmulation::DotImpact:
            // Page and dot-impact feeds use selector 0x49, the ESC/POS variants use 0x4A, and
            // Raster uses its own feed command.
            RasterCommands::appendDotFeed(out, 0x49, static_cast<std::uint64_t>(dots));
            break;
        case LineEmulation::Escpos:
        case LineEmulation::EscposMobile:
            RasterCommands::appendDotFeed(out, 0x4A, static_cast<std::uint64_t>(dots));
            break;
        case LineEmulation::Raster:
            RasterCommands::appendRasterFeed(out, static_cast<std::uint64_t>(dots));
            break;
    }
}

void appendLine(std::vector<std::uint8_t>& out, LineEmulation emulation, double x, double width,
                double thickness, PrinterModel model) {
    if (emulation == LineEmulation::DotImpact) {
        // Dot impact has its own line command. Its thickness is at least one dot, so a very thin
        // line still prints.
        RasterCommands::appendDotImpactLine(out, toDots(x, dotImpactAcrossMm),
                                            toDots(width, dotImpactAcrossMm),
                                            std::max(1, toDots(thickness, dotImpactDownMm)));
        return;
    }
    const double coefficient = emulation == LineEmulation::PagePrinter ? modelCoefficient(model) : 0.125;
    const std::vector<std::uint8_t> row =
        RasterCommands::lineRow(toDots(x, coefficient), toDots(width, coefficient));
    // A line always has at least one row, even when its thickness rounds to 0 dots.
    const int rows = std::max(1, toDots(thickness, coefficient));
    const int rowBytes = static_cast<int>(row.size());
    switch (emulation) {
        case LineEmulation::PagePrinter:
            // The header gives the row length and row count as low byte then high byte (300 bytes
            // gives 0x2C, 0x01), followed by the same row repeated rows times.
            out.insert(out.end(),
                       {0x1B, 0x1D, 0x53, 0x01, low(rowBytes), high(rowBytes), low(rows), high(rows), 0x00});
            for (int r = 0; r < rows; ++r) out.insert(out.end(), row.begin(), row.end());
            break;
        case LineEmulation::Escpos:
            out.insert(out.end(),
                       {0x1D, 0x76, 0x30, 0x00, low(rowBytes), high(rowBytes), low(rows), high(rows)});
            for (int r = 0; r < rows; ++r) out.insert(out.end(), row.begin(), row.end());
            break;
        case LineEmulation::EscposMobile: {
            std::vector<std::uint8_t> plain;
            plain.reserve(row.size() * static_cast<std::size_t>(rows));
            for (int r = 0; r < rows; ++r) plain.insert(plain.end(), row.begin(), row.end());
            // Always sent under the encoded selector 0x33 with run-length data. Unlike images, the
            // encoded size is not compared with the plain size. The closing command carries the
            // row count in one byte.
            out.insert(out.end(), {0x1B, 0x58, 0x33, low(rowBytes), low(rows)});
            RunLengthEncoder::encode(plain.data(), plain.size(), out);
            out.insert(out.end(), {0x1B, 0x58, 0x32, low(rows)});
            break;
        }
        case LineEmulation::Raster:
            // One 0x62 command per row, each with its own two-byte length.
            for (int r = 0; r < rows; ++r) {
                out.insert(out.end(), {0x62, low(rowBytes), high(rowBytes)});
                out.insert(out.end(), row.begin(), row.end());
            }
            break;
        // Never reached, because dot impact returns before the switch.
        case LineEmulation::DotImpact:
            break;
    }
}

void createRuledLine(ByteBuffer* buffer, LineEmulation emulation, double x, double width, double thickness,
                     LineStyle lineStyle, PrintSettingsInformation* settings, PrinterModel model) {
    if (buffer == nullptr || settings == nullptr) return;
    // A line that fails validation produces no output and leaves isLineHead unchanged.
    if (!RuledLine::checkInvalidParameter(model, x, width, thickness)) return;
    // Thickness is capped at 10 mm, and a negative x is drawn from 0.
    thickness = std::min(thickness, maxThicknessMm);
    x = std::max(x, 0.0);
    std::vector<std::uint8_t> out;
    if (!settings->isLineHead) out.push_back(0x0A);
    appendLine(out, emulation, x, width, thickness, model);
    // The second line of a double rule sits one thickness below the first, separated by a feed of
    // that length.
    if (lineStyle == LineStyle::Double) {
        appendUnitFeed(out, emulation, thickness, model);
        appendLine(out, emulation, x, width, thickness, model);
    }
    // Each rule ends with a 1 mm feed.
    appendUnitFeed(out, emulation, 1.0, model);
    // The whole rule is built first and appended to the buffer in one add.
    buffer->add(out);
    // The rule ends at the start of a line, so a following symbol or rule sends no extra line
    // feed.
    settings->isLineHead = true;
}

}  // namespace

void RuledLine::orvoCommon(ByteBuffer* buffer, double x, double width, double thickness, LineStyle lineStyle,
                           PrintSettingsInformation* settings, PrinterModel model) {
    createRuledLine(buffer, LineEmulation::PagePrinter, x, width, thickness, lineStyle, settings, model);
}

void RuledLine::orvoDotImpact(ByteBuffer* buffer, double x, double width, double thickness,
                              LineStyle lineStyle, PrintSettingsInformation* settings, PrinterModel model) {
    createRuledLine(buffer, LineEmulation::DotImpact, x, width, thickness, lineStyle, settings, model);
}

void RuledLine::escpos(ByteBuffer* buffer, double x, double width, double thickness, LineStyle lineStyle,
                       PrintSettingsInformation* settings, PrinterModel model) {
    createRuledLine(buffer, LineEmulation::Escpos, x, width, thickness, lineStyle, settings, model);
}

void RuledLine::escposMobile(ByteBuffer* buffer, double x, double width, double thickness,
                             LineStyle lineStyle, PrintSettingsInformation* settings, PrinterModel model) {
    createRuledLine(buffer, LineEmulation::EscposMobile, x, width, thickness, lineStyle, settings, model);
}

void RuledLine::orvoGraphic(ByteBuffer* buffer, double x, double width, double thickness, LineStyle lineStyle,
                            PrintSettingsInformation* settings, PrinterModel model) {
    createRuledLine(buffer, LineEmulation::Raster, x, width, thickness, lineStyle, settings, model);
}

// Yalme1 printers get no ruled-line output.
void RuledLine::orvoYalme1(ByteBuffer*, double, double, double, LineStyle, PrintSettingsInformation*,
                           PrinterModel) {}

bool RuledLine::checkInvalidParameter(PrinterModel model, double x, double width, double thickness) {
    // True when the line can be drawn. The paper limit is tested with x as it will be drawn (at
    // least 0); written this way NaN arguments fail too.
    const double limit = ModelChecker::getPrintResolution(model) == PrintResolution::Dpi300 ? 86.7 : 128.0;
    return width > 0 && thickness > 0 && std::max(x, 0.0) + width <= limit;
}

}  // namespace PrinterCommandBuilder::Printer
