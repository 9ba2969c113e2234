#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/FormatConverter.hpp"
#include "prelix10/core/LeafLock.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/NetworkInformation.hpp"
#include "prelix10/core/OrvoConnectionSettings.hpp"
#include "prelix10/core/PrinterSpecConstants.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/core/Timer.hpp"
#include "prelix10/discovery/DiscoverySocket.hpp"
#include "prelix10/model/ModelDetection.hpp"
#include "prelix10/model/PrinterSpec.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/Reactor.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/protocol/DiscoveryParser.hpp"
#include "prelix10/transport/NetworkPortSettings.hpp"

namespace Prelix10 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kClassName = "LANOrvoDeviceDiscoveryManager";
constexpr auto kStep = std::chrono::milliseconds(10);
// The requests go out again after this much time of taking replies.
constexpr auto kRequestInterval = std::chrono::milliseconds(500);
// The token is a flag with nothing to wait on: a wait for replies looks at it this often.
constexpr auto kStopCheck = std::chrono::milliseconds(50);
// Datagrams taken from one socket before the clock and the token are looked at again.
constexpr std::size_t kDatagramsPerBatch = 256;
// The replies a shared socket remembers, byte for byte, with what they name. The printers of a network answer
// every request alike, so each of their replies is parsed once; a network with more printers than this has
// the rest parsed each time.
constexpr std::size_t kRememberedReplies = 32;
// A lookup that joins a shared socket has the next requests go out at once, but never sooner than this after
// the last ones: a burst of lookups costs a few cycles, not one each.
constexpr auto kJoinGap = std::chrono::milliseconds(50);
// How often a shared socket that the reactor could not watch (no thread to be had) asks again.
constexpr auto kThreadRetry = std::chrono::milliseconds(50);

// The error a failure of our own resources (a thread, a socket, memory) reaches the application as; an
// error of the system's own kind stays as it is. Called inside a catch block.
Prelix10Error resourceFailure(const char* method) {
    const Log log(nullptr, kClassName, method, __LINE__);
    std::string detail;
    try {
        throw;
    } catch (const Prelix10Error& error) {
        log.writeIfLogging("Error - " + error.description());
        return error;
    } catch (const std::exception& failure) {
        detail = failure.what();
    } catch (...) {
        detail = "unknown exception";
    }
    const Prelix10Error error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
    if (Prelix10Logger::shared().isLogging())
        log.write("Error - " + error.description() + " (" + detail + ")");
    return error;
}

// The error that ends a run or a lookup whose discovery socket could not be opened or watched for want of a
// descriptor or memory; none for anything else (an address gone with its network), which is tried again or
// left out.
std::optional<Prelix10Error> shortageError(int error) {
    if (isDescriptorShortage(error)) return noDescriptorError();
    if (error == ENOBUFS || error == ENOMEM)
        return Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
    return std::nullopt;
}

// The application's completion of a find; what it throws stays with it.
void callCompletion(const LANOrvoDeviceDiscoveryManager::FindCompletion& completion,
                    std::shared_ptr<OrvoPrinter> printer, std::optional<Prelix10Error> error) {
    try {
        completion(std::move(printer), std::move(error));
    } catch (...) {
        if (isForcedUnwind()) throw;
    }
}

// Never destroyed: discovery loops read them and may still run while the process exits.
LeafLock& overrideMutex() {
    static constinit LeafLock mutex;
    return mutex;
}
std::optional<std::string>& overrideSlot() {
    static auto* slot = new std::optional<std::string>();
    return *slot;
}
// The first and last address (host order) a loopback discovery asks; none outside loopback mode.
std::optional<std::pair<std::uint32_t, std::uint32_t>>& loopbackSlot() {
    static auto* slot = new std::optional<std::pair<std::uint32_t, std::uint32_t>>();
    return *slot;
}

std::string dottedAddress(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::vector<int> parseOctets(const std::string& text) {
    std::vector<int> out;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, '.')) out.push_back(std::stoi(part));
    return out;
}

}  // namespace

// One IPv4 network of the device: its own address, its mask and its directed broadcast address.
struct LANOrvoDeviceDiscoveryManager::Network {
    std::string local, mask, broadcast;
};

// What the loops of one run share. The loop that ends last reports the end of the run, so that nothing
// watches the loops and a restarted run never overlaps loops of the one before.
struct LANOrvoDeviceDiscoveryManager::Run {
    std::shared_ptr<CancellationToken> token;
    std::optional<std::string> targetIPAddress;
    // A lookup's time in milliseconds, counted by each loop from its own start: a loop that waited for a
    // thread still asks, and still has its whole time for the answers. None for a run that its token ends.
    std::optional<std::int64_t> timeLimit;
    std::vector<Network> networks;
    DidFind didFind;
    DidFinish didFinish;
    // The loops started, plus one held by the start itself until every loop is under way.
    std::size_t loops = 1;
    std::atomic<std::size_t> endedLoops{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::optional<Prelix10Error> failure;

    bool stopRequested() const;
    // Ends the run with this error (the first one counts): every loop stops, and the end reports it.
    void fail(Prelix10Error error);
    // True for the caller that ended the last loop; it then reports the end.
    bool loopEnded() { return endedLoops.fetch_add(1) + 1 == loops; }
    void finish();
};

void LANOrvoDeviceDiscoveryManager::setBroadcastTargetOverride(std::optional<std::string> address) {
    std::lock_guard guard(overrideMutex());
    overrideSlot() = std::move(address);
    loopbackSlot().reset();
}

std::optional<std::string> LANOrvoDeviceDiscoveryManager::broadcastTargetOverride() {
    std::lock_guard guard(overrideMutex());
    return overrideSlot();
}

std::optional<std::pair<std::string, std::string>> LANOrvoDeviceDiscoveryManager::loopbackTargets() {
    std::lock_guard guard(overrideMutex());
    const auto range = loopbackSlot();
    if (!range) return std::nullopt;
    return std::make_pair(dottedAddress(range->first), dottedAddress(range->second));
}

void LANOrvoDeviceDiscoveryManager::useLoopback(const LanPortNumbers& ports) {
    useLoopback(ports, "127.0.0.1", "127.0.0.254");
}

void LANOrvoDeviceDiscoveryManager::useLoopback(const LanPortNumbers& ports, const std::string& firstAddress,
                                                const std::string& lastAddress) {
    const auto first = DiscoverySocket::parseAddress(firstAddress);
    const auto last = DiscoverySocket::parseAddress(lastAddress);
    const auto isLoopback = [](std::uint32_t address) { return (address >> 24) == 127; };
    if (!first || !last || !isLoopback(*first) || !isLoopback(*last) || *last < *first ||
        *last - *first >= DiscoverySocket::kMaxTargets) {
        raiseError(Log(nullptr, kClassName, "useLoopback(ports:firstAddress:lastAddress:)", __LINE__),
                   Prelix10Error(Prelix10ErrorKind::argument,
                                 Prelix10ErrorMessage::specifiedArgumentValueIsOutOfSpecification));
    }
    NetworkInformation::setProvider([] {
        InterfaceAddressEntry entry;
        entry.name = "en-loopback";
        entry.isIPv4 = true;
        entry.isUp = true;
        entry.address = "127.0.0.1";
        entry.netmask = "255.0.0.0";
        return std::optional<std::vector<InterfaceAddressEntry>>({entry});
    });
    {
        std::lock_guard guard(overrideMutex());
        overrideSlot().reset();
        loopbackSlot() = std::make_pair(*first, *last);
    }
    NetworkPortSettings::setPorts(ports);
}

void LANOrvoDeviceDiscoveryManager::useSystemNetworks() {
    NetworkInformation::setProvider(nullptr);
    setBroadcastTargetOverride(std::nullopt);
    NetworkPortSettings::setPorts(LanPortNumbers{});
}

void LANOrvoDeviceDiscoveryManager::checkAvailability() {
    if (NetworkInformation::listIPv4Interfaces().empty()) {
        raiseError(
            Log(nullptr, kClassName, "checkAvailability()", __LINE__),
            Prelix10Error(Prelix10ErrorKind::illegalDeviceState, Prelix10ErrorMessage::networkUnavailable,
                          Prelix10ErrorCode::networkUnavailable));
    }
}

void LANOrvoDeviceDiscoveryManager::internalCheckAvailability() {
    checkAvailability();
}

void LANOrvoDeviceDiscoveryManager::internalStartDiscovery(std::shared_ptr<CancellationToken> token,
                                                           std::function<void()> completion) {
    // The run holds the manager weakly, so that dropping the manager ends the run (its destructor cancels
    // the token).
    std::weak_ptr<LANOrvoDeviceDiscoveryManager> weak =
        std::static_pointer_cast<LANOrvoDeviceDiscoveryManager>(shared_from_this());
    discover(
        token, std::nullopt,
        [weak, token](std::shared_ptr<OrvoPrinter> printer) {
            if (auto manager = weak.lock()) manager->didFindPrinter(std::move(printer), token);
        },
        [weak, completion = std::move(completion)](std::optional<Prelix10Error> failure) {
            // The base class reports the end of the run as this failure instead of a plain end.
            if (failure)
                if (auto manager = weak.lock()) manager->didFailRun(*failure);
            completion();
        });
}

std::string LANOrvoDeviceDiscoveryManager::getDirectedBroadcastAddress(const std::string& ipAddress,
                                                                       const std::string& subnetMask) {
    const Log log(nullptr, kClassName, "getDirectedBroadcastAddress(ipAddress:subnetMask:)", __LINE__);
    if (!FormatChecker::isIPv4Address(ipAddress) || !FormatChecker::isIPv4Address(subnetMask)) {
        raiseError(log,
                   Prelix10Error(Prelix10ErrorKind::unknown, makeUnexpectedStateMessage(kClassName, 280)));
    }
    const auto address = parseOctets(ipAddress);
    const auto mask = parseOctets(subnetMask);
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (i) out += '.';
        out += std::to_string((address[i] | ~mask[i]) & 0xFF);
    }
    return out;
}

