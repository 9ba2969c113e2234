/*
 * Turns the typed parameters of the printer and page-mode builders into JSON method items, one
 * appender per method, each handing a method name and an object to appendMethod. Enumeration
 * fields go through name or appendEnumeration. When any enumeration value has no JSON string, the
 * appender returns before appendMethod, so nothing at all is written for that call. Printed
 * strings such as content and key codes pass through text first. Images take a longer path:
 * preparedSize works out the drawing size, prepareImage draws and pads, convert packs the pixels,
 * and only a successful result becomes an item.
 */
#include "prelix10/builder/PrinterBaseBuilder.hpp"

#include <cmath>
#include <cstdint>

#include "prelix10/builder/Base64.hpp"
#include "prelix10/builder/BitmapConverter.hpp"
#include "prelix10/builder/VelmarCommandParameterConverter.hpp"
#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10::VelmarCommand {

namespace {

// Wraps the result of VelmarCommandParameterConverter::convertText as a JSON value; every printed
// content string and logo key code in this file goes through here rather than being stored as
// given.
JsonValue text(std::string_view value) {
    return JsonValue(VelmarCommandParameterConverter::convertText(value));
}

// Gives the JSON string of an enumeration value as a literal, or nothing when jsonString has no
// entry for it, for example a value cast from an integer outside its enumeration; callers treat
// nothing as the signal to drop their whole item.
template <typename E>
std::optional<JsonValue> name(E value) {
    const auto found = jsonString(value);
    if (!found) return std::nullopt;
    return JsonLiteral{*found};
}

// Reduces drawn pixels to a 1-bit raster and packs it as Base64 with the converter's own width and
// height. Error diffusion and the threshold are exclusive: with effectDiffusion set, the threshold
// is never read. A Prelix10Error thrown while converting becomes nothing, so the caller appends no
// item instead of propagating the error; other exception types are not caught here.
std::optional<PrinterBaseBuilder::PreparedImage> convert(const ImagePixels& image, bool effectDiffusion,
                                                         int threshold) {
    try {
        BitmapConverter converter(image);
        if (effectDiffusion) {
            converter.diffuse();
        } else {
            converter.threshold(threshold);
        }
        return PrinterBaseBuilder::PreparedImage{base64Encode(converter.toData()), converter.width(),
                                                 converter.height()};
    } catch (const Prelix10Error&) {
        return std::nullopt;
    }
}

}  // namespace

// The checks run in order so each later computation stays in range. Example: a 200 by 150 image at
// width 100 gives scale 0.5 and a scaled height of 75, truncated to 75; the width rounds up to
// 104, and 104 * 75 * 4 bytes is compared with kMaximumSurfaceBytes, giving {104, 75} when it
// fits.
std::optional<PrinterBaseBuilder::ImageSize> PrinterBaseBuilder::preparedSize(
    const Printer::ImageParameter& parameter) {
    const int width = parameter.width();
    const ImagePixels& image = parameter.image();
    if (width < 1 || image.width() <= 0 || !image.hasPixelData()) return std::nullopt;
    const double scale = static_cast<double>(width) / image.width();
    const double scaledHeight = scale * image.height();
    // Rejects NaN, infinity, negatives and values near the top of the signed 64-bit range before
    // truncating, so the later comparisons and the cast to int never see a value that cannot be
    // represented.
    if (!std::isfinite(scaledHeight) || scaledHeight >= 9.2e18 || scaledHeight < 0) return std::nullopt;
    const double height = std::trunc(scaledHeight);
    // A fractional height below 1, for instance 0.4 from a very wide image drawn narrow, truncates
    // to 0 and is refused as an empty image.
    if (height < 1 || height > ImagePixels::kMaximumSurfaceBytes) return std::nullopt;
    // Rounds up to the next multiple of 8 in 64-bit arithmetic so a width near the int maximum
    // cannot overflow: 100 becomes 107 / 8 * 8 = 104, while 96 stays 96.
    const std::uint64_t widened = (static_cast<std::uint64_t>(width) + 7) / 8 * 8;
    // The byte count takes four bytes per pixel of the widened surface, the same surface
    // prepareImage ends up holding after padding.
    if (widened > static_cast<std::uint64_t>(ImagePixels::kMaximumSurfaceWidth) ||
        widened * static_cast<std::uint64_t>(height) * 4 > ImagePixels::kMaximumSurfaceBytes)
        return std::nullopt;
    return ImageSize{static_cast<int>(widened), static_cast<int>(height)};
}

