// fork() from one thread, again and again, while the library works on the others: no fork may stop, and no
// child may find a lock of the library held. Each child takes every lock the library's fork handlers take
// (and lets it go), then ends with _exit or execs. A fork that waits for ever stops the whole process, so
// each scenario runs in a copy of this binary that the test waits for within a bound (FreshProcess.hpp); a
// child that does not end within its own bound is killed and reported.
//
// The forks run for a few seconds in each scenario; PRELIX10_FORK_STRESS_SECONDS sets another length (60 for
// a long run). PRELIX10_FORK_STRESS_GOAL=1 gives the scenario whose children use the library its full load:
// 40 printers printing, 200 absent opens, a fork every 25 ms for 120 s.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildMemory.hpp"
#include "FreshProcess.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/OrvoDeviceDiscoveryManager.hpp"
#include "prelix10/platform/AccessoryManager.hpp"
#include "prelix10/platform/BleCentral.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/printer/PrinterDelegates.hpp"
#include "prelix10/transport/BluetoothLEPortSettings.hpp"
#include "prelix10/transport/CentralManagerControl.hpp"
#include "prelix10/transport/EAAccessoryPortSettings.hpp"
#include "support/AbsentPrinters.hpp"
#include "support/ChildProcess.hpp"
#include "support/LoopbackLan.hpp"
#include "support/Receipt.hpp"
#include "support/SimulatedAccessory.hpp"
#include "support/SimulatedBle.hpp"
#include "support/ThreadSanitizer.hpp"
#include "support/VirtualPrinterFleet.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

// Set in a child that ends through exit(): the sanitizer's leak check at exit is off there.
std::atomic<int> leakCheckTurnedOff{0};

// Read by the leak sanitizer's runtime at exit.
extern "C" int __lsan_is_turned_off() {
    return leakCheckTurnedOff.load();
}

namespace {

std::chrono::seconds forkingTime(std::chrono::seconds otherwise) {
    if (const char* text = std::getenv("PRELIX10_FORK_STRESS_SECONDS")) {
        const long seconds = std::strtol(text, nullptr, 10);
        if (seconds > 0) return std::chrono::seconds(seconds);
    }
    return otherwise;
}

// The scenario's copy waits this long beyond its forking time for the workers to finish.
constexpr auto kWindDown = 60s;
// A child takes its locks and ends in microseconds; one still running after this is stuck.
constexpr auto kChildBound = 20s;

// Waits for the child within the bound; false (the child killed) when it did not end.
bool waitForChild(pid_t child, int& status) {
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    bool ended = true;
    if (handle >= 0) {
        pollfd watch{handle, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&watch, 1, static_cast<int>(std::chrono::milliseconds(kChildBound).count()));
        } while (ready < 0 && errno == EINTR);
        ::close(handle);
        ended = ready > 0;
    }
    if (!ended) ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return ended;
}

// The thread that forks: each child takes every lock of the library's fork handlers, then ends with _exit(0),
// or every fourth one execs a program that does nothing.
struct Forker {
    std::atomic<bool> stop{false};
    std::atomic<long> forks{0};
    std::atomic<long> stuckChildren{0};
    std::atomic<long> failedChildren{0};
    std::atomic<bool> finished{false};
    // Shared with each child: the rank whose locks it takes, for the report of one that hung.
    volatile int* reached = static_cast<volatile int*>(
        ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    std::mutex mutex;
    std::condition_variable ended;
    std::thread thread;

    void start() {
        thread = std::thread([this] {
            while (!stop.load()) {
                const bool exec = forks.load() % 4 == 3;
                *reached = -1;
                const pid_t child = ::fork();
                if (child == 0) {
                    ForkHandlers::takeEveryLockForTesting(reached);
                    if (exec) {
                        char program[] = "/bin/true";
                        char* arguments[] = {program, nullptr};
                        ::execv(program, arguments);
                    }
                    ::_exit(0);
                }
                if (child < 0) continue;  // no process to be had now: tried again
                forks.fetch_add(1);
                int status = 0;
                if (!waitForChild(child, status)) {
                    stuckChildren.fetch_add(1);
                    std::fprintf(stderr, "a child hung taking the locks of rank %d (of %zu)\n", *reached,
                                 ForkHandlers::kRanks);
                    break;
                }
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failedChildren.fetch_add(1);
            }
            std::lock_guard lock(mutex);
            finished.store(true);
            ended.notify_all();
        });
    }

    // Forks for the given time; false when a fork did not come back (the process is stuck then: the caller
    // ends it).
    bool runFor(std::chrono::seconds time) {
        start();
        const auto until = std::chrono::steady_clock::now() + time;
        std::unique_lock lock(mutex);
        // Ended early only by a stuck child.
        ended.wait_until(lock, until, [&] { return finished.load(); });
        stop.store(true);
        // The thread finishes once its fork under way came back. Each wait below ends when it finished, or at
        // the bound, when another fork came back meanwhile; one that did neither means a fork that stopped.
        while (!finished.load()) {
            const long seen = forks.load();
            if (!ended.wait_for(lock, kChildBound + 10s,
                                [&] { return finished.load() || forks.load() != seen; }))
                return false;
        }
        lock.unlock();
        thread.join();
        return true;
    }
};

// Ends the scenario's copy when a fork stopped: the forking thread can never be joined.
[[noreturn]] void reportStoppedFork(const Forker& forker) {
    std::fprintf(stderr, "a fork stopped for good after %ld forks\n", forker.forks.load());
    std::fflush(stderr);
    std::_Exit(3);
}

// What the parent's completions and events that run in a child (none may) count, in memory the parent sees.
struct InChildCounter {
    InChildCounter()
        : count(static_cast<std::atomic<long>*>(::mmap(nullptr, sizeof(std::atomic<long>),
                                                       PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1,
                                                       0))),
          parent(::getpid()) {
        if (count == MAP_FAILED) count = nullptr;
        if (count != nullptr) new (count) std::atomic<long>(0);
    }
    ~InChildCounter() {
        if (count != nullptr) ::munmap(count, sizeof(std::atomic<long>));
    }
    InChildCounter(const InChildCounter&) = delete;
    InChildCounter& operator=(const InChildCounter&) = delete;

