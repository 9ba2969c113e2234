// The USB printer-class and Bluetooth serial backends on fake device trees: listing, hot-plug, and
// printing a Kestrin job through the real accessory ports to the virtual printer on a pseudo-terminal or a
// socket pair.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "../transport/AccessoryFixture.hpp"
#include "prelix10/control/OrvoPrinterControl.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/Semaphore.hpp"
#include "prelix10/platform/linux/DeviceAccessoryManager.hpp"
#include "prelix10/platform/linux/SystemAccessoryBackend.hpp"
#include "prelix10/printer/AutoSwitchInterfaceSearch.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "prelix10/transport/PrinterPortFactory.hpp"
#include "support/PoolLimits.hpp"
#include "support/UsblpDriver.hpp"
#include "virtualprinter/VirtualPrinterTerminal.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The hex form of a request that captureWithoutTrailingStatus strips off a capture's end; it is
// compared against hex() output, so it is written the way hex() writes bytes.
const std::string kStatusRequest = "1B0601";
// The one job printed on every link and in the simulated run, so the two captures can be compared.
const ByteBlock kJob =
    bytesFromHex("1B 40 1B 1D 61 01 48 65 6C 6C 6F 2C 20 70 72 69 6E 74 65 72 0A 1B 64 03");

// Builds a device-ID reply: a two-byte big-endian length, then the text, where the length counts
// the two length bytes as well. For the 6-character text "MFG:A;" the length is 8, so the reply
// starts 0x00 0x08.
std::vector<std::uint8_t> deviceId(const std::string& text) {
    const std::size_t length = text.size() + 2;
    std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length & 0xFF)};
    reply.insert(reply.end(), text.begin(), text.end());
    return reply;
}

// Missing parent directories are created first, so a file can go anywhere in the fake tree; the
// stream is a temporary, flushed and closed at the end of the statement.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A sysfs tree and a device directory in a temporary directory; device IDs by node path.
class FakeUsbTree {
  public:
    // mkdtemp replaces the X's with a unique name and creates the directory; every path of the
    // fake tree hangs under root.
    FakeUsbTree() {
        char pattern[] = "/tmp/prelix10-usb-XXXXXX";
        root = ::mkdtemp(pattern);
    }
    // The error_code overload keeps cleanup from throwing out of a destructor.
    ~FakeUsbTree() {
        std::error_code error;
        fs::remove_all(root, error);
    }

    // Adds lpN with a device node that is a link to nodeTarget (a pseudo-terminal), and the USB device's
    // serial when one is given.
    void plug(int n, const std::string& nodeTarget, const std::string& usbSerial, int devnum,
              std::optional<std::vector<std::uint8_t>> id) {
        // For index n this lays out a USB device 1-n, with an optional serial and its devnum; its
        // interface 1-n:1.0; a usbmisc class entry lpN, whose uevent names the node and whose
        // device link points at the interface; and the node dev/usb/lpN.
        const std::string name = "lp" + std::to_string(n);
        const fs::path usbDevice = root / "sys/devices/usb1" / ("1-" + std::to_string(n));
        const fs::path interface = usbDevice / ("1-" + std::to_string(n) + ":1.0");
        fs::create_directories(interface);
        if (!usbSerial.empty()) writeFile(usbDevice / "serial", usbSerial + "\n");
        writeFile(usbDevice / "devnum", std::to_string(devnum) + "\n");
        const fs::path entry = root / "sys/class/usbmisc" / name;
        // DEVNAME is relative to the device root, which leads to the node made below.
        writeFile(entry / "uevent", "MAJOR=180\nMINOR=" + std::to_string(n) + "\nDEVNAME=usb/" + name + "\n");
        fs::create_directory_symlink(interface, entry / "device");
        const fs::path node = root / "dev/usb" / name;
        fs::create_directories(node.parent_path());
        // With no target the node is a dangling link to /nonexistent, which is enough for listing
        // tests that never open it.
        fs::create_symlink(nodeTarget.empty() ? "/nonexistent" : nodeTarget, node);
        // The ID map is shared with deviceIdReader, which the manager may call from its own
        // thread, so every access takes the mutex.
        std::lock_guard lock(mutex);
        ids[node.string()] = std::move(id);
    }
    // Removes only the class entry and the node and leaves sys/devices, so a later plug of the
    // same n reuses the device directory unless the test removes it first.
    void unplug(int n) {
        const std::string name = "lp" + std::to_string(n);
        fs::remove_all(root / "sys/class/usbmisc" / name);
        fs::remove(root / "dev/usb" / name);
    }

    // The reader counts each call per node path in reads and answers with the stored ID. A path
    // never plugged, or one set to nullopt, gets nullopt, as from a node that does not answer.
    UsbPrinterOptions options() {
        UsbPrinterOptions options;
        options.sysfsRoot = root / "sys";
        options.deviceRoot = root / "dev";
        // Captures this, so the options must not outlive the tree.
        options.deviceIdReader = [this](const std::string& path) -> std::optional<std::vector<std::uint8_t>> {
            std::lock_guard lock(mutex);
            ++reads[path];
            auto it = ids.find(path);
            return it == ids.end() ? std::nullopt : it->second;
        };
        return options;
    }
    // Replaces the answer for lpN's node, so a later scan reads an ID different from the one plug
    // gave.
    void setId(int n, std::optional<std::vector<std::uint8_t>> id) {
        std::lock_guard lock(mutex);
        ids[(root / "dev/usb" / ("lp" + std::to_string(n))).string()] = std::move(id);
    }
    // operator[] creates a zero entry for a node never read, so such a node reports 0 reads.
    int readsOf(int n) {
        std::lock_guard lock(mutex);
        return reads[(root / "dev/usb" / ("lp" + std::to_string(n))).string()];
    }

    fs::path root;
    std::mutex mutex;
    std::map<std::string, std::optional<std::vector<std::uint8_t>>> ids;
    std::map<std::string, int> reads;
};

