// Many LAN printers opened at once by a process under a task limit that leaves little room above one thread
// per printer. The limit is a real one: the opens and prints run in a child process (a fresh run of this
// binary) that takes a user id of its own and a low RLIMIT_NPROC, which binds every user but root; so the
// test needs root to set it up, and is skipped without it. The virtual printers run here in the parent, where
// their threads do not count against the child's limit.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "prelix10/capi/prelix10.h"
#include "prelix10/core/PrivateFileManager.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/core/TimeKeepingThread.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/LoopbackLan.hpp"
#include "support/ThreadCount.hpp"
#include "support/ThreadSanitizer.hpp"
#include "support/VirtualPrinterFleet.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

extern char** environ;

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// Threads the child may make beyond those it has when the limit is set, for this many printers.
int roomFor(int printers) {
    return printers + 8;
}
// Set in the child's environment to the number of printers and their data, status and discovery ports.
constexpr const char* kChildVariable = "PRELIX10_TEST_THREAD_LIMITED_CHILD";

std::string jobText(int index) {
    return "limited job " + std::to_string(index) + "\n";
}

// Completions of one batch of calls, one per printer; held by the completions too, so that a wait that gives
// up leaves them something to write to.
struct Outcomes {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<std::optional<Prelix10Error>>> results;
    int ended = 0;
    int onTimeKeepingThread = 0;  // completions run on the timer's, the reactor's or a monitor's thread

    explicit Outcomes(std::size_t count) : results(count) {}
    OrvoPrinter::Completion completion(const std::shared_ptr<Outcomes>& self, std::size_t index) {
        return [self, index](std::optional<Prelix10Error> error) {
            std::lock_guard guard(self->mutex);
            self->results[index] = std::move(error);
            if (TimeKeepingThread::isCurrent()) ++self->onTimeKeepingThread;
            ++self->ended;
            self->changed.notify_all();
        };
    }
    // The number that succeeded once all ended (or the bound passed), and the first failure's text.
    int succeeded(std::chrono::seconds bound, std::string& failure) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, bound, [&] { return ended == static_cast<int>(results.size()); });
        int good = 0;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i] && !*results[i]) {
                ++good;
            } else if (failure.empty()) {
                failure = "printer " + std::to_string(i) + ": " +
                          (results[i] ? (*results[i])->description() : std::string("no completion"));
            }
        }
        return good;
    }
};

// What a child was asked to do: "<mode> <printers> <data port> <status port> <discovery port>".
struct ChildSetting {
    char mode[16] = {};
    int count = 0;
    unsigned data = 0, status = 0, discovery = 0;
};

ChildSetting readSetting(const char* text) {
    ChildSetting setting;
    if (std::sscanf(text, "%15s %d %u %u %u", setting.mode, &setting.count, &setting.data, &setting.status,
                    &setting.discovery) != 5 ||
        setting.count < 1 || setting.count > 200)
        std::_Exit(2);
    return setting;
}

// In the child: a user id no other process has, with a limit of `tasks` threads in all (or, when relative,
// that many more than it has now). Returns the threads it had before.
int limitTasks(int tasks, bool relative) {
    // Above any uid a system hands out, and the pid makes it this child's alone.
    const uid_t uid = 1000000 + static_cast<uid_t>(::getpid());
    if (const auto privateDirectory = PrivateFileManager::privateDirectoryIfAvailable())
        (void)::chown(privateDirectory->c_str(), uid, uid);
    // A sanitizer's runtime starts a thread of its own with the process's first other thread: made now, so
    // that the room is the library's alone. The joined thread counts until the kernel lets it go.
    const int before = Testing::threadsOfThisProcess();
    Testing::startSanitizerThreads();
    int base = Testing::threadsOfThisProcess();
    for (int wait = 0; wait < 2000 && base > before + Testing::sanitizerThreads(); ++wait) {
        std::this_thread::sleep_for(1ms);
        base = Testing::threadsOfThisProcess();
    }
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
        std::fprintf(stderr, "cannot take a user id of its own\n");
        std::_Exit(3);
    }
    const auto total = static_cast<rlim_t>(relative ? base + tasks : tasks);
    const rlimit limit{total, total};
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) std::_Exit(4);
    return base;
}

[[noreturn]] void endChild() {
    if (const auto privateDirectory = PrivateFileManager::privateDirectoryIfAvailable()) {
        std::error_code error;
        std::filesystem::remove_all(*privateDirectory, error);
    }
    std::_Exit(0);
}

std::shared_ptr<OrvoPrinter> lanPrinter(const std::string& address, int openTimeout) {
    auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, address, false));
    printer->setOpenTimeout(openTimeout);
    return printer;
}

// The child: takes a user id no other process has and a limit of roomFor(printers) threads more than it has
// now, then opens every printer at once, prints one job on each at once, closes them, and reports on stderr.
void runOpenAndPrintChild(const ChildSetting& setting) {
    const int count = setting.count;
    const unsigned data = setting.data, status = setting.status, discovery = setting.discovery;
    const int room = roomFor(count);
    const int base = limitTasks(room, true);

    std::string failure;
    int opened = 0, printed = 0;
    {
        LoopbackLan lan(static_cast<std::uint16_t>(data), static_cast<std::uint16_t>(status),
                        static_cast<std::uint16_t>(discovery));
        std::vector<std::shared_ptr<OrvoPrinter>> printers;
        for (int i = 0; i < count; ++i)
            printers.push_back(lanPrinter("127.0.0." + std::to_string(2 + i), 10000));
        auto opens = std::make_shared<Outcomes>(printers.size());
        for (std::size_t i = 0; i < printers.size(); ++i) printers[i]->open(opens->completion(opens, i));
        opened = opens->succeeded(40s, failure);

        auto prints = std::make_shared<Outcomes>(printers.size());
        for (std::size_t i = 0; i < printers.size(); ++i) {
            const std::string text = jobText(static_cast<int>(i));
            printers[i]->print(ByteBlock(text.begin(), text.end()), prints->completion(prints, i));
        }
        printed = prints->succeeded(30s, failure);

        auto closes = std::make_shared<Outcomes>(printers.size());
        for (std::size_t i = 0; i < printers.size(); ++i)
            printers[i]->close([closes, i] { closes->completion(closes, i)(std::nullopt); });
        std::string unused;
        closes->succeeded(20s, unused);
    }
    std::fprintf(stderr, "opened %d printed %d of %d (%d tasks to start, room for %d more)\n", opened,
                 printed, count, base, room);
    if (!failure.empty()) std::fprintf(stderr, "first failure: %s\n", failure.c_str());
}

// Absent printers are looked for on 127.0.1.1 onwards, where nothing answers.
std::string absentAddress(int index) {
    return "127.0." + std::to_string(1 + index / 250) + "." + std::to_string(1 + index % 250);
}

// Printers printing one small job after another, and the opens of absent printers pending meanwhile.
struct Traffic {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> jobs;  // completed by each printer since the absent opens began
    std::string printFailure;
    int stoppedLoops = 0;
    bool stop = false;
    bool counting = false;
    int absentEnded = 0;
    std::string absentFailure;  // an absent open that ended other than with "Device not found."
    // The fewest jobs any printer had completed when the first absent open ended.
    std::optional<int> fewestJobsAtFirstEnd;

    static void printOn(const std::shared_ptr<Traffic>& self, const std::shared_ptr<OrvoPrinter>& printer,
                        std::size_t index) {
        printer->print(
            ByteBlock{0x1B, 0x40, 0x41, 0x0A}, [self, printer, index](std::optional<Prelix10Error> error) {
                {
                    std::lock_guard guard(self->mutex);
                    if (error && self->printFailure.empty())
                        self->printFailure = "printer " + std::to_string(index) + ": " + error->description();
                    if (!error && self->counting) ++self->jobs[index];
                    self->changed.notify_all();
                    if (error || self->stop) {
                        ++self->stoppedLoops;
                        return;
                    }
                }
                printOn(self, printer, index);
            });
    }
    OrvoPrinter::Completion absentOpened(const std::shared_ptr<Traffic>& self) {
        return [self](std::optional<Prelix10Error> error) {
            std::lock_guard guard(self->mutex);
            if (++self->absentEnded == 1)
                self->fewestJobsAtFirstEnd = *std::min_element(self->jobs.begin(), self->jobs.end());
            if ((!error || error->message() != "Device not found.") && self->absentFailure.empty())
                self->absentFailure = error ? error->description() : std::string("it opened");
            self->changed.notify_all();
        };
    }
};

