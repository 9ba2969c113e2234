// The C face of the setting-device discovery.

#include <limits>
#include <vector>

#include "prelix10/capi/CApiSupport.hpp"
#include "prelix10/capi/SettingFaceHandles.hpp"
#include "prelix10/capi/SizedTables.hpp"
#include "prelix10/capi/prelix10.h"
#include "prelix10/core/InterfaceType.hpp"
#include "prelix10/wlan/OrvoSettingDeviceDiscoveryManager.hpp"

using namespace Prelix10;
using namespace Prelix10::CApi;

namespace {

using ManagerHandle = prelix10_setting_device_discovery_manager;

// The app's table of discovery events behind the native delegate; fixed when made. Once retired, no event
// of it starts (see CallbackTable for the wait and the release of the table's context).
class DiscoveryDelegateTable final : public OrvoSettingDeviceDiscoveryManagerDelegate, public RetirableTable {
  public:
    DiscoveryDelegateTable(const prelix10_setting_device_discovery_delegate& given,
                           std::weak_ptr<OrvoSettingDeviceDiscoveryManager> manager)
        : manager_(std::move(manager)) {
        const auto copy = delegateTableFrom(given, "prelix10_setting_device_discovery_delegate");
        auto none = table_.store(&copy);
    }
    ~DiscoveryDelegateTable() override { retire(); }

    void retire() noexcept override { table_.settle(table_.store(nullptr)); }

    void managerDidFind(OrvoSettingDeviceDiscoveryManager&,
                        std::shared_ptr<OrvoSettingDevice> device) override {
        if (!device) return;
        // Inside the table's call, which runs only while callbacks are not cut off: the handle is made only
        // for an event that is delivered.
        table_.invoke([&](const prelix10_setting_device_discovery_delegate& t) {
            if (t.manager_did_find == nullptr) return;
            // A manager already on its way out reports nothing more.
            auto manager = manager_.lock();
            if (!manager) return;
            prelix10_setting_device* owned = newHandle<prelix10_setting_device>(std::move(device));
            LentHandle<ManagerHandle> lent(std::move(manager));
            t.manager_did_find(t.context, lent.get(), owned);
        });
    }
    void managerDidFinishDiscovery(OrvoSettingDeviceDiscoveryManager&) override {
        table_.invoke([&](const prelix10_setting_device_discovery_delegate& t) {
            if (t.manager_did_finish_discovery == nullptr) return;
            auto manager = manager_.lock();
            if (!manager) return;
            LentHandle<ManagerHandle> lent(std::move(manager));
            t.manager_did_finish_discovery(t.context, lent.get());
        });
    }

  private:
    CallbackTable<prelix10_setting_device_discovery_delegate> table_;
    const std::weak_ptr<OrvoSettingDeviceDiscoveryManager> manager_;
};

OrvoSettingDeviceDiscoveryManager& managerOf(const ManagerHandle* handle) {
    return *checked(handle, "manager").manager;
}

}  // namespace

extern "C" {

int prelix10_setting_device_discovery_manager_create(const int* interface_types, size_t count,
                                                     prelix10_setting_device_discovery_manager** manager,
                                                     prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(manager, "manager");
        out = nullptr;
        if (interface_types == nullptr && count != 0)
            throw argumentError("Invalid argument: interface_types.");
        std::vector<InterfaceType> types;
        types.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            types.push_back(static_cast<InterfaceType>(interface_types[i]));
        auto object = OrvoSettingDeviceDiscoveryManagerFactory::create(types);
        out = newHandle<ManagerHandle>(std::move(object));
    });
}

void prelix10_setting_device_discovery_manager_release(prelix10_setting_device_discovery_manager* manager) {
    const auto object = lookup(manager);
    if (!object || object->borrowed) return;
    // The table is retired now, even when a call on another thread still holds the manager.
    std::shared_ptr<OrvoSettingDeviceDiscoveryManagerDelegate> previous;
    try {
        std::lock_guard guard(object->delegateMutex);
        previous = std::exchange(object->delegate, nullptr);
    } catch (...) {
        // No memory for the lock's record of its owner: the handle's own end retires the table.
    }
    retireTable(previous);
    releaseOwnedHandle(manager);
}

int prelix10_setting_device_discovery_manager_set_delegate(
    prelix10_setting_device_discovery_manager* manager,
    const prelix10_setting_device_discovery_delegate* delegate, prelix10_error** error) {
    return guarded(error, [&] {
        auto& handle = checked(manager, "manager");
        std::shared_ptr<OrvoSettingDeviceDiscoveryManagerDelegate> table;
        if (delegate != nullptr) table = std::make_shared<DiscoveryDelegateTable>(*delegate, handle.manager);
        std::shared_ptr<OrvoSettingDeviceDiscoveryManagerDelegate> previous, inForce;
        {
            std::lock_guard guard(handle.delegateMutex);
            // The table in force may have been set through another handle of the manager (the lent
            // handle of an event sets through its own).
            inForce = handle.manager->delegate();
            handle.manager->setDelegate(table);
            previous = std::exchange(handle.delegate, table);
        }
        // Outside the lock: an event of the previous table under way on another thread is waited for (see
        // CallbackTable::settle).
        retireTable(previous);
        if (inForce != previous) retireTable(inForce);
    });
}

int prelix10_setting_device_discovery_manager_get_discovery_time(
    const prelix10_setting_device_discovery_manager* manager, int64_t* milliseconds, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(milliseconds, "milliseconds");
        out = managerOf(manager).discoveryTime();
    });
}

int prelix10_setting_device_discovery_manager_set_discovery_time(
    prelix10_setting_device_discovery_manager* manager, int64_t milliseconds, prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = managerOf(manager);
        // -1 is no limit.
        object.setDiscoveryTime(
            integerWithin(milliseconds, -1, std::numeric_limits<std::int64_t>::max(), "milliseconds"));
    });
}

int prelix10_setting_device_discovery_manager_is_enabled_find_same_device(
    const prelix10_setting_device_discovery_manager* manager, int* enabled, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(enabled, "enabled");
        out = managerOf(manager).isEnabledFindSameDevice() ? 1 : 0;
    });
}

int prelix10_setting_device_discovery_manager_set_is_enabled_find_same_device(
    prelix10_setting_device_discovery_manager* manager, int enabled, prelix10_error** error) {
    return guarded(error, [&] { managerOf(manager).setIsEnabledFindSameDevice(enabled != 0); });
}

int prelix10_setting_device_discovery_manager_start_discovery(
    prelix10_setting_device_discovery_manager* manager, prelix10_error** error) {
    return guarded(error, [&] {
        // The run may outlive this call's handle; the object is held while it starts.
        auto object = checked(manager, "manager").manager;
        object->startDiscovery();
    });
}

int prelix10_setting_device_discovery_manager_stop_discovery(
    prelix10_setting_device_discovery_manager* manager, prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(manager, "manager").manager;
        object->stopDiscovery();
    });
}

}  // extern "C"