// Records each connect as "+serial" and each disconnect as "-serial" in arrival order, so a test
// can compare the whole sequence.
class Recorder final : public AccessoryManagerObserver {
  public:
    void accessoryDidConnect(const std::shared_ptr<Accessory>& a) override {
        std::lock_guard lock(mutex);
        events.push_back("+" + a->serialNumber());
    }
    void accessoryDidDisconnect(const std::shared_ptr<Accessory>& a) override {
        std::lock_guard lock(mutex);
        events.push_back("-" + a->serialNumber());
    }
    // Returns a copy taken under the lock, since the callbacks may append from another thread.
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

// The data channel's capture without the end check's trailing status requests, whose count depends on
// timing.
std::string captureWithoutTrailingStatus(VirtualPrinterEngine& engine) {
    // Removes repeated copies from the end only. A capture holding the job followed by two status
    // requests is reduced to the job's hex, while a request in the middle stays.
    std::string capture = hex(engine.capture(PrinterChannel::data));
    while (capture.ends_with(kStatusRequest)) capture.erase(capture.size() - kStatusRequest.size());
    return capture;
}

// A USB node that is a link to a pseudo-terminal, or one served by the stand-in for the usblp driver.
enum class Link { usbNode, usblpNode, bluetoothTerminal, bluetoothSocket };

// Each test runs once per Link value. SetUp gives the fixture's engine a device of that kind and
// installs a DeviceAccessoryManager whose one source finds it.
class DeviceAccessoryPrintTest : public AccessoryFixture, public ::testing::WithParamInterface<Link> {
  protected:
    void SetUp() override {
        AccessoryFixture::SetUp();
        // automaticStatus is set on the engine before any device is built around it.
        engine->configure([](VirtualPrinterConfig& c) { c.automaticStatus = true; });
        if (GetParam() == Link::usblpNode) {
            driver = UsblpDriver::make();
            UsblpDriver::Device printer;
            printer.engine = engine;
            printer.deviceId = deviceId("MFG:Orvo;MDL:Rovan20;SN:U20-0001;");
            driver->plug(0, printer);
            installed = std::make_shared<DeviceAccessoryManager>(
                std::vector<std::shared_ptr<DeviceAccessorySource>>{
                    std::make_shared<UsbPrinterAccessorySource>(driver->options())},
                100ms);
            AccessoryBackend::install(installed);
            return;
        }
        // The socket link hands its host end out through connectSocket; the other links give a
        // host path for the source to open.
        if (GetParam() == Link::bluetoothSocket) {
            device = VirtualPrinterTerminal::socketPair(engine);
        } else {
            device = VirtualPrinterTerminal::pseudoTerminal(engine);
        }
        if (GetParam() == Link::usbNode) {
            // The node links to the terminal's host path. No USB serial is given, so the
            // identifier U20-0001 can only come from the SN field of the device ID.
            tree.plug(0, device->hostPath(), "", 7, deviceId("MFG:Orvo;MDL:Rovan20;SN:U20-0001;"));
            installed = std::make_shared<DeviceAccessoryManager>(
                std::vector<std::shared_ptr<DeviceAccessorySource>>{
                    std::make_shared<UsbPrinterAccessorySource>(tree.options())},
                100ms);
        } else {
            BluetoothSerialOptions options;
            options.manufacturer = EAAccessoryPortSettings::kManufacturerName;
            const bool socket = GetParam() == Link::bluetoothSocket;
            // The socket case gives an empty path, so the source has no terminal to open and
            // reaches the printer through connectSocket.
            const std::string path = socket ? std::string() : device->hostPath();
            // One paired device with the serial-port UUID and channel 3; that channel reaches
            // connectSocket, which the first test checks as "#3".
            options.pairedDevices = [path] {
                return std::vector<PairedBluetoothDevice>{{"00:11:62:AA:BB:CC",
                                                           "Rovan20",
                                                           true,
                                                           {"00001101-0000-1000-8000-00805F9B34FB"},
                                                           3,
                                                           path}};
            };
            // Logs each connect under the fixture mutex and hands over the pair's host socket.
            options.connectSocket = [this](const std::string& address, int channel) {
                std::lock_guard lock(mutex);
                connects.push_back(address + "#" + std::to_string(channel));
                return device->takeHostSocket();
            };
            installed = std::make_shared<DeviceAccessoryManager>(
                std::vector<std::shared_ptr<DeviceAccessorySource>>{
                    std::make_shared<BluetoothSerialAccessorySource>(options)},
                100ms);
        }
        AccessoryBackend::install(installed);
    }
    // The port is closed and released first, then the fixture tears down, and the manager, device
    // and driver are dropped last.
    void TearDown() override {
        if (port) {
            port->close();
            OrvoDeviceManager::releasePort(&port->rawPort());
        }
        port.reset();
        AccessoryFixture::TearDown();
        installed.reset();
        device.reset();
        driver.reset();
    }
    bool usb() const { return GetParam() == Link::usbNode || GetParam() == Link::usblpNode; }
    InterfaceType interface() const { return usb() ? InterfaceType::usb : InterfaceType::bluetooth; }
    std::string identifier() const { return usb() ? "U20-0001" : "00:11:62:AA:BB:CC"; }
    // Uses the driver's count in the usblp case, where device is null.
    std::size_t bytesReceived() const { return driver ? driver->bytesTaken(0) : device->bytesReceived(); }
    void stopReadingAfter(std::size_t bytes) {
        if (driver) {
            driver->stopTakingAfter(0, bytes);
        } else {
            device->stopReadingAfter(bytes);
        }
    }
    void goAway() {
        if (driver) {
            driver->unplug(0);
            return;
        }
        device->hangUp();
        if (GetParam() == Link::usbNode) tree.unplug(0);
    }
    // identifier() gives the USB serial or the Bluetooth address, the key the accessory is listed
    // under.
    void openPrinter() {
        auto raw = OrvoDeviceManager::exclusiveOpenPort(interface(), identifier(), 3000);
        port = PrinterPortFactory::create(raw, OrvoPrinterEmulation::kestrin, false);
        port->initialize(2000);
    }

