#include "virtualprinter/VirtualPrinterServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Prelix10::Testing {

namespace {

bool sendAllBlocking(int fd, const Bytes& bytes, const std::atomic<bool>& stop) {
    std::size_t sent = 0;
    while (sent < bytes.size() && !stop.load()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        return false;
    }
    return sent == bytes.size();
}

Bytes floodBytes() {
    Bytes flood(64 * 1024);
    for (std::size_t i = 0; i < flood.size(); ++i) {
        // Bytes whose header test fails: (b & 0x91) != 0x01.
        static constexpr std::uint8_t kNoise[] = {0x00, 0xFE, 0x80, 0x10, 0x42, 0x3A, 0x20, 0x90};
        flood[i] = kNoise[i % sizeof(kNoise)];
    }
    return flood;
}

// Status blocks whose extension items carry filler bytes (or plain ones), many to a piece so that a flood
// takes few sends.
Bytes statusBlockFlood(VirtualPrinterEngine& engine, bool plain) {
    const VirtualPrinterConfig config = engine.config();
    const Bytes filler(200, 0x55);
    const Bytes block =
        plain ? encodeStatusBlock(engine.state(), config.statusBlockLength, config.statusVersion)
              : wrapInStatusBlocks(engine.state(), config.statusBlockLength, config.statusVersion, filler);
    Bytes flood;
    for (int i = 0; i < 64; ++i) flood.insert(flood.end(), block.begin(), block.end());
    return flood;
}

// Whether at least `count` status requests (ESC ACK SOH) wait unread on the connection.
bool statusRequestsWaiting(int fd, std::size_t count, std::vector<std::uint8_t>& buffer) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
    if (n <= 0) return false;
    static constexpr std::uint8_t kRequest[] = {0x1B, 0x06, 0x01};
    std::size_t found = 0;
    const auto end = buffer.begin() + n;
    for (auto at = buffer.begin(); found < count;) {
        at = std::search(at, end, std::begin(kRequest), std::end(kRequest));
        if (at == end) break;
        ++found;
        at += sizeof kRequest;
    }
    return found >= count;
}

}  // namespace

VirtualPrinterServer::VirtualPrinterServer(VirtualPrinterEngine& engine, std::uint16_t dataPort,
                                           std::uint16_t statusPort, std::uint32_t address)
    : engine_(engine), address_(address) {
    data_.port = dataPort;
    status_.port = statusPort;
    try {
        reservePort(data_);
        reservePort(status_);
        openListener(data_);
        openListener(status_);
    } catch (...) {
        // The data listener's thread may be running: it must be joined before the exception leaves.
        closeListener(data_);
        for (Listener* listener : {&data_, &status_})
            if (listener->reserve >= 0) ::close(std::exchange(listener->reserve, -1));
        throw;
    }
    dataPort_ = data_.port;
    statusPort_ = status_.port;
}

VirtualPrinterServer::~VirtualPrinterServer() {
    stop();
}

namespace {

std::runtime_error listenerFailure(const char* what, std::uint16_t port, PrinterChannel channel, int error) {
    return std::runtime_error(std::string("cannot ") + what + " on a loopback address, port " +
                              std::to_string(port) + " (" +
                              (channel == PrinterChannel::data ? "data" : "status") +
                              "): " + std::strerror(error) + " (errno " + std::to_string(error) + ")");
}

}  // namespace

// The kernel picks the number of a bind to port 0, or of a host's end of a connection, only among numbers no
// socket holds: held by a socket that never listens, the number stays this server's while its listener is
// closed. Such a socket takes no connection, so connects are refused meanwhile. The listener binds beside it
// (both reuse the address, and the reserve never listens).
void VirtualPrinterServer::reservePort(Listener& listener) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw listenerFailure("open a socket", listener.port, listener.channel, errno);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port);
    address.sin_addr.s_addr = htonl(address_);
    socklen_t len = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) < 0) {
        const int error = errno;
        ::close(fd);
        throw listenerFailure("reserve a port", listener.port, listener.channel, error);
    }
    listener.port = ntohs(address.sin_port);
    listener.reserve = fd;
}

