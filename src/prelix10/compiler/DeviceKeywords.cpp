/*
 * Maps the keyword texts of a command document to the builder's enums for the device settings it
 * names. Each accessor builds its table once on the heap and hands out a reference to it. Lookups
 * are exact and case-sensitive, since std::map with std::string keys compares the bytes, so an
 * unknown text is simply absent from the map. The load-time initialiser at the end calls every
 * accessor once, so each table exists before any other code runs.
 */
#include "prelix10/compiler/DeviceKeywords.hpp"

namespace VelmarCommandParser {

using namespace PrinterCommandBuilder;

// The drawer and buzzer tables share the keys "No.1" to "No.4" but map them to different enums, so
// a text only has meaning within the table of its own device.
const std::map<std::string, Drawer::DrawerChannel>& DeviceKeywords::drawerChannel() {
    using C = Drawer::DrawerChannel;
    // A function-local static is initialised once, and the language makes concurrent first calls
    // wait for that single initialisation. The map made by new is never deleted, so no exit-time
    // destructor runs for it, and it stays usable during static destruction.
    static const auto& map =
        *new std::map<std::string, C>{{"No.1", C::No1}, {"No.2", C::No2}, {"No.3", C::No3}, {"No.4", C::No4}};
    return map;
}

const std::map<std::string, Buzzer::BuzzerChannel>& DeviceKeywords::buzzerChannel() {
    using C = Buzzer::BuzzerChannel;
    static const auto& map =
        *new std::map<std::string, C>{{"No.1", C::No1}, {"No.2", C::No2}, {"No.3", C::No3}, {"No.4", C::No4}};
    return map;
}

// Only two keys exist here, so "Area3" or "area1" count as unknown.
const std::map<std::string, MelodySpeaker::Area>& DeviceKeywords::melodySpeakerArea() {
    using A = MelodySpeaker::Area;
    static const auto& map = *new std::map<std::string, A>{{"Area1", A::Area1}, {"Area2", A::Area2}};
    return map;
}

const std::map<std::string, Document::BlackMarkPosition>& DeviceKeywords::blackMarkPosition() {
    using P = Document::BlackMarkPosition;
    static const auto& map = *new std::map<std::string, P>{{"Front", P::Front}, {"Back", P::Back}};
    return map;
}

const std::map<std::string, Display::ContrastValue>& DeviceKeywords::displayContrast() {
    using V = Display::ContrastValue;
    // Seven keys run from Minus3 to Plus3 with Default in between. Any other text, such as "Plus4"
    // or "0", is not a key.
    static const auto& map = *new std::map<std::string, V>{
        {"Plus3", V::Plus3},   {"Plus2", V::Plus2},   {"Plus1", V::Plus1},  {"Default", V::Default},
        {"Minus1", V::Minus1}, {"Minus2", V::Minus2}, {"Minus3", V::Minus3}};
    return map;
}

const std::map<std::string, Display::CursorStateValue>& DeviceKeywords::displayCursorState() {
    using V = Display::CursorStateValue;
    static const auto& map =
        *new std::map<std::string, V>{{"Off", V::Off}, {"On", V::On}, {"Blink", V::Blink}};
    return map;
}

const std::map<std::string, Display::InternationalCharacterType>&
DeviceKeywords::displayInternationalCharacter() {
    using T = Display::InternationalCharacterType;
    // "Denmark" and "Denmark2", and "Spain" and "Spain2", are separate keys with separate values.
    // Keys match only as cased here, so "USA" is not found.
    static const auto& map = *new std::map<std::string, T>{{"Usa", T::Usa},
                                                           {"France", T::France},
                                                           {"Germany", T::Germany},
                                                           {"UK", T::UK},
                                                           {"Denmark", T::Denmark},
                                                           {"Sweden", T::Sweden},
                                                           {"Italy", T::Italy},
                                                           {"Spain", T::Spain},
                                                           {"Japan", T::Japan},
                                                           {"Norway", T::Norway},
                                                           {"Denmark2", T::Denmark2},
                                                           {"Spain2", T::Spain2},
                                                           {"LatinAmerica", T::LatinAmerica},
                                                           {"Korea", T::Korea}};
    return map;
}

const std::map<std::string, Display::Encode>& DeviceKeywords::displayEncoding() {
    using E = Display::Encode;
    static const auto& map = *new std::map<std::string, E>{{"TraditionalChinese", E::TraditionalChinese},
                                                           {"SimplifiedChinese", E::SimplifiedChinese},
                                                           {"Japanese", E::Japanese},
                                                           {"Korean", E::Korean},
                                                           {"CodePage", E::CodePage}};
    return map;
}

const std::map<std::string, Presenter::LedType>& DeviceKeywords::presenterLed() {
    using L = Presenter::LedType;
    static const auto& map =
        *new std::map<std::string, L>{{"Error", L::Error}, {"Holding", L::Holding}, {"Idle", L::Idle}};
    return map;
}

const std::map<std::string, Bezel::LedType>& DeviceKeywords::bezelLed() {
    using L = Bezel::LedType;
    // These are the same three LED keys as in the presenter table, listed in another order. A
    // std::map sorts its keys, so the order of the list changes nothing.
    static const auto& map =
        *new std::map<std::string, L>{{"Error", L::Error}, {"Idle", L::Idle}, {"Holding", L::Holding}};
    return map;
}

namespace {
// Made at load, not on first use: a child of fork() must never find one half made by a thread of its parent
// (a thread it does not have), as it would wait for it for ever.
[[maybe_unused]] const bool kTablesMadeAtLoad =
    ((void)DeviceKeywords::drawerChannel(), (void)DeviceKeywords::buzzerChannel(),
     (void)DeviceKeywords::melodySpeakerArea(), (void)DeviceKeywords::blackMarkPosition(),
     (void)DeviceKeywords::displayContrast(), (void)DeviceKeywords::displayCursorState(),
     (void)DeviceKeywords::displayInternationalCharacter(), (void)DeviceKeywords::displayEncoding(),
     (void)DeviceKeywords::presenterLed(), (void)DeviceKeywords::bezelLed(), true);
}  // namespace

}  // namespace VelmarCommandParser
