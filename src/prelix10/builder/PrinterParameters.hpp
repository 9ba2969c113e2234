/*
 * Declares the value objects that the printer and page-mode builders read, the enumerations their
 * fields take, and, at the end, the tables that give every enumeration its JSON strings. A builder
 * reads a parameter through its getters and passes numbers and booleans on unchanged. It turns
 * each enumeration value into a string, and a value with no string makes the builder skip the
 * item. Every field other than the required constructor values has a default, so an object built
 * with only its required arguments already yields a complete item.
 */
#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <optional>
#include <string>
#include <utility>

#include "prelix10/builder/VelmarCommandEnumeration.hpp"
#include "prelix10/core/Export.hpp"
#include "prelix10/platform/ImagePixels.hpp"

// Parameter and enumeration types of the printer and page-mode builders. Values given at construction
// are fixed; the others start at their defaults and change through setters that return the object.
// Setters check nothing: ranges are the printer's business.
namespace Prelix10::VelmarCommand {

// The flag defaults to false; appendTemplateExtension writes it whenever the optional holding this
// object is set, so a default-constructed object still yields an item carrying false.
class PRELIX10_EXPORT TemplateExtensionParameter {  // array field data in templates: README "Templates"
  public:
    TemplateExtensionParameter() = default;
    bool enableArrayFieldData() const { return enableArrayFieldData_; }
    TemplateExtensionParameter& setEnableArrayFieldData(bool value) {
        enableArrayFieldData_ = value;
        return *this;
    }

  private:
    bool enableArrayFieldData_ = false;
};

class PRELIX10_EXPORT MagnificationParameter {
  public:
    // There is no default constructor: both magnifications are required and are written as the
    // integers "width" and "height" of "Style.Magnification".
    MagnificationParameter(int width, int height) : width_(width), height_(height) {}
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_;
    int height_;
};

namespace Printer {

// Alignment feeds "Style.Alignment", while TextAlignment, with the same cases, is only the
// alignment inside a fixed text width; the two are distinct types and cannot be passed in each
// other's place.
enum class Alignment : int { Left, Center, Right };
enum class TextAlignment : int { Left, Center, Right };
enum class FontType : int { A, B };
// Read through BaseMagnificationParameter::text and written under the key "text".
enum class BaseMagnification : int { Standard, X1_5 };
enum class TextWidthType : int { Half, Full };
enum class TextEllipsizeType : int { None, Start, Middle, End };
enum class TextPrintType : int { GoneWhenEmpty, Always };
enum class CutType : int { Full, Partial, FullDirect, PartialDirect, TearOff };
enum class PageModePrintDirection : int { BottomToTop, LeftToRight, RightToLeft, TopToBottom };
enum class BarcodeSymbology : int { UpcE, UpcA, Jan8, Ean8, Jan13, Ean13, Code39, Itf, Code128, Code93, NW7 };
// Level0 is the middle case and the default of BarcodeParameter.
enum class BarcodeBarRatioLevel : int { LevelPlus1, Level0, LevelMinus1 };
enum class PDF417Level : int { Ecc0, Ecc1, Ecc2, Ecc3, Ecc4, Ecc5, Ecc6, Ecc7, Ecc8 };
enum class QRCodeModel : int { Model1, Model2 };
enum class QRCodeLevel : int { L, M, Q, H };
enum class LineStyle : int { Single, Double };
enum class BlackMarkPosition : int { Front, Back };
// The 22 cases must stay in the order of the strings in the matching table below; adding a case
// means adding its string at the same position there.
enum class InternationalCharacterType : int {
    Usa,
    France,
    Germany,
    UK,
    Denmark,
    Sweden,
    Italy,
    Spain,
    Japan,
    Norway,
    Denmark2,
    Spain2,
    LatinAmerica,
    Korea,
    Ireland,
    Slovenia,
    Croatia,
    China,
    Vietnam,
    Arabic,
    India,
    Legal
};
// CharacterEncodingType has a fifth case, CodePage, that CJKCharacterType lacks;
// CJKCharacterType's four cases take the raw values 0 to 3 in the order declared.
enum class CharacterEncodingType : int { Japanese, SimplifiedChinese, TraditionalChinese, Korean, CodePage };
enum class CJKCharacterType : int { Japanese, SimplifiedChinese, TraditionalChinese, Korean };
enum class AmbiguousCharacterWidthType : int { Half, Full };

// Carries the optional template extension of a printer part.
class PRELIX10_EXPORT PrinterParameter {
  public:
    // Default-constructed, it holds no template extension, so appendTemplateExtension writes
    // nothing for it.
    PrinterParameter() = default;
    const std::optional<TemplateExtensionParameter>& templateExtension() const { return templateExtension_; }
    PrinterParameter& setTemplateExtension(std::optional<TemplateExtensionParameter> value) {
        templateExtension_ = std::move(value);
        return *this;
    }

