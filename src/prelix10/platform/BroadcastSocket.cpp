/*
 * Wraps one non-blocking IPv4 UDP socket for broadcast use: open binds a local address and port
 * and enables broadcast, receive and sendTo move one datagram per call without waiting, and the
 * wait calls poll with a clamped timeout. The descriptor sits in an atomic, so close takes it
 * exactly once. The process id recorded at open lets close tell a forked child from the opener;
 * the child hands the descriptor to the recorded identity's closeIfSame instead of shutting the
 * socket down.
 */
#include "prelix10/platform/BroadcastSocket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Prelix10 {

namespace {

constexpr int kReceiveBufferBytes = 1024 * 1024;

bool makeAddress(const std::string& text, std::uint16_t port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, text.c_str(), &out.sin_addr) == 1;
}

}  // namespace

int BroadcastSocket::open(const std::string& localAddress, std::uint16_t localPort) {
    // Every failure returns an errno value and success returns 0, so opening twice reports
    // EISCONN.
    if (isOpen()) return EISCONN;
    sockaddr_in local;
    if (!makeAddress(localAddress, localPort, local)) return EINVAL;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return errno;
    // errno is captured before close can overwrite it, so the caller sees the error of the failed
    // bind or setsockopt.
    auto fail = [fd] {
        const int error = errno;
        ::close(fd);
        return error;
    };
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) < 0) return fail();
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) < 0) return fail();
    // Room for a burst of replies while the reader is busy; the kernel caps it at its own limit.
    const int receiveBuffer = kReceiveBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    identity_ = SocketIdentity::of(fd);
    openedIn_.store(::getpid());
    // The descriptor is stored last, after the identity and owning pid it is checked against.
    fd_.store(fd);
    return 0;
}

std::uint16_t BroadcastSocket::localPort() const {
    const int fd = descriptor();
    // Gives 0 when closed or on failure; after opening on port 0 it reports the port the kernel
    // chose.
    if (fd < 0) return 0;
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) return 0;
    return ntohs(address.sin_port);
}

std::vector<std::uint8_t> BroadcastSocket::receive(std::size_t maxSize) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    return receiveFrom(maxSize, address, port);
}

std::vector<std::uint8_t> BroadcastSocket::receiveFrom(std::size_t maxSize, std::uint32_t& sourceAddress,
                                                       std::uint16_t& sourcePort) {
    sourceAddress = 0;
    sourcePort = 0;
    const int fd = descriptor();
    // A closed socket or a zero maxSize gives the same empty result as no datagram waiting.
    if (fd < 0 || maxSize == 0) return {};
    std::vector<std::uint8_t> buffer(maxSize);
    sockaddr_in from{};
    ssize_t n;
    // MSG_DONTWAIT returns at once; only EINTR retries, and fromLength is reset on each pass.
    do {
        socklen_t fromLength = sizeof(from);
        n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                       &fromLength);
    } while (n < 0 && errno == EINTR);
    // A datagram longer than maxSize arrives cut to maxSize.
    if (n <= 0) return {};
    buffer.resize(static_cast<std::size_t>(n));
    sourceAddress = ntohl(from.sin_addr.s_addr);
    sourcePort = ntohs(from.sin_port);
    return buffer;
}

bool BroadcastSocket::waitReadable(std::chrono::milliseconds maxWait) const {
    const int fd = descriptor();
    if (fd < 0) return false;
    // Negative waits become a single check, and huge ones are capped so the int cast cannot
    // overflow.
    const auto wait = std::clamp<std::int64_t>(maxWait.count(), 0, 1'000'000'000);
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(wait));
    return r > 0 && (p.revents & POLLIN) != 0;
}

bool BroadcastSocket::waitAnyReadable(std::span<const BroadcastSocket* const> sockets,
                                      std::chrono::milliseconds maxWait) {
    std::vector<pollfd> waits;
    waits.reserve(sockets.size());
    for (const BroadcastSocket* socket : sockets) {
        const int fd = socket ? socket->descriptor() : -1;
        if (fd >= 0) waits.push_back(pollfd{fd, POLLIN, 0});
    }
    const auto wait = static_cast<int>(std::clamp<std::int64_t>(maxWait.count(), 0, 1'000'000'000));
    // Without a socket poll still waits out the time, as a sleep.
    const int r = ::poll(waits.data(), waits.size(), wait);
    // A timeout and a poll error both give false.
    if (r <= 0) return false;
    for (const auto& p : waits)
        if (p.revents & POLLIN) return true;
    return false;
}

long BroadcastSocket::sendTo(std::span<const std::uint8_t> bytes, const std::string& address,
                             std::uint16_t port) {
    const int fd = descriptor();
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    sockaddr_in remote;
    if (!makeAddress(address, port, remote)) {
        errno = EINVAL;
        return -1;
    }
    ssize_t n;
    do {
        n = ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&remote),
                     sizeof(remote));
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

void BroadcastSocket::close() {
    // The exchange makes a repeated or concurrent close a no-op.
    const int fd = fd_.exchange(-1);
    if (fd < 0) return;
    if (openedIn_.load() == ::getpid()) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    } else {
        identity_.closeIfSame(fd);
    }
}

}  // namespace Prelix10