constexpr int kAbsentOpens = 200;
constexpr int kTaskLimit = 100;

// The child: under a limit of kTaskLimit tasks in all, opens the printers, then kAbsentOpens printers that
// are not there, and keeps every open printer printing meanwhile. Reports the jobs each printer completed
// before the first absent open ended its timeout, and how the opens ended.
void runAbsentBurstChild(const ChildSetting& setting) {
    (void)limitTasks(kTaskLimit, false);
    LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                    static_cast<std::uint16_t>(setting.discovery));
    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    for (int i = 0; i < setting.count; ++i)
        printers.push_back(lanPrinter("127.0.0." + std::to_string(2 + i), 5000));
    std::vector<std::shared_ptr<OrvoPrinter>> absent;
    for (int i = 0; i < kAbsentOpens; ++i) absent.push_back(lanPrinter(absentAddress(i), 5000));
    auto traffic = std::make_shared<Traffic>();
    traffic->jobs.assign(printers.size(), 0);

    // The printers' opens go first, the absent ones right behind them: each printer must open before any
    // absent open has had its timeout (they have the same one).
    auto opens = std::make_shared<Outcomes>(printers.size());
    for (std::size_t i = 0; i < printers.size(); ++i) printers[i]->open(opens->completion(opens, i));
    for (auto& printer : absent) printer->open(traffic->absentOpened(traffic));
    std::string failure;
    const int opened = opens->succeeded(60s, failure);
    int absentEndedAtOpen = 0;
    {
        std::lock_guard guard(traffic->mutex);
        absentEndedAtOpen = traffic->absentEnded;
        traffic->counting = true;
    }
    for (std::size_t i = 0; i < printers.size(); ++i)
        if (opens->results[i] && !*opens->results[i]) Traffic::printOn(traffic, printers[i], i);

    int absentEnded = 0;
    {
        std::unique_lock lock(traffic->mutex);
        traffic->changed.wait_for(lock, 90s, [&] { return traffic->absentEnded == kAbsentOpens; });
        absentEnded = traffic->absentEnded;
        traffic->stop = true;
        traffic->changed.wait_for(lock, 30s, [&] { return traffic->stoppedLoops == opened; });
    }
    std::lock_guard guard(traffic->mutex);
    std::fprintf(stderr, "opened %d of %d before %d absent opens ended; absent ended %d of %d\n", opened,
                 setting.count, absentEndedAtOpen, absentEnded, kAbsentOpens);
    std::fprintf(stderr, "fewest jobs before the first absent open ended: %d\n",
                 traffic->fewestJobsAtFirstEnd.value_or(-1));
    if (!failure.empty()) std::fprintf(stderr, "first open failure: %s\n", failure.c_str());
    if (!traffic->printFailure.empty())
        std::fprintf(stderr, "print failure: %s\n", traffic->printFailure.c_str());
    if (!traffic->absentFailure.empty())
        std::fprintf(stderr, "absent open failure: %s\n", traffic->absentFailure.c_str());
    for (auto& printer : printers) printer->close().get();
}

// Calls a printer's operation; a call refused at once (the printer's queue had no thread to run it) ends as
// the completion would.
template <typename Call>
void callOrComplete(Call call, const OrvoPrinter::Completion& completion) {
    try {
        call(completion);
    } catch (const Prelix10Error& error) {
        completion(error);
    }
}

// The child: under a limit of `limit` tasks in all, opens the printers, keeps each printing one small job
// after another, then opens 100 printers that are not there (5 s timeout each). Reports how far past its
// timeout the latest absent open ended, and the fewest jobs a printer completed before the first absent open
// ended. (The pace of the printers meanwhile is this machine's: bench/many_lan_printers.cpp measures it.)
void runTightLimitChild(const ChildSetting& setting, int limit) {
    constexpr int kAbsent = 100;
    static constexpr auto kAbsentTimeout = 5000ms;
    (void)limitTasks(limit, false);
    LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                    static_cast<std::uint16_t>(setting.discovery));
    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    for (int i = 0; i < setting.count; ++i)
        printers.push_back(lanPrinter("127.0.0." + std::to_string(2 + i), 30000));
    auto opens = std::make_shared<Outcomes>(printers.size());
    for (std::size_t i = 0; i < printers.size(); ++i)
        callOrComplete([&](const OrvoPrinter::Completion& done) { printers[i]->open(done); },
                       opens->completion(opens, i));
    std::string failure;
    const int opened = opens->succeeded(90s, failure);

    // Each printer's completed jobs, and those it had when the absent opens were asked for.
    struct Pace {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<int> jobs, jobsAtAbsentStart;
        bool stop = false;
        int stopped = 0;
        std::string printFailure;
        int absentEnded = 0;
        int fewestBeforeFirstAbsentEnd = -1;
        std::chrono::milliseconds latestPastTimeout{0};
        std::string absentFailure;
    };
    auto pace = std::make_shared<Pace>();
    pace->jobs.assign(printers.size(), 0);
    std::function<void(std::size_t)> printOn = [&, pace](std::size_t index) {
        printers[index]->print(
            ByteBlock{0x1B, 0x40, 0x41, 0x0A}, [pace, index, &printOn](std::optional<Prelix10Error> error) {
                {
                    std::lock_guard guard(pace->mutex);
                    if (error && pace->printFailure.empty())
                        pace->printFailure = "printer " + std::to_string(index) + ": " + error->description();
                    ++pace->jobs[index];
                    pace->changed.notify_all();
                    if (error || pace->stop) {
                        ++pace->stopped;
                        pace->changed.notify_all();
                        return;
                    }
                }
                printOn(index);
            });
    };
    std::size_t printing = 0;
    for (std::size_t i = 0; i < printers.size(); ++i)
        if (opens->results[i] && !*opens->results[i]) {
            printOn(i);
            ++printing;
        }
    // Every printer under way first: each has completed a job.
    {
        std::unique_lock lock(pace->mutex);
        pace->changed.wait_for(lock, 60s, [&] {
            return !pace->printFailure.empty() ||
                   std::all_of(pace->jobs.begin(), pace->jobs.end(), [](int jobs) { return jobs > 0; });
        });
        pace->jobsAtAbsentStart = pace->jobs;
    }
    std::vector<std::shared_ptr<OrvoPrinter>> absent;
    for (int i = 0; i < kAbsent; ++i)
        absent.push_back(lanPrinter(absentAddress(i), static_cast<int>(kAbsentTimeout.count())));
    for (auto& printer : absent) {
        const auto started = std::chrono::steady_clock::now();
        callOrComplete(
            [&](const OrvoPrinter::Completion& done) { printer->open(done); },
            [pace, started](std::optional<Prelix10Error> error) {
                std::lock_guard guard(pace->mutex);
                const auto past = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - started - kAbsentTimeout);
                pace->latestPastTimeout = std::max(pace->latestPastTimeout, past);
                if (pace->absentEnded == 0) {
                    pace->fewestBeforeFirstAbsentEnd = -1;
                    for (std::size_t i = 0; i < pace->jobs.size(); ++i) {
                        const int jobs = pace->jobs[i] - pace->jobsAtAbsentStart[i];
                        if (pace->fewestBeforeFirstAbsentEnd < 0 || jobs < pace->fewestBeforeFirstAbsentEnd)
                            pace->fewestBeforeFirstAbsentEnd = jobs;
                    }
                }
                if ((!error || error->message() != "Device not found.") && pace->absentFailure.empty())
                    pace->absentFailure = error ? error->description() : std::string("it opened");
                ++pace->absentEnded;
                pace->changed.notify_all();
            });
    }
    {
        std::unique_lock lock(pace->mutex);
        pace->changed.wait_for(lock, 60s, [&] { return pace->absentEnded == kAbsent; });
        pace->stop = true;
        pace->changed.wait_for(lock, 30s, [&] { return pace->stopped == static_cast<int>(printing); });
        std::fprintf(stderr, "tight %d: opened %d of %d; absent ended %d of %d\n", limit, opened,
                     setting.count, pace->absentEnded, kAbsent);
        std::fprintf(stderr,
                     "latest absent end past its timeout: %lld ms; fewest jobs before the first absent open "
                     "ended: %d\n",
                     static_cast<long long>(pace->latestPastTimeout.count()),
                     pace->fewestBeforeFirstAbsentEnd);
        if (!pace->printFailure.empty())
            std::fprintf(stderr, "print failure: %s\n", pace->printFailure.c_str());
        if (!pace->absentFailure.empty())
            std::fprintf(stderr, "absent open failure: %s\n", pace->absentFailure.c_str());
    }
    if (!failure.empty()) std::fprintf(stderr, "first open failure: %s\n", failure.c_str());
    for (auto& printer : printers) printer->close().get();
}