    // True (and counted) when the caller runs in another process than the parent.
    bool ranInChild() const {
        if (::getpid() == parent) return false;
        count->fetch_add(1);
        return true;
    }

    std::atomic<long>* count;
    pid_t parent;
};

// Opens printers that are not there, one after another, on `threads` threads: each open waits on the shared
// discovery socket until its timeout; every other printer is let go while its open waits.
struct AbsentOpeners {
    std::atomic<bool> stop{false};
    std::atomic<long> opens{0};
    std::atomic<long> unreported{0};
    // When set, each open reports to a completion, which may not run in a child.
    const InChildCounter* inChild = nullptr;
    std::vector<std::thread> threads;

    void start(int count, int firstAddress) {
        for (int t = 0; t < count; ++t) {
            threads.emplace_back([this, t, firstAddress] {
                for (long round = 0; !stop.load(); ++round) {
                    auto printer = OrvoPrinter::create(OrvoConnectionSettings(
                        InterfaceType::lan,
                        absentAddress(firstAddress + t * 16 + static_cast<int>(round % 16)), false));
                    printer->setOpenTimeout(round % 3 == 0 ? 30 : 150);
                    if (inChild != nullptr) {
                        auto reported = std::make_shared<std::promise<void>>();
                        auto ended = reported->get_future();
                        printer->open([reported, counter = inChild](std::optional<Prelix10Error>) {
                            if (!counter->ranInChild()) reported->set_value();
                        });
                        opens.fetch_add(1);
                        if (round % 2 == 1) printer.reset();
                        if (ended.wait_for(30s) != std::future_status::ready) unreported.fetch_add(1);
                        continue;
                    }
                    auto opened = printer->open();
                    opens.fetch_add(1);
                    if (round % 2 == 1) {
                        printer.reset();  // let go while the open waits: its open ends now
                    }
                    if (opened.wait_for(30s) != std::future_status::ready) unreported.fetch_add(1);
                }
            });
        }
    }
    void join() {
        stop.store(true);
        for (auto& thread : threads) thread.join();
    }
};

class ForkStress : public ::testing::Test {
  protected:
    // Runs the named scenario in a copy of this binary; the copy's forking time plus a wind-down bounds it.
    void runScenario(const std::string& name, std::chrono::seconds time,
                     const std::string& addressSanitizerOptions = "") {
        const auto failure = runScenarioInFreshProcess(
            "ForkStress." + name, time + kWindDown + kChildBound + 30s, addressSanitizerOptions);
        EXPECT_EQ(failure, "") << "the scenario's process " << failure;
    }
};

// Forks while LAN opens wait on the shared discovery socket, with many opening threads and with few: the
// discovery socket's cycle arms its timers while the registry's holders wait for it, and fork takes both.
void forkWhileAbsentPrintersOpen(int openerThreads, std::chrono::seconds time) {
    VirtualPrinterFleet printers(1, 0x71);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printer";
    LoopbackLan lan(printers.servers.front()->dataPort(), printers.servers.front()->statusPort(),
                    printers.responder->port());
    AbsentOpeners openers;
    openers.start(openerThreads, 0);
    Forker forker;
    if (!forker.runFor(time)) reportStoppedFork(forker);
    openers.join();
    std::printf("%d opening threads: %ld forks, %ld opens\n", openerThreads, forker.forks.load(),
                openers.opens.load());
    EXPECT_EQ(forker.stuckChildren.load(), 0) << "a child hung (it was killed)";
    EXPECT_EQ(forker.failedChildren.load(), 0) << "a child did not end with status 0";
    EXPECT_EQ(openers.unreported.load(), 0) << "an open did not report";
    EXPECT_GT(forker.forks.load(), 0);
}

}  // namespace

TEST_F(ForkStress, ForksGoOnWhileSixThreadsOpenAbsentLanPrinters) {
    const auto time = forkingTime(10s);
    if (runningScenario("ForkStress.ForksGoOnWhileSixThreadsOpenAbsentLanPrinters")) {
        forkWhileAbsentPrintersOpen(6, time);
        return;
    }
    runScenario("ForksGoOnWhileSixThreadsOpenAbsentLanPrinters", time);
}

