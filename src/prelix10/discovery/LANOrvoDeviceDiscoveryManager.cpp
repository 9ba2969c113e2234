#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>

#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/ForcedUnwind.hpp"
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
// The replies a lookup that holds no thread remembers as not naming its printer. The printers of a network
// answer every request alike, so each of their replies is parsed once; a network with more printers than
// this has the rest parsed each time.
constexpr std::size_t kPassedOverReplies = 32;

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
        std::optional<std::string> overridden;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> loopback;
        {
            std::lock_guard guard(overrideMutex());
            overridden = overrideSlot();
            loopback = loopbackSlot();
        }

        struct Target {
            std::string address;
            // In loopback mode: every address of the range, each asked on its own.
            std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
            bool isBroadcast = false;
            std::string localIPAddress;
            std::uint32_t local = 0;
            std::uint32_t mask = 0xFFFFFFFF;
            DiscoverySocket socket;
        };
        std::vector<std::unique_ptr<Target>> targets;
        auto addTarget = [&](const Network& network, std::string address, bool isBroadcast) {
            auto target = std::make_unique<Target>();
            target->address = std::move(address);
            target->isBroadcast = isBroadcast;
            target->localIPAddress = network.local;
            target->local = DiscoverySocket::parseAddress(network.local).value_or(0);
            target->mask = DiscoverySocket::parseAddress(network.mask).value_or(0xFFFFFFFF);
            targets.push_back(std::move(target));
        };
        for (const auto& network : networks) {
            if (loopback) {
                addTarget(network, {}, false);
                targets.back()->range = loopback;
            } else {
                addTarget(network, overridden.value_or(network.broadcast), !overridden);
            }
            if (run->targetIPAddress) addTarget(network, *run->targetIPAddress, false);
        }
        std::vector<const DiscoverySocket*> sockets;
        for (const auto& target : targets) sockets.push_back(&target->socket);

        // Whether a datagram comes from where this socket's request went.
        auto fromRequested = [](const Target& target, const ReceivedDatagram& datagram) {
            if (datagram.sourcePort != target.socket.targetPort()) return false;
            if (target.socket.isTarget(datagram.sourceAddress)) return true;
            return target.isBroadcast &&
                   (datagram.sourceAddress & target.mask) == (target.local & target.mask);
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
                    const int error =
                        target->range ? target->socket.open(target->localIPAddress, target->range->first,
                                                            target->range->second, port)
                                      : target->socket.open(target->localIPAddress, target->address, port);
                    // Running out of descriptors or memory is a failure of the run; anything else (an
                    // address gone with its network) is tried again in the next cycle.
                    if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
                        throw std::system_error(error, std::generic_category(), "discovery socket");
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
    run->networks = listNetworks();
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

// One lookup that holds no thread: its sockets are watched by the reactor, which reads each reply as it
// arrives; its requests and its deadline are timer actions. Every step is short and runs under the mutex;
// the reactor's registrations are added and removed outside it (a removal waits for a handler under way).
struct LANOrvoDeviceDiscoveryManager::AsyncLookup : std::enable_shared_from_this<AsyncLookup> {
    struct Target {
        std::string address;
        // In loopback mode: every address of the range, each asked on its own.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
        bool isBroadcast = false;
        std::string localIPAddress;
        std::uint32_t local = 0;
        std::uint32_t mask = 0xFFFFFFFF;
        DiscoverySocket socket;
        std::uint64_t registration = 0;
        bool broken = false;  // a send failed: the socket is made anew in the next cycle
    };

    explicit AsyncLookup(const std::vector<std::string>& identifiers) : wanted(identifiers) {}

    const LookupTarget wanted;
    const ByteBlock version4 = DiscoveryCommand::makeRequest(true);
    const ByteBlock version1 = DiscoveryCommand::makeRequest(false);
    std::uint16_t port = 0;
    Clock::time_point deadline;

    std::mutex mutex;
    bool ended = false;
    NetworkPortSettings::NetworkCardCompletion completion;
    // Made before the first cycle and never resized: the reactor's handlers hold pointers to its targets.
    std::vector<std::unique_ptr<Target>> targets;
    Timer::Id deadlineTimer = 0;
    Timer::Id cycleTimer = 0;
    Timer::Id secondRequestTimer = 0;
    std::uint64_t liveNumber = 0;  // in liveLookups()
    // Replies seen not to name the printer looked for, byte for byte (at most kPassedOverReplies, the oldest
    // replaced first): the same bytes are passed over again without parsing them.
    std::vector<ByteBlock> passedOver;
    std::size_t nextPassedOver = 0;

    bool wasPassedOver(const ByteBlock& reply) const;
    void passOver(ByteBlock reply);

    // Sends the requests of one cycle (sockets made or made anew as needed) and plans the next.
    void cycle();
    void sendSecondRequests();
    // On the reactor thread: takes what the socket holds; false once the lookup has ended.
    bool readReplies(Target& target);
    // The one end of the lookup: everything is let go, then the completion runs.
    void end(std::optional<NetworkCardRecord> record, std::optional<Prelix10Error> error);
    // The end for a thread, socket or memory that could not be had.
    void endForResources(const char* what);
};

namespace {

// The lookups under way, so that process exit ends them (the timer no longer runs their deadlines then).
struct LiveLookups {
    struct Entry {
        NetworkPortSettings::NetworkCardLookupCancel cancel;
        std::mutex* lookupMutex;  // the lookup's, which lives at least as long as the entry
    };
    std::mutex mutex;
    std::uint64_t next = 1;
    std::map<std::uint64_t, Entry> lookups;
};

LiveLookups& liveLookups() {
    // Never destroyed: lookups end on other threads at exit.
    static auto* live = [] {
        auto* made = new LiveLookups();
        // In a child of fork() the lookups are the parent's (the child has neither their reactor nor their
        // timer): a lock one of its threads held is made anew, so that a close in the child still ends them.
        ::pthread_atfork([] { liveLookups().mutex.lock(); }, [] { liveLookups().mutex.unlock(); },
                         [] {
                             auto& lookups = liveLookups();
                             for (auto& [number, entry] : lookups.lookups) {
                                 if (entry.lookupMutex->try_lock())
                                     entry.lookupMutex->unlock();
                                 else
                                     new (entry.lookupMutex) std::mutex();
                             }
                             lookups.mutex.unlock();
                         });
        return made;
    }();
    return *live;
}

}  // namespace

void LANOrvoDeviceDiscoveryManager::AsyncLookup::endForResources(const char* what) {
    // A missing timer or reactor thread is told as such; a socket or memory that could not be had is the
    // unknown error.
    const bool thread = std::string_view(what) != "discovery socket";
    const Prelix10Error error =
        thread ? ThreadStart::noThreadError()
               : Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
    if (Prelix10Logger::shared().isLogging()) {
        Log(nullptr, kClassName, "findDevice(identifiers:timeout:completion:)", __LINE__)
            .write("Error - " + error.description() + " (" + what + ")");
    }
    end(std::nullopt, error);
}

void LANOrvoDeviceDiscoveryManager::AsyncLookup::end(std::optional<NetworkCardRecord> record,
                                                     std::optional<Prelix10Error> error) {
    NetworkPortSettings::NetworkCardCompletion done;
    std::vector<Timer::Id> timers;
    std::vector<std::uint64_t> registrations;
    {
        std::lock_guard guard(mutex);
        if (ended) return;
        ended = true;
        done = std::move(completion);
        timers = {deadlineTimer, cycleTimer, secondRequestTimer};
        for (auto& target : targets) registrations.push_back(std::exchange(target->registration, 0));
    }
    {
        auto& live = liveLookups();
        std::lock_guard guard(live.mutex);
        live.lookups.erase(liveNumber);
    }
    for (const auto id : timers)
        if (id != 0) Timer::cancel(id);
    // The sockets close with the lookup, once no handler can read them.
    for (const auto registration : registrations)
        if (registration != 0) Reactor::shared().remove(registration);
    if (error) {
        Log(nullptr, kClassName, "findDevice(identifiers:timeout:completion:)", __LINE__)
            .writeIfLogging("Error - " + error->description());
    }
    if (done) done(std::move(record), std::move(error));
}

bool LANOrvoDeviceDiscoveryManager::AsyncLookup::readReplies(Target& target) {
    std::optional<PrinterInformationRecord> found;
    {
        std::lock_guard guard(mutex);
        if (ended) return false;
        // A bounded batch: the reactor comes back for the rest after the other descriptors had their turn.
        for (std::size_t n = 0; n < kDatagramsPerBatch; ++n) {
            auto datagram = target.socket.receive();
            if (!datagram) break;
            if (datagram->sourcePort != target.socket.targetPort()) continue;
            const bool fromTarget = target.socket.isTarget(datagram->sourceAddress);
            const bool fromNetwork =
                target.isBroadcast && (datagram->sourceAddress & target.mask) == (target.local & target.mask);
            if (!fromTarget && !fromNetwork) continue;
            if (wasPassedOver(datagram->bytes)) continue;
            // Only a reply that names the printer looked for is taken further (its model and version).
            bool named = false;
            try {
                const auto card = cardOfReply(ByteView(datagram->bytes));
                named = card && wanted.matches(*card);
                if (named) found = informationOfCard(*card);
            } catch (const Prelix10Error&) {
                continue;  // a reply that could not be read is passed over, and read again if it comes again
            }
            if (found) break;
            // Only what cannot name this printer is remembered.
            if (!named) passOver(std::move(datagram->bytes));
        }
    }
    if (found) end(networkCardRecord(found), std::nullopt);
    return true;
}

bool LANOrvoDeviceDiscoveryManager::AsyncLookup::wasPassedOver(const ByteBlock& reply) const {
    return std::find(passedOver.begin(), passedOver.end(), reply) != passedOver.end();
}

void LANOrvoDeviceDiscoveryManager::AsyncLookup::passOver(ByteBlock reply) {
    if (passedOver.size() < kPassedOverReplies) {
        passedOver.push_back(std::move(reply));
        return;
    }
    passedOver[nextPassedOver] = std::move(reply);
    nextPassedOver = (nextPassedOver + 1) % kPassedOverReplies;
}

void LANOrvoDeviceDiscoveryManager::AsyncLookup::sendSecondRequests() {
    std::lock_guard guard(mutex);
    if (ended) return;
    secondRequestTimer = 0;
    for (auto& target : targets) {
        if (target->registration != 0 && !target->broken && !target->socket.send(version1))
            target->broken = true;
    }
}

void LANOrvoDeviceDiscoveryManager::AsyncLookup::cycle() {
    const auto self = shared_from_this();
    // Sockets whose send failed are let go by the reactor first (outside the mutex), then made anew.
    std::vector<std::uint64_t> stale;
    {
        std::lock_guard guard(mutex);
        if (ended) return;
        for (auto& target : targets) {
            if (target->broken && target->registration != 0)
                stale.push_back(std::exchange(target->registration, 0));
        }
    }
    for (const auto registration : stale) Reactor::shared().remove(registration);
    for (auto& target : targets) {
        int descriptor = -1;
        {
            std::lock_guard guard(mutex);
            if (ended) return;
            if (target->registration != 0) continue;
            target->broken = false;
            const int error = target->range
                                  ? target->socket.open(target->localIPAddress, target->range->first,
                                                        target->range->second, port)
                                  : target->socket.open(target->localIPAddress, target->address, port);
            // Running out of descriptors or memory ends the lookup; anything else (an address gone with its
            // network) is tried again in the next cycle.
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                target->socket.close();
                descriptor = -2;
            } else if (error == 0) {
                descriptor = target->socket.descriptor();
            }
        }
        if (descriptor == -2) return endForResources("discovery socket");
        if (descriptor < 0) continue;
        Target* watched = target.get();
        const auto registration =
            Reactor::shared().add(descriptor, [self, watched] { return self->readReplies(*watched); });
        if (registration == 0) return endForResources("reactor");
        bool endedMeanwhile = false;
        {
            std::lock_guard guard(mutex);
            endedMeanwhile = ended;
            if (!ended) target->registration = registration;
        }
        // Ended while the socket was being registered: its registration goes with it.
        if (endedMeanwhile) return Reactor::shared().remove(registration);
    }
    {
        std::lock_guard guard(mutex);
        if (ended) return;
        for (auto& target : targets) {
            if (target->registration != 0 && !target->socket.send(version4)) target->broken = true;
        }
        // The second request follows the first after a short pause, as the synchronous lookup sends them;
        // the next cycle begins half a second after this one.
        try {
            const auto now = Clock::now();
            secondRequestTimer = Timer::schedule(now + kStep, [self] { self->sendSecondRequests(); });
            cycleTimer = Timer::schedule(now + kRequestInterval, [self] { self->cycle(); });
            return;
        } catch (const Prelix10Error&) {
            // No timer thread: the lookup cannot go on.
        }
    }
    endForResources("timer");
}
NetworkPortSettings::NetworkCardLookupCancel LANOrvoDeviceDiscoveryManager::findNetworkCard(
    const std::vector<std::string>& identifiers, std::int64_t timeout,
    NetworkPortSettings::NetworkCardCompletion completion) {
    static std::once_flag exitHook;
    std::call_once(exitHook, [] {
        (void)liveLookups();
        // The timer stops at exit: a lookup under way ends there, and its completion hands its end on.
        GlobalQueue::atShutdown([] {
            std::vector<NetworkPortSettings::NetworkCardLookupCancel> cancels;
            {
                auto& live = liveLookups();
                std::lock_guard guard(live.mutex);
                for (const auto& [number, entry] : live.lookups) cancels.push_back(entry.cancel);
            }
            for (const auto& cancel : cancels)
                cancel(Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed));
        });
    });
    auto lookup = std::make_shared<AsyncLookup>(identifiers);
    lookup->completion = std::move(completion);
    lookup->port = NetworkPortSettings::ports().discovery;
    const std::weak_ptr<AsyncLookup> weak = lookup;
    NetworkPortSettings::NetworkCardLookupCancel cancel = [weak](const Prelix10Error& error) {
        if (const auto running = weak.lock()) running->end(std::nullopt, error);
    };
    const auto networks = listNetworks();
    if (networks.empty()) {
        lookup->end(std::nullopt,
                    Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound));
        return cancel;
    }
    std::optional<std::string> overridden;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> loopback;
    {
        std::lock_guard guard(overrideMutex());
        overridden = overrideSlot();
        loopback = loopbackSlot();
    }
    auto addTarget = [&](const Network& network, std::string address, bool isBroadcast) {
        auto target = std::make_unique<AsyncLookup::Target>();
        target->address = std::move(address);
        target->isBroadcast = isBroadcast;
        target->localIPAddress = network.local;
        target->local = DiscoverySocket::parseAddress(network.local).value_or(0);
        target->mask = DiscoverySocket::parseAddress(network.mask).value_or(0xFFFFFFFF);
        lookup->targets.push_back(std::move(target));
    };
    for (const auto& network : networks) {
        if (loopback && lookup->wanted.targetIPAddress) {
            // In loopback mode the range stands in for the broadcast; a lookup by address asks the range's
            // first address (where a shared responder listens) and the address itself, so that many waiting
            // opens do not each sweep the whole range.
            addTarget(network, dottedAddress(loopback->first), false);
        } else if (loopback) {
            addTarget(network, {}, false);
            lookup->targets.back()->range = loopback;
        } else {
            addTarget(network, overridden.value_or(network.broadcast), !overridden);
        }
        if (lookup->wanted.targetIPAddress) addTarget(network, *lookup->wanted.targetIPAddress, false);
    }
    {
        auto& live = liveLookups();
        std::lock_guard guard(live.mutex);
        lookup->liveNumber = live.next++;
        live.lookups.emplace(lookup->liveNumber, LiveLookups::Entry{cancel, &lookup->mutex});
    }
    // The time counts from here: the first requests go out at once.
    lookup->deadline = Deadline::after(std::max<std::int64_t>(timeout, 0));
    bool scheduled = false;
    {
        std::lock_guard guard(lookup->mutex);
        try {
            lookup->deadlineTimer = Timer::schedule(lookup->deadline, [lookup] {
                lookup->end(std::nullopt,
                            Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound));
            });
            scheduled = true;
        } catch (const Prelix10Error&) {
            // No timer thread: ended below, outside the mutex.
        }
    }
    if (!scheduled) {
        lookup->endForResources("timer");
        return cancel;
    }
    lookup->cycle();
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
