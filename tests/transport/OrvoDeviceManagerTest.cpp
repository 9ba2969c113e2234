// The raw-port factory and the exclusive-open registry, over the simulated accessory system, the simulated
// Bluetooth LE stack and a virtual printer on loopback.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "AccessoryFixture.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/BluetoothLEPort.hpp"
#include "prelix10/transport/NetworkPort.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "prelix10/transport/RawPortFactory.hpp"
#include "support/CaptureWait.hpp"
#include "support/LoopbackLan.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// Fixture whose ports are opened through the exclusive-open registry and listed in opened, so that
// TearDown can close and release each one; a test that releases a port itself clears the list so
// the port is not released a second time.
class OrvoDeviceManagerTest : public AccessoryFixture {
  protected:
    // Each port is closed and then released. The count check that follows makes a port still
    // registered fail the test that left it, instead of showing up in the next test's counts.
    void TearDown() override {
        for (auto& port : opened) {
            port->close();
            OrvoDeviceManager::releasePort(port.get());
        }
        opened.clear();
        EXPECT_EQ(OrvoDeviceManager::registeredCount(), 0u);
        AccessoryFixture::TearDown();
    }
    // When exclusiveOpenPort throws, the push never runs, so opened holds only ports the registry
    // actually handed out.
    std::shared_ptr<RawPort> openExclusive(InterfaceType type, const std::string& identifier,
                                           std::int64_t timeout = 1000) {
        auto port = OrvoDeviceManager::exclusiveOpenPort(type, identifier, timeout);
        opened.push_back(port);
        return port;
    }

    // Shared ownership keeps every opened port alive until TearDown has closed and released it.
    std::vector<std::shared_ptr<RawPort>> opened;
};

// True when the port's dynamic type is T or a class derived from it; the factory cases use it to
// check which class was made.
template <typename T>
bool is(const std::shared_ptr<RawPort>& port) {
    return std::dynamic_pointer_cast<T>(port) != nullptr;
}

}  // namespace

// Each case gives a target and an interface with the port class the factory must make, or no class
// when creation must fail as an argument error.
TEST(RawPortFactoryTest, MakesThePortOfEachInterfaceAndTarget) {
    using Target = RawPortTargetType;
    struct Case {
        Target target;
        InterfaceType type;
        std::function<bool(const std::shared_ptr<RawPort>&)> made;  // none: "Not Supported interface."
    };
    const Case cases[] = {
        {Target::printer, InterfaceType::usb, is<USBPort>},
        {Target::printer, InterfaceType::bluetooth, is<BluetoothPort>},
        {Target::printer, InterfaceType::bluetoothLE, is<BluetoothLEPrintPort>},
        {Target::printer, InterfaceType::lan, is<TCPPort>},
        {Target::printer, InterfaceType::unknown, nullptr},
        {Target::printer, static_cast<InterfaceType>(5), nullptr},
        {Target::settingDevice, InterfaceType::bluetoothLE, is<BluetoothLESettingPort>},
        {Target::settingDevice, InterfaceType::usb, nullptr},
        {Target::settingDevice, InterfaceType::bluetooth, nullptr},
        {Target::settingDevice, InterfaceType::lan, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("target " + std::to_string(static_cast<int>(c.target)) + ", interface " +
                     std::to_string(static_cast<int>(c.type)));
        std::shared_ptr<RawPort> port;
        // errorOf catches the thrown error so both outcomes can be checked; port stays empty when
        // create throws.
        const auto error =
            errorOf([&] { port = RawPortFactory::create(c.type, "00:11:62:AA:BB:CC", c.target); });
        // A rejected case is checked and skipped before port is used, since port is null there.
        if (!c.made) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), Prelix10ErrorKind::argument);
            EXPECT_EQ(error->message(), "Not Supported interface.");
            continue;
        }
        ASSERT_FALSE(error) << error->description();
        EXPECT_TRUE(c.made(port));
        // The port keeps the identifier as given, and creating it does not open it.
        EXPECT_EQ(port->identifier(), "00:11:62:AA:BB:CC");
        EXPECT_FALSE(port->isConnected());
    }
    // A LAN port given no port number uses 9100, and the sub-identifiers passed in are kept
    // exactly as given.
    auto tcp = std::dynamic_pointer_cast<TCPPort>(RawPortFactory::create(
        InterfaceType::lan, "127.0.0.1", Target::printer, std::vector<std::string>{"0011620000AA"}));
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->portNumber(), 9100);
    ASSERT_TRUE(tcp->subIdentifiers());
    EXPECT_EQ(*tcp->subIdentifiers(), std::vector<std::string>{"0011620000AA"});
}

