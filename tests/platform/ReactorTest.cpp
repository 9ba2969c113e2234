#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/platform/Reactor.hpp"
#include "prelix10/platform/Semaphore.hpp"
#include "prelix10/platform/TcpConnection.hpp"
#include "support/QuietThreads.hpp"
#include "support/ThreadCount.hpp"
#include "support/ThreadSanitizer.hpp"

using namespace Prelix10;
using namespace std::chrono_literals;

namespace {

// Waits (bounded) until the process has at most `limit` threads; the count it saw last.
int settleThreads(int limit) {
    int count = Testing::threadsOfThisProcess();
    for (int i = 0; i < 200 && count > limit; ++i) {
        std::this_thread::sleep_for(10ms);
        count = Testing::threadsOfThisProcess();
    }
    return count;
}

// A loopback listener with an ephemeral port and a large backlog.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(fd, 64);
        socklen_t len = sizeof(a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// A connection and the bytes it received.
struct Receiving {
    TcpConnection connection;
    int peer = -1;
    std::mutex mutex;
    std::vector<std::uint8_t> bytes;
    Semaphore arrived;
    ~Receiving() {
        if (peer >= 0) ::close(peer);
    }
    void start() {
        ASSERT_EQ(connection.startReceiving(
                      [this](std::span<const std::uint8_t> chunk) {
                          std::lock_guard lock(mutex);
                          bytes.insert(bytes.end(), chunk.begin(), chunk.end());
                          arrived.signal();
                      },
                      nullptr),
                  0);
    }
};

}  // namespace

TEST(ReactorTest, ManyConnectionsShareOneReceiveThreadAndNoneIsLeftWhenTheyClose) {
    constexpr int kConnections = 24;
    Listener listener;
    Testing::startSanitizerThreads();
    const int before = settleThreads(1 + Testing::sanitizerThreads());
    {
        std::vector<std::unique_ptr<Receiving>> all;
        for (int i = 0; i < kConnections; ++i) {
            auto r = std::make_unique<Receiving>();
            ASSERT_EQ(r->connection.connect("127.0.0.1", listener.port, 1000ms), 0);
            r->peer = ::accept(listener.fd, nullptr, nullptr);
            ASSERT_GE(r->peer, 0);
            r->start();
            all.push_back(std::move(r));
        }
        EXPECT_EQ(Reactor::shared().registrationCount(), static_cast<std::size_t>(kConnections));
        // Every peer's bytes reach its own connection, and only those.
        for (int i = 0; i < kConnections; ++i) {
            const std::uint8_t mark[] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(0xA0 + i)};
            ASSERT_EQ(::send(all[i]->peer, mark, sizeof(mark), 0), 2);
        }
        for (int i = 0; i < kConnections; ++i) {
            auto& r = *all[i];
            for (int wait = 0; wait < 2; ++wait) {
                {
                    std::lock_guard lock(r.mutex);
                    if (r.bytes.size() >= 2) break;
                }
                r.arrived.waitFor(2000ms);
            }
            std::lock_guard lock(r.mutex);
            EXPECT_EQ(r.bytes, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(i),
                                                          static_cast<std::uint8_t>(0xA0 + i)}))
                << i;
        }
        // One reactor thread serves them all (a thread each before).
        EXPECT_LE(Testing::threadsOfThisProcess(), before + 1);
    }
    EXPECT_EQ(Reactor::shared().registrationCount(), 0u);
    EXPECT_FALSE(Reactor::shared().hasThread());
    EXPECT_LE(settleThreads(before), before);
}

// A ready handler that fails is no longer served, and its registrant is told with the error: the library's
// error as it was thrown, anything else as "Unknown Error."; a removal waits until the registrant was told,
// and the reactor goes on serving the others. (The registration was dropped silently, while its registrant
// still counted on it.)
TEST(ReactorTest, AHandlerThatFailsIsNoLongerServedAndItsRegistrantIsTold) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        Prelix10ErrorKind kind;
        std::string message;
    };
    const Case cases[] = {
        {"the library's error",
         [] { throw Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::writeFailed); },
         Prelix10ErrorKind::communication, ErrorMessages::description(Prelix10ErrorMessage::writeFailed)},
        {"another exception", [] { throw std::runtime_error("not the library's"); },
         Prelix10ErrorKind::unknown, "Unknown Error."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Readable until closed: a handler still served would be called again and again.
        const int failing = ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
        const int other = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ASSERT_GE(failing, 0);
        ASSERT_GE(other, 0);
        auto calls = std::make_shared<std::atomic<int>>(0);
        std::mutex mutex;
        std::optional<Prelix10Error> told;
        Semaphore toldOnce;
        const auto registration = Reactor::shared().add(
            failing,
            [calls, fail = each.fail] {
                ++*calls;
                fail();
                return true;
            },
            [&](const Prelix10Error& error) {
                {
                    std::lock_guard lock(mutex);
                    told = error;
                }
                toldOnce.signal();
            });
        ASSERT_NE(registration, 0u);
        ASSERT_TRUE(toldOnce.waitFor(5000ms));
        // Waits for the registrant's callback to return, and does nothing more.
        Reactor::shared().remove(registration);
        Semaphore served;
        const auto next = Reactor::shared().add(other, [other, &served] {
            std::uint64_t count = 0;
            (void)::read(other, &count, sizeof count);
            served.signal();
            return true;
        });
        ASSERT_NE(next, 0u);
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(other, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        EXPECT_TRUE(served.waitFor(5000ms));
        Reactor::shared().remove(next);
        EXPECT_EQ(calls->load(), 1);
        std::lock_guard lock(mutex);
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->kind(), each.kind);
        EXPECT_EQ(told->message(), each.message);
        ::close(failing);
        ::close(other);
    }
}

