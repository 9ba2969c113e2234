/*
 * Picks the printer port class for a raw port by testing the raw port's dynamic type in turn (TCP,
 * accessory, Bluetooth LE) and then the requested emulation. It sets that emulation on the new
 * port before returning it. Every pair not handled goes through one helper that raises an argument
 * error, so create never returns normally for it.
 */
#include "prelix10/transport/PrinterPortFactory.hpp"

#include "prelix10/core/Log.hpp"
#include "prelix10/transport/BluetoothLEPort.hpp"
#include "prelix10/transport/EAAccessoryPort.hpp"
#include "prelix10/transport/EscPosLANPrinterPort.hpp"
#include "prelix10/transport/EscPosMobileEAAccessoryPrinterPort.hpp"
#include "prelix10/transport/NetworkPort.hpp"
#include "prelix10/transport/OrvoBluetoothLEPrinterPort.hpp"
#include "prelix10/transport/OrvoEAAccessoryPrinterPort.hpp"
#include "prelix10/transport/OrvoLANPrinterPort.hpp"

namespace Prelix10 {

namespace {

// A pair outside the table is the caller's choice of emulation for an interface that does not carry it, so it
// gets the same clear error as an interface the raw-port factory refuses, not an unexpected state.
[[noreturn]] void unsupportedPair(int line) {
    // The number passed in becomes the log record's line, so each refusing branch can be told
    // apart in the log.
    raiseError(Log(nullptr, "PrinterPortFactory", "create(port:emulation:model:)", line),
               Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::notSupportedInterface));
}

bool isMakersEmulation(OrvoPrinterEmulation emulation) {
    // The emulation's integer value must lie in 1 through 4 inclusive; any other value not handled
    // before this check reaches unsupportedPair.
    const int e = static_cast<int>(emulation);
    return e >= 1 && e <= 4;
}

template <typename Port>
std::shared_ptr<PrinterPort> withEmulation(std::shared_ptr<Port> port, OrvoPrinterEmulation emulation) {
    // Every branch sets the emulation here after construction, so no port leaves create without
    // it.
    port->setEmulation(emulation);
    return port;
}

}  // namespace

std::shared_ptr<PrinterPort> PrinterPortFactory::create(const std::shared_ptr<RawPort>& port,
                                                        OrvoPrinterEmulation emulation,
                                                        bool isGetStatusViaTcp9100) {
    // The casts are tried in order and the first that matches decides; a null or unmatched cast
    // yields an empty pointer and falls to the next test.
    if (auto tcp = std::dynamic_pointer_cast<TCPPort>(port)) {
        if (emulation == OrvoPrinterEmulation::escPos) {
            return withEmulation(std::make_shared<EscPosLANPrinterPort>(tcp), emulation);
        }
        // ESC/POS was taken above, so only values 1 through 4 go on to the LAN printer port.
        if (!isMakersEmulation(emulation)) unsupportedPair(13);
        // Only this port receives the status flag; every other branch ignores it.
        return withEmulation(std::make_shared<OrvoLANPrinterPort>(tcp, isGetStatusViaTcp9100), emulation);
    }
    if (auto accessory = std::dynamic_pointer_cast<EAAccessoryPort>(port)) {
        if (emulation == OrvoPrinterEmulation::escPosMobile) {
            return withEmulation(std::make_shared<EscPosMobileEAAccessoryPrinterPort>(accessory), emulation);
        }
        if (!isMakersEmulation(emulation)) unsupportedPair(24);
        return withEmulation(std::make_shared<OrvoEAAccessoryPrinterPort>(accessory), emulation);
    }
    if (auto ble = std::dynamic_pointer_cast<BluetoothLEPort>(port)) {
        // Bluetooth LE accepts a single emulation; any other value is refused before a port is
        // built.
        if (emulation != OrvoPrinterEmulation::kestrin) unsupportedPair(33);
        return withEmulation(std::make_shared<OrvoBluetoothLEPrinterPort>(ble), emulation);
    }
    // Also reached for a null raw port, since dynamic_pointer_cast of a null pointer yields null.
    unsupportedPair(38);
}

}  // namespace Prelix10
