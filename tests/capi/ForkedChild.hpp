#pragma once

// A bounded forked child for the C interface tests: the body runs in the child, which ends with _exit (a
// child of a process with other threads runs no exit handlers); a child still running at the bound is
// killed, so a hang fails the test instead of holding it.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>

namespace Prelix10::Testing {

// How a forked child ended.
enum class ChildEnd { exitedZero, failed, killedAtBound };

inline ChildEnd runForked(const std::function<int()>& body, std::chrono::milliseconds bound) {
    const pid_t child = ::fork();
    if (child < 0) return ChildEnd::failed;
    if (child == 0) ::_exit(body());
    // The child's process descriptor becomes readable when it ends: one bounded wait, no polling.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    if (handle >= 0) {
        pollfd watch{handle, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&watch, 1, static_cast<int>(bound.count()));
        } while (ready < 0 && errno == EINTR);
        ended = ready > 0;
        ::close(handle);
    }
    int status = 0;
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return ChildEnd::killedAtBound;
    }
    if (::waitpid(child, &status, 0) != child) return ChildEnd::failed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::exitedZero : ChildEnd::failed;
}

}  // namespace Prelix10::Testing
