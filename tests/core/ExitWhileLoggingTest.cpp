// Process exit while a library thread goes on logging: the exit wait ends (it is bounded), the static objects
// are destroyed, and the thread still logs. Each run is a fresh copy of this test program, started with one
// scenario and left to exit on its own; it must end with status 0, never with a crash or a sanitizer report.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestPrivateDirectory.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/PrivateFileManager.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/Semaphore.hpp"

extern char** environ;

using namespace Prelix10;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kScenarioVariable = "PRELIX10_TEST_EXIT_SCENARIO";
constexpr const char* kDirectoryVariable = "PRELIX10_TEST_EXIT_DIRECTORY";

// One run of the program: its status, or that it was killed by a signal, or that it did not end in time.
struct ChildRun {
    pid_t pid = -1;
    int pidfd = -1;
    fs::path output;
};

ChildRun start(const std::string& scenario, const fs::path& directory) {
    ChildRun run;
    run.output = directory / "output.txt";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string(kScenarioVariable) + "=" + scenario);
    environment.push_back(std::string(kDirectoryVariable) + "=" + directory.string());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ExitWhileLogging.DISABLED_Scenario";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) run.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (run.pid > 0) run.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, run.pid, 0));
    return run;
}

// "" when the run exited with status 0 within the bound; else what happened, with its output.
std::string finish(ChildRun& run, std::chrono::milliseconds bound) {
    if (run.pid <= 0 || run.pidfd < 0) return "could not start";
    pollfd watch{run.pidfd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watch, 1, static_cast<int>(bound.count()));
    } while (ready < 0 && errno == EINTR);
    ::close(run.pidfd);
    if (ready <= 0) ::kill(run.pid, SIGKILL);
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    std::string outcome;
    if (ready <= 0) {
        outcome = "did not end";
    } else if (WIFSIGNALED(status)) {
        outcome = "killed by signal " + std::to_string(WTERMSIG(status));
    } else if (WEXITSTATUS(status) != 0) {
        outcome = "exit status " + std::to_string(WEXITSTATUS(status));
    } else {
        return "";
    }
    std::ifstream in(run.output);
    std::stringstream text;
    text << in.rdbuf();
    // The report's head names the fault; the rest is the sanitizer's shadow map.
    return outcome + "\n" + text.str().substr(0, 2500);
}

}  // namespace

// The body of one run, in a process of its own (disabled: only the test below runs it). The pool is used
// first, so that the exit handler the library installs then comes before every static object logging makes;
// an item then logs a line every tenth of a millisecond, and the process exits while it runs: from the main
// thread (as a return from main does), or from a second thread while the main thread waits.
TEST(ExitWhileLogging, DISABLED_Scenario) {
    const char* scenario = std::getenv(kScenarioVariable);
    const char* directory = std::getenv(kDirectoryVariable);
    ASSERT_TRUE(scenario != nullptr && directory != nullptr) << "runs only as a child of the test below";
    std::error_code ignored;
    fs::remove_all(Prelix10Test::processPrivateDirectory(), ignored);
    PrivateFileManager::setPrivateDirectory(fs::path(directory));

    Semaphore warm(0);
    GlobalQueue::async([&] { warm.signal(); });
    warm.wait();
    Prelix10Logger::shared().start();
    static std::atomic<bool> logging{false};
    static SerialQueue* queue = new SerialQueue("Prelix10.Test");  // left to the end, as a released printer's
    queue->async([] {
        static const int site = 0;
        const Log log(&site, "Probe", "run()", __LINE__);
        // Long past the exit wait: the process ends under it.
        const auto until = std::chrono::steady_clock::now() + 20s;
        for (long line = 0; std::chrono::steady_clock::now() < until; ++line) {
            log.writeIfLogging("line " + std::to_string(line));
            logging.store(true);
            std::this_thread::sleep_for(100us);
        }
    });
    while (!logging.load()) std::this_thread::yield();
    if (std::string(scenario) == "main") std::exit(0);
    std::thread([] { std::exit(0); }).join();
}

// Thirty runs of each way to exit; a few at once, each bounded, so the loop stays short.
TEST(ExitWhileLogging, NeverCrashes) {
    if (std::getenv(kScenarioVariable) != nullptr) GTEST_SKIP();
    constexpr int kRuns = 30;
    constexpr int kAtOnce = 6;
    for (const std::string scenario : {"main", "thread"}) {
        Prelix10Test::TemporaryDirectory root;
        for (int first = 0; first < kRuns; first += kAtOnce) {
            std::vector<ChildRun> runs;
            for (int i = first; i < std::min(kRuns, first + kAtOnce); ++i) {
                const fs::path directory = root.path() / ("run-" + std::to_string(i));
                fs::create_directory(directory);
                runs.push_back(start(scenario, directory));
            }
            for (auto& run : runs) EXPECT_EQ(finish(run, 60s), "") << scenario << " exit";
            if (HasFailure()) return;
        }
    }
}