  private:
    std::optional<TemplateExtensionParameter> templateExtension_;
};

// Carries the optional template extension of a page.
class PRELIX10_EXPORT PageModeParameter {
  public:
    // Same shape as PrinterParameter, but a distinct type, so a page's parameter cannot be passed
    // where a printer's is expected.
    PageModeParameter() = default;
    const std::optional<TemplateExtensionParameter>& templateExtension() const { return templateExtension_; }
    PageModeParameter& setTemplateExtension(std::optional<TemplateExtensionParameter> value) {
        templateExtension_ = std::move(value);
        return *this;
    }

  private:
    std::optional<TemplateExtensionParameter> templateExtension_;
};

class PRELIX10_EXPORT BaseMagnificationParameter {
  public:
    // Starts at Standard; its only field is written under the key "text" of
    // "Style.BaseMagnification".
    BaseMagnificationParameter() = default;
    BaseMagnification text() const { return text_; }
    BaseMagnificationParameter& setText(BaseMagnification value) {
        text_ = value;
        return *this;
    }

  private:
    BaseMagnification text_ = BaseMagnification::Standard;
};

// These defaults are what a text item carries when a width is set but no width parameter is given:
// Half, Left, None and GoneWhenEmpty.
class PRELIX10_EXPORT TextWidthParameter {
  public:
    TextWidthParameter() = default;
    TextWidthType widthType() const { return widthType_; }
    TextAlignment alignment() const { return alignment_; }
    TextEllipsizeType ellipsizeType() const { return ellipsizeType_; }
    TextPrintType printType() const { return printType_; }
    TextWidthParameter& setWidthType(TextWidthType value) {
        widthType_ = value;
        return *this;
    }
    TextWidthParameter& setAlignment(TextAlignment value) {
        alignment_ = value;
        return *this;
    }
    TextWidthParameter& setEllipsizeType(TextEllipsizeType value) {
        ellipsizeType_ = value;
        return *this;
    }
    TextWidthParameter& setPrintType(TextPrintType value) {
        printType_ = value;
        return *this;
    }

  private:
    TextWidthType widthType_ = TextWidthType::Half;
    TextAlignment alignment_ = TextAlignment::Left;
    TextEllipsizeType ellipsizeType_ = TextEllipsizeType::None;
    TextPrintType printType_ = TextPrintType::GoneWhenEmpty;
};

class PRELIX10_EXPORT TextParameter {
  public:
    // Default-constructed, it has neither a width nor a width parameter, so the text item holds
    // "content" only.
    TextParameter() = default;
    const std::optional<int>& width() const { return width_; }
    const std::optional<TextWidthParameter>& widthParameter() const { return widthParameter_; }
    // Stores the width and replaces the width parameter (none included). The width cannot be cleared.
    TextParameter& setWidth(int width, std::optional<TextWidthParameter> parameter = std::nullopt) {
        width_ = width;
        widthParameter_ = std::move(parameter);
        return *this;
    }

  private:
    // The presence of this value alone decides whether the five width keys are written;
    // widthParameter_ is never read without it.
    std::optional<int> width_;
    std::optional<TextWidthParameter> widthParameter_;
};

class PRELIX10_EXPORT LogoParameter {
  public:
    // The key code is the only field; it goes through the same text conversion as printed content.
    explicit LogoParameter(std::string keyCode) : keyCode_(std::move(keyCode)) {}
    const std::string& keyCode() const { return keyCode_; }

