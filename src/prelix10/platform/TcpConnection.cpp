/*
 * Implements a TCP stream and a connected UDP socket over nonblocking descriptors. Receiving is
 * handed to the shared Reactor, whose handler captures the shared receive state or cancel flag and
 * the descriptor number, not the object, so a callback may destroy the connection. Sending runs on
 * the caller's thread: a nonblocking send retried with poll until a deadline. Each object records
 * the process that made its socket; in a forked child, cancel only closes the number, and only
 * while fstat still finds the same file. cancel removes the reactor registration before closing
 * the descriptor.
 */
#include "prelix10/platform/TcpConnection.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/platform/Reactor.hpp"

namespace Prelix10 {

namespace {

using Clock = std::chrono::steady_clock;

// Large enough for any UDP payload, whose length field is 16 bits, so one recv never truncates a
// datagram.
constexpr std::size_t kLargestDatagram = 65536;

// Runs a receive callback; nothing it throws reaches the reactor, except a thread's forced unwinding.
template <typename Call>
void deliver(Call&& call) {
    try {
        call();
    } catch (...) {
        if (isForcedUnwind()) throw;
    }
}

// False for any text inet_pton rejects (a host name, an IPv6 address); no name lookup is done.
bool makeAddress(const std::string& text, std::uint16_t port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return inet_pton(AF_INET, text.c_str(), &out.sin_addr) == 1;
}

// Example: 1.2 ms left gives 2; a passed deadline gives 0, so poll returns at once; the cap keeps
// the value within the int that poll takes.
int remainingMs(Clock::time_point deadline) {
    // Rounded up, so that a wait never ends before its deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return 0;
    if (left > 1'000'000'000) return 1'000'000'000;
    return static_cast<int>(left);
}

// result.sent counts the bytes accepted even when an error or timeout ends the call, so the caller
// sees partial progress. MSG_NOSIGNAL makes a closed peer give EPIPE instead of SIGPIPE.
SocketSendResult sendAll(int fd, std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                         SocketSendProgress* progress = nullptr) {
    SocketSendResult result;
    // Bytes accepted once the socket had no room: the peer took some of what was queued.
    bool waited = false;
    if (fd < 0) {
        result.error = ENOTCONN;
        return result;
    }
    const auto deadline = Deadline::after(timeout);
    while (result.sent < bytes.size()) {
        ssize_t n =
            ::send(fd, bytes.data() + result.sent, bytes.size() - result.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            result.sent += static_cast<std::size_t>(n);
            // Set only on the first successful send after a wait, in steady-clock ticks.
            if (waited && progress) progress->tookAfterWait.store(Clock::now().time_since_epoch().count());
            waited = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result.error = errno;
            return result;
        }
        // The deadline is checked only once a send found no room, so a zero timeout still sends
        // whatever fits at once.
        int wait = remainingMs(deadline);
        if (wait <= 0) {
            result.error = ETIMEDOUT;
            return result;
        }
        pollfd p{fd, POLLOUT, 0};
        waited = true;
        if (progress) progress->backlogged.store(true);
        int r = ::poll(&p, 1, wait);
        // An interrupted or timed-out poll goes back to send, which then either makes progress or
        // finds no time left and returns ETIMEDOUT.
        if (r < 0 && errno != EINTR) {
            result.error = errno;
            return result;
        }
        // Error or hangup without writability: the socket's pending error is reported, EPIPE when
        // none is recorded.
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) {
            int err = 0;
            socklen_t len = sizeof(err);
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            result.error = err ? err : EPIPE;
            return result;
        }
    }
    return result;
}

}  // namespace

// cancel waits for a receive callback under way on the reactor, so none runs once destruction has
// begun, unless the destruction comes from that callback.
TcpConnection::~TcpConnection() {
    cancel();
}

int TcpConnection::connect(const std::string& ipv4Address, std::uint16_t port,
                           std::chrono::milliseconds timeout) {
    // The lock is held for the whole connect, poll included, so another connect or cancel waits
    // for it to finish.
    std::lock_guard lock(mutex_);
    if (fd_.load() >= 0) return EISCONN;
    sockaddr_in address;
    if (!makeAddress(ipv4Address, port, address)) return EINVAL;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    const auto deadline = Deadline::after(timeout);
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    int error = 0;
    if (result < 0) {
        error = errno;
        // A nonblocking connect completes when the socket turns writable; SO_ERROR then holds 0 or
        // the failure, such as ECONNREFUSED. Any failure closes the socket.
        if (error == EINPROGRESS) {
            error = 0;
            for (;;) {
                pollfd p{fd, POLLOUT, 0};
                int r = ::poll(&p, 1, remainingMs(deadline));
                // An interrupted poll retries with the time left recomputed from the same
                // deadline.
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) {
                    error = errno;
                } else if (r == 0) {
                    error = ETIMEDOUT;
                } else {
                    socklen_t len = sizeof(error);
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
                }
                break;
            }
        }
    }
    if (error != 0) {
        ::close(fd);
        return error;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // Reset because an object that was cancelled (fd_ back at -1) may connect again.
    state_->cancelled.store(false);
    state_->ended.store(false);
    identity_ = SocketIdentity::of(fd);
    connectedIn_.store(::getpid());
    // The descriptor is published last, after the flags, identity and owning process are set.
    fd_.store(fd);
    return 0;
}

int TcpConnection::startReceiving(ReceiveHandler onData, EndHandler onEnd, std::size_t chunkSize) {
    // The receive lock before the connection's own: a receive callback, which runs under the receive lock,
    // may destroy the connection and so take the other.
    // A copy inherited from the process that connected is only ever released here.
    if (fd_.load() >= 0 && connectedIn_.load() != ::getpid()) return EBADF;
    std::unique_lock receiving(state_->receiving);
    std::lock_guard lock(mutex_);
    const int fd = fd_.load();
    if (fd < 0) return ENOTCONN;
    if (registration_ != 0) return EALREADY;
    // A chunk size of 0 becomes 1, so each recv has room for a byte.
    if (chunkSize == 0) chunkSize = 1;
    state_->onData = std::move(onData);
    state_->chunkSize = chunkSize;
    receiving.unlock();
    // Captures only what outlives this object: a callback may destroy the connection.
    auto handler = [state = state_, fd, buffer = std::vector<std::uint8_t>(chunkSize),
                    onEnd = std::move(onEnd)]() mutable {
        ssize_t n;
        int error = 0;
        {
            std::lock_guard receiving(state->receiving);
            // Returning false ends the registration; cancel removes it anyway.
            if (state->cancelled.load()) return false;
            n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            // One recv of at most chunkSize bytes per call: with level triggering, bytes left in
            // the socket bring the handler back after the other ready descriptors. onData runs
            // under the receive lock, so it never overlaps receiveAvailable.
            if (n > 0) {
                deliver([&] {
                    if (state->onData)
                        state->onData(
                            std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
                });
                return true;
            }
            if (n < 0) error = errno;
        }
        // Readiness that yields nothing, or an interrupted recv, keeps the descriptor watched.
        if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)) return true;
        if (state->cancelled.load()) return false;
        // n of 0 is an orderly close by the peer (closedByPeer, error 0); a failed recv gives
        // failed with its errno. onEnd runs outside the receive lock and once, as returning false
        // stops the watching.
        state->ended.store(true);
        deliver([&] {
            if (onEnd) onEnd(n == 0 ? SocketStreamEnd::closedByPeer : SocketStreamEnd::failed, error);
        });
        return false;
    };
    registration_ = Reactor::shared().add(fd, std::move(handler));
    // On failure registration_ stays 0, so startReceiving may be tried again; EAGAIN stands in
    // when add left errno at 0.
    return registration_ != 0 ? 0 : (errno != 0 ? errno : EAGAIN);
}

