/*
 * Simulates an external accessory that a transport talks to through stream objects. The manager
 * keeps accessories and hands out sessions; each session's input and output streams share one
 * session state, in which bytes written to the output go to a printer session opened from the
 * engine and the replies queue up for input reads. One link thread per manager delivers every
 * stream event and observer callback in order, and ticks live sessions to pick up the printer's
 * unsolicited output. Faults set on an accessory limit write sizes and room, make reads fail and
 * refuse sessions. Accessories and the link hold session states weakly, so a session's state lives
 * as long as its streams do.
 */
#include "support/SimulatedAccessory.hpp"

#include <algorithm>
#include <cstring>

#include "prelix10/transport/EAAccessoryPortSettings.hpp"

namespace Prelix10::Testing {

namespace {
// Shared by every accessory, so each accessory and each reconnect gets a distinct connection id,
// starting at 1.
std::atomic<std::uint64_t> nextConnectionID{1};
}  // namespace

// The device's end of one session: what it has to send, its printer session, and the host's stream state.
struct SimulatedAccessorySessionState {
    // Weak, so a state kept alive by the host's streams does not keep the accessory or the link
    // thread alive; every use locks it first and does nothing when it has gone.
    std::weak_ptr<SimulatedAccessory> accessory;
    std::weak_ptr<SimulatedAccessoryLink> link;
    // Set once at open from the missing-stream faults. A side that does not exist never counts as
    // open.
    bool hasInput = false;
    bool hasOutput = false;

    std::mutex mutex;
    std::unique_ptr<PrinterSession> printer;
    // inbound holds the bytes waiting for the host's reads, and inboundOffset counts how many of
    // them have been read.
    Bytes inbound;
    std::size_t inboundOffset = 0;
    bool inputClosed = false;
    bool outputClosed = false;
    bool ended = false;
    AccessoryStreamEventHandler inputHandler;
    AccessoryStreamEventHandler outputHandler;

    // Open while the session has not ended and at least one existing side is not closed. For
    // example, with no input stream and a closed output, the session counts as closed.
    bool isOpenLocked() const {
        return !ended && ((hasInput && !inputClosed) || (hasOutput && !outputClosed));
    }
    // Drops bytes once the session has ended. The buffer is reset only when everything has been
    // read; for example, with 10 bytes all read, appending 3 leaves 3 bytes at offset 0, but with
    // 4 of them read it leaves 13 bytes at offset 4.
    void appendLocked(const Bytes& bytes) {
        if (ended || bytes.empty()) return;
        if (inboundOffset == inbound.size()) {
            inbound.clear();
            inboundOffset = 0;
        }
        inbound.insert(inbound.end(), bytes.begin(), bytes.end());
    }
};

// The link thread: ticks every session (the printer's unsolicited output, its print delay) and delivers
// stream events, one at a time, with no lock held.
class SimulatedAccessoryLink {
  public:
    // thread_ is declared last, so the mutex, the condition and the queues are built before run()
    // starts using them.
    SimulatedAccessoryLink() : thread_([this] { run(); }) {}
    // stop_ is set under the lock, so run() sees it after its wait. Items still queued at that
    // point are never run.
    ~SimulatedAccessoryLink() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        condition_.notify_all();
        thread_.join();
    }

    void add(const std::shared_ptr<SimulatedAccessorySessionState>& session) {
        std::lock_guard lock(mutex_);
        sessions_.push_back(session);
    }
    // A stream with no handler, or one closed by the host, gets no event.
    void post(AccessoryStreamEventHandler handler, AccessoryStreamEvent event) {
        if (!handler) return;
        post([handler = std::move(handler), event] { handler(event); });
    }
    void post(std::function<void()> item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        condition_.notify_all();
    }