// The child: with room for only `room` threads beyond those it has, opens the printers at once with the given
// timeout and prints one job on each, and reports how long the slowest open took to end.
void runNarrowRoomChild(const ChildSetting& setting, int room, int openTimeout) {
    const int base = limitTasks(room, true);
    LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                    static_cast<std::uint16_t>(setting.discovery));
    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    for (int i = 0; i < setting.count; ++i)
        printers.push_back(lanPrinter("127.0.0." + std::to_string(2 + i), openTimeout));
    std::string failure;
    const auto start = std::chrono::steady_clock::now();
    auto opens = std::make_shared<Outcomes>(printers.size());
    for (std::size_t i = 0; i < printers.size(); ++i)
        callOrComplete([&](OrvoPrinter::Completion done) { printers[i]->open(std::move(done)); },
                       opens->completion(opens, i));
    const int opened = opens->succeeded(60s, failure);
    const auto slowest =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    auto prints = std::make_shared<Outcomes>(printers.size());
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const std::string text = jobText(static_cast<int>(i));
        callOrComplete(
            [&](OrvoPrinter::Completion done) {
                printers[i]->print(ByteBlock(text.begin(), text.end()), std::move(done));
            },
            prints->completion(prints, i));
    }
    const int printed = prints->succeeded(30s, failure);
    std::fprintf(stderr, "opened %d printed %d of %d (%d tasks to start, room for %d more)\n", opened,
                 printed, setting.count, base, room);
    std::fprintf(stderr, "slowest open ended after %lld ms\n", static_cast<long long>(slowest.count()));
    std::fprintf(stderr, "completions on a thread that keeps time: %d\n",
                 opens->onTimeKeepingThread + prints->onTimeKeepingThread);
    if (!failure.empty()) std::fprintf(stderr, "first failure: %s\n", failure.c_str());
    for (auto& printer : printers) {
        try {
            printer->close().get();
        } catch (const Prelix10Error&) {
            // A close the queue could not take leaves nothing open.
        }
    }
}

constexpr int kForks = 5;

// In a child forked by the application (a fresh run of this binary, as the sanitizers' allocator is not
// fork-safe in a child of a process with many threads): opens the printer of the given index, prints a job on
// it and closes it; ends with 0 when all went well, else reports why on stderr. It keeps its parent's user id
// and limit.
[[noreturn]] void printFromForkedChild(const ChildSetting& setting) {
    ::alarm(60);
    LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                    static_cast<std::uint16_t>(setting.discovery));
    const int index = setting.count;
    std::string failure;
    try {
        auto printer = lanPrinter("127.0.0." + std::to_string(2 + index), 10000);
        printer->open().get();
        const std::string text = jobText(index);
        printer->print(ByteBlock(text.begin(), text.end())).get();
        printer->close().get();
    } catch (const Prelix10Error& error) {
        failure = error.description();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "forked child %d failure: %s\n", index, failure.c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

// The arguments and environment of a fresh run of this test as a forked child printing on printer `index`;
// made before the fork, so that the child only calls execve.
struct ForkedRun {
    std::string program = "/proc/self/exe";
    std::string filter;
    std::string variable;
    std::vector<char*> arguments;
    std::vector<char*> environment;

    ForkedRun(int index, const ChildSetting& setting) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        variable = std::string(kChildVariable) + "=forked " + std::to_string(index) + " " +
                   std::to_string(setting.data) + " " + std::to_string(setting.status) + " " +
                   std::to_string(setting.discovery);
        arguments = {program.data(), filter.data(), nullptr};
        const std::string prefix = std::string(kChildVariable) + "=";
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string_view(*entry).substr(0, prefix.size()) != prefix) environment.push_back(*entry);
        environment.push_back(variable.data());
        environment.push_back(nullptr);
    }
};

// The child: under a limit of 75 tasks in all, opens all printers but the last kForks with delegates set (so
// their monitors run) and keeps them printing; once each has printed, forks kForks times, 0.2 s apart, and
// each forked child prints on one of the last printers. Reports the forks made, the children that printed,
// and whether the application could still start a thread of its own.
void runForkingChild(const ChildSetting& setting) {
    (void)limitTasks(75, false);
    LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                    static_cast<std::uint16_t>(setting.discovery));
    const int printing = setting.count - kForks;
    auto printerDelegate = std::make_shared<PrinterDelegate>();
    auto drawerDelegate = std::make_shared<DrawerDelegate>();
    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    for (int i = 0; i < printing; ++i) {
        printers.push_back(lanPrinter("127.0.0." + std::to_string(2 + i), 10000));
        printers.back()->setPrinterDelegate(printerDelegate);
        printers.back()->setDrawerDelegate(drawerDelegate);
    }
    std::string failure;
    auto opens = std::make_shared<Outcomes>(printers.size());
    for (std::size_t i = 0; i < printers.size(); ++i) printers[i]->open(opens->completion(opens, i));
    const int opened = opens->succeeded(60s, failure);
    auto traffic = std::make_shared<Traffic>();
    traffic->jobs.assign(printers.size(), 0);
    traffic->counting = true;
    for (std::size_t i = 0; i < printers.size(); ++i)
        if (opens->results[i] && !*opens->results[i]) Traffic::printOn(traffic, printers[i], i);
    bool loaded = false;
    {
        // The library has made its threads for this load once every printer has printed.
        std::unique_lock lock(traffic->mutex);
        loaded = traffic->changed.wait_for(lock, 30s, [&] {
            return opened == printing &&
                   std::all_of(traffic->jobs.begin(), traffic->jobs.end(), [](int jobs) { return jobs > 0; });
        });
    }
    const int threadsAtForks = Testing::threadsOfThisProcess();
    std::vector<pid_t> children;
    std::string forkFailure;
    for (int k = 0; k < kForks; ++k) {
        ForkedRun run(printing + k, setting);
        std::this_thread::sleep_for(200ms);  // the application's own pace, not a wait for the library
        const pid_t child = ::fork();
        if (child == 0) {
            ::execve(run.program.c_str(), run.arguments.data(), run.environment.data());
            ::_exit(127);
        }
        if (child < 0 && forkFailure.empty()) forkFailure = std::strerror(errno);
        if (child > 0) children.push_back(child);
    }
    bool threadStarted = false;
    try {
        std::thread([] {}).join();
        threadStarted = true;
    } catch (const std::system_error&) {
    }
    int childrenPrinted = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (const pid_t child : children) {
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        if (ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) ++childrenPrinted;
    }
    {
        std::unique_lock lock(traffic->mutex);
        traffic->stop = true;
        traffic->changed.wait_for(lock, 30s, [&] { return traffic->stoppedLoops == opened; });
    }
    std::fprintf(stderr, "opened %d of %d, loaded %d; forks %zu of %d, children printed %d, thread %d\n",
                 opened, printing, loaded ? 1 : 0, children.size(), kForks, childrenPrinted,
                 threadStarted ? 1 : 0);
    if (!failure.empty()) std::fprintf(stderr, "first open failure: %s\n", failure.c_str());
    if (!forkFailure.empty()) std::fprintf(stderr, "fork failure: %s\n", forkFailure.c_str());
    std::fprintf(stderr, "threads when the forks began: %d\n", threadsAtForks);
    std::lock_guard guard(traffic->mutex);
    if (!traffic->printFailure.empty())
        std::fprintf(stderr, "print failure: %s\n", traffic->printFailure.c_str());
    for (auto& printer : printers) printer->close().get();
}

