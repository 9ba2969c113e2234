// fork() from one thread, again and again, while the library works on the others: no fork may stop, and no
// child may find a lock of the library held. Each child takes every lock the library's fork handlers take
// (and lets it go), then ends with _exit or execs. A fork that waits for ever stops the whole process, so
// each scenario runs in a copy of this binary that the test waits for within a bound (FreshProcess.hpp); a
// child that does not end within its own bound is killed and reported.
//
// The forks run for a few seconds in each scenario; PRELIX10_FORK_STRESS_SECONDS sets another length (60 for
// a long run). PRELIX10_FORK_STRESS_GOAL=1 gives the scenario whose children use the library its full load:
// 40 printers printing, 200 absent opens, a fork every 25 ms for 120 s.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildMemory.hpp"
#include "FreshProcess.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/printer/PrinterDelegates.hpp"
#include "support/AbsentPrinters.hpp"
#include "support/LoopbackLan.hpp"
#include "support/Receipt.hpp"
#include "support/VirtualPrinterFleet.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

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

// Opens printers that are not there, one after another, on `threads` threads: each open waits on the shared
// discovery socket until its timeout; every other printer is let go while its open waits.
struct AbsentOpeners {
    std::atomic<bool> stop{false};
    std::atomic<long> opens{0};
    std::atomic<long> unreported{0};
    std::vector<std::thread> threads;