TEST_F(OrvoDeviceManagerTest, TheSameLanPrinterByAddressAndThenByMacIsInUse) {
    VirtualPrinterEngine printer;
    VirtualPrinterServer server(printer);
    VirtualPrinterDiscovery responder(std::vector<DiscoveryIdentity>{DiscoveryIdentity{}});
    LoopbackLan lan(server.dataPort(), server.statusPort(), responder.port());
    // The LAN discovery answers the TCP ports' lookups, as it does for the printer object.
    NetworkPortSettings::setNetworkCardLookup([](const std::vector<std::string>& identifiers,
                                                 std::int64_t timeout) {
        // Each lookup by a TCP port runs a new LAN discovery against the loopback responder; when
        // the found device has no NIC information the returned record stays empty.
        const auto found =
            std::make_shared<LANOrvoDeviceDiscoveryManager>()->findDevice(identifiers, timeout);
        NetworkCardRecord record;
        if (const auto information = found->informationRecord(); information && information->nicInformation) {
            record.ipAddress = information->nicInformation->ipAddress;
            record.macAddress = information->nicInformation->macAddress;
            record.name = information->nicInformation->name;
        }
        return record;
    });
    // Its destructor clears the lookup even when an ASSERT ends the test early, so later tests
    // start without it.
    struct LookupReset {
        ~LookupReset() { NetworkPortSettings::setNetworkCardLookup(nullptr); }
    } reset;

    auto first = openExclusive(InterfaceType::lan, "127.0.0.1", 3000);
    EXPECT_TRUE(first->isConnected());
    // The MAC with colons, the MAC in lower case without separators, and the same address all
    // resolve to the printer already held, so each open is refused.
    for (const std::string id : {"00:11:62:AA:BB:CC", "001162aabbcc", "127.0.0.1"}) {
        SCOPED_TRACE(id);
        const auto error = errorOf([&] { openExclusive(InterfaceType::lan, id, 3000); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::inUse);
        EXPECT_EQ(error->message(), "The device is in use by another object of this process.");
    }
    // The refused opens registered nothing; only the first port is counted.
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 1u);

    // Released, the printer opens again by its MAC address.
    first->close();
    // The port is released by hand here, so opened is cleared to keep TearDown from releasing it
    // again.
    OrvoDeviceManager::releasePort(first.get());
    opened.clear();
    auto again = openExclusive(InterfaceType::lan, "00:11:62:AA:BB:CC", 3000);
    EXPECT_TRUE(again->isConnected());
    // The refused opens made no connection of their own. The printer accepts connections in the order they
    // were made, on a thread of its own that may run late: once it has read a byte sent on the last one,
    // it has accepted every connection before it.
    again->write({0x00}, 1000);
    ASSERT_TRUE(waitUntilCaptured(printer, PrinterChannel::data, "00"));
    // Two connections: the first port and the reopened one.
    EXPECT_EQ(server.acceptedCount(PrinterChannel::data), 2u);
}

TEST_F(OrvoDeviceManagerTest, AFailedOpenLeavesTheRegistryAsItWas) {
    auto accessory = addPrinter();
    auto other = addPrinter(usbConfig());
    // One USB port is held, so the checks below can show that failures leave the count at one.
    openExclusive(InterfaceType::usb, "Wexal-U20");
    accessory->setFaults([] {
        SimulatedAccessoryFaults f;
        f.refuseAlways = true;
        return f;
    }());
    // The accessory refuses every session, so the open fails within its short timeout, and that
    // failure must not register the port.
    const auto error = errorOf([&] { openExclusive(InterfaceType::bluetooth, "Wexal-T10", 100); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Open failed.");
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 1u);

    // A failed lookup registers nothing either.
    const auto missing = errorOf([&] { openExclusive(InterfaceType::bluetooth, "Missing", 30); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message(), "Device not found.");
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 1u);

    // With the faults cleared, the same open succeeds and is the second registration.
    accessory->setFaults({});
    EXPECT_TRUE(openExclusive(InterfaceType::bluetooth, "Wexal-T10")->isConnected());
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 2u);

    // Releasing a port that is not registered changes nothing.
    BluetoothPort stranger("Wexal-T10");
    // stranger names the same device but was never handed out by the registry, and releasing it
    // removes nothing.
    OrvoDeviceManager::releasePort(&stranger);
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 2u);
}

