/*
 * Answers UDP discovery requests for one or more simulated printers. A background thread receives
 * datagrams, checks their signature, counts and records them, then sends one encoded reply per
 * printer. The replies may be preceded by extra datagrams, delayed, sent from a fresh socket, or
 * withheld entirely. The constructor binds the socket and reads back its port before starting the
 * thread. stop raises a flag the thread checks at least every 20 ms, joins the thread, and only
 * then closes the socket. Settings the thread reads are atomics or guarded by mutex_.
 */
#include "virtualprinter/VirtualPrinterDiscovery.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace Prelix10::Testing {

namespace {

// Copies at most size bytes and writes no terminator; shorter text leaves the rest of the field as
// the zeros the buffer was made with, and longer text is cut.
void putText(Bytes& out, std::size_t at, std::size_t size, const std::string& text) {
    for (std::size_t i = 0; i < size && i < text.size(); ++i)
        out[at + i] = static_cast<std::uint8_t>(text[i]);
}
void putBytes(Bytes& out, std::size_t at, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) out[at + i] = bytes[i];
}
// Big-endian 16-bit; bits of value above 16 are dropped.
void putU16(Bytes& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

}  // namespace

Bytes encodeDiscoveryReply(const DiscoveryIdentity& id) {
    // Section sizes sum to 564 bytes, giving offsets o=34, p=116, d=138, h=300 and total=564.
    constexpr std::size_t header = 34, nic = 82, config = 22, device = 162, host = 264;
    const std::size_t o = header, p = o + nic, d = p + config, h = d + device, total = h + host;
    Bytes out(total, 0);
    putText(out, 0, 16, "ORV_BCAST");
    putText(out, 16, 8, id.responseVersion);
    // The header holds the total length and each section's offset, and each section begins with
    // its own 16-bit length.
    putU16(out, 24, total);
    putU16(out, 26, o);
    putU16(out, 28, p);
    putU16(out, 30, d);
    putU16(out, 32, h);
    // Network card.
    putU16(out, o, nic);
    putText(out, o + 2, 16, id.boardName);
    putText(out, o + 18, 8, id.firmwareVersionMain);
    putText(out, o + 26, 8, "1.0");
    putText(out, o + 34, 8, "A");
    putText(out, o + 42, 2, "4");
    putBytes(out, o + 44, id.macAddress);
    putBytes(out, o + 54, id.ipAddress);
    putText(out, o + 58, 16, "DHCP");
    putBytes(out, o + 74, id.subnetMask);
    putBytes(out, o + 78, {127, 0, 0, 254});
    // Configuration.
    putU16(out, p, config);
    putText(out, p + 2, 2, "0");
    putBytes(out, p + 4, id.ipAddress);
    putBytes(out, p + 8, id.subnetMask);
    putBytes(out, p + 12, {127, 0, 0, 254});
    putText(out, p + 16, 2, "0");
    putText(out, p + 18, 2, "1");
    putText(out, p + 20, 2, "0");
    // Device identification.
    putU16(out, d, device);
    putText(out, d + 2, 32, id.deviceManufacturer);
    putText(out, d + 34, 32, id.deviceCommandSet);
    if (id.deviceModel) putText(out, d + 66, 64, *id.deviceModel);
    putText(out, d + 130, 32, "PRINTER");
    // Host.
    putU16(out, h, host);
    putText(out, h + 2, 64, id.hostName);
    putU16(out, h + 66, id.usedPort);
    putBytes(out, h + 68, {127, 0, 0, 1});
    if (id.nameDetail) putText(out, h + 104, 64, *id.nameDetail);
    // A board that reports no device model or detailed name sends sections that end before the field.
    if (!id.deviceModel) putU16(out, d, 66);
    if (!id.nameDetail) putU16(out, h, 104);
    putText(out, h + 168, 32, id.productSerialNumber);
    putText(out, h + 200, 64, id.uniqueId);
    return out;
}

VirtualPrinterDiscovery::VirtualPrinterDiscovery(std::vector<DiscoveryIdentity> printers, std::uint16_t port,
                                                 std::uint32_t address)
    : address_(address), printers_(std::move(printers)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(address_);
    // The socket is closed before throwing, since no destructor runs for a constructor that
    // throws.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        throw std::runtime_error("bind");
    }
    // A burst of requests from many lookups at once must not overflow the socket (as a printer's board
    // would not see a burst meant for many printers): a large receive buffer, forced where allowed.
    const int buffer = 8 << 20;
    // On Linux, SO_RCVBUFFORCE needs privilege; when it fails, plain SO_RCVBUF is tried, which the
    // kernel caps at its configured maximum.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // Reading the address back turns a requested port 0 into the ephemeral port the kernel chose;
    // port_ is set before the thread can run.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