SocketSendResult TcpConnection::send(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                                     SocketSendProgress* progress) {
    // No lock: fd_ is read once, and -1 after cancel gives ENOTCONN.
    return sendAll(fd_.load(), bytes, timeout, progress);
}

long TcpConnection::queuedToSend(int fd) {
    int queued = 0;
    // Bytes still in the socket's send queue; -1 when there is no descriptor or the ioctl fails.
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0) return -1;
    return queued;
}

// Reads on the caller's thread what the socket already holds, up to limit, handing it to the same
// onData under the receive lock. Example: limit 10000, chunk 4096 gives a 4096-byte buffer and
// reads of 4096, 4096 and 1808. Returns 0 before startReceiving, after cancel or after the end.
std::size_t TcpConnection::receiveAvailable(std::size_t limit) {
    const int fd = fd_.load();
    if (fd < 0 || limit == 0) return 0;
    std::lock_guard receiving(state_->receiving);
    if (!state_->onData || state_->cancelled.load() || state_->ended.load()) return 0;
    std::vector<std::uint8_t> buffer(std::min(limit, state_->chunkSize));
    std::size_t handed = 0;
    while (handed < limit) {
        const ssize_t n = ::recv(fd, buffer.data(), std::min(buffer.size(), limit - handed), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // Nothing more now, or the stream's end, which the reactor sees and reports in its turn.
        if (n <= 0) break;
        handed += static_cast<std::size_t>(n);
        deliver([&] {
            state_->onData(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        });
    }
    return handed;
}

// The registration is taken under mutex_ but removed with mutex_ released, so a handler call that
// remove waits for can still reach this object's locked methods. The descriptor is closed only
// after removal, so the reactor never reads a closed or reused number.
void TcpConnection::cancel() {
    if (fd_.load() >= 0 && connectedIn_.load() != ::getpid()) {
        releaseInheritedCopy();
        return;
    }
    std::uint64_t registration;
    {
        std::lock_guard lock(mutex_);
        state_->cancelled.store(true);
        registration = std::exchange(registration_, 0);
    }
    // Waits for a receive call under way on the reactor (unless this is it); none starts afterwards.
    if (registration != 0) Reactor::shared().remove(registration);
    std::lock_guard lock(mutex_);
    // The exchange makes a second cancel, such as the destructor's after an explicit one, find -1
    // and do nothing.
    const int fd = fd_.exchange(-1);
    if (fd >= 0) {
        // A shutdown acts on the connection, which a forked child shares with its parent: only the process
        // that connected ends it.
        if (connectedIn_.load() == ::getpid()) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        } else {
            identity_.closeIfSame(fd);
        }
    }
}

void TcpConnection::releaseIfInherited() noexcept {
    if (fd_.load() >= 0 && connectedIn_.load() != ::getpid()) releaseInheritedCopy();
}

// closeIfSame compares the device and inode taken at connect with those the number refers to now;
// a number closed and reopened for another file is left alone.
void TcpConnection::releaseInheritedCopy() {
    // The receiving, if any, was the other process's: this process's reactor never watched the descriptor.
    // Neither lock is taken, as a thread of the other process may have held one when this process forked.
    state_->cancelled.store(true);
    const int fd = fd_.exchange(-1);
    if (fd >= 0) identity_.closeIfSame(fd);
}

UdpConnection::~UdpConnection() {
    cancel();
}

// Binding then connecting means recv gets only the remote's datagrams and send needs no address. A
// local port of 0 lets the system choose one, which localPort reports.
int UdpConnection::open(const std::string& localAddress, std::uint16_t localPort,
                        const std::string& remoteAddress, std::uint16_t remotePort) {
    std::lock_guard lock(mutex_);
    if (fd_.load() >= 0) return EISCONN;
    sockaddr_in local, remote;
    if (!makeAddress(localAddress, localPort, local) || !makeAddress(remoteAddress, remotePort, remote))
        return EINVAL;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) < 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) < 0) {
        int error = errno;
        ::close(fd);
        return error;
    }
    cancelled_->store(false);
    identity_ = SocketIdentity::of(fd);
    openedIn_.store(::getpid());
    fd_.store(fd);
    return 0;
}

