#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "prelix10/core/ByteBlock.hpp"
#include "prelix10/core/Export.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/discovery/OrvoDeviceDiscoveryManager.hpp"
#include "prelix10/transport/NetworkPortSettings.hpp"

namespace Prelix10 {

// Finds printers on the device's IPv4 networks: every half second it sends the discovery request to each
// network's directed broadcast address (and, for a lookup by address, to that address too) on the
// discovery port, and turns each reply into a printer named by its MAC address. Only replies that come
// from the discovery port of an address the request went to (the target, or a host of the broadcast
// network) are read.
class PRELIX10_EXPORT LANOrvoDeviceDiscoveryManager final : public BaseOrvoDeviceDiscoveryManager,
                                                            public BaseOrvoDeviceDiscoveryManagerProtocol {
  public:
    using FindCompletion = std::function<void(std::shared_ptr<OrvoPrinter>, std::optional<Prelix10Error>)>;
    using DidFind = std::function<void(std::shared_ptr<OrvoPrinter>)>;
    // The end of a run: with the error that ended it, or none for a plain end.
    using DidFinish = std::function<void(std::optional<Prelix10Error>)>;

    void internalCheckAvailability() override;
    void internalStartDiscovery(std::shared_ptr<CancellationToken> token,
                                std::function<void()> completion) override;

    // Looks one printer up by IPv4 address, MAC address or the first-found identifier; the completion runs
    // exactly once. The timeout counts from the moment the lookup first asks (a lookup that waits for a
    // thread asks late, never not at all), so "Device not found." always means that nothing answered for
    // the whole timeout. A lookup that could not run to its end (no thread, socket or memory to be had)
    // ends with that error, never with "Device not found.".
    void findDevice(const std::vector<std::string>& identifiers, std::int64_t timeout,
                    FindCompletion completion);
    // The same lookup run on the calling thread, which it holds until the answer: it waits for no other
    // thread, and on a thread of the pool its wait does not count against the pool's bound. Inside an open,
    // the time the open waited for its turn among the opens under way is taken off the timeout (it still
    // asks once when none is left).
    std::shared_ptr<OrvoPrinter> findDevice(const std::vector<std::string>& identifiers,
                                            std::int64_t timeout);

    static void checkAvailability();
    static std::string getDirectedBroadcastAddress(const std::string& ipAddress,
                                                   const std::string& subnetMask);
    static bool isVersion(const std::optional<std::string>& version, const std::string& atLeast);
    // The printer one reply describes, or none.
    static std::shared_ptr<OrvoPrinter> discoverOrvoPrinter(ByteView reply);

    // Sends every request to this address in place of the networks' broadcast addresses (or loopback
    // mode's range); none restores the broadcast.
    static void setBroadcastTargetOverride(std::optional<std::string> address);
    static std::optional<std::string> broadcastTargetOverride();
    // Keeps the LAN on this machine (tests, demos, printers served locally): one local network
    // 127.0.0.1/255.0.0.0, these port numbers, and discovery requests sent, each half second, to every
    // address from 127.0.0.1 to 127.0.0.254 in turn (never broadcast), so that printers listening on
    // addresses of their own in that range are found; replies are read only from those addresses.
    static void useLoopback(const LanPortNumbers& ports);
    // The same with the addresses asked given: firstAddress to lastAddress, both in 127.0.0.0/8 and at
    // most 256 of them; otherwise raises an argument error and changes nothing.
    static void useLoopback(const LanPortNumbers& ports, const std::string& firstAddress,
                            const std::string& lastAddress);
    // The first and last address a loopback discovery asks; none outside loopback mode (and once
    // setBroadcastTargetOverride chose a single target instead).
    static std::optional<std::pair<std::string, std::string>> loopbackTargets();
    // Undoes useLoopback: the system's networks, the broadcast addresses and the default port numbers.
    static void useSystemNetworks();
    // Makes this discovery the TCP ports' default way to resolve their identifiers (the synchronous lookup,
    // and the one that holds no thread, which the opens use); a lookup the application set stays in force
    // until cleared. Idempotent.
    static void installNetworkCardLookup();
    // The fork handlers of the lookups under way and of the shared sockets' registry (ForkRank); done at
    // load.
    static void installForkHandlers();

  private:
    struct Run;
    struct AsyncLookup;
    struct SharedSocket;
    // The lookup of findDevice run by the reactor and the timer: NetworkPortSettings::AsyncNetworkCardLookup.
    static NetworkPortSettings::NetworkCardLookupCancel findNetworkCard(
        const std::vector<std::string>& identifiers, std::int64_t timeout,
        NetworkPortSettings::NetworkCardCompletion completion);
    struct Network;
    static std::vector<Network> listNetworks();
    // A lookup's run: what it matches, and how it ends (through the completion).
    static std::shared_ptr<Run> makeLookup(const std::vector<std::string>& identifiers, std::int64_t timeout,
                                           FindCompletion completion);
    // Starts one loop a network on the pool. Throws only when not even the end of the run can be handed to
    // a worker.
    static void startLoops(const std::shared_ptr<Run>& run);
    static void discover(std::shared_ptr<CancellationToken> token, std::optional<std::string> targetIPAddress,
                         DidFind didFind, DidFinish didFinish);
    // Asks on these networks and takes the replies until the run stops (or its time is up).
    static void runDiscoveryLoop(const std::shared_ptr<Run>& run, const std::vector<Network>& networks);
};

}  // namespace Prelix10