// The child: under a limit of 40 tasks in all, opens 30 printers that are not there, then the printers (whose
// discovery replies come late), all at once, and reports how many opened and when the last one did.
void runBehindAbsentChild(const ChildSetting& setting) {
    constexpr int kAbsent = 30;
    (void)limitTasks(40, false);
    LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                    static_cast<std::uint16_t>(setting.discovery));
    std::vector<std::shared_ptr<OrvoPrinter>> absent;
    for (int i = 0; i < kAbsent; ++i) absent.push_back(lanPrinter(absentAddress(i), 5000));
    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    for (int i = 0; i < setting.count; ++i)
        printers.push_back(lanPrinter("127.0.0." + std::to_string(2 + i), 10000));
    auto ignored = std::make_shared<Outcomes>(absent.size());
    auto opens = std::make_shared<Outcomes>(printers.size());
    const auto started = std::chrono::steady_clock::now();
    auto last = std::make_shared<std::atomic<long long>>(0);
    for (std::size_t i = 0; i < absent.size(); ++i)
        callOrComplete([&](const OrvoPrinter::Completion& done) { absent[i]->open(done); },
                       ignored->completion(ignored, i));
    for (std::size_t i = 0; i < printers.size(); ++i) {
        auto record = opens->completion(opens, i);
        callOrComplete([&](const OrvoPrinter::Completion& done) { printers[i]->open(done); },
                       [record, last, started](std::optional<Prelix10Error> error) {
                           const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - started)
                                                 .count();
                           long long seen = last->load();
                           while (took > seen && !last->compare_exchange_weak(seen, took)) {
                           }
                           record(std::move(error));
                       });
    }
    std::string failure;
    const int opened = opens->succeeded(60s, failure);
    std::string unused;
    ignored->succeeded(30s, unused);
    std::fprintf(stderr, "behind absent: opened %d of %d; the last after %lld ms\n", opened, setting.count,
                 last->load());
    if (!failure.empty()) std::fprintf(stderr, "first failure: %s\n", failure.c_str());
    for (auto& printer : printers) printer->close().get();
}

// Each call's outcome and how long after the call it came; a call that threw instead of reporting through its
// completion is counted apart. Held by the completions too, so that a wait that gives up leaves them
// something to write to.
struct TimedOutcomes {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<std::optional<Prelix10Error>>> results;
    std::vector<std::chrono::milliseconds> took;
    std::vector<bool> threw;
    int ended = 0;

    explicit TimedOutcomes(std::size_t count) : results(count), took(count), threw(count, false) {}
    // Calls `call` with a completion for outcome `index`; a throw at the call ends it as the completion
    // would.
    template <typename Call>
    static void start(const std::shared_ptr<TimedOutcomes>& self, std::size_t index, Call call) {
        const auto called = Clock::now();
        auto done = [self, index, called](std::optional<Prelix10Error> error) {
            std::lock_guard guard(self->mutex);
            if (self->results[index]) return;
            self->results[index] = std::move(error);
            self->took[index] = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - called);
            ++self->ended;
            self->changed.notify_all();
        };
        try {
            call(done);
        } catch (const Prelix10Error& error) {
            {
                std::lock_guard guard(self->mutex);
                self->threw[index] = true;
            }
            done(error);
        }
    }
    bool waitAll(std::chrono::seconds bound) { return waitFor(static_cast<int>(results.size()), bound); }
    bool waitFor(int count, std::chrono::seconds bound) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [&] { return ended >= count; });
    }
};

bool hasMessage(const std::optional<Prelix10Error>& error, const char* message) {
    return error && error->message() == message;
}

constexpr const char* kNoThread = "No thread could be started.";

// The child: a thread of the application's own, then a limit that leaves the library room for two threads
// beyond it; the printers, with delegates set, are opened at once (10 s timeout) and closed. Reports the
// opens that ended other than opened or "No thread could be started.", and how far past its timeout the
// latest ended.
void runFourTasksChild(const ChildSetting& setting) {
    constexpr int kTimeout = 10000;
    std::mutex applicationMutex;
    std::condition_variable applicationChanged;
    bool applicationDone = false;
    std::thread application([&] {
        std::unique_lock lock(applicationMutex);
        applicationChanged.wait(lock, [&] { return applicationDone; });
    });
    const int base = limitTasks(2, true);
    int opened = 0, wrong = 0;
    long long latestPast = -1;
    std::string firstWrong;
    {
        LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                        static_cast<std::uint16_t>(setting.discovery));
        auto printerDelegate = std::make_shared<PrinterDelegate>();
        std::vector<std::shared_ptr<OrvoPrinter>> printers;
        for (int i = 0; i < setting.count; ++i) {
            printers.push_back(lanPrinter("127.0.0." + std::to_string(2 + i), kTimeout));
            printers.back()->setPrinterDelegate(printerDelegate);
        }
        auto opens = std::make_shared<TimedOutcomes>(printers.size());
        for (std::size_t i = 0; i < printers.size(); ++i)
            TimedOutcomes::start(opens, i,
                                 [&](const OrvoPrinter::Completion& done) { printers[i]->open(done); });
        opens->waitAll(40s);
        {
            std::lock_guard guard(opens->mutex);
            for (std::size_t i = 0; i < printers.size(); ++i) {
                const auto& result = opens->results[i];
                if (result) latestPast = std::max<long long>(latestPast, opens->took[i].count() - kTimeout);
                if (result && !*result) ++opened;
                if (result && !opens->threw[i] && (!*result || hasMessage(*result, kNoThread))) continue;
                if (wrong++ == 0)
                    firstWrong = "printer " + std::to_string(i) + ": " +
                                 (!result ? std::string("no report")
                                          : (opens->threw[i] ? "threw " : "") +
                                                (*result ? (*result)->description() : std::string("opened")) +
                                                " after " + std::to_string(opens->took[i].count()) + " ms");
            }
        }
        auto closes = std::make_shared<TimedOutcomes>(printers.size());
        for (std::size_t i = 0; i < printers.size(); ++i)
            TimedOutcomes::start(closes, i, [&](const OrvoPrinter::Completion& done) {
                printers[i]->close([done] { done(std::nullopt); });
            });
        closes->waitAll(30s);
    }
    {
        std::lock_guard guard(applicationMutex);
        applicationDone = true;
        applicationChanged.notify_all();
    }
    application.join();
    std::fprintf(stderr,
                 "four tasks: opened %d of %d, wrong %d; latest end past its timeout %lld ms (%d tasks)\n",
                 opened, setting.count, wrong, latestPast, base);
    if (!firstWrong.empty()) std::fprintf(stderr, "first wrong open: %s\n", firstWrong.c_str());
}

// The child: with room for two library threads, six rounds of 20 opens of absent printers and, right behind
// them, one of a printer that answers (5 s timeout each). Reports the opens that ended wrongly: the reachable
// one other than opened or "No thread could be started.", or past its timeout and half a second; an absent
// one other than "Device not found." or "No thread could be started.".
void runBehindAbsentUnderThreeChild(const ChildSetting& setting) {
    constexpr int kAbsent = 20;
    constexpr int kTimeout = 5000;
    constexpr int kRounds = 6;
    (void)limitTasks(2, true);
    LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                    static_cast<std::uint16_t>(setting.discovery));
    int wrong = 0, served = 0, told = 0;
    std::string firstWrong;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::shared_ptr<OrvoPrinter>> printers;
        for (int i = 0; i < kAbsent; ++i) printers.push_back(lanPrinter(absentAddress(i), kTimeout));
        printers.push_back(lanPrinter("127.0.0.2", kTimeout));
        auto opens = std::make_shared<TimedOutcomes>(printers.size());
        for (std::size_t i = 0; i < printers.size(); ++i)
            TimedOutcomes::start(opens, i,
                                 [&](const OrvoPrinter::Completion& done) { printers[i]->open(done); });
        opens->waitAll(30s);
        std::lock_guard guard(opens->mutex);
        for (std::size_t i = 0; i < printers.size(); ++i) {
            const auto& result = opens->results[i];
            const bool reachable = i == printers.size() - 1;
            // The reachable open by its timeout and half a second; every open by its name.
            bool good = result && (!reachable || opens->took[i].count() <= kTimeout + 500);
            if (good && reachable) {
                good = !*result || hasMessage(*result, kNoThread);
                (*result ? told : served) += good ? 1 : 0;
            } else if (good) {
                good = hasMessage(*result, "Device not found.") || hasMessage(*result, kNoThread);
            }
            if (good) continue;
            if (wrong++ == 0)
                firstWrong = "round " + std::to_string(round) +
                             (reachable ? ", the reachable open: " : ", absent: ") +
                             (!result ? std::string("no report")
                                      : (*result ? (*result)->description() : std::string("opened")) +
                                            " after " + std::to_string(opens->took[i].count()) + " ms");
        }
        if (opens->results.back() && !*opens->results.back()) {
            try {
                printers.back()->close().get();
            } catch (const Prelix10Error&) {
            }
        }
    }
    std::fprintf(stderr, "behind absent under three: wrong %d; reachable served %d, told %d\n", wrong, served,
                 told);
    if (!firstWrong.empty()) std::fprintf(stderr, "first wrong open: %s\n", firstWrong.c_str());
}