int UdpConnection::startReceiving(ReceiveHandler onDatagram) {
    if (fd_.load() >= 0 && openedIn_.load() != ::getpid()) return EBADF;
    std::lock_guard lock(mutex_);
    const int fd = fd_.load();
    if (fd < 0) return ENOTCONN;
    if (registration_ != 0) return EALREADY;
    // One 65536-byte buffer per registration, reused for every datagram.
    auto handler = [cancelled = cancelled_, fd, buffer = std::vector<std::uint8_t>(kLargestDatagram),
                    onDatagram = std::move(onDatagram)]() mutable {
        if (cancelled->load()) return false;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        // An error on a datagram socket (a refusal reported by ICMP) concerns one datagram, not the socket.
        if (n < 0) return true;
        deliver([&] {
            if (onDatagram)
                onDatagram(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        });
        return true;
    };
    registration_ = Reactor::shared().add(fd, std::move(handler));
    return registration_ != 0 ? 0 : (errno != 0 ? errno : EAGAIN);
}

// A datagram socket takes a whole datagram in one send or none of it, so the loop repeats only to
// wait for room; one that is too large fails with EMSGSIZE.
SocketSendResult UdpConnection::send(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
    return sendAll(fd_.load(), bytes, timeout);
}

void UdpConnection::releaseIfInherited() noexcept {
    // Goes through cancel, whose first branch handles the inherited copy without locks or the
    // reactor.
    if (fd_.load() >= 0 && openedIn_.load() != ::getpid()) cancel();
}

void UdpConnection::cancel() {
    if (fd_.load() >= 0 && openedIn_.load() != ::getpid()) {
        // A copy inherited from the process that opened it: no lock, no reactor of this process involved.
        cancelled_->store(true);
        const int fd = fd_.exchange(-1);
        if (fd >= 0) identity_.closeIfSame(fd);
        return;
    }
    std::uint64_t registration;
    {
        std::lock_guard lock(mutex_);
        cancelled_->store(true);
        registration = std::exchange(registration_, 0);
    }
    if (registration != 0) Reactor::shared().remove(registration);
    std::lock_guard lock(mutex_);
    const int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

// 0 when no socket is open or getsockname fails.
std::uint16_t UdpConnection::localPort() const {
    int fd = fd_.load();
    if (fd < 0) return 0;
    sockaddr_in address{};
    socklen_t len = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) < 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace Prelix10