    FakeUsbTree tree;
    std::unique_ptr<VirtualPrinterTerminal> device;
    std::shared_ptr<UsblpDriver> driver;
    std::shared_ptr<DeviceAccessoryManager> installed;
    std::shared_ptr<PrinterPort> port;
    std::mutex mutex;
    std::vector<std::string> connects;
};

// The same job over the simulated backend, for the capture to compare with.
std::string simulatedCapture(InterfaceType type) {
    // A separate engine with automaticStatus like the fixture's, so both captures end in status
    // requests that captureWithoutTrailingStatus strips.
    VirtualPrinterConfig config;
    config.replyFraming = ReplyFraming::plain;
    config.automaticStatus = true;
    auto engine = std::make_shared<VirtualPrinterEngine>(config);
    auto manager = std::make_shared<SimulatedAccessoryManager>();
    SimulatedAccessoryConfig accessory;
    accessory.serialNumber = type == InterfaceType::usb ? "U20-0001" : "00:11:62:AA:BB:CC";
    accessory.transport = type == InterfaceType::usb ? EAAccessoryType::usb : EAAccessoryType::bluetooth;
    // The simulated accessory has the same serial and transport as the real link, so the same
    // exclusiveOpenPort call finds it.
    manager->addAccessory(SimulatedAccessory::make(accessory, engine));
    // Replaces the backend that opens go through. The block's port is released before
    // install(nullptr) leaves no backend installed.
    AccessoryBackend::install(manager);
    {
        auto raw = OrvoDeviceManager::exclusiveOpenPort(type, accessory.serialNumber, 3000);
        auto port = PrinterPortFactory::create(raw, OrvoPrinterEmulation::kestrin, false);
        port->initialize(2000);
        OrvoPrinterControl(port, false, false, false).printLegacy(kJob, 5000);
        port->close();
        OrvoDeviceManager::releasePort(&port->rawPort());
    }
    AccessoryBackend::install(nullptr);
    return captureWithoutTrailingStatus(*engine);
}

}  // namespace

// Prints on the real link, then compares its capture with a simulated run of the same job. The
// port is released before simulatedCapture installs a backend of its own.
TEST_P(DeviceAccessoryPrintTest, KestrinJobCaptureEqualsTheSimulatedOne) {
    openPrinter();
    OrvoPrinterControl control(port, false, false, false);
    control.printLegacy(kJob, 5000);
    // printedData holds only what the engine printed, checked against the job; the capture below
    // also holds the exchange around it.
    EXPECT_EQ(hex(engine->printedData()), hex(kJob));
    const std::string capture = captureWithoutTrailingStatus(*engine);
    port->close();
    OrvoDeviceManager::releasePort(&port->rawPort());
    port.reset();
    EXPECT_EQ(capture, simulatedCapture(interface()));
    // Only the socket link goes through connectSocket, and it must do so once, with the paired
    // channel 3.
    if (GetParam() == Link::bluetoothSocket) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(connects, std::vector<std::string>{"00:11:62:AA:BB:CC#3"});
    }
}

// The central is powered off. USB links and the Bluetooth terminal link must still open; only the
// socket link must fail, with "Bluetooth unavailable.".
TEST_P(DeviceAccessoryPrintTest, OnlyABoundTerminalSkipsTheBluetoothRadioCheck) {
    central->setState(BleManagerState::poweredOff);
    // A USB link has no radio to check.
    if (GetParam() != Link::bluetoothSocket) {
        EXPECT_NO_THROW(openPrinter());
    } else {
        try {
            openPrinter();
            ADD_FAILURE() << "opened without the radio";
        } catch (const Prelix10Error& error) {
            EXPECT_EQ(error.message(), "Bluetooth unavailable.");
        }
    }
}

TEST_P(DeviceAccessoryPrintTest, DeviceGoneMidJobIsWriteFailedWithoutHang) {
    openPrinter();
    // The limit is 200 bytes beyond what the device took during open and initialize, so the job is
    // already under way when the device stops taking bytes.
    const std::size_t limit = bytesReceived() + 200;
    stopReadingAfter(limit);
    // Waits until the device has taken bytes up to the limit, then 200 ms more so the write is
    // stalled, then removes the device.
    std::thread unplug([&] {
        // Gone once the job is under way: the device has taken all it will take.
        eventually([&] { return bytesReceived() >= limit; }, 3000ms);
        std::this_thread::sleep_for(200ms);
        goAway();
    });
    // 512 KiB of 0x41 is far more than the 200 bytes the device will take, so the write is still
    // under way when the device goes.
    const ByteBlock big(512 * 1024, 0x41);
    OrvoPrinterControl control(port, false, false, false);
    std::optional<Prelix10Error> error;
    // The print is given 10 s, yet the error must come within 5 s, so removal has to end the write
    // rather than let it wait out its timeout.
    const auto took = durationOf([&] { error = errorOf([&] { control.printLegacy(big, 10000); }); });
    // Joined before the asserts, so the thread never outlives the locals it captures by reference,
    // even on an early return.
    unplug.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Write failed.");
    EXPECT_LT(took, 5000ms);
}

TEST_P(DeviceAccessoryPrintTest, DeviceThatNeverDrainsEndsInThePrintTimeout) {
    openPrinter();
    // The device stops taking bytes after 200 more but stays present, so the write only stalls.
    stopReadingAfter(bytesReceived() + 200);
    const ByteBlock big(512 * 1024, 0x41);
    OrvoPrinterControl control(port, false, false, false);
    std::optional<Prelix10Error> error;
    const auto took = durationOf([&] { error = errorOf([&] { control.printLegacy(big, 1500); }); });
    ASSERT_TRUE(error);
    // The write gives up when its share of the budget is spent; only when the job's clock then reads more
    // than the timeout does the control turn that into the print timeout. In the rare run where both land
    // in the same millisecond the write's own error stands.
    if (error->message() == "Write failed.") {
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication);
    } else {
        EXPECT_EQ(error->message(), "Print timed out.");
        EXPECT_EQ(error->errorCode(), Prelix10ErrorCode::printingTimeout);
    }
    // The error must come no earlier than the 1500 ms given to printLegacy and within 4000 ms.
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 4000ms);
}