  private:
    std::string keyCode_;
};

class PRELIX10_EXPORT BarcodeParameter {
  public:
    // Content and symbology are fixed at construction; HRI off, 2 bar dots, ratio Level0 and a
    // height of 10.0 are the values written when no setter is called.
    BarcodeParameter(std::string content, BarcodeSymbology symbology)
        : content_(std::move(content)), symbology_(symbology) {}
    const std::string& content() const { return content_; }
    BarcodeSymbology symbology() const { return symbology_; }
    bool printHRI() const { return printHRI_; }
    int barDots() const { return barDots_; }
    BarcodeBarRatioLevel barRatioLevel() const { return barRatioLevel_; }
    double height() const { return height_; }
    BarcodeParameter& setPrintHRI(bool value) {
        printHRI_ = value;
        return *this;
    }
    BarcodeParameter& setBarDots(int value) {
        barDots_ = value;
        return *this;
    }
    BarcodeParameter& setBarRatioLevel(BarcodeBarRatioLevel value) {
        barRatioLevel_ = value;
        return *this;
    }
    BarcodeParameter& setHeight(double value) {
        height_ = value;
        return *this;
    }

  private:
    std::string content_;
    BarcodeSymbology symbology_;
    bool printHRI_ = false;
    int barDots_ = 2;
    BarcodeBarRatioLevel barRatioLevel_ = BarcodeBarRatioLevel::Level0;
    // The height is a double while barDots is an int; both are written as JSON numbers without
    // conversion.
    double height_ = 10.0;
};

class PRELIX10_EXPORT PDF417Parameter {
  public:
    explicit PDF417Parameter(std::string content) : content_(std::move(content)) {}
    const std::string& content() const { return content_; }
    int column() const { return column_; }
    int line() const { return line_; }
    int module() const { return module_; }
    int aspect() const { return aspect_; }
    PDF417Level level() const { return level_; }
    PDF417Parameter& setColumn(int value) {
        column_ = value;
        return *this;
    }
    PDF417Parameter& setLine(int value) {
        line_ = value;
        return *this;
    }
    PDF417Parameter& setModule(int value) {
        module_ = value;
        return *this;
    }
    PDF417Parameter& setAspect(int value) {
        aspect_ = value;
        return *this;
    }
    PDF417Parameter& setLevel(PDF417Level value) {
        level_ = value;
        return *this;
    }

  private:
    std::string content_;
    int column_ = 3;
    int line_ = 0;
    int module_ = 3;
    int aspect_ = 3;
    PDF417Level level_ = PDF417Level::Ecc1;
};

class PRELIX10_EXPORT QRCodeParameter {
  public:
    // The defaults are Model2, level L and a cell size of 3.
    explicit QRCodeParameter(std::string content) : content_(std::move(content)) {}
    const std::string& content() const { return content_; }
    QRCodeModel model() const { return model_; }
    QRCodeLevel level() const { return level_; }
    int cellSize() const { return cellSize_; }
    QRCodeParameter& setModel(QRCodeModel value) {
        model_ = value;
        return *this;
    }
    QRCodeParameter& setLevel(QRCodeLevel value) {
        level_ = value;
        return *this;
    }
    QRCodeParameter& setCellSize(int value) {
        cellSize_ = value;
        return *this;
    }

  private:
    std::string content_;
    QRCodeModel model_ = QRCodeModel::Model2;
    QRCodeLevel level_ = QRCodeLevel::L;
    int cellSize_ = 3;
};

// The width is the target width in pixels before rounding up to a multiple of 8, and the image
// height is scaled from it (see PrinterBaseBuilder::preparedSize); a width below 1 makes
// preparation fail.
class PRELIX10_EXPORT ImageParameter {
  public:
    // width in pixels
    ImageParameter(ImagePixels image, int width) : image_(std::move(image)), width_(width) {}
    const ImagePixels& image() const { return image_; }
    int width() const { return width_; }
    bool effectDiffusion() const { return effectDiffusion_; }
    int threshold() const { return threshold_; }
    ImageParameter& setEffectDiffusion(bool value) {
        effectDiffusion_ = value;
        return *this;
    }
    ImageParameter& setThreshold(int value) {
        threshold_ = value;
        return *this;
    }