bool LANOrvoDeviceDiscoveryManager::isVersion(const std::optional<std::string>& version,
                                              const std::string& atLeast) {
    if (!version) return false;
    auto components = [](std::string text) {
        for (std::size_t at; (at = text.find("RS")) != std::string::npos;) text.erase(at, 2);
        std::vector<long long> out;
        std::stringstream stream(text);
        std::string part;
        while (std::getline(stream, part, '.')) {
            if (part.empty() || part.size() > 18) continue;
            bool digits = true;
            for (char c : part) digits = digits && c >= '0' && c <= '9';
            if (digits) out.push_back(std::stoll(part));
        }
        return out;
    };
    const auto v = components(*version);
    const auto r = components(atLeast);
    for (std::size_t i = 0; i < std::min(v.size(), r.size()); ++i) {
        if (v[i] != r[i]) return v[i] > r[i];
    }
    return true;
}

namespace {

// The network-card record of one reply, when the reply is whole and names its printer by MAC address.
std::optional<OrvoNICInformation> cardOfReply(ByteView reply) {
    DiscoveryParser parser;
    if (parser.parse(reply).state != CommandParserState::complete) return std::nullopt;
    const auto& record = parser.nicInformation();
    // A reply without the MAC address cannot name its printer; it is passed over like an incomplete one.
    if (!record || !record->macAddress || !record->deviceModel) return std::nullopt;
    return *record;
}

// What a reply's record tells of its printer, once its model is known and its reply version is new enough
// for it.
std::optional<PrinterInformationRecord> informationOfCard(const OrvoNICInformation& record) {
    auto detection = ModelDetection::detectModelFromDeviceModel(record);
    auto spec = PrinterSpecTable::findSpec(detection->model());
    if (!LANOrvoDeviceDiscoveryManager::isVersion(record.responseVersion,
                                                  spec ? spec->minimumRsVersion : "1.0.0"))
        return std::nullopt;
    if (spec && spec->detectModelByExModelName) {
        if (!record.nameDetail) return std::nullopt;
        detection = ModelDetection::detectModelFromExModelName(record);
        spec = PrinterSpecTable::findSpec(detection->model());
    }
    PrinterInformationRecord information;
    information.modelDetectionInformation = detection;
    information.model = detection->model();
    information.emulation = spec ? spec->emulation : OrvoPrinterEmulation::unknown;
    information.connectionIdentifier.macAddress = record.macAddress;
    information.nicInformation = record;
    return information;
}

std::optional<PrinterInformationRecord> informationOfReply(ByteView reply) {
    const auto card = cardOfReply(reply);
    return card ? informationOfCard(*card) : std::nullopt;
}

// The network-card record the TCP ports read, from what a lookup found.
NetworkCardRecord networkCardRecord(const std::optional<PrinterInformationRecord>& information) {
    NetworkCardRecord record;
    if (information && information->nicInformation) {
        record.ipAddress = information->nicInformation->ipAddress;
        record.macAddress = information->nicInformation->macAddress;
        record.name = information->nicInformation->name;
        record.card = std::make_shared<const OrvoNICInformation>(*information->nicInformation);
    }
    return record;
}

// What a lookup matches: the identifiers normalised, and whether any printer will do.
struct LookupTarget {
    std::vector<std::string> normalized;
    std::optional<std::string> targetIPAddress;
    bool firstFound = false;

    explicit LookupTarget(const std::vector<std::string>& identifiers) {
        for (const auto& id : identifiers) {
            if (!targetIPAddress && FormatChecker::isIPv4Address(id)) targetIPAddress = id;
            normalized.push_back(FormatConverter::normalizeMacAddress(id));
        }
        firstFound = std::find(identifiers.begin(), identifiers.end(),
                               OrvoConnectionSettings::FIRST_FOUND_DEVICE()) != identifiers.end();
    }
    bool matches(const OrvoNICInformation& card) const {
        const auto& mac = card.macAddress;
        const auto& ip = card.ipAddress;
        if (!mac || !ip) return false;
        return firstFound || std::find(normalized.begin(), normalized.end(), *mac) != normalized.end() ||
               std::find(normalized.begin(), normalized.end(), *ip) != normalized.end();
    }
};

// Where a lookup's requests go on one network, and whose replies it takes: the network's directed broadcast
// (any host of the network may answer), one address, or loopback mode's range.
struct RequestTarget {
    std::string localIPAddress;
    std::uint32_t local = 0;  // host order, as the rest
    std::uint32_t mask = 0xFFFFFFFF;
    // The addresses asked: one for the broadcast and for a single address.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool isBroadcast = false;

