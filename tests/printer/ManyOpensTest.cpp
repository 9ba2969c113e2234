// More opens by address at once than the pool has threads: every open waits for a lookup on the network,
// and none of those waits may hold a thread that the lookups themselves, or the work of printers already
// open, need. The pool's bound is lowered so that the fault shows at a small scale.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/LoopbackLan.hpp"
#include "support/PoolLimits.hpp"
#include "support/VirtualPrinterFleet.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kThreadLimit = 16;
constexpr int kReachable = 5;
// No printer answers on 127.0.0.100 onwards: opens of these wait out their timeout.
constexpr int kFirstAbsentOctet = 100;

std::string dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string absentAddress(int index) {
    return "127.0.0." + std::to_string(kFirstAbsentOctet + index);
}

// The outcomes of a batch of opens, as their completions report them. Held by the completions too, so that
// a test that gives up waiting leaves them something to write to.
struct Opens : std::enable_shared_from_this<Opens> {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<std::optional<Prelix10Error>>> results;
    std::size_t ended = 0;

    void start(const std::vector<std::shared_ptr<OrvoPrinter>>& printers) {
        {
            std::lock_guard guard(mutex);
            results.assign(printers.size(), std::nullopt);
        }
        for (std::size_t i = 0; i < printers.size(); ++i) {
            printers[i]->open([self = shared_from_this(), i](std::optional<Prelix10Error> error) {
                std::lock_guard guard(self->mutex);
                self->results[i] = std::move(error);
                ++self->ended;
                self->changed.notify_all();
            });
        }
    }
    bool waitAll(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return ended == results.size(); });
    }
};

// Prints one small raw job after another on one printer, counting those that completed without error.
struct PrintLoop : std::enable_shared_from_this<PrintLoop> {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t printed = 0;
    std::optional<Prelix10Error> failure;
    bool stop = false;
    bool stopped = false;

    void next(const std::shared_ptr<OrvoPrinter>& printer) {
        printer->print(ByteBlock{0x1B, 0x40, 0x41, 0x0A},
                       [self = shared_from_this(), printer](std::optional<Prelix10Error> error) {
                           {
                               std::lock_guard guard(self->mutex);
                               if (error)
                                   self->failure = error;
                               else
                                   ++self->printed;
                               self->changed.notify_all();
                               if (self->stop || error) {
                                   self->stopped = true;
                                   return;
                               }
                           }
                           self->next(printer);
                       });
    }
};

class ManyOpensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        printers = std::make_unique<VirtualPrinterFleet>(kReachable, 0x59);
        ASSERT_TRUE(printers->responder) << "cannot start the virtual printers";
        lan = std::make_unique<LoopbackLan>(printers->servers.front()->dataPort(),
                                            printers->servers.front()->statusPort(),
                                            printers->responder->port());
    }
    void TearDown() override {
        lan.reset();
        printers.reset();
    }

    static std::shared_ptr<OrvoPrinter> makePrinter(const std::string& address, int openTimeout) {
        auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, address, false));
        printer->setOpenTimeout(openTimeout);
        return printer;
    }
    static void closeAll(const std::vector<std::shared_ptr<OrvoPrinter>>& printers) {
        for (const auto& printer : printers) printer->close().get();
    }

    std::unique_ptr<VirtualPrinterFleet> printers;
    std::unique_ptr<LoopbackLan> lan;
};

}  // namespace