// Runs every DeviceAccessoryPrintTest on all four links; the lambda names each instance after its
// Link.
INSTANTIATE_TEST_SUITE_P(Links, DeviceAccessoryPrintTest,
                         ::testing::Values(Link::usbNode, Link::usblpNode, Link::bluetoothTerminal,
                                           Link::bluetoothSocket),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Link::usbNode:
                                     return std::string("UsbNode");
                                 case Link::usblpNode:
                                     return std::string("UsblpNode");
                                 case Link::bluetoothTerminal:
                                     return std::string("BluetoothTerminal");
                                 case Link::bluetoothSocket:
                                     return std::string("BluetoothSocket");
                             }
                             return std::string();
                         });

// Five nodes give five entries whatever their ID. The serial is the ID's SN, else the USB serial,
// else the bus path 1-n. Only a manufacturer the maker's filter accepts marks an entry as the
// maker's, and both spellings used here pass.
TEST(UsbPrinterAccessoryTest, ListsWhatTheDeviceIdSaysAndTheMakersFilterTakesIt) {
    FakeUsbTree tree;
    tree.plug(0, "", "SYSFS-0", 3, deviceId("MFG:Orvo;MDL:Rovan20;SN:U20-0001;"));
    tree.plug(1, "", "SYSFS-1", 4, deviceId("MANUFACTURER:ORVO;MODEL:Telva72;"));
    // The first two bytes declare a length far beyond the three bytes that follow, so the reply
    // yields no manufacturer or model.
    tree.plug(2, "", "", 5, std::vector<std::uint8_t>{0xFF, 0xFF, 'M', 'F', 'G'});  // malformed
    tree.plug(3, "", "SYSFS-3", 6, std::nullopt);  // the node does not answer
    tree.plug(4, "", "", 8, deviceId("MFG:Acme;MDL:P1;"));
    DeviceAccessoryManager manager({std::make_shared<UsbPrinterAccessorySource>(tree.options())});
    const auto list = manager.connectedAccessories();
    ASSERT_EQ(list.size(), 5u);
    struct Expect {
        std::string manufacturer, model, serial;
        bool makers;
    };
    const std::vector<Expect> expected = {
        {"Orvo", "Rovan20", "U20-0001", true},
        {"ORVO", "Telva72", "SYSFS-1", true},  // no serial in the ID: the USB serial
        {"", "", "1-2", false},                // no serial at all: the bus path
        {"", "", "SYSFS-3", false},
        {"Acme", "P1", "1-4", false},
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i]->manufacturer(), expected[i].manufacturer);
        EXPECT_EQ(list[i]->modelNumber(), expected[i].model);
        EXPECT_EQ(list[i]->name(), expected[i].model);
        EXPECT_EQ(list[i]->serialNumber(), expected[i].serial);
        EXPECT_EQ(list[i]->transportType(), EAAccessoryType::usb);
        EXPECT_EQ(EAAccessoryPortSettings::isMakersAccessory(*list[i]), expected[i].makers);
    }
    // A device that names no manufacturer opens no session.
    EXPECT_EQ(manager.openSession(list[2], EAAccessoryPortSettings::kProtocolString), nullptr);
    // The ID is read once per connection, not on every pass.
    manager.rescan();
    // After the listing and two rescans lp0 has been read once, so the ID is kept per connection.
    manager.rescan();
    EXPECT_EQ(tree.readsOf(0), 1);
}

// lp0's node answers nothing, but its interface's ieee1284_id attribute holds an ID that is used
// without asking the node. lp1's attribute is empty, and its node answers only after setId.
TEST(UsbPrinterAccessoryTest, TheIdAttributeComesFirstAndAFailedReadIsTriedAgainOnTheNextScan) {
    FakeUsbTree tree;
    // lp0: the node refuses the request (another process holds it), but the driver shows the ID it read at
    // plug-in.
    tree.plug(0, "", "", 3, std::nullopt);
    // The attribute is plain text with no length prefix, unlike the node's reply.
    writeFile(tree.root / "sys/devices/usb1/1-0/1-0:1.0/ieee1284_id", "MFG:Orvo;MDL:Rovan20;SN:A0;");
    // lp1: no ID at plug-in, and the node does not open yet (udev has not given it its group).
    tree.plug(1, "", "SYSFS-1", 4, std::nullopt);
    writeFile(tree.root / "sys/devices/usb1/1-1/1-1:1.0/ieee1284_id", "");
    DeviceAccessoryManager manager({std::make_shared<UsbPrinterAccessorySource>(tree.options())});
    auto recorder = std::make_shared<Recorder>();
    manager.setObserver(recorder);
    auto list = manager.connectedAccessories();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->serialNumber(), "A0");
    EXPECT_TRUE(EAAccessoryPortSettings::isMakersAccessory(*list[0]));
    // No reads at all: the attribute was enough, so lp0's node was never asked.
    EXPECT_EQ(tree.readsOf(0), 0);
    EXPECT_EQ(list[1]->serialNumber(), "SYSFS-1");
    EXPECT_FALSE(EAAccessoryPortSettings::isMakersAccessory(*list[1]));

    // The node answers now: the next scan reads it, and the printer takes the unusable entry's place.
    tree.setId(1, deviceId("MFG:Orvo;MDL:Telva72;SN:B1;"));
    // lp1 is read again because its first read failed. The entry listed under the USB serial is
    // replaced by the printer, and the observer sees a disconnect and then a connect.
    manager.rescan();
    list = manager.connectedAccessories();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->serialNumber(), "B1");
    EXPECT_TRUE(EAAccessoryPortSettings::isMakersAccessory(*list[1]));
    EXPECT_EQ(recorder->seen(), (std::vector<std::string>{"-SYSFS-1", "+B1"}));
    // Read once it was read.
    const int reads = tree.readsOf(1);
    manager.rescan();
    EXPECT_EQ(tree.readsOf(1), reads);
}