  private:
    ImagePixels image_;
    int width_;
    bool effectDiffusion_ = false;
    // Used only when effectDiffusion_ is false; with diffusion on, the threshold is ignored.
    int threshold_ = 127;
};

class PRELIX10_EXPORT RuledLineParameter {
  public:
    // Only the line width is required; the line starts at x 0.0 with a thickness of 0.25 and a
    // single style.
    explicit RuledLineParameter(double width) : width_(width) {}
    double width() const { return width_; }
    double x() const { return x_; }
    double thickness() const { return thickness_; }
    LineStyle lineStyle() const { return lineStyle_; }
    RuledLineParameter& setX(double value) {
        x_ = value;
        return *this;
    }
    RuledLineParameter& setThickness(double value) {
        thickness_ = value;
        return *this;
    }
    RuledLineParameter& setLineStyle(LineStyle value) {
        lineStyle_ = value;
        return *this;
    }

  private:
    double width_;
    double x_ = 0.0;
    double thickness_ = 0.25;
    LineStyle lineStyle_ = LineStyle::Single;
};

class PRELIX10_EXPORT PageModeAreaParameter {
  public:
    // Width and height are required, and x and y start at 0.0; the whole area goes to a builder's
    // "parameters" rather than its "contents".
    PageModeAreaParameter(double width, double height) : width_(width), height_(height) {}
    double width() const { return width_; }
    double height() const { return height_; }
    double x() const { return x_; }
    double y() const { return y_; }
    PageModeAreaParameter& setX(double value) {
        x_ = value;
        return *this;
    }
    PageModeAreaParameter& setY(double value) {
        y_ = value;
        return *this;
    }

  private:
    double width_;
    double height_;
    double x_ = 0.0;
    double y_ = 0.0;
};

class PRELIX10_EXPORT PageModeImageParameter {
  public:
    // Unlike ImageParameter, the position comes before the width; x and y are doubles, while the
    // width is an int pixel count that passes through the same image preparation.
    PageModeImageParameter(ImagePixels image, double x, double y, int width)
        : image_(std::move(image)), x_(x), y_(y), width_(width) {}
    const ImagePixels& image() const { return image_; }
    double x() const { return x_; }
    double y() const { return y_; }
    int width() const { return width_; }
    bool effectDiffusion() const { return effectDiffusion_; }
    int threshold() const { return threshold_; }
    PageModeImageParameter& setEffectDiffusion(bool value) {
        effectDiffusion_ = value;
        return *this;
    }
    PageModeImageParameter& setThreshold(int value) {
        threshold_ = value;
        return *this;
    }

  private:
    ImagePixels image_;
    double x_;
    double y_;
    int width_;
    bool effectDiffusion_ = false;
    // Same default threshold of 127 as ImageParameter; both image settings are carried over into
    // an ImageParameter when the item is built.
    int threshold_ = 127;
};

class PRELIX10_EXPORT PageModeRuledLineParameter {
  public:
    // The line runs from the start point to the end point; the four coordinates are fixed, while
    // thickness and style can be set.
    PageModeRuledLineParameter(double xStart, double yStart, double xEnd, double yEnd)
        : xStart_(xStart), yStart_(yStart), xEnd_(xEnd), yEnd_(yEnd) {}
    double xStart() const { return xStart_; }
    double yStart() const { return yStart_; }
    double xEnd() const { return xEnd_; }
    double yEnd() const { return yEnd_; }
    double thickness() const { return thickness_; }
    LineStyle lineStyle() const { return lineStyle_; }
    PageModeRuledLineParameter& setThickness(double value) {
        thickness_ = value;
        return *this;
    }
    PageModeRuledLineParameter& setLineStyle(LineStyle value) {
        lineStyle_ = value;
        return *this;
    }

