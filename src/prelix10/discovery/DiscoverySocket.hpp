#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "prelix10/platform/BroadcastSocket.hpp"
#include "prelix10/protocol/CommandParser.hpp"

namespace Prelix10 {

// One datagram and where it came from.
struct ReceivedDatagram {
    ByteBlock bytes;
    std::uint32_t sourceAddress = 0;  // host order
    std::uint16_t sourcePort = 0;
};

// A UDP socket bound to one local address, allowed to broadcast, that sends to one target (or to each
// address of a short range of targets) and receives without blocking. Owned by one discovery loop, or shared
// by the lookups that ask on one network.
//
// The discovery does not go through the UDP broadcast raw port, though that port shares this socket's set-up
// (both are a BroadcastSocket). The port's reads run on its queue, keep each datagram in a response cache
// until a later read takes it, and drop the sender; the discovery needs every reply once, as it arrives,
// with its sender's address and port (a reply is taken only from where its request went), inside its own
// loop that is bounded in time and stopped by its cancel.
class DiscoverySocket {
  public:
    DiscoverySocket() = default;
    ~DiscoverySocket() { close(); }
    DiscoverySocket(const DiscoverySocket&) = delete;
    DiscoverySocket& operator=(const DiscoverySocket&) = delete;

    // 0 or an errno.
    int open(const std::string& localAddress, const std::string& targetAddress, std::uint16_t targetPort);
    // The targets are every address from firstTarget to lastTarget (host order), at most kMaxTargets of
    // them; EINVAL for a range that is empty or longer.
    int open(const std::string& localAddress, std::uint32_t firstTarget, std::uint32_t lastTarget,
             std::uint16_t targetPort);
    // With no targets of its own: each send names its addresses (a socket that many lookups share).
    int open(const std::string& localAddress, std::uint16_t targetPort);
    bool isOpen() const { return socket_.isOpen(); }
    // The descriptor, for a reactor to watch; -1 while closed.
    int descriptor() const { return socket_.descriptor(); }
    // True when the whole datagram went out, to every target.
    bool send(const ByteBlock& bytes);
    // The same to every address from firstTarget to lastTarget (host order); false when any send failed.
    bool send(const ByteBlock& bytes, std::uint32_t firstTarget, std::uint32_t lastTarget);
    // The next datagram waiting (at most 1024 bytes of it), none when nothing is waiting.
    std::optional<ReceivedDatagram> receive();
    // Waits up to maxWait until a datagram is waiting on any of the open sockets; true when one is.
    static bool waitAnyReadable(const std::vector<const DiscoverySocket*>& sockets,
                                std::chrono::milliseconds maxWait);
    void close();

    // Whether a host-order address is one the requests go to.
    bool isTarget(std::uint32_t address) const { return address >= target_ && address <= lastTarget_; }
    std::uint16_t targetPort() const { return targetPort_; }

    // The most targets one socket sends to: a /24's worth.
    static constexpr std::uint32_t kMaxTargets = 256;

    // Makes every open fail with this errno, as a system out of descriptors (EMFILE) would; 0 restores real
    // opens. For tests, which cannot take the process's own descriptors away without starving the
    // sanitizers too.
    static void failOpensWith(int error);
    // Makes every receive throw std::runtime_error while set, as a fault inside a reader would. For tests.
    static void failReceivesForTesting(bool fail);

    // Dotted IPv4 text to a host-order address; none when it is not one.
    static std::optional<std::uint32_t> parseAddress(const std::string& text);

  private:
    BroadcastSocket socket_;
    std::uint32_t target_ = 0;
    std::uint32_t lastTarget_ = 0;
    std::uint16_t targetPort_ = 0;
};

}  // namespace Prelix10
