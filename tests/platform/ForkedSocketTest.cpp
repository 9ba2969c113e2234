// A socket open when the process forks is shared with the child: the child closing its copy must leave the
// parent's socket as it was.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "prelix10/platform/BroadcastSocket.hpp"
#include "support/QuietThreads.hpp"

using namespace Prelix10;
using namespace std::chrono_literals;

TEST(BroadcastSocketTest, AForkedChildClosingItsCopyLeavesTheParentsSocketWorking) {
    BroadcastSocket receiver;
    ASSERT_EQ(receiver.open("127.0.0.1", 0), 0);
    Testing::waitUntilOtherThreadsWait(2s);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        receiver.close();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A shut-down socket would read as ready at once, with nothing to read (a reader that waits on it spins).
    EXPECT_FALSE(receiver.waitReadable(50ms));
    BroadcastSocket sender;
    ASSERT_EQ(sender.open("127.0.0.1", 0), 0);
    const std::vector<std::uint8_t> datagram = {0x01, 0x02, 0x03};
    ASSERT_EQ(sender.sendTo(datagram, "127.0.0.1", receiver.localPort()), 3);
    ASSERT_TRUE(receiver.waitReadable(10s));
    EXPECT_EQ(receiver.receive(16), datagram);
}
