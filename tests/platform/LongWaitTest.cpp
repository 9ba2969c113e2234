// Items that may wait long for a device (opens looking for printers that may not be there) run only a limited
// number at a time; the others wait in a line of their own, holding no thread, while other work goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/Semaphore.hpp"

using namespace Prelix10;
using namespace std::chrono_literals;

namespace {

struct LongWaitLimit {
    explicit LongWaitLimit(std::size_t limit) { GlobalQueue::setLongWaitLimitForTesting(limit); }
    ~LongWaitLimit() { GlobalQueue::setLongWaitLimitForTesting(0); }
    LongWaitLimit(const LongWaitLimit&) = delete;
    LongWaitLimit& operator=(const LongWaitLimit&) = delete;
};

// Long items that hold their thread, in a wait the pool knows of, until released.
struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int mostAtOnce = 0;
    int ended = 0;
    bool released = false;
};

}  // namespace

// Five long items on five queues with room for two: two run, three wait; an ordinary item of another queue
// runs meanwhile, and a later ordinary item of a waiting queue runs after that queue's long item, in order.
// Once released, every long item runs exactly once and never more than two at a time.
TEST(LongWaitTest, ItemsBeyondTheLimitWaitInTheirOwnLineWhileOtherWorkRuns) {
    const LongWaitLimit limit(2);
    auto held = std::make_shared<Held>();
    std::vector<std::unique_ptr<SerialQueue>> queues;
    auto order = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < 5; ++i) {
        queues.push_back(std::make_unique<SerialQueue>("Prelix10.Test.Long" + std::to_string(i)));
        {
            const SerialQueue::LongWait mayWaitLong;
            queues.back()->async([held, order, i] {
                std::unique_lock lock(held->mutex);
                ++held->running;
                held->mostAtOnce = std::max(held->mostAtOnce, held->running);
                held->changed.notify_all();
                {
                    const BlockingWait waiting;
                    held->changed.wait(lock, [&] { return held->released; });
                }
                --held->running;
                ++held->ended;
                if (i == 4) order->push_back("long");
                held->changed.notify_all();
            });
        }
        // Queued without the mark: an ordinary item, behind the long one on the same queue.
        if (i == 4)
            queues.back()->async([order, held] {
                std::lock_guard lock(held->mutex);
                order->push_back("ordinary");
            });
    }
    {
        std::unique_lock lock(held->mutex);
        ASSERT_TRUE(held->changed.wait_for(lock, 10s, [&] { return held->running == 2; }));
    }
    SerialQueue other("Prelix10.Test.Other");
    Semaphore ran;
    other.async([&] { ran.signal(); });
    EXPECT_TRUE(ran.waitFor(10000ms)) << "ordinary work waited behind the long items";
    {
        std::unique_lock lock(held->mutex);
        EXPECT_EQ(held->running, 2);
        EXPECT_EQ(held->ended, 0);
        held->released = true;
        held->changed.notify_all();
        EXPECT_TRUE(held->changed.wait_for(lock, 10s, [&] { return held->ended == 5; }));
        EXPECT_EQ(held->mostAtOnce, 2);
    }
    queues.back()->sync([] {});
    std::lock_guard lock(held->mutex);
    EXPECT_EQ(*order, (std::vector<std::string>{"long", "ordinary"}));
}
