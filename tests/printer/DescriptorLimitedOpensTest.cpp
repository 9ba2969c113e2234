// LAN opens at the descriptor limits processes are given (RLIMIT_NOFILE 1024, the usual soft limit, and
// 256): the opens that wait for absent printers hold no descriptor of their own, so the printers that answer
// open and print however many absent ones wait. Each case runs in a forked child, whose limit leaves the rest
// of the test binary alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/NetworkInformation.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/NetworkPortSettings.hpp"
#include "support/AbsentPrinters.hpp"
#include "support/ChildProcess.hpp"
#include "support/Eventually.hpp"
#include "support/LoopbackLan.hpp"
#include "support/QuietThreads.hpp"
#include "support/ThreadSanitizer.hpp"
#include "support/VirtualPrinterFleet.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// Printers that answer, on 127.0.0.2 onwards.
constexpr int kAnswering = 20;

std::string reachableAddress(int index) {
    return "127.0.0." + std::to_string(2 + index);
}

std::shared_ptr<OrvoPrinter> lanPrinter(const std::string& address, int openTimeout) {
    auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, address, false));
    printer->setOpenTimeout(openTimeout);
    return printer;
}

// How each open of a batch ended, when (from the batch's start), and when its first job printed.
struct Batch : std::enable_shared_from_this<Batch> {
    using Clock = std::chrono::steady_clock;

    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point start;
    std::vector<std::optional<std::optional<Prelix10Error>>> opened;
    std::vector<std::optional<Clock::duration>> openedAt;
    std::vector<std::optional<Clock::duration>> printedAt;
    std::size_t ended = 0;
    std::size_t printed = 0;
    std::string printFailure;

    // Opens them all at once; each that opens and is asked to prints one job at once.
    void open(const std::vector<std::shared_ptr<OrvoPrinter>>& printers, const std::vector<bool>& print) {
        opened.assign(printers.size(), std::nullopt);
        openedAt.assign(printers.size(), std::nullopt);
        printedAt.assign(printers.size(), std::nullopt);
        start = Clock::now();
        for (std::size_t i = 0; i < printers.size(); ++i) {
            const bool andPrint = print[i];
            printers[i]->open([self = shared_from_this(), printer = std::weak_ptr(printers[i]), i,
                               andPrint](std::optional<Prelix10Error> error) {
                const bool good = !error;
                {
                    std::lock_guard guard(self->mutex);
                    self->opened[i] = std::move(error);
                    self->openedAt[i] = Clock::now() - self->start;
                    ++self->ended;
                    self->changed.notify_all();
                }
                if (!good || !andPrint) return;
                if (const auto open = printer.lock()) {
                    open->print(ByteBlock{0x1B, 0x40, 0x41, 0x0A},
                                [self, i](std::optional<Prelix10Error> failure) {
                                    std::lock_guard guard(self->mutex);
                                    if (failure && self->printFailure.empty())
                                        self->printFailure = failure->description();
                                    if (!failure) self->printedAt[i] = Clock::now() - self->start;
                                    ++self->printed;
                                    self->changed.notify_all();
                                });
                }
            });
        }
    }
    bool wait(const std::function<bool()>& done, std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, done);
    }
};

