#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "prelix10/core/GenericCache.hpp"
#include "prelix10/platform/TcpConnection.hpp"
#include "prelix10/transport/BaseRawPort.hpp"
#include "prelix10/transport/NetworkPortSettings.hpp"

namespace Prelix10 {

// What a network transport says of itself: its identifiers, how the device is located, how the connection
// is made.
class NetworkPortProtocol {
  public:
    virtual ~NetworkPortProtocol() = default;
    virtual std::vector<std::string> networkIdentifiers() const = 0;
    virtual void getNICInformation(std::int64_t timeout, BaseRawPortProtocol::Completion completion) = 0;
    virtual void startConnection(std::int64_t timeout, BaseRawPortProtocol::Completion completion) = 0;
};

// The raw-port hooks over a socket connection: the reactor thread fills the response cache, and a read first
// takes in what the socket already holds, so that it sees every byte that has arrived even while the reactor
// thread waits for the processor (a quiet line is judged on what reached the socket). Writes continue from
// the first unsent byte and never resend accepted bytes, and the end of the peer's stream marks the port as
// no longer connected.
class NetworkPort : public BaseRawPort, public BaseRawPortProtocol {
  public:
    static constexpr int kResponseCacheSize = 65535;
    ~NetworkPort() override;

    bool internalIsConnected() const override;
    InterfaceType internalInterfaceType() const override { return InterfaceType::lan; }
    std::vector<std::string> internalIdentifiers() const override;
    void internalCheckAvailability() override;
    void internalFindDevice(std::int64_t timeout, Completion completion) override;
    void internalOpen(std::int64_t timeout, Completion completion) override;
    void internalClose() override;
    void internalReadOnce(std::int64_t size, ReadCompletion completion) override;
    void internalReadOnce(ByteRange range, ReadCompletion completion) override;
    void internalReadOnceUnconsumed(std::int64_t size, ReadCompletion completion) override;
    void internalWrite(const ByteBlock& data, std::int64_t timeout, Completion completion) override;
    std::optional<Prelix10Error> internalConnectionLoss() const override;

    // Also releases a connection whose peer has already closed it.
    void close() override;
    void releaseInheritedCopies() noexcept override;
    // Wakes when bytes arrive (or the stream ends) after the previous wait returned.
    void waitForIncomingBytes(std::chrono::milliseconds maxWait) override;

    // Kept across reconnections. Besides a write's own progress, the bytes its connection still holds for the
    // device going down since the last look, after a write that had to wait for room (a long job that left
    // the write goes on being taken, slowly).
    std::chrono::steady_clock::time_point lastTookWrittenBytes() const override;
    std::uint64_t receivedByteCount() const override { return receivedBytes_.load(); }

    // The bytes received and not yet taken (for tests and diagnostics).
    int bufferedByteCount() const { return responseCache_.unreadCount(); }

  protected:
    NetworkPort(std::string identifier, std::string actualIdentifier)
        : BaseRawPort(std::move(identifier), std::move(actualIdentifier)) {}

    // Installs an established connection and starts receiving into the response cache; 0, or the errno
    // when receiving cannot start (the connection is then released again).
    int adoptConnection(std::unique_ptr<TcpConnection> connection);
    int adoptConnection(std::unique_ptr<UdpConnection> connection);
    void appendReceived(std::span<const std::uint8_t> bytes);
    // Takes bytes the TCP socket holds into the response cache until it holds wanted unread bytes.
    void receivePending(int wanted);
    bool hasConnection() const;
    // Cancels the connection, waiting for a receive callback under way. The most derived port calls it first
    // thing in its destructor, so that a callback never sees a partly destroyed port.
    void releaseConnection();