// Draws at the parameter's own width, not the widened one, and pads afterwards, so the picture is
// scaled exactly to the requested width and the extra columns form a separate strip. Any step that
// returns nothing ends the preparation with nothing.
std::optional<PrinterBaseBuilder::PreparedImage> PrinterBaseBuilder::prepareImage(
    const Printer::ImageParameter& parameter) {
    const auto size = preparedSize(parameter);
    if (!size) return std::nullopt;
    std::optional<ImagePixels> drawn = parameter.image().drawnInto(parameter.width(), size->height);
    if (!drawn) return std::nullopt;
    // The padding amount comes from the drawn width rather than from preparedSize: a drawn width
    // of 100 leaves a rest of 4 and is widened by 4 to 104, while a width already divisible by 8
    // skips widening.
    if (const int rest = drawn->width() % 8; rest != 0) {
        drawn = drawn->widenedBy(8 - rest);
        if (!drawn) return std::nullopt;
    }
    return convert(*drawn, parameter.effectDiffusion(), parameter.threshold());
}

void PrinterBaseBuilder::appendStyleAlignment(Printer::Alignment value) {
    appendEnumeration("Style.Alignment", "position", value);
}
void PrinterBaseBuilder::appendStyleFont(Printer::FontType value) {
    appendEnumeration("Style.Font", "type", value);
}
void PrinterBaseBuilder::appendStyleBold(bool enable) {
    appendMethod("Style.Bold", JsonObject::make({{"enable", enable}}));
}
void PrinterBaseBuilder::appendStyleInvert(bool enable) {
    appendMethod("Style.Invert", JsonObject::make({{"enable", enable}}));
}
void PrinterBaseBuilder::appendStyleUnderLine(bool enable) {
    appendMethod("Style.UnderLine", JsonObject::make({{"enable", enable}}));
}
void PrinterBaseBuilder::appendStyleMagnification(const MagnificationParameter& parameter) {
    appendMethod("Style.Magnification",
                 JsonObject::make({{"width", parameter.width()}, {"height", parameter.height()}}));
}
void PrinterBaseBuilder::appendStyleBaseMagnification(const Printer::BaseMagnificationParameter& parameter) {
    appendEnumeration("Style.BaseMagnification", "text", parameter.text());
}
void PrinterBaseBuilder::appendStyleCharacterSpace(double width) {
    appendMethod("Style.CharacterSpace", JsonObject::make({{"width", width}}));
}
void PrinterBaseBuilder::appendStyleLineSpace(double height) {
    appendMethod("Style.LineSpace", JsonObject::make({{"height", height}}));
}
void PrinterBaseBuilder::appendStyleHorizontalPositionTo(double position) {
    appendMethod("Style.HorizontalPositionTo", JsonObject::make({{"position", position}}));
}
void PrinterBaseBuilder::appendStyleHorizontalPositionBy(double position) {
    appendMethod("Style.HorizontalPositionBy", JsonObject::make({{"position", position}}));
}
// Each integer becomes one list element in the given order; an empty vector appends an empty
// "positions" array.
void PrinterBaseBuilder::appendStyleHorizontalTabPositions(const std::vector<int>& positions) {
    JsonList list(positions.begin(), positions.end());
    appendMethod("Style.HorizontalTabPositions", JsonObject::make({{"positions", std::move(list)}}));
}
void PrinterBaseBuilder::appendStyleInternationalCharacter(Printer::InternationalCharacterType value) {
    appendEnumeration("Style.InternationalCharacter", "type", value);
}
void PrinterBaseBuilder::appendStyleSecondPriorityCharacterEncoding(Printer::CharacterEncodingType value) {
    appendEnumeration("Style.SecondPriorityCharacterEncoding", "type", value);
}
void PrinterBaseBuilder::appendStyleCJKCharacterPriority(
    const std::vector<Printer::CJKCharacterType>& types) {
    JsonList names;
    for (const auto type : types) {
        // A value that is no declared case makes the whole call ineffective rather than guessing.
        const auto found = jsonString(type);
        if (!found) return;
        names.emplace_back(*found);
    }
    // An empty list still appends the item, with an empty "types" array.
    appendMethod("Style.CjkCharacterPriority", JsonObject::make({{"types", std::move(names)}}));
}
// Unlike the overload above, unknown integers are filtered out one by one instead of voiding the
// call: {0, 7, 3} keeps two types and appends them, and a list in which every integer is dropped
// still appends an empty "types" array.
void PrinterBaseBuilder::appendStyleCJKCharacterPriority(const std::vector<int>& types) {
    std::vector<Printer::CJKCharacterType> kept;
    for (const int raw : types) {
        if (const auto type = fromRawValue<Printer::CJKCharacterType>(raw)) kept.push_back(*type);
    }
    appendStyleCJKCharacterPriority(kept);
}
void PrinterBaseBuilder::appendStyleAmbiguousCharacterWidthType(Printer::AmbiguousCharacterWidthType value) {
    appendEnumeration("Style.AmbiguousCharacterWidthType", "type", value);
}