    // Whether a reply from this address answers a request of this target.
    bool answers(std::uint32_t source) const {
        return (source >= first && source <= last) || (isBroadcast && (source & mask) == (local & mask));
    }
};

// How a lookup by address asks in loopback mode: over the whole range (a discovery, which finds every printer
// on the way), or at the range's first address only (where a shared responder listens), so that many
// waiting lookups do not each sweep the range.
enum class LoopbackAsks { wholeRange, firstAddress };

// The targets of a lookup on these networks (each with its local, mask and broadcast text).
template <class Networks>
std::vector<RequestTarget> listTargets(const Networks& networks,
                                       const std::optional<std::string>& targetIPAddress,
                                       LoopbackAsks loopbackAsks) {
    std::optional<std::string> overridden;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> loopback;
    {
        std::lock_guard guard(overrideMutex());
        overridden = overrideSlot();
        loopback = loopbackSlot();
    }
    const auto address = targetIPAddress ? DiscoverySocket::parseAddress(*targetIPAddress) : std::nullopt;
    std::vector<RequestTarget> targets;
    for (const auto& network : networks) {
        RequestTarget base;
        base.localIPAddress = network.local;
        base.local = DiscoverySocket::parseAddress(network.local).value_or(0);
        base.mask = DiscoverySocket::parseAddress(network.mask).value_or(0xFFFFFFFF);
        auto add = [&](std::uint32_t first, std::uint32_t last, bool isBroadcast) {
            targets.push_back(base);
            targets.back().first = first;
            targets.back().last = last;
            targets.back().isBroadcast = isBroadcast;
        };
        if (loopback && address && loopbackAsks == LoopbackAsks::firstAddress) {
            add(loopback->first, loopback->first, false);
        } else if (loopback) {
            add(loopback->first, loopback->second, false);
        } else if (const auto broadcast =
                       DiscoverySocket::parseAddress(overridden.value_or(network.broadcast))) {
            add(*broadcast, *broadcast, !overridden);
        }
        if (address) add(*address, *address, false);
    }
    return targets;
}

}  // namespace

std::shared_ptr<OrvoPrinter> LANOrvoDeviceDiscoveryManager::discoverOrvoPrinter(ByteView reply) {
    auto information = informationOfReply(reply);
    if (!information) return nullptr;
    OrvoConnectionSettings settings(InterfaceType::lan, *information->nicInformation->macAddress, true);
    return OrvoPrinter::create(std::move(settings), std::move(*information));
}

std::vector<LANOrvoDeviceDiscoveryManager::Network> LANOrvoDeviceDiscoveryManager::listNetworks() {
    std::vector<Network> networks;
    for (const auto& network : NetworkInformation::listIPv4Interfaces()) {
        try {
            networks.push_back({network.ipAddress(), network.subnetMask(),
                                getDirectedBroadcastAddress(network.ipAddress(), network.subnetMask())});
        } catch (const Prelix10Error&) {
            // A network that is not well-formed IPv4 text is skipped.
        }
    }
    return networks;
}

void LANOrvoDeviceDiscoveryManager::discover(std::shared_ptr<CancellationToken> token,
                                             std::optional<std::string> targetIPAddress, DidFind didFind,
                                             DidFinish didFinish) {
    auto run = std::make_shared<Run>();
    run->token = std::move(token);
    run->targetIPAddress = std::move(targetIPAddress);
    run->didFind = std::move(didFind);
    run->didFinish = std::move(didFinish);
    run->networks = listNetworks();
    startLoops(run);
}

void LANOrvoDeviceDiscoveryManager::startLoops(const std::shared_ptr<Run>& run) {
    run->loops = run->networks.size() + 1;
    for (const auto& network : run->networks) {
        try {
            GlobalQueue::async([run, network] { runDiscoveryLoop(run, std::vector<Network>{network}); });
        } catch (...) {
            // No worker for this loop: the run ends with the failure, not with a quiet end.
            run->fail(resourceFailure("discover(cancellationToken:targetIPAddress:didFind:didFinish:)"));
            run->loopEnded();
        }
    }
    if (!run->loopEnded()) return;
    // Every loop has ended already (or none could start): the end is still reported on a worker, never
    // inside the caller's start.
    try {
        GlobalQueue::async([run] { run->finish(); });
    } catch (...) {
        run->fail(resourceFailure("discover(cancellationToken:targetIPAddress:didFind:didFinish:)"));
        std::lock_guard guard(run->failureMutex);
        throw *run->failure;
    }
}

bool LANOrvoDeviceDiscoveryManager::Run::stopRequested() const {
    // Process exit ends the loops as a cancel would.
    return token->isCancelled() || failed.load() || GlobalQueue::isShuttingDown();
}

void LANOrvoDeviceDiscoveryManager::Run::fail(Prelix10Error error) {
    {
        std::lock_guard guard(failureMutex);
        if (!failure) failure = std::move(error);
    }
    failed.store(true);
}

void LANOrvoDeviceDiscoveryManager::Run::finish() {
    std::optional<Prelix10Error> outcome;
    {
        std::lock_guard guard(failureMutex);
        outcome = failure;
    }
    didFinish(std::move(outcome));
}

