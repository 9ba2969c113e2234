#include "prelix10/transport/NetworkPort.hpp"

#include <cerrno>
#include <chrono>
#include <regex>
#include <thread>

#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/protocol/WrittenBytesLog.hpp"
#include "prelix10/transport/PollingSleep.hpp"
#include "prelix10/transport/WaitYield.hpp"

namespace Prelix10 {

namespace {

bool matchesWhole(const std::string& text, const std::regex& (*pattern)()) {
    if (text.size() > 64) return false;
    try {
        return std::regex_match(text, pattern());
    } catch (const std::regex_error&) {
        return false;
    }
}

// Each pattern is compiled once, on first use (thread-safe), and kept for the life of the process: an open
// may run on a library thread while the process exits.
const std::regex& ipv4Pattern() {
    static const std::regex& pattern = *new std::regex(
        "^(([1-9]?[0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])[.]){3}([1-9]?[0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])$");
    return pattern;
}
const std::regex& macPattern() {
    static const std::regex& pattern = *new std::regex("^([0-9A-Fa-f]{2}[:-]?){5}[0-9A-Fa-f]{2}$");
    return pattern;
}

}  // namespace

NetworkPort::~NetworkPort() {
    releaseConnection();
}

void NetworkPort::releaseConnection() {
    std::unique_ptr<TcpConnection> tcp;
    std::unique_ptr<UdpConnection> udp;
    {
        std::lock_guard lock(connectionMutex_);
        sendFd_.store(-1);
        tcp = std::move(tcp_);
        udp = std::move(udp_);
    }
    if (tcp) tcp->cancel();
    if (udp) udp->cancel();
}

void NetworkPort::releaseInheritedCopies() noexcept {
    // The connection lock may have been held by a thread of the parent. Those threads do not exist here, and
    // nothing of the child changes the fields of a port it inherited, so they are read without it.
    if (tcp_) tcp_->releaseIfInherited();
    if (udp_) udp_->releaseIfInherited();
}

std::optional<Prelix10Error> NetworkPort::internalConnectionLoss() const {
    {
        std::lock_guard lock(connectionMutex_);
        if (!tcp_ || (!tcp_->hasEnded() && streamEnd_.load() == kNoEnd)) return std::nullopt;
    }
    const auto lost = [](const char* text) { return Prelix10Error(Prelix10ErrorKind::communication, text); };
    switch (streamEnd_.load()) {
        case 0:
            return lost("Connection closed by the device.");
        case ECONNRESET:
            return lost("Connection reset by the device.");
        case ETIMEDOUT:
            return lost("Connection timed out.");
        default:
            return lost("Connection lost.");
    }
}

bool NetworkPort::hasConnection() const {
    std::lock_guard lock(connectionMutex_);
    return tcp_ || udp_;
}

bool NetworkPort::internalIsConnected() const {
    std::lock_guard lock(connectionMutex_);
    if (tcp_) return !tcp_->hasEnded() && streamEnd_.load() == kNoEnd;
    return udp_ != nullptr;
}

std::vector<std::string> NetworkPort::internalIdentifiers() const {
    const auto* network = dynamic_cast<const NetworkPortProtocol*>(this);
    return network ? network->networkIdentifiers() : std::vector<std::string>{};
}

void NetworkPort::internalCheckAvailability() {
    if (!NetworkPortSettings::isNetworkAvailable()) {
        raiseError(
            Log(this, "internalCheckAvailability()", __LINE__),
            Prelix10Error(Prelix10ErrorKind::illegalDeviceState, Prelix10ErrorMessage::networkUnavailable,
                          Prelix10ErrorCode::networkUnavailable));
    }
}

void NetworkPort::internalFindDevice(std::int64_t timeout, Completion completion) {
    auto* network = dynamic_cast<NetworkPortProtocol*>(this);
    if (!network) {
        try {
            raiseUnexpectedState(Log(this, "findDevice(timeout:completion:)", __LINE__), __LINE__);
        } catch (const Prelix10Error& error) {
            completion(error);
        }
        return;
    }
    network->getNICInformation(timeout, std::move(completion));
}

void NetworkPort::internalOpen(std::int64_t timeout, Completion completion) {
    auto* network = dynamic_cast<NetworkPortProtocol*>(this);
    if (!network) {
        try {
            raiseUnexpectedState(Log(this, "open(timeout:completion:)", __LINE__), __LINE__);
        } catch (const Prelix10Error& error) {
            completion(error);
        }
        return;
    }
    network->startConnection(timeout, std::move(completion));
}

int NetworkPort::adoptConnection(std::unique_ptr<TcpConnection> connection) {
    TcpConnection* raw = connection.get();
    {
        std::lock_guard lock(connectionMutex_);
        tcp_ = std::move(connection);
        sendFd_.store(raw->descriptor());
        streamEnd_.store(kNoEnd);
    }
    const int error =
        raw->startReceiving([this](std::span<const std::uint8_t> bytes) { appendReceived(bytes); },
                            [this](SocketStreamEnd end, int error) {
                                noteStreamEnd(end == SocketStreamEnd::closedByPeer ? 0 : error);
                                Log log(this, "receive()", __LINE__);
                                if (Prelix10Logger::shared().isLogging()) {
                                    log.write(end == SocketStreamEnd::closedByPeer
                                                  ? std::string("Connection closed by the device.")
                                                  : "Connection failed - errno " + std::to_string(error));
                                }
                            });
    if (error != 0) releaseConnection();
    return error;
}

int NetworkPort::adoptConnection(std::unique_ptr<UdpConnection> connection) {
    UdpConnection* raw = connection.get();
    {
        std::lock_guard lock(connectionMutex_);
        udp_ = std::move(connection);
    }
    const int error =
        raw->startReceiving([this](std::span<const std::uint8_t> bytes) { appendReceived(bytes); });
    if (error != 0) releaseConnection();
    return error;
}

void NetworkPort::noteStreamEnd(int cause) {
    // The first to see the end tells its cause: a send that met it, or the reactor's receive.
    int none = kNoEnd;
    streamEnd_.compare_exchange_strong(none, cause);
    noteArrival();
}

void NetworkPort::noteArrival() {
    {
        std::lock_guard lock(arrivalMutex_);
        ++arrivals_;
    }
    arrivalCondition_.notify_all();
}

void NetworkPort::waitForIncomingBytes(std::chrono::milliseconds maxWait) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(arrivalMutex_);
    const bool woken =
        arrivalCondition_.wait_for(lock, maxWait, [this] { return arrivals_ != arrivalsSeen_; });
    arrivalsSeen_ = arrivals_;
    lock.unlock();
    PollingSleep::record(std::chrono::steady_clock::now() - start, woken);
}