// The child: a printer opened and printing a long job (the parent's printer holds it kLongPrint); the pool
// down to the worker that prints; then room for `room` threads more. The printer is closed and opened again
// behind the job (timeout kReconnectTimeout), which lapses before its turn; its completion opens an absent
// printer (1 s) and waits for that open's completion. Reports how each ended and when.
void runLapsedBehindPrintChild(const ChildSetting& setting, int room) {
    constexpr auto kReconnectTimeout = 1500ms;
    GlobalQueue::setIdleTimeForTesting(20ms);
    LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                    static_cast<std::uint16_t>(setting.discovery));
    auto printer = lanPrinter("127.0.0.2", 10000);
    std::string failure;
    try {
        printer->open().get();
    } catch (const Prelix10Error& error) {
        std::fprintf(stderr, "first open failure: %s\n", error.description().c_str());
        return;
    }
    printer->setPrintTimeout(20000);
    const std::string text = jobText(0);
    auto printed = printer->print(ByteBlock(text.begin(), text.end()));
    printer->close([] {});
    printer->setOpenTimeout(static_cast<int>(kReconnectTimeout.count()));
    // Only the worker that prints is left: nothing but a new thread could run a report now.
    for (int wait = 0; wait < 2000 && GlobalQueue::threadCount() > 1; ++wait)
        std::this_thread::sleep_for(1ms);
    (void)limitTasks(room, true);

    struct Outcome {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::optional<Prelix10Error> reconnect, absent;
        long long reconnectTook = -1, absentTook = -1;
        bool absentReported = false;
    };
    auto outcome = std::make_shared<Outcome>();
    const auto called = std::chrono::steady_clock::now();
    const auto since = [](std::chrono::steady_clock::time_point from) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from)
                .count());
    };
    printer->open([outcome, called, since](std::optional<Prelix10Error> error) {
        const long long took = since(called);
        auto absent = lanPrinter(absentAddress(7), 1000);
        struct Absent {
            std::mutex mutex;
            std::condition_variable changed;
            std::optional<std::optional<Prelix10Error>> result;
        };
        auto waited = std::make_shared<Absent>();
        const auto asked = std::chrono::steady_clock::now();
        // The completion form: its report needs a thread of its own while this one waits.
        callOrComplete([&](const OrvoPrinter::Completion& done) { absent->open(done); },
                       [waited](std::optional<Prelix10Error> absentError) {
                           std::lock_guard guard(waited->mutex);
                           waited->result = std::move(absentError);
                           waited->changed.notify_all();
                       });
        std::optional<std::optional<Prelix10Error>> absentResult;
        {
            std::unique_lock lock(waited->mutex);
            waited->changed.wait_for(lock, 8s, [&] { return waited->result.has_value(); });
            absentResult = waited->result;
        }
        const long long absentTook = since(asked);
        std::lock_guard guard(outcome->mutex);
        outcome->reconnect = std::move(error);
        outcome->reconnectTook = took;
        outcome->absentReported = absentResult.has_value();
        if (absentResult) outcome->absent = *absentResult;
        outcome->absentTook = absentTook;
        outcome->done = true;
        outcome->changed.notify_all();
    });
    {
        std::unique_lock lock(outcome->mutex);
        if (!outcome->changed.wait_for(lock, 30s, [&] { return outcome->done; })) {
            std::fprintf(stderr, "lapsed: the reconnect never reported\n");
            return;
        }
        const auto describe = [](const std::optional<Prelix10Error>& error) {
            return error ? error->message() : std::string("opened");
        };
        std::fprintf(stderr, "lapsed: reconnect \"%s\" after %lld ms; absent %s\"%s\" after %lld ms\n",
                     describe(outcome->reconnect).c_str(), outcome->reconnectTook,
                     outcome->absentReported ? "" : "unreported ", describe(outcome->absent).c_str(),
                     outcome->absentTook);
    }
    try {
        printed.get();
        std::fprintf(stderr, "lapsed: the long job printed\n");
    } catch (const Prelix10Error& error) {
        std::fprintf(stderr, "lapsed: the long job failed: %s\n", error.description().c_str());
    }
}

// The C interface's completions, recorded.
struct CReports {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    int wrongFate = 0;
    std::string first;

    static void record(void* context, const prelix10_error* error, bool print) {
        auto& self = *static_cast<CReports*>(context);
        std::lock_guard guard(self.mutex);
        ++self.calls;
        if (print && (error == nullptr || error->job_fate != PRELIX10_JOB_NOT_SENT)) {
            ++self.wrongFate;
            if (self.first.empty())
                self.first = std::string("C print: ") + (error ? error->message : "no error") + ", fate " +
                             std::to_string(error ? error->job_fate : -1);
        }
        self.changed.notify_all();
    }
    bool waitFor(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return calls >= count; });
    }
};