long long milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The virtual printers, in a process of their own, forked before any of their threads exist: the test
// process keeps no thread of theirs, so each limited child is forked from a quiet process. (Forked while one
// of the printers' threads was inside the sanitizers' allocator, the child found that allocator's lock held
// for ever and hung at its first allocation, in its first open, until its deadline.)
class FleetProcess {
  public:
    // Starts the printers; false when they could not be started.
    bool start() {
        int portsPipe[2], controlPipe[2];
        if (::pipe2(portsPipe, O_CLOEXEC) != 0) return false;
        if (::pipe2(controlPipe, O_CLOEXEC) != 0) {
            ::close(portsPipe[0]);
            ::close(portsPipe[1]);
            return false;
        }
        waitUntilOtherThreadsWait(std::chrono::seconds(2));
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(portsPipe[0]);
            ::close(controlPipe[1]);
            std::array<std::uint16_t, 3> numbers{};
            VirtualPrinterFleet fleet(kAnswering, 0x76);
            if (fleet.responder)
                numbers = {fleet.servers.front()->dataPort(), fleet.servers.front()->statusPort(),
                           fleet.responder->port()};
            if (::write(portsPipe[1], numbers.data(), sizeof numbers) != static_cast<ssize_t>(sizeof numbers))
                ::_exit(1);
            // Serves until the test lets go of its end of the control pipe (or ends).
            char byte;
            while (::read(controlPipe[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(portsPipe[1]);
        ::close(controlPipe[0]);
        control_ = controlPipe[1];
        if (pid_ < 0) {
            ::close(portsPipe[0]);
            return false;
        }
        std::array<std::uint16_t, 3> numbers{};
        ssize_t got;
        do {
            got = ::read(portsPipe[0], numbers.data(), sizeof numbers);
        } while (got < 0 && errno == EINTR);
        ::close(portsPipe[0]);
        if (got != static_cast<ssize_t>(sizeof numbers) || numbers[0] == 0) return false;
        data = numbers[0];
        status = numbers[1];
        discovery = numbers[2];
        return true;
    }
    ~FleetProcess() {
        if (control_ >= 0) ::close(control_);
        if (pid_ <= 0) return;
        // It ends once it reads the end of the control pipe; one that does not within 10 s is killed.
        for (int i = 0; i < 1000; ++i) {
            const pid_t reaped = ::waitpid(pid_, nullptr, WNOHANG);
            if (reaped == pid_ || (reaped < 0 && errno != EINTR)) return;
            ::usleep(10000);
        }
        {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    std::uint16_t data = 0, status = 0, discovery = 0;

  private:
    pid_t pid_ = -1;
    int control_ = -1;
};

class DescriptorLimitedOpensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (underThreadSanitizer()) GTEST_SKIP() << "the child starts threads after a multi-threaded fork";
        fleet = std::make_unique<FleetProcess>();
        ASSERT_TRUE(fleet->start()) << "cannot start the virtual printers";
    }
    // Runs body in a child whose descriptor limit is `limit`, with the LAN on loopback and these printers.
    void runLimited(rlim_t limit, const std::function<int()>& body) {
        const std::uint16_t data = fleet->data;
        const std::uint16_t status = fleet->status;
        const std::uint16_t discovery = fleet->discovery;
        const auto end = runInChild(
            [&] {
                const rlimit descriptors{limit, limit};
                if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) return 10;
                const LoopbackLan lan(data, status, discovery);
                return body();
            },
            120s, false);
        EXPECT_TRUE(end.exitedWith(0)) << end.describe();
    }
    std::unique_ptr<FleetProcess> fleet;
};

}  // namespace

// 580 opens of absent printers, then one of a printer that answers: it opens, every absent open ends "Device
// not found.", and the descriptors the process holds grow by a handful while they wait. (Each waiting open
// held two datagram sockets: at 1024 the reachable open failed at once "Unknown Error.", as did 74 absent
// ones.)
TEST_F(DescriptorLimitedOpensTest, AReachableOpenBehind580AbsentOnesOpens) {
    constexpr int kAbsent = 580;
    for (const rlim_t limit : {rlim_t{1024}, rlim_t{256}}) {
        SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
        runLimited(limit, [] {
            std::vector<std::shared_ptr<OrvoPrinter>> printers;
            for (int i = 0; i < kAbsent; ++i) printers.push_back(lanPrinter(absentAddress(i), 3000));
            printers.push_back(lanPrinter(reachableAddress(0), 10000));
            const int before = openDescriptors();
            auto batch = std::make_shared<Batch>();
            batch->open(printers, std::vector<bool>(printers.size(), false));
            if (!batch->wait([&] { return batch->opened.back().has_value(); }, 20s)) return 11;
            // The absent opens still wait (their timeout is 3 s).
            const int waiting = openDescriptors();
            std::size_t absentEnded = 0;
            {
                std::lock_guard guard(batch->mutex);
                absentEnded = batch->ended - 1;
            }
            if (!batch->wait([&] { return batch->ended == printers.size(); }, 30s)) return 12;
            int failures = 0;
            if (*batch->opened.back()) {
                std::fprintf(stderr, "the reachable open failed: %s\n",
                             (*batch->opened.back())->description().c_str());
                ++failures;
            }
            for (int i = 0; i < kAbsent; ++i) {
                const auto& result = *batch->opened[static_cast<std::size_t>(i)];
                if (result && result->message() == "Device not found.") continue;
                if (failures++ < 5)
                    std::fprintf(stderr, "absent open %d: %s\n", i,
                                 result ? result->description().c_str() : "it opened");
            }
            if (absentEnded == 0 && waiting - before >= 64) {
                std::fprintf(stderr, "%d descriptors more while the opens waited\n", waiting - before);
                ++failures;
            }
            printers.back()->close().get();
            return failures == 0 ? 0 : 1;
        });
    }
}

// With 256 descriptors, 600 opens at once, 20 of printers that answer spread among them: all 20 open and
// print their first job, and every absent open ends "Device not found.". (5 of the 20 opened, after 5 s;
// 14 failed "Unknown Error." and one "Network unavailable.".)
TEST_F(DescriptorLimitedOpensTest, ABurstOf600OpensWith256DescriptorsOpensEveryReachablePrinter) {
    constexpr int kOpens = 600;
    constexpr int kSpacing = kOpens / kAnswering;
    runLimited(256, [] {
        std::vector<std::shared_ptr<OrvoPrinter>> printers;
        std::vector<bool> reachable;
        for (int i = 0; i < kOpens; ++i) {
            const bool answers = i % kSpacing == kSpacing / 2;
            printers.push_back(answers ? lanPrinter(reachableAddress(i / kSpacing), 5000)
                                       : lanPrinter(absentAddress(i), 5000));
            reachable.push_back(answers);
        }
        auto batch = std::make_shared<Batch>();
        batch->open(printers, reachable);
        const bool allEnded = batch->wait([&] { return batch->ended == printers.size(); }, 30s);
        const bool allPrinted = batch->wait([&] { return batch->printed == kAnswering; }, 30s);
        int failures = 0;
        long long lastOpen = 0, lastPrint = 0;
        std::lock_guard guard(batch->mutex);
        for (int i = 0; i < kOpens; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const auto& result = batch->opened[index];
            if (reachable[index]) {
                if (!result || *result) {
                    if (failures++ < 5)
                        std::fprintf(stderr, "printer %d: %s\n", i / kSpacing,
                                     result ? (*result)->description().c_str() : "no report");
                    continue;
                }
                lastOpen = std::max(lastOpen, milliseconds(*batch->openedAt[index]));
                if (batch->printedAt[index])
                    lastPrint = std::max(lastPrint, milliseconds(*batch->printedAt[index]));
            } else if (!result || !*result || (*result)->message() != "Device not found.") {
                if (failures++ < 5)
                    std::fprintf(
                        stderr, "absent open %d: %s\n", i,
                        result ? (*result ? (*result)->description().c_str() : "it opened") : "no report");
            }
        }
        if (!allEnded || !allPrinted || !batch->printFailure.empty()) {
            std::fprintf(stderr, "ended %zu of %d, printed %zu of %d; %s\n", batch->ended, kOpens,
                         batch->printed, kAnswering, batch->printFailure.c_str());
            // Where the opens and prints that never reported stand.
            std::fprintf(stderr, "the child's threads stand at:\n%s\n", threadStacks(::getpid()).c_str());
            ++failures;
        }
        std::fprintf(stderr, "last printer opened after %lld ms, last first job printed after %lld ms\n",
                     lastOpen, lastPrint);
        for (int i = 0; i < kAnswering; ++i)
            printers[static_cast<std::size_t>(i * kSpacing + kSpacing / 2)]->close(nullptr);
        return failures == 0 ? 0 : 1;
    });
}

// Whether UndefinedBehaviorSanitizer's type checks are built in: the first check of each type asks the system
// for a pipe, and fails (ending the process) when no descriptor is to be had.
extern "C" void __ubsan_handle_dynamic_type_cache_miss() __attribute__((weak));
static bool sanitizerTypeChecksNeedDescriptors() {
    return &__ubsan_handle_dynamic_type_cache_miss != nullptr;
}

// With no descriptor to be had, an open of a printer that answers waits within its time for one to come free:
// its network check and the list of interfaces its lookup reads are asked again until they can be read, and
// it opens once they can; when they never can, it fails "No file descriptor could be opened." at its
// deadline, not before. So too an open that looks its printer up on a thread (the application's own lookup
// set). (It failed at once, 13 to 67 ms after the call, with a 3 s timeout.) The child takes every descriptor
// its limit allows before the open, and lets them go once the open's check has met the shortage; the check
// and the interface list read the system's list as the library's own do, so that they meet it for real. Where
// the sanitizers' type checks need descriptors of their own, the shortage is the one the system's list would
// report, and the descriptors are left alone.
TEST_F(DescriptorLimitedOpensTest, AnOpenWaitsWithinItsTimeForADescriptor) {
    constexpr int kTimeout = 3000;
    struct Case {
        const char* name;
        bool freed;
        bool ownLookup;
    };
    const Case cases[] = {
        {"descriptors come free after the check", true, false},
        {"no descriptor comes free", false, false},
        {"the application's lookup; descriptors come free after the check", true, true},
    };
    const bool takeDescriptors = !sanitizerTypeChecksNeedDescriptors();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        runLimited(256, [each, takeDescriptors] {
            static std::atomic<bool> shortageTold{false};
            static std::atomic<int> starvedChecks{0};
            // Reads the system's list of interfaces, as the library's check does; throws the descriptor error
            // when it cannot for want of one.
            static const auto readInterfaces = [] {
                if (shortageTold.load()) throw noDescriptorError();
                ifaddrs* list = nullptr;
                if (::getifaddrs(&list) != 0) {
                    if (errno == EMFILE || errno == ENFILE) throw noDescriptorError();
                    return false;
                }
                ::freeifaddrs(list);
                return true;
            };
            NetworkPortSettings::setAvailabilityCheck([] {
                try {
                    return readInterfaces();
                } catch (...) {
                    ++starvedChecks;
                    throw;
                }
            });
            const auto loopback = NetworkInformation::interfaces();
            NetworkInformation::setProvider([loopback] {
                readInterfaces();
                return loopback;
            });
            auto printer = lanPrinter(reachableAddress(0), kTimeout);
            // The library's lookup, set as the application's own: the open looks its printer up on a thread.
            if (each.ownLookup)
                NetworkPortSettings::setNetworkCardLookup(NetworkPortSettings::networkCardLookup());
            auto batch = std::make_shared<Batch>();
            // Every descriptor the limit allows is taken.
            std::vector<int> taken;
            const auto release = [&taken] {
                shortageTold = false;
                for (const int descriptor : taken) ::close(descriptor);
                taken.clear();
            };
            if (takeDescriptors) {
                for (int descriptor; (descriptor = ::dup(STDERR_FILENO)) >= 0;) taken.push_back(descriptor);
                if (errno != EMFILE) {
                    release();
                    std::fprintf(stderr, "the descriptors could not all be taken\n");
                    return 13;
                }
            } else {
                shortageTold = true;
            }
            batch->open({printer}, {false});
            if (!eventually([] { return starvedChecks.load() > 0; }, 10s)) {
                release();
                std::fprintf(stderr, "the open's check never met the shortage\n");
                return 12;
            }
            if (each.freed) release();
            const bool ended = batch->wait([&] { return batch->ended == 1; }, 20s);
            release();
            if (!ended) {
                std::fprintf(stderr, "the open did not end\n");
                return 11;
            }
            const auto& result = *batch->opened[0];
            const long long took = milliseconds(*batch->openedAt[0]);
            std::fprintf(stderr, "the open ended after %lld ms: %s\n", took,
                         result ? result->description().c_str() : "opened");
            if (each.freed) {
                if (result) return 1;
                printer->close().get();
                return 0;
            }
            return result && result->message() == "No file descriptor could be opened." && took >= kTimeout &&
                           took <= kTimeout + 500
                       ? 0
                       : 1;
        });
    }
}
