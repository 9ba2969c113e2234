// A cleaner of stale lock files removes the store's lock file over and over while saves run: every save
// still ends up in the store, whether the savers are threads of one process or separate processes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestPrivateDirectory.hpp"
#include "prelix10/core/OrvoConnectionIdentifier.hpp"
#include "prelix10/core/PrivateFileManager.hpp"
#include "support/ChildProcess.hpp"

using namespace Prelix10;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kSavesEach = 40;

void saveMany(const std::string& prefix) {
    for (int i = 0; i < kSavesEach; ++i) {
        OrvoConnectionIdentifier record;
        record.specifiedIdentifier = prefix + std::to_string(i);
        OrvoConnectionIdentifierManager::save(record);
    }
}

// Removes the lock file, with a short pause between removals, until told to stop.
void clean(const fs::path& lockFile, const std::atomic<bool>& stop) {
    while (!stop.load()) {
        ::unlink(lockFile.c_str());
        std::this_thread::sleep_for(5ms);
    }
}

class LockFileRemoval : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { PrivateFileManager::setPrivateDirectory(dir_.path()); }
    void TearDown() override {
        PrivateFileManager::setPrivateDirectory(Prelix10Test::processPrivateDirectory());
    }
    fs::path lockFile() const { return dir_.path() / "connection_identifier.json.lock"; }

    Prelix10Test::TemporaryDirectory dir_;
};

}  // namespace

TEST_P(LockFileRemoval, LosesNoSave) {
    const bool processes = GetParam();
    if (!processes) {
        std::atomic<bool> stop{false};
        std::thread cleaner([&] { clean(lockFile(), stop); });
        std::thread a([] { saveMany("a-"); });
        std::thread b([] { saveMany("b-"); });
        a.join();
        b.join();
        stop.store(true);
        cleaner.join();
    } else {
        // Forked from a child with one thread, so no lock of another thread is left held in the savers.
        const fs::path lock = lockFile();
        const auto end = Prelix10::Testing::runInChild(
            [&] {
                const pid_t cleaner = ::fork();
                if (cleaner < 0) return 3;
                if (cleaner == 0) {
                    const std::atomic<bool> never{false};
                    clean(lock, never);
                    ::_exit(0);
                }
                const pid_t other = ::fork();
                if (other < 0) return 4;
                if (other == 0) {
                    saveMany("b-");
                    ::_exit(0);
                }
                saveMany("a-");
                int status = 0;
                const bool otherDone =
                    ::waitpid(other, &status, 0) == other && WIFEXITED(status) && WEXITSTATUS(status) == 0;
                ::kill(cleaner, SIGKILL);
                ::waitpid(cleaner, nullptr, 0);
                return otherDone ? 0 : 5;
            },
            240s, false);
        ASSERT_TRUE(end.exitedWith(0)) << end.describe();
    }
    const auto entries = OrvoConnectionIdentifierManager::load();
    EXPECT_EQ(entries.size(), std::size_t{2 * kSavesEach});
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndProcesses, LockFileRemoval, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Processes" : "Threads"; });
