#pragma once

// Runs one test of this binary again in a process of its own, for a check that needs a process in a known
// state (a first fork) or one that may stop for ever (a fork that waits on a lock): the copy runs the test's
// scenario (the environment variable below names it), and the test here waits for the copy within a bound,
// kills it when that passes, and reports how it ended.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace Prelix10::Testing {

inline constexpr const char* kScenarioVariable = "PRELIX10_FORK_SCENARIO";

// True in the copy that runs the named scenario.
inline bool runningScenario(const std::string& name) {
    const char* wanted = std::getenv(kScenarioVariable);
    return wanted != nullptr && name == wanted;
}

// How the copy ended: "exited with status 0", "was killed after N ms: it hung", ...; empty when it exited 0.
// addressSanitizerOptions, when given, are added to the copy's ASAN_OPTIONS.
inline std::string runScenarioInFreshProcess(const std::string& testName, std::chrono::milliseconds bound,
                                             const std::string& addressSanitizerOptions = "") {
    const std::string filter = "--gtest_filter=" + testName;
    const std::string variable = std::string(kScenarioVariable) + "=" + testName;
    constexpr const char* kAsanOptions = "ASAN_OPTIONS=";
    std::string asanOptions = kAsanOptions;
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, kScenarioVariable, std::strlen(kScenarioVariable)) == 0) continue;
        if (!addressSanitizerOptions.empty() &&
            std::strncmp(*entry, kAsanOptions, std::strlen(kAsanOptions)) == 0) {
            asanOptions = std::string(*entry) + ":";
            continue;
        }
        environment.push_back(*entry);
    }
    asanOptions += addressSanitizerOptions;
    if (!addressSanitizerOptions.empty()) environment.push_back(const_cast<char*>(asanOptions.c_str()));
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    char self[] = "/proc/self/exe";
    // The filter names the one test; it runs even when it is a disabled one.
    char alsoDisabled[] = "--gtest_also_run_disabled_tests";
    char* arguments[] = {self, const_cast<char*>(filter.c_str()), alsoDisabled, nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environment.data()) != 0)
        return "could not be started";
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    if (handle >= 0) {
        pollfd watch{handle, POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + bound;
        int ready;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            ready = ::poll(&watch, 1, static_cast<int>(std::max<long long>(0, left.count())));
        } while (ready < 0 && errno == EINTR);
        ::close(handle);
        ended = ready > 0;
    } else {
        ended = true;  // no process descriptor to wait on within a bound: waited for below
    }
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) return "hung: still running after " + std::to_string(bound.count()) + " ms, and was killed";
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "" : "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
    return "ended in a way that could not be learnt";
}

}  // namespace Prelix10::Testing
