// The lookups that hold no thread wait on one datagram socket per network, whatever their number: they cost
// no descriptor of their own, one cycle of requests serves them all, a fault of the socket's reader ends them
// at once, a lookup waits for the reactor's thread within its time, and running out of descriptors is told by
// its name.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "prelix10/core/NetworkInformation.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/core/Timer.hpp"
#include "prelix10/discovery/DiscoverySocket.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/Reactor.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/AbsentPrinters.hpp"
#include "support/ChildProcess.hpp"
#include "support/Eventually.hpp"
#include "support/LoopbackLan.hpp"
#include "support/PoolLimits.hpp"
#include "support/ThreadSanitizer.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNoDescriptor = "No file descriptor could be opened.";

// The outcomes of a batch of lookups that hold no thread, as their completions report them.
struct Lookups : std::enable_shared_from_this<Lookups> {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<std::optional<Prelix10Error>>> results;
    std::vector<std::optional<NetworkCardRecord>> records;
    std::vector<Clock::duration> took;
    std::size_t ended = 0;
    std::vector<NetworkPortSettings::NetworkCardLookupCancel> cancels;

    void start(const std::vector<std::string>& identifiers, std::int64_t timeout) {
        LANOrvoDeviceDiscoveryManager::installNetworkCardLookup();
        const auto lookup = NetworkPortSettings::asyncNetworkCardLookup();
        {
            std::lock_guard guard(mutex);
            results.assign(identifiers.size(), std::nullopt);
            records.assign(identifiers.size(), std::nullopt);
            took.assign(identifiers.size(), Clock::duration::zero());
        }
        for (std::size_t i = 0; i < identifiers.size(); ++i) {
            const auto since = Clock::now();
            cancels.push_back(
                lookup({identifiers[i]}, timeout,
                       [self = shared_from_this(), i, since](std::optional<NetworkCardRecord> record,
                                                             std::optional<Prelix10Error> error) {
                           std::lock_guard guard(self->mutex);
                           self->results[i] = std::move(error);
                           self->records[i] = std::move(record);
                           self->took[i] = Clock::now() - since;
                           ++self->ended;
                           self->changed.notify_all();
                       }));
        }
    }
    bool waitAll(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [&] { return ended == results.size(); });
    }
    void cancelAll() {
        for (const auto& cancel : cancels)
            cancel(Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed));
    }
};

std::string absentMac(int index) {
    char text[18];
    std::snprintf(text, sizeof text, "02:00:00:00:%02X:%02X", (index >> 8) & 0xFF, index & 0xFF);
    return text;
}

// A UDP socket on an ephemeral port of every local address: as the discovery port, it takes the requests
// sent to any address of loopback mode's range.
class RequestCounter {
  public:
    RequestCounter() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~RequestCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    RequestCounter(const RequestCounter&) = delete;
    RequestCounter& operator=(const RequestCounter&) = delete;

    std::uint16_t port() const { return port_; }
    // The requests that come within `window`, taking them as they come.
    std::size_t countFor(std::chrono::milliseconds window) {
        std::size_t count = 0;
        const auto until = Clock::now() + window;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left <= 0ms) return count;
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[1024];
            while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) ++count;
        }
    }
    // Waits (at most `bound`) for a pause of `quiet` with no request, then for the next request: the start
    // of a cycle. False when none came.
    bool waitForCycleStart(std::chrono::milliseconds quiet, std::chrono::milliseconds bound) {
        const auto until = Clock::now() + bound;
        while (Clock::now() < until) {
            if (countFor(quiet) != 0) continue;
            pollfd ready{fd_, POLLIN, 0};
            return ::poll(&ready, 1, static_cast<int>(bound.count())) == 1;
        }
        return false;
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

DiscoveryIdentity printerOnFirstAddress() {
    DiscoveryIdentity printer;
    printer.ipAddress = {127, 0, 0, 1};
    return printer;
}

class SharedLookupSocketTest : public ::testing::Test {
  protected:
    // The printer answers on 127.0.0.1, the first address loopback mode asks.
    VirtualPrinterDiscovery responderOnFirst{{printerOnFirstAddress()}};
    LoopbackLan lan{9, 9, responderOnFirst.port()};
};

}  // namespace