// The node links to a pseudo-terminal, which can be opened more than once, so the open can learn
// about the other holder only from flock.
TEST(UsbPrinterAccessoryTest, ANodeLockedByAnotherProcessIsInUseAtOnce) {
    // A node that opens more than once: the lock is what keeps a second process off it.
    VirtualPrinterConfig config;
    config.replyFraming = ReplyFraming::plain;
    auto engine = std::make_shared<VirtualPrinterEngine>(config);
    auto device = VirtualPrinterTerminal::pseudoTerminal(engine);
    FakeUsbTree tree;
    tree.plug(0, device->hostPath(), "", 3, deviceId("MFG:Orvo;MDL:Rovan20;SN:U20-0001;"));
    AccessoryBackend::install(std::make_shared<DeviceAccessoryManager>(
        std::vector<std::shared_ptr<DeviceAccessorySource>>{
            std::make_shared<UsbPrinterAccessorySource>(tree.options())},
        100ms));
    const int other = ::open(device->hostPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB fails at once instead of waiting; the test process takes the lock, standing in for
    // the other holder.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    std::shared_ptr<RawPort> raw;
    auto open = [&] { raw = OrvoDeviceManager::exclusiveOpenPort(InterfaceType::usb, "U20-0001", 3000); };
    std::optional<Prelix10Error> error;
    // The open is given 3000 ms but must fail within 1500 ms, so the lock is reported at once
    // rather than retried until the timeout.
    const auto took = durationOf([&] { error = errorOf(open); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "The device is in use by another process.");
    EXPECT_LT(took, 1500ms);
    ::close(other);
    // With the other descriptor closed the lock is gone, and the same open succeeds.
    ASSERT_EQ(errorOf(open), std::nullopt);
    raw->close();
    OrvoDeviceManager::releasePort(raw.get());
    // Leaves no backend installed for later tests.
    AccessoryBackend::install(nullptr);
}

// The manager is made before anything is plugged, so only its background scan can find the
// devices; each event is allowed up to 3 s.
TEST(UsbPrinterAccessoryTest, PlugAndUnplugReachTheObserverWithinASecond) {
    FakeUsbTree tree;
    DeviceAccessoryManager manager({std::make_shared<UsbPrinterAccessorySource>(tree.options())}, 1000ms);
    auto recorder = std::make_shared<Recorder>();
    manager.setObserver(recorder);
    EXPECT_TRUE(manager.connectedAccessories().empty());

    tree.plug(0, "", "", 3, deviceId("MFG:Orvo;MDL:Rovan20;SN:A1;"));
    EXPECT_TRUE(eventually([&] { return recorder->seen().size() == 1; }, 3000ms));
    const auto first = manager.connectedAccessories().at(0);
    EXPECT_TRUE(first->isConnected());

    tree.unplug(0);
    EXPECT_TRUE(eventually([&] { return recorder->seen().size() == 2; }, 3000ms));
    // The accessory handed out earlier reports disconnected after the unplug.
    EXPECT_FALSE(first->isConnected());
    EXPECT_TRUE(manager.connectedAccessories().empty());

    // Plugged in again (a new device number): a new connection.
    fs::remove_all(tree.root / "sys/devices");
    tree.plug(0, "", "", 9, deviceId("MFG:Orvo;MDL:Rovan20;SN:A1;"));
    EXPECT_TRUE(eventually([&] { return recorder->seen().size() == 3; }, 3000ms));
    // The new devnum makes a new connection with a different connectionID, although the serial is
    // still A1.
    EXPECT_NE(manager.connectedAccessories().at(0)->connectionID(), first->connectionID());
    EXPECT_EQ(recorder->seen(), (std::vector<std::string>{"+A1", "-A1", "+A1"}));
}

// Of three paired devices only the first is listed: the second lacks the 00001101 serial-port
// UUID, and the third has false where the others have true. No channel is given, so 1 is used.
TEST(BluetoothSerialAccessoryTest, OnlyPairedSerialPortDevicesAreListedWithTheChannelOrOne) {
    BluetoothSerialOptions options;
    options.manufacturer = "Orvo";
    options.pairedDevices = [] {
        return std::vector<PairedBluetoothDevice>{
            {"00:11:62:00:00:01",
             "Rovan20",
             true,
             {"0000110a-0000-1000-8000-00805f9b34fb", "00001101-0000-1000-8000-00805f9b34fb"},
             std::nullopt,
             ""},
            {"00:11:62:00:00:02",
             "Headset",
             true,
             {"0000110b-0000-1000-8000-00805f9b34fb"},
             std::nullopt,
             ""},
            {"00:11:62:00:00:03",
             "Rovan21",
             false,
             {"00001101-0000-1000-8000-00805f9b34fb"},
             std::nullopt,
             ""},
        };
    };
    std::vector<std::string> connects;
    options.connectSocket = [&](const std::string& address, int channel) {
        connects.push_back(address + "#" + std::to_string(channel));
        return -1;
    };
    DeviceAccessoryManager manager({std::make_shared<BluetoothSerialAccessorySource>(options)});
    const auto list = manager.connectedAccessories();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->serialNumber(), "00:11:62:00:00:01");
    EXPECT_EQ(list[0]->name(), "Rovan20");
    EXPECT_EQ(list[0]->transportType(), EAAccessoryType::bluetooth);
    EXPECT_TRUE(EAAccessoryPortSettings::isMakersAccessory(*list[0]));
    // A connection that cannot be set up gives no session.
    EXPECT_EQ(manager.openSession(list[0], EAAccessoryPortSettings::kProtocolString), nullptr);
    // The channel was absent, so connectSocket gets 1; it returns -1, and that leaves the session
    // null.
    EXPECT_EQ(connects, std::vector<std::string>{"00:11:62:00:00:01#1"});
}

// Names must match exactly, so "USB" in capitals gives nullopt; the none choice makes no manager.
TEST(SystemAccessoryBackendTest, ChoiceByName) {
    EXPECT_EQ(accessoryBackendChoiceNamed("usb"), AccessoryBackendChoice::usbPrinter);
    EXPECT_EQ(accessoryBackendChoiceNamed("bluetooth"), AccessoryBackendChoice::bluetoothSerial);
    EXPECT_EQ(accessoryBackendChoiceNamed("system"), AccessoryBackendChoice::system);
    EXPECT_EQ(accessoryBackendChoiceNamed("none"), AccessoryBackendChoice::none);
    EXPECT_EQ(accessoryBackendChoiceNamed("USB"), std::nullopt);
    EXPECT_EQ(makeSystemAccessoryManager(AccessoryBackendChoice::none), nullptr);
}

// The observer drops the test's only pointer to the manager inside its connect callback; the test
// passes when dropped is set and the process lives through the 100 ms that follow.
TEST(UsbPrinterAccessoryTest, ManagerDroppedInsideItsObserverEndsCleanly) {
    FakeUsbTree tree;
    struct Dropper final : AccessoryManagerObserver {
        std::shared_ptr<DeviceAccessoryManager> manager;
        std::atomic<bool> dropped{false};
        void accessoryDidConnect(const std::shared_ptr<Accessory>&) override {
            manager.reset();
            dropped = true;
        }
    };
    auto dropper = std::make_shared<Dropper>();
    dropper->manager = std::make_shared<DeviceAccessoryManager>(
        std::vector<std::shared_ptr<DeviceAccessorySource>>{
            std::make_shared<UsbPrinterAccessorySource>(tree.options())},
        50ms);
    dropper->manager->setObserver(dropper);
    tree.plug(0, "", "", 3, deviceId("MFG:Orvo;MDL:Rovan20;SN:A1;"));
    EXPECT_TRUE(eventually([&] { return dropper->dropped.load(); }, 10s));
    std::this_thread::sleep_for(100ms);  // the scan thread, left to itself, ends
}

namespace {

// A loopback listener whose accept queue is full and never drained: a further connect stays under way, as an
// RFCOMM connect to a paired printer that is switched off does.
class SilentPeer {
  public:
    // Backlog 0, then up to eight non-blocking connects. Each that becomes writable within 200 ms
    // holds a queue place and is kept; the first that does not is closed, and the queue is then
    // full.
    SilentPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 0);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        address_ = address;
        // Fill the queue: connects that complete stay as fillers.
        for (int i = 0; i < 8; ++i) {
            const int fd = connectingSocket();
            pollfd entry{fd, POLLOUT, 0};
            // poll returns 0 when the connect did not complete within 200 ms, which marks the
            // queue as full.
            if (::poll(&entry, 1, 200) == 0) {
                ::close(fd);
                return;
            }
            fillers_.push_back(fd);
        }
    }
    // Closes the fillers and the listener; sockets handed out by connectingSocket are not tracked
    // here and belong to their callers.
    ~SilentPeer() {
        for (const int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    // A non-blocking socket whose connect is under way.
    int connectingSocket() {
        // SOCK_NONBLOCK makes connect return at once with the connection still pending, instead of
        // blocking on the full queue.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof(address_));
        return fd;
    }

  private:
    int listener_ = -1;
    sockaddr_in address_{};
    std::vector<int> fillers_;
};

// One paired device on channel 1 whose connect never completes; connects counts each connect the
// source starts. peer and connects are captured by reference, so both must outlive the options and
// any manager built from them.
BluetoothSerialOptions silentPairedPrinter(SilentPeer& peer, std::atomic<int>& connects) {
    BluetoothSerialOptions options;
    options.pairedDevices = [] {
        return std::vector<PairedBluetoothDevice>{
            {"00:11:62:0B:0C:0D", "Rovan20", true, {"00001101-0000-1000-8000-00805f9b34fb"}, 1, ""}};
    };
    options.connectSocket = [&peer, &connects](const std::string&, int) {
        ++connects;
        return peer.connectingSocket();
    };
    return options;
}

}  // namespace

// Fixture with its own fake USB tree and manager; TearDown drops the manager only after the
// fixture's own teardown.
class TwoAccessoryPrinters : public AccessoryFixture {
  protected:
    void TearDown() override {
        AccessoryFixture::TearDown();
        installed.reset();
    }
    FakeUsbTree tree;
    std::shared_ptr<DeviceAccessoryManager> installed;
};

// While the connect is pending, openSession gives null, and an open with a 600 ms budget fails
// with "Open failed." and leaves no port registered.
TEST_F(TwoAccessoryPrinters, ABluetoothConnectStillUnderWayGivesNoSessionAndTheOpenFails) {
    SilentPeer peer;
    std::atomic<int> connects{0};
    installed = std::make_shared<DeviceAccessoryManager>(
        std::vector<std::shared_ptr<DeviceAccessorySource>>{
            std::make_shared<BluetoothSerialAccessorySource>(silentPairedPrinter(peer, connects))},
        100ms);
    AccessoryBackend::install(installed);
    const auto list = installed->connectedAccessories();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(installed->openSession(list[0], EAAccessoryPortSettings::kProtocolString), nullptr);

    std::optional<Prelix10Error> error;
    try {
        auto raw = OrvoDeviceManager::exclusiveOpenPort(InterfaceType::bluetooth, "00:11:62:0B:0C:0D", 600);
        OrvoDeviceManager::releasePort(raw.get());
    } catch (const Prelix10Error& e) {
        error = e;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Open failed.");
    // The retries wait on the one connect rather than starting a new one each time.
    EXPECT_LE(connects.load(), 2);
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 0u);
}

// Three cases: with no environment value the maker's default name is used, an environment value
// replaces it, and the option replaces both.
TEST(BluetoothSerialAccessoryTest, TheManufacturerIsTheMakersUnlessTheEnvironmentOrTheOptionNamesAnother) {
    struct Case {
        const char* environment;
        std::optional<std::string> option;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, std::nullopt, EAAccessoryPortSettings::kManufacturerName},
        {"Other", std::nullopt, "Other"},
        {"Other", std::string("Third"), "Third"},
    };
    // setenv's last argument 1 overwrites an earlier value; the variable is unset after the loop
    // so later tests see the default.
    for (const auto& c : cases) {
        if (c.environment) {
            ::setenv("PRELIX10_BLUETOOTH_MANUFACTURER", c.environment, 1);
        } else {
            ::unsetenv("PRELIX10_BLUETOOTH_MANUFACTURER");
        }
        SystemAccessoryOptions options;
        options.bluetooth.manufacturer = c.option;
        options.bluetooth.pairedDevices = [] {
            return std::vector<PairedBluetoothDevice>{{"00:11:62:00:00:01",
                                                       "Rovan20",
                                                       true,
                                                       {"00001101-0000-1000-8000-00805f9b34fb"},
                                                       std::nullopt,
                                                       ""}};
        };
        auto manager = makeSystemAccessoryManager(AccessoryBackendChoice::bluetoothSerial, options);
        const auto list = manager->connectedAccessories();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->manufacturer(), c.expected);
    }
    ::unsetenv("PRELIX10_BLUETOOTH_MANUFACTURER");
}

