#pragma once

// A printer object open on the Ginor-7 behind the simulated accessory or the simulated Bluetooth LE
// peripheral, the virtual printer answering behind either; closed and the link dropped at the end.

#include <memory>
#include <string>

#include "../transport/AccessoryFixture.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/BluetoothPrinter.hpp"

namespace Prelix10::Testing {

// The link a printer over Bluetooth is reached by.
enum class Link { accessory, bluetoothLE };

inline std::string linkName(Link link) {
    return link == Link::accessory ? "Accessory" : "BluetoothLE";
}

class BluetoothPrinterFixture : public AccessoryFixture {
  protected:
    // Offers the printer on link and opens the printer object on it.
    void openPrinter(Link link) {
        InterfaceType type = InterfaceType::bluetooth;
        if (link == Link::accessory) {
            addPrinter();
        } else {
            type = InterfaceType::bluetoothLE;
            peripheral = addBlePrinter(*central, engine);
        }
        printer = makeBluetoothPrinter(type);
        printer->setOpenTimeout(5000);
        printer->open().get();
    }
    void TearDown() override {
        if (printer) printer->close().get();
        printer.reset();
        if (peripheral) peripheral->dropLink();
        AccessoryFixture::TearDown();
    }

    std::shared_ptr<SimulatedBlePeripheral> peripheral;  // over Bluetooth LE only
    std::shared_ptr<OrvoPrinter> printer;
};

}  // namespace Prelix10::Testing
