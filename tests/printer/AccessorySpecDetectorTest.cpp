/*
 * Tests how the spec detector that the factory picks for a port tells a printer's model and
 * emulation. Over Bluetooth it works from the accessory's model number alone, or asks the printer
 * when the number is a mobile model or unknown. Over LAN it works from the network card record the
 * port already holds. The fixture opens a USB or Bluetooth port onto a freshly added simulated
 * accessory and keeps that accessory, so a test can check the bytes the printer received.
 */
#include <gtest/gtest.h>

#include "prelix10/printer/BluetoothPrinterSpecDetector.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/printer/PrinterSpecDetectorFactory.hpp"
#include "prelix10/printer/USBPrinterSpecDetector.hpp"
#include "prelix10/protocol/DiscoveryParser.hpp"
#include "prelix10/transport/NetworkPort.hpp"
#include "support/LoopbackLan.hpp"
#include "transport/AccessoryFixture.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;

namespace {

class AccessorySpecDetector : public AccessoryFixture {
  protected:
    // An opened port of the given class to an accessory with this model number.
    template <typename Port>
    std::shared_ptr<Port> openPort(const std::string& modelNumber) {
        SimulatedAccessoryConfig config;
        config.modelNumber = modelNumber;
        // Each call replaces device, so later checks of received bytes see only the accessory of
        // the latest openPort.
        device = addPrinter(config);
        auto port = std::make_shared<Port>(config.serialNumber);
        port->setAccessory(device);
        port->open(2000);
        return port;
    }
    PrinterSpecDetector::Result detect(const std::shared_ptr<RawPort>& port, std::int64_t timeout = 2000) {
        // A new detector is made for every call; the timeout is handed to detect unchanged.
        return PrinterSpecDetectorFactory::create(port)->detect(timeout);
    }
    std::shared_ptr<SimulatedAccessory> device;
};

}  // namespace

TEST_F(AccessorySpecDetector, AMobileModelIsAskedWhichEmulationItSpeaks) {
    struct Case {
        PrinterDialect dialect;
        OrvoPrinterEmulation expected;
    } cases[] = {
        {PrinterDialect::orvo, OrvoPrinterEmulation::kestrin},               // two status blocks
        {PrinterDialect::escPosMobile, OrvoPrinterEmulation::escPosMobile},  // the one paper-status byte
    };
    // Each round sets the engine's dialect, then opens a fresh accessory; closing and removing it
    // at the end leaves the next round alone with its own accessory.
    for (const auto& c : cases) {
        engine->configure([&](VirtualPrinterConfig& config) { config.dialect = c.dialect; });
        auto port = openPort<BluetoothPort>("Wexal-X759K");
        const auto [detection, emulation] = detect(port);
        EXPECT_EQ(detection->model(), OrvoPrinterModel::wexal_X759k);
        EXPECT_EQ(emulation, c.expected);
        // Both dialects expect the same bytes: the requests sent do not depend on the answer, only
        // the reading of the reply does.
        EXPECT_EQ(hex(device->receivedBytes()), "1B06011B0601100404");
        port->close();
        manager->removeAccessory(device);
    }
}

TEST_F(AccessorySpecDetector, AnUnknownBluetoothModelIsAskedForItsFirmware) {
    auto port = openPort<BluetoothPort>("NoSuchModel");
    auto [detection, emulation] = detect(port);
    EXPECT_EQ(detection->model(), OrvoPrinterModel::kelto59KK);  // the virtual printer's firmware text
    EXPECT_EQ(emulation, OrvoPrinterEmulation::kestrin);
    // Only the firmware request goes out; no emulation query precedes it.
    EXPECT_EQ(hex(device->receivedBytes()), "1B232A0A00");

    // A reply that is no firmware information names no model, without an error.
    engine->configure([](VirtualPrinterConfig& config) { config.firmwareText = "NoVersionHere"; });
    // The same open port is asked again, now against the changed firmware text.
    std::tie(detection, emulation) = detect(port);
    EXPECT_EQ(detection->model(), OrvoPrinterModel::unknown);
    EXPECT_EQ(emulation, OrvoPrinterEmulation::unknown);
}