VirtualPrinterDiscovery::~VirtualPrinterDiscovery() {
    stop();
}

void VirtualPrinterDiscovery::stop() {
    stopping_.store(true);
    // Joining before closing keeps the thread from polling a closed descriptor; a second call,
    // such as from the destructor, does nothing more because join is guarded and fd_ is reset.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Bytes VirtualPrinterDiscovery::lastRequest() {
    std::lock_guard guard(mutex_);
    return lastRequest_;
}

void VirtualPrinterDiscovery::setPrefixDatagrams(std::vector<Bytes> datagrams) {
    std::lock_guard guard(mutex_);
    prefix_ = std::move(datagrams);
}

void VirtualPrinterDiscovery::run() {
    using Clock = std::chrono::steady_clock;
    std::uint8_t buffer[2048];
    std::vector<Bytes> replies;
    // Replies are encoded once, when the thread starts.
    for (const auto& printer : printers_) replies.push_back(encodeDiscoveryReply(printer));
    // Requests whose replies wait for their delay, in order of arrival (the delay is the same for all).
    struct Due {
        Clock::time_point at;
        sockaddr_in to;
    };
    std::deque<Due> due;
    // The prefix is copied under the lock and sent without it, so setPrefixDatagrams never waits
    // for sending to finish.
    auto answer = [&](const sockaddr_in& to) {
        std::vector<Bytes> prefix;
        {
            std::lock_guard guard(mutex_);
            prefix = prefix_;
        }
        // With otherPort_, a new socket on the same address with port 0 gets an ephemeral port, so
        // the replies come from a port other than the one the request reached; the socket is
        // closed after sending.
        int out = fd_;
        if (otherPort_.load()) {
            out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_addr.s_addr = htonl(address_);
            ::bind(out, reinterpret_cast<sockaddr*>(&any), sizeof any);
        }
        const auto* target = reinterpret_cast<const sockaddr*>(&to);
        for (const auto& datagram : prefix)
            ::sendto(out, datagram.data(), datagram.size(), 0, target, sizeof to);
        for (const auto& reply : replies) ::sendto(out, reply.data(), reply.size(), 0, target, sizeof to);
        if (out != fd_ && out >= 0) ::close(out);
    };
    while (!stopping_.load()) {
        const auto now = Clock::now();
        // Only the front entry is tested, and every entry whose time has come is sent before
        // polling again.
        while (!due.empty() && due.front().at <= now) {
            answer(due.front().to);
            due.pop_front();
        }
        int wait = 20;
        if (!due.empty()) {
            // Waits until the next due reply, rounded up, but never longer than 20 ms so stopping_
            // is seen promptly; 7.2 ms left gives a wait of 8.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due.front().at - now).count();
            wait = static_cast<int>(std::clamp<long long>(left, 0, 20));
        }
        pollfd pfd{fd_, POLLIN, 0};
        // A timeout or an error loops back to check for stopping and for due replies.
        if (::poll(&pfd, 1, wait) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // A request needs at least 28 bytes, "ORV_BCAST" at the start and "RQ" at offset 16;
        // anything else is dropped without being counted or recorded.
        if (n < 28 || std::memcmp(buffer, "ORV_BCAST", 9) != 0 || std::memcmp(buffer + 16, "RQ", 2) != 0)
            continue;
        lastSourcePort_.store(ntohs(from.sin_port));
        requestCount_.fetch_add(1);
        {
            std::lock_guard guard(mutex_);
            lastRequest_.assign(buffer, buffer + n);
        }
        // A silent responder still counts and records the request.
        if (silent_.load()) continue;
        const auto delay = std::chrono::milliseconds(replyDelay_.load());
        // The delay is read for each request, so a change affects only requests that arrive
        // afterwards.
        if (delay.count() > 0)
            due.push_back({Clock::now() + delay, from});
        else
            answer(from);
    }
}

// Failures from socket and sendto are ignored; sendto binds the socket to an ephemeral port.
void sendLoopbackDatagram(std::uint16_t port, const Bytes& bytes) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

}  // namespace Prelix10::Testing
