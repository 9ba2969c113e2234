/*
 * Gives C callers a handle-based face over device discovery. prelix10_discovery_create turns an
 * array of raw interface types into a discovery manager and wraps it in a prelix10_discovery
 * handle, through which the search is timed, started and stopped. Each handle keeps one
 * DiscoveryDelegateBridge. Once the application stores a C callback table, the manager is given
 * that bridge as its delegate, and the bridge forwards found printers, the end of the search and
 * failures to the table. A per-handle lock keeps the bridge's table and the manager's delegate
 * changing together. Release empties the table, and the handle's destructor also stops the search.
 */
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "prelix10/capi/CApiHandles.hpp"
#include "prelix10/capi/CApiSupport.hpp"
#include "prelix10/capi/SizedTables.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/OrvoDeviceDiscoveryManager.hpp"
#include "prelix10/transport/NetworkPortSettings.hpp"

using namespace Prelix10;
using namespace Prelix10::CApi;

namespace {

// Forwards a discovery's events to the application's C table.
class DiscoveryDelegateBridge final : public OrvoDeviceDiscoveryManagerDelegate {
  public:
    // Records the handle that every forwarded event names; until it is called, events pass a null
    // handle.
    void adopt(prelix10_discovery* handle) noexcept { handle_ = handle; }
    CallbackTable<prelix10_discovery_delegate> table;

    // Skips an empty printer and a table without did_find_printer, so no printer handle is made
    // that nobody would take over.
    void managerDidFindPrinter(OrvoDeviceDiscoveryManager&, std::shared_ptr<OrvoPrinter> printer) override {
        table.invoke([&](const prelix10_discovery_delegate& t) {
            if (t.did_find_printer == nullptr || !printer) return;
            // The application owns the new handle from here on.
            prelix10_printer* found = newHandle<prelix10_printer>(std::move(printer));
            t.did_find_printer(t.context, handle_, found);
        });
    }
    void managerDidFinishDiscovery(OrvoDeviceDiscoveryManager&) override {
        table.invoke([&](const prelix10_discovery_delegate& t) {
            if (t.did_finish_discovery != nullptr) t.did_finish_discovery(t.context, handle_);
        });
    }

    // A table without did_fail_discovery still hears that the search ended: its
    // did_finish_discovery is called instead, without the error.
    void managerDidFailDiscovery(OrvoDeviceDiscoveryManager&, const Prelix10Error& error) override {
        table.invoke([&](const prelix10_discovery_delegate& t) {
            if (t.did_fail_discovery != nullptr) {
                const BorrowedError borrowed(error);
                t.did_fail_discovery(t.context, handle_, borrowed.get());
            } else if (t.did_finish_discovery != nullptr) {
                t.did_finish_discovery(t.context, handle_);
            }
        });
    }

  private:
    prelix10_discovery* handle_ = nullptr;
};

}  // namespace

// The C handle for one discovery. It shares the manager and keeps a single bridge for its whole
// life, so every delegate table set through it goes through that same bridge.
struct prelix10_discovery {
    explicit prelix10_discovery(std::shared_ptr<OrvoDeviceDiscoveryManager> object)
        : manager(std::move(object)), bridge(std::make_shared<DiscoveryDelegateBridge>()) {}
    // Events name the discovery by its handle.
    void adopt(prelix10_discovery* id) noexcept { bridge->adopt(id); }
    // The table is emptied before the search is stopped, so events raised while stopping find no
    // callbacks; any exception from stopping is swallowed, as a destructor must not throw.
    ~prelix10_discovery() {
        clearTable();
        try {
            manager->stopDiscovery();
        } catch (...) {
        }
    }
    std::shared_ptr<OrvoDeviceDiscoveryManager> manager;
    std::shared_ptr<DiscoveryDelegateBridge> bridge;
    // Keeps the bridge's table and the manager's delegate in step when several threads set them.
    HandleLock delegateMutex;

    // Detaches the bridge from the manager and empties its table. It is noexcept because both the
    // destructor and prelix10_discovery_release call it, and every failure inside is swallowed.
    void clearTable() noexcept {
        // Declared before the lock: the old table's release runs only once it is let go.
        CallbackTable<prelix10_discovery_delegate>::Retired retired;
        try {
            std::unique_lock lock(delegateMutex, std::defer_lock);
            try {
                lock.lock();
            } catch (...) {
                // No memory for the lock's record of its owner: the table is cleared all the same.
            }
            // The manager drops the bridge before the table goes, so no new event is sent to a
            // bridge whose table is being emptied.
            manager->setDelegate({});
            retired = bridge->table.store(nullptr);
        } catch (...) {
        }
        bridge->table.settle(std::move(retired));
    }
};

// Used by other C faces; gives null rather than failing when lookup finds no live handle for the
// pointer.
std::shared_ptr<OrvoDeviceDiscoveryManager> Prelix10::CApi::discoveryManagerOf(
    const prelix10_discovery* handle) {
    const auto object = lookup(handle);
    return object ? object->manager : nullptr;
}