TEST_F(AccessorySpecDetector, KnownModelsAreToldByTheirModelNumberWithoutAsking) {
    auto usb = openPort<USBPort>("Harlo586KKKH-2");
    // A timeout of 0 leaves no time for any reply, so these results can come only from the model
    // number.
    auto [detection, emulation] = detect(usb, 0);
    EXPECT_EQ(detection->model(), OrvoPrinterModel::harlo599KKKH);
    EXPECT_EQ(emulation, OrvoPrinterEmulation::orvoGraphic);
    auto bluetooth = openPort<BluetoothPort>("Telva71-1");
    std::tie(detection, emulation) = detect(bluetooth, 0);
    EXPECT_EQ(detection->model(), OrvoPrinterModel::Telva_7);
    EXPECT_EQ(emulation, OrvoPrinterEmulation::kestrin);
    // device is the Bluetooth accessory here, the USB one having been replaced by the second
    // openPort.
    EXPECT_TRUE(device->receivedBytes().empty());
}

TEST_F(AccessorySpecDetector, ABluetoothMobilePrinterOpensInTheEmulationItAnswers) {
    engine->configure([](VirtualPrinterConfig& config) { config.dialect = PrinterDialect::escPosMobile; });
    SimulatedAccessoryConfig config;
    config.modelNumber = "Wexal-X759K";
    addPrinter(config);
    auto printer =
        OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::bluetooth, config.serialNumber, false));
    // The open runs the detection itself; the information record then carries the emulation the
    // printer answered.
    ASSERT_NO_THROW(printer->open().get());
    EXPECT_EQ(printer->informationRecord()->emulation, OrvoPrinterEmulation::escPosMobile);
    // The status request has to work in the emulation the open chose.
    EXPECT_NO_THROW(printer->getStatus().get());
    printer->close().get();
}

TEST(LANSpecDetector, TheRecordTheOpenFetchedTellsTheModelWithoutALookup) {
    struct Case {
        std::optional<std::string> deviceModel;
        std::optional<std::string> nameDetail;
        OrvoPrinterModel model;
    };
    const Case cases[] = {
        {"Kelto59 (ESP-001)", std::nullopt, OrvoPrinterModel::kelto59},
        // A row that asks for the detailed name takes it, and gives unknown without it.
        {"Harlo599KZ (ORV-001)", "Harlo599KZ", OrvoPrinterModel::harlo599KZ},
        {"Harlo599KZ (ORV-001)", std::nullopt, OrvoPrinterModel::unknown},
        {"Something (XYZ)", std::nullopt, OrvoPrinterModel::unknown},
    };
    // Any lookup goes to a loopback responder that never answers, and so runs out its time.
    VirtualPrinterDiscovery responder(std::vector<DiscoveryIdentity>{DiscoveryIdentity{}});
    responder.setSilent(true);
    LoopbackLan lan(1, 1, responder.port());
    for (const auto& c : cases) {
        // The port is never opened; the detector reads only the card record set on it.
        auto port = std::make_shared<TCPPort>("127.0.0.2", 9100);
        auto card = std::make_shared<OrvoNICInformation>();
        card->deviceModel = c.deviceModel;
        card->nameDetail = c.nameDetail;
        port->setNicInformation(NetworkCardRecord{"127.0.0.2", "00:11:62:AA:BB:CC", "IF-BT", card});
        const auto took = durationOf([&] {
            const auto [detection, emulation] = PrinterSpecDetectorFactory::create(port)->detect(3000);
            EXPECT_EQ(detection->model(), c.model) << c.deviceModel.value_or("");
            // The emulation follows from the model alone, unknown included.
            EXPECT_EQ(emulation, emulationOfModel(c.model));
        });
        // detect was given 3000, and a lookup against the silent responder would use all of it, so
        // finishing under 2000 shows that no lookup was made.
        EXPECT_LT(took, std::chrono::milliseconds(2000));
    }
}