void NetworkPort::appendReceived(std::span<const std::uint8_t> bytes) {
    receivedBytes_.fetch_add(bytes.size());
    responseCache_.append(bytes);
    noteArrival();
    if (Prelix10Logger::shared().isLogging()) {
        Log(this, "receive()", __LINE__)
            .write("Received - " + WrittenBytesLog::describeReceived(bytes, Util::kLogBytePrefix));
    }
}

void NetworkPort::internalClose() {
    std::unique_ptr<TcpConnection> tcp;
    std::unique_ptr<UdpConnection> udp;
    {
        std::lock_guard lock(connectionMutex_);
        sendFd_.store(-1);
        tcp = std::move(tcp_);
        udp = std::move(udp_);
    }
    if (tcp) tcp->cancel();
    if (udp) udp->cancel();
    responseCache_.clear();
}

void NetworkPort::close() {
    if (hasConnection()) internalClose();
}

void NetworkPort::receivePending(int wanted) {
    const int missing = wanted - responseCache_.unreadCount();
    if (missing <= 0) return;
    // Held so that the connection cannot be cancelled (and its descriptor closed) meanwhile.
    std::lock_guard lock(connectionMutex_);
    if (tcp_) tcp_->receiveAvailable(static_cast<std::size_t>(missing));
}

void NetworkPort::internalReadOnce(std::int64_t size, ReadCompletion completion) {
    const int count = static_cast<int>(std::clamp<std::int64_t>(size, 0, kResponseCacheSize));
    receivePending(count);
    completion(responseCache_.take(count), std::nullopt);
}

void NetworkPort::internalReadOnce(ByteRange range, ReadCompletion completion) {
    if (range.lower < 0 || range.upper < range.lower || range.upper >= responseCache_.unreadCount()) {
        completion(ByteBlock{}, std::nullopt);
        return;
    }
    const int from = static_cast<int>(range.lower);
    const int to = static_cast<int>(range.upper);
    ByteBlock bytes = responseCache_.read(from, to);
    responseCache_.remove(from, to);
    completion(std::move(bytes), std::nullopt);
}