namespace {
// Dereferences the manager of a handle that checked accepts; every C call below that needs the
// manager goes through it.
OrvoDeviceDiscoveryManager& managerOf(prelix10_discovery* handle) {
    return *checked(handle, "discovery").manager;
}
}  // namespace

extern "C" {

// Every entry must name a known interface type other than unknown, and a null array or a count of
// 0 fails before anything is made. A one-entry array goes to the single-type factory, a two-entry
// array to the list form, and a null manager from either is the same argument error.
int prelix10_discovery_create(const int* interface_types, size_t count, prelix10_discovery** discovery,
                              prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(discovery, "discovery");
        // Set to null first, so on any failure below the caller's pointer is null rather than left
        // as it was.
        out = nullptr;
        if (interface_types == nullptr || count == 0)
            throw argumentError("Invalid argument: interface_types.");
        std::vector<InterfaceType> types;
        for (size_t i = 0; i < count; ++i) {
            const auto type = InterfaceTypes::fromRawValue(interface_types[i]);
            if (!type || *type == InterfaceType::unknown)
                throw argumentError("Invalid argument: interface_types.");
            types.push_back(*type);
        }
        auto manager = types.size() == 1 ? OrvoDeviceDiscoveryManagerFactory::create(types.front())
                                         : OrvoDeviceDiscoveryManagerFactory::create(types);
        if (!manager) throw argumentError("Invalid argument: interface_types.");
        out = newHandle<prelix10_discovery>(std::move(manager));
    });
}

void prelix10_discovery_release(prelix10_discovery* discovery) {
    // The table is cleared now, even when a call on another thread still holds the discovery.
    if (const auto object = lookup(discovery)) object->clearTable();
    releaseHandle(discovery);
}

int prelix10_discovery_set_delegate(prelix10_discovery* discovery,
                                    const prelix10_discovery_delegate* delegate, prelix10_error** error) {
    return guarded(error, [&] {
        auto& handle = checked(discovery, "discovery");
        // The C table is copied and checked before the lock is taken; a null delegate leaves the
        // optional empty, which means clear.
        std::optional<prelix10_discovery_delegate> table;
        if (delegate != nullptr) table = delegateTableFrom(*delegate, "prelix10_discovery_delegate");
        // Declared before the lock: the old table's release runs only once the lock is let go.
        CallbackTable<prelix10_discovery_delegate>::Retired retired;
        {
            std::lock_guard lock(handle.delegateMutex);
            // Clearing detaches the manager before emptying the table; setting stores the table
            // before giving the manager the bridge, so the first event after this call already
            // finds the callbacks.
            if (!table) {
                handle.manager->setDelegate({});
                retired = handle.bridge->table.store(nullptr);
            } else {
                retired = handle.bridge->table.store(&*table);
                handle.manager->setDelegate(handle.bridge);
            }
        }
        handle.bridge->table.settle(std::move(retired));
    });
}

// Accepts -1 and anything from 0 upward: -5 is an argument error, while 0 and 30000 go to the
// manager unchanged.
int prelix10_discovery_set_time(prelix10_discovery* discovery, int64_t milliseconds, prelix10_error** error) {
    return guarded(error, [&] {
        auto& manager = managerOf(discovery);
        // -1 is no limit.
        manager.setDiscoveryTime(
            integerWithin(milliseconds, -1, std::numeric_limits<std::int64_t>::max(), "milliseconds"));
    });
}

int prelix10_discovery_get_time(const prelix10_discovery* discovery, int64_t* milliseconds,
                                prelix10_error** error) {
    return guarded(error, [&] {
        // managerOf takes a non-const handle; the discovery is only read here.
        auto& manager = managerOf(const_cast<prelix10_discovery*>(discovery));
        // Checked after the handle, so a bad handle is reported ahead of a null output.
        if (milliseconds == nullptr) throw argumentError("Invalid argument: milliseconds is NULL.");
        *milliseconds = manager.discoveryTime();
    });
}

int prelix10_discovery_start(prelix10_discovery* discovery, prelix10_error** error) {
    return guarded(error, [&] { managerOf(discovery).startDiscovery(); });
}

int prelix10_discovery_stop(prelix10_discovery* discovery, prelix10_error** error) {
    return guarded(error, [&] { managerOf(discovery).stopDiscovery(); });
}

// Starts from the current port settings and replaces only the ports given as non-zero; (9100, 0,
// 0) changes the data port and keeps the other two.
int prelix10_lan_use_loopback(uint16_t data_port, uint16_t status_port, uint16_t discovery_port,
                              prelix10_error** error) {
    return guarded(error, [&] {
        auto ports = NetworkPortSettings::ports();
        if (data_port != 0) ports.data = data_port;
        if (status_port != 0) ports.status = status_port;
        if (discovery_port != 0) ports.discovery = discovery_port;
        LANOrvoDeviceDiscoveryManager::useLoopback(ports);
    });
}

}  // extern "C"
