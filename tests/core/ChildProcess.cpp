#include "ChildProcess.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/QuietThreads.hpp"

namespace Prelix10Test {

ChildEnd runInChild(const std::function<int()>& body, std::chrono::milliseconds deadline,
                    bool runExitHandlers) {
    ChildEnd end;
    // Best effort: forked while another thread runs (inside the sanitizers' allocator, say), the child
    // could find that thread's locks held for ever. A thread that never waits only delays the fork.
    Prelix10::Testing::waitUntilOtherThreadsWait(std::chrono::seconds(2));
    const pid_t child = ::fork();
    if (child < 0) return end;
    if (child == 0) {
        int status = 99;
        try {
            status = body();
        } catch (...) {
            status = 98;
        }
        if (!runExitHandlers) ::_exit(status);
        std::exit(status);
    }
    // The child's process descriptor becomes readable when it ends: one bounded wait, no polling.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    if (handle >= 0) {
        pollfd watch{handle, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&watch, 1, static_cast<int>(deadline.count()));
        } while (ready < 0 && errno == EINTR);
        ended = ready > 0;
        ::close(handle);
    }
    int status = 0;
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        end.timedOut = true;
        return end;
    }
    if (::waitpid(child, &status, 0) != child) return end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    return end;
}

}  // namespace Prelix10Test