TEST_F(ForkStress, ForksGoOnWhileTwoThreadsOpenAbsentLanPrinters) {
    const auto time = forkingTime(10s);
    if (runningScenario("ForkStress.ForksGoOnWhileTwoThreadsOpenAbsentLanPrinters")) {
        forkWhileAbsentPrintersOpen(2, time);
        return;
    }
    runScenario("ForksGoOnWhileTwoThreadsOpenAbsentLanPrinters", time);
}

namespace {

// Counts the monitor's events.
class CountingDelegate : public PrinterDelegate {
  public:
    void printerIsReady(OrvoPrinter&) override { events.fetch_add(1); }
    std::atomic<long> events{0};
};

}  // namespace

// Everything at once: absent opens, present printers opened, printed to, closed and let go, lookups run,
// the log switched on and off and its header changed, delegates changed while a monitor polls.
TEST_F(ForkStress, ForksGoOnWhileTheLibraryWorksOnEveryThread) {
    const auto time = forkingTime(8s);
    if (!runningScenario("ForkStress.ForksGoOnWhileTheLibraryWorksOnEveryThread")) {
        runScenario("ForksGoOnWhileTheLibraryWorksOnEveryThread", time);
        return;
    }
    VirtualPrinterFleet printers(3, 0x72);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
    LoopbackLan lan(printers.servers.front()->dataPort(), printers.servers.front()->statusPort(),
                    printers.responder->port());
    std::atomic<bool> stop{false};
    std::atomic<long> failures{0};
    std::atomic<long> prints{0};
    std::vector<std::thread> workers;

    // A printer kept open, whose monitor polls and raises events to delegates that come and go.
    auto monitored = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.4", false));
    monitored->setOpenTimeout(10000);
    auto monitorOpened = monitored->open();
    ASSERT_EQ(monitorOpened.wait_for(30s), std::future_status::ready);
    monitorOpened.get();
    auto delegate = std::make_shared<CountingDelegate>();
    // The monitored printer (the third) is asked for its status only by its monitor's polls.
    const auto polledBefore = printers.engines[2]->statusRequestCount();
    monitored->setPrinterDelegate(delegate);
    workers.emplace_back([&] {
        for (long round = 0; !stop.load(); ++round) {
            monitored->setPrinterDelegate(round % 2 == 0 ? std::weak_ptr<PrinterDelegate>()
                                                         : std::weak_ptr<PrinterDelegate>(delegate));
            std::this_thread::sleep_for(20ms);  // the pace of the changes, not a wait for an event
        }
    });

    // Present printers: opened, printed to, closed and let go, round after round.
    for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
        workers.emplace_back([&, address] {
            while (!stop.load()) {
                auto printer =
                    OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, address, false));
                printer->setOpenTimeout(10000);
                auto opened = printer->open();
                if (opened.wait_for(30s) != std::future_status::ready) {
                    failures.fetch_add(1);
                    break;
                }
                try {
                    opened.get();
                    auto printed = printer->print(receipt("fork stress"));
                    if (printed.wait_for(30s) != std::future_status::ready) {
                        failures.fetch_add(1);
                        break;
                    }
                    printed.get();
                    prints.fetch_add(1);
                } catch (const Prelix10Error& error) {
                    std::fprintf(stderr, "print on %s: %s\n", address, error.description().c_str());
                    failures.fetch_add(1);
                }
                auto closed = printer->close();
                if (closed.wait_for(30s) != std::future_status::ready) failures.fetch_add(1);
            }
        });
    }

    // Lookups of a present printer by its address.
    workers.emplace_back([&] {
        while (!stop.load()) {
            try {
                auto manager = std::make_shared<LANOrvoDeviceDiscoveryManager>();
                (void)manager->findDevice({"127.0.0.2"}, 2000);
            } catch (const Prelix10Error&) {
                // A lookup may miss under the load; what is checked is that forks go on.
            }
        }
    });

    // The log: switched on and off, its header changed.
    workers.emplace_back([&] {
        for (long round = 0; !stop.load(); ++round) {
            Prelix10Logger::shared().setIsLogging(round % 2 == 0);
            Prelix10Logger::shared().setHeaderText("fork stress " + std::to_string(round));
            Log(nullptr, "ForkStress", "log", __LINE__).writeIfLogging("round " + std::to_string(round));
            std::this_thread::sleep_for(5ms);  // the pace of the changes
        }
        Prelix10Logger::shared().setIsLogging(false);
    });

    AbsentOpeners openers;
    openers.start(3, 100);
    Forker forker;
    if (!forker.runFor(time)) reportStoppedFork(forker);
    stop.store(true);
    openers.join();
    for (auto& worker : workers) worker.join();
    monitored->setPrinterDelegate(std::weak_ptr<PrinterDelegate>());
    auto closed = monitored->close();
    EXPECT_EQ(closed.wait_for(30s), std::future_status::ready);
    std::printf("%ld forks, %ld opens of absent printers, %ld prints, %ld events\n", forker.forks.load(),
                openers.opens.load(), prints.load(), delegate->events.load());
    EXPECT_EQ(forker.stuckChildren.load(), 0) << "a child hung (it was killed)";
    EXPECT_EQ(forker.failedChildren.load(), 0) << "a child did not end with status 0";
    EXPECT_EQ(openers.unreported.load(), 0) << "an open did not report";
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(prints.load(), 0);
    EXPECT_GT(printers.engines[2]->statusRequestCount(), polledBefore)
        << "the monitor never polled while the forks ran";
    EXPECT_GT(forker.forks.load(), 0);
}

