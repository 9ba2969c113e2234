#pragma once

// Running part of a test in a forked child, bounded: a child that hangs is killed at its deadline and the
// test fails saying so, instead of holding the whole test binary until ctest's own timeout.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace Prelix10::Testing {

// How a forked child ended.
struct ChildEnd {
    bool forked = false;    // false: fork() itself failed and nothing ran
    bool exited = false;    // ended by itself (exit, _exit or a return from the body)
    int status = -1;        // its exit status when it exited
    int signal = 0;         // the signal that ended it otherwise
    bool timedOut = false;  // still running at the deadline: killed with SIGKILL
    std::chrono::milliseconds deadline{0};
    bool forkedAmidThreads = false;  // another thread of the test process still ran when it was forked
    std::string stacks;  // a hung child's threads' stacks, taken at its deadline before it was killed

    // Whether it exited by itself with that status.
    bool exitedWith(int expected) const { return exited && status == expected; }
    // "the child exited with status 3", "the child hung: ... was killed", ...: for a test's failure message.
    std::string describe() const;
};

// The stacks of every thread of a process (this one's own too), taken with gdb within 90 s; empty when they
// could not be taken.
std::string threadStacks(pid_t process);

// Runs body in a forked child and waits for it at most `deadline`; a child still running then is killed, so
// a hang fails the test instead of holding ctest; before it is killed, its threads' stacks are taken with
// gdb (when there is one), so that the failure says where it hung. The body's return value becomes the
// child's status (98 when it throws), passed to exit() (so that static destructors run, as they do when a
// real program ends), or to _exit() with runExitHandlers false (for a child forked from a thread other than
// the main one, or one whose exit would check the other threads' memory for leaks without their stacks).
// Unless the test forks on purpose while other threads work (waitForQuietThreads false), the fork waits up to
// 2 s for the other threads to wait.
ChildEnd runInChild(const std::function<int()>& body, std::chrono::milliseconds deadline,
                    bool runExitHandlers = true, bool waitForQuietThreads = true);

}  // namespace Prelix10::Testing