void LANOrvoDeviceDiscoveryManager::runDiscoveryLoop(const std::shared_ptr<Run>& run,
                                                     const std::vector<Network>& networks) {
    // The loop spends nearly all of its time waiting on the network: while it waits it holds none of the
    // threads the pool's bound allows, which the work of open printers (and other loops) needs. Its work
    // (and the found-printer events, which may run the application's code) runs outside these waits.
    auto pause = [](auto wait) {
        const BlockingWait waiting;
        wait();
    };
    try {
        const auto deadline = run->timeLimit ? Deadline::after(*run->timeLimit) : Clock::time_point::max();
        const ByteBlock version4 = DiscoveryCommand::makeRequest(true);
        const ByteBlock version1 = DiscoveryCommand::makeRequest(false);
        const std::uint16_t port = NetworkPortSettings::ports().discovery;
        struct Target {
            RequestTarget request;
            DiscoverySocket socket;
        };
        std::vector<std::unique_ptr<Target>> targets;
        for (auto& request : listTargets(networks, run->targetIPAddress, LoopbackAsks::wholeRange)) {
            targets.push_back(std::make_unique<Target>());
            targets.back()->request = std::move(request);
        }
        std::vector<const DiscoverySocket*> sockets;
        for (const auto& target : targets) sockets.push_back(&target->socket);

        // Whether a datagram comes from where this socket's request went.
        auto fromRequested = [](const Target& target, const ReceivedDatagram& datagram) {
            return datagram.sourcePort == target.socket.targetPort() &&
                   target.request.answers(datagram.sourceAddress);
        };
        // Takes what is waiting, a bounded number per socket, so the clock and the token are looked at
        // between batches even under a flood.
        auto drain = [&] {
            for (auto& target : targets) {
                for (std::size_t n = 0; n < kDatagramsPerBatch && !run->stopRequested(); ++n) {
                    auto datagram = target->socket.receive();
                    if (!datagram) break;
                    if (!fromRequested(*target, *datagram)) continue;
                    std::shared_ptr<OrvoPrinter> printer;
                    try {
                        printer = discoverOrvoPrinter(ByteView(datagram->bytes));
                    } catch (const Prelix10Error&) {
                        continue;  // a reply the parser refuses is passed over
                    }
                    if (printer) run->didFind(std::move(printer));
                }
            }
        };

        // The requests go out before the time is first looked at: a loop whose time is up when it starts
        // (it waited long for a thread, or was given none) still asks once and takes what comes at once.
        while (!run->stopRequested()) {
            for (auto& target : targets) {
                if (!target->socket.isOpen()) {
                    const auto& request = target->request;
                    const int error =
                        target->socket.open(request.localIPAddress, request.first, request.last, port);
                    // Running out of descriptors or memory is a failure of the run; anything else (an
                    // address gone with its network) is tried again in the next cycle.
                    if (const auto shortage = shortageError(error)) throw *shortage;
                    if (error != 0) continue;
                }
                if (!target->socket.send(version4)) {
                    target->socket.close();
                    continue;
                }
                pause([] { std::this_thread::sleep_for(kStep); });
                if (!target->socket.send(version1)) target->socket.close();
            }
            // Replies are taken as they come until the next requests are due or the time is up; the wait is
            // cut short only to look at the token, which has nothing to wait on.
            const auto cycleEnd = std::min(Clock::now() + kRequestInterval, deadline);
            for (;;) {
                drain();
                if (run->stopRequested()) break;
                const auto now = Clock::now();
                if (now >= cycleEnd) break;
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(cycleEnd - now);
                pause([&] { DiscoverySocket::waitAnyReadable(sockets, std::min(left, kStopCheck)); });
            }
            if (run->stopRequested() || Clock::now() >= deadline) break;
            pause([] { std::this_thread::sleep_for(kStep); });
        }
    } catch (...) {
        if (isForcedUnwind()) {
            // The thread ends inside a found-printer event: the run still counts this loop as ended. Its
            // end is reported from a worker, not from inside this handler, where an event that ended its
            // thread too would meet the unwind under way.
            if (run->loopEnded()) {
                try {
                    GlobalQueue::async([run] { run->finish(); });
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    run->finish();
                }
            }
            throw;
        }
        // A thread, a socket or memory that could not be had ends the run with an error the application
        // sees, never with a quiet end or a "not found".
        run->fail(
            resourceFailure("runDiscoveryLoop(localIPAddress:broadcastAddress:targetIPAddress:didFind:"
                            "cancellationToken:didEnd:)"));
    }
    if (run->loopEnded()) run->finish();
}

std::shared_ptr<LANOrvoDeviceDiscoveryManager::Run> LANOrvoDeviceDiscoveryManager::makeLookup(
    const std::vector<std::string>& identifiers, std::int64_t timeout, FindCompletion completion) {
    auto run = std::make_shared<Run>();
    // Cancelled by the first match; the time limit is the loops' own.
    auto token = std::make_shared<CancellationToken>();
    run->token = token;
    run->timeLimit = timeout;
    std::vector<std::string> normalized;
    for (const auto& id : identifiers) {
        if (!run->targetIPAddress && FormatChecker::isIPv4Address(id)) run->targetIPAddress = id;
        normalized.push_back(FormatConverter::normalizeMacAddress(id));
    }
    const bool firstFound = std::find(identifiers.begin(), identifiers.end(),
                                      OrvoConnectionSettings::FIRST_FOUND_DEVICE()) != identifiers.end();
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto shared = std::make_shared<FindCompletion>(std::move(completion));
    run->didFind = [done, token, normalized, firstFound, shared](std::shared_ptr<OrvoPrinter> printer) {
        if (done->load()) return;
        const auto information = printer->informationRecord();
        if (!information || !information->nicInformation) return;
        const auto& mac = information->nicInformation->macAddress;
        const auto& ip = information->nicInformation->ipAddress;
        if (!mac || !ip) return;
        const bool matches = firstFound ||
                             std::find(normalized.begin(), normalized.end(), *mac) != normalized.end() ||
                             std::find(normalized.begin(), normalized.end(), *ip) != normalized.end();
        if (!matches || done->exchange(true)) return;
        token->cancel();
        callCompletion(*shared, std::move(printer), std::nullopt);
    };
    run->didFinish = [done, shared](std::optional<Prelix10Error> failure) {
        if (done->exchange(true)) return;
        // A run that failed reports its own error: the printer may well be there.
        const Prelix10Error error =
            failure ? *failure
                    : Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound);
        Log(nullptr, kClassName, "findDevice(identifiers:timeout:completion:)", __LINE__)
            .writeIfLogging("Error - " + error.description());
        callCompletion(*shared, nullptr, error);
    };
    try {
        run->networks = listNetworks();
    } catch (const Prelix10Error& error) {
        // The networks could not be read (no descriptor left): the lookup ends with that, not "not found".
        run->fail(error);
    }
    return run;
}

void LANOrvoDeviceDiscoveryManager::findDevice(const std::vector<std::string>& identifiers,
                                               std::int64_t timeout, FindCompletion completion) {
    const auto run = makeLookup(identifiers, timeout, std::move(completion));
    std::optional<Prelix10Error> failure;
    try {
        startLoops(run);
    } catch (const Prelix10Error& error) {
        // Not even the end could be handed to a worker: it is reported here.
        failure = error;
    }
    // Outside the handler: the completion may end its thread.
    if (failure) run->didFinish(std::move(failure));
}

std::shared_ptr<OrvoPrinter> LANOrvoDeviceDiscoveryManager::findDevice(
    const std::vector<std::string>& identifiers, std::int64_t timeout) {
    // The completion runs on this thread, before the loop below returns.
    struct Answer {
        std::shared_ptr<OrvoPrinter> printer;
        std::optional<Prelix10Error> error;
    };
    auto answer = std::make_shared<Answer>();
    // An open's time ran while it waited for its turn among the items that wait long: what is left is the
    // lookup's (when nothing is, it still asks once).
    const std::int64_t lined = GlobalQueue::currentLineWait().count();
    const auto run =
        makeLookup(identifiers, std::max<std::int64_t>(0, timeout - lined),
                   [answer](std::shared_ptr<OrvoPrinter> printer, std::optional<Prelix10Error> error) {
                       answer->printer = std::move(printer);
                       answer->error = std::move(error);
                   });
    // One loop for every network, on this thread: the lookup needs no thread but the one that waits for it.
    run->loops = 1;
    if (run->networks.empty())
        run->finish();
    else
        runDiscoveryLoop(run, run->networks);
    if (answer->error) throw *answer->error;
    if (!answer->printer)
        raiseUnexpectedState(Log(nullptr, kClassName, "findDevice(identifiers:timeout:)", __LINE__), 27);
    return answer->printer;
}