    void start(int count, int firstAddress) {
        for (int t = 0; t < count; ++t) {
            threads.emplace_back([this, t, firstAddress] {
                for (long round = 0; !stop.load(); ++round) {
                    auto printer = OrvoPrinter::create(OrvoConnectionSettings(
                        InterfaceType::lan,
                        absentAddress(firstAddress + t * 16 + static_cast<int>(round % 16)), false));
                    printer->setOpenTimeout(round % 3 == 0 ? 30 : 150);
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
// The printers only the children open, each child one in turn: a printer serves one job at a time (its job
// counter is the device's), so children side by side print to printers of their own.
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

// A child that uses the library waits at most 10 s for each step (5 for its own open's timeout); one still
// running after this is stuck.
constexpr auto kUsingChildBound = 50s;

// How a child that uses the library ended, as its exit status.
enum ChildStatus : int {
    childDone = 0,
    ownOpenFailed = 20,
    ownOpenHung,
    ownPrintFailed,
    ownPrintHung,
    ownCloseHung,
    inheritedPrintNotRefused,
    inheritedPrintHung,
    inheritedCloseHung,
    lookupHung,
    childThrew,
};

const char* describeStatus(int status) {
    switch (status) {
        case ownOpenFailed:
            return "its own printer did not open";
        case ownOpenHung:
            return "its own printer's open did not report";
        case ownPrintFailed:
            return "its print to its own printer failed";
        case ownPrintHung:
            return "its print to its own printer did not report";
        case ownCloseHung:
            return "its own printer's close did not report";
        case inheritedPrintNotRefused:
            return "a print to an inherited printer was not refused with \"Invalid operation.\" (not sent)";
        case inheritedPrintHung:
            return "a print to an inherited printer did not report at once";
        case inheritedCloseHung:
            return "an inherited printer's close did not report at once";
        case lookupHung:
            return "its lookup did not report";
        case childThrew:
            return "it threw";
        default:
            return "it ended otherwise";
    }
}

// Counts the monitor's events of the parent's printers.
class ReadyCounter : public PrinterDelegate {
  public:
    void printerIsReady(OrvoPrinter&) override { events.fetch_add(1); }
    std::atomic<long> events{0};
};

// In a child: what a child may do with the library. Prints to and closes every printer it inherited (each at
// once), runs a lookup, opens a printer of its own, prints to it and closes it.
int useTheLibraryInChild(const std::vector<std::shared_ptr<OrvoPrinter>>& inherited, const std::string& own,
                         const std::string& lookedUp, long number) {
    takeMemoryWithoutLocksInThisChild();
    try {
        const auto job = receipt("a child's job " + std::to_string(number));
        for (const auto& printer : inherited) {
            auto printed = printer->print(job);
            if (printed.wait_for(1s) != std::future_status::ready) return inheritedPrintHung;
            try {
                printed.get();
                return inheritedPrintNotRefused;
            } catch (const Prelix10Error& error) {
                if (error.message() != "Invalid operation." || error.jobFate() != PrintJobFate::notSent)
                    return inheritedPrintNotRefused;
            }
            if (printer->close().wait_for(1s) != std::future_status::ready) return inheritedCloseHung;
        }
        {
            auto manager = std::make_shared<LANOrvoDeviceDiscoveryManager>();
            auto found = std::async(std::launch::async, [&] {
                try {
                    (void)manager->findDevice({lookedUp}, 3000);
                } catch (const Prelix10Error&) {
                }
            });
            if (found.wait_for(10s) != std::future_status::ready) return lookupHung;
        }
        auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, own, false));
        printer->setOpenTimeout(5000);
        auto opened = printer->open();
        if (opened.wait_for(10s) != std::future_status::ready) return ownOpenHung;
        try {
            opened.get();
        } catch (const Prelix10Error& error) {
            std::fprintf(stderr, "a child's open: %s\n", error.description().c_str());
            return ownOpenFailed;
        }
        auto printed = printer->print(job);
        if (printed.wait_for(10s) != std::future_status::ready) return ownPrintHung;
        int status = childDone;
        try {
            printed.get();
        } catch (const Prelix10Error& error) {
            std::fprintf(stderr, "a child's print: %s\n", error.description().c_str());
            status = ownPrintFailed;
        }
        if (printer->close().wait_for(10s) != std::future_status::ready) return ownCloseHung;
        return status;
    } catch (...) {
        return childThrew;
    }
}

// Forks every `every` while the parent works; the children run at once, side by side, each within its bound.
struct ChildrenForker {
    std::atomic<long> forks{0};
    std::atomic<long> stuck{0};
    std::atomic<long> failed{0};
    std::atomic<long> crashed{0};

    template <class Body>
    void run(std::chrono::seconds time, std::chrono::milliseconds every, Body body) {
        struct Running {
            pid_t pid;
            int handle;
            std::chrono::steady_clock::time_point started;
        };
        std::vector<Running> running;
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
                    const bool overdue = after - running[i].started > kUsingChildBound;
                    if (!ended && !overdue) continue;
                    if (!ended) {
                        ::kill(running[i].pid, SIGKILL);
                        stuck.fetch_add(1);
                        std::fprintf(stderr, "a child hung: killed after %lld s\n",
                                     static_cast<long long>(kUsingChildBound.count()));
                    }
                    int status = 0;
                    while (::waitpid(running[i].pid, &status, 0) < 0 && errno == EINTR) {
                    }
                    ::close(running[i].handle);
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
        while (std::chrono::steady_clock::now() < until) {
            reap(false);
            nextFork = std::chrono::steady_clock::now() + every;
            const long number = forks.load();
            const pid_t child = ::fork();
            if (child == 0) ::_exit(body(number));
            if (child < 0) continue;
            forks.fetch_add(1);
            const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
            if (handle < 0) {
                int status = 0;
                ::waitpid(child, &status, 0);
                continue;
            }
            running.push_back({child, handle, std::chrono::steady_clock::now()});
        }
        reap(true);
    }
};

}  // namespace

// Children that use the library at once, forked every 25 ms while the parent prints to its printers with
// delegates set, opens printers that are not there and logs: each child prints to and closes every printer
// it inherited (LAN, the accessory, Bluetooth LE), runs a lookup, and opens, prints to and closes a printer
// of its own. No child may hang, crash or be told anything but the README's answers.
//
// Not yet in the suite (run it with --gtest_also_run_disabled_tests): under the address sanitizer, in runs
// where the parent prints fast (some 30,000 jobs in the 10 s, its pool's threads coming and going), a child
// that starts its first thread can wait for ever on the sanitizer's own thread registry lock, which a thread
// of the parent held at the fork (the stack ends in __asan::AsanThread::Create, not in the library).
TEST_F(ForkStress, DISABLED_ChildrenUseTheLibraryAtOnceWhileTheParentWorks) {
    const auto load = ChildrenLoad::fromEnvironment();
    if (!runningScenario("ForkStress.DISABLED_ChildrenUseTheLibraryAtOnceWhileTheParentWorks")) {
        // The address sanitizer records the stack of every allocation under a lock of its own, which a
        // child that starts a thread takes: with a thread of the parent inside it at the fork, the child
        // would hang in the sanitizer, not in the library. The copy records none.
        runScenario("DISABLED_ChildrenUseTheLibraryAtOnceWhileTheParentWorks", load.time,
                    "malloc_context_size=0");
        return;
    }
    // The parent's printers, and one more that only the children open.
    VirtualPrinterFleet printers(load.printers + kChildrensPrinters, 0x75);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
    LoopbackLan lan(printers.servers.front()->dataPort(), printers.servers.front()->statusPort(),
                    printers.responder->port());
    const auto address = [](int index) { return "127.0.0." + std::to_string(2 + index); };
    Prelix10Logger::shared().setIsLogging(true);

    std::atomic<bool> stop{false};
    std::atomic<long> prints{0};
    std::atomic<long> failures{0};
    auto delegate = std::make_shared<ReadyCounter>();
    std::vector<std::shared_ptr<OrvoPrinter>> open;
    for (int i = 0; i < load.printers; ++i) {
        auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, address(i), false));
        printer->setOpenTimeout(10000);
        printer->setPrinterDelegate(delegate);
        ASSERT_NO_THROW(printer->open().get()) << address(i);
        open.push_back(std::move(printer));
    }
    // Each printer prints back to back from its completions.
    struct Printing : std::enable_shared_from_this<Printing> {
        std::shared_ptr<OrvoPrinter> printer;
        std::atomic<bool>* stop;
        std::atomic<long>* prints;
        std::atomic<long>* failures;
        std::atomic<int> inFlight{0};
        void next() {
            if (stop->load()) return;
            inFlight.fetch_add(1);
            printer->print(receipt("the parent's job"), [self = shared_from_this()](auto error) {
                if (error)
                    self->failures->fetch_add(1);
                else
                    self->prints->fetch_add(1);
                self->inFlight.fetch_sub(1);
                self->next();
            });
        }
    };
    std::vector<std::shared_ptr<Printing>> printing;
    for (const auto& printer : open) {
        auto loop = std::make_shared<Printing>();
        loop->printer = printer;
        loop->stop = &stop;
        loop->prints = &prints;
        loop->failures = &failures;
        loop->next();
        printing.push_back(std::move(loop));
    }
    AbsentOpeners openers;
    openers.start(load.absentOpeners, 200);

    ChildrenForker forker;
    forker.run(load.time, load.forkEvery, [&](long number) {
        const std::string own = address(load.printers + static_cast<int>(number % kChildrensPrinters));
        return useTheLibraryInChild(open, own, address(static_cast<int>(number % load.printers)), number);
    });
    stop.store(true);
    openers.join();
    for (const auto& loop : printing)
        while (loop->inFlight.load() != 0) std::this_thread::sleep_for(10ms);  // the last job's report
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
    EXPECT_EQ(failures.load(), 0) << "a print of the parent failed";
    EXPECT_EQ(openers.unreported.load(), 0) << "an open did not report";
    EXPECT_GT(prints.load(), 0);
    EXPECT_GT(forker.forks.load(), 0);
}
