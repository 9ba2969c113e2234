#include "prelix10/platform/AccessoryManager.hpp"

#include <cstdlib>

#include "prelix10/core/LeafLock.hpp"
#include "prelix10/platform/linux/SystemAccessoryBackend.hpp"

namespace Prelix10 {

namespace {

// Stands in when no backend is installed: nothing is connected, nothing opens.
class NoAccessoryManager final : public AccessoryManager {
  public:
    std::vector<std::shared_ptr<Accessory>> connectedAccessories() const override { return {}; }
    std::shared_ptr<AccessorySession> openSession(const std::shared_ptr<Accessory>&,
                                                  const std::string&) override {
        return nullptr;
    }
    void setObserver(std::weak_ptr<AccessoryManagerObserver>) override {}
};

// Constant, never destroyed, so that a port closed by a static destructor at exit still finds its backend.
LeafLock& mutex() {
    static constinit LeafLock m;
    return m;
}

}  // namespace

std::shared_ptr<AccessoryManager>& AccessoryBackend::slot() {
    static auto* manager = new std::shared_ptr<AccessoryManager>();
    return *manager;
}

void AccessoryBackend::install(std::shared_ptr<AccessoryManager> manager) {
    std::lock_guard lock(mutex());
    // The one it replaces goes after the lock.
    slot().swap(manager);
}

namespace {

// The backend the environment names, made the first time a manager is asked for.
std::shared_ptr<AccessoryManager> environmentBackend() {
    const char* name = std::getenv("PRELIX10_ACCESSORY_BACKEND");
    if (!name) return nullptr;
    const auto choice = accessoryBackendChoiceNamed(name);
    if (!choice) return nullptr;
    // The Bluetooth source reads PRELIX10_BLUETOOTH_MANUFACTURER itself, on every path.
    return makeSystemAccessoryManager(*choice);
}

}  // namespace

void AccessoryBackend::select(AccessoryBackendChoice choice) {
    auto manager = makeSystemAccessoryManager(choice);
    std::lock_guard lock(mutex());
    slot().swap(manager);
}

std::shared_ptr<AccessoryManager> AccessoryBackend::manager() {
    {
        std::lock_guard lock(mutex());
        if (slot()) return slot();
    }
    // Made outside the lock: a backend of the machine opens its devices and bus.
    std::shared_ptr<AccessoryManager> made = environmentBackend();
    if (!made) made = std::make_shared<NoAccessoryManager>();
    std::lock_guard lock(mutex());
    if (!slot()) slot() = made;
    return slot();
}

}  // namespace Prelix10