// The child: with room for `room` threads (none, or one), every call that has a completion reports through
// it rather than throwing at the call, and every print error (delivered or awaited) says nothing was sent; in
// C++ and through the C interface. Reports the calls that threw, those never reported, and the prints
// whose error had another fate.
void runNoRoomChild(const ChildSetting& setting, int room) {
    (void)limitTasks(room, true);
    LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                    static_cast<std::uint16_t>(setting.discovery));
    int threw = 0, unreported = 0, wrongFate = 0;
    std::string first;
    const auto note = [&](std::string what) {
        if (first.empty()) first = std::move(what);
    };
    {
        auto printer = lanPrinter("127.0.0.2", 2000);
        printer->setPrintTimeout(2000);
        printer->setGetStatusTimeout(2000);
        constexpr std::size_t kCalls = 5;
        const char* names[kCalls] = {"open", "print bytes", "print document", "getStatus", "close"};
        auto calls = std::make_shared<TimedOutcomes>(kCalls);
        TimedOutcomes::start(calls, 0, [&](const OrvoPrinter::Completion& done) { printer->open(done); });
        calls->waitFor(1, 20s);
        TimedOutcomes::start(calls, 1, [&](const OrvoPrinter::Completion& done) {
            printer->print(ByteBlock{0x41, 0x0A}, done);
        });
        TimedOutcomes::start(calls, 2, [&](const OrvoPrinter::Completion& done) {
            printer->print(std::string(R"({"orvo":{"data":[{"printer":[{"text":"A"}]}]}})"), done);
        });
        TimedOutcomes::start(calls, 3, [&](const OrvoPrinter::Completion& done) {
            printer->getStatus([done](std::shared_ptr<const OrvoPrinterStatus>,
                                      std::optional<Prelix10Error> error) { done(std::move(error)); });
        });
        calls->waitFor(4, 20s);
        TimedOutcomes::start(calls, 4, [&](const OrvoPrinter::Completion& done) {
            printer->close([done] { done(std::nullopt); });
        });
        calls->waitAll(20s);
        {
            std::lock_guard guard(calls->mutex);
            for (std::size_t i = 0; i < kCalls; ++i) {
                if (calls->threw[i]) {
                    ++threw;
                    note(std::string(names[i]) + " threw " + (*calls->results[i])->description());
                }
                if (!calls->results[i]) {
                    ++unreported;
                    note(std::string(names[i]) + " never reported");
                } else if ((i == 1 || i == 2) && (!*calls->results[i] ||
                                                  (*calls->results[i])->jobFate() != PrintJobFate::notSent)) {
                    ++wrongFate;
                    note(std::string(names[i]) + ": " +
                         (*calls->results[i] ? (*calls->results[i])->description() : std::string("printed")));
                }
            }
        }
        // The awaitable forms: the error comes through the future, and says nothing was sent.
        for (int form = 0; form < 2; ++form) {
            std::future<void> printed;
            try {
                printed = form == 0 ? printer->print(ByteBlock{0x41, 0x0A})
                                    : printer->print(std::string(R"({"orvo":{"data":[]}})"));
            } catch (const Prelix10Error& error) {
                ++threw;
                note("awaited print threw at the call: " + error.description());
                continue;
            }
            if (printed.wait_for(20s) != std::future_status::ready) {
                ++unreported;
                note("awaited print never reported");
                continue;
            }
            try {
                printed.get();
                ++wrongFate;
                note("awaited print printed");
            } catch (const Prelix10Error& error) {
                if (error.jobFate() != PrintJobFate::notSent) {
                    ++wrongFate;
                    note("awaited print: " + error.description());
                }
            }
        }
    }
    {
        // The C interface: each call returns PRELIX10_OK and reports through its completion.
        CReports reports;
        prelix10_printer* handle = nullptr;
        if (prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.2", 0, &handle, nullptr) != PRELIX10_OK)
            std::_Exit(5);
        (void)prelix10_printer_set_timeout(handle, PRELIX10_TIMEOUT_OPEN, 2000, nullptr);
        (void)prelix10_printer_set_timeout(handle, PRELIX10_TIMEOUT_PRINT, 2000, nullptr);
        const auto plain = [](void* context, const prelix10_error* error) {
            CReports::record(context, error, false);
        };
        const auto print = [](void* context, const prelix10_error* error) {
            CReports::record(context, error, true);
        };
        const std::uint8_t bytes[] = {0x41, 0x0A};
        int expected = 0;
        const auto check = [&](const char* name, int result) {
            ++expected;
            if (result == PRELIX10_OK) return;
            ++threw;
            note(std::string("C ") + name + " failed at the call");
            --expected;
        };
        check("open", prelix10_printer_open(handle, plain, &reports, nullptr));
        reports.waitFor(expected);
        check("print_raw", prelix10_printer_print_raw(handle, bytes, sizeof bytes, print, &reports, nullptr));
        check("print_command",
              prelix10_printer_print_command(handle, R"({"orvo":{"data":[]}})", print, &reports, nullptr));
        check("read_status", prelix10_printer_read_status(
                                 handle,
                                 [](void* context, const prelix10_status*, const prelix10_error* error) {
                                     CReports::record(context, error, false);
                                 },
                                 &reports, nullptr));
        check("close", prelix10_printer_close(
                           handle, [](void* context) { CReports::record(context, nullptr, false); }, &reports,
                           nullptr));
        if (!reports.waitFor(expected)) {
            ++unreported;
            note("a C completion never came");
        }
        std::lock_guard guard(reports.mutex);
        wrongFate += reports.wrongFate;
        if (!reports.first.empty()) note(reports.first);
        prelix10_printer_release(handle);
    }
    std::fprintf(stderr, "no room %d: threw %d, unreported %d, wrong fate %d\n", room, threw, unreported,
                 wrongFate);
    if (!first.empty()) std::fprintf(stderr, "first: %s\n", first.c_str());
}

constexpr int kPaceJobs = 40;

// With room for `room` threads: opens the printer, prints kPaceJobs jobs on it one after another, closes it,
// and reports how many printed and how often the library read /proc to count tasks while they did.
void runPaceChild(const ChildSetting& setting, int room) {
    limitTasks(room, true);
    LoopbackLan lan(static_cast<std::uint16_t>(setting.data), static_cast<std::uint16_t>(setting.status),
                    static_cast<std::uint16_t>(setting.discovery));
    auto printer = lanPrinter("127.0.0.2", 20000);
    std::string failure;
    int printed = 0;
    std::size_t reads = 0;
    long long took = 0;
    try {
        printer->open().get();
        const std::size_t readsBefore = ThreadStart::procReadCount();
        const auto start = std::chrono::steady_clock::now();
        for (; printed < kPaceJobs; ++printed) {
            const std::string text = jobText(printed);
            printer->print(ByteBlock(text.begin(), text.end())).get();
        }
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                   .count();
        reads = ThreadStart::procReadCount() - readsBefore;
    } catch (const Prelix10Error& error) {
        failure = error.description();
    }
    std::fprintf(stderr, "pace: printed %d of %d, /proc read %zu times in %lld ms\n", printed, kPaceJobs,
                 reads, took);
    if (!failure.empty()) std::fprintf(stderr, "first failure: %s\n", failure.c_str());
    try {
        printer->close().get();
    } catch (const Prelix10Error&) {
        // A close the queue could not take leaves nothing open.
    }
}

[[noreturn]] void runLimitedChild(const char* text) {
    ::alarm(110);
    const auto setting = readSetting(text);
    const std::string mode = setting.mode;
    if (mode == "openprint")
        runOpenAndPrintChild(setting);
    else if (mode == "burst")
        runAbsentBurstChild(setting);
    else if (mode == "narrow")
        runNarrowRoomChild(setting, 4, 20000);
    else if (mode.rfind("room", 0) == 0)
        runNarrowRoomChild(setting, std::atoi(mode.c_str() + 4), setting.count == 1 ? 2000 : 20000);
    else if (mode == "behind")
        runBehindAbsentChild(setting);
    else if (mode.rfind("tight", 0) == 0)
        runTightLimitChild(setting, std::atoi(mode.c_str() + 5));
    else if (mode == "forks")
        runForkingChild(setting);
    else if (mode == "forked")
        printFromForkedChild(setting);
    else if (mode == "four")
        runFourTasksChild(setting);
    else if (mode == "behind3")
        runBehindAbsentUnderThreeChild(setting);
    else if (mode.rfind("lapsed", 0) == 0)
        runLapsedBehindPrintChild(setting, std::atoi(mode.c_str() + 6));
    else if (mode.rfind("noroom", 0) == 0)
        runNoRoomChild(setting, std::atoi(mode.c_str() + 6));
    else if (mode.rfind("pace", 0) == 0)
        runPaceChild(setting, std::atoi(mode.c_str() + 4));
    else
        std::_Exit(2);
    endChild();
}

std::string fleetSetting(const char* mode, int count, const VirtualPrinterFleet& printers) {
    return std::string(mode) + " " + std::to_string(count) + " " +
           std::to_string(printers.servers.front()->dataPort()) + " " +
           std::to_string(printers.servers.front()->statusPort()) + " " +
           std::to_string(printers.responder->port());
}

// Runs this test again in a fresh process with the child's variable set, and returns what it wrote to stdout
// and stderr; exitCode is its exit status, or -1 when it did not end within the bound (it is killed then).
std::string runChild(const std::string& setting, int& exitCode) {
    exitCode = -1;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string variable = std::string(kChildVariable) + "=" + setting;
    std::string program = "/proc/self/exe";
    std::vector<char*> arguments{program.data(), filter.data(), nullptr};
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    environment.push_back(variable.data());
    environment.push_back(nullptr);

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    pid_t child = -1;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(output[0]);
        return "cannot start the child";
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) break;
        pollfd watch{output[0], POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[4096];
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (text.size() < 1000000) text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    // The output ends when the child does; it is reaped within what is left of the bound, or killed.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    pollfd ended{handle, POLLIN, 0};
    int ready = -1;
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        ready =
            handle < 0 ? -1 : ::poll(&ended, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    if (handle >= 0) ::close(handle);
    int status = 0;
    if (ready <= 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return text + "\n(the child did not end within the bound)";
    }
    ::waitpid(child, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return text;
}

}  // namespace

// With room for N + 8 threads and no more, N printers opened at once all open, and all print. (The opening
// burst made about two threads per printer: the pool took the last tasks the process could make, and every
// open failed "Open failed." for want of the reactor's thread.)
TEST(ThreadLimitedPrinters, NPrintersOpenAndPrintWithRoomForNPlusEightThreads) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    for (const int count : {20, 50}) {
        SCOPED_TRACE(std::to_string(count) + " printers");
        VirtualPrinterFleet printers(count, 0x5A);
        ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
        int exitCode = -1;
        const std::string output = runChild(fleetSetting("openprint", count, printers), exitCode);
        ASSERT_EQ(exitCode, 0) << output;
        const std::string all = std::to_string(count);
        EXPECT_NE(output.find("opened " + all + " printed " + all + " of " + all), std::string::npos)
            << output;
        for (int i = 0; i < count; ++i) {
            const auto printed = printers.engines[static_cast<std::size_t>(i)]->printedData();
            EXPECT_NE(std::string(printed.begin(), printed.end()).find(jobText(i)), std::string::npos)
                << "printer " << i << " did not get its job";
        }
    }
}

