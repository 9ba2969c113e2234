/*
 * Maps the methods of the "Printer" category of a command document to calls on a printer builder.
 * Each method name gets a handler lambda that reads its parameters from the JSON node, turns
 * keyword strings into enumeration values through the PrinterKeywords tables, and calls one
 * builder operation. Every read in a handler is passed the same notFound flag, and the builder is
 * called only when that flag is still false after all the reads, so one bad parameter drops that
 * single method and nothing else. The public constructor can add a page-mode child parser, and it
 * drops the handlers when the builder's model is not supported.
 */
#include "prelix10/compiler/PrinterElementParser.hpp"

#include "prelix10/command/CommonModelChecker.hpp"
#include "prelix10/compiler/JsonUtil.hpp"
#include "prelix10/compiler/ParameterReads.hpp"
#include "prelix10/compiler/PrinterKeywords.hpp"
#include "prelix10/compiler/PrinterPageModeElementParser.hpp"

namespace VelmarCommandParser {

using namespace PrinterCommandBuilder::Printer;
using json = DocumentTree;

using namespace ParameterReads;

// By the time this body runs, the delegated constructor has already registered the handlers, so
// the steps below can only add children or take handlers away.
PrinterElementParser::PrinterElementParser(Builder* builder, PageModeBuilder* pageModeBuilder)
    : PrinterElementParser(builder, "Printer") {
    // The parser adds itself as an unowned child. The page-mode parser below is different:
    // ownership of it passes to this parser through the unique_ptr given to addOwnedChild.
    addChild(this);
    // The child parser receives only the page-mode builder, never the printer builder.
    if (pageModeBuilder) addOwnedChild(std::make_unique<PrinterPageModeElementParser>(pageModeBuilder));
    // This runs after registration, so a parser for an unsupported model keeps no handler. A null
    // builder never registered any, because registerPrinterMethods returns early.
    if (builder == nullptr ||
        !PrinterCommandBuilder::CommonModelChecker::isSupportedPrinter(builder->getModel()))
        clearContentsHandlers();
}

// The builder is stored before registering because registerPrinterMethods reads printerBuilder_
// rather than the argument. A derived parser can pass its own category name and still get the same
// handler set.
PrinterElementParser::PrinterElementParser(Builder* builder, std::string categoryName)
    : ElementParser(builder, std::move(categoryName)), printerBuilder_(builder) {
    registerPrinterMethods();
}

void PrinterElementParser::registerPrinterMethods() {
    // Each lambda captures this raw pointer by value, so the builder must outlive every call of a
    // registered handler.
    Builder* const b = printerBuilder_;
    // A null builder leaves the parser with no handlers, rather than with handlers that would
    // dereference null.
    if (b == nullptr) return;
    // The five groups register disjoint method names, so their order does not change which handler
    // serves a name.
    registerFeedAndCutMethods(b);
    registerBarcodeAndImageMethods(b);
    registerSymbolAndTextMethods(b);
    registerLayoutMethods(b);
    registerTextStyleMethods(b);
}

// Cuts and feeds: Action.Cut and Action.Feed.*.
void PrinterElementParser::registerFeedAndCutMethods(Builder* b) {
    setContentsHandler("Action.Cut", [b](const json* p) {
        // The cut type has no default value, so whatever keyword() flags through notFound leaves
        // the cut out.
        bool notFound = false;
        const auto type = keyword(p, "type", PrinterKeywords::cut(), notFound);
        if (!notFound) b->appendCut(type);
    });
    setContentsHandler("Action.Feed.Line", [b](const json* p) {
        bool notFound = false;
        // The line count goes to the builder as read; this handler applies no range check, so zero
        // or negative counts pass through unchanged.
        const int lines = JsonUtil::getInt(p, "lines", notFound);
        if (!notFound) b->appendLineFeed(lines);
    });
    setContentsHandler("Action.Feed.Unit", [b](const json* p) {
        bool notFound = false;
        const double height = JsonUtil::getDouble(p, "height", notFound);
        if (!notFound) b->appendUnitFeed(height);
    });
    // Takes no parameters, so nothing can skip it: the node is ignored and a separator feed is
    // appended on every call.
    setContentsHandler("Action.Feed.Separator", [b](const json*) { b->appendSeparatorFeed(); });
}

// Barcodes, images and logos (Action.Print.*).
void PrinterElementParser::registerBarcodeAndImageMethods(Builder* b) {
    setContentsHandler("Action.Print.Barcode", [b](const json* p) {
        // Only symbology and content are required. The other four take the defaults named in their
        // reads when absent: no HRI, 2-dot bars, ratio Level0 and height 160.0.
        bool notFound = false;
        const auto symbology = keyword(p, "symbology", PrinterKeywords::barcode(), notFound);
        const std::string content = JsonUtil::getString(p, "content", notFound);
        const bool hri = optionalBoolean(p, "print_hri", false, notFound);
        const int barDots = optionalInt(p, "bar_dots", 2, notFound);
        const auto ratio = optionalKeyword(p, "bar_ratio_level", PrinterKeywords::barRatio(),
                                           BarRatioLevel::Level0, notFound);
        const double height = optionalDouble(p, "height", 160.0, notFound);
        // One bad parameter among the six skips the whole barcode; nothing partial is appended.
        if (!notFound) b->appendBarcode(symbology, content, hri, barDots, ratio, height);
    });
    setContentsHandler("Action.Print.Image", [b](const json* p) {
        bool notFound = false;
        // source is a string_view, so the text it points to must stay alive until appendImage
        // returns, which happens within this handler.
        const std::string_view source = JsonUtil::getStringRef(p, "source", notFound);
        // Width and height fall back to 0 when their keys are absent.
        const int width = optionalInt(p, "width", 0, notFound);
        const int height = optionalInt(p, "height", 0, notFound);
        if (!notFound) b->appendImage(source, width, height);
    });
    setContentsHandler("Action.Print.Logo", [b](const json* p) {
        bool notFound = false;
        const std::string keyCode = JsonUtil::getString(p, "key_code", notFound);
        // A logo falls back to 1 by 1 when its width and height keys are absent.
        const int width = optionalInt(p, "width", 1, notFound);
        const int height = optionalInt(p, "height", 1, notFound);
        if (!notFound) b->appendLogo(keyCode, width, height);
    });
}

// The two-dimensional symbols, text and ruled lines (Action.Print.*).
void PrinterElementParser::registerSymbolAndTextMethods(Builder* b) {
    setContentsHandler("Action.Print.Pdf417", [b](const json* p) {
        bool notFound = false;
        const std::string content = JsonUtil::getString(p, "content", notFound);
        // line defaults to 0 and column to 3, while module and aspect below default to 2.
        const int line = optionalInt(p, "line", 0, notFound);
        const int column = optionalInt(p, "column", 3, notFound);
        // An unknown level keyword prints with Ecc1; only a level of another JSON type skips.
        auto level = Pdf417EccLevel::Ecc2;
        if (JsonUtil::contains(p, "level")) {
            const std::string text = JsonUtil::getString(p, "level", notFound);
            const auto found = PrinterKeywords::pdf417Level().find(text);
            level = found == PrinterKeywords::pdf417Level().end() ? Pdf417EccLevel::Ecc1 : found->second;
        }
        const int module = optionalInt(p, "module", 2, notFound);
        const int aspect = optionalInt(p, "aspect", 2, notFound);
        if (!notFound) b->appendPdf417(content, line, column, level, module, aspect);
    });
    setContentsHandler("Action.Print.QRCode", [b](const json* p) {
        bool notFound = false;
        // QR content is required; model falls back to Model2, level to M and cell size to 3.
        const std::string content = JsonUtil::getString(p, "content", notFound);
        const auto model =
            optionalKeyword(p, "model", PrinterKeywords::qrModel(), QrCodeModel::Model2, notFound);
        const auto level =
            optionalKeyword(p, "level", PrinterKeywords::qrLevel(), QrCodeErrorCorrectionLevel::M, notFound);
        const int cellSize = optionalInt(p, "cell_size", 3, notFound);
        if (!notFound) b->appendQrCode(content, model, level, cellSize);
    });
    setContentsHandler("Action.Print.Text", [b](const json* p) {
        bool notFound = false;
        // The viewed content is copied into an owned std::string, and appendText receives that
        // copy.
        const std::string content(JsonUtil::getStringRef(p, "content", notFound));
        TextWidthParameter width;
        // The width key switches the whole block on. Once it is present, widthType, alignment,
        // ellipsizeType and printType all become required, and a missing one skips the text.
        // Without it, the parameter stays as TextWidthParameter's default constructor leaves it.
        if (JsonUtil::contains(p, "width")) {
            width.widthSpecified = true;
            width.width = JsonUtil::getInt(p, "width", notFound);
            width.widthType = keyword(p, "widthType", PrinterKeywords::textWidthType(), notFound);
            width.alignment = keyword(p, "alignment", PrinterKeywords::textAlignment(), notFound);
            width.ellipsizeType = keyword(p, "ellipsizeType", PrinterKeywords::ellipsize(), notFound);
            width.printType = keyword(p, "printType", PrinterKeywords::printType(), notFound);
        }
        if (!notFound) b->appendText(content, width);
    });
    setContentsHandler("Action.Print.RuledLine", [b](const json* p) {
        bool notFound = false;
        const double x = JsonUtil::getDouble(p, "x", notFound);
        const double width = JsonUtil::getDouble(p, "width", notFound);
        const double thickness = JsonUtil::getDouble(p, "thickness", notFound);
        // All four ruled-line parameters are required; none has a default.
        const auto style = keyword(p, "lineStyle", PrinterKeywords::lineStyle(), notFound);
        if (!notFound) b->appendRuledLine(x, width, thickness, style);
    });
}

// Where and in which character set text goes: alignment, positions, tabs and the encodings' priorities.
void PrinterElementParser::registerLayoutMethods(Builder* b) {
    setContentsHandler("Style.Alignment", [b](const json* p) {
        bool notFound = false;
        const auto position = keyword(p, "position", PrinterKeywords::alignment(), notFound);
        if (!notFound) b->appendAlignment(position);
    });
    setContentsHandler("Style.InternationalCharacter", [b](const json* p) {
        bool notFound = false;
        // The type must be one of the 22 keys of the international table; there is no default.
        const auto type = keyword(p, "type", PrinterKeywords::international(), notFound);
        if (!notFound) b->appendTextDecorationInternationalCharacter(type);
    });
    setContentsHandler("Style.HorizontalPositionBy", [b](const json* p) {
        bool notFound = false;
        const double position = JsonUtil::getDouble(p, "position", notFound);
        if (!notFound) b->appendHorizontalPositionBy(position);
    });
    setContentsHandler("Style.HorizontalPositionTo", [b](const json* p) {
        bool notFound = false;
        const double position = JsonUtil::getDouble(p, "position", notFound);
        if (!notFound) b->appendHorizontalPositionTo(position);
    });
    setContentsHandler("Style.HorizontalTabPositions", [b](const json* p) {
        bool notFound = false;
        // The tab positions are read as one int array and handed over whole.
        const auto positions = JsonUtil::getIntArray(p, "positions", notFound);
        if (!notFound) b->appendTextDecorationHorizontalTabPositions(positions);
    });
    setContentsHandler("Style.SecondPriorityCharacterEncoding", [b](const json* p) {
        bool notFound = false;
        // This table also accepts CodePage, which the CJK priority table does not.
        const auto type = keyword(p, "type", PrinterKeywords::secondPriority(), notFound);
        if (!notFound) b->appendTextDecorationSecondPriorityCharacterEncoding(type);
    });
    setContentsHandler("Style.CjkCharacterPriority", [b](const json* p) {
        bool notFound = false;
        // The elements of types are read through the CJK priority table as one list.
        const auto types = JsonUtil::getArray(p, "types", PrinterKeywords::cjkPriority(), notFound);
        if (!notFound) b->appendTextDecorationCjkCharacterPriority(types);
    });
    setContentsHandler("Style.AmbiguousCharacterWidthType", [b](const json* p) {
        bool notFound = false;
        const auto type = keyword(p, "type", PrinterKeywords::ambiguousWidth(), notFound);
        if (!notFound) b->appendTextDecorationAmbiguousCharacterWidthType(type);
    });
}

// How text looks: weight, lines, inversion, size, font and spacing.
void PrinterElementParser::registerTextStyleMethods(Builder* b) {
    setContentsHandler("Style.Bold", [b](const json* p) {
        bool notFound = false;
        // Bold, underline and invert each need a boolean enable; there is no toggle, so the node
        // must say true or false.
        const bool enable = JsonUtil::getBoolean(p, "enable", notFound);
        if (!notFound) b->appendTextDecorationBold(enable);
    });
    setContentsHandler("Style.UnderLine", [b](const json* p) {
        bool notFound = false;
        const bool enable = JsonUtil::getBoolean(p, "enable", notFound);
        if (!notFound) b->appendTextDecorationUnderLine(enable);
    });
    setContentsHandler("Style.Invert", [b](const json* p) {
        bool notFound = false;
        const bool enable = JsonUtil::getBoolean(p, "enable", notFound);
        if (!notFound) b->appendTextDecorationInvert(enable);
    });
    setContentsHandler("Style.Magnification", [b](const json* p) {
        bool notFound = false;
        const int width = JsonUtil::getInt(p, "width", notFound);
        const int height = JsonUtil::getInt(p, "height", notFound);
        // Both factors are required and go unchanged to the builder's expansion-rate operation.
        if (!notFound) b->appendTextDecorationExpansionRate(width, height);
    });
    setContentsHandler("Style.Font", [b](const json* p) {
        bool notFound = false;
        const auto type = keyword(p, "type", PrinterKeywords::font(), notFound);
        if (!notFound) b->appendTextDecorationFont(type);
    });
    setContentsHandler("Style.CharacterSpace", [b](const json* p) {
        bool notFound = false;
        const double width = JsonUtil::getDouble(p, "width", notFound);
        if (!notFound) b->appendTextDecorationCharacterSpace(width);
    });
    setContentsHandler("Style.LineSpace", [b](const json* p) {
        bool notFound = false;
        const double height = JsonUtil::getDouble(p, "height", notFound);
        if (!notFound) b->appendTextDecorationLineSpace(height);
    });
    setContentsHandler("Style.BaseMagnification", [b](const json* p) {
        bool notFound = false;
        // This keyword comes from the "text" key, while the other single-keyword styles in this
        // file read "type" or "position".
        const auto type = keyword(p, "text", PrinterKeywords::baseMagnification(), notFound);
        if (!notFound) b->appendDecorationBaseMagnification(type);
    });
}

}  // namespace VelmarCommandParser
