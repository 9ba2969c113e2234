// A forked child writes to the log while other threads of its parent were telling the local time at the fork
// (the application's own, or the library's when it logs): the C library's time-zone lock they take may be
// held for good in the child, and the child stamps its lines without it.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "ChildMemory.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/OrvoLogger.hpp"
#include "support/ChildProcess.hpp"
#include "support/ThreadSanitizer.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

TEST(ForkedLog, AChildStampsItsLinesWhileItsParentsThreadsTellTheLocalTime) {
    if (underThreadSanitizer()) {
        // Its runtime ends a child of a threaded process that starts a thread, as the child's logger does.
        skipUnderThreadSanitizer("a child's log line");
        return;
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> tellers;
    for (int i = 0; i < 4; ++i)
        tellers.emplace_back([&] {
            while (!stop.load()) {
                const std::time_t now = std::time(nullptr);
                std::tm parts{};
                localtime_r(&now, &parts);
            }
        });
    Prelix10Logger::shared().setIsLogging(true);
    // Each fork finds the lock held with a fair chance: forty give a held lock many times over.
    for (int round = 0; round < 40; ++round) {
        const auto end = runInChild(
            [] {
                takeMemoryWithoutLocksInThisChild();
                Log(nullptr, "ForkedLog", "child", __LINE__).writeIfLogging("a child's line");
                return 0;
            },
            20s, false, false);
        if (!end.exitedWith(0)) {
            ADD_FAILURE() << "round " << round << ": the child " << end.describe();
            break;
        }
    }
    stop.store(true);
    for (auto& teller : tellers) teller.join();
    Prelix10Logger::shared().setIsLogging(false);
}

// The child's stamps are its parent's local time, made without the C library: the same file names for the
// same moments, across a day's, a leap day's and a year's end, in a zone half an hour off UTC.
TEST(ForkedLog, AChildsStampsAreItsParentsLocalTime) {
    const char* previous = std::getenv("TZ");
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("TZ", "XST-5:30", 1);
    ::tzset();
    using std::chrono::system_clock;
    const std::vector<system_clock::time_point> moments = {
        system_clock::from_time_t(0),
        system_clock::from_time_t(1709251199) + 999ms,  // 2024-02-29 23:59:59.999 UTC
        system_clock::from_time_t(1709231400),          // 2024-03-01 00:00:00 in the zone
        system_clock::from_time_t(1735669799) + 999ms,  // 2024-12-31 23:59:59.999 in the zone
        system_clock::now(),
    };
    std::vector<std::string> parents;
    for (const auto& moment : moments) parents.push_back(OrvoLogger::fileName(moment));
    // The child's names, where the parent reads them.
    constexpr std::size_t kNameSize = 64;
    auto* shared = static_cast<char*>(::mmap(nullptr, kNameSize * moments.size(), PROT_READ | PROT_WRITE,
                                             MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    std::memset(shared, 0, kNameSize * moments.size());
    const auto end = runInChild(
        [&] {
            takeMemoryWithoutLocksInThisChild();
            for (std::size_t i = 0; i < moments.size(); ++i) {
                const auto name = OrvoLogger::fileName(moments[i]);
                std::strncpy(shared + i * kNameSize, name.c_str(), kNameSize - 1);
            }
            return 0;
        },
        20s, false);
    EXPECT_TRUE(end.exitedWith(0)) << "the child " << end.describe();
    for (std::size_t i = 0; i < moments.size(); ++i)
        EXPECT_EQ(std::string(shared + i * kNameSize), parents[i]) << "moment " << i;
    ::munmap(shared, kNameSize * moments.size());
    if (previous != nullptr)
        ::setenv("TZ", kept.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
