/*
 * Checks that PrinterBuilder and PageModeBuilder turn chained style, action and nesting calls into
 * a category object made of "category", "parameters" and "contents", with items in call order.
 * Some tests compare the exact tab-indented text from JSONBuilder. Others compare the tree
 * returned by written against arrays built with item. The cases cover defaults filled into
 * parameter objects and values with no JSON form being dropped. They also show that builders are
 * added by reference, so later calls still appear, and that adds which would form a cycle are
 * refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "builder/TestJson.hpp"
#include "prelix10/builder/PageModeBuilder.hpp"
#include "prelix10/builder/PrinterBuilder.hpp"

using namespace Prelix10;
using namespace Prelix10::VelmarCommand;
using json = nlohmann::ordered_json;
using Testing::written;

namespace {
// Builds one expected entry of "contents" or "parameters"; the empty-object default matches items
// such as "Action.Feed.Separator" that carry no fields.
json item(const char* method, json parameter = json::object()) {
    return json{{"method", method}, {"parameter", parameter}};
}
// Keeps only the "contents" array, so item checks ignore the category name and the parameters.
json contents(const CategoryBuilder& builder) {
    return written(builder.categoryObject())["contents"];
}
}  // namespace

// A fresh builder already writes both arrays, empty. Each chained call then adds one object
// holding its method name and parameter keys.
TEST(PrinterBuilderTest, NewBuilderAndItemsInCallOrder) {
    PrinterBuilder printer;
    // The exact text fixes the format: tab indentation, ": " after keys, and an empty array
    // written as "[\n\t]" rather than "[]".
    EXPECT_EQ(JSONBuilder().build(printer.categoryObject(), 0),
              "{\n\t\"category\": \"Printer\",\n\t\"parameters\": [\n\t],\n\t\"contents\": [\n\t]\n}");
    printer.styleAlignment(Printer::Alignment::Center)
        .actionPrintText("abc")
        .actionCut(Printer::CutType::Partial);
    EXPECT_EQ(JSONBuilder().build(printer.categoryObject(), 0),
              "{\n\t\"category\": \"Printer\",\n\t\"parameters\": [\n\t],\n\t\"contents\": [\n"
              "\t\t{\n\t\t\t\"method\": \"Style.Alignment\",\n\t\t\t\"parameter\": {\n\t\t\t\t\"position\": "
              "\"Center\"\n\t\t\t}\n\t\t},\n"
              "\t\t{\n\t\t\t\"method\": \"Action.Print.Text\",\n\t\t\t\"parameter\": {\n\t\t\t\t\"content\": "
              "\"abc\"\n\t\t\t}\n\t\t},\n"
              "\t\t{\n\t\t\t\"method\": \"Action.Cut\",\n\t\t\t\"parameter\": {\n\t\t\t\t\"type\": "
              "\"Partial\"\n\t\t\t}\n\t\t}\n"
              "\t]\n}");
}

TEST(PrinterBuilderTest, StyleItems) {
    PrinterBuilder printer;
    // Calls that repeat, such as styleBold and styleHorizontalTabPositions, each add their own
    // item; nothing is merged or deduplicated.
    printer.styleFont(Printer::FontType::B)
        .styleBold(true)
        .styleBold(true)
        .styleInvert(false)
        .styleUnderLine(true)
        .styleMagnification(MagnificationParameter(2, 3))
        .styleBaseMagnification(
            Printer::BaseMagnificationParameter().setText(Printer::BaseMagnification::X1_5))
        .styleCharacterSpace(0.5)
        .styleLineSpace(4)
        .styleHorizontalPositionTo(10)
        .styleHorizontalPositionBy(-2.5)
        .styleHorizontalTabPositions({})
        .styleHorizontalTabPositions({8, 16})
        .styleInternationalCharacter(Printer::InternationalCharacterType::Legal)
        .styleSecondPriorityCharacterEncoding(Printer::CharacterEncodingType::CodePage)
        .styleCJKCharacterPriority(std::vector<int>{3, 9, 0, -1, 0})
        .styleCJKCharacterPriority(std::vector<Printer::CJKCharacterType>{})
        .styleAmbiguousCharacterWidthType(Printer::AmbiguousCharacterWidthType::Full);
    // The int list {3, 9, 0, -1, 0} becomes {"Korean", "Japanese", "Japanese"}: 9 and -1 have no
    // enumerator and are dropped, while both 0 entries are kept. styleLineSpace(4) is written as
    // 4.0 because the field is a double, but Magnification keeps integers.
    const json expected = json::array({
        item("Style.Font", {{"type", "B"}}),
        item("Style.Bold", {{"enable", true}}),
        item("Style.Bold", {{"enable", true}}),
        item("Style.Invert", {{"enable", false}}),
        item("Style.UnderLine", {{"enable", true}}),
        item("Style.Magnification", {{"width", 2}, {"height", 3}}),
        item("Style.BaseMagnification", {{"text", "X1_5"}}),
        item("Style.CharacterSpace", {{"width", 0.5}}),
        item("Style.LineSpace", {{"height", 4.0}}),
        item("Style.HorizontalPositionTo", {{"position", 10.0}}),
        item("Style.HorizontalPositionBy", {{"position", -2.5}}),
        item("Style.HorizontalTabPositions", {{"positions", json::array()}}),
        item("Style.HorizontalTabPositions", {{"positions", {8, 16}}}),
        item("Style.InternationalCharacter", {{"type", "Legal"}}),
        item("Style.SecondPriorityCharacterEncoding", {{"type", "CodePage"}}),
        item("Style.CjkCharacterPriority", {{"types", {"Korean", "Japanese", "Japanese"}}}),
        item("Style.CjkCharacterPriority", {{"types", json::array()}}),
        item("Style.AmbiguousCharacterWidthType", {{"type", "Full"}}),
    });
    EXPECT_EQ(contents(printer), expected);
    // Doubles keep a fractional digit in the text.
    EXPECT_NE(JSONBuilder().build(printer.categoryObject(), 0).find("\"height\": 4.0"), std::string::npos);
}

// Parameter objects given only their required values still write every field, with defaults for
// the ones left unset.
TEST(PrinterBuilderTest, ActionItemsWithDefaults) {
    PrinterBuilder printer;
    Printer::TextParameter widthOnly;
    // Setting only the width writes the whole width group with its defaults: Half, Left, None and
    // GoneWhenEmpty.
    widthOnly.setWidth(12);
    Printer::TextParameter widthParameterOnly;  // never given a width: writes "content" alone
    Printer::TextParameter full;
    full.setWidth(20, Printer::TextWidthParameter()
                          .setWidthType(Printer::TextWidthType::Full)
                          .setAlignment(Printer::TextAlignment::Right)
                          .setEllipsizeType(Printer::TextEllipsizeType::Middle)
                          .setPrintType(Printer::TextPrintType::Always));
    // actionFeed takes a distance and becomes "Action.Feed.Unit", while actionFeedLine counts
    // lines and becomes "Action.Feed.Line". The logo key holds one backslash character, which
    // stays unchanged in the tree.
    printer.actionFeed(1.5)
        .actionFeedLine(2)
        .actionSeparatorFeed()
        .actionPrintText("say \"hi\"")
        .actionPrintText("w", widthOnly)
        .actionPrintText("p", widthParameterOnly)
        .actionPrintText("f", full)
        .actionPrintLogo(Printer::LogoParameter("k\\1"))
        .actionPrintBarcode(Printer::BarcodeParameter("123", Printer::BarcodeSymbology::Code128))
        .actionPrintPDF417(Printer::PDF417Parameter("pdf"))
        .actionPrintPDF417(Printer::PDF417Parameter("pdf").setColumn(5).setLevel(Printer::PDF417Level::Ecc3))
        .actionPrintQRCode(Printer::QRCodeParameter("qr"))
        .actionPrintRuledLine(Printer::RuledLineParameter(72));
    const json expected = json::array({
        item("Action.Feed.Unit", {{"height", 1.5}}),
        item("Action.Feed.Line", {{"lines", 2}}),
        item("Action.Feed.Separator"),
        item("Action.Print.Text", {{"content", "say \"hi\""}}),
        item("Action.Print.Text", {{"content", "w"},
                                   {"width", 12},
                                   {"widthType", "Half"},
                                   {"alignment", "Left"},
                                   {"ellipsizeType", "None"},
                                   {"printType", "GoneWhenEmpty"}}),
        item("Action.Print.Text", {{"content", "p"}}),
        item("Action.Print.Text", {{"content", "f"},
                                   {"width", 20},
                                   {"widthType", "Full"},
                                   {"alignment", "Right"},
                                   {"ellipsizeType", "Middle"},
                                   {"printType", "Always"}}),
        item("Action.Print.Logo", {{"key_code", "k\\1"}}),
        item("Action.Print.Barcode", {{"content", "123"},
                                      {"symbology", "Code128"},
                                      {"bar_dots", 2},
                                      {"bar_ratio_level", "Level0"},
                                      {"height", 10.0},
                                      {"print_hri", false}}),
        item("Action.Print.Pdf417", {{"content", "pdf"},
                                     {"column", 3},
                                     {"line", 0},
                                     {"module", 3},
                                     {"aspect", 3},
                                     {"level", "Ecc1"}}),
        item("Action.Print.Pdf417", {{"content", "pdf"},
                                     {"column", 5},
                                     {"line", 0},
                                     {"module", 3},
                                     {"aspect", 3},
                                     {"level", "Ecc3"}}),
        item("Action.Print.QRCode",
             {{"content", "qr"}, {"model", "Model2"}, {"level", "L"}, {"cell_size", 3}}),
        item("Action.Print.RuledLine",
             {{"x", 0.0}, {"width", 72.0}, {"thickness", 0.25}, {"lineStyle", "Single"}}),
    });
    EXPECT_EQ(contents(printer), expected);
    const std::string text = JSONBuilder().build(printer.categoryObject(), 0);
    // In the text output, the quotes inside the content are escaped as \".
    EXPECT_NE(text.find("\"content\": \"say \\\"hi\\\"\""), std::string::npos);
    EXPECT_NE(text.find("\"parameter\": {\n\t\t\t}"),
              std::string::npos);  // empty object of the separator feed
}

// An enum value outside its range, NaN or an infinite double drops the whole item rather than
// writing a placeholder. Of the eight calls, only the final valid actionFeedLine(1) remains.
TEST(PrinterBuilderTest, ValuesWithoutJsonFormAreNotWritten) {
    PrinterBuilder printer;
    // Each cast produces a value that the writer has no name for.
    printer.styleAlignment(static_cast<Printer::Alignment>(3))
        .actionCut(static_cast<Printer::CutType>(-1))
        .actionPrintBarcode(Printer::BarcodeParameter("1", static_cast<Printer::BarcodeSymbology>(11)))
        .styleCJKCharacterPriority(
            std::vector<Printer::CJKCharacterType>{static_cast<Printer::CJKCharacterType>(4)})
        .actionFeed(std::nan(""))
        .styleLineSpace(std::numeric_limits<double>::infinity())
        .actionPrintRuledLine(Printer::RuledLineParameter(-std::numeric_limits<double>::infinity()))
        .actionFeedLine(1);
    EXPECT_EQ(contents(printer), json::array({item("Action.Feed.Line", {{"lines", 1}})}));
    // fromRawValue turns a raw number into the enum, or nullopt: 21 gives Legal, 22 is refused,
    // and -1 is refused for CutType.
    EXPECT_EQ(fromRawValue<Printer::InternationalCharacterType>(21),
              Printer::InternationalCharacterType::Legal);
    EXPECT_EQ(fromRawValue<Printer::InternationalCharacterType>(22), std::nullopt);
    EXPECT_EQ(fromRawValue<Printer::CutType>(-1), std::nullopt);
}

// add stores a reference to the child, not a snapshot, so anything done to the child later shows
// up in the parent's tree.
TEST(PrinterBuilderTest, NestingByReferenceAndTemplateExtension) {
    PrinterBuilder parent;
    PrinterBuilder plain(Printer::PrinterParameter{});
    PrinterBuilder extended(Printer::PrinterParameter().setTemplateExtension(TemplateExtensionParameter()));
    // extended is added twice on purpose, to show what a second add of the same builder writes.
    parent.add(plain).add(extended).add(extended);
    plain.styleBold(true);  // after it was added
    const json tree = written(parent.categoryObject());
    ASSERT_EQ(tree["contents"].size(), 3u);
    EXPECT_EQ(tree["contents"][0]["parameters"], json::array());
    EXPECT_EQ(tree["contents"][0]["contents"], json::array({item("Style.Bold", {{"enable", true}})}));
    const json extension = item("Setting.TemplateExtension", {{"enableArrayFieldData", false}});
    // Each add of extended appends one "Setting.TemplateExtension" to that builder's own
    // parameters, so two adds give two entries. Both content entries refer to that one builder, so
    // they print identically.
    EXPECT_EQ(tree["contents"][1]["parameters"], json::array({extension, extension}));
    EXPECT_EQ(tree["contents"][1], tree["contents"][2]);
}

// Each add that would make a builder contain itself is ignored. a.add(a) fails at once. c.add(a)
// fails because a already holds b, which holds c. b.add(a) fails because b is inside a. A copy
// shares a's tree, so copyOfA.add(a) fails too. The result is a: 1, b: 1, c: 0.
TEST(PrinterBuilderTest, BuilderAddedToItselfOrItsDescendantIsRefused) {
    PrinterBuilder a;
    PrinterBuilder b;
    PrinterBuilder c;
    a.add(a);
    a.add(b);
    b.add(c);
    c.add(a);  // a holds b holds c
    b.add(a);
    PrinterBuilder copyOfA = a;  // a handle to the same tree
    copyOfA.add(a);
    EXPECT_EQ(contents(a).size(), 1u);
    EXPECT_EQ(contents(c).size(), 0u);
    EXPECT_EQ(contents(b).size(), 1u);

    // The same rule holds for page modes. inner.addPageMode would put page inside its own child,
    // so it is refused, and inner gets neither a content nor a parameter.
    PageModeBuilder page;
    PageModeBuilder inner;
    page.add(inner);
    inner.addPageMode(Printer::PageModeAreaParameter(1, 1), page);
    page.add(page);
    EXPECT_EQ(contents(page).size(), 1u);
    EXPECT_EQ(contents(inner).size(), 0u);
    EXPECT_EQ(written(inner.categoryObject())["parameters"], json::array());
}

// Each addPageMode call appends the area and then the page's template extension to the page's own
// parameters. Two calls therefore give area1, extension, area2, extension, and the printer gets
// one content entry per call.
TEST(PrinterBuilderTest, PageModeNesting) {
    PrinterBuilder printer;
    PageModeBuilder page(Printer::PageModeParameter().setTemplateExtension(
        TemplateExtensionParameter().setEnableArrayFieldData(true)));
    printer.addPageMode(Printer::PageModeAreaParameter(400, 300), page);
    printer.addPageMode(Printer::PageModeAreaParameter(10, 20).setX(1).setY(2), page);
    const std::string text = JSONBuilder().build(page.categoryObject(), 0);
    // The area's x and y default to 0.0, and the integer sizes 400 and 300 are written as doubles.
    EXPECT_NE(
        text.find("\"parameter\": {\n\t\t\t\t\"x\": 0.0,\n\t\t\t\t\"y\": 0.0,\n\t\t\t\t\"width\": 400.0,\n"
                  "\t\t\t\t\"height\": 300.0\n\t\t\t}"),
        std::string::npos);
    const json area1 =
        item("Style.PageMode.Area", {{"x", 0.0}, {"y", 0.0}, {"width", 400.0}, {"height", 300.0}});
    const json area2 =
        item("Style.PageMode.Area", {{"x", 1.0}, {"y", 2.0}, {"width", 10.0}, {"height", 20.0}});
    const json extension = item("Setting.TemplateExtension", {{"enableArrayFieldData", true}});
    EXPECT_EQ(written(page.categoryObject())["parameters"],
              json::array({area1, extension, area2, extension}));
    EXPECT_EQ(contents(printer).size(), 2u);

    // A page builder nested with plain add, not addPageMode, gets no area parameter and writes
    // only empty arrays.
    PageModeBuilder outer;
    PageModeBuilder child;
    outer.add(child);
    EXPECT_EQ(written(child.categoryObject()),
              json({{"category", "PageMode"}, {"parameters", json::array()}, {"contents", json::array()}}));
}

// Rectangles default to thickness 0.25, Single, no round corner and radius 0.0. setThickness(1) is
// written as 1.0.
TEST(PrinterBuilderTest, PageModeItems) {
    PageModeBuilder page;
    page.stylePrintDirection(Printer::PageModePrintDirection::TopToBottom)
        .styleVerticalPositionTo(5)
        .styleVerticalPositionBy(-1)
        .actionPrintRuledLine(Printer::PageModeRuledLineParameter(1, 2, 3, 4))
        .actionPrintRectangle(Printer::PageModeRectangleParameter(0, 0, 10, 20))
        .actionPrintRectangle(Printer::PageModeRectangleParameter(1, 1, 2, 2)
                                  .setRoundCorner(true)
                                  .setCornerRadius(1.5)
                                  .setLineStyle(Printer::LineStyle::Double)
                                  .setThickness(1))
        .actionPrintText("t");
    const json expected = json::array({
        item("Style.PrintDirection", {{"direction", "TopToBottom"}}),
        item("Style.VerticalPositionTo", {{"position", 5.0}}),
        item("Style.VerticalPositionBy", {{"position", -1.0}}),
        item("Action.Print.PageModeRuledLine", {{"xStart", 1.0},
                                                {"yStart", 2.0},
                                                {"xEnd", 3.0},
                                                {"yEnd", 4.0},
                                                {"thickness", 0.25},
                                                {"lineStyle", "Single"}}),
        item("Action.Print.PageModeRectangle", {{"x", 0.0},
                                                {"y", 0.0},
                                                {"width", 10.0},
                                                {"height", 20.0},
                                                {"thickness", 0.25},
                                                {"lineStyle", "Single"},
                                                {"roundCorner", false},
                                                {"cornerRadius", 0.0}}),
        item("Action.Print.PageModeRectangle", {{"x", 1.0},
                                                {"y", 1.0},
                                                {"width", 2.0},
                                                {"height", 2.0},
                                                {"thickness", 1.0},
                                                {"lineStyle", "Double"},
                                                {"roundCorner", true},
                                                {"cornerRadius", 1.5}}),
        item("Action.Print.Text", {{"content", "t"}}),
    });
    EXPECT_EQ(contents(page), expected);
}