namespace {

// The goal's length and load (PRELIX10_FORK_STRESS_GOAL=1): 40 printers printing with delegates, 200 absent
// opens, a fork every 25 ms for 120 s. By default a short form: 6 printers, 20 absent opens, 10 s.
// The printers only the children open, each running child one of its own: a printer serves one job at a time
// (its job counter is the device's), so no two children print to one at once.
constexpr int kChildrensPrinters = 16;

struct ChildrenLoad {
    int printers = 6;
    int absentOpeners = 20;
    std::chrono::milliseconds forkEvery{25};
    std::chrono::seconds time{10};

    static ChildrenLoad fromEnvironment() {
        ChildrenLoad load;
        if (const char* goal = std::getenv("PRELIX10_FORK_STRESS_GOAL"); goal && std::string(goal) == "1") {
            load.printers = 40;
            load.absentOpeners = 200;  // each keeps an open waiting
            load.time = 120s;
        }
        load.time = forkingTime(load.time);
        return load;
    }
};

// What a child sends to the printers it inherited (none of it may reach them), and to its own.
constexpr const char* kInheritedJob = "a job sent over an inherited printer";
constexpr const char* kOwnJob = "a child's job on its own printer";

bool writeAll(int descriptor, const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readAll(int descriptor, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(descriptor, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The LAN printers, served by a process of their own, forked before the scenario starts a thread: their
// threads (one for each connection, coming and going with the parent's jobs) run there, not in the process
// whose children are checked, which then holds fewer of the sanitizer's own locks at a fork. The host serves
// until the scenario asks what its printers were given (or ends: the host goes with it).
class PrinterHost {
  public:
    PrinterHost(int count, std::uint8_t macByte) {
        int ports[2];
        int asks[2];
        if (::pipe2(ports, O_CLOEXEC) != 0) return;
        if (::pipe2(asks, O_CLOEXEC) != 0) {
            ::close(ports[0]);
            ::close(ports[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ports[0]);
            ::close(asks[1]);
            serve(count, macByte, ports[1], asks[0]);
        }
        ::close(ports[1]);
        ::close(asks[0]);
        fromHost_ = ports[0];
        toHost_ = asks[1];
        std::uint16_t numbers[3] = {};
        if (pid_ > 0 && readAll(fromHost_, numbers, sizeof numbers)) {
            dataPort = numbers[0];
            statusPort = numbers[1];
            discoveryPort = numbers[2];
            started = true;
        }
    }
    ~PrinterHost() {
        if (toHost_ >= 0) ::close(toHost_);
        if (fromHost_ >= 0) ::close(fromHost_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }
    PrinterHost(const PrinterHost&) = delete;
    PrinterHost& operator=(const PrinterHost&) = delete;

    // How many of the host's printers took data with the inherited printers' job in it; -1 when the host
    // could not tell. The host ends.
    int printersGivenTheInheritedJob() {
        ::close(toHost_);
        toHost_ = -1;
        int given = -1;
        if (!readAll(fromHost_, &given, sizeof given)) given = -1;
        reap();
        return given;
    }

    bool started = false;
    std::uint16_t dataPort = 0;
    std::uint16_t statusPort = 0;
    std::uint16_t discoveryPort = 0;

  private:
    [[noreturn]] static void serve(int count, std::uint8_t macByte, int toScenario, int fromScenario) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Never destroyed: the host ends with _exit once it answered.
        auto* printers = new VirtualPrinterFleet(count, macByte);
        if (!printers->responder) ::_exit(1);
        const std::uint16_t numbers[3] = {printers->servers.front()->dataPort(),
                                          printers->servers.front()->statusPort(),
                                          printers->responder->port()};
        if (!writeAll(toScenario, numbers, sizeof numbers)) ::_exit(1);
        char byte;
        ssize_t got;
        do {
            got = ::read(fromScenario, &byte, 1);  // until the scenario closes its end
        } while (got > 0 || (got < 0 && errno == EINTR));
        const std::string job = kInheritedJob;
        int given = 0;
        for (const auto& engine : printers->engines) {
            const auto data = engine->printedData();
            if (std::search(data.begin(), data.end(), job.begin(), job.end()) != data.end()) ++given;
        }
        ::_exit(writeAll(toScenario, &given, sizeof given) ? 0 : 1);
    }

    void reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int fromHost_ = -1;
    int toHost_ = -1;
};

// A printer over the simulated accessory port and one over simulated Bluetooth LE, open, each with a device
// of its own in this process.
struct SimulatedBluetoothPrinters {
    SimulatedBluetoothPrinters() {
        BluetoothLEPortSettings::setDeviceLookup(nullptr);
        manager = std::make_shared<SimulatedAccessoryManager>();
        AccessoryBackend::install(manager);
        central = SimulatedBleCentral::make();
        BleBackend::install(central);
        PrinterInformationRecord information;
        information.model = OrvoPrinterModel::Ginor_7;
        information.emulation = OrvoPrinterEmulation::kestrin;
        VirtualPrinterConfig config;
        config.replyFraming = ReplyFraming::plain;

        accessoryEngine = std::make_shared<VirtualPrinterEngine>(config);
        accessory = SimulatedAccessory::make(SimulatedAccessoryConfig{}, accessoryEngine);
        manager->addAccessory(accessory);
        accessoryPrinter = OrvoPrinter::create(
            OrvoConnectionSettings(InterfaceType::bluetooth, "00:11:62:AA:BB:CC", false), information);

        bleEngine = std::make_shared<VirtualPrinterEngine>(config);
        central->setAdvertisingInterval(5ms);
        SimulatedBlePeripheralConfig peripheralConfig;
        peripheralConfig.name = "Ginor-7 BLE";
        peripheralConfig.localName = peripheralConfig.name;
        peripheralConfig.manufacturerData =
            advertisedPrintOnly(peripheralConfig.address, peripheralConfig.name);
        peripheral = SimulatedBlePeripheral::make(peripheralConfig, bleEngine);
        central->addPeripheral(peripheral);
        blePrinter = OrvoPrinter::create(
            OrvoConnectionSettings(InterfaceType::bluetoothLE, "00:11:62:AA:BB:CC", false), information);
    }
    ~SimulatedBluetoothPrinters() {
        for (auto* printer : {&accessoryPrinter, &blePrinter}) {
            if ((*printer)->isOpened()) (*printer)->close().wait_for(30s);
            printer->reset();
        }
        peripheral->dropLink();
        EAAccessoryPortSettings::setAccessoryLookup(nullptr);
        AccessoryBackend::install(nullptr);
        BleBackend::install(nullptr);
        CentralManagerControl::shared().centralManager();
    }
    SimulatedBluetoothPrinters(const SimulatedBluetoothPrinters&) = delete;
    SimulatedBluetoothPrinters& operator=(const SimulatedBluetoothPrinters&) = delete;

    // Whether either device took data with the inherited printers' job in it.
    bool givenTheInheritedJob() {
        const std::string job = kInheritedJob;
        for (const auto& engine : {accessoryEngine, bleEngine}) {
            const auto data = engine->printedData();
            if (std::search(data.begin(), data.end(), job.begin(), job.end()) != data.end()) return true;
        }
        return false;
    }

    std::shared_ptr<SimulatedAccessoryManager> manager;
    std::shared_ptr<SimulatedBleCentral> central;
    std::shared_ptr<VirtualPrinterEngine> accessoryEngine;
    std::shared_ptr<SimulatedAccessory> accessory;
    std::shared_ptr<OrvoPrinter> accessoryPrinter;
    std::shared_ptr<VirtualPrinterEngine> bleEngine;
    std::shared_ptr<SimulatedBlePeripheral> peripheral;
    std::shared_ptr<OrvoPrinter> blePrinter;
};

// A child's step that has not reported this long after its own bound never will: the child stops itself
// (SIGSTOP) for its parent to take its threads' stacks, then kill it.
constexpr auto kHungAfter = 20s;
// What a call on an inherited printer reports "at once" within, on a machine however loaded: it waits for
// nothing, while any wait on the parent's connection would last the parent's timeouts (10 s and more).
constexpr std::chrono::milliseconds kAtOnce = 5s;
// A child still running after this is stuck (each of its steps is bounded, one late step at most).
constexpr auto kUsingChildBound = 90s;

// How a child that uses the library ended, as its exit status.
enum ChildStatus : int {
    childDone = 0,
    ownOpenFailed = 20,
    ownOpenLate,
    ownPrintFailed,
    ownPrintLate,
    ownCloseLate,
    inheritedPrintNotRefused,
    inheritedPrintLate,
    inheritedCloseLate,
    inheritedCloseFailed,
    lookupLate,
    lookupFailed,
    discoveryFailed,
    discoveryLate,
    childThrew,
    childStepNeverReported,
};

const char* describeStatus(int status) {
    switch (status) {
        case ownOpenFailed:
            return "its own printer did not open";
        case ownOpenLate:
            return "its own printer's open reported late";
        case ownPrintFailed:
            return "its print to its own printer failed";
        case ownPrintLate:
            return "its print to its own printer reported late";
        case ownCloseLate:
            return "its own printer's close reported late";
        case inheritedPrintNotRefused:
            return "a print to an inherited printer was not refused with \"Invalid operation.\" (not sent)";
        case inheritedPrintLate:
            return "a print to an inherited printer reported, but not at once";
        case inheritedCloseLate:
            return "an inherited printer's close reported, but not at once";
        case inheritedCloseFailed:
            return "an inherited printer's close failed or left it open";
        case lookupLate:
            return "its lookup reported late";
        case lookupFailed:
            return "its lookup did not find a printer that answers";
        case discoveryFailed:
            return "its discovery did not start or found nothing";
        case discoveryLate:
            return "its discovery reported its end late";
        case childThrew:
            return "it threw";
        case childStepNeverReported:
            return "a step of it never reported";
        default:
            return "it ended otherwise";
    }
}

// Counts the monitor's events of the parent's printers.
class ReadyCounter : public PrinterDelegate {
  public:
    explicit ReadyCounter(const InChildCounter& inChild) : inChild_(inChild) {}
    void printerIsReady(OrvoPrinter&) override {
        if (!inChild_.ranInChild()) events.fetch_add(1);
    }
    std::atomic<long> events{0};

  private:
    const InChildCounter& inChild_;
};

// Waits for a discovery's first printer and for its end.
class DiscoveryWaiter : public OrvoDeviceDiscoveryManagerDelegate {
  public:
    void managerDidFindPrinter(OrvoDeviceDiscoveryManager&, std::shared_ptr<OrvoPrinter>) override {
        std::lock_guard guard(mutex_);
        found_ = true;
        changed_.notify_all();
    }
    void managerDidFinishDiscovery(OrvoDeviceDiscoveryManager&) override {
        std::lock_guard guard(mutex_);
        finished_ = true;
        changed_.notify_all();
    }
    bool waitFound(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return found_; });
    }
    bool waitFinished(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return finished_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool found_ = false;
    bool finished_ = false;
};

// In a child: true when wait(bound) saw the step report within `prompt`, false when later. A step that does
// not report at all stops the child, whose parent then takes its stacks.
template <class Wait>
bool reportedWithin(Wait wait, std::chrono::milliseconds prompt, const char* step) {
    if (wait(prompt)) return true;
    const auto late = std::chrono::steady_clock::now();
    if (wait(std::chrono::duration_cast<std::chrono::milliseconds>(kHungAfter))) {
        std::fprintf(stderr, "a child's %s reported %lld ms after its bound of %lld ms\n", step,
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - late)
                                                .count()),
                     static_cast<long long>(prompt.count()));
        return false;
    }
    std::fprintf(stderr, "a child's %s never reported: the child stops for its stacks\n", step);
    ::raise(SIGSTOP);
    ::_exit(childStepNeverReported);
}

template <class Future>
auto readyOf(Future& future) {
    return [&future](std::chrono::milliseconds bound) {
        return future.wait_for(bound) == std::future_status::ready;
    };
}

// In a child: what a child may do with the library. Prints to and closes every printer it inherited (each at
// once), runs a discovery and a lookup, opens a printer of its own, prints to it and closes it.
int useTheLibraryInChild(const std::vector<std::shared_ptr<OrvoPrinter>>& inherited, const std::string& own,
                         const std::string& lookedUp) {
    takeMemoryWithoutLocksInThisChild();
    try {
        for (const auto& printer : inherited) {
            auto printed = printer->print(receipt(kInheritedJob));
            if (!reportedWithin(readyOf(printed), kAtOnce, "print to an inherited printer"))
                return inheritedPrintLate;
            try {
                printed.get();
                return inheritedPrintNotRefused;
            } catch (const Prelix10Error& error) {
                if (error.kind() != Prelix10ErrorKind::invalidOperation ||
                    error.message() != "Invalid operation." || error.jobFate() != PrintJobFate::notSent)
                    return inheritedPrintNotRefused;
            }
            auto closed = printer->close();
            if (!reportedWithin(readyOf(closed), kAtOnce, "close of an inherited printer"))
                return inheritedCloseLate;
            try {
                closed.get();
            } catch (const Prelix10Error&) {
                return inheritedCloseFailed;
            }
            if (printer->isOpened()) return inheritedCloseFailed;
        }
        {
            auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
            auto waiter = std::make_shared<DiscoveryWaiter>();
            manager->setDelegate(waiter);
            try {
                manager->startDiscovery();
            } catch (const Prelix10Error& error) {
                std::fprintf(stderr, "a child's discovery: %s\n", error.description().c_str());
                return discoveryFailed;
            }
            const bool found = waiter->waitFound(10s);
            manager->stopDiscovery();
            if (!reportedWithin([&](auto bound) { return waiter->waitFinished(bound); }, 10s, "discovery"))
                return discoveryLate;
            if (!found) return discoveryFailed;
        }
        {
            auto manager = std::make_shared<LANOrvoDeviceDiscoveryManager>();
            auto found = std::async(std::launch::async, [&]() -> bool {
                try {
                    return manager->findDevice({lookedUp}, 5000) != nullptr;
                } catch (const Prelix10Error& error) {
                    std::fprintf(stderr, "a child's lookup: %s\n", error.description().c_str());
                    return false;
                }
            });
            if (!reportedWithin(readyOf(found), 10s, "lookup")) return lookupLate;
            if (!found.get()) return lookupFailed;
        }
        auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, own, false));
        printer->setOpenTimeout(5000);
        auto opened = printer->open();
        if (!reportedWithin(readyOf(opened), 10s, "open of its own printer")) return ownOpenLate;
        try {
            opened.get();
        } catch (const Prelix10Error& error) {
            std::fprintf(stderr, "a child's open: %s\n", error.description().c_str());
            return ownOpenFailed;
        }
        auto printed = printer->print(receipt(kOwnJob));
        if (!reportedWithin(readyOf(printed), 10s, "print to its own printer")) return ownPrintLate;
        int status = childDone;
        try {
            printed.get();
        } catch (const Prelix10Error& error) {
            std::fprintf(stderr, "a child's print: %s\n", error.description().c_str());
            status = ownPrintFailed;
        }
        auto closed = printer->close();
        if (!reportedWithin(readyOf(closed), 10s, "close of its own printer")) return ownCloseLate;
        return status;
    } catch (...) {
        return childThrew;
    }
}