void VirtualPrinterServer::openListener(Listener& listener) {
    auto failure = [&listener](const char* what, int error) {
        return listenerFailure(what, listener.port, listener.channel, error);
    };
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw failure("open a socket", errno);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    // A small receive buffer, inherited by accepted sockets, so that a printer that stops reading fills
    // the window quickly.
    int receiveBuffer = 16 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    // An Ethernet printer's segment size rather than loopback's 64 KiB: the host's send buffer then grows as
    // it would on a LAN (a few hundred KiB), so a job larger than that can be cut off part-way by a printer
    // that stops reading.
    int segment = 1460;
    ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof(segment));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port);
    address.sin_addr.s_addr = htonl(address_);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0 || ::listen(fd, 16) < 0) {
        const int error = errno;
        ::close(fd);
        throw failure("listen", error);
    }
    socklen_t len = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
    listener.port = ntohs(address.sin_port);
    listener.fd.store(fd);
    listener.thread = std::thread([this, &listener] { acceptLoop(listener); });
}

void VirtualPrinterServer::closeListener(Listener& listener) {
    int fd = listener.fd.exchange(-1);
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    if (listener.thread.joinable()) listener.thread.join();
    if (fd >= 0) ::close(fd);
}

void VirtualPrinterServer::acceptLoop(Listener& listener) {
    for (;;) {
        int lfd = listener.fd.load();
        if (lfd < 0 || stopping_.load()) return;
        pollfd p{lfd, POLLIN, 0};
        int r = ::poll(&p, 1, 20);
        if (r <= 0) continue;
        if (listener.fd.load() < 0) return;
        int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd.store(fd);
        std::lock_guard lock(mutex_);
        if (stopping_.load()) {
            ::close(fd);
            return;
        }
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done.load()) {
                if ((*it)->thread.joinable()) (*it)->thread.join();
                int old = (*it)->fd.exchange(-1);
                if (old >= 0) ::close(old);
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        connections_.push_back(connection);
        // Counted once it is listed: a drop that follows the count finds it.
        listener.accepted.fetch_add(1);
        connection->thread =
            std::thread([this, connection, channel = listener.channel] { serve(connection, channel); });
    }
}