  private:
    // Each pass waits up to 2 ms, or until items arrive, then ticks the live sessions and runs the
    // queued items in order. The lock is released around ticks and items so that they can post or
    // add without deadlocking; anything posted meanwhile runs in the next pass.
    void run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            condition_.wait_for(lock, std::chrono::milliseconds(2),
                                [this] { return stop_ || !items_.empty(); });
            if (stop_) break;
            std::vector<std::shared_ptr<SimulatedAccessorySessionState>> alive;
            // Expired sessions are pruned while strong references are collected, so tick() can
            // work on them after the lock is released.
            std::erase_if(sessions_, [&](const auto& weak) {
                auto session = weak.lock();
                if (!session) return true;
                alive.push_back(std::move(session));
                return false;
            });
            lock.unlock();
            for (const auto& session : alive) tick(*session);
            lock.lock();
            std::deque<std::function<void()>> items;
            items.swap(items_);
            lock.unlock();
            for (auto& item : items) item();
            lock.lock();
        }
    }

    // Polls the printer only while the session is open and has a printer. Any output is queued,
    // and hasBytesAvailable goes to the input handler read under the session lock, posted only
    // after that lock is released.
    void tick(SimulatedAccessorySessionState& session) {
        AccessoryStreamEventHandler handler;
        {
            std::lock_guard lock(session.mutex);
            if (!session.isOpenLocked() || !session.printer) return;
            const Bytes out = session.printer->poll();
            if (out.empty()) return;
            session.appendLocked(out);
            handler = session.inputHandler;
        }
        post(std::move(handler), AccessoryStreamEvent::hasBytesAvailable);
    }

    std::mutex mutex_;
    std::condition_variable condition_;
    bool stop_ = false;
    std::vector<std::weak_ptr<SimulatedAccessorySessionState>> sessions_;
    std::deque<std::function<void()>> items_;
    std::thread thread_;
};

class SimulatedAccessoryInput final : public AccessoryInputStream {
  public:
    explicit SimulatedAccessoryInput(std::shared_ptr<SimulatedAccessorySessionState> state)
        : state_(std::move(state)) {}

    // openCompleted arrives later on the link thread, never during the call. If the link has gone,
    // nothing is posted.
    void open() override {
        AccessoryStreamEventHandler handler;
        {
            std::lock_guard lock(state_->mutex);
            handler = state_->inputHandler;
        }
        if (auto link = state_->link.lock())
            link->post(std::move(handler), AccessoryStreamEvent::openCompleted);
    }
    // Dropping the handler stops events that are posted later from reaching the host, and later
    // reads return -1.
    void close() override {
        std::lock_guard lock(state_->mutex);
        state_->inputClosed = true;
        state_->inputHandler = nullptr;
    }
    // While a failing read is pending it reports bytes, so the host calls read() and meets the
    // failure.
    bool hasBytesAvailable() const override {
        if (auto accessory = state_->accessory.lock(); accessory && accessory->faults().failingReads > 0)
            return true;
        std::lock_guard lock(state_->mutex);
        return state_->inboundOffset < state_->inbound.size();
    }
    // A pending failing read is used up first and returns -1. After close() a read also returns
    // -1; otherwise it copies up to maxLength queued bytes and returns 0 when none are queued. An
    // ended session that was not closed still yields the bytes queued before the end.
    long read(std::uint8_t* buffer, std::size_t maxLength) override {
        if (auto accessory = state_->accessory.lock(); accessory && accessory->takeFailingRead()) return -1;
        std::lock_guard lock(state_->mutex);
        if (state_->inputClosed) return -1;
        const std::size_t available = state_->inbound.size() - state_->inboundOffset;
        const std::size_t n = std::min(available, maxLength);
        if (n > 0) std::memcpy(buffer, state_->inbound.data() + state_->inboundOffset, n);
        state_->inboundOffset += n;
        return static_cast<long>(n);
    }
    void setEventHandler(AccessoryStreamEventHandler handler) override {
        std::lock_guard lock(state_->mutex);
        state_->inputHandler = std::move(handler);
    }

  private:
    std::shared_ptr<SimulatedAccessorySessionState> state_;
};