  private:
    mutable std::mutex connectionMutex_;
    std::mutex arrivalMutex_;
    std::condition_variable arrivalCondition_;
    std::uint64_t arrivals_ = 0;
    std::uint64_t arrivalsSeen_ = 0;
    void noteArrival();
    // Records how the TCP connection's stream ended (see streamEnd_), unless an end was recorded first, and
    // wakes the waits for bytes.
    void noteStreamEnd(int cause);
    GenericCache<std::uint8_t> responseCache_{kResponseCacheSize};
    std::atomic<std::uint64_t> receivedBytes_{0};
    // How the current TCP connection's stream ended by itself: kNoEnd until it did, 0 for the device's
    // close, else the errno of the failed receive.
    static constexpr int kNoEnd = -1;
    std::atomic<int> streamEnd_{kNoEnd};
    std::unique_ptr<TcpConnection> tcp_;
    std::unique_ptr<UdpConnection> udp_;
    // The writes' progress (its tookAfterWait is lastTookWrittenBytes()); the bytes the connection held for
    // the device at the last look while backlogged (-1: none looked at).
    mutable SocketSendProgress sendProgress_;
    mutable std::atomic<long> lastQueued_{-1};
    // The TCP connection's descriptor while it is installed, else -1.
    std::atomic<int> sendFd_{-1};
};

// A TCP connection to a LAN printer. The connect target is the network-card record's IP address: the
// record comes from the LAN lookup, unless the creator sets it first.
class TCPPort final : public NetworkPort, public NetworkPortProtocol {
  public:
    static constexpr const char* kFirstFoundDevice = "FirstFoundDevice__DefinedByOrvo";

    TCPPort(std::string identifier, std::uint16_t portNumber,
            std::optional<std::vector<std::string>> subIdentifiers = {});
    ~TCPPort() override { releaseConnection(); }

    std::string actualIdentifier() const override;
    std::vector<std::string> networkIdentifiers() const override;
    std::vector<std::string> internalIdentifiers() const override { return networkIdentifiers(); }
    void getNICInformation(std::int64_t timeout, Completion completion) override;
    void startConnection(std::int64_t timeout, Completion completion) override;

    NetworkCardRecord getNICInformation(const std::vector<std::string>& identifiers, std::int64_t timeout);
    // Starts looking the record up with the asynchronous lookup, holding no thread while it waits; the
    // completion runs once, as that lookup's (see NetworkPortSettings), after the record is set, or with the
    // error. Returns the lookup's cancel, or none when the work is findDevice's (the record is known, or
    // only a synchronous lookup is installed). Raises an argument error for an identifier that names no LAN
    // device, and the network-unavailable error.
    static std::optional<NetworkPortSettings::NetworkCardLookupCancel> findDeviceWithoutThread(
        const std::shared_ptr<TCPPort>& port, std::int64_t timeout, Completion completion);
    void connect(const std::string& ipAddress, std::int64_t timeout);

    std::uint16_t portNumber() const { return portNumber_; }
    // For a caller that retries at its own pace and looks at other things between its attempts: a refused
    // connect fails at once instead of being tried again for up to a second. Set before the open.
    void setRetriesRefusal(bool retries) { retriesRefusal_ = retries; }
    std::optional<NetworkCardRecord> nicInformation() const;
    void setNicInformation(std::optional<NetworkCardRecord> record);
    const std::optional<std::vector<std::string>>& subIdentifiers() const { return subIdentifiers_; }

  private:
    // Raises the argument error for an identifier that is neither an IPv4 address, a MAC address nor the
    // first-found text.
    void checkIdentifier() const;

    const std::uint16_t portNumber_;
    bool retriesRefusal_ = true;
    mutable std::mutex recordMutex_;
    std::optional<NetworkCardRecord> nicInformation_;
    const std::optional<std::vector<std::string>> subIdentifiers_;
};

// A unicast UDP connection from a fixed local endpoint.
class UDPPort final : public NetworkPort, public NetworkPortProtocol {
  public:
    UDPPort(std::string localAddress, std::uint16_t localPortNumber, std::string remoteAddress,
            std::uint16_t remotePortNumber);
    ~UDPPort() override { releaseConnection(); }

    std::vector<std::string> networkIdentifiers() const override { return {}; }
    std::vector<std::string> internalIdentifiers() const override { return {}; }
    void getNICInformation(std::int64_t, Completion completion) override { completion(std::nullopt); }
    void startConnection(std::int64_t timeout, Completion completion) override;

    // The local port actually bound (useful when created with 0).
    std::uint16_t boundLocalPort() const { return boundLocalPort_; }

  private:
    std::string localAddress_;
    std::uint16_t localPortNumber_;
    std::string remoteAddress_;
    std::uint16_t remotePortNumber_;
    std::uint16_t boundLocalPort_ = 0;
};

}  // namespace Prelix10
