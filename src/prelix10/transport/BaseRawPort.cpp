/*
 * Implements every raw port operation once, over the transport hooks that a dynamic_cast of the
 * port to BaseRawPortProtocol finds. Each operation hands the hook a completion, blocks on a
 * semaphore until that completion runs, and then returns the bytes or throws the reported error.
 * Open spends a single timeout across findDevice, which retries availability checks, and the
 * hook's own open. readUntilSize, clearReadBuffer and write first require a connection. Queries
 * return neutral values when no hooks are found.
 */
#include "prelix10/transport/BaseRawPort.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/platform/Semaphore.hpp"
#include "prelix10/transport/PollingSleep.hpp"

namespace Prelix10 {

namespace {

// Shared between the caller and the completion lambda, so it stays alive whichever thread runs the
// completion, and whenever; bytes stays empty for plain completions.
struct ResultBox {
    std::optional<Prelix10Error> error;
    std::optional<ByteBlock> bytes;
};

}  // namespace

// Default wait sleeps the whole time; arriving bytes do not end it early.
void RawPort::waitForIncomingBytes(std::chrono::milliseconds maxWait) {
    PollingSleep::sleepFor(maxWait);
}

InterfaceType BaseRawPort::interfaceType() const {
    const auto* h = hooks();
    return h ? h->internalInterfaceType() : InterfaceType::unknown;
}

std::vector<std::string> BaseRawPort::identifiers() const {
    const auto* h = hooks();
    return h ? h->internalIdentifiers() : std::vector<std::string>{};
}

bool BaseRawPort::isConnected() const {
    const auto* h = hooks();
    return h && h->internalIsConnected();
}

// Without hooks, or with a port that was never opened or was closed, the loss is nullopt and the
// answer is notOpened().
Prelix10Error BaseRawPort::notConnectedError() const {
    const auto* h = hooks();
    if (auto loss = h ? h->internalConnectionLoss() : std::nullopt) return *loss;
    return notOpened();
}

// The semaphore starts at zero, so wait blocks until the completion signals; a completion run
// before start returns leaves the count at one and wait returns at once.
void BaseRawPort::awaitCompletion(const std::function<void(BaseRawPortProtocol::Completion)>& start) {
    auto box = std::make_shared<ResultBox>();
    auto semaphore = std::make_shared<Semaphore>(0);
    start([box, semaphore](std::optional<Prelix10Error> error) {
        box->error = std::move(error);
        semaphore->signal();
    });
    semaphore->wait();
    if (box->error) throw *box->error;
}

ByteBlock BaseRawPort::awaitRead(const char* method,
                                 const std::function<void(BaseRawPortProtocol::ReadCompletion)>& start) {
    auto box = std::make_shared<ResultBox>();
    auto semaphore = std::make_shared<Semaphore>(0);
    start([box, semaphore](std::optional<ByteBlock> bytes, std::optional<Prelix10Error> error) {
        box->bytes = std::move(bytes);
        box->error = std::move(error);
        semaphore->signal();
    });
    semaphore->wait();
    if (box->error) throw *box->error;
    // Neither bytes nor an error means the hook broke its contract; this is reported as an
    // unexpected state under the caller's method name.
    if (!box->bytes) raiseUnexpectedState(Log(this, method, __LINE__), __LINE__);
    return std::move(*box->bytes);
}

void BaseRawPort::checkAvailability() {
    auto* h = hooks();
    if (!h) raiseUnexpectedState(Log(this, "checkAvailability()", __LINE__), __LINE__);
    h->internalCheckAvailability();
}

void BaseRawPort::findDevice(std::int64_t timeout) {
    Stopwatch watch;
    watch.start();
    // A check that finds no descriptor to be had (the network's interfaces cannot be read) is made again
    // within the time, as a connect waits for one to come free.
    for (;;) {
        try {
            checkAvailability();
            break;
        } catch (const Prelix10Error& error) {
            // Example: timeout 200 with 180 ms gone leaves 20, so the sleep is 20 ms rather than
            // 50; at 200 ms or more, or on any other error, the error is rethrown.
            const std::int64_t left = timeout - elapsedWhole(watch);
            if (!isNoDescriptorError(error) || left <= 0) throw;
            PollingSleep::sleepFor(std::chrono::milliseconds(std::min<std::int64_t>(50, left)));
        }
    }
    auto* h = hooks();
    if (!h) raiseUnexpectedState(Log(this, "findDevice(timeout:completion:)", __LINE__), __LINE__);
    awaitCompletion(
        [&](BaseRawPortProtocol::Completion done) { h->internalFindDevice(timeout, std::move(done)); });
}

void BaseRawPort::open(std::int64_t timeout) {
    Stopwatch watch;
    watch.start();
    // An open port is never reopened; the call fails with alreadyOpened.
    if (isConnected()) {
        raiseError(Log(this, "open(timeout:)", __LINE__),
                   Prelix10Error(Prelix10ErrorKind::invalidOperation, Prelix10ErrorMessage::alreadyOpened));
    }
    // findDevice gets what is left of the timeout after the connection check.
    findDevice(timeout - elapsedWhole(watch));
    auto* h = hooks();
    if (!h) raiseUnexpectedState(Log(this, "open(timeout:completion:)", __LINE__), __LINE__);
    // Example: timeout 5000, with findDevice done after 1200 ms, gives the hook's open 3800 ms.
    const std::int64_t remaining = timeout - elapsedWhole(watch);
    awaitCompletion(
        [&](BaseRawPortProtocol::Completion done) { h->internalOpen(remaining, std::move(done)); });
}

void BaseRawPort::close() {
    // Closing a port that is not connected does nothing, even if hooks exist.
    if (!isConnected()) return;
    if (auto* h = hooks()) h->internalClose();
}

ByteBlock BaseRawPort::readOnce(std::int64_t size) {
    auto* h = hooks();
    if (!h) raiseUnexpectedState(Log(this, "readOnce(size:completion:)", __LINE__), __LINE__);
    return awaitRead("readOnce(size:)", [&](BaseRawPortProtocol::ReadCompletion done) {
        h->internalReadOnce(size, std::move(done));
    });
}

ByteBlock BaseRawPort::readOnce(ByteRange range) {
    auto* h = hooks();
    if (!h) raiseUnexpectedState(Log(this, "readOnce(range:completion:)", __LINE__), __LINE__);
    return awaitRead("readOnce(range:)", [&](BaseRawPortProtocol::ReadCompletion done) {
        h->internalReadOnce(range, std::move(done));
    });
}

ByteBlock BaseRawPort::readOnceUnconsumed(std::int64_t size) {
    auto* h = hooks();
    if (!h) raiseUnexpectedState(Log(this, "readOnceUnconsumed(size:completion:)", __LINE__), __LINE__);
    return awaitRead("readOnceUnconsumed(size:)", [&](BaseRawPortProtocol::ReadCompletion done) {
        h->internalReadOnceUnconsumed(size, std::move(done));
    });
}

ByteBlock BaseRawPort::readUntilSize(std::int64_t size, std::int64_t timeout) {
    if (!isConnected()) raiseError(Log(this, "readUntilSize(size:timeout:)", __LINE__), notConnectedError());
    checkAvailability();
    ByteBlock collected;
    Stopwatch watch;
    watch.start();
    for (;;) {
        // Each pass asks only for the bytes still missing: for size 10, a first read of 4 makes
        // the next request 6.
        const std::int64_t missing = size - static_cast<std::int64_t>(collected.size());
        ByteBlock piece = readOnce(missing);
        collected.insert(collected.end(), piece.begin(), piece.end());
        // A size of zero or less returns after the first read.
        if (static_cast<std::int64_t>(collected.size()) >= size) return collected;
        // Time is checked only after a read, so even a timeout of 0 makes one read.
        if (elapsedWhole(watch) >= timeout) {
            raiseError(
                Log(this, "readUntilSize(size:timeout:)", __LINE__),
                Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut));
        }
        waitForIncomingBytes(std::chrono::milliseconds(10));
    }
}