class SimulatedAccessoryOutput final : public AccessoryOutputStream {
  public:
    explicit SimulatedAccessoryOutput(std::shared_ptr<SimulatedAccessorySessionState> state)
        : state_(std::move(state)) {}

    // openCompleted is followed by hasSpaceAvailable, in that order. The handler is copied for the
    // first post because the second moves it.
    void open() override {
        AccessoryStreamEventHandler handler;
        {
            std::lock_guard lock(state_->mutex);
            handler = state_->outputHandler;
        }
        if (auto link = state_->link.lock()) {
            link->post(handler, AccessoryStreamEvent::openCompleted);
            link->post(std::move(handler), AccessoryStreamEvent::hasSpaceAvailable);
        }
    }
    void close() override {
        std::lock_guard lock(state_->mutex);
        state_->outputClosed = true;
        state_->outputHandler = nullptr;
    }
    // Room needs a live accessory, no space fault, and a session that has neither ended nor been
    // closed.
    bool hasSpaceAvailable() const override {
        auto accessory = state_->accessory.lock();
        if (!accessory || !accessory->hasRoom()) return false;
        std::lock_guard lock(state_->mutex);
        return !state_->ended && !state_->outputClosed;
    }
    long write(const std::uint8_t* bytes, std::size_t length) override {
        auto accessory = state_->accessory.lock();
        if (!accessory) return -1;
        const SimulatedAccessoryFaults faults = accessory->faults();
        // Each write is limited to outputChunk bytes (0 counts as 1), then to the room left. For
        // example, with length 100, outputChunk 16, noSpaceAfterBytes 20 and 10 bytes already
        // taken, 16 is asked for and 10 are written.
        const std::size_t n =
            accessory->takeRoom(std::min(length, std::max<std::size_t>(faults.outputChunk, 1)));
        // Returning 0 means no room this time, unlike -1, which means the accessory has gone or
        // the session has ended or been closed.
        if (n == 0) return 0;
        const std::span<const std::uint8_t> taken(bytes, n);
        AccessoryStreamEventHandler input;
        AccessoryStreamEventHandler output;
        bool replied = false;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->ended || state_->outputClosed) return -1;
            // Recorded under the session lock, so the accessory's record and the printer see
            // writes in the same order. This takes the accessory's mutex inside the session's; no
            // shown path takes them in the reverse order.
            accessory->recordWrite(taken);
            if (state_->printer) {
                const Bytes reply = state_->printer->receive(taken);
                replied = !reply.empty();
                // replyPrefix goes in front of each non-empty reply, so a test can put bytes ahead
                // of the printer's answer.
                if (replied) state_->appendLocked(faults.replyPrefix);
                state_->appendLocked(reply);
            }
            input = state_->inputHandler;
            output = state_->outputHandler;
        }
        if (auto link = state_->link.lock()) {
            // hasBytesAvailable is posted only when the printer answered; hasSpaceAvailable is
            // posted after every accepted write, so the host goes on writing.
            if (replied) link->post(std::move(input), AccessoryStreamEvent::hasBytesAvailable);
            link->post(std::move(output), AccessoryStreamEvent::hasSpaceAvailable);
        }
        return static_cast<long>(n);
    }
    void setEventHandler(AccessoryStreamEventHandler handler) override {
        std::lock_guard lock(state_->mutex);
        state_->outputHandler = std::move(handler);
    }

  private:
    std::shared_ptr<SimulatedAccessorySessionState> state_;
};

namespace {

// Returns only what it was built with. A null stream stands for the side that the faults left out.
class SimulatedSession final : public AccessorySession {
  public:
    SimulatedSession(std::shared_ptr<Accessory> accessory, std::string protocolString,
                     std::shared_ptr<AccessoryInputStream> input,
                     std::shared_ptr<AccessoryOutputStream> output)
        : accessory_(std::move(accessory)),
          protocolString_(std::move(protocolString)),
          input_(std::move(input)),
          output_(std::move(output)) {}
    std::shared_ptr<Accessory> accessory() const override { return accessory_; }
    std::string protocolString() const override { return protocolString_; }
    std::shared_ptr<AccessoryInputStream> inputStream() const override { return input_; }
    std::shared_ptr<AccessoryOutputStream> outputStream() const override { return output_; }

