/*
 * Describes the bezel settings of a pre-setting block: an LED type chosen from an enumeration, and
 * a blink parameter carrying on and off times. BezelSettingBuilder turns these into setting items
 * in its category object, and PreSettingBuilder::addBezelSetting takes the finished builder.
 */
#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include "prelix10/builder/CategoryBuilder.hpp"
#include "prelix10/builder/VelmarCommandEnumeration.hpp"
#include "prelix10/core/Export.hpp"

namespace Prelix10::VelmarCommand {

namespace Bezel {

enum class LEDType : int { Holding, Error, Idle };

class PRELIX10_EXPORT LEDAutomaticBlinkParameter {
  public:
    explicit LEDAutomaticBlinkParameter(LEDType type) : type_(type) {}
    LEDType type() const { return type_; }
    int onTime() const { return onTime_; }
    int offTime() const { return offTime_; }
    LEDAutomaticBlinkParameter& setType(LEDType value) {
        type_ = value;
        return *this;
    }
    LEDAutomaticBlinkParameter& setOnTime(int value) {
        onTime_ = value;
        return *this;
    }
    LEDAutomaticBlinkParameter& setOffTime(int value) {
        offTime_ = value;
        return *this;
    }

  private:
    LEDType type_;
    // Both times start at 100, and the setters store any value as given, with no range check here.
    int onTime_ = 100;
    int offTime_ = 100;
};

}  // namespace Bezel

// {"category": "Bezel", "contents": [...]}; goes into a pre-setting block.
class PRELIX10_EXPORT BezelSettingBuilder : public CategoryBuilder {
  public:
    BezelSettingBuilder();
    BezelSettingBuilder& settingAutomaticPageLength(bool enable);
    BezelSettingBuilder& settingLEDAutomaticBlink(const Bezel::LEDAutomaticBlinkParameter& parameter);
};

}  // namespace Prelix10::VelmarCommand

// The names follow the enumerator order, so Holding goes with "Holding"; an added enumerator would
// need its name at the same position.
PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::Bezel::LEDType, "Holding", "Error", "Idle");
