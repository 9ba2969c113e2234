// Something else in the private directory meddles with the lock file that earlier versions of the store
// used, over and over while six savers run: a cleaner of stale "*.lock" files removes it, or a dangling link
// or a directory is put at its name. Every save still ends up in the store, whether the savers are threads
// of one process or separate processes.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "TestPrivateDirectory.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/OrvoConnectionIdentifier.hpp"
#include "prelix10/core/OrvoConnectionIdentifierTesting.hpp"
#include "prelix10/core/PrivateFileManager.hpp"
#include "support/ChildProcess.hpp"

using namespace Prelix10;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kSavers = 6;
constexpr int kSavesEach = 30;

void saveMany(const std::string& prefix) {
    for (int i = 0; i < kSavesEach; ++i) {
        OrvoConnectionIdentifier record;
        record.specifiedIdentifier = prefix + std::to_string(i);
        OrvoConnectionIdentifierManager::save(record);
    }
}

// What the meddler does to the directory every few milliseconds.
enum class Meddling {
    removeLockFiles,  // unlinks every "*.lock" in the directory
    danglingLink,     // puts a link to nowhere at the old lock name, in place of whatever is there
    directory,        // puts a directory at the old lock name, in place of a file or link there
};

void meddleOnce(const fs::path& directory, Meddling meddling) {
    const fs::path lockName = directory / "connection_identifier.json.lock";
    switch (meddling) {
        case Meddling::removeLockFiles: {
            DIR* dir = ::opendir(directory.c_str());
            if (!dir) return;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.size() > 5 && name.ends_with(".lock")) ::unlinkat(::dirfd(dir), name.c_str(), 0);
            }
            ::closedir(dir);
            return;
        }
        case Meddling::danglingLink:
            ::unlink(lockName.c_str());
            ::symlink((directory / "nowhere").c_str(), lockName.c_str());
            return;
        case Meddling::directory:
            ::unlink(lockName.c_str());
            ::mkdir(lockName.c_str(), 0700);
            return;
    }
}

void meddle(const fs::path& directory, Meddling meddling, const std::atomic<bool>& stop) {
    while (!stop.load()) {
        meddleOnce(directory, meddling);
        std::this_thread::sleep_for(5ms);
    }
}

struct Case {
    const char* name;
    Meddling meddling;
    bool processes;
};

class StoreUnderMeddling : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { PrivateFileManager::setPrivateDirectory(dir_.path()); }
    void TearDown() override {
        PrivateFileManager::setPrivateDirectory(Prelix10Test::processPrivateDirectory());
    }

    // Six threads save while a seventh meddles.
    void saveInThreads(Meddling meddling) {
        meddleOnce(dir_.path(), meddling);
        std::atomic<bool> stop{false};
        std::thread meddler([&] { meddle(dir_.path(), meddling, stop); });
        std::vector<std::thread> savers;
        for (int s = 0; s < kSavers; ++s) savers.emplace_back([s] { saveMany(std::to_string(s) + "-"); });
        for (auto& saver : savers) saver.join();
        stop.store(true);
        meddler.join();
    }

    // Six processes save while a seventh meddles. They are forked from a child with one thread, so no lock
    // of another thread is left held in them.
    void saveInProcesses(Meddling meddling) {
        const fs::path directory = dir_.path();
        const auto end = Testing::runInChild(
            [&] {
                meddleOnce(directory, meddling);
                const pid_t meddler = ::fork();
                if (meddler < 0) return 3;
                if (meddler == 0) {
                    const std::atomic<bool> never{false};
                    meddle(directory, meddling, never);
                    ::_exit(0);
                }
                std::vector<pid_t> savers;
                for (int s = 0; s < kSavers; ++s) {
                    const pid_t saver = ::fork();
                    if (saver == 0) {
                        saveMany(std::to_string(s) + "-");
                        ::_exit(0);
                    }
                    if (saver > 0) savers.push_back(saver);
                }
                bool allDone = savers.size() == kSavers;
                for (const pid_t saver : savers) {
                    int status = 0;
                    allDone = ::waitpid(saver, &status, 0) == saver && WIFEXITED(status) &&
                              WEXITSTATUS(status) == 0 && allDone;
                }
                ::kill(meddler, SIGKILL);
                ::waitpid(meddler, nullptr, 0);
                return allDone ? 0 : 4;
            },
            240s, false);
        ASSERT_TRUE(end.exitedWith(0)) << end.describe();
    }

    Prelix10Test::TemporaryDirectory dir_;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The directory of the test below, and what its hook saw.
fs::path lockHolderDirectory;
bool lockHolderForks = false;
std::atomic<int> savesInside{0};
std::atomic<bool> cleanedAndTried{false};
std::atomic<bool> overlapped{false};

// Called by every save while it holds the store's lock. The first time, it plays the cleaner at the worst
// moment (every "*.lock" removed while the save is inside) and has another save, in a thread or in a child
// process, try the lock once.
void removeLocksThenSaveAgain() {
    if (savesInside.fetch_add(1) > 0) overlapped.store(true);
    if (!cleanedAndTried.exchange(true)) {
        meddleOnce(lockHolderDirectory, Meddling::removeLockFiles);
        const auto saveOnce = [] {
            OrvoConnectionIdentifier record;
            record.specifiedIdentifier = "second";
            OrvoConnectionIdentifierManager::save(record, 0);
        };
        if (lockHolderForks) {
            const pid_t other = ::fork();
            if (other == 0) {
                saveOnce();
                ::_exit(overlapped.load() ? 1 : 0);
            }
            int status = 0;
            if (other < 0 || ::waitpid(other, &status, 0) != other || !WIFEXITED(status) ||
                WEXITSTATUS(status) != 0)
                overlapped.store(true);
        } else {
            std::thread(saveOnce).join();
        }
    }
    savesInside.fetch_sub(1);
}

