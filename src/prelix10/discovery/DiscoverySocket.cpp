/*
 * Wraps a broadcast-capable UDP socket for printer discovery. Each open binds the local address,
 * makes the descriptor non-blocking and records a target range (or none), and send walks that
 * range one address at a time. Each receive reads one datagram of at most 1024 bytes along with
 * its sender. Two process-wide switches let tests force opens to fail with an errno and receives
 * to throw.
 */
#include "prelix10/discovery/DiscoverySocket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace Prelix10 {

namespace {

// The datagrams a discovery reply is read into are cut to this size.
constexpr std::size_t kDatagramSize = 1024;

std::atomic<int> injectedOpenFailure{0};
std::atomic<bool> injectedReceiveFailure{false};

}  // namespace

std::optional<std::uint32_t> DiscoverySocket::parseAddress(const std::string& text) {
    in_addr addr{};
    if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
    return ntohl(addr.s_addr);
}

int DiscoverySocket::open(const std::string& localAddress, const std::string& targetAddress,
                          std::uint16_t targetPort) {
    const auto target = parseAddress(targetAddress);
    if (!target) {
        // A bad target still closes any earlier socket, like the other opens, which all start by
        // closing.
        close();
        return EINVAL;
    }
    return open(localAddress, *target, *target, targetPort);
}

int DiscoverySocket::open(const std::string& localAddress, std::uint32_t firstTarget,
                          std::uint32_t lastTarget, std::uint16_t targetPort) {
    close();
    if (lastTarget < firstTarget || lastTarget - firstTarget >= kMaxTargets) return EINVAL;
    // This open closes the socket and zeroes the targets, so the range is stored only after it
    // succeeds.
    if (const int error = open(localAddress, targetPort); error != 0) return error;
    target_ = firstTarget;
    lastTarget_ = lastTarget;
    return 0;
}

int DiscoverySocket::open(const std::string& localAddress, std::uint16_t targetPort) {
    close();
    if (const int injected = injectedOpenFailure.load(); injected != 0) return injected;
    if (!parseAddress(localAddress)) return EINVAL;
    if (const int error = socket_.open(localAddress, 0); error != 0) return error;
    // Sends must not block the loop either: a full send buffer fails the send, and the socket is made anew.
    const int fd = socket_.descriptor();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        const int error = errno;
        socket_.close();
        return error;
    }
    // A range of 0..0 marks a socket with no targets of its own; its callers give each send their
    // own range.
    target_ = 0;
    lastTarget_ = 0;
    targetPort_ = targetPort;
    return 0;
}

bool DiscoverySocket::send(const ByteBlock& bytes) {
    return send(bytes, target_, lastTarget_);
}

bool DiscoverySocket::send(const ByteBlock& bytes, std::uint32_t firstTarget, std::uint32_t lastTarget) {
    if (!socket_.isOpen() || lastTarget < firstTarget) return false;
    bool whole = true;
    for (std::uint32_t address = firstTarget;; ++address) {
        in_addr addr{};
        addr.s_addr = htonl(address);
        char text[INET_ADDRSTRLEN] = {};
        const bool named = ::inet_ntop(AF_INET, &addr, text, sizeof text) != nullptr;
        const long n = named ? socket_.sendTo(std::span<const std::uint8_t>(bytes), text, targetPort_) : -1;
        // Every address is still tried after a failure; the result only records whether all sends
        // went out whole.
        whole = whole && n == static_cast<long>(bytes.size());
        if (address == lastTarget) break;
    }
    return whole;
}

std::optional<ReceivedDatagram> DiscoverySocket::receive() {
    if (injectedReceiveFailure.load()) throw std::runtime_error("receive failure injected for a test");
    ReceivedDatagram datagram;
    datagram.bytes = socket_.receiveFrom(kDatagramSize, datagram.sourceAddress, datagram.sourcePort);
    if (datagram.bytes.empty()) return std::nullopt;
    return datagram;
}

void DiscoverySocket::failOpensWith(int error) {
    injectedOpenFailure.store(error);
}

void DiscoverySocket::failReceivesForTesting(bool fail) {
    injectedReceiveFailure.store(fail);
}

bool DiscoverySocket::waitAnyReadable(const std::vector<const DiscoverySocket*>& sockets,
                                      std::chrono::milliseconds maxWait) {
    std::vector<const BroadcastSocket*> raw;
    raw.reserve(sockets.size());
    for (const DiscoverySocket* socket : sockets) raw.push_back(socket ? &socket->socket_ : nullptr);
    return BroadcastSocket::waitAnyReadable(raw, maxWait);
}

void DiscoverySocket::close() {
    socket_.close();
}

}  // namespace Prelix10
