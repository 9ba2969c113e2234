// The printer's completions through the C interface: they run one at a time on the printer's queue, a
// completion that waits for another operation of the same printer holds that operation back, and a print
// runs to its own timeout with a close queued behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CApiTestSupport.hpp"
#include "support/Eventually.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The entries and exits of completions, in the order they happened, and how many ran at once at most.
struct Timeline {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    int running = 0;
    int mostAtOnce = 0;
    int finished = 0;

    void enter(int index) {
        std::lock_guard lock(mutex);
        events.push_back("enter " + std::to_string(index));
        mostAtOnce = std::max(mostAtOnce, ++running);
    }
    void exit(int index) {
        std::lock_guard lock(mutex);
        events.push_back("exit " + std::to_string(index));
        --running;
        ++finished;
        changed.notify_all();
    }
    bool waitFinished(int count, std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [&] { return finished >= count; });
    }
};

struct Step {
    Timeline* timeline;
    int index;
    bool failed = false;
};

// A completion that stays a while, so an overlapping one would show.
void recordStay(Step& step) {
    step.timeline->enter(step.index);
    std::this_thread::sleep_for(60ms);
    step.timeline->exit(step.index);
}
void onDone(void* context, const prelix10_error* error) {
    auto& step = *static_cast<Step*>(context);
    step.failed = error != nullptr;
    recordStay(step);
}
void onStatus(void* context, const prelix10_status*, const prelix10_error* error) {
    auto& step = *static_cast<Step*>(context);
    step.failed = error != nullptr;
    recordStay(step);
}

class SerialCompletions : public VirtualPrinterFixture {};

}  // namespace

TEST_F(SerialCompletions, CompletionsOfOnePrinterNeverOverlapAndRunInCallOrder) {
    prelix10_printer* printer = makePrinter();
    open(printer);
    const std::string document = receipt("serial\n");

    // Issued from two threads at once, mixed kinds; each thread's own calls keep their order.
    Timeline timeline;
    std::vector<Step> steps;
    for (int i = 0; i < 6; ++i) steps.push_back(Step{&timeline, i});
    auto issue = [&](int first) {
        for (int i = first; i < 6; i += 2) {
            const int rc = i % 3 == 0 ? prelix10_printer_print_command(printer, document.c_str(), onDone,
                                                                       &steps[i], nullptr)
                                      : prelix10_printer_read_status(printer, onStatus, &steps[i], nullptr);
            EXPECT_EQ(rc, PRELIX10_OK);
        }
    };
    std::thread even(issue, 0), odd(issue, 1);
    even.join();
    odd.join();
    ASSERT_TRUE(timeline.waitFinished(6, 60s));

    std::lock_guard lock(timeline.mutex);
    EXPECT_EQ(timeline.mostAtOnce, 1);
    ASSERT_EQ(timeline.events.size(), 12u);
    std::vector<int> order;
    for (std::size_t i = 0; i < timeline.events.size(); i += 2) {
        // Every entry is followed at once by the exit of the same completion.
        const std::string entered = timeline.events[i], left = timeline.events[i + 1];
        ASSERT_EQ(entered.rfind("enter ", 0), 0u) << entered;
        EXPECT_EQ(left, "exit " + entered.substr(6));
        order.push_back(std::stoi(entered.substr(6)));
    }
    auto position = [&](int index) { return std::find(order.begin(), order.end(), index) - order.begin(); };
    for (int i = 0; i + 2 < 6; ++i) EXPECT_LT(position(i), position(i + 2)) << "calls of one thread";
    for (const auto& step : steps) EXPECT_FALSE(step.failed) << step.index;
    close(printer);
    prelix10_printer_release(printer);
}