  private:
    std::shared_ptr<Accessory> accessory_;
    std::string protocolString_;
    std::shared_ptr<AccessoryInputStream> input_;
    std::shared_ptr<AccessoryOutputStream> output_;
};

}  // namespace

// Given an engine and a connectedInterface, the printer's state records that interface before any
// session opens. The accessory is owned by a shared_ptr from the start, which shared_from_this and
// weak_from_this in openSession require.
std::shared_ptr<SimulatedAccessory> SimulatedAccessory::make(SimulatedAccessoryConfig config,
                                                             std::shared_ptr<VirtualPrinterEngine> engine) {
    if (engine && config.connectedInterface) {
        engine->update(
            [code = *config.connectedInterface](PrinterState& state) { state.connectedInterface = code; });
    }
    return std::shared_ptr<SimulatedAccessory>(new SimulatedAccessory(std::move(config), std::move(engine)));
}

SimulatedAccessory::SimulatedAccessory(SimulatedAccessoryConfig config,
                                       std::shared_ptr<VirtualPrinterEngine> engine)
    : config_(std::move(config)), engine_(std::move(engine)), connectionID_(nextConnectionID++) {}

SimulatedAccessory::~SimulatedAccessory() = default;

std::uint64_t SimulatedAccessory::connectionID() const {
    std::lock_guard lock(mutex_);
    return connectionID_;
}

bool SimulatedAccessory::isConnected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

std::vector<std::string> SimulatedAccessory::protocolStrings() const {
    // Configured protocol strings replace the single default one.
    if (config_.protocolStrings) return *config_.protocolStrings;
    return {EAAccessoryPortSettings::kProtocolString};
}

// Replaces every fault and resets the byte count, so noSpaceAfterBytes counts from this call on.
void SimulatedAccessory::setFaults(const SimulatedAccessoryFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
    takenSinceFaults_ = 0;
}

// Grants what is wanted, capped by the budget left under noSpaceAfterBytes. The inner min keeps
// the subtraction from wrapping: with a budget of 20 and 25 already taken, it grants 0.
std::size_t SimulatedAccessory::takeRoom(std::size_t wanted) {
    std::lock_guard lock(mutex_);
    if (faults_.noSpace) return 0;
    std::size_t n = wanted;
    if (faults_.noSpaceAfterBytes)
        n = std::min(n, *faults_.noSpaceAfterBytes - std::min(*faults_.noSpaceAfterBytes, takenSinceFaults_));
    takenSinceFaults_ += n;
    return n;
}

// Applies the same rule as takeRoom without using up any room.
bool SimulatedAccessory::hasRoom() const {
    std::lock_guard lock(mutex_);
    return !faults_.noSpace && (!faults_.noSpaceAfterBytes || takenSinceFaults_ < *faults_.noSpaceAfterBytes);
}

SimulatedAccessoryFaults SimulatedAccessory::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

// Each call uses up one failing read.
bool SimulatedAccessory::takeFailingRead() {
    std::lock_guard lock(mutex_);
    if (faults_.failingReads <= 0) return false;
    --faults_.failingReads;
    return true;
}

// Keeps each write with its time, and every byte in one concatenated record.
void SimulatedAccessory::recordWrite(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    writes_.push_back({std::chrono::steady_clock::now(), Bytes(bytes.begin(), bytes.end())});
    received_.insert(received_.end(), bytes.begin(), bytes.end());
}

