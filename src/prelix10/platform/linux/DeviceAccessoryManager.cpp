/*
 * Keeps the list of accessories its sources report and turns changes in that list into connect and
 * disconnect calls on the observer. Each rescan asks every source for its records, matches them
 * against the known entries by source index and key, disconnects the entries no longer found,
 * builds accessories for new records, and then notifies the observer with no lock held. A rescan
 * runs once in the constructor, then on a background thread at each interval, and also whenever
 * rescan() is called. Sessions are opened through the source that reported the accessory, and the
 * accessory holds them weakly so that a disconnect can end them. The manager and its thread share
 * Core, so the thread can outlive the manager; the destructor stops the thread and then
 * disconnects everything.
 */
#include "prelix10/platform/linux/DeviceAccessoryManager.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/platform/linux/FileDescriptorAccessoryLink.hpp"

namespace Prelix10 {

namespace {
// Shared by all managers in the process and starting at 1; each DeviceAccessory constructed takes
// the next value, so a device that comes back gets a new ID.
std::atomic<std::uint64_t> nextConnectionID{1};
}  // namespace

// Only ASCII letters and digits are kept, in lower case; the byte < 0x80 test keeps a
// locale-dependent isalnum from admitting other bytes. For example, "Acme-Print Co." gives
// {"com.acmeprintco.printer"}, and "--" gives an empty list.
std::vector<std::string> printerProtocolStringsFor(const std::string& manufacturer) {
    std::string label;
    for (const char c : manufacturer) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80) label.push_back(static_cast<char>(std::tolower(byte)));
    }
    if (label.empty()) return {};
    return {"com." + label + ".printer"};
}

// The record is fixed for the accessory's lifetime, and connected_ only ever goes from true to
// false, in disconnect.
class DeviceAccessoryManager::DeviceAccessory final : public Accessory {
  public:
    explicit DeviceAccessory(DeviceAccessoryRecord record)
        : record_(std::move(record)), connectionID_(nextConnectionID++) {}

    std::uint64_t connectionID() const override { return connectionID_; }
    bool isConnected() const override { return connected_; }
    std::string manufacturer() const override { return record_.manufacturer; }
    std::string name() const override { return record_.name; }
    std::string modelNumber() const override { return record_.modelNumber; }
    std::string serialNumber() const override {
        return record_.serialNumber.empty() ? record_.location : record_.serialNumber;
    }
    std::vector<std::string> protocolStrings() const override { return record_.protocolStrings; }
    EAAccessoryType transportType() const override { return record_.transport; }
    // A Bluetooth accessory whose target is a path, rather than an address, is reached through a
    // bound device node.
    bool isBoundTerminal() const override {
        return record_.transport == EAAccessoryType::bluetooth && !record_.target.empty() &&
               record_.target.front() == '/';
    }

    const DeviceAccessoryRecord& record() const { return record_; }

    // The connected_ check and the push happen under mutex_, as disconnect's clear does. A session
    // is therefore either recorded and later ended by disconnect, or ended here, and none falls
    // between. Expired entries are pruned on each add.
    void addSession(const std::shared_ptr<AccessorySession>& session) {
        {
            std::lock_guard lock(mutex_);
            if (connected_) {
                std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
                sessions_.push_back(session);
                return;
            }
        }
        // Gone while the session was being opened.
        FileDescriptorAccessoryLink::endSession(session);
    }
    // Strong references are copied out under the lock, and the sessions are ended after the lock
    // is released, so stream handlers that endSession runs are not called while mutex_ is held.
    void disconnect() {
        std::vector<std::shared_ptr<AccessorySession>> sessions;
        {
            std::lock_guard lock(mutex_);
            connected_ = false;
            for (const auto& weak : sessions_) {
                if (auto session = weak.lock()) sessions.push_back(std::move(session));
            }
            sessions_.clear();
        }
        for (const auto& session : sessions) FileDescriptorAccessoryLink::endSession(session);
    }

