/*
 * Describes melody speaker items: a sound kept in one of two storage areas and picked by number,
 * or a one-time sound carried as raw bytes, each with a volume. MelodySpeakerBuilder appends
 * either one as an action to its category object and returns itself for chaining.
 */
#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <cstdint>
#include <vector>

#include "prelix10/builder/CategoryBuilder.hpp"
#include "prelix10/builder/VelmarCommandEnumeration.hpp"
#include "prelix10/core/Export.hpp"

namespace Prelix10::VelmarCommand {

namespace MelodySpeaker {

enum class SoundStorageArea : int { Area1, Area2 };

class PRELIX10_EXPORT DriveRegisteredSoundParameter {
  public:
    // The area and number come only through the constructor; no setter changes them afterwards.
    DriveRegisteredSoundParameter(SoundStorageArea area, int number) : area_(area), number_(number) {}
    SoundStorageArea area() const { return area_; }
    int number() const { return number_; }
    int volume() const { return volume_; }
    DriveRegisteredSoundParameter& setVolume(int value) {
        volume_ = value;
        return *this;
    }

  private:
    SoundStorageArea area_;
    int number_;
    // Both parameter types start at -1 and keep that value until setVolume is called.
    int volume_ = -1;
};

class PRELIX10_EXPORT DriveOneTimeSoundParameter {
  public:
    // The byte vector is taken by value and moved into the parameter, and source() returns a
    // reference to it.
    explicit DriveOneTimeSoundParameter(std::vector<std::uint8_t> source) : source_(std::move(source)) {}
    const std::vector<std::uint8_t>& source() const { return source_; }
    int volume() const { return volume_; }
    DriveOneTimeSoundParameter& setVolume(int value) {
        volume_ = value;
        return *this;
    }

  private:
    std::vector<std::uint8_t> source_;
    int volume_ = -1;
};

}  // namespace MelodySpeaker

// {"category": "MelodySpeaker", "contents": [...]}
class PRELIX10_EXPORT MelodySpeakerBuilder : public CategoryBuilder {
  public:
    MelodySpeakerBuilder();
    MelodySpeakerBuilder& actionDriveRegisteredSound(
        const MelodySpeaker::DriveRegisteredSoundParameter& parameter);
    MelodySpeakerBuilder& actionDriveOneTimeSound(const MelodySpeaker::DriveOneTimeSoundParameter& parameter);
};

}  // namespace Prelix10::VelmarCommand

PRELIX10_ENUMERATION_TABLE(Prelix10::VelmarCommand::MelodySpeaker::SoundStorageArea, "Area1", "Area2");
