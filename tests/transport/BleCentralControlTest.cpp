/*
 * Tests the shared CentralManagerControl and PeripheralControl against the simulated Bluetooth LE
 * backend of BleFixture. They check that waits sleep rather than spin, and that a timed-out
 * connect, notification switch or write answers exactly once. A late answer must never reach the
 * next operation, and a state report from a replaced central must not end a connect on the new
 * one. A later scanner is told at once of what a running scan has seen, and the radio scan stops
 * only with the last scanner. The connected helper must run before any test that uses the stored
 * service and characteristics.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "prelix10/transport/BLEService.hpp"
#include "prelix10/transport/CentralManagerControlTesting.hpp"
#include "prelix10/transport/PeripheralControl.hpp"
#include "support/Eventually.hpp"
#include "transport/BleFixture.hpp"

namespace Prelix10::Testing {
namespace {

using namespace std::chrono_literals;

// Returns this thread's processor time in milliseconds, e.g. 1 s plus 500000 ns gives 1000.5. Only
// time spent running counts, which lets a test tell a sleeping wait from a spinning one.
double threadCpuMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

class BleCentralControlTest : public BleFixture {
  protected:
    // A peripheral connected through the shared control, and a control of its own.
    std::shared_ptr<PeripheralControl> connected(const std::shared_ptr<SimulatedBlePeripheral>& peripheral) {
        // The promise is held by a shared pointer so the callback keeps it alive, and get() below
        // blocks until the connect reports.
        auto done = std::make_shared<std::promise<std::optional<Prelix10Error>>>();
        CentralManagerControl::shared().connect(
            peripheral, std::nullopt, 2000, [done](std::optional<Prelix10Error> e) { done->set_value(e); });
        EXPECT_FALSE(done->get_future().get().has_value());
        auto control = PeripheralControl::make(peripheral);
        auto services = std::make_shared<std::promise<std::optional<PeripheralControl::ControlError>>>();
        control->discoverServices(std::nullopt, 2000, [services](auto e) { services->set_value(e); });
        EXPECT_FALSE(services->get_future().get().has_value());
        // The first discovered service is the one searched for the print service's write and
        // notify characteristics; a characteristic that is not found leaves its field unset.
        service = peripheral->services()->front();
        control->discoverCharacteristics(std::nullopt, service, 2000);
        const auto characteristics = service->characteristics();
        for (const auto& c : *characteristics) {
            if (c->uuid() == BLEServices::writeCharacteristicUuid(BLEService::printService))
                writeCharacteristic = c;
            if (c->uuid() == BLEServices::notifyCharacteristicUuid(BLEService::printService))
                notifyCharacteristic = c;
        }
        return control;
    }
    // Set by connected and used by the tests that write or switch notifications on that
    // peripheral.
    std::shared_ptr<BleService> service;
    std::shared_ptr<BleCharacteristic> writeCharacteristic;
    std::shared_ptr<BleCharacteristic> notifyCharacteristic;
};

TEST_F(BleCentralControlTest, WaitForStateSleepsUntilTheStateIsKnown) {
    auto& control = CentralManagerControl::shared();
    // Baseline: the fixture's central starts powered on, so the wait returns that state straight
    // away.
    EXPECT_EQ(control.waitForState(2000), BleManagerState::poweredOn);

    // Unknown throughout: unknown after the whole timeout, with the thread asleep, not spinning.
    central->setState(BleManagerState::unknown);
    // Processor time is read around the wait: under 60 ms spent in a 300 ms wait shows the thread
    // slept.
    const double cpuBefore = threadCpuMilliseconds();
    BleManagerState state{};
    const auto waited = elapsedDuring([&] { state = control.waitForState(300); });
    const double cpu = threadCpuMilliseconds() - cpuBefore;
    EXPECT_EQ(state, BleManagerState::unknown);
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(cpu, 60.0) << "the wait used " << cpu << " ms of processor time in " << waited.count() << " ms";

    // A state reported later ends the wait then.
    std::thread later([&] {
        // The delay lets waitForState start waiting before the new state is reported.
        std::this_thread::sleep_for(50ms);
        central->setState(BleManagerState::poweredOff);
    });
    const auto early = elapsedDuring([&] { state = control.waitForState(2000); });
    later.join();
    EXPECT_EQ(state, BleManagerState::poweredOff);
    // Far below the 2000 ms budget, so the wait ended because the state arrived, not because it
    // timed out.
    EXPECT_LT(early, 1000ms);
}

TEST_F(BleCentralControlTest, ConnectTimesOutOnceAndDropsTheLateAnswer) {
    struct Case {
        const char* name;
        SimulatedBleFaults faults;
    };
    SimulatedBleFaults never;
    never.neverConnect = true;
    SimulatedBleFaults late;
    late.connectDelay = 1000ms;
    for (const auto& c : {Case{"never", never}, Case{"late", late}}) {
        SCOPED_TRACE(c.name);
        SimulatedBlePeripheralConfig config;
        // "never" gives address ending 01 and "late" gives 02, so the two peripherals stay
        // distinct.
        config.address = std::string("00:11:62:00:00:0") + (c.name[0] == 'n' ? "1" : "2");
        auto peripheral = addPrinter(config, c.faults);
        // Every callback is counted, but only the first sets the promise, since setting it a
        // second time would throw.
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto first = std::make_shared<std::promise<std::optional<Prelix10Error>>>();
        const auto waited = elapsedDuring([&] {
            CentralManagerControl::shared().connect(peripheral, std::nullopt, 100,
                                                    [calls, first](std::optional<Prelix10Error> e) {
                                                        if (calls->fetch_add(1) == 0) first->set_value(e);
                                                    });
            const auto error = first->get_future().get();
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->message(), "Open failed.");
            EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication);
        });
        EXPECT_GE(waited, 100ms);
        EXPECT_LT(waited, 1000ms);  // not held until the late answer
        // The late answer (if any) given, and every connect the control holds ended: none called back again.
        ASSERT_TRUE(central->waitForRadio(5000ms)) << "the radio never gave its late answer";
        EXPECT_TRUE(eventually([] { return CentralManagerControl::shared().pendingConnectCount() == 0; }));
        EXPECT_EQ(calls->load(), 1);
    }
}

// Holds a state event on its way until the test lets it go (bounded).
struct HeldStateEvent {
    // The hook is handed a plain static function, so the state it shares with the test is static
    // too.
    static inline std::mutex mutex;
    static inline std::condition_variable condition;
    static inline bool arrived = false;
    static inline bool released = false;
    // A test starts with no event held, whichever ran before it (repeated tests included).
    static void reset() {
        std::lock_guard lock(mutex);
        arrived = false;
        released = false;
    }
    static void hold() {
        std::unique_lock lock(mutex);
        arrived = true;
        condition.notify_all();
        // The wait is bounded so a test that never releases the event cannot hang the run.
        condition.wait_for(lock, 10s, [] { return released; });
    }
};

// The replaced central reports its adapter off just as the next one is attached and a connect starts on it:
// the event of the old central ends nothing of the new one's.
TEST_F(BleCentralControlTest, AnAdapterOffReportOfAReplacedCentralNeverEndsTheNextCentralsConnect) {
    auto& control = CentralManagerControl::shared();
    ASSERT_EQ(control.waitForState(2000), BleManagerState::poweredOn);
    HeldStateEvent::reset();
    CentralManagerControlTesting::setBeforeStateRefusalHook(&HeldStateEvent::hold);
    // The destructor releases the held event and removes the hook even when an ASSERT ends the
    // test early.
    struct Unhook {
        ~Unhook() {
            {
                std::lock_guard lock(HeldStateEvent::mutex);
                HeldStateEvent::released = true;
                HeldStateEvent::condition.notify_all();
            }
            CentralManagerControlTesting::setBeforeStateRefusalHook(nullptr);
        }
    } unhook;
    const auto old = central;
    // Powering the old central off raises its state event, which the hook holds before any refusal
    // is applied.
    old->setState(BleManagerState::poweredOff);
    {
        std::unique_lock lock(HeldStateEvent::mutex);
        ASSERT_TRUE(HeldStateEvent::condition.wait_for(lock, 10s, [] { return HeldStateEvent::arrived; }))
            << "the old central's report never came";
    }

    // The new central is installed while the old central's event is still held.
    central = SimulatedBleCentral::make();
    BleBackend::install(central);
    SimulatedBleFaults late;
    // The 100 ms connect delay keeps the connect pending when the old event is released.
    late.connectDelay = 100ms;
    auto peripheral = addPrinter({}, late);
    auto done = std::make_shared<std::promise<std::optional<Prelix10Error>>>();
    control.connect(peripheral, std::nullopt, 5000,
                    [done](std::optional<Prelix10Error> e) { done->set_value(std::move(e)); });
    {
        // Releasing only after the connect has started makes the old report land while the new
        // connect is pending.
        std::lock_guard lock(HeldStateEvent::mutex);
        HeldStateEvent::released = true;
        HeldStateEvent::condition.notify_all();
    }
    auto result = done->get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready) << "the connect never ended";
    const auto error = result.get();
    // Success shows the old central's report ended nothing on the new central.
    EXPECT_FALSE(error.has_value()) << error->description();
}

TEST_F(BleCentralControlTest, LaterScannerHearsWhatTheRunningScanSawAndTheScanEndsWithTheLast) {
    SimulatedBlePeripheralConfig config;
    config.address = "00:11:62:00:00:10";
    addPrinter(config);
    auto& control = CentralManagerControl::shared();
    int scannerA = 0;
    int scannerB = 0;
    std::atomic<int> seenByA{0};
    // Each scanner is identified by the address of a local int.
    control.startScan(&scannerA, [&](auto&, auto&, int) { ++seenByA; });
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (seenByA.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    ASSERT_GT(seenByA.load(), 0);

    // B is told at once, on this thread, of what the scan has seen.
    int seenByBAtOnce = 0;
    const std::thread::id me = std::this_thread::get_id();
    control.startScan(&scannerB, [&](auto&, auto&, int) {
        if (std::this_thread::get_id() == me) ++seenByBAtOnce;
    });
    EXPECT_GT(seenByBAtOnce, 0);
    // The second scanner joins the running radio scan instead of starting another.
    EXPECT_EQ(central->scanStarts(), 1u);

    // Scanner B still listens, so the radio keeps scanning until B stops too.
    control.stopScan(&scannerA);
    EXPECT_TRUE(central->isScanning());
    control.stopScan(&scannerB);
    EXPECT_FALSE(central->isScanning());
    EXPECT_EQ(control.scannerCount(), 0u);
}

TEST_F(BleCentralControlTest, LaterScannerHearsEachPeripheralOnceWithItsLatestAdvertisement) {
    SimulatedBlePeripheralConfig config;
    config.address = "00:11:62:00:00:11";
    auto first = addPrinter(config);
    config.address = "00:11:62:00:00:12";
    auto second = addPrinter(config);
    auto& control = CentralManagerControl::shared();
    int scannerA = 0;
    int scannerB = 0;
    std::mutex mutex;
    // Keyed by peripheral pointer, so each peripheral has one entry however often it advertises.
    std::map<const BlePeripheral*, std::pair<int, int>> heardByA;  // advertisements, last RSSI
    control.startScan(&scannerA, [&](const std::shared_ptr<BlePeripheral>& p, auto&, int rssi) {
        std::lock_guard lock(mutex);
        auto& entry = heardByA[p.get()];
        ++entry.first;
        entry.second = rssi;
    });
    // Changing the first peripheral's RSSI checks that the replay reports the latest
    // advertisement, not the first one seen.
    first->setRssi(-71);
    const auto heard = [&](int count) {
        std::lock_guard lock(mutex);
        return heardByA.size() == 2 && heardByA[first.get()].first >= count &&
               heardByA[second.get()].first >= count && heardByA[first.get()].second == -71;
    };
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (!heard(5) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(heard(5));

    std::vector<std::pair<const BlePeripheral*, int>> replayed;
    const std::thread::id me = std::this_thread::get_id();
    control.startScan(&scannerB, [&](const std::shared_ptr<BlePeripheral>& p, auto&, int rssi) {
        if (std::this_thread::get_id() == me) replayed.emplace_back(p.get(), rssi);
    });
    // Many advertisements were seen, yet the replay gives one entry per peripheral, and the second
    // is expected at -50.
    ASSERT_EQ(replayed.size(), 2u);
    EXPECT_NE(replayed[0].first, replayed[1].first);
    for (const auto& [peripheral, rssi] : replayed) EXPECT_EQ(rssi, peripheral == first.get() ? -71 : -50);
    EXPECT_EQ(control.discoveredCount(), 2u);
    control.stopScan(&scannerA);
    control.stopScan(&scannerB);
    // The discovered list is cleared once the last scanner stops.
    EXPECT_EQ(control.discoveredCount(), 0u);
}

TEST_F(BleCentralControlTest, AnswerAfterItsTimeoutNeverSignalsTheNextOperation) {
    // The first request's answer comes at 200 ms, after it gave up at 50 ms; the second request is never
    // answered, so it must time out even though an answer arrives while it waits.
    struct Case {
        const char* name;
        bool notify;
    };
    for (const auto& c : {Case{"notification switch", true}, Case{"write with response", false}}) {
        SCOPED_TRACE(c.name);
        SimulatedBlePeripheralConfig config;
        config.address = c.notify ? "00:11:62:00:00:20" : "00:11:62:00:00:21";
        auto peripheral = addPrinter(config);
        auto control = connected(peripheral);
        SimulatedBleFaults late;
        // The 200 ms answer delay lies well past the first request's 50 ms budget, so that answer
        // arrives while the second request waits.
        late.notifyDelay = 200ms;
        late.writeAcknowledgeDelay = 200ms;
        peripheral->setFaults(late);
        const auto first = errorOf([&] {
            if (c.notify)
                control->setNotifyValue(true, notifyCharacteristic, 50);
            else
                control->write({0x01}, writeCharacteristic, BleWriteType::withResponse, 50);
        });
        ASSERT_TRUE(first.has_value());
        SimulatedBleFaults silent;
        silent.neverAnswerNotify = true;
        silent.neverAcknowledgeWrite = true;
        // The second request is never answered, so a success could only come from the first
        // request's late answer.
        peripheral->setFaults(silent);
        std::optional<Prelix10Error> second;
        const auto waited = elapsedDuring([&] {
            second = errorOf([&] {
                if (c.notify)
                    control->setNotifyValue(true, notifyCharacteristic, 400);
                else
                    control->write({0x02}, writeCharacteristic, BleWriteType::withResponse, 400);
            });
        });
        ASSERT_TRUE(second.has_value()) << "the late answer was taken for the second request";
        EXPECT_GE(waited, 400ms);
        if (c.notify) {
            // A notification switch that times out is reported with the not-paired code, while a
            // write reports "Write failed.".
            EXPECT_EQ(second->errorCode(), Prelix10ErrorCode::bluetoothLeDeviceIsNotPaired);
        } else {
            EXPECT_EQ(second->message(), "Write failed.");
        }
        // The control of the next open gets its own answers (writes are answered by their own tags even on
        // this control; BlePortTest covers that).
        peripheral->setFaults({});
        // A fresh control, with the faults cleared, must get its own answer within its budget.
        auto next = PeripheralControl::make(peripheral);
        EXPECT_FALSE(errorOf([&] {
            if (c.notify)
                next->setNotifyValue(true, notifyCharacteristic, 1000);
            else
                next->write({0x03}, writeCharacteristic, BleWriteType::withResponse, 1000);
        }));
    }
}

TEST_F(BleCentralControlTest, WriteWithoutResponseWaitsForRoomInPausedStepsAndNeedsNoAcknowledgement) {
    SimulatedBleFaults busy;
    busy.busy = true;
    busy.neverAcknowledgeWrite = true;
    // The faults are set only after connecting, so the connection itself is not slowed.
    auto peripheral = addPrinter({}, {});
    auto control = connected(peripheral);
    peripheral->setFaults(busy);
    // Polls made before this write are dropped below, so only this write's polls are checked.
    const auto pollsBefore = peripheral->writeRoomPolls().size();
    std::optional<Prelix10Error> error;
    const auto waited = elapsedDuring([&] {
        error =
            errorOf([&] { control->write({0x41}, writeCharacteristic, BleWriteType::withoutResponse, 100); });
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "Write failed.");
    EXPECT_GE(waited, 100ms);
    // It asked for room, in steps at least 10 ms apart, only while its budget lasted: at most 11 polls
    // however the machine runs; how many fit depends on its load.
    auto polls = peripheral->writeRoomPolls();
    polls.erase(polls.begin(), polls.begin() + static_cast<std::ptrdiff_t>(pollsBefore));
    EXPECT_GE(polls.size(), 1u);
    // Eleven is the most a 100 ms budget allows with polls at least 10 ms apart: one at the start
    // and one after each of ten steps.
    EXPECT_LE(polls.size(), 11u);
    for (auto gap : gapsOf(polls)) EXPECT_GE(gap, 10000) << "a room poll came early";
    // No write reached the peripheral while it reported no room.
    EXPECT_TRUE(peripheral->writes().empty());

    // neverAcknowledgeWrite stays set, so this success shows a write without response needs no
    // acknowledgement.
    busy.busy = false;
    peripheral->setFaults(busy);
    EXPECT_FALSE(
        errorOf([&] { control->write({0x42}, writeCharacteristic, BleWriteType::withoutResponse, 100); }));
    ASSERT_EQ(peripheral->writes().size(), 1u);
    EXPECT_EQ(hex(peripheral->writes().front().bytes), "42");

    // Not connected: fails without waiting for an answer (well within a budget no load could use up),
    // nothing sent.
    peripheral->dropLink();
    const auto quick = elapsedDuring([&] {
        EXPECT_TRUE(
            errorOf([&] { control->write({0x43}, writeCharacteristic, BleWriteType::withResponse, 60000); }));
    });
    EXPECT_LT(quick, 30s);
    // The count stays at the single write above, so nothing was sent over the dropped link.
    EXPECT_EQ(peripheral->writes().size(), 1u);
}

}  // namespace
}  // namespace Prelix10::Testing