// Two printers of one model on lp0 and lp1, told apart first by their ID serials and then, with no
// serial in either ID or in sysfs, by the bus paths 1-0 and 1-1.
TEST_F(TwoAccessoryPrinters, TwoPrintersOfOneModelOpenAtOnceAndEachPrintsItsOwnJob) {
    struct Case {
        std::string idA, idB;  // the device IDs' serial numbers; none: told apart by the bus path
        std::string openA, openB;
    };
    const Case cases[] = {
        {"SN:PROBE-1;", "SN:PROBE-2;", "PROBE-1", "PROBE-2"},
        {"", "", "1-0", "1-1"},
    };
    for (const auto& c : cases) {
        // Engines, devices, tree and manager are all new in each case, so nothing carries over
        // between cases.
        auto first = std::make_shared<VirtualPrinterEngine>(VirtualPrinterConfig{});
        auto second = std::make_shared<VirtualPrinterEngine>(VirtualPrinterConfig{});
        for (auto* e : {first.get(), second.get()})
            e->configure([](VirtualPrinterConfig& v) { v.automaticStatus = true; });
        auto deviceA = VirtualPrinterTerminal::pseudoTerminal(first);
        auto deviceB = VirtualPrinterTerminal::pseudoTerminal(second);
        FakeUsbTree usb;
        usb.plug(0, deviceA->hostPath(), "", 7, deviceId("MFG:Orvo;MDL:Rovan20;" + c.idA));
        usb.plug(1, deviceB->hostPath(), "", 8, deviceId("MFG:Orvo;MDL:Rovan20;" + c.idB));
        installed = std::make_shared<DeviceAccessoryManager>(
            std::vector<std::shared_ptr<DeviceAccessorySource>>{
                std::make_shared<UsbPrinterAccessorySource>(usb.options())},
            100ms);
        AccessoryBackend::install(installed);
        std::vector<std::string> names;
        for (const auto& accessory : installed->connectedAccessories())
            names.push_back(accessory->serialNumber());
        // Listed in plug order.
        EXPECT_EQ(names, (std::vector<std::string>{c.openA, c.openB}));

        std::vector<std::shared_ptr<PrinterPort>> ports;
        // Both ports are open together before either prints.
        for (const auto& serial : {c.openA, c.openB}) {
            auto raw = OrvoDeviceManager::exclusiveOpenPort(InterfaceType::usb, serial, 3000);
            ports.push_back(PrinterPortFactory::create(raw, OrvoPrinterEmulation::kestrin, false));
            ports.back()->initialize(2000);
        }
        const ByteBlock jobB = bytesFromHex("1B 40 42 0A");
        OrvoPrinterControl(ports[0], false, false, false).printLegacy(kJob, 5000);
        OrvoPrinterControl(ports[1], false, false, false).printLegacy(jobB, 5000);
        for (auto& port : ports) {
            port->close();
            OrvoDeviceManager::releasePort(&port->rawPort());
        }
        // Each capture must hold its own job and not the other's, so no byte crossed between the
        // printers.
        EXPECT_NE(captureWithoutTrailingStatus(*first).find(hex(kJob)), std::string::npos);
        EXPECT_EQ(captureWithoutTrailingStatus(*first).find(hex(jobB)), std::string::npos);
        EXPECT_NE(captureWithoutTrailingStatus(*second).find(hex(jobB)), std::string::npos);
        EXPECT_EQ(captureWithoutTrailingStatus(*second).find(hex(kJob)), std::string::npos);
        // The backend is uninstalled and the manager dropped before the next case builds a new
        // tree.
        AccessoryBackend::install(nullptr);
        installed.reset();
    }
}

