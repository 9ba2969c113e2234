// A process forks while its threads discover printers: every reply names a model, which the threads look up
// in the model tables. A child opens a printer of its own at once; nothing those threads held at the fork may
// keep its open from reporting.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "prelix10/discovery/OrvoDeviceDiscoveryManager.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/ChildProcess.hpp"
#include "support/LoopbackLan.hpp"
#include "support/ThreadSanitizer.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// GCC defines __SANITIZE_ADDRESS__ and Clang answers __has_feature(address_sanitizer). Any other
// compiler counts as unsanitized.
constexpr bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Counts the printers found and the ends of discovery.
class CountingDelegate : public OrvoDeviceDiscoveryManagerDelegate {
  public:
    // Called from the manager's own threads, so every count and flag change happens under mutex_,
    // with a notify for the waiters.
    void managerDidFindPrinter(OrvoDeviceDiscoveryManager&, std::shared_ptr<OrvoPrinter>) override {
        std::lock_guard guard(mutex_);
        ++found_;
        changed_.notify_all();
    }
    void managerDidFinishDiscovery(OrvoDeviceDiscoveryManager&) override {
        std::lock_guard guard(mutex_);
        finished_ = true;
        changed_.notify_all();
    }
    // A failure is counted as an end, so waitFinished returns instead of running out its time.
    void managerDidFailDiscovery(OrvoDeviceDiscoveryManager& manager, const Prelix10Error&) override {
        managerDidFinishDiscovery(manager);
    }
    // The wait returns false when the limit passes with nothing found. found_ only grows, so once
    // true it stays true.
    bool waitFound(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return found_ > 0; });
    }
    bool waitFinished(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return finished_; });
    }

  private:
    // Guards found_ and finished_, which the discovery threads write and the test threads read.
    std::mutex mutex_;
    std::condition_variable changed_;
    int found_ = 0;
    bool finished_ = false;
};

}  // namespace

TEST(ForkWhileDiscovering, EveryChildsOwnOpenReports) {
    if (underAddressSanitizer())
        GTEST_SKIP()
            << "this toolchain's AddressSanitizer runtime keeps no fork handler of its own: a child forked "
               "while a discovering thread allocates can stop for ever inside the sanitizer's allocator "
               "(the shared-library run keeps this test)";
    if (underThreadSanitizer())
        GTEST_SKIP()
            << "each child opens a printer, which starts threads, and ThreadSanitizer's runtime ends a "
               "child of a process with running threads that starts one";
    VirtualPrinterEngine engine;
    VirtualPrinterServer server(engine);
    // One responder with a default identity answers every thread's requests.
    VirtualPrinterDiscovery responder(std::vector<DiscoveryIdentity>{DiscoveryIdentity{}});
    LoopbackLan lan(server.dataPort(), server.statusPort(), responder.port());

    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::vector<std::thread> discoverers;
    // Each of the four threads makes a new manager and delegate per round, so managers are created
    // and torn down continuously while the children fork.
    for (int i = 0; i < 4; ++i)
        discoverers.emplace_back([&] {
            while (!stop.load()) {
                auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
                auto delegate = std::make_shared<CountingDelegate>();
                manager->setDelegate(delegate);
                try {
                    manager->startDiscovery();
                } catch (const Prelix10Error&) {
                    // A start that throws is retried at once with a new manager.
                    continue;
                }
                // rounds counts only the rounds that found the printer within 5 s.
                if (delegate->waitFound(5s)) rounds.fetch_add(1);
                manager->stopDiscovery();
                // The thread waits for the end report before its manager and delegate go out of
                // scope; the wait's result is not checked.
                delegate->waitFinished(5s);
            }
        });
    // The discoverers have found the printer before the first fork.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (rounds.load() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    // At least four successful rounds within 30 s prove that discovery traffic, and the model
    // lookups it triggers, are running before any fork.
    ASSERT_GE(rounds.load(), 4) << "the discoverers found nothing";

    int stuck = 0, failed = 0;
    for (int i = 0; i < 100; ++i) {
        // The child's exit code tells what happened: 0 when the open reported success, 2 when it
        // reported an error, 1 when no report came within 15 s.
        const auto end = runInChild(
            [] {
                auto own =
                    OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
                own->setOpenTimeout(5000);
                std::promise<std::optional<Prelix10Error>> reported;
                // The promise is set from the open's completion, which may run on another thread
                // of the child.
                own->open([&reported](std::optional<Prelix10Error> error) { reported.set_value(error); });
                auto future = reported.get_future();
                if (future.wait_for(15s) != std::future_status::ready) return 1;
                return future.get() ? 2 : 0;
            },
            // Forked at once, with the discoverers at work.
            30s, false, false);
        // A timed-out child and one that gave up waiting both count as stuck. Any other ending
        // that is not exit 0 counts as failed.
        if (end.timedOut || end.exitedWith(1))
            ++stuck;
        else if (!end.exitedWith(0))
            ++failed;
    }
    // Each discoverer ends its current round first, so the join can take up to its two 5 s waits.
    stop.store(true);
    for (auto& thread : discoverers) thread.join();
    EXPECT_EQ(stuck, 0) << "children whose open never reported";
    EXPECT_EQ(failed, 0) << "children whose open failed";
}