void BaseRawPort::clearReadBuffer() {
    if (!isConnected()) raiseError(Log(this, "clearReadBuffer()", __LINE__), notConnectedError());
    // Bounded: a peer that floods cannot keep the drain going for ever.
    for (int pass = 0; pass < 4096; ++pass) {
        // Drains in 1024-byte reads until one comes back empty; after 4096 passes (4,194,304
        // bytes) it stops without an error.
        if (readOnce(1024).empty()) return;
    }
}

void BaseRawPort::write(const ByteBlock& data, std::int64_t timeout) {
    if (!isConnected()) raiseError(Log(this, "write(data:timeout:)", __LINE__), notConnectedError());
    checkAvailability();
    auto* h = hooks();
    if (!h) raiseUnexpectedState(Log(this, "write(data:timeout:completion:)", __LINE__), __LINE__);
    // The hook receives the whole timeout; this method measures no time of its own.
    awaitCompletion(
        [&](BaseRawPortProtocol::Completion done) { h->internalWrite(data, timeout, std::move(done)); });
}

// Devices match when their interface types are equal and at least one identifier is shared; an
// empty identifier list on either side gives false.
bool BaseRawPort::isSameDevice(const RawPort& port) const {
    if (interfaceType() != port.interfaceType()) return false;
    const auto mine = identifiers();
    const auto theirs = port.identifiers();
    for (const auto& a : mine) {
        for (const auto& b : theirs) {
            if (a == b) return true;
        }
    }
    return false;
}

}  // namespace Prelix10
