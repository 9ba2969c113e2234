#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "prelix10/core/Export.hpp"
#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10 {

class OrvoNICInformation;

// The LAN port numbers, one project-wide setting read where ports are made.
struct PRELIX10_EXPORT LanPortNumbers {
    std::uint16_t data = 9100;
    std::uint16_t status = 9101;
    std::uint16_t discovery = 22222;
};

// The part of a printer's network-card record that the TCP ports read: the address to connect to, the MAC
// address, and the interface board's model name.
struct PRELIX10_EXPORT NetworkCardRecord {
    std::optional<std::string> ipAddress;
    std::optional<std::string> macAddress;
    std::optional<std::string> name;
    // The whole record the lookup found, kept for the model detection above the ports; none when the
    // creator set only the address.
    std::shared_ptr<const OrvoNICInformation> card = nullptr;
};

class PRELIX10_EXPORT NetworkPortSettings {
  public:
    static LanPortNumbers ports();
    static void setPorts(const LanPortNumbers& ports);

    // Whether a usable IPv4 network exists; the network ports refuse to work without one. The default
    // looks for an IPv4 interface that is up, loopback included. That alone does not reach a printer on
    // 127.0.0.1: an open over LAN finds the printer through a discovery, which leaves loopback interfaces
    // out, so a printer on this machine needs LANOrvoDeviceDiscoveryManager::useLoopback first. The default
    // throws the descriptor error (Prelix10Error) when the interfaces cannot be read for want of one.
    using AvailabilityCheck = std::function<bool()>;
    static void setAvailabilityCheck(AvailabilityCheck check);
    static bool isNetworkAvailable();

    // Finds a printer on the LAN by one of its identifiers (IPv4 text, MAC text or the first-found text)
    // within timeout milliseconds and returns its record; raises "Device not found." when none answers.
    // The library's own lookup, through the LAN discovery, is installed with setDefaultNetworkCardLookup
    // when a printer is first made; setNetworkCardLookup puts another in its place, and none brings the
    // library's back. Without either, a lookup finds nothing.
    using NetworkCardLookup =
        std::function<NetworkCardRecord(const std::vector<std::string>& identifiers, std::int64_t timeout)>;
    // While a lookup set here is in force, the opens use it (on a thread) instead of the asynchronous one.
    static void setNetworkCardLookup(NetworkCardLookup lookup);
    static void setDefaultNetworkCardLookup(NetworkCardLookup lookup);
    // The lookup set, or else the default.
    static NetworkCardLookup networkCardLookup();

    // The same lookup, holding no thread while it waits: the requests, the replies and the deadline are
    // served by the process's reactor and timer. The completion runs exactly once, with the record or the
    // error, on the reactor's or the timer's thread (or on the caller's, when the lookup ends as it starts or
    // by its cancel): it must return at once, handing any longer work to a queue. The lookup returns its
    // cancel, which ends it at once with the error given (nothing once it has ended). Installed by the LAN
    // discovery; without one, or while the application's own lookup is set, an open looks its printer up with
    // the synchronous lookup.
    using NetworkCardCompletion =
        std::function<void(std::optional<NetworkCardRecord>, std::optional<Prelix10Error>)>;
    using NetworkCardLookupCancel = std::function<void(const Prelix10Error&)>;
    using AsyncNetworkCardLookup = std::function<NetworkCardLookupCancel(
        const std::vector<std::string>& identifiers, std::int64_t timeout, NetworkCardCompletion completion)>;
    static void setAsyncNetworkCardLookup(AsyncNetworkCardLookup lookup);
    static AsyncNetworkCardLookup asyncNetworkCardLookup();
};

}  // namespace Prelix10