// The Bluetooth printer's connect never completes, while a USB node with SN USB123 answers; the
// printer is created for Bluetooth, and its record also carries USB123 for the search to switch
// to.
TEST_F(TwoAccessoryPrinters, AutoSwitchFromASilentBluetoothPrinterOpensOnUsbWithinItsBudget) {
    engine->configure([](VirtualPrinterConfig& c) { c.automaticStatus = true; });
    auto device = VirtualPrinterTerminal::pseudoTerminal(engine);
    tree.plug(0, device->hostPath(), "", 7, deviceId("MFG:Orvo;MDL:Harlo586KKKH-1;SN:USB123;"));
    SilentPeer peer;
    std::atomic<int> connects{0};
    installed = std::make_shared<DeviceAccessoryManager>(
        std::vector<std::shared_ptr<DeviceAccessorySource>>{
            std::make_shared<BluetoothSerialAccessorySource>(silentPairedPrinter(peer, connects)),
            std::make_shared<UsbPrinterAccessorySource>(tree.options())},
        100ms);
    AccessoryBackend::install(installed);

    // Fields the record has no value for are filled with UNAVAILABLE.
    const std::string& na = OrvoConnectionIdentifier::UNAVAILABLE();
    PrinterInformationRecord record;
    record.model = OrvoPrinterModel::Ginor_6;
    record.emulation = OrvoPrinterEmulation::kestrin;
    record.connectionIdentifier =
        PrinterConnectionIdentifier{"00:11:62:0B:0C:0D", na, na, "0011620B0C0D", na, "USB123"};
    auto printer = OrvoPrinter::create(
        OrvoConnectionSettings(InterfaceType::bluetooth, "00:11:62:0B:0C:0D", true), record);
    // The open must finish well inside this 6000 ms timeout, as checked below.
    printer->setOpenTimeout(6000);
    std::mutex attemptsMutex;
    std::vector<InterfaceType> attempts;
    // Records each interface the search tries, under a mutex because attempts may be reported from
    // another thread.
    AutoSwitchInterfaceSearch::setAttemptObserver([&](const AutoSwitchAttempt& attempt) {
        std::lock_guard guard(attemptsMutex);
        attempts.push_back(attempt.interfaceType);
    });
    // On failure the ASSERT ends only the lambda, so the timing check below still runs.
    const auto took = durationOf([&] { ASSERT_NO_THROW(printer->open().get()); });
    EXPECT_LT(took, 6000ms);
    // At least one Bluetooth connect was started before the switch.
    EXPECT_GE(connects.load(), 1);
    // Cleared before the asserts, so an early return never leaves an observer that captures locals
    // by reference.
    AutoSwitchInterfaceSearch::setAttemptObserver(nullptr);
    ASSERT_GE(attempts.size(), 2u);
    EXPECT_EQ(attempts.front(), InterfaceType::bluetooth);
    EXPECT_EQ(attempts.back(), InterfaceType::usb);
    printer->close().get();

    // The Bluetooth attempt's identifications of the silent printer outlive it, each with ten seconds of its
    // own, one of them waiting for the other to let the printer go. Neither holds a thread the pool's bound
    // counts (a pool of one thread still runs new work), and once the manager is dropped its accessories are
    // gone and those identifications end at once: the pool runs new work with none of them counted.
    const Testing::ThreadLimit limit(1);
    // Queues one task and waits up to 3 s for it to run; true means the pool still took on new
    // work.
    auto runsNewWork = [] {
        auto ran = std::make_shared<Semaphore>();
        GlobalQueue::async([ran] { ran->signal(); });
        return ran->waitFor(3000ms);
    };
    EXPECT_TRUE(runsNewWork()) << "an identification waiting for its turn holds a worker of the pool";
    // Taken before the manager is dropped, so their isConnected can still be checked afterwards.
    const auto accessories = installed->connectedAccessories();
    AccessoryBackend::install(nullptr);
    installed.reset();
    // A library thread that was reading the backend as it was uninstalled may hold the manager a moment
    // longer: its accessories end when the last holder lets it go, within the bound.
    EXPECT_TRUE(eventually(
        [&] {
            return std::none_of(accessories.begin(), accessories.end(),
                                [](const auto& accessory) { return accessory->isConnected(); });
        },
        5000ms))
        << "an accessory of the dropped manager is still connected";
    EXPECT_TRUE(runsNewWork()) << "a worker of the pool is still busy with the dropped printer";
}

