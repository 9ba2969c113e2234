/*
 * Detects a USB printer's model and emulation: from the attached accessory's model number when the
 * port has an accessory, and otherwise by searching for the printer by the port's identifier.
 */
#include "prelix10/printer/USBPrinterSpecDetector.hpp"

#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/model/PrinterSpec.hpp"
#include "prelix10/printer/DeviceSearch.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/EAAccessoryPort.hpp"

namespace Prelix10 {

PrinterSpecDetector::Result USBPrinterSpecDetector::detect(std::int64_t timeout) const {
    auto port = std::dynamic_pointer_cast<USBPort>(port_);
    // The factory builds this detector only for a USBPort, so any other class here is an
    // unexpected state.
    if (!port) raiseUnexpectedState(Log(this, "internalDetect(timeout:)", __LINE__), 8);
    if (const auto accessory = port->accessory()) {
        auto detection = ModelDetection::detectModelFromAccessoryModelNumber(accessory->modelNumber());
        return {detection, emulationOfModel(detection->model())};
    }
    // Only this path uses the timeout, as the bound of the search.
    const auto found = DeviceSearch::findUSBPrinter(port->identifier(), timeout);
    return detectionOfFoundPrinter(*found, Log(this, "detect(port:timeout:)", __LINE__), 21);
}

}  // namespace Prelix10