// Under a limit of 100 tasks, 200 opens of printers that are not there leave 20 open printers printing: each
// completes jobs while the absent opens wait out their timeout, every printer opened with them opens first,
// and every absent open ends "Device not found.". (The absent opens' lookups took every thread the process
// could make: the printers' jobs waited behind them and none was printed until the lookups began to end.)
TEST(ThreadLimitedPrinters, OpenPrintersKeepPrintingWhileManyAbsentOpensWait) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    constexpr int kPrinters = 20;
    VirtualPrinterFleet printers(kPrinters, 0x5B);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
    int exitCode = -1;
    const std::string output = runChild(fleetSetting("burst", kPrinters, printers), exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("opened 20 of 20 before 0 absent opens ended; absent ended 200 of 200"),
              std::string::npos)
        << output;
    int fewest = -1;
    const auto at = output.find("fewest jobs before the first absent open ended: ");
    ASSERT_NE(at, std::string::npos) << output;
    std::sscanf(output.c_str() + at, "fewest jobs before the first absent open ended: %d", &fewest);
    EXPECT_GE(fewest, 3) << output;
    EXPECT_EQ(output.find("failure:"), std::string::npos) << output;
}

// With room for only four threads beyond those the process has, LAN printers opened by address at once
// all open and print, if more slowly. (The first opens' lookups took the last threads, and the other opens
// failed at once for want of the reactor's.)
TEST(ThreadLimitedPrinters, PrintersOpenWithRoomForFourThreads) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    constexpr int kPrinters = 5;
    VirtualPrinterFleet printers(kPrinters, 0x5C);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
    int exitCode = -1;
    const std::string output = runChild(fleetSetting("narrow", kPrinters, printers), exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("opened 5 printed 5 of 5"), std::string::npos) << output;
    for (int i = 0; i < kPrinters; ++i) {
        const auto printed = printers.engines[static_cast<std::size_t>(i)]->printedData();
        EXPECT_NE(std::string(printed.begin(), printed.end()).find(jobText(i)), std::string::npos)
            << "printer " << i << " did not get its job";
    }
}

// With room for three threads or fewer, opens never all fail at once with a network error: with room for
// three (the timer's, the reactor's and one worker), printers opened at once open and print, if slowly; with
// room for two or fewer, an open waits for a thread within its timeout and then ends with an error that says
// no thread could be started. (With room for one or two each open failed at once "Open failed.", for want of
// the thread that receives on its connection; with none, "Unknown Error." With room for one, the open's
// completion ran on the timer's thread.)
TEST(ThreadLimitedPrinters, OpensWithRoomForThreeThreadsOrFewer) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    struct Case {
        int room;
        int printers;
        const char* expected;
    };
    const Case cases[] = {
        {3, 5, "opened 5 printed 5 of 5"},
        {2, 1, "opened 0 printed 0 of 1"},
        {1, 1, "opened 0 printed 0 of 1"},
        {0, 1, "opened 0 printed 0 of 1"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE("room for " + std::to_string(each.room));
        VirtualPrinterFleet printers(each.printers, 0x5D);
        ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
        int exitCode = -1;
        const std::string mode = "room" + std::to_string(each.room);
        const std::string output = runChild(fleetSetting(mode.c_str(), each.printers, printers), exitCode);
        ASSERT_EQ(exitCode, 0) << output;
        EXPECT_NE(output.find(each.expected), std::string::npos) << output;
        EXPECT_NE(output.find("completions on a thread that keeps time: 0"), std::string::npos) << output;
        if (each.printers > 1) {
            EXPECT_EQ(output.find("failure:"), std::string::npos) << output;
            continue;
        }
        EXPECT_NE(output.find("first failure: printer 0: unknown(message: \"No thread could be started.\", "
                              "errorCode: none)"),
                  std::string::npos)
            << output;
        long long slowest = -1;
        const auto at = output.find("slowest open ended after ");
        ASSERT_NE(at, std::string::npos) << output;
        std::sscanf(output.c_str() + at, "slowest open ended after %lld", &slowest);
        // A 2 s timeout, and a moment for the failure to come back.
        EXPECT_LE(slowest, 3000) << output;
    }
}

// Under a limit of 75 tasks, while 50 printers print with their monitors running, the application forks five
// times, 0.2 s apart: each fork succeeds, each child opens and prints a printer of its own, and the
// application can still start a thread. (The library took every task the limit left, so fork() and
// pthread_create failed; a child that was forked failed "Open failed." at once, as it counted only its own
// threads against the limit.)
TEST(ThreadLimitedPrinters, TheApplicationForksAndItsChildrenPrintWhileFiftyPrintersPrint) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";
    if (underThreadSanitizer())
        GTEST_SKIP()
            << "each forked child opens and prints, which starts threads, and ThreadSanitizer's runtime "
               "ends a child of a process with running threads that starts one (its deadlock detector "
               "also cannot follow the many locks the fork handlers hold at once)";

    constexpr int kPrinters = 50 + kForks;
    VirtualPrinterFleet printers(kPrinters, 0x5E);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
    // Each job holds its printer a while, as paper does: the application's printing keeps threads busy.
    for (int i = 0; i < 50; ++i) printers.engines[static_cast<std::size_t>(i)]->setPrintDelay(300ms);
    int exitCode = -1;
    const std::string output = runChild(fleetSetting("forks", kPrinters, printers), exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("opened 50 of 50, loaded 1; forks 5 of 5, children printed 5, thread 1"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("failure:"), std::string::npos) << output;
    for (int i = 50; i < kPrinters; ++i) {
        const auto printed = printers.engines[static_cast<std::size_t>(i)]->printedData();
        EXPECT_NE(std::string(printed.begin(), printed.end()).find(jobText(i)), std::string::npos)
            << "the child of printer " << i << " did not print";
    }
}

// Under task limits of 10, 7 and 5 while 20 printers print, 100 opens of printers that are not there each end
// "Device not found." within three times their timeout, and every printer completes jobs while they wait.
// (The absent opens waited in a line for the few threads there were: they took many times their timeout,
// and the printers' jobs waited behind them.) How far past their timeout they end and the printers' pace
// meanwhile depend on the machine: bench/many_lan_printers.cpp measures them.
TEST(ThreadLimitedPrinters, AbsentOpensEndInTheirTimeUnderATightLimitWhilePrintersPrint) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    for (const int limit : {10, 7, 5}) {
        SCOPED_TRACE("task limit " + std::to_string(limit));
        constexpr int kPrinters = 20;
        VirtualPrinterFleet printers(kPrinters, 0x60);
        ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
        int exitCode = -1;
        const std::string mode = "tight" + std::to_string(limit);
        const std::string output = runChild(fleetSetting(mode.c_str(), kPrinters, printers), exitCode);
        ASSERT_EQ(exitCode, 0) << output;
        EXPECT_NE(output.find("opened 20 of 20; absent ended 100 of 100"), std::string::npos) << output;
        long long past = -1;
        int fewest = -1;
        const auto at = output.find("latest absent end past its timeout: ");
        ASSERT_NE(at, std::string::npos) << output;
        ASSERT_EQ(
            std::sscanf(output.c_str() + at,
                        "latest absent end past its timeout: %lld ms; fewest jobs before the first absent "
                        "open ended: %d",
                        &past, &fewest),
            2)
            << output;
        // Within three times their 5 s timeout: a line of 100 lookups a few at a time takes many times it.
        // (Eight copies at once on a loaded machine ended up to 6.4 s past it.)
        EXPECT_LT(past, 10000) << output;
        EXPECT_GE(fewest, 1) << output;
        EXPECT_EQ(output.find("failure:"), std::string::npos) << output;
    }
}

