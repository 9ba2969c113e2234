/*
 * Builds a page-mode area of a printer document. Each style and action method forwards to the
 * shared append helper of PrinterBaseBuilder, drops its result with the comma operator and returns
 * this builder. The page builder therefore chains like the printer builder while adding vertical
 * positions, print direction and page-only drawing items. The optional page parameter sits behind
 * a shared pointer, so copies of one builder, which are handles to the same category object, also
 * share one parameter. Nested areas come in through add or addPageMode.
 */
#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "prelix10/builder/PrinterBaseBuilder.hpp"
#include "prelix10/core/Export.hpp"

namespace Prelix10::VelmarCommand {

// A page-mode area: {"category": "PageMode", "parameters": [...], "contents": [...]}. Shares the style
// and print items of the printer builder and adds the page-only ones.
class PRELIX10_EXPORT PageModeBuilder : public PrinterBaseBuilder {
  public:
    PageModeBuilder();
    explicit PageModeBuilder(Printer::PageModeParameter parameter);

    // Reads through parameter_, so a value set on any copy of this builder shows up here.
    const std::optional<Printer::PageModeParameter>& parameter() const { return *parameter_; }
    void setParameter(std::optional<Printer::PageModeParameter> parameter) {
        *parameter_ = std::move(parameter);
    }

    // The comma operator drops whatever the append helper returns, so this returns the builder in
    // every case.
    PageModeBuilder& styleFont(Printer::FontType value) { return appendStyleFont(value), *this; }
    PageModeBuilder& styleBold(bool enable) { return appendStyleBold(enable), *this; }
    PageModeBuilder& styleInvert(bool enable) { return appendStyleInvert(enable), *this; }
    PageModeBuilder& styleUnderLine(bool enable) { return appendStyleUnderLine(enable), *this; }
    PageModeBuilder& styleMagnification(const MagnificationParameter& parameter) {
        return appendStyleMagnification(parameter), *this;
    }
    PageModeBuilder& styleBaseMagnification(const Printer::BaseMagnificationParameter& parameter) {
        return appendStyleBaseMagnification(parameter), *this;
    }
    PageModeBuilder& styleCharacterSpace(double width) { return appendStyleCharacterSpace(width), *this; }
    PageModeBuilder& styleLineSpace(double height) { return appendStyleLineSpace(height), *this; }
    PageModeBuilder& styleHorizontalPositionTo(double position) {
        return appendStyleHorizontalPositionTo(position), *this;
    }
    PageModeBuilder& styleHorizontalPositionBy(double position) {
        return appendStyleHorizontalPositionBy(position), *this;
    }
    PageModeBuilder& styleHorizontalTabPositions(const std::vector<int>& positions) {
        return appendStyleHorizontalTabPositions(positions), *this;
    }
    PageModeBuilder& styleInternationalCharacter(Printer::InternationalCharacterType value) {
        return appendStyleInternationalCharacter(value), *this;
    }
    PageModeBuilder& styleSecondPriorityCharacterEncoding(Printer::CharacterEncodingType value) {
        return appendStyleSecondPriorityCharacterEncoding(value), *this;
    }
    PageModeBuilder& styleCJKCharacterPriority(const std::vector<Printer::CJKCharacterType>& types) {
        return appendStyleCJKCharacterPriority(types), *this;
    }
    // Works like the overload above but takes plain ints; both overloads forward to the same-named
    // helper.
    PageModeBuilder& styleCJKCharacterPriority(const std::vector<int>& types) {
        return appendStyleCJKCharacterPriority(types), *this;
    }
    PageModeBuilder& styleAmbiguousCharacterWidthType(Printer::AmbiguousCharacterWidthType value) {
        return appendStyleAmbiguousCharacterWidthType(value), *this;
    }
    PageModeBuilder& stylePrintDirection(Printer::PageModePrintDirection value) {
        return appendStylePrintDirection(value), *this;
    }
    // Vertical moves exist only on the page builder, alongside stylePrintDirection.
    PageModeBuilder& styleVerticalPositionTo(double position) {
        return appendStyleVerticalPositionTo(position), *this;
    }
    PageModeBuilder& styleVerticalPositionBy(double position) {
        return appendStyleVerticalPositionBy(position), *this;
    }

    PageModeBuilder& actionPrintText(std::string_view content,
                                     const std::optional<Printer::TextParameter>& parameter = std::nullopt) {
        return appendActionPrintText(content, parameter), *this;
    }
    PageModeBuilder& actionPrintBarcode(const Printer::BarcodeParameter& parameter) {
        return appendActionPrintBarcode(parameter), *this;
    }
    PageModeBuilder& actionPrintPDF417(const Printer::PDF417Parameter& parameter) {
        return appendActionPrintPDF417(parameter), *this;
    }
    PageModeBuilder& actionPrintQRCode(const Printer::QRCodeParameter& parameter) {
        return appendActionPrintQRCode(parameter), *this;
    }
    // Nothing is appended when the image cannot be prepared; "width" is the prepared width.
    PageModeBuilder& actionPrintImage(const Printer::PageModeImageParameter& parameter) {
        return appendActionPrintPageModeImage(parameter), *this;
    }
    // Ruled lines, rectangles and images take page-mode parameter types and go to page-mode
    // helpers, unlike text and codes, which share the printer's parameter types.
    PageModeBuilder& actionPrintRuledLine(const Printer::PageModeRuledLineParameter& parameter) {
        return appendActionPrintPageModeRuledLine(parameter), *this;
    }
    PageModeBuilder& actionPrintRectangle(const Printer::PageModeRectangleParameter& parameter) {
        return appendActionPrintPageModeRectangle(parameter), *this;
    }

    // Nests a page-mode builder without an area; refused when the child is this builder or contains it.
    PageModeBuilder& add(PageModeBuilder builder);
    // Takes the child by value; because builders are handles, the copy still writes into the
    // caller's category object.
    PageModeBuilder& addPageMode(const Printer::PageModeAreaParameter& parameter, PageModeBuilder builder);

  private:
    // Lets PrinterBuilder call prepareForParent when it nests a page-mode builder itself.
    friend class PrinterBuilder;
    // The items a parent writes into this builder's "parameters" when it nests it.
    void prepareForParent(const Printer::PageModeAreaParameter* area);

    // A shared pointer to an optional: an empty optional means no page parameter, and because
    // copies share one value, setParameter on one copy changes it for all of them.
    std::shared_ptr<std::optional<Printer::PageModeParameter>> parameter_;
};

}  // namespace Prelix10::VelmarCommand
