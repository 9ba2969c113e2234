/*
 * Provides raw-value conversion, case lists and descriptions for four small enumerations.
 * fromRawValue accepts 0–4 for InterfaceType, 0–1 for DrawerOpenedMethod and 0–9 for
 * SpoolJobState. InterfaceType and DrawerOpenedMethod describe themselves by their raw number,
 * SpoolJobState by its case name, and EAAccessoryType through a switch.
 */
#include "prelix10/core/DrawerOpenedMethod.hpp"
#include "prelix10/core/EAAccessoryType.hpp"
#include "prelix10/core/InterfaceType.hpp"
#include "prelix10/core/SpoolJobState.hpp"

namespace Prelix10 {

namespace InterfaceTypes {
const std::vector<InterfaceType>& allCases() {
    // Heap-allocated and never destroyed, so it stays readable at exit.
    static const auto& cases =
        *new std::vector<InterfaceType>{InterfaceType::unknown, InterfaceType::usb, InterfaceType::bluetooth,
                                        InterfaceType::bluetoothLE, InterfaceType::lan};
    return cases;
}
std::optional<InterfaceType> fromRawValue(int raw) {
    // Any value outside 0–4 gives nullopt; for example, 5 or -1.
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<InterfaceType>(raw);
}
std::string description(InterfaceType type) {
    return std::to_string(static_cast<int>(type));
}
}  // namespace InterfaceTypes

namespace DrawerOpenedMethods {
std::optional<DrawerOpenedMethod> fromRawValue(int raw) {
    if (raw < 0 || raw > 1) return std::nullopt;
    return static_cast<DrawerOpenedMethod>(raw);
}
std::string description(DrawerOpenedMethod method) {
    return std::to_string(static_cast<int>(method));
}
}  // namespace DrawerOpenedMethods

namespace SpoolJobStates {
namespace {
// Indexed by raw value, so this order must match the SpoolJobState numbering 0–9.
const char* const kNames[] = {
    "unknown",
    "accepted",
    "printFailedByTimeoutBeforePrinting",
    "printing",
    "waitingPaperTaken",
    "waitingPrinterReady",
    "printSucceeded",
    "printFailedByPrinterError",
    "printFailedByTimeout",
    "printFailedByPowerOff",
};
}
const std::vector<SpoolJobState>& allCases() {
    static const auto& cases = *new std::vector<SpoolJobState>([] {
        std::vector<SpoolJobState> all;
        // Built from raw values 0–9, so the list follows the enumeration's numbering.
        for (int raw = 0; raw <= 9; ++raw) all.push_back(static_cast<SpoolJobState>(raw));
        return all;
    }());
    return cases;
}
std::optional<SpoolJobState> fromRawValue(int raw) {
    if (raw < 0 || raw > 9) return std::nullopt;
    return static_cast<SpoolJobState>(raw);
}
std::string description(SpoolJobState state) {
    const int raw = static_cast<int>(state);
    // A value cast from outside 0–9 gives its number instead; for example, 12 gives "12".
    return raw >= 0 && raw <= 9 ? kNames[raw] : std::to_string(raw);
}
}  // namespace SpoolJobStates

namespace EAAccessoryTypes {
std::string description(EAAccessoryType type) {
    switch (type) {
        case EAAccessoryType::unknown:
            return "unknown";
        case EAAccessoryType::bluetooth:
            return "bluetooth";
        case EAAccessoryType::usb:
            return "usb";
    }
    // Reached by any value cast from a number outside the three cases.
    return "unknown";
}
}  // namespace EAAccessoryTypes

}  // namespace Prelix10