namespace {

// The completion of a first status read starts a second one and waits for it, with a bound.
struct Waiter {
    prelix10_printer* printer = nullptr;
    Report second;
    bool secondQueued = false;
    bool secondArrivedInside = true;
    std::atomic<bool> firstReturned{false};
};

void waitForAnotherOperation(void* context, const prelix10_status*, const prelix10_error*) {
    auto& waiter = *static_cast<Waiter*>(context);
    waiter.secondQueued = prelix10_printer_read_status(waiter.printer, Report::onStatus, &waiter.second,
                                                       nullptr) == PRELIX10_OK;
    // The second read is queued behind this completion: it cannot report while this one waits.
    waiter.secondArrivedInside = waiter.second.wait(1500ms);
    waiter.firstReturned = true;
}

}  // namespace

TEST_F(SerialCompletions, ACompletionWaitingForAnotherOperationOfItsPrinterStallsUntilItGivesUp) {
    prelix10_printer* printer = makePrinter();
    open(printer);
    Waiter waiter;
    waiter.printer = printer;
    ASSERT_EQ(prelix10_printer_read_status(printer, waitForAnotherOperation, &waiter, nullptr), PRELIX10_OK);

    // Once the first completion gives up and returns, the second read runs and reports.
    ASSERT_TRUE(waiter.second.wait(30s));
    EXPECT_TRUE(waiter.firstReturned.load());
    EXPECT_TRUE(waiter.secondQueued);
    EXPECT_FALSE(waiter.secondArrivedInside);
    EXPECT_FALSE(waiter.second.hadError) << waiter.second.message;
    EXPECT_TRUE(waiter.second.hadStatus);
    close(printer);
    prelix10_printer_release(printer);
}

namespace {

struct Stamped {
    Report report;
    Clock::time_point at;
    int sequence = 0;
};
std::atomic<int> sequenceCounter{0};

void stampDone(void* context, const prelix10_error* error) {
    auto& stamped = *static_cast<Stamped*>(context);
    stamped.at = Clock::now();
    stamped.sequence = ++sequenceCounter;
    Report::onError(&stamped.report, error);
}
void stampVoid(void* context) {
    auto& stamped = *static_cast<Stamped*>(context);
    stamped.at = Clock::now();
    stamped.sequence = ++sequenceCounter;
    Report::onVoid(&stamped.report);
}

}  // namespace

TEST_F(SerialCompletions, APrintRunsToItsTimeoutAndACloseIssuedMeanwhileWaitsForIt) {
    prelix10_printer* printer = makePrinter();
    open(printer);
    // The printer takes the job but never reports it printed.
    engine->configure([](VirtualPrinterConfig& c) { c.countsEtb = false; });
    ASSERT_EQ(prelix10_printer_set_timeout(printer, PRELIX10_TIMEOUT_PRINT, 1500, nullptr), PRELIX10_OK);

    Stamped printed, closed;
    const auto start = Clock::now();
    ASSERT_EQ(prelix10_printer_print_command(printer, receipt("never done\n").c_str(), stampDone, &printed,
                                             nullptr),
              PRELIX10_OK);
    // The print is under way once the printer has its data.
    ASSERT_TRUE(eventually([&] { return !engine->printedData().empty(); }, 10s));
    ASSERT_EQ(prelix10_printer_close(printer, stampVoid, &closed, nullptr), PRELIX10_OK);

    ASSERT_TRUE(printed.report.wait(30s));
    ASSERT_TRUE(closed.report.wait(30s));
    EXPECT_TRUE(printed.report.hadError);
    EXPECT_EQ(printed.report.code, PRELIX10_ERROR_UNPRINTABLE);
    EXPECT_EQ(printed.report.message, "Print timed out.");
    // The print used its budget: not cut short by the close, and not far beyond it.
    EXPECT_GE(printed.at - start, 1400ms);
    EXPECT_LT(printed.at - start, 15s);
    // The close reported only after the print's completion.
    EXPECT_LT(printed.sequence, closed.sequence);
    EXPECT_LE(printed.at, closed.at);
    int opened = 1;
    EXPECT_EQ(prelix10_printer_is_opened(printer, &opened, nullptr), PRELIX10_OK);
    EXPECT_EQ(opened, 0);
    prelix10_printer_release(printer);
}
