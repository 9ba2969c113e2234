#include "support/ChildProcess.hpp"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/QuietThreads.hpp"

namespace Prelix10::Testing {

std::string ChildEnd::describe() const {
    if (!forked) return "was never started: fork() failed";
    if (timedOut)
        return "hung: it was still running at its deadline of " + std::to_string(deadline.count()) +
               " ms and was killed" +
               (forkedAmidThreads ? "; it was forked while another thread of the test ran, whose locks (the "
                                    "sanitizers' allocator's among them) may be held for ever in it"
                                  : "") +
               (stacks.empty() ? std::string("; its stacks could not be taken")
                               : "; its threads then stood at:\n" + stacks);
    if (exited) return "exited with status " + std::to_string(status);
    if (signal != 0)
        return "was ended by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
    return "ended in a way that could not be learnt";
}

namespace {

// Waits within the deadline for the child to end, on its process descriptor (readable once it ends); true
// when it ended. Where there is no process descriptor, asks for its end every few milliseconds instead.
bool waitForEnd(pid_t child, std::chrono::milliseconds deadline) {
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (handle >= 0) {
        pollfd watch{handle, POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + deadline;
        int ready;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            ready = ::poll(&watch, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        } while (ready < 0 && errno == EINTR);
        ::close(handle);
        return ready > 0;
    }
    const auto until = std::chrono::steady_clock::now() + deadline;
    siginfo_t info{};
    while (std::chrono::steady_clock::now() < until) {
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

// From gdb attached to the process (bounded: a gdb that hangs too is ended by timeout).
std::string threadStacks(pid_t child) {
    const std::string command = "timeout -s KILL 90 gdb -batch -nx -p " + std::to_string(child) +
                                " -ex 'info threads' -ex 'thread apply all bt' 2>&1";
    FILE* const output = ::popen(command.c_str(), "r");
    if (output == nullptr) return {};
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, output)) > 0 && text.size() < (std::size_t{4} << 20))
        text.append(buffer, got);
    const int status = ::pclose(output);
    if (text.find("#0") == std::string::npos)
        return text.empty() || status == -1 ? std::string() : "(gdb found no stack)\n" + text;
    return text;
}

ChildEnd runInChild(const std::function<int()>& body, std::chrono::milliseconds deadline,
                    bool runExitHandlers, bool waitForQuietThreads) {
    ChildEnd end;
    end.deadline = deadline;
    // Best effort: forked while another thread runs (inside the sanitizers' allocator, say), the child
    // could find that thread's locks held for ever. A thread that never waits only delays the fork.
    if (waitForQuietThreads) end.forkedAmidThreads = !waitUntilOtherThreadsWait(std::chrono::seconds(2));
    const pid_t child = ::fork();
    if (child < 0) return end;
    if (child == 0) {
        // Lets the debugger that takes a hung child's stacks attach where ptrace is limited to ancestors.
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        int status = 99;
        try {
            status = body();
        } catch (...) {
            status = 98;
        }
        if (!runExitHandlers) ::_exit(status);
        std::exit(status);
    }
    end.forked = true;
    int status = 0;
    if (!waitForEnd(child, deadline)) {
        end.stacks = threadStacks(child);
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        end.timedOut = true;
        return end;
    }
    pid_t reaped;
    do {
        reaped = ::waitpid(child, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != child) return end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

}  // namespace Prelix10::Testing