// The datagram socket of one network (and discovery port) that every lookup holding no thread shares while it
// waits: a cycle of requests goes to what all of them ask (each address once), and each reply is read once
// and handed to the lookups it answers, so that waiting lookups cost no descriptor of their own. It lives
// while a lookup uses it; the last to leave closes it. Every step is short and runs under the mutex; the
// reactor's registration is added and removed outside it (a removal waits for a handler under way, which
// takes it), and so are its timers armed and cancelled: the timer's lock is one that fork takes, and the
// registry's holder waits for this mutex (ForkRank).
struct LANOrvoDeviceDiscoveryManager::SharedSocket : std::enable_shared_from_this<SharedSocket> {
    struct Member {
        std::weak_ptr<AsyncLookup> lookup;
        const AsyncLookup* owner = nullptr;
        std::shared_ptr<const LookupTarget> wanted;
        std::vector<RequestTarget> targets;  // on this socket's network
        bool answered = false;
    };
    struct RememberedReply {
        ByteBlock bytes;
        std::optional<OrvoNICInformation> card;  // none: it names no printer
    };
    using Key = std::pair<std::string, std::uint16_t>;
    // The sockets open now, so that a lookup joins the one of its network.
    struct Registry {
        struct Entry {
            std::weak_ptr<SharedSocket> socket;
            SharedSocket* raw = nullptr;  // erased before the socket goes
        };
        std::mutex mutex;
        std::map<Key, Entry> sockets;
    };
    // What a socket that closes lets go outside its mutex.
    struct Release {
        std::vector<Timer::Id> timers;
        std::uint64_t registration = 0;
        bool closeSocket = false;
        bool wasOpen = false;
    };

    SharedSocket(std::string localIPAddress, std::uint16_t port) : key(std::move(localIPAddress), port) {}

    const Key key;
    const ByteBlock version4 = DiscoveryCommand::makeRequest(true);
    const ByteBlock version1 = DiscoveryCommand::makeRequest(false);

    std::mutex mutex;
    DiscoverySocket socket;
    std::vector<Member> members;
    bool closing = false;
    // The parent's, in a child of fork(): neither the child's reactor nor its timer serves it, so a lookup of
    // the child makes a socket of its own.
    bool inherited = false;
    std::uint64_t registration = 0;
    bool registering = false;
    // The reactor could not watch the socket for want of a thread: asked again shortly.
    bool unwatched = false;
    Clock::time_point lastCycle = Clock::time_point::min();
    Clock::time_point nextCycle = Clock::time_point::max();
    Timer::Id cycleTimer = 0;
    Timer::Id secondRequestTimer = 0;
    Timer::Id watchTimer = 0;
    // Each choice of when the next cycle runs, and each second request armed, counts one: a timer armed
    // outside the mutex is kept only while no later choice replaced it.
    std::uint64_t cycleChoice = 0;
    std::uint64_t secondChoice = 0;
    bool secondPending = false;
    std::vector<RememberedReply> remembered;
    std::size_t nextRemembered = 0;

    static Registry& registry();
    static void lockRegistryForFork() noexcept;
    static void unlockRegistryInParent() noexcept;
    static void unlockRegistryInChild() noexcept;
    // The socket of this network that the lookup now waits on (made when none is open); none when the network
    // cannot be asked now. Sets failure for what ends the lookup (no descriptor to be had).
    static std::shared_ptr<SharedSocket> join(const std::shared_ptr<AsyncLookup>& lookup,
                                              const std::string& localIPAddress, std::uint16_t port,
                                              const std::vector<RequestTarget>& targets,
                                              std::optional<Prelix10Error>& failure);
    // The lookup no longer waits here; the last one closes the socket.
    void leave(const AsyncLookup* lookup);
    // The next requests go out at once, or shortly after the last ones.
    void requestSoon();
    void cycle();
    void sendSecondRequests(std::uint64_t choice);
    // Outside the mutex: arms the next cycle at `when` for the given choice, kept unless a later choice or
    // the close came meanwhile. False when no timer thread could be had.
    bool armCycle(Clock::time_point when, std::uint64_t choice);
    // With the mutex held: one request to each address any lookup asks.
    void sendLocked(const ByteBlock& request);
    // On the reactor thread: takes what the socket holds and ends the lookups it answers.
    bool readReplies();
    // Has the reactor watch the socket; with no thread to be had now, asks again shortly.
    void watch();
    // Ends every lookup waiting here with this error, and closes the socket.
    void failAll(const Prelix10Error& error);
    Release closeLocked();
    void finishClose(const Release& release);
    const std::optional<OrvoNICInformation>* recall(const ByteBlock& reply) const;
    void remember(ByteBlock reply, std::optional<OrvoNICInformation> card);
};

// One lookup that holds no thread: it waits on the shared sockets of its networks, which read the replies and
// send the requests; its deadline is a timer action.
struct LANOrvoDeviceDiscoveryManager::AsyncLookup : std::enable_shared_from_this<AsyncLookup> {
    explicit AsyncLookup(const std::vector<std::string>& identifiers)
        : wanted(std::make_shared<const LookupTarget>(identifiers)) {}

    const std::shared_ptr<const LookupTarget> wanted;
    Clock::time_point deadline;

    std::mutex mutex;
    bool ended = false;
    NetworkPortSettings::NetworkCardCompletion completion;
    std::vector<std::shared_ptr<SharedSocket>> sockets;
    Timer::Id deadlineTimer = 0;
    std::uint64_t liveNumber = 0;  // in liveLookups()

    // The one end of the lookup: everything is let go, then the completion runs.
    void end(std::optional<NetworkCardRecord> record, std::optional<Prelix10Error> error);
    // At the deadline: "Device not found.", or the missing thread when a socket it waited on could never be
    // watched.
    void expire();
};

namespace {

// The lookups under way, so that process exit ends them (the timer no longer runs their deadlines then).
struct LiveLookups {
    struct Entry {
        NetworkPortSettings::NetworkCardLookupCancel cancel;
        std::mutex* lookupMutex;  // the lookup's, which lives at least as long as the entry
        // The process's fork generation when the lookup began: in a forked child the parent's lookups are
        // left alone (their completions are the parent's work).
        std::uint64_t forkGeneration;
    };
    std::mutex mutex;
    std::uint64_t next = 1;
    std::map<std::uint64_t, Entry> lookups;
};

LiveLookups& liveLookups() {
    // Never destroyed: lookups end on other threads at exit.
    static auto* live = new LiveLookups();
    return *live;
}

// In a child of fork() the lookups are the parent's (the child has neither their reactor nor their timer): a
// lock one of its threads held is made anew, so that a close in the child still ends them.
void lockLookupsForFork() noexcept {
    liveLookups().mutex.lock();
}
void unlockLookupsInParent() noexcept {
    liveLookups().mutex.unlock();
}
void unlockLookupsInChild() noexcept {
    auto& lookups = liveLookups();
    for (auto& [number, entry] : lookups.lookups) {
        if (entry.lookupMutex->try_lock())
            entry.lookupMutex->unlock();
        else
            new (entry.lookupMutex) std::mutex();
    }
    lookups.mutex.unlock();
}

}  // namespace

