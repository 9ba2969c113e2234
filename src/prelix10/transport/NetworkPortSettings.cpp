#include "prelix10/transport/NetworkPortSettings.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <mutex>

#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/LeafLock.hpp"

namespace Prelix10 {

namespace {

struct Settings {
    LeafLock mutex;
    LanPortNumbers ports;
    NetworkPortSettings::AvailabilityCheck availability;
    NetworkPortSettings::NetworkCardLookup lookup;
    NetworkPortSettings::NetworkCardLookup defaultLookup;
    NetworkPortSettings::AsyncNetworkCardLookup asyncLookup;
};

Settings& settings() {
    static Settings* instance = new Settings();  // never destroyed: ports on worker threads read it at exit
    return *instance;
}

bool anyIPv4InterfaceUp() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        // The list could not be read for want of a descriptor: the network may well be up.
        if (isDescriptorShortage(errno)) throw noDescriptorError();
        return false;
    }
    bool found = false;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP)) continue;
        found = true;
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace

LanPortNumbers NetworkPortSettings::ports() {
    std::lock_guard lock(settings().mutex);
    return settings().ports;
}

void NetworkPortSettings::setPorts(const LanPortNumbers& ports) {
    std::lock_guard lock(settings().mutex);
    settings().ports = ports;
}

void NetworkPortSettings::setAvailabilityCheck(AvailabilityCheck check) {
    std::lock_guard lock(settings().mutex);
    // The one it replaces goes after the lock, with whatever it holds.
    settings().availability.swap(check);
}

bool NetworkPortSettings::isNetworkAvailable() {
    AvailabilityCheck check;
    {
        std::lock_guard lock(settings().mutex);
        check = settings().availability;
    }
    return check ? check() : anyIPv4InterfaceUp();
}

void NetworkPortSettings::setNetworkCardLookup(NetworkCardLookup lookup) {
    // The replaced value is dropped after the lock is let go.
    std::lock_guard lock(settings().mutex);
    settings().lookup.swap(lookup);
}

void NetworkPortSettings::setDefaultNetworkCardLookup(NetworkCardLookup lookup) {
    std::lock_guard lock(settings().mutex);
    settings().defaultLookup.swap(lookup);
}

NetworkPortSettings::NetworkCardLookup NetworkPortSettings::networkCardLookup() {
    std::lock_guard lock(settings().mutex);
    return settings().lookup ? settings().lookup : settings().defaultLookup;
}

}  // namespace Prelix10

namespace Prelix10 {

void NetworkPortSettings::setAsyncNetworkCardLookup(AsyncNetworkCardLookup lookup) {
    std::lock_guard lock(settings().mutex);
    settings().asyncLookup.swap(lookup);
}

NetworkPortSettings::AsyncNetworkCardLookup NetworkPortSettings::asyncNetworkCardLookup() {
    std::lock_guard lock(settings().mutex);
    // A lookup the application set is the one every open uses.
    if (settings().lookup) return nullptr;
    return settings().asyncLookup;
}

}  // namespace Prelix10
