/*
 * Drives the Bluetooth and USB accessory discovery managers against simulated accessories added
 * through the fixture. It checks which accessories get reported, when one must be opened to learn
 * its link, and how lookups by identifier behave under timeouts, races and a full thread pool.
 * Recorder and LookupAnswer collect delegate and callback results under a mutex and let the test
 * thread wait on a condition variable. onePass runs a manager once over what is connected and
 * waits for both the finish report and the end of operation, so later runs on the same manager
 * start clean.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "prelix10/core/OrvoConnectionSettings.hpp"
#include "prelix10/discovery/BluetoothOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/USBOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/LoopbackLan.hpp"
#include "support/PoolLimits.hpp"
#include "transport/AccessoryFixture.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// Keeps every printer found and counts finishes. Each callback notifies while holding the mutex,
// so waitFor re-checks its condition without missing a change.
class Recorder : public OrvoDeviceDiscoveryManagerDelegate {
  public:
    void managerDidFindPrinter(OrvoDeviceDiscoveryManager&, std::shared_ptr<OrvoPrinter> printer) override {
        std::lock_guard guard(mutex);
        printers.push_back(std::move(printer));
        changed.notify_all();
    }
    void managerDidFinishDiscovery(OrvoDeviceDiscoveryManager&) override {
        std::lock_guard guard(mutex);
        ++finishes;
        changed.notify_all();
    }
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock lock(mutex);
        // The condition runs with the mutex held, so it may read printers and finishes directly.
        // Returns false if the limit passes first.
        return changed.wait_for(lock, limit, condition);
    }
    std::vector<std::string> identifiers() {
        std::lock_guard guard(mutex);
        std::vector<std::string> out;
        // Identifiers come from each printer's connection settings, in report order, with
        // duplicates kept.
        for (const auto& p : printers) out.push_back(p->connectionSettings().identifier());
        return out;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    int finishes = 0;
};

// With no code, the connected interface stays unset, which the mapping test turns into an unknown
// interface type.
SimulatedAccessoryConfig accessory(std::string name, std::string model, std::string serial,
                                   std::optional<int> code = std::nullopt) {
    SimulatedAccessoryConfig config;
    config.name = std::move(name);
    config.modelNumber = std::move(model);
    config.serialNumber = std::move(serial);
    config.connectedInterface = code;
    return config;
}

// Model numbers of the table: one that attaches only by Bluetooth, one only by USB, two either way (the
// second switches interfaces and falls back to nothing, the first falls back to Bluetooth).
constexpr const char* kBluetoothOnly = "Harlo586KKKJK-1";
constexpr const char* kUsbOnly = "Harlo586KKKH-1";
constexpr const char* kEitherWay = "Telva71-1";
constexpr const char* kEitherWayFallsBackToBluetooth = "Rovan10-1";

class AccessoryDiscovery : public AccessoryFixture {
  protected:
    void SetUp() override {
        AccessoryFixture::SetUp();
        // The identification cache is static and shared by all managers. Clearing it keeps what an
        // earlier test learnt from skipping a session this test expects.
        EAAccessoryOrvoDeviceDiscoveryManager::clearIdentificationCache();
    }
    // One pass of a manager over what is connected now; the identifiers it reported.
    std::vector<std::string> onePass(const std::shared_ptr<EAAccessoryOrvoDeviceDiscoveryManager>& manager) {
        auto recorder = std::make_shared<Recorder>();
        manager->setDelegate(recorder);
        // Listing once ends the run after the accessories present now, so finishes reaches 1. The
        // flag is reset afterwards because tests reuse the same manager for continuous runs.
        manager->setListConnectedAccessoriesOneTime(true);
        manager->startDiscovery();
        EXPECT_TRUE(recorder->waitFor([&] { return recorder->finishes == 1; }));
        // The end is reported just before the run lets go of the manager.
        EXPECT_TRUE(eventually([&] { return !manager->isOperating(); }));
        manager->setListConnectedAccessoriesOneTime(false);
        return recorder->identifiers();
    }
    std::shared_ptr<BluetoothOrvoDeviceDiscoveryManager> bluetooth =
        std::make_shared<BluetoothOrvoDeviceDiscoveryManager>();
    std::shared_ptr<USBOrvoDeviceDiscoveryManager> usb = std::make_shared<USBOrvoDeviceDiscoveryManager>();
};

}  // namespace

// Two of the four accessories are filtered out: one by a different manufacturer, and one whose
// protocol strings lack the printer protocol. The first kept one has an empty serial number, so
// its name becomes its identifier; the second is identified by its serial number.
TEST_F(AccessoryDiscovery, KeepsTheMakersPrinterAccessoriesNamedBySerialNumberOrName) {
    auto named = accessory("Named-1", kBluetoothOnly, "");
    named.manufacturer = "oRvO";  // letter case does not matter
    addPrinter(named);
    addPrinter(accessory("Serial-1", kBluetoothOnly, "SER-0001"));
    auto stranger = accessory("Other", kBluetoothOnly, "X1");
    stranger.manufacturer = "Someone";
    addPrinter(stranger);
    auto mute = accessory("Mute", kBluetoothOnly, "X2");
    mute.protocolStrings = std::vector<std::string>{"com.orvo.other"};
    addPrinter(mute);

    EXPECT_EQ(EAAccessoryOrvoDeviceDiscoveryManager::listConnectedAccessories().size(), 2u);
    auto found = onePass(bluetooth);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Named-1", "SER-0001"}));
    // A second, continuous run on the same manager hands out printer objects to inspect; it waits
    // for both finds before stopping.
    auto recorder = std::make_shared<Recorder>();
    bluetooth->setDelegate(recorder);
    bluetooth->startDiscovery();
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->printers.size() == 2; }));
    const auto printer = recorder->printers.front();
    bluetooth->stopDiscovery();
    EXPECT_EQ(printer->connectionSettings().interfaceType(), InterfaceType::bluetooth);
    EXPECT_TRUE(printer->connectionSettings().autoSwitchInterface());
    EXPECT_EQ(printer->informationRecord()->model, OrvoPrinterModel::harlo599KKKJK);
    // Being reported does not open the printer.
    EXPECT_FALSE(printer->isOpened());
}

// The USB-only model appears only on the USB pass, and the unknown model only on the Bluetooth
// pass. A model of one interface needs no session, so neither is opened.
TEST_F(AccessoryDiscovery, AModelOfOneInterfaceIsReportedByItsManagerWithoutBeingOpened) {
    auto usbOnly = addPrinter(accessory("U", kUsbOnly, "U-1"));
    auto unknown = addPrinter(accessory("Q", "NoSuchModel", "Q-1"));
    EXPECT_EQ(onePass(usb), std::vector<std::string>{"U-1"});
    EXPECT_EQ(onePass(bluetooth), std::vector<std::string>{"Q-1"});  // an unknown model counts as Bluetooth
    EXPECT_EQ(usbOnly->sessionRequests(), 0u);
    EXPECT_EQ(unknown->sessionRequests(), 0u);
}

// Each row gives the interface code the accessory reports and which manager should list it. A
// model that attaches either way is opened so that its status can be read. The last column counts
// status reads over both passes: 2 where the first answer was not kept, 1 where it was cached for
// the second manager.
TEST_F(AccessoryDiscovery, AModelOfBothInterfacesIsOpenedOnceAndItsStatusTellsTheLink) {
    struct Case {
        const char* model;
        int code;
        bool bluetooth, usb;
        std::size_t statusRequests;
    } cases[] = {
        {kEitherWay, 18, true, false, 1},
        {kEitherWay, 5, false, true, 1},
        {kEitherWay, 2, true, false, 1},
        {kEitherWay, 26, false, false, 2},  // LAN: the fallback, none, is no answer to keep
        {kEitherWayFallsBackToBluetooth, 26, true, false, 1},  // LAN: the fallback Bluetooth
    };
    for (const auto& c : cases) {
        EAAccessoryOrvoDeviceDiscoveryManager::clearIdentificationCache();
        // A fresh engine per row, so its status request count starts at zero.
        auto behind = std::make_shared<VirtualPrinterEngine>(engine->config());
        auto device = addPrinter(accessory("Both", c.model, "B-1", c.code), behind);
        EXPECT_EQ(onePass(bluetooth).size(), c.bluetooth ? 1u : 0u) << c.model << " " << c.code;
        EXPECT_EQ(onePass(usb).size(), c.usb ? 1u : 0u) << c.model << " " << c.code;
        // A type found is kept for the connection: the second manager does not ask again.
        EXPECT_EQ(behind->statusRequestCount(), c.statusRequests) << c.model << " " << c.code;
        // No open sessions after both passes: the identification closed what it opened.
        EXPECT_EQ(device->openSessions(), 0u);
        // Removing the accessory leaves the next row's accessory, with the same serial number, the
        // only one connected.
        manager->removeAccessory(device);
    }
}

// The information text gives Bluetooth and LAN addresses with colons and a USB serial number. The
// reported identifiers drop the colons, keep the USB serial number, and mark Bluetooth LE
// unavailable, since the text has no entry for it.
TEST_F(AccessoryDiscovery, APrinterThatSwitchesInterfacesCarriesTheIdentifiersItReports) {
    engine->configure([](VirtualPrinterConfig& c) {
        c.informationText = "BtAdS=00:11:62:0B:0C:0D,LaNmA=00:11:62:AA:BB:CC,UsSrN=USB123,PrSrN=P1";
    });
    auto device = addPrinter(accessory("Both", kEitherWay, "B-1", 18));
    auto recorder = std::make_shared<Recorder>();
    bluetooth->setDelegate(recorder);
    bluetooth->setListConnectedAccessoriesOneTime(true);
    bluetooth->startDiscovery();
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->finishes == 1 && recorder->printers.size() == 1; }));
    const auto ids = recorder->printers.front()->informationRecord()->connectionIdentifier;
    EXPECT_EQ(ids.bluetoothAddress, "0011620B0C0D");
    EXPECT_EQ(ids.usbSerialNumber, "USB123");
    EXPECT_EQ(ids.bluetoothLeAddress, OrvoConnectionIdentifier::UNAVAILABLE());
    // Found by the identifiers the printer reported.
    EXPECT_EQ(bluetooth->findDevice("USB123", 2000)->connectionSettings().identifier(), "B-1");
    EXPECT_EQ(device->sessionsGiven(), 1u);  // type and identifiers both came from the one session
}

// The table checks end values of the connected-interface codes: 0 and 15 give USB, 16 and 19
// Bluetooth, 20 and 23 Bluetooth LE, 24 and 31 LAN. Codes 2 and 3 also map, while an absent code,
// 32 and -1 give unknown.
TEST(AccessoryInterfaceCode, MapsToAnInterfaceType) {
    const std::pair<std::optional<std::int64_t>, InterfaceType> table[] = {
        {std::nullopt, InterfaceType::unknown},
        {2, InterfaceType::bluetooth},
        {3, InterfaceType::bluetoothLE},
        {0, InterfaceType::usb},
        {15, InterfaceType::usb},
        {16, InterfaceType::bluetooth},
        {19, InterfaceType::bluetooth},
        {20, InterfaceType::bluetoothLE},
        {23, InterfaceType::bluetoothLE},
        {24, InterfaceType::lan},
        {31, InterfaceType::lan},
        {32, InterfaceType::unknown},
        {-1, InterfaceType::unknown},
    };
    for (const auto& [code, type] : table) {
        EXPECT_EQ(EAAccessoryOrvoDeviceDiscoveryManager::interfaceTypeOfConnectedInterface(code), type)
            << (code ? std::to_string(*code) : "absent");
    }
}

// A lookup accepts a lower-case Bluetooth address with colons and matches the accessory whose
// serial number is that address in upper case without colons. A name also matches, and the answer
// carries the accessory's serial number as its identifier.
TEST_F(AccessoryDiscovery, LooksAccessoriesUpByIdentifierWithinTheTimeout) {
    addPrinter(accessory("Wexal-1", kBluetoothOnly, "001162AABBCC"));
    addPrinter(accessory("Wexal-2", kBluetoothOnly, "S-2"));
    EXPECT_EQ(bluetooth->findDevice("00:11:62:aa:bb:cc", 2000)->connectionSettings().identifier(),
              "001162AABBCC");
    EXPECT_EQ(bluetooth->findDevice("Wexal-2", 2000)->connectionSettings().identifier(), "S-2");
    EXPECT_TRUE(bluetooth->findDevice(OrvoConnectionSettings::FIRST_FOUND_DEVICE(), 2000));
    std::optional<Prelix10Error> error;
    // The USB manager never lists a Bluetooth-only model, so the lookup runs its whole 300 ms and
    // fails with not found. The bounds allow a little early wake-up but far less than 2000 ms.
    const auto took = durationOf([&] { error = errorOf([&] { usb->findDevice("Wexal-2", 300); }); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::notFound);
    EXPECT_EQ(error->message(), "Device not found.");
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 2000ms);
}

// Eight accessories match a first-found lookup at once. In each of 20 rounds the callback is
// watched for 30 ms after its first call and must have run only once.
TEST_F(AccessoryDiscovery, ALookupAnswersOnceWhenTwoAccessoriesMatchAtTheSameMoment) {
    for (int i = 0; i < 8; ++i) {
        addPrinter(accessory("Twin-" + std::to_string(i), kBluetoothOnly, "T-" + std::to_string(i)));
    }
    for (int round = 0; round < 20; ++round) {
        // The counter is shared, so a callback that comes after the round ends still has somewhere
        // to count.
        auto calls = std::make_shared<std::atomic<int>>(0);
        bluetooth->findDevice(
            OrvoConnectionSettings::FIRST_FOUND_DEVICE(), 300,
            [calls](std::shared_ptr<OrvoPrinter>, std::optional<Prelix10Error>) { ++*calls; });
        ASSERT_TRUE(eventually([&] { return calls->load() > 0; }));
        std::this_thread::sleep_for(30ms);  // past the run's end and every identification
        EXPECT_EQ(calls->load(), 1) << round;
    }
}

// The either-way accessory gives no input stream, so its identification fails. The pass must still
// finish and report the Bluetooth-only accessory.
TEST_F(AccessoryDiscovery, APassEndsEvenWhenAnIdentificationFails) {
    auto refusing = addPrinter(accessory("Both", kEitherWay, "B-1", 18));
    SimulatedAccessoryFaults faults;
    faults.missingInputStream = true;
    refusing->setFaults(faults);
    addPrinter(accessory("Ok", kBluetoothOnly, "OK-1"));
    EXPECT_EQ(onePass(bluetooth), std::vector<std::string>{"OK-1"});
    // At least one session request shows identification was tried before it failed.
    EXPECT_GT(refusing->sessionRequests(), 0u);
    // Not cached: once the accessory lets itself be opened, the next pass identifies it.
    refusing->setFaults({});
    EXPECT_EQ(onePass(bluetooth).size(), 2u);
}

// After both accessories reconnect, only the one without a serial number is reported again, giving
// NoSerial twice. The one with a serial number is taken as the printer already reported.
TEST_F(AccessoryDiscovery, AnAccessoryThatReconnectsIsAStillDuplicateWhenItHasASerialNumber) {
    auto withSerial = addPrinter(accessory("WithSerial", kBluetoothOnly, "SER-1"));
    auto withoutSerial = addPrinter(accessory("NoSerial", kBluetoothOnly, ""));
    auto recorder = std::make_shared<Recorder>();
    bluetooth->setDelegate(recorder);
    bluetooth->startDiscovery();
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->printers.size() == 2; }));
    manager->reconnectAccessory(withSerial);
    manager->reconnectAccessory(withoutSerial);
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->printers.size() == 3; }));
    // Leaves time for a duplicate report of SER-1 to arrive, if there were one, before the run
    // stops.
    std::this_thread::sleep_for(200ms);
    bluetooth->stopDiscovery();
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->finishes == 1; }));
    auto ids = recorder->identifiers();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"NoSerial", "NoSerial", "SER-1"}));
}

// The application holds its own open connection to the either-way accessory. While it is held,
// discovery must not open a second session: no printer is reported for 400 ms and the session
// count does not move. After the application closes, discovery identifies the accessory and
// reports it.
TEST_F(AccessoryDiscovery, TheApplicationsOpenConnectionDelaysIdentificationAndIsNotDisturbed) {
    engine->configure(
        [](VirtualPrinterConfig& c) { c.informationText = "BtAdS=00:11:62:0B:0C:0D,UsSrN=USB123"; });
    auto device = addPrinter(accessory("Both", kEitherWay, "B-1", 18));
    auto held = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::bluetooth, "B-1", false));
    ASSERT_NO_THROW(held->open().get());
    // The open left what it learnt in the identification cache; forget it, so the discovery has to ask.
    EAAccessoryOrvoDeviceDiscoveryManager::clearIdentificationCache();
    const auto sessions = device->sessionsGiven();

    auto recorder = std::make_shared<Recorder>();
    bluetooth->setDelegate(recorder);
    bluetooth->startDiscovery();
    EXPECT_FALSE(recorder->waitFor([&] { return !recorder->printers.empty(); }, 400ms));
    EXPECT_EQ(device->sessionsGiven(), sessions);  // not opened beside the application
    // The held connection still answers, so the waiting discovery did not disturb it.
    EXPECT_NO_THROW(held->getStatus().get());
    held->close().get();
    EXPECT_TRUE(recorder->waitFor([&] { return recorder->printers.size() == 1; }));
    bluetooth->stopDiscovery();
    EXPECT_TRUE(recorder->waitFor([&] { return recorder->finishes == 1; }));
}

// Releasing the last reference to a manager that runs with no time limit must end its run.
TEST_F(AccessoryDiscovery, DroppingTheManagerStopsItsRun) {
    auto dropped = std::make_shared<BluetoothOrvoDeviceDiscoveryManager>();
    auto recorder = std::make_shared<Recorder>();
    dropped->setDelegate(recorder);
    dropped->startDiscovery();  // no time limit
    std::this_thread::sleep_for(50ms);
    dropped.reset();
    std::this_thread::sleep_for(50ms);
    // A new accessory that would have to be opened to be identified is never touched.
    auto late = addPrinter(accessory("Late", kEitherWay, "L-1", 18));
    std::this_thread::sleep_for(300ms);
    // No session request after 300 ms shows the dropped run no longer looks at new accessories.
    EXPECT_EQ(late->sessionRequests(), 0u);
}

TEST_F(AccessoryDiscovery, ProcessExitsWhileADiscoveryRuns) {
    // The threadsafe style runs the death-test body in a fresh child process, which this test
    // needs because discovery threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child, a discovery is left stalled inside an identification while std::exit runs,
    // with the manager held in a static so it is still alive at exit. The child must exit with
    // code 0. Code 3 marks a setup that never reached the stall, and the alarm ends the child if
    // exit hangs.
    EXPECT_EXIT(
        {
            // An identification that stalls: the device takes the session but never answers its status.
            auto silent = SimulatedAccessory::make(accessory("Both", kEitherWay, "B-1"));
            manager->addAccessory(silent);
            static std::shared_ptr<BluetoothOrvoDeviceDiscoveryManager> held;
            held = std::make_shared<BluetoothOrvoDeviceDiscoveryManager>();
            held->startDiscovery();
            if (!eventually([&] { return silent->sessionsGiven() > 0; })) std::_Exit(3);
            ::alarm(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The factory returns a plain manager for a single type, or for a list that repeats one value. For
// mixed types it returns a composite with duplicates dropped, in first-seen order.
TEST_F(AccessoryDiscovery, TheFactoryMakesTheAccessoryManagersAndTheCompositeJoinsThemWithLan) {
    VirtualPrinterDiscovery responder(std::vector<DiscoveryIdentity>{DiscoveryIdentity{}});
    // Routes LAN discovery to the virtual responder's port, so the composite's LAN manager finds
    // the responder's printer.
    LoopbackLan lan(9, 9, responder.port());
    EXPECT_TRUE(std::dynamic_pointer_cast<USBOrvoDeviceDiscoveryManager>(
        OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::usb)));
    EXPECT_TRUE(std::dynamic_pointer_cast<BluetoothOrvoDeviceDiscoveryManager>(
        OrvoDeviceDiscoveryManagerFactory::create(std::vector<int>{2, 2})));
    auto composite = std::dynamic_pointer_cast<MultipleOrvoDeviceDiscoveryManager>(
        OrvoDeviceDiscoveryManagerFactory::create(std::vector<InterfaceType>{
            InterfaceType::bluetooth, InterfaceType::usb, InterfaceType::bluetooth, InterfaceType::lan}));
    ASSERT_TRUE(composite);
    ASSERT_EQ(composite->managers().size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<BluetoothOrvoDeviceDiscoveryManager>(composite->managers()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<USBOrvoDeviceDiscoveryManager>(composite->managers()[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<LANOrvoDeviceDiscoveryManager>(composite->managers()[2]));

    addPrinter(accessory("B", kBluetoothOnly, "B-1"));
    addPrinter(accessory("U", kUsbOnly, "U-1"));
    auto recorder = std::make_shared<Recorder>();
    composite->setDelegate(recorder);
    // Over 1200 ms the LAN responder answers more than once, so the composite must merge its
    // repeated reports.
    composite->setDiscoveryTime(1200);
    composite->startDiscovery();
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->finishes == 1; }));
    auto ids = recorder->identifiers();
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), 3u);  // each printer once, though the LAN printer answers every half second
    // Sorted order: the LAN printer's identifier first, then the Bluetooth and USB serial numbers.
    EXPECT_EQ(ids[0], "001162AABBCC");
    EXPECT_EQ(ids[1], "B-1");
    EXPECT_EQ(ids[2], "U-1");
}

namespace {

// One lookup's answer, handed over from whichever thread gives it.
struct LookupAnswer {
    std::mutex mutex;
    std::condition_variable given;
    std::optional<std::string> identifier;
    std::optional<Prelix10Error> error;
    bool done = false;

    // Stores the found printer's identifier, if there is a printer, and the error, then marks the
    // answer done and wakes waiters.
    void give(const std::shared_ptr<OrvoPrinter>& printer, std::optional<Prelix10Error> failure) {
        std::lock_guard guard(mutex);
        if (printer) identifier = printer->connectionSettings().identifier();
        error = std::move(failure);
        done = true;
        given.notify_all();
    }
    // True once give has run, false if the limit passes first.
    bool waitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return given.wait_for(lock, limit, [&] { return done; });
    }
};

}  // namespace

// Lookups waited for on the pool's own threads (as an open does), as many as the pool's bound: each lookup
// runs on the pool too, and finds its accessory. (The waits held every thread, and the lookups never ran.)
TEST_F(AccessoryDiscovery, LookupsWaitedForOnEveryThreadOfAFullPoolStillRun) {
    addPrinter(accessory("Wexal-1", kBluetoothOnly, "S-1"));
    constexpr std::size_t kLimit = 2;
    // Bounds the global pool at two threads for the scope of the test.
    const ThreadLimit limit(kLimit);
    std::vector<std::shared_ptr<LookupAnswer>> answers;
    for (std::size_t i = 0; i < kLimit; ++i) {
        auto answer = std::make_shared<LookupAnswer>();
        answers.push_back(answer);
        // Each block takes a pool thread and waits there synchronously on findDevice. Both threads
        // are then blocked, and the lookups' own work still has to run.
        GlobalQueue::async([answer] {
            auto manager = std::make_shared<BluetoothOrvoDeviceDiscoveryManager>();
            try {
                answer->give(manager->findDevice("S-1", 3000), std::nullopt);
            } catch (const Prelix10Error& error) {
                answer->give(nullptr, error);
            }
        });
    }
    for (const auto& answer : answers) {
        // 15 s is far beyond the 3 s lookup timeout, so failing here means a lookup never answered
        // at all.
        ASSERT_TRUE(answer->waitFor(15s));
        std::lock_guard guard(answer->mutex);
        // The message is streamed only when the expectation fails, that is, only when an error is
        // present.
        EXPECT_FALSE(answer->error) << answer->error->description();
        EXPECT_EQ(answer->identifier, "S-1");
    }
}

// A lookup whose run waits for a thread past its timeout (every thread of the pool is busy) still looks, and
// finds the accessory once a thread comes free. (Its time ran from the call, and it ended "Device not
// found." without having looked.)
TEST_F(AccessoryDiscovery, ALookupThatWaitedForAThreadStillLooksBeforeItEnds) {
    addPrinter(accessory("Wexal-1", kBluetoothOnly, "S-1"));
    constexpr std::size_t kLimit = 2;
    const ThreadLimit limit(kLimit);
    // Items that keep the pool's threads busy until released.
    PoolHold hold(kLimit);
    // Checked only after release, so a failed check cannot return while the pool is still held.
    const bool allHeld = hold.waitUntilHeld();
    auto answer = std::make_shared<LookupAnswer>();
    bluetooth->findDevice("S-1", 100,
                          [answer](std::shared_ptr<OrvoPrinter> printer, std::optional<Prelix10Error> error) {
                              answer->give(printer, std::move(error));
                          });
    // Five times the lookup's timeout: no answer while the lookup could not look.
    const bool answeredWhileBusy = answer->waitFor(500ms);
    // The pool is released before any assertion, so even an early return frees it.
    hold.release();
    ASSERT_TRUE(allHeld);
    EXPECT_FALSE(answeredWhileBusy);
    // Once threads are free, the lookup must still look and find S-1, though its 100 ms timeout
    // passed long ago.
    ASSERT_TRUE(answer->waitFor(10s));
    std::lock_guard guard(answer->mutex);
    EXPECT_FALSE(answer->error) << answer->error->description();
    EXPECT_EQ(answer->identifier, "S-1");
}