// Ten rounds widen the chance of hitting the race between the registry's check and its
// registration.
TEST_F(OrvoDeviceManagerTest, TwoOpensOfOneDeviceAtOnceLetExactlyOneThrough) {
    auto accessory = addPrinter();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Both threads wait here and leave together, so the two opens, one by name and one by MAC,
        // overlap as closely as possible.
        std::barrier start(2);
        std::shared_ptr<RawPort> ports[2];
        std::optional<Prelix10Error> errors[2];
        const std::string ids[2] = {"Wexal-T10", "00:11:62:AA:BB:CC"};
        std::thread threads[2];
        for (int i = 0; i < 2; ++i) {
            threads[i] = std::thread([&, i] {
                start.arrive_and_wait();
                errors[i] = errorOf([&] {
                    ports[i] = OrvoDeviceManager::exclusiveOpenPort(InterfaceType::bluetooth, ids[i], 1000);
                });
            });
        }
        for (auto& t : threads) t.join();
        const int winners = (ports[0] ? 1 : 0) + (ports[1] ? 1 : 0);
        ASSERT_EQ(winners, 1);
        // With ports[0] set, thread 1 lost; otherwise thread 0 lost.
        const int loser = ports[0] ? 1 : 0;
        ASSERT_TRUE(errors[loser]);
        EXPECT_EQ(errors[loser]->kind(), Prelix10ErrorKind::inUse);
        EXPECT_EQ(errors[loser]->message(), "The device is in use by another object of this process.");
        EXPECT_EQ(OrvoDeviceManager::registeredCount(), 1u);
        // The accessory saw a single session, so the refused open never reached the device.
        EXPECT_EQ(accessory->openSessions(), 1u);
        auto& winner = ports[1 - loser];
        // The winner is closed and released each round, so the next round starts with an empty
        // registry.
        winner->close();
        OrvoDeviceManager::releasePort(winner.get());
    }
}

// The Bluetooth port opened for the lower-case address with colons holds the device. A Bluetooth
// LE open of the same address, written in upper case without separators, is refused as in use. An
// address that is neither held nor present fails as not found, and registers nothing.
TEST_F(OrvoDeviceManagerTest, ABluetoothLEDeviceNotFoundWhileItsAddressIsHeldIsInUse) {
    // A port made for the address (lower case, with colons) holds the device.
    SimulatedAccessoryConfig config;
    config.name = "00:11:62:aa:bb:cc";
    addPrinter(config);
    openExclusive(InterfaceType::bluetooth, "00:11:62:aa:bb:cc");

    const auto held = errorOf([&] { openExclusive(InterfaceType::bluetoothLE, "001162AABBCC", 100); });
    ASSERT_TRUE(held);
    EXPECT_EQ(held->kind(), Prelix10ErrorKind::inUse);
    EXPECT_EQ(held->message(), "The device is in use by another object of this process.");

    const auto absent = errorOf([&] { openExclusive(InterfaceType::bluetoothLE, "001162000001", 100); });
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->kind(), Prelix10ErrorKind::notFound);
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 1u);
}

TEST_F(OrvoDeviceManagerTest, PortsOfDifferentInterfacesNeverBlockEachOther) {
    addPrinter();
    SimulatedBlePeripheralConfig config;  // the same address as the accessory's serial number
    auto peripheral = SimulatedBlePeripheral::make(config, engine);
    central->addPeripheral(peripheral);
    // The short advertising interval lets the Bluetooth LE lookup find the peripheral well within
    // its 2000 ms.
    central->setAdvertisingInterval(5ms);
    openExclusive(InterfaceType::bluetooth, "00:11:62:AA:BB:CC");
    EXPECT_TRUE(openExclusive(InterfaceType::bluetoothLE, "00:11:62:AA:BB:CC", 2000)->isConnected());
    peripheral->dropLink();
}
