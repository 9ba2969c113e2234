/*
 * Supplies the identifier meaning "first device found" and the settings' description text, listing
 * interface type, identifier and auto-switch flag in that order.
 */
#include "prelix10/core/OrvoConnectionSettings.hpp"

#include "prelix10/core/PropertyDescription.hpp"

namespace Prelix10 {

const std::string& OrvoConnectionSettings::FIRST_FOUND_DEVICE() {
    // Allocated once and never freed, so the returned reference stays valid even while static
    // objects are destroyed at exit.
    static const auto& value = *new std::string("FirstFoundDevice__DefinedByOrvo");
    return value;
}

std::string OrvoConnectionSettings::description() const {
    return PropertyDescription()
        .add("interfaceType", interfaceType_)
        .add("identifier", identifier_)
        .add("autoSwitchInterface", autoSwitchInterface_)
        .text();
}

}  // namespace Prelix10
