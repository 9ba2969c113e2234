/*
 * Picks the printer control for a port from the port's emulation and hands each control the same
 * three model flags from the features. Emulations numbered 1 to 4 get the Orvo control, while
 * escPos and escPosMobile get their own controls.
 */
#include "prelix10/control/PrinterControlFactory.hpp"

#include "prelix10/control/EscPosPrinterControl.hpp"
#include "prelix10/control/OrvoPrinterControl.hpp"
#include "prelix10/core/Log.hpp"

namespace Prelix10 {

std::shared_ptr<PrinterControl> PrinterControlFactory::create(const std::shared_ptr<PrinterPort>& port,
                                                              const PrinterControlFeatures& features) {
    // Cast to its numeric value so that the four Orvo emulations match as one range rather than
    // one comparison each.
    const int e = static_cast<int>(port->emulation());
    if (e >= 1 && e <= 4) {
        return std::make_shared<OrvoPrinterControl>(port, features.supportSpoolPrint,
                                                    features.supportOrvoConfig,
                                                    features.supportGetCommandAvailableInformation);
    }
    // Checked only after the range test above, so escPos and escPosMobile must lie outside values
    // 1 to 4 to reach their own controls.
    if (port->emulation() == OrvoPrinterEmulation::escPos) {
        return std::make_shared<EscPosPrinterControl>(port, features.supportSpoolPrint,
                                                      features.supportOrvoConfig,
                                                      features.supportGetCommandAvailableInformation);
    }
    if (port->emulation() == OrvoPrinterEmulation::escPosMobile) {
        return std::make_shared<EscPosMobilePrinterControl>(port, features.supportSpoolPrint,
                                                            features.supportOrvoConfig,
                                                            features.supportGetCommandAvailableInformation);
    }
    // Reached by every emulation outside the three cases above.
    raiseUnexpectedState(Log(nullptr, "PrinterControlFactory", "create(port:model:)", __LINE__), 32);
}

}  // namespace Prelix10
