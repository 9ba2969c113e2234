#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace Prelix10Test {

// How a forked child ended.
struct ChildEnd {
    bool exited = false;    // ended by itself (exit, _exit or a return from the body)
    int status = -1;        // its exit status when it exited
    bool timedOut = false;  // still running at the deadline: killed with SIGKILL
};

// Runs body in a forked child and waits for it at most `deadline`; a child still running then is killed, so
// a hang fails the test instead of holding ctest. The body's return value becomes the child's status,
// passed to exit() (so that static destructors run, as they do when a real program ends), or to _exit() with
// runExitHandlers false (for a child forked from a thread other than the main one, whose exit would check
// the other threads' memory for leaks without their stacks).
ChildEnd runInChild(const std::function<int()>& body, std::chrono::milliseconds deadline,
                    bool runExitHandlers = true);

}  // namespace Prelix10Test
