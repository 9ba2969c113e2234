// An item may keep its serial queue after it returns, holding no thread, and have its continuation run later
// as the queue's next item: nothing queued behind it runs meanwhile.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/Semaphore.hpp"

using namespace Prelix10;
using namespace std::chrono_literals;

namespace {

struct Order {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> steps;

    void add(std::string step) {
        std::lock_guard guard(mutex);
        steps.push_back(std::move(step));
        changed.notify_all();
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return steps.size() >= count; });
    }
    std::vector<std::string> snapshot() {
        std::lock_guard guard(mutex);
        return steps;
    }
};

}  // namespace

// The continuation runs before the items queued behind the holding item, whether it is resumed after the
// item returned or while it still runs; a hold dropped without a continuation lets the queue go on.
TEST(SerialQueueHoldTest, TheContinuationRunsBeforeTheItemsQueuedBehindTheHold) {
    for (const bool resumeInside : {false, true}) {
        SCOPED_TRACE(resumeInside ? "resumed while the item runs" : "resumed after the item returned");
        SerialQueue queue("Prelix10.Test.Hold");
        auto order = std::make_shared<Order>();
        auto hold = std::make_shared<SerialQueue::Hold>();
        Semaphore held;
        queue.async([&queue, order, hold, &held, resumeInside] {
            *hold = queue.holdCurrent();
            order->add(*hold ? "held" : "not held");
            if (resumeInside) {
                EXPECT_TRUE(hold->resume([order] { order->add("continuation"); }));
            }
            held.signal();
        });
        queue.async([order] { order->add("behind"); });
        held.wait();
        // Had the item behind run while the hold kept the queue, it would come before the continuation.
        if (!resumeInside) {
            EXPECT_TRUE(hold->resume([order] { order->add("continuation"); }));
        }
        ASSERT_TRUE(order->waitFor(3));
        EXPECT_EQ(order->snapshot(), (std::vector<std::string>{"held", "continuation", "behind"}));
    }

    SerialQueue queue("Prelix10.Test.Hold.Dropped");
    auto order = std::make_shared<Order>();
    auto hold = std::make_shared<SerialQueue::Hold>();
    Semaphore held;
    queue.async([&queue, hold, &held] {
        *hold = queue.holdCurrent();
        held.signal();
    });
    queue.async([order] { order->add("behind"); });
    held.wait();
    *hold = SerialQueue::Hold();
    ASSERT_TRUE(order->waitFor(1));
    // Outside an item of the queue, or in a sync call, there is nothing to hold.
    EXPECT_FALSE(queue.holdCurrent());
    bool heldInSync = true;
    queue.sync([&] { heldInSync = static_cast<bool>(queue.holdCurrent()); });
    EXPECT_FALSE(heldInSync);
}

// Process exit does not wait for the items queued behind a queue that a hold keeps.
TEST(SerialQueueHoldTest, ExitDoesNotWaitForAHeldQueue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::chrono::steady_clock::time_point exitBegan;
            // Runs after the library's own exit work.
            std::atexit([] {
                const auto took = std::chrono::steady_clock::now() - exitBegan;
                ::_exit(took < 300ms ? 0 : 1);
            });
            static SerialQueue* queue = new SerialQueue("Prelix10.Test.Hold.Exit");
            static auto* hold = new SerialQueue::Hold();
            Semaphore held;
            queue->async([&held] {
                *hold = queue->holdCurrent();
                held.signal();
            });
            queue->async([] {});
            held.wait();
            ::alarm(5);
            exitBegan = std::chrono::steady_clock::now();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
