/*
 * Looks up a model's emulation in the spec table, and reads the detection result from a printer
 * object that a discovery already produced.
 */
#include "prelix10/printer/PrinterSpecDetector.hpp"

#include "prelix10/core/Log.hpp"
#include "prelix10/model/PrinterSpec.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"

namespace Prelix10 {

OrvoPrinterEmulation emulationOfModel(OrvoPrinterModel model) {
    const auto spec = PrinterSpecTable::findSpec(model);
    return spec ? spec->emulation : OrvoPrinterEmulation::unknown;
}

PrinterSpecDetector::Result detectionOfFoundPrinter(const OrvoPrinter& found, const Log& log, int line) {
    const auto information = found.informationRecord();
    // A found printer with no record, or with no detection information, is an unexpected state,
    // reported with the caller's line.
    if (!information || !information->modelDetectionInformation) raiseUnexpectedState(log, line);
    return {information->modelDetectionInformation, information->emulation};
}

}  // namespace Prelix10
