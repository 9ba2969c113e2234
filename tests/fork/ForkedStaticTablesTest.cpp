// A child forked while a thread of its parent is making one of the library's tables (a function's static,
// made on first use) must not wait for that thread: it does not exist in the child, and the table's guard
// would stay "being made" there for ever. So what a print reaches is made at load, not on first use.
//
// The check stops a thread of the parent inside each table it makes on its first compile, one table at a
// time, forks there, and has the child compile the same job within a bound.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "ChildMemory.hpp"
#include "FreshProcess.hpp"
#include "prelix10/compiler/VelmarCommandParser.hpp"
#include "support/ChildProcess.hpp"
#include "support/Receipt.hpp"

// ThreadSanitizer keeps its own account of these guards through its own definition of the call; the check
// below would take that away. Its build runs the other fork tests.
#if !defined(__SANITIZE_THREAD__)

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

using GuardAcquire = int (*)(std::uint64_t*);
std::atomic<GuardAcquire> realGuardAcquire{nullptr};

// The thread to stop inside each table it begins to make (0: none).
std::atomic<long> stoppedThread{0};
std::mutex stopMutex;
std::condition_variable stopChanged;
bool stopped = false;  // the thread waits inside a table's making, its guard taken

}  // namespace

// Every function's static in this process is made through here: the C++ runtime's own call, and, on the
// chosen thread, a stop once it has taken a guard to make a table.
extern "C" int __cxa_guard_acquire(std::uint64_t* guard) {
    GuardAcquire real = realGuardAcquire.load(std::memory_order_acquire);
    if (real == nullptr) {
        real = reinterpret_cast<GuardAcquire>(::dlsym(RTLD_NEXT, "__cxa_guard_acquire"));
        realGuardAcquire.store(real, std::memory_order_release);
    }
    const int makes = real(guard);
    if (makes != 0 && stoppedThread.load() != 0 && stoppedThread.load() == ::syscall(SYS_gettid)) {
        std::unique_lock lock(stopMutex);
        stopped = true;
        stopChanged.notify_all();
        stopChanged.wait(lock, [] { return !stopped; });
    }
    return makes;
}

namespace {

std::vector<std::uint8_t> compileJob() {
    return VelmarCommandParser().parse(receipt("made at load"), std::nullopt, OrvoPrinterModel::harlo599KZ,
                                       OrvoPrinterEmulation::escPos);
}

}  // namespace

// In a copy of this binary that has compiled nothing yet.
TEST(ForkedStaticTables, AChildCompilesWhileItsParentIsMakingATableOfTheCompiler) {
    if (!runningScenario("ForkedStaticTables.AChildCompilesWhileItsParentIsMakingATableOfTheCompiler")) {
        const auto failure = runScenarioInFreshProcess(
            "ForkedStaticTables.AChildCompilesWhileItsParentIsMakingATableOfTheCompiler", 120s);
        EXPECT_EQ(failure, "") << "the scenario's process " << failure;
        return;
    }
    std::atomic<bool> compiled{false};
    std::thread compiling([&] {
        stoppedThread.store(::syscall(SYS_gettid));
        (void)compileJob();
        stoppedThread.store(0);
        std::lock_guard lock(stopMutex);
        compiled.store(true);
        stopChanged.notify_all();
    });
    int forks = 0;
    for (;;) {
        {
            std::unique_lock lock(stopMutex);
            ASSERT_TRUE(stopChanged.wait_for(lock, 30s, [&] { return stopped || compiled.load(); }))
                << "the parent's compile neither ended nor began a table";
            if (!stopped) break;
        }
        ++forks;
        const auto end = runInChild(
            [] {
                takeMemoryWithoutLocksInThisChild();
                return compileJob().empty() ? 1 : 0;
            },
            5s, false, false);
        EXPECT_TRUE(end.exitedWith(0)) << "fork " << forks << ": the child " << end.describe();
        {
            std::lock_guard lock(stopMutex);
            stopped = false;
            stopChanged.notify_all();
        }
    }
    compiling.join();
    std::printf("%d forks inside a table's making\n", forks);
}

#endif
