// A leaf lock is held by fork() from its prepare step on: a child forked while other threads take and release
// it finds it free, however often they do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "prelix10/core/LeafLock.hpp"
#include "support/ChildProcess.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

constinit LeafLock busyLock;
constinit LeafLock takenFirstInChild;
long guarded = 0;

}  // namespace

TEST(LeafLock, AChildForkedWhileThreadsTakeItFindsItFree) {
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::vector<std::thread> takers;
    for (int i = 0; i < 4; ++i)
        takers.emplace_back([&] {
            while (!stop.load()) {
                std::lock_guard guard(busyLock);
                ++guarded;
                rounds.fetch_add(1);
            }
        });
    // The takers hold the lock most of the time before the first fork.
    while (rounds.load() < 10000) std::this_thread::yield();
    int stuck = 0, failed = 0;
    for (int i = 0; i < 100; ++i) {
        const auto end = runInChild(
            [] {
                { std::lock_guard guard(busyLock); }
                // A lock first taken in the child joins the child's own fork handler.
                { std::lock_guard guard(takenFirstInChild); }
                return 0;
            },
            10s, false, false);
        if (end.timedOut)
            ++stuck;
        else if (!end.exitedWith(0))
            ++failed;
    }
    stop.store(true);
    for (auto& thread : takers) thread.join();
    EXPECT_EQ(stuck, 0) << "children that found the lock held for ever";
    EXPECT_EQ(failed, 0);
}