LANOrvoDeviceDiscoveryManager::SharedSocket::Registry&
LANOrvoDeviceDiscoveryManager::SharedSocket::registry() {
    // Never destroyed: lookups end on other threads at exit.
    static auto* sockets = new Registry();
    return *sockets;
}

// In a child of fork() the sockets are the parent's: a lock one of its threads held is made anew, so that a
// close in the child still ends the lookups waiting on them.
void LANOrvoDeviceDiscoveryManager::SharedSocket::lockRegistryForFork() noexcept {
    registry().mutex.lock();
}
void LANOrvoDeviceDiscoveryManager::SharedSocket::unlockRegistryInParent() noexcept {
    registry().mutex.unlock();
}
void LANOrvoDeviceDiscoveryManager::SharedSocket::unlockRegistryInChild() noexcept {
    auto& open = registry();
    for (auto& [key, entry] : open.sockets) {
        if (entry.raw->mutex.try_lock())
            entry.raw->mutex.unlock();
        else
            new (&entry.raw->mutex) std::mutex();
        entry.raw->inherited = true;
    }
    open.mutex.unlock();
}

void LANOrvoDeviceDiscoveryManager::installForkHandlers() {
    // Both made at load: fork's prepare steps find them made.
    (void)liveLookups();
    (void)SharedSocket::registry();
    ForkHandlers::install(ForkRank::lanLookups, lockLookupsForFork, unlockLookupsInParent,
                          unlockLookupsInChild);
    ForkHandlers::install(ForkRank::lanSockets, SharedSocket::lockRegistryForFork,
                          SharedSocket::unlockRegistryInParent, SharedSocket::unlockRegistryInChild);
}

namespace {
[[maybe_unused]] const bool kForkHandlers = (LANOrvoDeviceDiscoveryManager::installForkHandlers(), true);
}  // namespace

std::shared_ptr<LANOrvoDeviceDiscoveryManager::SharedSocket>
LANOrvoDeviceDiscoveryManager::SharedSocket::join(const std::shared_ptr<AsyncLookup>& lookup,
                                                  const std::string& localIPAddress, std::uint16_t port,
                                                  const std::vector<RequestTarget>& targets,
                                                  std::optional<Prelix10Error>& failure) {
    const Member member{lookup, lookup.get(), lookup->wanted, targets, false};
    const Key key(localIPAddress, port);
    auto& open = registry();
    for (;;) {
        {
            std::lock_guard guard(open.mutex);
            const auto it = open.sockets.find(key);
            if (it != open.sockets.end()) {
                if (auto existing = it->second.socket.lock()) {
                    std::lock_guard socketGuard(existing->mutex);
                    if (!existing->closing && !existing->inherited) {
                        existing->members.push_back(member);
                        return existing;
                    }
                }
            }
        }
        // None open: made outside the registry's lock; of two made at once, the first registered is kept.
        auto made = std::make_shared<SharedSocket>(localIPAddress, port);
        const int error = made->socket.open(localIPAddress, port);
        if (error != 0) {
            // Running out of descriptors or memory ends the lookup; anything else (an address gone with its
            // network) leaves this network out.
            failure = shortageError(error);
            if (Prelix10Logger::shared().isLogging()) {
                Log(nullptr, kClassName, "findDevice(identifiers:timeout:completion:)", __LINE__)
                    .write("Cannot open the discovery socket - errno " + std::to_string(error));
            }
            return nullptr;
        }
        made->members.push_back(member);
        {
            std::lock_guard guard(open.mutex);
            auto& entry = open.sockets[key];
            const auto existing = entry.socket.lock();
            bool inUse = false;
            if (existing) {
                std::lock_guard socketGuard(existing->mutex);
                inUse = !existing->closing && !existing->inherited;
            }
            if (!inUse) {
                entry.socket = made;
                entry.raw = made.get();
            }
            if (inUse) continue;
        }
        made->watch();
        return made;
    }
}

LANOrvoDeviceDiscoveryManager::SharedSocket::Release
LANOrvoDeviceDiscoveryManager::SharedSocket::closeLocked() {
    Release release;
    if (closing) return release;
    closing = true;
    release.wasOpen = true;
    release.timers = {cycleTimer, secondRequestTimer, watchTimer};
    cycleTimer = secondRequestTimer = watchTimer = 0;
    release.registration = std::exchange(registration, 0);
    // A registration being made now is removed, and the socket closed, by its maker.
    release.closeSocket = !registering;
    return release;
}

void LANOrvoDeviceDiscoveryManager::SharedSocket::finishClose(const Release& release) {
    if (!release.wasOpen) return;
    for (const auto id : release.timers)
        if (id != 0) Timer::cancel(id);
    // The descriptor closes once no handler can read it.
    if (release.registration != 0) Reactor::shared().remove(release.registration);
    if (release.closeSocket) {
        std::lock_guard guard(mutex);
        socket.close();
    }
    auto& open = registry();
    std::lock_guard guard(open.mutex);
    const auto it = open.sockets.find(key);
    if (it != open.sockets.end() && it->second.raw == this) open.sockets.erase(it);
}

void LANOrvoDeviceDiscoveryManager::SharedSocket::leave(const AsyncLookup* lookup) {
    Release release;
    {
        std::lock_guard guard(mutex);
        std::erase_if(members, [lookup](const Member& member) { return member.owner == lookup; });
        if (!members.empty()) return;
        release = closeLocked();
    }
    finishClose(release);
}

void LANOrvoDeviceDiscoveryManager::SharedSocket::failAll(const Prelix10Error& error) {
    std::vector<std::weak_ptr<AsyncLookup>> waiting;
    Release release;
    {
        std::lock_guard guard(mutex);
        for (const auto& member : members) waiting.push_back(member.lookup);
        members.clear();
        release = closeLocked();
    }
    finishClose(release);
    for (const auto& weak : waiting)
        if (const auto lookup = weak.lock()) lookup->end(std::nullopt, error);
}