// Every request is counted, refused ones included. A request is refused when the accessory is
// disconnected, under refuseAlways, while refuseSessions counts down (each refusal uses one up,
// even when the protocol would not have matched), or when the protocol is not among
// protocolStrings().
std::shared_ptr<AccessorySession> SimulatedAccessory::openSession(
    const std::string& protocolString, const std::shared_ptr<SimulatedAccessoryLink>& link) {
    SimulatedAccessoryFaults faults;
    {
        std::lock_guard lock(mutex_);
        ++sessionRequests_;
        if (!connected_) return nullptr;
        if (faults_.refuseAlways) return nullptr;
        if (faults_.refuseSessions > 0) {
            --faults_.refuseSessions;
            return nullptr;
        }
        faults = faults_;
    }
    const auto protocols = protocolStrings();
    if (std::find(protocols.begin(), protocols.end(), protocolString) == protocols.end()) return nullptr;

    auto state = std::make_shared<SimulatedAccessorySessionState>();
    state->accessory = weak_from_this();
    state->link = link;
    state->hasInput = !faults.missingInputStream;
    state->hasOutput = !faults.missingOutputStream;
    // Each session gets its own printer session on the data channel.
    if (engine_) state->printer = engine_->openSession(PrinterChannel::data);
    {
        std::lock_guard lock(mutex_);
        ++sessionsGiven_;
        // Expired entries are pruned on each open, so sessions_ does not grow without limit.
        std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
        sessions_.push_back(state);
    }
    link->add(state);
    std::shared_ptr<AccessoryInputStream> input;
    std::shared_ptr<AccessoryOutputStream> output;
    if (state->hasInput) input = std::make_shared<SimulatedAccessoryInput>(state);
    if (state->hasOutput) output = std::make_shared<SimulatedAccessoryOutput>(state);
    return std::make_shared<SimulatedSession>(shared_from_this(), protocolString, std::move(input),
                                              std::move(output));
}

// connected_ is cleared first, so new opens fail. Each live session is then ended once and
// endEncountered goes to both handlers; sessions that have already ended are skipped, so a second
// disconnect posts nothing.
void SimulatedAccessory::disconnect() {
    std::vector<std::shared_ptr<SimulatedAccessorySessionState>> sessions;
    {
        std::lock_guard lock(mutex_);
        connected_ = false;
        for (const auto& weak : sessions_) {
            if (auto session = weak.lock()) sessions.push_back(std::move(session));
        }
    }
    for (const auto& session : sessions) {
        AccessoryStreamEventHandler input;
        AccessoryStreamEventHandler output;
        {
            std::lock_guard lock(session->mutex);
            if (session->ended) continue;
            session->ended = true;
            input = session->inputHandler;
            output = session->outputHandler;
        }
        if (auto link = session->link.lock()) {
            link->post(std::move(input), AccessoryStreamEvent::endEncountered);
            link->post(std::move(output), AccessoryStreamEvent::endEncountered);
        }
    }
}

// A new connection id marks a new connection. Sessions ended by disconnect stay ended.
void SimulatedAccessory::reconnect() {
    std::lock_guard lock(mutex_);
    connected_ = true;
    connectionID_ = nextConnectionID++;
}

// Sends bytes from the device unprompted: they are queued on every open session, and each
// session's input handler gets hasBytesAvailable.
void SimulatedAccessory::deviceSend(std::span<const std::uint8_t> bytes) {
    std::vector<std::shared_ptr<SimulatedAccessorySessionState>> sessions;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : sessions_) {
            if (auto session = weak.lock()) sessions.push_back(std::move(session));
        }
    }
    for (const auto& session : sessions) {
        AccessoryStreamEventHandler input;
        {
            std::lock_guard lock(session->mutex);
            if (!session->isOpenLocked()) continue;
            session->appendLocked(Bytes(bytes.begin(), bytes.end()));
            input = session->inputHandler;
        }
        if (auto link = session->link.lock())
            link->post(std::move(input), AccessoryStreamEvent::hasBytesAvailable);
    }
}

std::vector<SimulatedAccessoryWrite> SimulatedAccessory::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