TEST(ReactorTest, CancelWaitsForACallbackUnderWayAndNoneFollows) {
    Listener listener;
    Receiving r;
    ASSERT_EQ(r.connection.connect("127.0.0.1", listener.port, 1000ms), 0);
    r.peer = ::accept(listener.fd, nullptr, nullptr);
    Semaphore entered;
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    ASSERT_EQ(r.connection.startReceiving(
                  [&](std::span<const std::uint8_t>) {
                      if (calls.fetch_add(1) == 0) {
                          entered.signal();
                          std::this_thread::sleep_for(200ms);
                          finished = true;
                      }
                  },
                  nullptr, 1),
              0);
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    ASSERT_EQ(::send(r.peer, bytes, sizeof(bytes), 0), 4);
    ASSERT_TRUE(entered.waitFor(2000ms));
    r.connection.cancel();
    EXPECT_TRUE(finished.load());
    const int seen = calls.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), seen);
    EXPECT_EQ(seen, 1);
}

// A callback may end its own connection, by cancel or by destroying it, and the peer's end may come in
// the same pass; the reactor goes on serving the others.
TEST(ReactorTest, ACallbackMayDestroyItsOwnConnection) {
    Listener listener;
    auto doomed = std::make_unique<TcpConnection>();
    ASSERT_EQ(doomed->connect("127.0.0.1", listener.port, 1000ms), 0);
    const int doomedPeer = ::accept(listener.fd, nullptr, nullptr);
    Semaphore destroyed;
    ASSERT_EQ(doomed->startReceiving(
                  [&](std::span<const std::uint8_t>) {
                      doomed.reset();
                      destroyed.signal();
                  },
                  nullptr),
              0);
    Receiving other;
    ASSERT_EQ(other.connection.connect("127.0.0.1", listener.port, 1000ms), 0);
    other.peer = ::accept(listener.fd, nullptr, nullptr);
    other.start();

    const std::uint8_t x = 0x42;
    ASSERT_EQ(::send(doomedPeer, &x, 1, 0), 1);
    ::close(doomedPeer);
    ASSERT_TRUE(destroyed.waitFor(2000ms));
    ASSERT_EQ(::send(other.peer, &x, 1, 0), 1);
    ASSERT_TRUE(other.arrived.waitFor(2000ms));
    EXPECT_EQ(Reactor::shared().registrationCount(), 1u);
}

// A forked child has nothing registered and no reactor thread of the parent's to wait for; it can receive
// on connections of its own and exits at once. Under ThreadSanitizer the child may start no thread, so there
// it connects but does not receive, which needs a reactor thread of its own.
TEST(ReactorTest, AForkedChildStartsAfreshWhileTheParentsConnectionsStayServed) {
    Listener listener;
    Receiving parent;
    ASSERT_EQ(parent.connection.connect("127.0.0.1", listener.port, 1000ms), 0);
    parent.peer = ::accept(listener.fd, nullptr, nullptr);
    parent.start();
    ASSERT_TRUE(Reactor::shared().hasThread());
    const std::uint8_t first = 1;
    ASSERT_EQ(::send(parent.peer, &first, 1, 0), 1);
    ASSERT_TRUE(parent.arrived.waitFor(2000ms));
    ASSERT_TRUE(Testing::waitUntilOtherThreadsWait());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A child that hangs is ended by the alarm and fails the test instead of holding it.
        ::alarm(20);
        int code = 0;
        if (Reactor::shared().registrationCount() != 0 || Reactor::shared().hasThread()) code = 2;
        {
            Listener own;
            TcpConnection connection;
            Semaphore got;
            if (code == 0 && connection.connect("127.0.0.1", own.port, 1000ms) != 0) code = 3;
            const int peer = code == 0 ? ::accept(own.fd, nullptr, nullptr) : -1;
            if (code == 0 && peer < 0) code = 3;
            const bool receive = code == 0 && !Testing::underThreadSanitizer();
            if (receive &&
                connection.startReceiving([&](std::span<const std::uint8_t>) { got.signal(); }, nullptr) != 0)
                code = 4;
            const std::uint8_t x = 7;
            if (receive && code == 0 && (::send(peer, &x, 1, 0) != 1 || !got.waitFor(2000ms))) code = 5;
            connection.cancel();
            if (peer >= 0) ::close(peer);
            if (code == 0 && Reactor::shared().hasThread()) code = 6;
        }
        ::_exit(code);
    }
    if (Testing::underThreadSanitizer())
        Testing::skipUnderThreadSanitizer(
            "receiving in the forked child (its empty reactor and a connect are checked)");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::uint8_t x = 9;
    ASSERT_EQ(::send(parent.peer, &x, 1, 0), 1);
    EXPECT_TRUE(parent.arrived.waitFor(2000ms));
}