namespace {

// Runs the call with the effective user of an unprivileged process, which the kernel's exclusive terminal
// mode holds to; the saved root user lets it come back.
template <typename F>
void asUnprivileged(F&& call) {
    // seteuid changes only the effective user, so the second call can switch back. If the first
    // fails, the ASSERT returns from this function without running call.
    ASSERT_EQ(::seteuid(65534), 0);
    call();
    ASSERT_EQ(::seteuid(0), 0);
}

}  // namespace

// The bound terminal's own case, on that link alone.
class BoundTerminalTest : public DeviceAccessoryPrintTest {};
// This suite is instantiated on the Bluetooth terminal link alone.
INSTANTIATE_TEST_SUITE_P(Links, BoundTerminalTest, ::testing::Values(Link::bluetoothTerminal));

TEST_P(BoundTerminalTest, ABoundTerminalIsHeldExclusivelyAcrossProcesses) {
    // Switching to another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs to act as a second, unprivileged process";
    // Opens the terminal to all users, so the unprivileged open below can fail only through
    // exclusive mode, not through permissions.
    ASSERT_EQ(::chmod(device->hostPath().c_str(), 0666), 0);
    // Held by us: another process cannot open it.
    openPrinter();
    asUnprivileged([&] {
        const int fd = ::open(device->hostPath().c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
        EXPECT_LT(fd, 0);
        // EBUSY is what the kernel's exclusive terminal mode gives an opener that is not root.
        EXPECT_EQ(errno, EBUSY);
        if (fd >= 0) ::close(fd);
    });
    port->close();
    OrvoDeviceManager::releasePort(&port->rawPort());
    port.reset();

    // Held by another process (this descriptor stands for it): the open says so at once.
    const int other = ::open(device->hostPath().c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    std::optional<Prelix10Error> error;
    std::chrono::milliseconds took{};
    asUnprivileged([&] {
        took = durationOf([&] {
            try {
                // Opening as the unprivileged user makes the exclusive mode apply; the open must
                // fail fast with the in-use message and leave nothing registered.
                auto raw = OrvoDeviceManager::exclusiveOpenPort(interface(), identifier(), 3000);
                OrvoDeviceManager::releasePort(raw.get());
            } catch (const Prelix10Error& e) {
                error = e;
            }
        });
    });
    ::close(other);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "The device is in use by another process.");
    EXPECT_LT(took, 2000ms);
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 0u);
}
