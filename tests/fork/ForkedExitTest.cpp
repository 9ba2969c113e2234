// A forked child's exit leaves its parent's work alone: the opens its parent had waiting for their printers
// (their lookups, their completions) are the parent's, and end there only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "ChildMemory.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/AbsentPrinters.hpp"
#include "support/ChildProcess.hpp"
#include "support/LoopbackLan.hpp"
#include "support/ThreadSanitizer.hpp"
#include "support/VirtualPrinterFleet.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

TEST(ForkedExit, AChildsExitRunsNoneOfItsParentsCompletions) {
    VirtualPrinterFleet printers(1, 0x74);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printer";
    LoopbackLan lan(printers.servers.front()->dataPort(), printers.servers.front()->statusPort(),
                    printers.responder->port());
    // Completions that ran in another process than this one, counted where both can see them.
    auto* inChild = static_cast<std::atomic<int>*>(
        ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(inChild, MAP_FAILED);
    new (inChild) std::atomic<int>(0);
    const pid_t parent = ::getpid();

    struct Ends {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    };
    auto ends = std::make_shared<Ends>();
    // ThreadSanitizer stops a thread that holds more than 64 locks at once, as fork's prepare step does with
    // each printer's and each queue's: fewer opens there.
    const int kOpens = underThreadSanitizer() ? 8 : 20;
    std::vector<std::shared_ptr<OrvoPrinter>> absent;
    for (int i = 0; i < kOpens; ++i) {
        auto printer =
            OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, absentAddress(i), false));
        printer->setOpenTimeout(3000);
        printer->open([ends, inChild, parent](std::optional<Prelix10Error>) {
            if (::getpid() != parent) {
                inChild->fetch_add(1);
                return;
            }
            std::lock_guard lock(ends->mutex);
            ++ends->count;
            ends->changed.notify_all();
        });
        absent.push_back(std::move(printer));
    }

    const auto end = runInChild(
        [] {
            takeMemoryWithoutLocksInThisChild();
            // The leak check at exit does not see the parent's threads' stacks: its report is not looked at.
            const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (quiet >= 0) ::dup2(quiet, 2);
            return 0;
        },
        30s, true);
    EXPECT_TRUE(end.exited) << "the child " << end.describe();
    EXPECT_EQ(inChild->load(), 0) << "the parent's completions ran in the child";

    // In the parent each open reports once, at its timeout.
    std::unique_lock lock(ends->mutex);
    EXPECT_TRUE(ends->changed.wait_for(lock, 30s, [&] { return ends->count == kOpens; }))
        << ends->count << " of " << kOpens << " opens reported";
    lock.unlock();
    ::munmap(inChild, sizeof(std::atomic<int>));
}