class CapturingSink : public LogSink {
  public:
    void initialize(const std::string&) override {}
    void setHeader(const std::string&) override {}
    void log(const std::string& line) override {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> linesWith(const std::string& text) {
        std::lock_guard lock(mutex);
        std::vector<std::string> found;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
        return found;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

}  // namespace

TEST_P(StoreUnderMeddling, LosesNoSave) {
    const Case& c = GetParam();
    if (c.processes) {
        saveInProcesses(c.meddling);
    } else {
        saveInThreads(c.meddling);
    }
    const auto entries = OrvoConnectionIdentifierManager::load();
    EXPECT_EQ(entries.size(), std::size_t{kSavers * kSavesEach});
}

INSTANTIATE_TEST_SUITE_P(Meddlers, StoreUnderMeddling,
                         ::testing::Values(Case{"CleanerWithThreads", Meddling::removeLockFiles, false},
                                           Case{"CleanerWithProcesses", Meddling::removeLockFiles, true},
                                           Case{"DanglingLinkWithProcesses", Meddling::danglingLink, true},
                                           Case{"DirectoryWithProcesses", Meddling::directory, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// While one save holds the store's lock, a cleaner removes every "*.lock" in the directory and another save
// tries the lock once: it finds the store taken and is skipped instead of running alongside the first,
// whether it is another thread's or another process's.
class LockHolder : public ::testing::TestWithParam<bool> {};

TEST_P(LockHolder, StaysAloneAfterACleanerRan) {
    Prelix10Test::TemporaryDirectory dir;
    PrivateFileManager::setPrivateDirectory(dir.path());
    lockHolderDirectory = dir.path();
    lockHolderForks = GetParam();
    savesInside.store(0);
    cleanedAndTried.store(false);
    overlapped.store(false);
    // The child of the forking case is forked from a process with one thread.
    const auto end = Testing::runInChild(
        [] {
            OrvoConnectionIdentifierTesting::setWhileLockedHook(removeLocksThenSaveAgain);
            OrvoConnectionIdentifier record;
            record.specifiedIdentifier = "first";
            OrvoConnectionIdentifierManager::save(record);
            OrvoConnectionIdentifierTesting::setWhileLockedHook(nullptr);
            if (!cleanedAndTried.load()) return 2;
            return overlapped.load() ? 1 : 0;
        },
        60s, false);
    const auto entries = OrvoConnectionIdentifierManager::load();
    PrivateFileManager::setPrivateDirectory(Prelix10Test::processPrivateDirectory());
    EXPECT_TRUE(end.exitedWith(0)) << "1: two saves held the store at once; the child " << end.describe();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].specifiedIdentifier, "first");
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndProcesses, LockHolder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Processes" : "Threads"; });

// What is found at the old lock name is logged once, on one line, with the control characters of a link's
// target escaped; a regular file there (one an earlier version left) is not worth a line.
TEST(StoreLockLeftovers, AreLoggedOnceOnOneLine) {
    // The library's logger is started in the process's own directory before the sink is swapped, so that
    // what is put back afterwards is the library's own sink, writing where it always did.
    const bool wasLogging = Prelix10Logger::shared().isLogging();
    Prelix10Logger::shared().start();
    const auto previous = OrvoLoggerWrapper::sink();
    auto sink = std::make_shared<CapturingSink>();
    OrvoLoggerWrapper::setSink(sink);
    Prelix10Test::TemporaryDirectory dir;
    PrivateFileManager::setPrivateDirectory(dir.path());
    const fs::path lockName = dir.path() / "connection_identifier.json.lock";
    auto saveOne = [](const std::string& id) {
        OrvoConnectionIdentifier record;
        record.specifiedIdentifier = id;
        OrvoConnectionIdentifierManager::save(record);
    };
    ::close(::open(lockName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    saveOne("beside-a-file");
    const auto afterFile = sink->linesWith("connection_identifier.json.lock");
    fs::remove(lockName);
    fs::create_symlink("gone\nforged line", lockName);
    saveOne("beside-a-link");
    saveOne("beside-the-same-link");
    const auto afterLink = sink->linesWith("connection_identifier.json.lock");
    fs::remove(lockName);
    fs::create_directory(lockName);
    saveOne("beside-a-directory");
    const auto afterDirectory = sink->linesWith("connection_identifier.json.lock");
    const auto entries = OrvoConnectionIdentifierManager::load();
    Prelix10Logger::shared().setIsLogging(wasLogging);
    OrvoLoggerWrapper::setSink(previous);
    PrivateFileManager::setPrivateDirectory(Prelix10Test::processPrivateDirectory());

    EXPECT_TRUE(afterFile.empty());
    ASSERT_EQ(afterLink.size(), 1u);
    EXPECT_NE(afterLink[0].find("symbolic link"), std::string::npos) << afterLink[0];
    EXPECT_NE(afterLink[0].find("gone\\nforged line"), std::string::npos) << afterLink[0];
    EXPECT_EQ(afterLink[0].find('\n'), std::string::npos) << afterLink[0];
    ASSERT_EQ(afterDirectory.size(), 2u);
    EXPECT_NE(afterDirectory[1].find("directory"), std::string::npos) << afterDirectory[1];
    EXPECT_EQ(entries.size(), 4u);
}
