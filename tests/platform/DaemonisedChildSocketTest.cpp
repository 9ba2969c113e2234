// A daemonised child closes every descriptor from 3 on and opens files of its own, which take the numbers
// its inherited sockets had. Releasing the inherited socket objects afterwards must leave those files open.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "prelix10/platform/BroadcastSocket.hpp"
#include "prelix10/platform/TcpConnection.hpp"
#include "support/ChildProcess.hpp"
#include "support/QuietThreads.hpp"

using namespace Prelix10;
using namespace std::chrono_literals;

namespace {

// Forks, runs body in the child and gives its exit status; -1 when it did not end within the bound (it is
// killed then).
int runInChild(const std::function<int()>& body) {
    Testing::waitUntilOtherThreadsWait(2s);
    // Forked from a threaded process: the child ends with _exit, without the exit handlers.
    const auto end = Testing::runInChild(body, 30s, false);
    if (!end.forked) return -2;
    return end.exited ? end.status : -1;
}

struct OwnFile {
    int fd;
    dev_t device;
    ino_t inode;
};

// As a daemon does: every descriptor from 3 on closed, then files of its own opened until they cover the
// given numbers. Empty when that fails.
std::vector<OwnFile> daemonise(int highestInherited) {
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        for (int fd = 3; fd <= highestInherited; ++fd) ::close(fd);
    }
    std::vector<OwnFile> files;
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        struct stat info {};
        ::fstat(fd, &info);
        files.push_back({fd, info.st_dev, info.st_ino});
        if (fd >= highestInherited) return files;
    }
}

int highestOpenDescriptor() {
    int highest = -1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
    return highest;
}

bool allStillOpen(const std::vector<OwnFile>& files) {
    for (const auto& file : files) {
        struct stat info {};
        if (::fstat(file.fd, &info) != 0 || info.st_dev != file.device || info.st_ino != file.inode)
            return false;
    }
    return true;
}

// A listening TCP socket on loopback, and the port it has.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
};

}  // namespace

TEST(DaemonisedChild, ReleasingInheritedSocketsLeavesItsOwnFilesOpen) {
    Listener listener;
    ASSERT_NE(listener.port, 0);
    struct Case {
        const char* name;
        // Makes the socket in the parent; gives its descriptor and the release the child runs.
        std::function<int(std::function<void()>&)> make;
    };
    auto tcp = std::make_shared<TcpConnection>();
    auto udp = std::make_shared<UdpConnection>();
    auto broadcast = std::make_shared<BroadcastSocket>();
    const Case cases[] = {
        {"tcp connection",
         [&](std::function<void()>& release) {
             if (tcp->connect("127.0.0.1", listener.port, 5000ms) != 0) return -1;
             // Received on the reactor's thread, as a port does.
             tcp->startReceiving([](std::span<const std::uint8_t>) {}, [](SocketStreamEnd, int) {});
             release = [&] { tcp.reset(); };
             return 0;
         }},
        {"udp connection",
         [&](std::function<void()>& release) {
             if (udp->open("127.0.0.1", 0, "127.0.0.1", listener.port) != 0) return -1;
             release = [&] { udp->cancel(); };
             return 0;
         }},
        {"broadcast socket",
         [&](std::function<void()>& release) {
             if (broadcast->open("127.0.0.1", 0) != 0) return -1;
             release = [&] { broadcast->close(); };
             return 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::function<void()> release;
        ASSERT_EQ(c.make(release), 0);
        // The child's own files cover every inherited number.
        const int highest = highestOpenDescriptor();
        ASSERT_GE(highest, 3);
        const int status = runInChild([&] {
            const auto files = daemonise(highest);
            if (files.empty()) return 2;
            release();
            return allStillOpen(files) ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << (status == 1 ? "a file of the child's own was closed" : "");
    }
}
