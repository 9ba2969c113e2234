/*
 * Builds the customer display part of a document. Style methods set the character set, the
 * encoding and the cursor position. Action methods clear the display, switch the backlight and
 * cursor, set contrast, and show text or an image; each returns the builder so calls chain. The
 * enumerations get their written names from the tables at the end, and image output is held to the
 * fixed 160 x 40 size.
 */
#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <string_view>

#include "prelix10/builder/CategoryBuilder.hpp"
#include "prelix10/builder/VelmarCommandEnumeration.hpp"
#include "prelix10/core/Export.hpp"
#include "prelix10/platform/ImagePixels.hpp"

namespace Prelix10::VelmarCommand {

namespace Display {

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
    Korea
};
// CodePage is the fifth choice, after the four CJK encodings.
enum class CharacterEncodingType : int { Japanese, SimplifiedChinese, TraditionalChinese, Korean, CodePage };
enum class CursorState : int { On, Blink, Off };
// Default sits in the middle of the seven steps, with three on each side.
enum class Contrast : int { Plus3, Plus2, Plus1, Default, Minus1, Minus2, Minus3 };

// Has no default constructor, so a cursor move always names both coordinates.
class PRELIX10_EXPORT PositionParameter {
  public:
    PositionParameter(int x, int y) : x_(x), y_(y) {}
    int x() const { return x_; }
    int y() const { return y_; }

  private:
    int x_;
    int y_;
};

class PRELIX10_EXPORT ImageParameter {
  public:
    explicit ImageParameter(ImagePixels image) : image_(std::move(image)) {}
    const ImagePixels& image() const { return image_; }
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
    // The constructor takes ImagePixels by value and moves it in here.
    ImagePixels image_;
    bool effectDiffusion_ = false;
    // Unless changed, an image uses no diffusion and a threshold of 127.
    int threshold_ = 127;
};

}  // namespace Display

// The customer display part of a document: {"category": "Display", "contents": [...]}.
class PRELIX10_EXPORT DisplayBuilder : public CategoryBuilder {
  public:
    DisplayBuilder();

    DisplayBuilder& styleInternationalCharacter(Display::InternationalCharacterType type);
    DisplayBuilder& styleCharacterEncoding(Display::CharacterEncodingType type);
    DisplayBuilder& styleCursorPositionTo(const Display::PositionParameter& parameter);
    DisplayBuilder& actionClearLine();
    DisplayBuilder& actionClearAll();
    DisplayBuilder& actionSetBackLightState(bool on);
    DisplayBuilder& actionSetCursorState(Display::CursorState state);
    DisplayBuilder& actionSetContrast(Display::Contrast value);
    DisplayBuilder& actionShowText(std::string_view content);
    // The image stretched to 160 x 40 pixels; nothing is appended when it cannot be drawn or converted.
    DisplayBuilder& actionShowImage(const Display::ImageParameter& parameter);

    static constexpr int kImageWidth = 160;
    static constexpr int kImageHeight = 40;
};

}  // namespace Prelix10::VelmarCommand

// Each table lists the names in enumerator order; InternationalCharacterType has fourteen
// enumerators, from Usa to Korea, and fourteen names.
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Display::InternationalCharacterType, "Usa", "France",
                           "Germany", "UK", "Denmark", "Sweden", "Italy", "Spain", "Japan", "Norway",
                           "Denmark2", "Spain2", "LatinAmerica", "Korea");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Display::CharacterEncodingType, "Japanese",
                           "SimplifiedChinese", "TraditionalChinese", "Korean", "CodePage");
// CursorState lists three names and Contrast seven, each matching its enumerator names one to one,
// Default included.
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Display::CursorState, "On", "Blink", "Off");
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Display::Contrast, "Plus3", "Plus2", "Plus1", "Default",
                           "Minus1", "Minus2", "Minus3");