  private:
    double xStart_;
    double yStart_;
    double xEnd_;
    double yEnd_;
    double thickness_ = 0.25;
    LineStyle lineStyle_ = LineStyle::Single;
};

class PRELIX10_EXPORT PageModeRectangleParameter {
  public:
    // Position and size are fixed at construction; otherwise the rectangle has a thickness of
    // 0.25, square corners, a radius of 0.0 and a single line.
    PageModeRectangleParameter(double x, double y, double width, double height)
        : x_(x), y_(y), width_(width), height_(height) {}
    double x() const { return x_; }
    double y() const { return y_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double thickness() const { return thickness_; }
    bool roundCorner() const { return roundCorner_; }
    double cornerRadius() const { return cornerRadius_; }
    LineStyle lineStyle() const { return lineStyle_; }
    PageModeRectangleParameter& setThickness(double value) {
        thickness_ = value;
        return *this;
    }
    PageModeRectangleParameter& setRoundCorner(bool value) {
        roundCorner_ = value;
        return *this;
    }
    PageModeRectangleParameter& setCornerRadius(double value) {
        cornerRadius_ = value;
        return *this;
    }
    PageModeRectangleParameter& setLineStyle(LineStyle value) {
        lineStyle_ = value;
        return *this;
    }

  private:
    double x_;
    double y_;
    double width_;
    double height_;
    double thickness_ = 0.25;
    bool roundCorner_ = false;
    // Independent of roundCorner_: setting a radius does not turn rounding on.
    double cornerRadius_ = 0.0;
    LineStyle lineStyle_ = LineStyle::Single;
};

class PRELIX10_EXPORT BlackMarkParameter {
  public:
    // Starts enabled, with the mark at the back.
    BlackMarkParameter() = default;
    bool enable() const { return enable_; }
    BlackMarkPosition position() const { return position_; }
    BlackMarkParameter& setEnable(bool value) {
        enable_ = value;
        return *this;
    }
    BlackMarkParameter& setPosition(BlackMarkPosition value) {
        position_ = value;
        return *this;
    }

  private:
    bool enable_ = true;
    BlackMarkPosition position_ = BlackMarkPosition::Back;
};

class PRELIX10_EXPORT LabelParameter {
  public:
    LabelParameter() = default;
    // The getter is named enable while the field is internalEnable_; both refer to one flag, which
    // starts true.
    bool enable() const { return internalEnable_; }
    LabelParameter& setEnable(bool value) {
        internalEnable_ = value;
        return *this;
    }

  private:
    bool internalEnable_ = true;
};

class PRELIX10_EXPORT HoldPrintParameter {
  public:
    // Explicit and without a setter or default constructor: the flag given here cannot change
    // afterwards.
    explicit HoldPrintParameter(bool enable) : enable_(enable) {}
    bool enable() const { return enable_; }

  private:
    bool enable_;
};

}  // namespace Printer
}  // namespace Prelix10::VelmarCommand

// Each table lists the JSON strings in the same order as the cases of its enumeration, one string
// per case; these are the strings the builders write, so a case added above needs its string at
// the same position here.
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::Alignment, "Left", "Center", "Right");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::TextAlignment, "Left", "Center", "Right");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::FontType, "A", "B");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::BaseMagnification, "Standard", "X1_5");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::TextWidthType, "Half", "Full");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::TextEllipsizeType, "None", "Start", "Middle",
                           "End");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::TextPrintType, "GoneWhenEmpty", "Always");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::CutType, "Full", "Partial", "FullDirect",
                           "PartialDirect", "TearOff");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::PageModePrintDirection, "BottomToTop",
                           "LeftToRight", "RightToLeft", "TopToBottom");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::BarcodeSymbology, "UpcE", "UpcA", "Jan8", "Ean8",
                           "Jan13", "Ean13", "Code39", "Itf", "Code128", "Code93", "NW7");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::BarcodeBarRatioLevel, "LevelPlus1", "Level0",
                           "LevelMinus1");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::PDF417Level, "Ecc0", "Ecc1", "Ecc2", "Ecc3",
                           "Ecc4", "Ecc5", "Ecc6", "Ecc7", "Ecc8");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::QRCodeModel, "Model1", "Model2");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::QRCodeLevel, "L", "M", "Q", "H");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::LineStyle, "Single", "Double");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::BlackMarkPosition, "Front", "Back");
// The 22 strings here must line up one to one with the 22 cases of InternationalCharacterType.
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::InternationalCharacterType, "Usa", "France",
                           "Germany", "UK", "Denmark", "Sweden", "Italy", "Spain", "Japan", "Norway",
                           "Denmark2", "Spain2", "LatinAmerica", "Korea", "Ireland", "Slovenia", "Croatia",
                           "China", "Vietnam", "Arabic", "India", "Legal");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::CharacterEncodingType, "Japanese",
                           "SimplifiedChinese", "TraditionalChinese", "Korean", "CodePage");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::CJKCharacterType, "Japanese",
                           "SimplifiedChinese", "TraditionalChinese", "Korean");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Printer::AmbiguousCharacterWidthType, "Half", "Full");