Bytes SimulatedAccessory::receivedBytes() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::size_t SimulatedAccessory::sessionRequests() const {
    std::lock_guard lock(mutex_);
    return sessionRequests_;
}

std::size_t SimulatedAccessory::sessionsGiven() const {
    std::lock_guard lock(mutex_);
    return sessionsGiven_;
}

// Collects live states under the accessory lock, then checks each under its own lock, never
// holding the accessory's mutex while taking a session's.
std::size_t SimulatedAccessory::openSessions() const {
    std::vector<std::shared_ptr<SimulatedAccessorySessionState>> sessions;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : sessions_) {
            if (auto session = weak.lock()) sessions.push_back(std::move(session));
        }
    }
    std::size_t open = 0;
    for (const auto& session : sessions) {
        std::lock_guard lock(session->mutex);
        if (session->isOpenLocked()) ++open;
    }
    return open;
}

// Each manager has its own link thread, which its accessories' sessions also use.
SimulatedAccessoryManager::SimulatedAccessoryManager() : link_(std::make_shared<SimulatedAccessoryLink>()) {}

SimulatedAccessoryManager::~SimulatedAccessoryManager() = default;

void SimulatedAccessoryManager::addAccessory(const std::shared_ptr<SimulatedAccessory>& accessory) {
    std::shared_ptr<AccessoryManagerObserver> observer;
    {
        std::lock_guard lock(mutex_);
        accessories_.push_back(accessory);
        observer = observer_.lock();
    }
    // Posted on the link thread, so it is ordered with the stream events posted before it.
    if (observer) link_->post([observer, accessory] { observer->accessoryDidConnect(accessory); });
}

void SimulatedAccessoryManager::removeAccessory(const std::shared_ptr<SimulatedAccessory>& accessory) {
    // Disconnecting first queues the end events before accessoryDidDisconnect.
    accessory->disconnect();
    std::shared_ptr<AccessoryManagerObserver> observer;
    {
        std::lock_guard lock(mutex_);
        std::erase(accessories_, accessory);
        observer = observer_.lock();
    }
    if (observer) link_->post([observer, accessory] { observer->accessoryDidDisconnect(accessory); });
}

void SimulatedAccessoryManager::reconnectAccessory(const std::shared_ptr<SimulatedAccessory>& accessory) {
    // Ends the old sessions, gives a new connection id, and adds the accessory back if it had been
    // removed.
    accessory->disconnect();
    accessory->reconnect();
    std::shared_ptr<AccessoryManagerObserver> observer;
    {
        std::lock_guard lock(mutex_);
        if (std::find(accessories_.begin(), accessories_.end(), accessory) == accessories_.end()) {
            accessories_.push_back(accessory);
        }
        observer = observer_.lock();
    }
    if (observer) link_->post([observer, accessory] { observer->accessoryDidConnect(accessory); });
}

// Takes each accessory's mutex while holding the manager's.
std::vector<std::shared_ptr<Accessory>> SimulatedAccessoryManager::connectedAccessories() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Accessory>> list;
    for (const auto& accessory : accessories_) {
        if (accessory->isConnected()) list.push_back(accessory);
    }
    return list;
}

// Only accessories known to this manager, matched by pointer, can open a session; a removed
// accessory gets nullptr.
std::shared_ptr<AccessorySession> SimulatedAccessoryManager::openSession(
    const std::shared_ptr<Accessory>& accessory, const std::string& protocolString) {
    std::shared_ptr<SimulatedAccessory> simulated;
    {
        std::lock_guard lock(mutex_);
        for (const auto& known : accessories_) {
            if (known == accessory) simulated = known;
        }
    }
    if (!simulated) return nullptr;
    return simulated->openSession(protocolString, link_);
}

// Held weakly: once the observer is gone, no notifications are posted.
void SimulatedAccessoryManager::setObserver(std::weak_ptr<AccessoryManagerObserver> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

}  // namespace Prelix10::Testing
