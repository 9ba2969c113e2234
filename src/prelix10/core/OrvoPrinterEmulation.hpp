#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "prelix10/core/Export.hpp"

namespace Prelix10 {

// The command language a printer speaks.
enum class OrvoPrinterEmulation : int {
    unknown = 0,
    orvoLine = 1,
    orvoDot = 2,
    orvoGraphic = 3,
    kestrin = 4,
    escPos = 5,
    escPosMobile = 6,
};

namespace PrinterEmulations PRELIX10_EXPORT {
// Nothing for raw values outside 0..6.
std::optional<OrvoPrinterEmulation> fromRawValue(std::int64_t raw);
std::string description(OrvoPrinterEmulation emulation);
inline int rawValue(OrvoPrinterEmulation emulation) {
    return static_cast<int>(emulation);
}
}  // namespace PRELIX10_EXPORT

}  // namespace Prelix10
