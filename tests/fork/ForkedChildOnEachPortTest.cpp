// A printer open at the fork is its parent's in a forked child, over each port, whether the parent was idle
// or printing at that moment: the child's print fails at once ("Invalid operation.", not sent) and nothing of
// it reaches the printer; its close reports at once and drops only the child's copies, so the parent prints
// on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ChildMemory.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/BluetoothPrinter.hpp"
#include "support/ChildProcess.hpp"
#include "support/InheritedPrinter.hpp"
#include "support/LoopbackLan.hpp"
#include "support/Receipt.hpp"
#include "support/SimulatedAccessory.hpp"
#include "support/SimulatedBle.hpp"
#include "support/ThreadSanitizer.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

enum class Port { lan, accessory, bluetoothLE };

// The printer on its port, open.
struct OpenPrinter {
    explicit OpenPrinter(Port port) : port(port) {
        VirtualPrinterConfig config;
        if (port != Port::lan) config.replyFraming = ReplyFraming::plain;
        engine = std::make_shared<VirtualPrinterEngine>(config);
        if (port == Port::lan) {
            server = std::make_unique<VirtualPrinterServer>(*engine);
            responder = std::make_unique<VirtualPrinterDiscovery>(std::vector<DiscoveryIdentity>{{}});
            lan = std::make_unique<LoopbackLan>(server->dataPort(), server->statusPort(), responder->port());
            printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
        } else {
            bluetooth = installSimulatedBluetooth();
            if (port == Port::accessory) {
                accessory = addAccessoryPrinter(*bluetooth.manager, engine);
                printer = makeBluetoothPrinter(InterfaceType::bluetooth);
            } else {
                peripheral = addBlePrinter(*bluetooth.central, engine);
                printer = makeBluetoothPrinter(InterfaceType::bluetoothLE);
            }
        }
        printer->setOpenTimeout(5000);
        printer->open().get();
    }
    ~OpenPrinter() {
        if (printer->isOpened()) printer->close().get();
        printer.reset();
        if (port == Port::lan) return;
        if (peripheral) peripheral->dropLink();
        uninstallSimulatedBluetooth();
    }
    OpenPrinter(const OpenPrinter&) = delete;
    OpenPrinter& operator=(const OpenPrinter&) = delete;

    Port port;
    std::shared_ptr<VirtualPrinterEngine> engine;
    std::unique_ptr<VirtualPrinterServer> server;
    std::unique_ptr<VirtualPrinterDiscovery> responder;
    std::unique_ptr<LoopbackLan> lan;
    SimulatedBluetooth bluetooth;
    std::shared_ptr<SimulatedAccessory> accessory;
    std::shared_ptr<SimulatedBlePeripheral> peripheral;
    std::shared_ptr<OrvoPrinter> printer;
};

constexpr const char* kChildJob = "the child's job";

class ForkedChildOnEachPort : public ::testing::TestWithParam<Port> {};

}  // namespace

TEST_P(ForkedChildOnEachPort, ItsPrintAndCloseReportAtOnceInTheChildWhileTheParentIdlesOrPrints) {
    if (underThreadSanitizer()) {
        // The sanitizer's runtime ends a child of a threaded process that starts a thread, as the child's
        // calls do; the stress test's children check the locks there.
        skipUnderThreadSanitizer("a child's calls on an inherited printer");
        return;
    }
    OpenPrinter rig(GetParam());
    for (const bool parentPrints : {false, true}) {
        SCOPED_TRACE(parentPrints ? "the parent printing" : "the parent idle");
        std::atomic<bool> stop{false};
        std::atomic<long> parentJobs{0};
        std::thread printing;
        if (parentPrints) {
            printing = std::thread([&] {
                while (!stop.load()) {
                    try {
                        rig.printer->print(receipt("the parent's job " + std::to_string(parentJobs.load())))
                            .get();
                    } catch (const Prelix10Error& error) {
                        ADD_FAILURE() << "the parent's print: " << error.description();
                    }
                    parentJobs.fetch_add(1);
                }
            });
            // Forks come while the parent's jobs run.
            while (parentJobs.load() == 0) std::this_thread::yield();
        }
        for (int round = 0; round < 4; ++round) {
            // Forked once the other threads wait (the sanitizers' allocators leave a lock that a running
            // thread held held in the child): the parent's threads wait inside its job, holding its locks.
            const auto end = runInChild(
                [&] {
                    takeMemoryWithoutLocksInThisChild();
                    return printAndCloseInherited(*rig.printer, receipt(kChildJob), true);
                },
                20s, false);
            EXPECT_TRUE(end.exitedWith(asItShould))
                << "round " << round << ": the child: " << describeInheritedPrinterEnd(end);
        }
        stop.store(true);
        if (printing.joinable()) printing.join();
        // The parent's printer goes on.
        EXPECT_TRUE(rig.printer->isOpened());
        EXPECT_NO_THROW(rig.printer->print(receipt("after the children")).get());
    }
    const auto printed = rig.engine->printedData();
    EXPECT_EQ(std::string(printed.begin(), printed.end()).find(kChildJob), std::string::npos)
        << "a child's job reached the printer";
}

INSTANTIATE_TEST_SUITE_P(EachPort, ForkedChildOnEachPort,
                         ::testing::Values(Port::lan, Port::accessory, Port::bluetoothLE),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Port::lan:
                                     return std::string("Lan");
                                 case Port::accessory:
                                     return std::string("Accessory");
                                 default:
                                     return std::string("BluetoothLE");
                             }
                         });