void PrinterBaseBuilder::appendActionCut(Printer::CutType value) {
    appendEnumeration("Action.Cut", "type", value);
}
// The height goes to "Action.Feed.Unit"; line feeds use a separate method with an integer count.
void PrinterBaseBuilder::appendActionFeed(double height) {
    appendMethod("Action.Feed.Unit", JsonObject::make({{"height", height}}));
}
void PrinterBaseBuilder::appendActionFeedLine(int lines) {
    appendMethod("Action.Feed.Line", JsonObject::make({{"lines", lines}}));
}
void PrinterBaseBuilder::appendActionSeparatorFeed() {
    appendMethod("Action.Feed.Separator", JsonObject::make());
}

void PrinterBaseBuilder::appendActionPrintText(std::string_view content,
                                               const std::optional<Printer::TextParameter>& parameter) {
    JsonObjectRef object = JsonObject::make();
    // Reserves room for "content" plus the five width keys when a width is set, or for "content"
    // alone.
    object->reserve(parameter && parameter->width() ? 6 : 1);
    object->append("content", text(content));
    // The width keys appear only when a width is set; a TextWidthParameter held without a width is
    // ignored. When a width is set without its own width parameter, the defaults of
    // TextWidthParameter are written.
    if (parameter && parameter->width()) {
        const Printer::TextWidthParameter width =
            parameter->widthParameter().value_or(Printer::TextWidthParameter());
        const auto widthType = name(width.widthType());
        const auto alignment = name(width.alignment());
        const auto ellipsize = name(width.ellipsizeType());
        const auto printType = name(width.printType());
        // All four names are resolved before any width key is appended, so one unknown value drops
        // the whole text item rather than leaving a half-filled object.
        if (!widthType || !alignment || !ellipsize || !printType) return;
        object->append("width", *parameter->width());
        object->append("widthType", *widthType);
        object->append("alignment", *alignment);
        object->append("ellipsizeType", *ellipsize);
        object->append("printType", *printType);
    }
    appendMethod("Action.Print.Text", std::move(object));
}

void PrinterBaseBuilder::appendActionPrintLogo(const Printer::LogoParameter& parameter) {
    appendMethod("Action.Print.Logo", JsonObject::make({{"key_code", text(parameter.keyCode())}}));
}

void PrinterBaseBuilder::appendActionPrintBarcode(const Printer::BarcodeParameter& parameter) {
    const auto symbology = name(parameter.symbology());
    const auto ratio = name(parameter.barRatioLevel());
    // Both enumerations must resolve; otherwise no barcode item is written, whatever the other
    // fields hold.
    if (!symbology || !ratio) return;
    appendMethod("Action.Print.Barcode", JsonObject::make({{"content", text(parameter.content())},
                                                           {"symbology", *symbology},
                                                           {"bar_dots", parameter.barDots()},
                                                           {"bar_ratio_level", *ratio},
                                                           {"height", parameter.height()},
                                                           {"print_hri", parameter.printHRI()}}));
}

void PrinterBaseBuilder::appendActionPrintPDF417(const Printer::PDF417Parameter& parameter) {
    const auto level = name(parameter.level());
    if (!level) return;
    appendMethod("Action.Print.Pdf417", JsonObject::make({{"content", text(parameter.content())},
                                                          {"column", parameter.column()},
                                                          {"line", parameter.line()},
                                                          {"module", parameter.module()},
                                                          {"aspect", parameter.aspect()},
                                                          {"level", *level}}));
}

void PrinterBaseBuilder::appendActionPrintQRCode(const Printer::QRCodeParameter& parameter) {
    const auto model = name(parameter.model());
    const auto level = name(parameter.level());
    if (!model || !level) return;
    appendMethod("Action.Print.QRCode", JsonObject::make({{"content", text(parameter.content())},
                                                          {"model", *model},
                                                          {"level", *level},
                                                          {"cell_size", parameter.cellSize()}}));
}

