#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "prelix10/platform/SocketIdentity.hpp"

namespace Prelix10 {

// How a connection's byte stream ended, reported once to the state handler.
enum class SocketStreamEnd {
    closedByPeer,  // orderly end of stream
    failed,        // a hard receive error (the errno is passed along)
};

// The outcome of a send: the bytes the kernel accepted, and 0 or the errno that stopped it
// (ETIMEDOUT when the time ran out first).
struct SocketSendResult {
    std::size_t sent = 0;
    int error = 0;
};

// What sends tell while they run, for a reader on another thread: backlogged is set once a send found the
// socket without room (the peer takes bytes slower than they come), and tookAfterWait holds the steady
// clock's count when the socket last took bytes after such a wait (the peer read some of what was queued: a
// sign that it lives, however slowly it reads).
struct SocketSendProgress {
    std::atomic<bool> backlogged{false};
    std::atomic<std::chrono::steady_clock::rep> tookAfterWait{0};
};

// A client TCP connection on a POSIX socket: connect with a deadline (non-blocking connect and poll),
// receives served by the process's reactor thread (no thread of its own) that hand over at most one chunk
// per pass, sends that never raise SIGPIPE and continue from the first unsent byte, and a cancel that
// waits for a receive call under way. After fork() the connection is shared with the child: a cancel (or
// destruction) in a process other than the one that connected only closes that process's descriptor, so the
// other keeps its connection whole; it takes no lock (a thread of the other process may have held one at the
// fork) and closes the descriptor only while it still refers to the same socket (a daemonised child may have
// closed it and reused its number for a file of its own). Receiving starts only in the process that
// connected.
class TcpConnection {
  public:
    using ReceiveHandler = std::function<void(std::span<const std::uint8_t>)>;
    using EndHandler = std::function<void(SocketStreamEnd, int error)>;

    TcpConnection() = default;
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Returns 0 when connected, else the errno (ECONNREFUSED, ETIMEDOUT when the deadline passed,
    // EINVAL for an address that is not IPv4 text, ...). On failure the socket is closed again.
    int connect(const std::string& ipv4Address, std::uint16_t port, std::chrono::milliseconds timeout);

    // Starts receiving. onData runs on the reactor thread with at most chunkSize bytes per call; onEnd runs
    // there once when the stream ends by itself (not after cancel()). 0, or the errno when the socket
    // cannot be watched (no thread could be made, ...); receiving then has not started.
    int startReceiving(ReceiveHandler onData, EndHandler onEnd, std::size_t chunkSize = 1024);

    // Sends every byte within the timeout, telling progress when given: see SocketSendProgress.
    SocketSendResult send(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                          SocketSendProgress* progress = nullptr);

    // Bytes sent on the socket fd and not yet taken by the peer (queued on this side, or not acknowledged);
    // -1 when it cannot tell. Safe on a descriptor closed meanwhile (a wrong count at worst).
    static long queuedToSend(int fd);
    int descriptor() const { return fd_.load(); }

    // Hands what the socket holds now, up to limit bytes, to the receive handler on the caller's thread,
    // in order with the reactor's deliveries (the two never interleave). Bytes that reached the socket thus
    // count even while the reactor thread has not run. The end of the stream is left to the reactor to
    // report. Returns the bytes handed over. Not from a receive handler, nor concurrently with cancel().
    std::size_t receiveAvailable(std::size_t limit);

    // Stops receiving (waiting for a receive call under way, unless called from it), shuts the socket down
    // (only in the process that connected) and closes the descriptor.
    void cancel();
    // In a process other than the one that connected (a forked child): closes this process's copy of the
    // descriptor, while it still refers to the same socket, taking no lock; nothing otherwise.
    void releaseIfInherited() noexcept;

    bool isOpen() const { return fd_.load() >= 0; }
    // True once the stream has ended by itself (peer close or hard error).
    bool hasEnded() const { return state_->ended.load(); }

  private:
    // Shared with the receive handler, which may outlive a connection destroyed from its own callback.
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> ended{false};
        // Held from a read of the socket until its bytes are handed over, by the reactor's handler and by
        // receiveAvailable, so that chunks reach the handler in the order they were read.
        std::mutex receiving;
        ReceiveHandler onData;
        std::size_t chunkSize = 1024;
    };
    // A cancel in another process than the one that connected: drops that process's copy only.
    void releaseInheritedCopy();

    std::atomic<int> fd_{-1};
    std::atomic<pid_t> connectedIn_{0};  // the process that connected
    SocketIdentity identity_;            // written before fd_ is published
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::mutex mutex_;
    std::uint64_t registration_ = 0;
};

// A unicast UDP socket bound to a local endpoint and connected to one remote endpoint. In a process other
// than the one that opened it, a cancel closes the descriptor only while it still refers to the same socket,
// as for TCP.
class UdpConnection {
  public:
    using ReceiveHandler = std::function<void(std::span<const std::uint8_t>)>;

    UdpConnection() = default;
    ~UdpConnection();
    UdpConnection(const UdpConnection&) = delete;
    UdpConnection& operator=(const UdpConnection&) = delete;

    // Binds to localAddress:localPort (0 for any free port) and connects to the remote; 0 or an errno.
    int open(const std::string& localAddress, std::uint16_t localPort, const std::string& remoteAddress,
             std::uint16_t remotePort);
    // Starts receiving on the reactor thread; one call per datagram. 0 or an errno, as for TCP.
    int startReceiving(ReceiveHandler onDatagram);
    SocketSendResult send(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);
    void cancel();
    // As TcpConnection::releaseIfInherited.
    void releaseIfInherited() noexcept;
    bool isOpen() const { return fd_.load() >= 0; }
    std::uint16_t localPort() const;

  private:
    std::atomic<int> fd_{-1};
    std::atomic<pid_t> openedIn_{0};
    SocketIdentity identity_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex_;
    std::uint64_t registration_ = 0;
};

}  // namespace Prelix10
