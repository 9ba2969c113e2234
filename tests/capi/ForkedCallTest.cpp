// A child forked while other threads are inside the C interface makes its own calls at once: no lock of the
// face stays held in the child by a thread it does not have.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "prelix10/capi/prelix10.h"
#include "support/ChildProcess.hpp"

using namespace Prelix10::Testing;
using namespace std::chrono_literals;

TEST(ForkedCalls, AChildForkedWhileThreadsCallInMakesItsFirstCallAtOnce) {
    prelix10_printer* printer = nullptr;
    ASSERT_EQ(prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &printer, nullptr),
              PRELIX10_OK);
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            int opened = 0;
            while (!stop.load()) {
                prelix10_printer_is_opened(printer, &opened, nullptr);
                calls.fetch_add(1);
            }
        });
    // The callers are inside the interface before the first fork.
    while (calls.load() < 1000) std::this_thread::yield();
    int stuck = 0, failed = 0;
    for (int i = 0; i < 200; ++i) {
        const auto end = runInChild(
            [&] {
                // The printer the callers were reading, read in the child, whose copy of it no thread holds.
                int inheritedOpened = 1;
                if (prelix10_printer_is_opened(printer, &inheritedOpened, nullptr) != PRELIX10_OK ||
                    inheritedOpened != 0)
                    return 3;
                // A handle made, read and released in the child, through the registry the callers were using.
                prelix10_printer* own = nullptr;
                if (prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &own, nullptr) !=
                    PRELIX10_OK)
                    return 1;
                int opened = 1;
                const int read = prelix10_printer_is_opened(own, &opened, nullptr);
                prelix10_printer_release(own);
                return read == PRELIX10_OK && opened == 0 ? 0 : 2;
            },
            // Forked at once, with the callers inside the interface.
            10s, false, false);
        if (end.timedOut)
            ++stuck;
        else if (!end.exitedWith(0))
            ++failed;
    }
    stop.store(true);
    for (auto& thread : callers) thread.join();
    prelix10_printer_release(printer);
    EXPECT_EQ(stuck, 0);
    EXPECT_EQ(failed, 0);
}