// Forks every `every` while the parent works; the children run at once, side by side, each within its bound
// and each with one of `printers` printers of its own (a fork waits for one to be free). Every other child
// ends through exit(), which runs the library's exit step (and the C++ runtime's), the others through _exit.
// Forking stops at the first child that did not end as it should.
struct ChildrenForker {
    std::atomic<long> forks{0};
    std::atomic<long> stuck{0};
    std::atomic<long> failed{0};
    std::atomic<long> crashed{0};

    template <class Body>
    void run(std::chrono::seconds time, std::chrono::milliseconds every, int printers, Body body) {
        struct Running {
            pid_t pid;
            int handle;
            std::chrono::steady_clock::time_point started;
            int printer;
        };
        std::vector<Running> running;
        std::vector<bool> printerInUse(static_cast<std::size_t>(printers), false);
        const auto until = std::chrono::steady_clock::now() + time;
        auto nextFork = std::chrono::steady_clock::now();
        const auto reap = [&](bool all) {
            while (!running.empty()) {
                std::vector<pollfd> watches;
                for (const auto& child : running) watches.push_back({child.handle, POLLIN, 0});
                const auto now = std::chrono::steady_clock::now();
                auto wait = all ? std::chrono::milliseconds(1000)
                                : std::chrono::duration_cast<std::chrono::milliseconds>(nextFork - now);
                if (wait.count() < 0) wait = std::chrono::milliseconds(0);
                const int ready = ::poll(watches.data(), watches.size(), static_cast<int>(wait.count()));
                const auto after = std::chrono::steady_clock::now();
                for (std::size_t i = running.size(); i-- > 0;) {
                    const bool ended = ready > 0 && (watches[i].revents & POLLIN) != 0;
                    siginfo_t stop{};
                    const bool stopped = !ended &&
                                         ::waitid(P_PID, static_cast<id_t>(running[i].pid), &stop,
                                                  WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
                                         stop.si_pid == running[i].pid;
                    const bool overdue = after - running[i].started > kUsingChildBound;
                    if (!ended && !stopped && !overdue) continue;
                    if (!ended) {
                        std::fprintf(stderr, "a child hung: its threads stood at:\n%s\n",
                                     threadStacks(running[i].pid).c_str());
                        ::kill(running[i].pid, SIGKILL);
                        stuck.fetch_add(1);
                        std::fprintf(stderr, "a child hung (it was killed)\n");
                    }
                    int status = 0;
                    while (::waitpid(running[i].pid, &status, 0) < 0 && errno == EINTR) {
                    }
                    ::close(running[i].handle);
                    printerInUse[static_cast<std::size_t>(running[i].printer)] = false;
                    if (ended) {
                        if (WIFSIGNALED(status)) {
                            crashed.fetch_add(1);
                            std::fprintf(stderr, "a child ended by signal %d\n", WTERMSIG(status));
                        } else if (WEXITSTATUS(status) != 0) {
                            failed.fetch_add(1);
                            std::fprintf(stderr, "a child failed: %s\n", describeStatus(WEXITSTATUS(status)));
                        }
                    }
                    running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                }
                if (!all && std::chrono::steady_clock::now() >= nextFork) return;
            }
        };
        while (std::chrono::steady_clock::now() < until &&
               stuck.load() + failed.load() + crashed.load() == 0) {
            reap(false);
            nextFork = std::chrono::steady_clock::now() + every;
            const auto free = std::find(printerInUse.begin(), printerInUse.end(), false);
            if (free == printerInUse.end()) continue;  // until a child ends
            const int printer = static_cast<int>(free - printerInUse.begin());
            const long number = forks.load();
            const pid_t child = ::fork();
            if (child == 0) {
                // Lets the debugger that takes a hung child's stacks attach where ptrace is limited to
                // ancestors.
                ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
                const int status = body(number, printer);
                if (number % 2 == 1) ::_exit(status);
                // The leak check at exit takes the sanitizer allocator's lock, which a thread of the parent
                // may have held at the fork, and would report what the parent's threads hold: this child has
                // none.
                leakCheckTurnedOff.store(1);
                std::exit(status);
            }
            if (child < 0) continue;
            forks.fetch_add(1);
            const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
            if (handle < 0) {
                int status = 0;
                ::waitpid(child, &status, 0);
                continue;
            }
            *free = true;
            running.push_back({child, handle, std::chrono::steady_clock::now(), printer});
        }
        reap(true);
    }
};

// Prints back to back from its completions, with none running in a child, until stopped or a print fails.
struct Printing : std::enable_shared_from_this<Printing> {
    std::shared_ptr<OrvoPrinter> printer;
    std::atomic<bool>* stop = nullptr;
    std::atomic<long>* prints = nullptr;
    std::atomic<long>* failures = nullptr;
    const InChildCounter* inChild = nullptr;
    std::atomic<int> inFlight{0};
    std::mutex mutex;
    std::condition_variable idle;