// 2,000 lookups waiting at once hold a handful of descriptors, and each still ends by itself: a cancel ends
// every one at once, with its error. (Each lookup held two sockets of its own: 4,000 descriptors, more than
// most processes may have.)
TEST_F(SharedLookupSocketTest, TwoThousandWaitingLookupsHoldFewDescriptors) {
    constexpr int kLookups = 2000;
    std::vector<std::string> identifiers;
    for (int i = 0; i < kLookups; ++i) identifiers.push_back(absentAddress(i));
    const int before = openDescriptors();
    auto lookups = std::make_shared<Lookups>();
    lookups->start(identifiers, 60000);
    const int waiting = openDescriptors();
    lookups->cancelAll();
    ASSERT_TRUE(lookups->waitAll(20s)) << lookups->ended << " of " << kLookups << " lookups ended";
    EXPECT_LT(waiting - before, 100);
    for (const auto& result : lookups->results) {
        ASSERT_TRUE(result && *result);
        EXPECT_EQ((*result)->message(), "Open failed.");
    }
}

// Many waiting lookups send, each cycle, no more requests than the addresses they ask: 100 lookups by MAC
// address ask each address of loopback mode's range twice a cycle, as one does, and 100 by address ask each
// address (and the range's first) twice. (Each lookup sent its own: 100 by MAC asked every address 200 times
// a cycle, a quarter of a core.)
TEST_F(SharedLookupSocketTest, ACycleOfRequestsServesEveryWaitingLookup) {
    RequestCounter counter;
    ASSERT_NE(counter.port(), 0);
    const LoopbackLan quiet(9, 9, counter.port());
    constexpr int kLookups = 100;
    const struct {
        const char* name;
        std::string (*identifier)(int);
        std::size_t mostACycle;
    } cases[] = {{"by MAC address", absentMac, 2 * 254}, {"by address", absentAddress, 2 * (kLookups + 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> identifiers;
        for (int i = 0; i < kLookups; ++i) identifiers.push_back(c.identifier(i));
        auto lookups = std::make_shared<Lookups>();
        lookups->start(identifiers, 60000);
        // The requests of one whole cycle: they follow a pause, and the next cycle is half a second later.
        const bool cycled = counter.waitForCycleStart(200ms, 10s);
        const std::size_t requests = cycled ? counter.countFor(300ms) : 0;
        lookups->cancelAll();
        ASSERT_TRUE(lookups->waitAll(10s));
        ASSERT_TRUE(cycled) << "no cycle of requests came";
        EXPECT_GT(requests, 0u);
        EXPECT_LE(requests, c.mostACycle);
    }
}

// A fault inside the reader of the lookups' socket (anything it throws) ends every lookup waiting on it at
// once with that failure, never "Device not found." at its deadline; a lookup started afterwards finds its
// printer. (The reactor stopped calling a reader that threw, and the lookups heard nothing more.)
TEST_F(SharedLookupSocketTest, AFaultOfTheReaderEndsTheWaitingLookupsAtOnce) {
    struct Restore {
        ~Restore() { DiscoverySocket::failReceivesForTesting(false); }
    } restore;
    DiscoverySocket::failReceivesForTesting(true);
    auto failed = std::make_shared<Lookups>();
    failed->start({"127.0.0.1", "02:00:00:00:00:01"}, 60000);
    const bool ended = failed->waitAll(10s);
    DiscoverySocket::failReceivesForTesting(false);
    ASSERT_TRUE(ended) << "the lookups did not end";
    for (const auto& result : failed->results) {
        ASSERT_TRUE(result && *result);
        EXPECT_EQ((*result)->kind(), Prelix10ErrorKind::unknown);
        EXPECT_EQ((*result)->message(), "Unknown Error.");
    }

    auto after = std::make_shared<Lookups>();
    after->start({"127.0.0.1"}, 5000);
    ASSERT_TRUE(after->waitAll(10s));
    ASSERT_TRUE(after->results[0]);
    EXPECT_FALSE(*after->results[0]) << (*after->results[0])->description();
}

// With no thread to be had for the reactor when a lookup starts, the lookup asks again within its time: it
// finds its printer once a thread comes, and ends "No thread could be started." only at its deadline when
// none does. (It ended at once, 0 ms into its time.)
TEST_F(SharedLookupSocketTest, ALookupWaitsForTheReactorsThreadWithinItsTime) {
    const QuickIdlePool quick;
    // Nothing of the library may be left that could run the reactor: no loop (a leaving one would be taken
    // back), no parked thread, no worker.
    auto idle = [] {
        return eventually(
            [] {
                return !Reactor::shared().hasThread() && !Reactor::shared().hasLeavingThread() &&
                       ThreadStart::parkedCount() == 0 && GlobalQueue::threadCount() == 0;
            },
            15s);
    };
    const struct {
        const char* name;
        bool threadComes;
    } cases[] = {{"a thread comes", true}, {"no thread comes", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(idle()) << "the library's threads did not end";
        // The timer's thread is there already (it runs the lookup's deadline); only the reactor's is missing.
        const auto keepTimer = Timer::schedule(Clock::now() + 60s, [] {});
        ThreadStart::failAfterForTesting(0);
        const std::size_t requestsBefore = responderOnFirst.requestCount();
        auto lookups = std::make_shared<Lookups>();
        lookups->start({"127.0.0.1"}, 1500);
        if (c.threadComes) {
            // The lookup asked, and cannot read the answer yet.
            (void)eventually([&] { return responderOnFirst.requestCount() != requestsBefore; }, 5s);
            ThreadStart::failAfterForTesting(-1);
        }
        const bool ended = lookups->waitAll(10s);
        ThreadStart::failAfterForTesting(-1);
        Timer::cancel(keepTimer);
        ASSERT_TRUE(ended) << "the lookup did not end";
        const auto& result = *lookups->results[0];
        if (c.threadComes) {
            EXPECT_FALSE(result) << result->description();
            EXPECT_TRUE(lookups->records[0] && lookups->records[0]->ipAddress);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->message(), "No thread could be started.");
            EXPECT_GE(lookups->took[0], 1400ms);
        }
    }
}

// With no descriptor left in the process, a lookup, an open and the network check each fail with an error
// that names the descriptors, never "Unknown Error." or "Network unavailable.". (A lookup and an open ended
// "Unknown Error.", and the network check said the network was down.)
TEST_F(SharedLookupSocketTest, NoDescriptorLeftIsToldByName) {
    {
        struct Restore {
            ~Restore() { DiscoverySocket::failOpensWith(0); }
        } restore;
        DiscoverySocket::failOpensWith(EMFILE);
        auto lookups = std::make_shared<Lookups>();
        lookups->start({"127.0.0.1"}, 3000);
        ASSERT_TRUE(lookups->waitAll(10s));
        ASSERT_TRUE(lookups->results[0] && *lookups->results[0]);
        EXPECT_EQ((*lookups->results[0])->message(), kNoDescriptor);

        auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
        printer->setOpenTimeout(3000);
        std::optional<Prelix10Error> opened;
        try {
            printer->open().get();
        } catch (const Prelix10Error& error) {
            opened = error;
        }
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->message(), kNoDescriptor);
    }

    // The system's own list of the interfaces needs a descriptor to read: the network check, a discovery's
    // start and the list itself run in a child whose every descriptor is taken, and the child lets them go
    // before it looks at the outcomes (the sanitizers' own checks need descriptors too). (A discovery's start
    // said "Network unavailable." and the list was read as empty.)
    if (underThreadSanitizer()) GTEST_SKIP() << "the child starts threads after a multi-threaded fork";
    const auto end = runInChild(
        [] {
            NetworkPortSettings::setAvailabilityCheck(nullptr);
            NetworkInformation::setProvider(nullptr);
            const std::pair<const char*, void (*)()> checks[] = {
                {"the network check", [] { (void)NetworkPortSettings::isNetworkAvailable(); }},
                {"a discovery's start", [] { LANOrvoDeviceDiscoveryManager::checkAvailability(); }},
                {"the list of interfaces", [] { (void)NetworkInformation::listIPv4Interfaces(); }},
            };
            std::optional<Prelix10Error> failures[std::size(checks)];
            const rlimit limit{64, 64};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
            static int taken[64];
            int count = 0;
            while (count < 64 && (taken[count] = ::dup(0)) >= 0) ++count;
            for (std::size_t i = 0; i < std::size(checks); ++i) {
                try {
                    checks[i].second();
                } catch (const Prelix10Error& error) {
                    failures[i] = error;
                }
            }
            for (int i = 0; i < count; ++i) ::close(taken[i]);
            int wrong = 0;
            for (std::size_t i = 0; i < std::size(checks); ++i) {
                if (failures[i] && failures[i]->message() == kNoDescriptor) continue;
                std::fprintf(stderr, "%s: %s\n", checks[i].first,
                             failures[i] ? failures[i]->description().c_str() : "no error");
                ++wrong;
            }
            return wrong;
        },
        60s, false);
    EXPECT_TRUE(end.exitedWith(0)) << end.describe();
}

// A child of fork() whose parent has lookups waiting finds its printer with a socket of its own: the parent's
// is served by neither the child's reactor nor its timer. (The child's lookup joined the parent's socket,
// sent nothing and heard nothing, and ended "Device not found.".)
TEST_F(SharedLookupSocketTest, AChildOfForkLooksUpOnASocketOfItsOwn) {
    if (underThreadSanitizer()) GTEST_SKIP() << "the child starts threads after a multi-threaded fork";
    auto waiting = std::make_shared<Lookups>();
    waiting->start({absentAddress(0)}, 60000);
    const auto end = runInChild(
        [] {
            auto lookups = std::make_shared<Lookups>();
            lookups->start({"127.0.0.1"}, 3000);
            if (!lookups->waitAll(10s)) return 1;
            if (*lookups->results[0]) {
                std::fprintf(stderr, "the child's lookup failed: %s\n",
                             (*lookups->results[0])->description().c_str());
                return 2;
            }
            return 0;
        },
        60s, false);
    waiting->cancelAll();
    EXPECT_TRUE(waiting->waitAll(10s));
    EXPECT_TRUE(end.exitedWith(0)) << end.describe();
}

// With room for only the timer's and the reactor's threads (RLIMIT_NPROC, under a user id of the child's
// own), 300 lookups one after another each find the printer: when one ends, the reactor's thread leaves and
// still counts for a moment, and the next lookup waits for a thread to be had within its time. (17 to 163 of
// them ended at once "No thread could be started.".)
TEST_F(SharedLookupSocketTest, LookupsOneAfterAnotherWithRoomForTwoThreadsEachFindThePrinter) {
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";
    if (underThreadSanitizer()) GTEST_SKIP() << "the child starts threads after a multi-threaded fork";
    const auto end = runInChild(
        [] {
            // Above any uid a system hands out, and the pid makes it this child's alone.
            const uid_t uid = 1000000 + static_cast<uid_t>(::getpid());
            if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                return 10;
            // The child's one thread, and two more.
            const rlimit tasks{3, 3};
            if (::setrlimit(RLIMIT_NPROC, &tasks) != 0) return 11;
            constexpr int kLookups = 300;
            for (int i = 0; i < kLookups; ++i) {
                auto lookups = std::make_shared<Lookups>();
                lookups->start({"127.0.0.1"}, 2000);
                if (!lookups->waitAll(10s)) return 12;
                if (*lookups->results[0]) {
                    std::fprintf(
                        stderr, "lookup %d of %d: %s after %lld ms\n", i, kLookups,
                        (*lookups->results[0])->description().c_str(),
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(lookups->took[0]).count()));
                    return 1;
                }
            }
            return 0;
        },
        120s, false);
    EXPECT_TRUE(end.exitedWith(0)) << end.describe();
}