  private:
    const DeviceAccessoryRecord record_;
    const std::uint64_t connectionID_;
    std::atomic<bool> connected_{true};
    std::mutex mutex_;
    // Weak, so the accessory never keeps alive a session the application has dropped.
    std::vector<std::weak_ptr<AccessorySession>> sessions_;
};

struct DeviceAccessoryManager::Core {
    struct Entry {
        std::shared_ptr<DeviceAccessory> accessory;
        // Index into Core::sources; together with the record's key, it identifies an entry across
        // scans.
        std::size_t source = 0;
    };

    Core(std::vector<std::shared_ptr<DeviceAccessorySource>> s, std::chrono::milliseconds interval)
        : sources(std::move(s)), interval(interval) {}

    void rescan();
    void run();

    const std::vector<std::shared_ptr<DeviceAccessorySource>> sources;
    const std::chrono::milliseconds interval;

    // scanMutex serialises the thread's rescans with manual ones. mutex guards entries, observer
    // and stop, and is not held across source scans or observer calls.
    std::mutex scanMutex;  // one scan at a time
    std::mutex mutex;
    std::vector<Entry> entries;  // in the order they were found
    std::weak_ptr<AccessoryManagerObserver> observer;
    bool stop = false;
    std::condition_variable wake;
};

DeviceAccessoryManager::DeviceAccessoryManager(std::vector<std::shared_ptr<DeviceAccessorySource>> sources,
                                               std::chrono::milliseconds rescanInterval)
    : core_(std::make_shared<Core>(
          std::move(sources), std::clamp(rescanInterval, std::chrono::milliseconds(1), kMaxRescanInterval))) {
    // The first scan runs synchronously, so connectedAccessories is filled when the constructor
    // returns. No observer is set yet, so nothing is reported.
    core_->rescan();
    thread_ = std::thread([core = core_] { core->run(); });
}

DeviceAccessoryManager::~DeviceAccessoryManager() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stop = true;
    }
    core_->wake.notify_all();
    if (thread_.joinable()) {
        // If the last reference is dropped inside an observer call on the scan thread, joining
        // would wait on itself. The thread is detached instead, and its copy of core lets it see
        // stop and return.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    // Nothing watches these devices any more: their accessories are gone, as by an unplug, so that an
    // opener still retrying one of them (a Bluetooth connect that never answers) gives up at once instead
    // of holding its thread to the end of its time, and their open sessions end.
    std::vector<Core::Entry> entries;
    {
        std::lock_guard lock(core_->mutex);
        entries.swap(core_->entries);
    }
    for (const auto& entry : entries) entry.accessory->disconnect();
}

void DeviceAccessoryManager::Core::run() {
    std::unique_lock lock(mutex);
    while (!stop) {
        // The wait ends early only when stop is set; otherwise it times out after the interval.
        // The lock is released around rescan because rescan takes mutex itself.
        wake.wait_for(lock, interval, [this] { return stop; });
        if (stop) break;
        lock.unlock();
        rescan();
        lock.lock();
    }
}

void DeviceAccessoryManager::rescan() {
    core_->rescan();
}