// Under a task limit of four (room for three library threads) while 20 printers print one job after another,
// 100 opens of printers that are not there (5 s) each end "Device not found." by their timeout and half a
// second, and no print fails meanwhile. (Their reports waited at the back of the pool's line, behind the
// prints, for its one worker: the latest 2.3 s past its timeout here, 17-19 s on a loaded machine.)
TEST(ThreadLimitedPrinters, AbsentOpensUnderALimitOfFourReportByTheirDeadlineWhilePrintersPrint) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    constexpr int kPrinters = 20;
    VirtualPrinterFleet printers(kPrinters, 0x66);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
    int exitCode = -1;
    // Room for three library threads: ThreadSanitizer's runtime keeps a thread of its own in the child.
    const std::string mode = "tight" + std::to_string(4 + Testing::sanitizerThreads());
    const std::string output = runChild(fleetSetting(mode.c_str(), kPrinters, printers), exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("absent ended 100 of 100"), std::string::npos) << output;
    long long past = -1;
    const auto at = output.find("latest absent end past its timeout: ");
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "latest absent end past its timeout: %lld ms", &past), 1)
        << output;
    EXPECT_LE(past, 500) << output;
    EXPECT_EQ(output.find("failure:"), std::string::npos) << output;
}

// Under a limit of 40 tasks, 20 printers whose discovery replies come 30 ms late, opened right behind 30
// opens of printers that are not there, all open, the last well within its timeout. (Their time in the line
// of waiting opens was taken off their lookup: all 20 ended "Device not found.".)
TEST(ThreadLimitedPrinters, PrintersOpenedBehindAbsentOnesOpenUnderALimitOfForty) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    constexpr int kPrinters = 20;
    VirtualPrinterFleet printers(kPrinters, 0x61);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
    printers.responder->setReplyDelay(30ms);
    int exitCode = -1;
    const std::string output = runChild(fleetSetting("behind", kPrinters, printers), exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("behind absent: opened 20 of 20"), std::string::npos) << output;
    long long last = -1;
    const auto at = output.find("the last after ");
    ASSERT_NE(at, std::string::npos) << output;
    std::sscanf(output.c_str() + at, "the last after %lld", &last);
    // Within the absent opens' timeout: none of them waited for those.
    EXPECT_LT(last, 5000) << output;
    EXPECT_EQ(output.find("failure:"), std::string::npos) << output;
}

// Under a task limit of four (the main thread, one thread of the application's, two for the library), 20
// printers that answer, each with a delegate, opened at once with a 10 s timeout: none is "Device not
// found.", each opens or ends "No thread could be started.", and each by its timeout and half a second. (17
// ended "Device not found." and 3 "No thread could be started.", 10.0 to 12.7 s after their calls.)
TEST(ThreadLimitedPrinters, PresentPrintersUnderATaskLimitOfFourAreToldByTheirCause) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    constexpr int kPrinters = 20;
    VirtualPrinterFleet printers(kPrinters, 0x62);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
    int exitCode = -1;
    const std::string output = runChild(fleetSetting("four", kPrinters, printers), exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find(", wrong 0;"), std::string::npos) << output;
    long long past = 1 << 30;
    const auto at = output.find("latest end past its timeout ");
    ASSERT_NE(at, std::string::npos) << output;
    std::sscanf(output.c_str() + at, "latest end past its timeout %lld", &past);
    EXPECT_LE(past, 500) << output;
}

// With room for two library threads, an open of a printer that answers, right behind 20 opens of absent ones
// (5 s each), opens or ends "No thread could be started.", never "Initialize failed.", and by its timeout;
// six rounds. (In two of six runs it ended "Initialize failed." after its whole 5 s: it had waited out its
// time for a thread.)
TEST(ThreadLimitedPrinters, AReachableOpenBehindAbsentOnesWithRoomForTwoThreadsIsServedOrToldInTime) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    VirtualPrinterFleet printers(1, 0x63);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
    int exitCode = -1;
    const std::string output = runChild(fleetSetting("behind3", 1, printers), exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("behind absent under three: wrong 0;"), std::string::npos) << output;
}

// With room for no thread, or for one: the calls that take a completion (open, both prints, the status,
// close) report through it instead of throwing at the call, in C++ and through the C interface, and every
// print error, delivered or awaited, says nothing was sent. (At room for none every call threw "No thread
// could be started."; at one, the prints, the status and the close did, and a thrown print error had no
// fate.)
TEST(ThreadLimitedPrinters, WithNoRoomForAThreadCallsReportThroughTheirCompletions) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    for (const int room : {0, 1}) {
        SCOPED_TRACE("room for " + std::to_string(room));
        VirtualPrinterFleet printers(1, 0x64);
        ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
        int exitCode = -1;
        const std::string mode = "noroom" + std::to_string(room);
        const std::string output = runChild(fleetSetting(mode.c_str(), 1, printers), exitCode);
        ASSERT_EQ(exitCode, 0) << output;
        EXPECT_NE(output.find("threw 0, unreported 0, wrong fate 0"), std::string::npos) << output;
    }
}

// With room for one thread, or two, beyond those the process has, while a long job prints: an open queued
// behind the job (a reconnect, 1.5 s) is told "Open failed." by its deadline and half a second, and its
// completion, which opens an absent printer (1 s) and waits for that open's completion, hears "Device not
// found." within 1.5 s. (The reconnect's report waited for the worker that printed, and came once the job
// had ended, 4 s after the call.)
TEST(ThreadLimitedPrinters, AnOpenLapsedBehindALongJobReportsByItsDeadlineWithRoomForOneOrTwoThreads) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    for (const int room : {1, 2}) {
        SCOPED_TRACE("room for " + std::to_string(room));
        VirtualPrinterFleet printers(1, 0x65);
        ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
        printers.engines.front()->setPrintDelay(4000ms);
        int exitCode = -1;
        const std::string mode = "lapsed" + std::to_string(room);
        const std::string output = runChild(fleetSetting(mode.c_str(), 1, printers), exitCode);
        ASSERT_EQ(exitCode, 0) << output;
        long long reconnectTook = -1, absentTook = -1;
        const auto at = output.find("lapsed: reconnect \"Open failed.\" after ");
        ASSERT_NE(at, std::string::npos) << output;
        ASSERT_EQ(std::sscanf(output.c_str() + at,
                              "lapsed: reconnect \"Open failed.\" after %lld ms; absent \"Device not "
                              "found.\" after %lld ms",
                              &reconnectTook, &absentTook),
                  2)
            << output;
        // Its deadline is its timeout and a tenth of a second.
        EXPECT_LE(reconnectTook, 1600 + 500) << output;
        EXPECT_LE(absentTook, 1500) << output;
        EXPECT_NE(output.find("lapsed: the long job printed"), std::string::npos) << output;
    }
}

// Under a task limit, prints one after another count the tasks in /proc now and then, not for each job: the
// room is learnt from the counts kept, the threads the library starts and ends, and the starts the process
// refuses. (Each print read the process's own status several times to arm its deadline, and every few jobs
// read every process's status: under a limit printing went at a fraction of its pace.)
TEST(ThreadLimitedPrinters, PrintsUnderATaskLimitCountTheTasksNowAndThenNotForEachJob) {
    if (const char* setting = std::getenv(kChildVariable)) runLimitedChild(setting);
    if (::geteuid() != 0) GTEST_SKIP() << "a task limit needs root to set";

    for (const int room : {3, 8}) {
        SCOPED_TRACE("room for " + std::to_string(room));
        VirtualPrinterFleet printers(1, 0x66);
        ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
        int exitCode = -1;
        const std::string mode = "pace" + std::to_string(room);
        const std::string output = runChild(fleetSetting(mode.c_str(), 1, printers), exitCode);
        ASSERT_EQ(exitCode, 0) << output;
        int printed = -1;
        std::size_t reads = 0;
        long long took = -1;
        const auto at = output.find("pace: printed ");
        ASSERT_NE(at, std::string::npos) << output;
        ASSERT_EQ(std::sscanf(output.c_str() + at, "pace: printed %d of %*d, /proc read %zu times in %lld ms",
                              &printed, &reads, &took),
                  3)
            << output;
        EXPECT_EQ(printed, kPaceJobs) << output;
        // The counts are kept a quarter of a second: two reads (this process's status, and a scan of the
        // others) each time they lapse, and a few for the starts the library made on the way.
        EXPECT_LE(reads, static_cast<std::size_t>(4 + 2 * (took / 250 + 1))) << output;
    }
}