void NetworkPort::internalReadOnceUnconsumed(std::int64_t size, ReadCompletion completion) {
    const int count = static_cast<int>(std::clamp<std::int64_t>(size, 0, kResponseCacheSize));
    receivePending(count);
    completion(responseCache_.read(count), std::nullopt);
}

namespace {
// Bytes left queued for the device after a write beyond which the device is taking them slower than they
// came (requests and their answers are far shorter; a printer's receive window is a few KiB).
constexpr long kBacklogBytes = 16 * 1024;
}  // namespace

std::chrono::steady_clock::time_point NetworkPort::lastTookWrittenBytes() const {
    // Only the queue of long writes (which had to wait for room, or left a long queue): a short request
    // that the peer's system takes at once tells nothing of the printer.
    if (sendProgress_.backlogged.load()) {
        // The descriptor, not the connection: the monitor looks without the operations' lock, and takes no
        // lock a fork could leave held.
        const int fd = sendFd_.load();
        const long queued = fd >= 0 ? TcpConnection::queuedToSend(fd) : -1;
        const long before = lastQueued_.exchange(queued);
        if (queued >= 0 && before > queued)
            sendProgress_.tookAfterWait.store(std::chrono::steady_clock::now().time_since_epoch().count());
        if (queued <= 0) {
            sendProgress_.backlogged.store(false);
            lastQueued_.store(-1);
        }
    }
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(sendProgress_.tookAfterWait.load()));
}

void NetworkPort::internalWrite(const ByteBlock& data, std::int64_t timeout, Completion completion) {
    SocketSendResult result;
    {
        std::unique_lock lock(connectionMutex_);
        TcpConnection* tcp = tcp_.get();
        UdpConnection* udp = udp_.get();
        lock.unlock();
        // The write fails once more than its timeout has passed (strictly), as a watchdog would see it.
        const auto wait =
            std::chrono::milliseconds(Deadline::addMilliseconds(std::max<std::int64_t>(timeout, 0), 1));
        if (tcp) {
            result = tcp->send(data, wait, &sendProgress_);
            // More left queued than any request: the printer takes the rest at its own pace, and that it
            // does is a sign of life.
            if (TcpConnection::queuedToSend(tcp->descriptor()) >= kBacklogBytes)
                sendProgress_.backlogged.store(true);
            // A send that found the device's end of the connection (it closed, or reset it) ends the
            // connection here and now, as the receive does once the reactor thread reads on: the port is no
            // longer connected from this failure on, and tells the end's cause.
            if (result.error == EPIPE || result.error == ECONNRESET || result.error == ECONNABORTED) {
                lock.lock();
                const bool current = tcp_.get() == tcp;
                lock.unlock();
                if (current) noteStreamEnd(result.error == EPIPE ? 0 : result.error);
            }
        } else if (udp) {
            result = udp->send(data, wait);
        } else {
            // Nothing to send on: the write fails once its time is spent.
            PollingSleep::sleepFor(wait);
            result.error = ENOTCONN;
        }
    }
    Log log(this, "internalWrite(data:timeout:completion:)", __LINE__);
    if (result.error != 0) {
        // Bytes the kernel accepted are never sent again: a partial write ends the job with an error.
        Prelix10Error error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::writeFailed);
        if (Prelix10Logger::shared().isLogging()) {
            log.write("Error - " + Util::describe(error) + " (sent " + std::to_string(result.sent) + " of " +
                      std::to_string(data.size()) + " bytes, errno " + std::to_string(result.error) + ")");
        }
        completion(error);
        return;
    }
    if (Prelix10Logger::shared().isLogging())
        log.write("Write - " + WrittenBytesLog::describe(data, Util::kLogBytePrefix));
    completion(std::nullopt);
}

TCPPort::TCPPort(std::string identifier, std::uint16_t portNumber,
                 std::optional<std::vector<std::string>> subIdentifiers)
    : NetworkPort(identifier, identifier),
      portNumber_(portNumber),
      subIdentifiers_(std::move(subIdentifiers)) {}