void DeviceAccessoryManager::Core::rescan() {
    std::lock_guard scanning(scanMutex);
    std::vector<std::pair<std::size_t, DeviceAccessoryRecord>> found;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::vector<DeviceAccessoryRecord> records;
        try {
            records = sources[i]->scan();
        } catch (...) {
            // Any other exception is treated as a failed scan of this source.
            if (isForcedUnwind()) throw;
            // A source that fails this time keeps what it had: a passing fault is not a disconnect.
            std::lock_guard lock(mutex);
            // Re-reporting the source's current records makes its entries count as present, so
            // they are kept.
            for (const auto& entry : entries) {
                if (entry.source == i) records.push_back(entry.accessory->record());
            }
        }
        for (auto& record : records) found.emplace_back(i, std::move(record));
    }

    std::vector<std::shared_ptr<DeviceAccessory>> gone;
    std::vector<std::shared_ptr<DeviceAccessory>> came;
    std::shared_ptr<AccessoryManagerObserver> listener;
    {
        std::lock_guard lock(mutex);
        // Entries are matched on source index and key only, so a record whose other fields changed
        // under the same key keeps the old accessory and its old record.
        auto present = [&](const Entry& entry) {
            return std::any_of(found.begin(), found.end(), [&](const auto& item) {
                return item.first == entry.source && item.second.key == entry.accessory->record().key;
            });
        };
        std::vector<Entry> kept;
        for (auto& entry : entries) {
            if (present(entry)) {
                kept.push_back(std::move(entry));
            } else {
                gone.push_back(entry.accessory);
            }
        }
        for (auto& item : found) {
            const std::size_t source = item.first;
            DeviceAccessoryRecord& record = item.second;
            // If two found records share a source and key, the first one is pushed into kept, so
            // the second counts as known and only one accessory is made.
            const bool known = std::any_of(kept.begin(), kept.end(), [&](const Entry& entry) {
                return entry.source == source && entry.accessory->record().key == record.key;
            });
            if (known) continue;
            auto accessory = std::make_shared<DeviceAccessory>(std::move(record));
            kept.push_back({accessory, source});
            came.push_back(std::move(accessory));
        }
        entries = std::move(kept);
        listener = observer.lock();
    }
    // Accessories are disconnected, ending their sessions, before the observer hears of it, and
    // outside the lock.
    for (const auto& accessory : gone) accessory->disconnect();
    if (!listener) return;
    // Observers are called with no lock held, on the scanning thread.
    for (const auto& accessory : gone) {
        try {
            listener->accessoryDidDisconnect(accessory);
        } catch (...) {
            if (isForcedUnwind()) throw;
        }
    }
    for (const auto& accessory : came) {
        try {
            listener->accessoryDidConnect(accessory);
        } catch (...) {
            if (isForcedUnwind()) throw;
        }
    }
}

std::vector<std::shared_ptr<Accessory>> DeviceAccessoryManager::connectedAccessories() const {
    std::lock_guard lock(core_->mutex);
    std::vector<std::shared_ptr<Accessory>> list;
    for (const auto& entry : core_->entries) list.push_back(entry.accessory);
    return list;
}

std::shared_ptr<AccessorySession> DeviceAccessoryManager::openSession(
    const std::shared_ptr<Accessory>& accessory, const std::string& protocolString) {
    std::shared_ptr<DeviceAccessory> device;
    std::shared_ptr<DeviceAccessorySource> source;
    {
        std::lock_guard lock(core_->mutex);
        // Matching is by pointer identity, so an accessory from another manager, or one already
        // replaced, is not found and gives nullptr.
        for (const auto& entry : core_->entries) {
            if (entry.accessory == accessory) {
                device = entry.accessory;
                source = core_->sources[entry.source];
            }
        }
    }
    if (!device || !device->isConnected()) return nullptr;
    const auto& protocols = device->record().protocolStrings;
    if (std::find(protocols.begin(), protocols.end(), protocolString) == protocols.end()) return nullptr;
    int fd = -1;
    try {
        fd = source->open(device->record());
    } catch (const Prelix10Error& error) {
        // A device another process holds is reported as such; the opener does not retry it.
        if (error.kind() == Prelix10ErrorKind::inUse) throw;
        fd = -1;
    } catch (...) {
        if (isForcedUnwind()) throw;
        fd = -1;
    }
    auto session =
        FileDescriptorAccessoryLink::makeSession(fd, device, protocolString, source->descriptorCalls());
    // If the accessory disconnected while the source was opening, addSession ends the session at
    // once; the ended session is still returned.
    if (session) device->addSession(session);
    return session;
}

void DeviceAccessoryManager::setObserver(std::weak_ptr<AccessoryManagerObserver> observer) {
    std::lock_guard lock(core_->mutex);
    core_->observer = std::move(observer);
}

}  // namespace Prelix10
