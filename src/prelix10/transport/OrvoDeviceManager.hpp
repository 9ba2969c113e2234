#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "prelix10/core/InterfaceType.hpp"
#include "prelix10/core/LeafLock.hpp"
#include "prelix10/platform/Semaphore.hpp"
#include "prelix10/transport/RawPort.hpp"
#include "prelix10/transport/RawPortFactory.hpp"

namespace Prelix10 {

// The process-wide list of raw ports opened exclusively: a device is open through at most one port. In a
// forked child the ports registered before the fork are the parent's: they are kept (never destroyed there,
// as a thread of the parent may have held one of their locks) but neither compared nor counted, so the
// child's opens never wait for them.
class OrvoDeviceManager {
  public:
    // The message of a registration refused because another object of this process holds the device.
    static constexpr const char* kInUseInThisProcess =
        "The device is in use by another object of this process.";

    // Makes the port for the interface and identifier, looks its device up and registers it (as
    // registerPort, on a worker thread while the caller waits), then opens it with what is left of timeout
    // milliseconds. A failed open takes the port out of the registry again and passes its error on.
    static std::shared_ptr<RawPort> exclusiveOpenPort(
        InterfaceType interfaceType, const std::string& identifier, std::int64_t timeout,
        std::optional<std::vector<std::string>> subIdentifiers = std::nullopt,
        RawPortTargetType targetType = RawPortTargetType::printer);
    // Looks the port's device up within timeout milliseconds and registers the port; kInUseInThisProcess
    // (inUse) when a registered port reaches the same device, and, for a Bluetooth LE
    // device the lookup did not find, when a registered port was made for the same identifier (MAC
    // addresses compared normalised). A registered port whose close is under way (markClosing) is waited
    // for, within what is left of the timeout. Does not open the port.
    static void registerPort(const std::shared_ptr<RawPort>& port, std::int64_t timeout);
    // Registers a port whose device was already looked up; kInUseInThisProcess as registerPort, waiting up
    // to timeout milliseconds for a port whose close is under way.
    static void registerFoundPort(const std::shared_ptr<RawPort>& port, std::int64_t timeout = 0);
    // Marks a registered port as on its way out: its owner's close is queued (and the owner may already be
    // gone), so a registration of the same device waits for its release rather than failing. The pointer is
    // only compared; nothing when the port is not registered.
    static void markClosing(const RawPort* port);
    // Whether a registered port, asked in registration order, reaches the same device as the port.
    static bool isAlreadyOpened(const RawPort& port);
    // Removes this very port object; nothing when it is not registered, or was registered by the parent of
    // this forked process.
    static void releasePort(const RawPort* port);
    static std::size_t registeredCount();

  private:
    // A leaf lock around the list and its count of changes, never held while a port is asked anything.
    static LeafLock& lock();
    struct Entry {
        std::shared_ptr<RawPort> port;
        std::uint64_t forkGeneration;  // the process's when registered
        bool closing = false;          // its owner's close is under way
    };
    static std::vector<Entry>& ports();
    static std::uint64_t& changes();
    // Woken by every release: the registrations that wait for a port whose close is under way. A forked
    // child never signals its parent's (a thread of the parent may have held a semaphore's lock).
    struct Waiter {
        std::shared_ptr<Semaphore> released;
        std::uint64_t forkGeneration;
    };
    static std::vector<Waiter>& releaseWaiters();
    // The ports this process registered, and the count of changes they are as of.
    static std::vector<std::shared_ptr<RawPort>> snapshot(std::uint64_t& changesSeen);
    static std::vector<Entry> entries(std::uint64_t& changesSeen);
};

}  // namespace Prelix10
