#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <string>

namespace Prelix10 {

// The kind of a connected accessory.
enum class EAAccessoryType {
    unknown,
    bluetooth,
    usb,
};

namespace EAAccessoryTypes {
// The case name.
std::string description(EAAccessoryType type);
}  // namespace EAAccessoryTypes

inline std::string describeEnumeration(EAAccessoryType type) {
    return EAAccessoryTypes::description(type);
}

}  // namespace Prelix10