std::string TCPPort::actualIdentifier() const {
    std::lock_guard lock(recordMutex_);
    return nicInformation_ && nicInformation_->ipAddress ? *nicInformation_->ipAddress : std::string();
}

std::vector<std::string> TCPPort::networkIdentifiers() const {
    std::lock_guard lock(recordMutex_);
    if (!nicInformation_ || !nicInformation_->ipAddress || !nicInformation_->macAddress) return {};
    std::vector<std::string> list{*nicInformation_->ipAddress, *nicInformation_->macAddress};
    if (subIdentifiers_) list.insert(list.end(), subIdentifiers_->begin(), subIdentifiers_->end());
    return list;
}

std::optional<NetworkCardRecord> TCPPort::nicInformation() const {
    std::lock_guard lock(recordMutex_);
    return nicInformation_;
}

void TCPPort::setNicInformation(std::optional<NetworkCardRecord> record) {
    std::lock_guard lock(recordMutex_);
    nicInformation_ = std::move(record);
}

void TCPPort::getNICInformation(std::int64_t timeout, Completion completion) {
    if (nicInformation()) {
        completion(std::nullopt);
        return;
    }
    std::vector<std::string> list{identifier()};
    if (subIdentifiers_) list.insert(list.end(), subIdentifiers_->begin(), subIdentifiers_->end());
    Stopwatch watch;
    watch.start();
    std::optional<Prelix10Error> failure;
    for (;;) {
        try {
            NetworkCardRecord record = getNICInformation(list, timeout - elapsedWhole(watch));
            setNicInformation(std::move(record));
            break;
        } catch (const Prelix10Error& error) {
            // No descriptor for the lookup (to read the interfaces, or for its socket): asked again within
            // the time, as a connect waits for one.
            const std::int64_t left = timeout - elapsedWhole(watch);
            if (!isNoDescriptorError(error) || left <= 0) {
                failure = error;
                break;
            }
        }
        PollingSleep::sleepFor(
            std::chrono::milliseconds(std::min<std::int64_t>(50, timeout - elapsedWhole(watch))));
    }
    // Outside the handler: the completion may end its thread.
    completion(std::move(failure));
}

std::optional<NetworkPortSettings::NetworkCardLookupCancel> TCPPort::findDeviceWithoutThread(
    const std::shared_ptr<TCPPort>& port, std::int64_t timeout, Completion completion) {
    if (port->nicInformation()) return std::nullopt;
    const auto lookup = NetworkPortSettings::asyncNetworkCardLookup();
    if (!lookup) return std::nullopt;
    port->checkAvailability();
    port->checkIdentifier();
    std::vector<std::string> list{port->identifier()};
    if (port->subIdentifiers_)
        list.insert(list.end(), port->subIdentifiers_->begin(), port->subIdentifiers_->end());
    return lookup(list, timeout,
                  [port, completion = std::move(completion)](std::optional<NetworkCardRecord> record,
                                                             std::optional<Prelix10Error> error) {
                      if (!error && !record)
                          error = Prelix10Error(Prelix10ErrorKind::notFound,
                                                Prelix10ErrorMessage::deviceNotFound);
                      if (!error) port->setNicInformation(std::move(record));
                      completion(std::move(error));
                  });
}

void TCPPort::checkIdentifier() const {
    const std::string id = identifier();
    if (id != kFirstFoundDevice && !matchesWhole(id, ipv4Pattern) && !matchesWhole(id, macPattern)) {
        raiseError(Log(this, "getNICInformation(identifiers:timeout:)", __LINE__),
                   Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::invalidIdentifier));
    }
}

NetworkCardRecord TCPPort::getNICInformation(const std::vector<std::string>& identifiers,
                                             std::int64_t timeout) {
    Log log(this, "getNICInformation(identifiers:timeout:)", __LINE__);
    checkIdentifier();
    auto lookup = NetworkPortSettings::networkCardLookup();
    if (!lookup)
        raiseError(log, Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound));
    return lookup(identifiers, timeout);
}

void TCPPort::startConnection(std::int64_t timeout, Completion completion) {
    auto record = nicInformation();
    try {
        Log log(this, "startConnection(timeout:completion:)", __LINE__);
        if (!record)
            raiseError(log,
                       Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed));
        if (!record->ipAddress) raiseUnexpectedState(log, __LINE__);
        connect(*record->ipAddress, timeout);
        completion(std::nullopt);
    } catch (const Prelix10Error& error) {
        completion(error);
    }
}