void LANOrvoDeviceDiscoveryManager::SharedSocket::watch() {
    int descriptor = -1;
    {
        std::lock_guard guard(mutex);
        if (closing || registration != 0 || registering) return;
        registering = true;
        watchTimer = 0;
        descriptor = socket.descriptor();
    }
    const auto self = shared_from_this();
    std::uint64_t number = 0;
    int error = 0;
    try {
        number = Reactor::shared().add(descriptor, [self] { return self->readReplies(); });
        if (number == 0) error = errno;
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    bool removeNow = false;
    bool closeNow = false;
    bool retry = false;
    std::optional<Prelix10Error> failure;
    {
        std::lock_guard guard(mutex);
        registering = false;
        if (closing) {
            removeNow = number != 0;
            closeNow = true;
        } else if (number != 0) {
            registration = number;
            unwatched = false;
        } else if (const auto shortage = shortageError(error)) {
            failure = shortage;
        } else {
            // No thread for the reactor now (one leaving may still count): asked again while lookups wait,
            // each of which ends with the missing thread at its deadline if none comes.
            unwatched = true;
            retry = true;
        }
    }
    if (retry) {
        Timer::Id armed = 0;
        try {
            armed = Timer::schedule(Clock::now() + kThreadRetry, [self] { self->watch(); });
        } catch (const Prelix10Error&) {
            // Not even the timer's thread: the lookups' deadlines end them.
        }
        bool closed = false;
        if (armed != 0) {
            std::lock_guard guard(mutex);
            closed = closing;
            if (!closed) watchTimer = armed;
        }
        if (closed) Timer::cancel(armed);
    }
    if (removeNow) Reactor::shared().remove(number);
    if (closeNow) {
        std::lock_guard guard(mutex);
        socket.close();
    }
    if (failure) {
        if (Prelix10Logger::shared().isLogging()) {
            Log(nullptr, kClassName, "findDevice(identifiers:timeout:completion:)", __LINE__)
                .write("Cannot watch the discovery socket - errno " + std::to_string(error));
        }
        failAll(*failure);
    }
}

void LANOrvoDeviceDiscoveryManager::SharedSocket::sendLocked(const ByteBlock& request) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (const auto& member : members)
        for (const auto& target : member.targets) ranges.emplace_back(target.first, target.last);
    std::sort(ranges.begin(), ranges.end());
    // Each address once, however many lookups ask it.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pending;
    for (const auto& range : ranges) {
        if (pending && range.first <= pending->second) {
            pending->second = std::max(pending->second, range.second);
            continue;
        }
        if (pending) socket.send(request, pending->first, pending->second);
        pending = range;
    }
    if (pending) socket.send(request, pending->first, pending->second);
}

void LANOrvoDeviceDiscoveryManager::SharedSocket::cycle() {
    const auto self = shared_from_this();
    Timer::Id stale = 0;
    std::uint64_t choice = 0;
    std::uint64_t second = 0;
    Clock::time_point now;
    {
        std::lock_guard guard(mutex);
        if (closing) return;
        sendLocked(version4);
        now = Clock::now();
        lastCycle = now;
        stale = std::exchange(cycleTimer, 0);
        nextCycle = Clock::time_point::max();
        choice = ++cycleChoice;
        if (!secondPending) {
            secondPending = true;
            second = ++secondChoice;
        }
    }
    if (stale != 0) Timer::cancel(stale);
    // The second request follows the first after a short pause, as the synchronous lookup sends them; the
    // next cycle begins half a second after this one.
    if (second != 0) {
        Timer::Id armed = 0;
        try {
            armed = Timer::schedule(now + kStep, [self, second] { self->sendSecondRequests(second); });
        } catch (const Prelix10Error&) {
            // No timer thread now: the next cycle asks again.
        }
        bool drop = false;
        {
            std::lock_guard guard(mutex);
            if (armed == 0 || closing) {
                if (secondChoice == second) secondPending = false;
                drop = armed != 0;
            } else if (secondPending && secondChoice == second) {
                secondRequestTimer = armed;
            }
        }
        if (drop) Timer::cancel(armed);
    }
    // Without a timer thread now (the lookups' deadlines keep it, so only for a moment) the next join asks.
    (void)armCycle(now + kRequestInterval, choice);
}

bool LANOrvoDeviceDiscoveryManager::SharedSocket::armCycle(Clock::time_point when, std::uint64_t choice) {
    const auto self = shared_from_this();
    Timer::Id armed = 0;
    try {
        armed = Timer::schedule(when, [self] { self->cycle(); });
    } catch (const Prelix10Error&) {
        return false;
    }
    bool kept = false;
    {
        std::lock_guard guard(mutex);
        if (!closing && cycleChoice == choice) {
            cycleTimer = armed;
            nextCycle = when;
            kept = true;
        }
    }
    if (!kept) Timer::cancel(armed);
    return true;
}

void LANOrvoDeviceDiscoveryManager::SharedSocket::requestSoon() {
    Timer::Id stale = 0;
    std::uint64_t choice = 0;
    Clock::time_point due;
    {
        std::lock_guard guard(mutex);
        if (closing) return;
        const auto current = Clock::now();
        due = lastCycle == Clock::time_point::min() ? current : lastCycle + kJoinGap;
        if (due > current && due >= nextCycle) return;
        if (due > current) {
            // Brought forward: the cycle armed for later is taken back below.
            stale = std::exchange(cycleTimer, 0);
            nextCycle = due;
            choice = ++cycleChoice;
        }
    }
    if (choice == 0) {
        cycle();
        return;
    }
    // A cycle that already began arms the next one itself.
    if (stale != 0 && !Timer::cancel(stale)) return;
    if (!armCycle(due, choice)) cycle();  // no timer thread now: this join asks at once
}

void LANOrvoDeviceDiscoveryManager::SharedSocket::sendSecondRequests(std::uint64_t choice) {
    std::lock_guard guard(mutex);
    if (secondChoice == choice) {
        secondPending = false;
        secondRequestTimer = 0;
    }
    if (!closing) sendLocked(version1);
}

const std::optional<OrvoNICInformation>* LANOrvoDeviceDiscoveryManager::SharedSocket::recall(
    const ByteBlock& reply) const {
    for (const auto& entry : remembered)
        if (entry.bytes == reply) return &entry.card;
    return nullptr;
}

void LANOrvoDeviceDiscoveryManager::SharedSocket::remember(ByteBlock reply,
                                                           std::optional<OrvoNICInformation> card) {
    RememberedReply entry{std::move(reply), std::move(card)};
    if (remembered.size() < kRememberedReplies) {
        remembered.push_back(std::move(entry));
        return;
    }
    remembered[nextRemembered] = std::move(entry);
    nextRemembered = (nextRemembered + 1) % kRememberedReplies;
}

bool LANOrvoDeviceDiscoveryManager::SharedSocket::readReplies() {
    std::vector<std::pair<std::shared_ptr<AsyncLookup>, NetworkCardRecord>> found;
    std::optional<Prelix10Error> failure;
    try {
        std::lock_guard guard(mutex);
        if (closing) return false;
        // A bounded batch: the reactor comes back for the rest after the other descriptors had their turn.
        for (std::size_t n = 0; n < kDatagramsPerBatch; ++n) {
            auto datagram = socket.receive();
            if (!datagram) break;
            if (datagram->sourcePort != key.second) continue;
            std::optional<OrvoNICInformation> card;
            if (const auto* known = recall(datagram->bytes)) {
                card = *known;
            } else {
                try {
                    card = cardOfReply(ByteView(datagram->bytes));
                } catch (const Prelix10Error&) {
                    continue;  // a reply that could not be read is passed over, and read again if it comes
                               // again
                }
                remember(std::move(datagram->bytes), card);
            }
            if (!card) continue;
            // Only a reply that names a printer looked for, from where that lookup asked, is taken further
            // (its model and version), once.
            std::optional<std::optional<PrinterInformationRecord>> information;
            for (auto& member : members) {
                if (member.answered || !member.wanted->matches(*card)) continue;
                const auto& targets = member.targets;
                const auto source = datagram->sourceAddress;
                if (std::none_of(targets.begin(), targets.end(),
                                 [source](const RequestTarget& target) { return target.answers(source); }))
                    continue;
                if (!information) {
                    try {
                        information = informationOfCard(*card);
                    } catch (const Prelix10Error&) {
                        break;  // passed over like a reply that could not be read
                    }
                }
                if (!*information) break;
                if (auto lookup = member.lookup.lock()) {
                    member.answered = true;
                    found.emplace_back(std::move(lookup), networkCardRecord(*information));
                }
            }
        }
    } catch (...) {
        if (isForcedUnwind()) throw;
        // A fault of the reader ends the lookups waiting here with it: none would hear an answer again.
        failure = resourceFailure("findDevice(identifiers:timeout:completion:)");
    }
    if (failure) {
        failAll(*failure);
        return false;
    }
    for (auto& [lookup, record] : found) lookup->end(std::move(record), std::nullopt);
    return true;
}