// Size limits and conversion failures are silent here: an image that prepareImage refuses adds no
// item and reports nothing.
void PrinterBaseBuilder::appendActionPrintImage(const Printer::ImageParameter& parameter) {
    auto prepared = prepareImage(parameter);
    if (!prepared) return;
    appendMethod("Action.Print.Image", JsonObject::make({{"source", std::move(prepared->source)},
                                                         {"width", prepared->width},
                                                         {"height", prepared->height}}));
}

void PrinterBaseBuilder::appendActionPrintRuledLine(const Printer::RuledLineParameter& parameter) {
    const auto style = name(parameter.lineStyle());
    if (!style) return;
    appendMethod("Action.Print.RuledLine", JsonObject::make({{"x", parameter.x()},
                                                             {"width", parameter.width()},
                                                             {"thickness", parameter.thickness()},
                                                             {"lineStyle", *style}}));
}

void PrinterBaseBuilder::appendStylePrintDirection(Printer::PageModePrintDirection value) {
    appendEnumeration("Style.PrintDirection", "direction", value);
}
void PrinterBaseBuilder::appendStyleVerticalPositionTo(double position) {
    appendMethod("Style.VerticalPositionTo", JsonObject::make({{"position", position}}));
}
void PrinterBaseBuilder::appendStyleVerticalPositionBy(double position) {
    appendMethod("Style.VerticalPositionBy", JsonObject::make({{"position", position}}));
}

// Rebuilds an ordinary image parameter from the page-mode one so the same size checks, padding and
// conversion apply; x and y go into the item as given and take no part in preparation.
void PrinterBaseBuilder::appendActionPrintPageModeImage(const Printer::PageModeImageParameter& parameter) {
    Printer::ImageParameter image(parameter.image(), parameter.width());
    image.setThreshold(parameter.threshold()).setEffectDiffusion(parameter.effectDiffusion());
    auto prepared = prepareImage(image);
    if (!prepared) return;
    appendMethod("Action.Print.PageModeImage", JsonObject::make({{"source", std::move(prepared->source)},
                                                                 {"x", parameter.x()},
                                                                 {"y", parameter.y()},
                                                                 {"width", prepared->width},
                                                                 {"height", prepared->height}}));
}

void PrinterBaseBuilder::appendActionPrintPageModeRuledLine(
    const Printer::PageModeRuledLineParameter& parameter) {
    const auto style = name(parameter.lineStyle());
    if (!style) return;
    appendMethod("Action.Print.PageModeRuledLine", JsonObject::make({{"xStart", parameter.xStart()},
                                                                     {"yStart", parameter.yStart()},
                                                                     {"xEnd", parameter.xEnd()},
                                                                     {"yEnd", parameter.yEnd()},
                                                                     {"thickness", parameter.thickness()},
                                                                     {"lineStyle", *style}}));
}

void PrinterBaseBuilder::appendActionPrintPageModeRectangle(
    const Printer::PageModeRectangleParameter& parameter) {
    const auto style = name(parameter.lineStyle());
    if (!style) return;
    // roundCorner and cornerRadius are both written whatever their values, so a radius is sent
    // even when rounding is off.
    appendMethod("Action.Print.PageModeRectangle",
                 JsonObject::make({{"x", parameter.x()},
                                   {"y", parameter.y()},
                                   {"width", parameter.width()},
                                   {"height", parameter.height()},
                                   {"thickness", parameter.thickness()},
                                   {"lineStyle", *style},
                                   {"roundCorner", parameter.roundCorner()},
                                   {"cornerRadius", parameter.cornerRadius()}}));
}

// Goes to the builder's "parameters" rather than its "contents" through the three-argument
// appendMethod; an unset extension writes nothing, while a set one writes its flag even when it is
// false.
void PrinterBaseBuilder::appendTemplateExtension(const std::optional<TemplateExtensionParameter>& extension) {
    if (!extension) return;
    appendMethod("parameters", "Setting.TemplateExtension",
                 JsonObject::make({{"enableArrayFieldData", extension->enableArrayFieldData()}}));
}

// Always writes the area, with x and y at their defaults of 0 unless they were set.
void PrinterBaseBuilder::appendPageModeArea(const Printer::PageModeAreaParameter& area) {
    appendMethod("parameters", "Style.PageMode.Area",
                 JsonObject::make(
                     {{"x", area.x()}, {"y", area.y()}, {"width", area.width()}, {"height", area.height()}}));
}

}  // namespace Prelix10::VelmarCommand