// 40 opens at once against a bound of 16 threads, the reachable printers queued among absent ones: every
// reachable printer opens, each absent one ends "Device not found.". (Each open's lookup waited for its
// loop, queued on the same full pool: the pool stalled, and a loop that began after its time was up ended
// "Device not found." without having asked.)
TEST_F(ManyOpensTest, AFullPoolStillOpensEveryPrinterThatAnswers) {
    const ThreadLimit limit(kThreadLimit);
    constexpr int kOpens = 40;
    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    std::vector<bool> reachable;
    int absent = 0;
    for (int i = 0; i < kOpens; ++i) {
        // Reachable ones at 20, 24, ... so that most of the absent ones are queued before them.
        const bool isReachable = i >= 20 && (i - 20) % 4 == 0 && (i - 20) / 4 < kReachable;
        const std::string address =
            isReachable
                ? dotted(VirtualPrinterFleet::kFirstAddress + static_cast<std::uint32_t>((i - 20) / 4))
                : absentAddress(absent++);
        printers.push_back(makePrinter(address, 3000));
        reachable.push_back(isReachable);
    }
    auto opens = std::make_shared<Opens>();
    opens->start(printers);
    ASSERT_TRUE(opens->waitAll(60s)) << "opens still pending";
    std::vector<std::shared_ptr<OrvoPrinter>> opened;
    for (int i = 0; i < kOpens; ++i) {
        const auto& result = *opens->results[static_cast<std::size_t>(i)];
        if (reachable[static_cast<std::size_t>(i)]) {
            EXPECT_FALSE(result) << printers[static_cast<std::size_t>(i)]->connectionSettings().identifier()
                                 << ": " << result->description();
            if (!result) opened.push_back(printers[static_cast<std::size_t>(i)]);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->kind(), Prelix10ErrorKind::notFound);
            EXPECT_EQ(result->message(), "Device not found.");
        }
    }
    closeAll(opened);
}

// A printer printing one job after another keeps printing while more opens of absent printers than the pool
// has threads wait out their timeout: it completes more jobs than a queue runs in one turn before any of
// those opens ends. (Its queue waited behind the pending opens, and printed nothing until they ended.)
TEST_F(ManyOpensTest, AHealthyPrinterKeepsPrintingWhileAbsentOpensWait) {
    auto healthy = makePrinter(dotted(VirtualPrinterFleet::kFirstAddress), 5000);
    healthy->open().get();
    const ThreadLimit limit(kThreadLimit);

    auto loop = std::make_shared<PrintLoop>();
    loop->next(healthy);
    {
        std::unique_lock lock(loop->mutex);
        ASSERT_TRUE(loop->changed.wait_for(lock, 30s, [&] { return loop->printed > 0 || loop->failure; }));
        ASSERT_FALSE(loop->failure) << loop->failure->description();
    }

    std::vector<std::shared_ptr<OrvoPrinter>> absentPrinters;
    for (int i = 0; i < 30; ++i) absentPrinters.push_back(makePrinter(absentAddress(i), 8000));
    std::size_t printedBefore = 0;
    {
        std::lock_guard guard(loop->mutex);
        printedBefore = loop->printed;
    }
    auto opens = std::make_shared<Opens>();
    opens->start(absentPrinters);

    // Two queue turns' worth of jobs: the printer's queue had to give its thread up at least once.
    constexpr std::size_t kJobs = 40;
    std::size_t endedOpensThen = 0;
    bool printedEnough = false;
    {
        std::unique_lock lock(loop->mutex);
        printedEnough = loop->changed.wait_for(lock, 30s, [&] {
            if (loop->failure || loop->printed < printedBefore + kJobs) return loop->failure.has_value();
            std::lock_guard opensGuard(opens->mutex);
            endedOpensThen = opens->ended;
            return true;
        });
        loop->stop = true;
        EXPECT_FALSE(loop->failure) << loop->failure->description();
    }
    EXPECT_TRUE(printedEnough);
    EXPECT_EQ(endedOpensThen, 0u) << "the printer's jobs waited for the pending opens";
    {
        std::unique_lock lock(loop->mutex);
        EXPECT_TRUE(loop->changed.wait_for(lock, 30s, [&] { return loop->stopped; }));
    }
    ASSERT_TRUE(opens->waitAll(60s));
    for (const auto& result : opens->results) {
        ASSERT_TRUE(result && *result);
        EXPECT_EQ((*result)->kind(), Prelix10ErrorKind::notFound);
    }
    closeAll({healthy});
}
