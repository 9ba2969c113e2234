#include "prelix10/transport/OrvoDeviceManager.hpp"

#include <algorithm>

#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/FormatConverter.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/Semaphore.hpp"

namespace Prelix10 {

namespace {

const char* const kExclusiveOpen =
    "exclusiveOpenPort(interfaceType:identifier:timeout:subIdentifiers:targetType:)";

// Every port in the registry belongs to this process, so the refusal says so: "another process" is kept for
// a device that the system itself reports held.
Prelix10Error inUse() {
    return Prelix10Error(Prelix10ErrorKind::inUse, std::string(OrvoDeviceManager::kInUseInThisProcess));
}

}  // namespace

LeafLock& OrvoDeviceManager::lock() {
    static constinit LeafLock mutex;
    return mutex;
}

std::uint64_t& OrvoDeviceManager::changes() {
    static constinit std::uint64_t count = 0;
    return count;
}

std::vector<std::shared_ptr<RawPort>> OrvoDeviceManager::snapshot(std::uint64_t& changesSeen) {
    std::vector<std::shared_ptr<RawPort>> own;
    for (auto& entry : entries(changesSeen)) own.push_back(std::move(entry.port));
    return own;
}

std::vector<OrvoDeviceManager::Entry> OrvoDeviceManager::entries(std::uint64_t& changesSeen) {
    const std::uint64_t generation = ForkHandlers::generation();
    std::vector<Entry> own;
    std::lock_guard guard(lock());
    changesSeen = changes();
    own.reserve(ports().size());
    for (const auto& entry : ports())
        if (entry.forkGeneration == generation) own.push_back(entry);
    return own;
}

std::vector<OrvoDeviceManager::Waiter>& OrvoDeviceManager::releaseWaiters() {
    static auto* waiters = new std::vector<Waiter>();
    return *waiters;
}

std::vector<OrvoDeviceManager::Entry>& OrvoDeviceManager::ports() {
    static auto* registered = new std::vector<Entry>();
    return *registered;
}

std::shared_ptr<RawPort> OrvoDeviceManager::exclusiveOpenPort(
    InterfaceType interfaceType, const std::string& identifier, std::int64_t timeout,
    std::optional<std::vector<std::string>> subIdentifiers, RawPortTargetType targetType) {
    Stopwatch watch;
    watch.start();
    const auto elapsed = [&] { return static_cast<std::int64_t>(watch.elapsedMilliseconds()); };
    auto port = RawPortFactory::create(interfaceType, identifier, targetType, std::move(subIdentifiers));

    struct Outcome {
        std::optional<Prelix10Error> error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto done = std::make_shared<Semaphore>(0);
    const std::int64_t lookupBudget = timeout - elapsed();
    GlobalQueue::async([port, outcome, done, lookupBudget] {
        try {
            registerPort(port, lookupBudget);
        } catch (const Prelix10Error& error) {
            outcome->error = error;
        } catch (...) {
            if (isForcedUnwind()) throw;
            outcome->error = Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
        }
        done->signal();
    });
    done->wait();
    if (outcome->error) throw *outcome->error;

    try {
        port->open(timeout - elapsed());
    } catch (...) {
        releasePort(port.get());
        throw;
    }
    return port;
}

void OrvoDeviceManager::registerPort(const std::shared_ptr<RawPort>& port, std::int64_t timeout) {
    const Log log(nullptr, "OrvoDeviceManager", kExclusiveOpen, __LINE__);
    Stopwatch watch;
    watch.start();
    try {
        port->findDevice(timeout);
    } catch (const Prelix10Error& error) {
        if (error.kind() == Prelix10ErrorKind::notFound &&
            port->interfaceType() == InterfaceType::bluetoothLE) {
            // A device held open by another port no longer advertises; a port made for its identifier means
            // it is in use rather than absent.
            const std::string wanted = FormatConverter::normalizeMacAddress(port->identifier());
            std::uint64_t seen = 0;
            for (const auto& registered : snapshot(seen)) {
                if (FormatConverter::normalizeMacAddress(registered->identifier()) == wanted)
                    raiseError(log, inUse());
            }
        }
        raiseError(log, error);
    }
    registerFoundPort(port, timeout - static_cast<std::int64_t>(watch.elapsedMilliseconds()));
}

void OrvoDeviceManager::registerFoundPort(const std::shared_ptr<RawPort>& port, std::int64_t timeout) {
    const Log log(nullptr, "OrvoDeviceManager", kExclusiveOpen, __LINE__);
    const auto deadline = Deadline::after(std::chrono::milliseconds(std::max<std::int64_t>(timeout, 0)));
    // The ports are compared outside the lock (a port's identifiers may take its own locks); the port joins
    // only if no port came or went meanwhile, else the comparison is made again.
    for (;;) {
        std::uint64_t seen = 0;
        const auto registered = entries(seen);
        bool inTheWay = false;
        bool onlyClosing = true;
        for (const auto& other : registered) {
            if (!other.port->isSameDevice(*port)) continue;
            inTheWay = true;
            onlyClosing = onlyClosing && other.closing;
        }
        if (inTheWay) {
            // A port whose close is queued goes soon: its release is waited for within the time left, and the
            // comparison is made again.
            if (!onlyClosing || std::chrono::steady_clock::now() >= deadline) raiseError(log, inUse());
            auto released = std::make_shared<Semaphore>(0);
            {
                const std::uint64_t generation = ForkHandlers::generation();
                std::lock_guard guard(lock());
                if (changes() != seen) continue;
                releaseWaiters().push_back({released, generation});
            }
            if (!released->waitUntil(deadline)) {
                std::lock_guard guard(lock());
                std::erase_if(releaseWaiters(), [&](const Waiter& w) { return w.released == released; });
            }
            continue;
        }
        const std::uint64_t generation = ForkHandlers::generation();
        std::lock_guard guard(lock());
        if (changes() != seen) continue;
        ports().push_back({port, generation});
        ++changes();
        return;
    }
}

void OrvoDeviceManager::markClosing(const RawPort* port) {
    const std::uint64_t generation = ForkHandlers::generation();
    std::lock_guard guard(lock());
    for (auto& entry : ports())
        if (entry.port.get() == port && entry.forkGeneration == generation) entry.closing = true;
}

bool OrvoDeviceManager::isAlreadyOpened(const RawPort& port) {
    std::uint64_t seen = 0;
    const auto registered = snapshot(seen);
    return std::any_of(registered.begin(), registered.end(),
                       [&](const auto& other) { return other->isSameDevice(port); });
}

void OrvoDeviceManager::releasePort(const RawPort* port) {
    // The last holder of the port may be the registry: it goes after the lock, and the registrations that
    // wait for a release are woken after it too (a semaphore has a lock of its own).
    std::shared_ptr<RawPort> removed;
    std::vector<std::shared_ptr<Semaphore>> waiting;
    {
        const std::uint64_t generation = ForkHandlers::generation();
        std::lock_guard guard(lock());
        auto& list = ports();
        auto it =
            std::find_if(list.begin(), list.end(), [port](const auto& p) { return p.port.get() == port; });
        // The parent's port stays: destroying it here could wait for a lock a thread of the parent held.
        if (it == list.end() || it->forkGeneration != generation) return;
        removed = std::move(it->port);
        list.erase(it);
        ++changes();
        // The parent's waiters stay, untouched.
        auto& waiters = releaseWaiters();
        for (auto& waiter : waiters)
            if (waiter.forkGeneration == generation) waiting.push_back(std::move(waiter.released));
        std::erase_if(waiters, [](const Waiter& w) { return !w.released; });
    }
    for (const auto& released : waiting) released->signal();
}

std::size_t OrvoDeviceManager::registeredCount() {
    const std::uint64_t generation = ForkHandlers::generation();
    std::lock_guard guard(lock());
    return static_cast<std::size_t>(std::count_if(ports().begin(), ports().end(), [&](const Entry& entry) {
        return entry.forkGeneration == generation;
    }));
}

}  // namespace Prelix10