void TCPPort::connect(const std::string& ipAddress, std::int64_t timeout) {
    Log log(this, "connect(ipAddress:timeout:)", __LINE__);
    const Prelix10Error notFound(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound);
    if (timeout < 0) raiseError(log, notFound);
    Stopwatch watch;
    watch.start();
    // A printer held by another host refuses; that is retried for at most a second.
    const std::int64_t refusalLimit = !retriesRefusal_ ? 0 : timeout <= 1000 ? timeout : 1000;
    std::optional<Prelix10Error> recorded;
    for (;;) {
        const std::int64_t remaining = timeout - elapsedWhole(watch);
        // A budget spent on entry finds nothing; one spent by retries ends with the last attempt's error.
        if (remaining < 0) raiseError(log, recorded ? *recorded : notFound);
        auto connection = std::make_unique<TcpConnection>();
        const int error = connection->connect(ipAddress, portNumber_, std::chrono::milliseconds(remaining));
        if (error == 0) {
            const int receiveError = adoptConnection(std::move(connection));
            if (receiveError == 0) return;
            if (Prelix10Logger::shared().isLogging())
                log.write("Cannot receive - errno " + std::to_string(receiveError));
            // Without a way to receive the connection is useless. No thread to receive on (the process is at
            // its task limit), or no descriptor for the reactor's watch, may come free within the budget; the
            // open then fails for that, never with a network error.
            const bool noDescriptor = isDescriptorShortage(receiveError);
            if (receiveError != EAGAIN && !noDescriptor)
                raiseError(log,
                           Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed));
            recorded = noDescriptor ? noDescriptorError() : ThreadStart::noThreadError();
            const std::int64_t elapsed = elapsedWhole(watch);
            if (elapsed >= timeout) raiseError(log, *recorded);
            PollingSleep::sleepFor(std::chrono::milliseconds(std::min<std::int64_t>(50, timeout - elapsed)));
            continue;
        }
        const bool refused = error == ECONNREFUSED;
        // No descriptor for the socket may come free within the budget: asked again, and told by its name.
        recorded = refused ? Prelix10Error(Prelix10ErrorKind::inUse,
                                           Prelix10ErrorMessage::theDeviceIsInUseByAnotherHost)
                   : isDescriptorShortage(error)
                       ? noDescriptorError()
                       : Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed);
        const std::int64_t limit = refused ? refusalLimit : timeout;
        const std::int64_t elapsed = elapsedWhole(watch);
        if (elapsed >= limit) raiseError(log, *recorded);
        WaitYield::raiseIfRequested(log);
        // The pause between attempts never runs past the limit.
        PollingSleep::sleepFor(std::chrono::milliseconds(std::min<std::int64_t>(100, limit - elapsed)));
    }
}

UDPPort::UDPPort(std::string localAddress, std::uint16_t localPortNumber, std::string remoteAddress,
                 std::uint16_t remotePortNumber)
    : NetworkPort(remoteAddress, remoteAddress),
      localAddress_(std::move(localAddress)),
      localPortNumber_(localPortNumber),
      remoteAddress_(std::move(remoteAddress)),
      remotePortNumber_(remotePortNumber) {}

void UDPPort::startConnection(std::int64_t, Completion completion) {
    auto connection = std::make_unique<UdpConnection>();
    const int error = connection->open(localAddress_, localPortNumber_, remoteAddress_, remotePortNumber_);
    if (error != 0) {
        Prelix10Error failure(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed);
        if (Prelix10Logger::shared().isLogging()) {
            Log(this, "startConnection(timeout:completion:)", __LINE__)
                .write("Error - " + Util::describe(failure));
        }
        completion(failure);
        return;
    }
    boundLocalPort_ = connection->localPort();
    if (const int receiveError = adoptConnection(std::move(connection)); receiveError != 0) {
        Prelix10Error failure(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed);
        if (Prelix10Logger::shared().isLogging()) {
            Log(this, "startConnection(timeout:completion:)", __LINE__)
                .write("Error - " + Util::describe(failure) + " (cannot receive, errno " +
                       std::to_string(receiveError) + ")");
        }
        completion(failure);
        return;
    }
    completion(std::nullopt);
}

}  // namespace Prelix10