void VirtualPrinterServer::serve(std::shared_ptr<Connection> connection, PrinterChannel channel) {
    const int fd = connection->fd.load();
    const ConnectionFaults faults = this->faults(channel);
    auto session = engine_.openSession(channel);
    auto finish = [&] {
        if (connection->reset.load()) {
            // Closed with a zero linger, the socket ends with a reset and no end of stream before it.
            const linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        } else {
            ::shutdown(fd, SHUT_RDWR);
        }
        connection->done.store(true);
    };
    if (faults.acceptThenClose) {
        finish();
        return;
    }
    if (faults.floodOnConnect && !sendAllBlocking(fd, floodBytes(), connection->stop)) {
        finish();
        return;
    }
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::size_t received = 0;
    // The faults' version last seen, and the bytes received by then (where a stallAfterMoreBytes counts
    // from).
    std::uint64_t seenVersion = 0;
    std::size_t receivedAtVersion = 0;
    // The faults' version a hold ended under (a hold set again starts afresh).
    std::optional<std::uint64_t> holdEndedAt;
    Bytes flood;
    std::size_t floodSent = 0;  // position in flood, which repeats; whole blocks go out in order
    while (!connection->stop.load() && !stopping_.load()) {
        // The most this connection may still read before a stall, if one is set.
        const auto allowanceUnder = [&](const ConnectionFaults& faults, std::uint64_t version) {
            if (version != seenVersion) {
                seenVersion = version;
                receivedAtVersion = received;
            }
            std::optional<std::size_t> most;
            if (faults.stallAfterBytes)
                most = *faults.stallAfterBytes > received ? *faults.stallAfterBytes - received : 0;
            if (faults.stallAfterMoreBytes) {
                const std::size_t taken = received - receivedAtVersion;
                const std::size_t more =
                    *faults.stallAfterMoreBytes > taken ? *faults.stallAfterMoreBytes - taken : 0;
                most = most ? std::min(*most, more) : more;
            }
            return most;
        };
        auto [now, version] = versionedFaults(channel);
        std::optional<std::size_t> allowance = allowanceUnder(now, version);
        const bool stalled = allowance && *allowance == 0;
        if (!now.silent) {
            Bytes unsolicited = session->poll();
            if (!unsolicited.empty() && !sendAllBlocking(fd, unsolicited, connection->stop)) break;
        }
        if (now.floodStatusBlocks || now.floodPlainStatusBlocks) {
            if (flood.empty()) flood = statusBlockFlood(engine_, now.floodPlainStatusBlocks);
            bool failed = false;
            for (;;) {
                const ssize_t n = ::send(fd, flood.data() + floodSent, flood.size() - floodSent,
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    floodSent = (floodSent + static_cast<std::size_t>(n)) % flood.size();
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    floodStalls_.fetch_add(1);
                } else {
                    failed = true;
                }
                break;
            }
            if (failed) break;
        }
        if (stalled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const bool flooding = now.floodStatusBlocks || now.floodPlainStatusBlocks;
        pollfd p{fd, static_cast<short>(POLLIN | (flooding ? POLLOUT : 0)), 0};
        int r = ::poll(&p, 1, 5);
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        // The faults are read again under the gate setFaults closes: a read that follows setFaults's
        // return takes the faults it set (a stall set while this pass waited stops it here).
        std::shared_lock gate(readGate_);
        std::tie(now, version) = versionedFaults(channel);
        allowance = allowanceUnder(now, version);
        if (allowance && *allowance == 0) continue;
        if (now.holdUntilStatusRequests && holdEndedAt != version) {
            if (!statusRequestsWaiting(fd, *now.holdUntilStatusRequests, buffer)) {
                gate.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            holdEndedAt = version;
        }
        std::size_t want = buffer.size();
        if (now.slowReadDelay.count() > 0) want = std::max<std::size_t>(1, now.slowReadChunk);
        if (allowance) want = std::min(want, *allowance);
        if (now.closeAfterBytes)
            want = std::min(want, std::max<std::size_t>(1, *now.closeAfterBytes - received));
        ssize_t n = ::recv(fd, buffer.data(), want, MSG_DONTWAIT);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            break;
        }
        received += static_cast<std::size_t>(n);
        const std::size_t markersBefore = engine_.etbMarkerCount();
        Bytes reply =
            session->receive(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        gate.unlock();
        if (!now.silent && !reply.empty() && !sendAllBlocking(fd, reply, connection->stop)) break;
        if (now.closeAfterBytes && received >= *now.closeAfterBytes) break;
        // The printer has taken the job's marker (it prints the job) and the link goes right after; a board
        // whose automatic status is on reports what changed by then (the job counted at once) first.
        if (now.closeAfterEndOfJobMarker && engine_.etbMarkerCount() > markersBefore) {
            if (!now.silent) sendAllBlocking(fd, session->poll(), connection->stop);
            break;
        }
        if (now.slowReadDelay.count() > 0) std::this_thread::sleep_for(now.slowReadDelay);
    }
    finish();
}

void VirtualPrinterServer::setFaults(PrinterChannel channel, const ConnectionFaults& faults) {
    bool wasRefusing;
    {
        std::unique_lock gate(readGate_);  // no read is under way with the faults before
        std::lock_guard lock(mutex_);
        ConnectionFaults& slot = channel == PrinterChannel::data ? dataFaults_ : statusFaults_;
        wasRefusing = slot.refuse;
        slot = faults;
        ++faultsVersion_;
    }
    Listener& listener = channel == PrinterChannel::data ? data_ : status_;
    if (faults.refuse && !wasRefusing) closeListener(listener);
    if (!faults.refuse && wasRefusing) openListener(listener);
}

ConnectionFaults VirtualPrinterServer::faults(PrinterChannel channel) {
    std::lock_guard lock(mutex_);
    return channel == PrinterChannel::data ? dataFaults_ : statusFaults_;
}

std::pair<ConnectionFaults, std::uint64_t> VirtualPrinterServer::versionedFaults(PrinterChannel channel) {
    std::lock_guard lock(mutex_);
    return {channel == PrinterChannel::data ? dataFaults_ : statusFaults_, faultsVersion_};
}

std::size_t VirtualPrinterServer::acceptedCount(PrinterChannel channel) {
    return (channel == PrinterChannel::data ? data_ : status_).accepted.load();
}

void VirtualPrinterServer::dropConnections() {
    endConnections(false);
}

void VirtualPrinterServer::resetConnections() {
    endConnections(true);
}

void VirtualPrinterServer::endConnections(bool reset) {
    std::list<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& c : connections) {
        c->reset.store(reset);
        c->stop.store(true);
        if (c->thread.joinable()) c->thread.join();
        int fd = c->fd.exchange(-1);
        if (fd >= 0) ::close(fd);
    }
}

void VirtualPrinterServer::stop() {
    if (stopping_.exchange(true)) return;
    closeListener(data_);
    closeListener(status_);
    for (Listener* listener : {&data_, &status_})
        if (listener->reserve >= 0) ::close(std::exchange(listener->reserve, -1));
    dropConnections();
}

}  // namespace Prelix10::Testing
