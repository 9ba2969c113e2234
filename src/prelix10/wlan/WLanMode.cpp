/*
 * Converts the wireless LAN mode between its one-byte AT form and the enum, and names each mode
 * for descriptions.
 */
#include "prelix10/wlan/WLanMode.hpp"

namespace Prelix10::WLanModes {

std::optional<WLanMode> fromRawValue(std::uint8_t raw) {
    // Only 0x30 to 0x32 map; e.g. 0x33 or 0x00 gives nullopt rather than unknown.
    switch (raw) {
        case 0x30:
            return WLanMode::unknown;
        case 0x31:
            return WLanMode::infrastructure;
        case 0x32:
            return WLanMode::accessPoint;
        default:
            return std::nullopt;
    }
}

std::string description(WLanMode mode) {
    switch (mode) {
        case WLanMode::infrastructure:
            return "infrastructure";
        case WLanMode::accessPoint:
            return "accessPoint";
        case WLanMode::unknown:
            // unknown falls through to the shared text after the switch.
            break;
    }
    return "unknown";
}

}  // namespace Prelix10::WLanModes
