// A job whose end-of-job marker was written but never seen counted decides nothing of the next job over the
// accessory and Bluetooth LE, whose status is asked on the print connection: on a printer whose counter clear
// keeps the jobs it has taken but not printed, the earlier job's late count must never be taken for the next
// job's. End to end against the virtual printer behind the simulated accessory and BLE peripheral.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "../transport/AccessoryFixture.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/Eventually.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

enum class Link { accessory, bluetoothLE };

class OwedJobCountOverLinkTest : public AccessoryFixture, public ::testing::WithParamInterface<Link> {
  protected:
    void SetUp() override {
        AccessoryFixture::SetUp();
        engine->setClearKeepsTakenJobs(true);
        InterfaceType type = InterfaceType::bluetooth;
        if (GetParam() == Link::accessory) {
            addPrinter();
        } else {
            type = InterfaceType::bluetoothLE;
            central->setAdvertisingInterval(5ms);
            SimulatedBlePeripheralConfig config;
            config.name = "Ginor-7 BLE";
            config.localName = config.name;
            config.manufacturerData = advertisedPrintOnly(config.address, config.name);
            peripheral = SimulatedBlePeripheral::make(config, engine);
            central->addPeripheral(peripheral);
        }
        PrinterInformationRecord information;
        information.model = OrvoPrinterModel::Ginor_7;
        information.emulation = OrvoPrinterEmulation::kestrin;
        printer = OrvoPrinter::create(OrvoConnectionSettings(type, "00:11:62:AA:BB:CC", false), information);
        printer->setOpenTimeout(5000);
        printer->open().get();
    }
    void TearDown() override {
        if (printer) printer->close().get();
        printer.reset();
        if (peripheral) peripheral->dropLink();
        AccessoryFixture::TearDown();
    }

    std::future<std::optional<Prelix10Error>> printAsync(const std::string& job) {
        auto done = std::make_shared<std::promise<std::optional<Prelix10Error>>>();
        auto future = done->get_future();
        printer->print(ByteBlock(job.begin(), job.end()),
                       [done](std::optional<Prelix10Error> error) { done->set_value(error); });
        return future;
    }

    bool printedOnce(const std::string& job) {
        std::size_t count = 0;
        for (const auto& printed : engine->printedJobs())
            if (std::string(printed.begin(), printed.end()).find(job) != std::string::npos) ++count;
        return count == 1;
    }

    std::shared_ptr<SimulatedBlePeripheral> peripheral;
    std::shared_ptr<OrvoPrinter> printer;
};

}  // namespace

// Print A times out while the printer holds it; B follows, and A is counted once B's marker has reached the
// printer (or, should B wait for A's count as it must, after a while). B is reported printed only once the
// printer printed it.
TEST_P(OwedJobCountOverLinkTest, AJobWhoseCountWasNeverSeenDecidesNothingOfTheNextJob) {
    engine->setPrintingHeld(true);
    printer->setPrintTimeout(2000);
    auto first = printAsync("Ticket A\n");
    ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
    const auto a = first.get();
    ASSERT_TRUE(a) << "print A reported printed before the printer counted it";
    EXPECT_EQ(a->jobFate(), PrintJobFate::mayBeOnPaper) << a->description();

    printer->setPrintTimeout(6000);
    engine->setPrintDelay(1500ms);  // B, once taken, is printed some time after A
    const std::size_t markers = engine->etbMarkerCount();
    auto second = printAsync("Ticket B\n");
    eventually([&] { return engine->etbMarkerCount() > markers; }, 3s);
    engine->setPrintingHeld(false);
    ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
    const auto b = second.get();
    if (!b) {
        EXPECT_TRUE(printedOnce("Ticket B")) << "print B reported printed on print A's count";
    } else {
        EXPECT_NE(b->jobFate(), PrintJobFate::none) << b->description();
    }
}

INSTANTIATE_TEST_SUITE_P(Links, OwedJobCountOverLinkTest,
                         ::testing::Values(Link::accessory, Link::bluetoothLE), [](const auto& info) {
                             return std::string(info.param == Link::accessory ? "Accessory" : "BluetoothLE");
                         });
