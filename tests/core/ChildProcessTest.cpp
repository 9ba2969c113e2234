// The tests' bounded child process: however the child ends, the parent learns how, and a child that hangs is
// killed at its deadline instead of holding the test.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "support/ChildProcess.hpp"

using namespace Prelix10::Testing;
using namespace std::chrono_literals;

TEST(ChildProcess, TellsHowTheChildEnded) {
    struct Case {
        const char* name;
        std::function<int()> body;
        bool exited;
        int status;
        int signal;
        bool timedOut;
        const char* said;
    };
    const Case cases[] = {
        {"returns", [] { return 3; }, true, 3, 0, false, "exited with status 3"},
        {"throws", []() -> int { throw std::runtime_error("thrown"); }, true, 98, 0, false, "status 98"},
        {"is killed", [] { return ::raise(SIGKILL), 0; }, false, -1, SIGKILL, false, "signal 9"},
        {"hangs",
         [] {
             for (;;) ::pause();
             return 0;
         },
         false, -1, 0, true, "hung"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Generous for a child that ends (the machine may be loaded), short for one that never does.
        const auto end = runInChild(c.body, c.timedOut ? 300ms : 30s, false);
        EXPECT_TRUE(end.forked);
        EXPECT_EQ(end.exited, c.exited);
        EXPECT_EQ(end.status, c.status);
        EXPECT_EQ(end.signal, c.signal);
        EXPECT_EQ(end.timedOut, c.timedOut);
        EXPECT_NE(end.describe().find(c.said), std::string::npos) << end.describe();
        EXPECT_EQ(end.exitedWith(c.status), c.exited);
    }
}