    void next() {
        if (stop->load()) return;
        inFlight.fetch_add(1);
        printer->print(receipt("the parent's job"), [self = shared_from_this()](auto error) {
            if (self->inChild->ranInChild()) return;
            if (error) {
                std::fprintf(stderr, "the parent's print: %s\n", error->description().c_str());
                self->failures->fetch_add(1);
            } else {
                self->prints->fetch_add(1);
                self->next();  // none after a failure
            }
            std::lock_guard lock(self->mutex);
            self->inFlight.fetch_sub(1);
            self->idle.notify_all();
        });
    }
    bool waitIdle(std::chrono::seconds bound) {
        std::unique_lock lock(mutex);
        return idle.wait_for(lock, bound, [&] { return inFlight.load() == 0; });
    }
};

}  // namespace

// Children that use the library at once, forked every 25 ms while the parent prints to its printers (LAN, the
// accessory, Bluetooth LE) with delegates set, opens printers that are not there and logs: each child prints
// to and closes every printer it inherited (refused at once, nothing sent; the close at once), runs a
// discovery and a lookup, and opens, prints to and closes a printer of its own; every other one ends through
// exit(), with the parent's opens waiting. No child may hang, crash or be told anything but the README's
// answers, and none of the parent's completions may run in one.
TEST_F(ForkStress, ChildrenUseTheLibraryAtOnceWhileTheParentWorks) {
    if (underThreadSanitizer()) {
        // Its runtime ends a child of a threaded process that starts a thread, as every call here does; the
        // other scenarios' children check the locks there.
        skipUnderThreadSanitizer("children that use the library while their parent works");
        return;
    }
    const auto load = ChildrenLoad::fromEnvironment();
    if (!runningScenario("ForkStress.ChildrenUseTheLibraryAtOnceWhileTheParentWorks")) {
        // The address sanitizer records the stack of every allocation under a lock of its own, which a
        // child that starts a thread takes: with a thread of the parent inside it at the fork, the child
        // would hang in the sanitizer, not in the library. The copy records none.
        runScenario("ChildrenUseTheLibraryAtOnceWhileTheParentWorks", load.time, "malloc_context_size=0");
        return;
    }
    // Before any thread of this process: the parent's printers and those only the children open.
    PrinterHost host(load.printers + kChildrensPrinters, 0x75);
    ASSERT_TRUE(host.started) << "cannot start the virtual printers";
    LoopbackLan lan(host.dataPort, host.statusPort, host.discoveryPort);
    const auto address = [](int index) { return "127.0.0." + std::to_string(2 + index); };
    InChildCounter inChild;
    ASSERT_NE(inChild.count, nullptr);
    Prelix10Logger::shared().setIsLogging(true);

    std::atomic<bool> stop{false};
    std::atomic<long> prints{0};
    std::atomic<long> failures{0};
    auto delegate = std::make_shared<ReadyCounter>(inChild);
    std::vector<std::shared_ptr<OrvoPrinter>> open;
    for (int i = 0; i < load.printers; ++i) {
        auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, address(i), false));
        printer->setOpenTimeout(10000);
        printer->setPrinterDelegate(delegate);
        ASSERT_NO_THROW(printer->open().get()) << address(i);
        open.push_back(std::move(printer));
    }
    SimulatedBluetoothPrinters bluetooth;
    for (const auto& printer : {bluetooth.accessoryPrinter, bluetooth.blePrinter}) {
        printer->setOpenTimeout(10000);
        printer->setPrinterDelegate(delegate);
        ASSERT_NO_THROW(printer->open().get());
        open.push_back(printer);
    }
    std::vector<std::shared_ptr<Printing>> printing;
    for (const auto& printer : open) {
        auto loop = std::make_shared<Printing>();
        loop->printer = printer;
        loop->stop = &stop;
        loop->prints = &prints;
        loop->failures = &failures;
        loop->inChild = &inChild;
        loop->next();
        printing.push_back(std::move(loop));
    }
    AbsentOpeners openers;
    openers.inChild = &inChild;
    openers.start(load.absentOpeners, 200);

    ChildrenForker forker;
    forker.run(load.time, load.forkEvery, kChildrensPrinters, [&](long number, int printer) {
        const std::string own = address(load.printers + printer);
        return useTheLibraryInChild(open, own, address(static_cast<int>(number % load.printers)));
    });
    stop.store(true);
    openers.join();
    for (const auto& loop : printing)
        EXPECT_TRUE(loop->waitIdle(30s)) << "the parent's last job did not report";
    for (const auto& printer : open) {
        printer->setPrinterDelegate(std::weak_ptr<PrinterDelegate>());
        EXPECT_EQ(printer->close().wait_for(30s), std::future_status::ready);
    }
    Prelix10Logger::shared().setIsLogging(false);
    std::printf("%ld children, %ld of the parent's prints, %ld absent opens, %ld events\n",
                forker.forks.load(), prints.load(), openers.opens.load(), delegate->events.load());
    EXPECT_EQ(forker.stuck.load(), 0) << "a child hung (it was killed)";
    EXPECT_EQ(forker.crashed.load(), 0) << "a child was ended by a signal";
    EXPECT_EQ(forker.failed.load(), 0) << "a child was told otherwise than the README says";
    EXPECT_EQ(inChild.count->load(), 0) << "the parent's completions or events ran in a child";
    EXPECT_EQ(failures.load(), 0) << "a print of the parent failed";
    EXPECT_EQ(openers.unreported.load(), 0) << "an open did not report";
    EXPECT_FALSE(bluetooth.givenTheInheritedJob()) << "a child's job reached a Bluetooth printer";
    EXPECT_EQ(host.printersGivenTheInheritedJob(), 0) << "a child's job reached a LAN printer";
    EXPECT_GT(prints.load(), 0);
    EXPECT_GT(forker.forks.load(), 1);
}