void LANOrvoDeviceDiscoveryManager::AsyncLookup::end(std::optional<NetworkCardRecord> record,
                                                     std::optional<Prelix10Error> error) {
    NetworkPortSettings::NetworkCardCompletion done;
    Timer::Id timer = 0;
    std::vector<std::shared_ptr<SharedSocket>> joined;
    {
        std::lock_guard guard(mutex);
        if (ended) return;
        ended = true;
        done = std::move(completion);
        timer = std::exchange(deadlineTimer, 0);
        joined = std::move(sockets);
    }
    {
        auto& live = liveLookups();
        std::lock_guard guard(live.mutex);
        live.lookups.erase(liveNumber);
    }
    if (timer != 0) Timer::cancel(timer);
    for (const auto& socket : joined) socket->leave(this);
    joined.clear();
    if (error) {
        Log(nullptr, kClassName, "findDevice(identifiers:timeout:completion:)", __LINE__)
            .writeIfLogging("Error - " + error->description());
    }
    if (done) done(std::move(record), std::move(error));
}

void LANOrvoDeviceDiscoveryManager::AsyncLookup::expire() {
    std::vector<std::shared_ptr<SharedSocket>> joined;
    {
        std::lock_guard guard(mutex);
        joined = sockets;
    }
    bool unwatched = false;
    for (const auto& socket : joined) {
        std::lock_guard guard(socket->mutex);
        unwatched = unwatched || socket->unwatched;
    }
    end(std::nullopt, unwatched
                          ? ThreadStart::noThreadError()
                          : Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound));
}

NetworkPortSettings::NetworkCardLookupCancel LANOrvoDeviceDiscoveryManager::findNetworkCard(
    const std::vector<std::string>& identifiers, std::int64_t timeout,
    NetworkPortSettings::NetworkCardCompletion completion) {
    static std::once_flag exitHook;
    std::call_once(exitHook, [] {
        (void)liveLookups();
        (void)SharedSocket::registry();
        // The timer stops at exit: a lookup under way ends there, and its completion hands its end on.
        GlobalQueue::atShutdown([] {
            std::vector<NetworkPortSettings::NetworkCardLookupCancel> cancels;
            {
                const std::uint64_t generation = ForkHandlers::generation();
                auto& live = liveLookups();
                std::lock_guard guard(live.mutex);
                for (const auto& [number, entry] : live.lookups)
                    if (entry.forkGeneration == generation) cancels.push_back(entry.cancel);
            }
            for (const auto& cancel : cancels)
                cancel(Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed));
        });
    });
    auto lookup = std::make_shared<AsyncLookup>(identifiers);
    lookup->completion = std::move(completion);
    const std::uint16_t port = NetworkPortSettings::ports().discovery;
    const std::weak_ptr<AsyncLookup> weak = lookup;
    NetworkPortSettings::NetworkCardLookupCancel cancel = [weak](const Prelix10Error& error) {
        if (const auto running = weak.lock()) running->end(std::nullopt, error);
    };
    std::vector<Network> networks;
    try {
        networks = listNetworks();
    } catch (const Prelix10Error& error) {
        // The networks could not be read (no descriptor left): the lookup ends with that, not "not found".
        lookup->end(std::nullopt, error);
        return cancel;
    }
    if (networks.empty()) {
        lookup->end(std::nullopt,
                    Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound));
        return cancel;
    }
    {
        auto& live = liveLookups();
        std::lock_guard guard(live.mutex);
        lookup->liveNumber = live.next++;
        live.lookups.emplace(lookup->liveNumber,
                             LiveLookups::Entry{cancel, &lookup->mutex, ForkHandlers::generation()});
    }
    // The time counts from here: the first requests go out at once.
    lookup->deadline = Deadline::after(std::max<std::int64_t>(timeout, 0));
    bool scheduled = false;
    {
        std::lock_guard guard(lookup->mutex);
        try {
            lookup->deadlineTimer = Timer::schedule(lookup->deadline, [lookup] { lookup->expire(); });
            scheduled = true;
        } catch (const Prelix10Error&) {
            // No timer thread: ended below, outside the mutex.
        }
    }
    if (!scheduled) {
        const auto error = ThreadStart::noThreadError();
        if (Prelix10Logger::shared().isLogging()) {
            Log(nullptr, kClassName, "findDevice(identifiers:timeout:completion:)", __LINE__)
                .write("Error - " + error.description() + " (timer)");
        }
        lookup->end(std::nullopt, error);
        return cancel;
    }
    const auto targets = listTargets(networks, lookup->wanted->targetIPAddress, LoopbackAsks::firstAddress);
    std::vector<std::shared_ptr<SharedSocket>> joined;
    for (const auto& network : networks) {
        std::vector<RequestTarget> own;
        for (const auto& target : targets)
            if (target.localIPAddress == network.local) own.push_back(target);
        std::optional<Prelix10Error> failure;
        auto socket = SharedSocket::join(lookup, network.local, port, own, failure);
        if (failure) {
            lookup->end(std::nullopt, std::move(failure));
            return cancel;
        }
        if (!socket) continue;
        bool endedMeanwhile = false;
        {
            std::lock_guard guard(lookup->mutex);
            endedMeanwhile = lookup->ended;
            if (!endedMeanwhile) lookup->sockets.push_back(socket);
        }
        // Ended while it joined (an answer, a cancel): it leaves at once.
        if (endedMeanwhile) {
            socket->leave(lookup.get());
            return cancel;
        }
        joined.push_back(std::move(socket));
    }
    for (const auto& socket : joined) socket->requestSoon();
    return cancel;
}

void LANOrvoDeviceDiscoveryManager::installNetworkCardLookup() {
    static std::once_flag once;
    std::call_once(once, [] {
        NetworkPortSettings::setDefaultNetworkCardLookup(
            [](const std::vector<std::string>& identifiers, std::int64_t timeout) {
                auto manager = std::make_shared<LANOrvoDeviceDiscoveryManager>();
                const auto printer = manager->findDevice(identifiers, timeout);
                return networkCardRecord(printer->informationRecord());
            });
        NetworkPortSettings::setAsyncNetworkCardLookup(&findNetworkCard);
    });
}

}  // namespace Prelix10
