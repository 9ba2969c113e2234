#include "prelix10/core/OrvoConnectionIdentifier.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <thread>

#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/FormatConverter.hpp"
#include "prelix10/core/JSONBuilder.hpp"
#include "prelix10/core/LeafLock.hpp"
#include "prelix10/core/OrderedDictionary.hpp"
#include "prelix10/core/OrvoConnectionIdentifierTesting.hpp"
#include "prelix10/core/PrivateFileManager.hpp"
#include "prelix10/core/PropertyDescription.hpp"

namespace Prelix10 {

namespace fs = std::filesystem;

namespace {

using Field = std::optional<std::string> OrvoConnectionIdentifier::*;

struct FieldKey {
    const char* key;
    Field field;
};

// The fields under their file keys, in the order they are written.
const FieldKey kFields[] = {
    {"specified_identifier", &OrvoConnectionIdentifier::specifiedIdentifier},
    {"mac_address", &OrvoConnectionIdentifier::macAddress},
    {"wlan_mac_address", &OrvoConnectionIdentifier::wlanMacAddress},
    {"bluetooth_address", &OrvoConnectionIdentifier::bluetoothAddress},
    {"bluetooth_le_address", &OrvoConnectionIdentifier::bluetoothLeAddress},
    {"usb_serial_number", &OrvoConnectionIdentifier::usbSerialNumber},
};

constexpr std::uintmax_t kMaximumFileSize = OrvoConnectionIdentifierManager::kMaximumFileSize;

bool sameUsable(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a && b && *a == *b && *a != OrvoConnectionIdentifier::UNAVAILABLE() &&
           *b != OrvoConnectionIdentifier::UNAVAILABLE();
}

// Descriptors of the lock file that this process's saves have open. The lock belongs to the open file, not
// to a process: a copy of the descriptor that a forked child keeps holds the parent's lock for as long as the
// child lives. The child therefore closes its copies at once; it never unlocks them, which would free the
// lock under the parent's save. The list's mutex is held only to open or close one descriptor.
struct LockDescriptors {
    std::mutex mutex;
    std::vector<int> open;
};

LockDescriptors& lockDescriptors() {
    static auto* const descriptors = new LockDescriptors();  // never destroyed: a save may run at exit
    return *descriptors;
}

[[maybe_unused]] const bool kForkHandlers = [] {
    LeafLocks::initialize();  // the leaf locks are taken last at a fork, as their holders take them last
    (void)lockDescriptors();
    ::pthread_atfork([] { lockDescriptors().mutex.lock(); }, [] { lockDescriptors().mutex.unlock(); },
                     [] {
                         auto& descriptors = lockDescriptors();
                         for (const int fd : descriptors.open) ::close(fd);
                         descriptors.open.clear();
                         descriptors.mutex.unlock();
                     });
    return true;
}();

std::atomic<void (*)()> whileLockedHook{nullptr};

// The longest pause between two tries for a lock that another save holds.
constexpr auto kLongestLockPause = std::chrono::milliseconds(16);

enum class FileState { missing, loaded, unreadable, malformed };

struct LoadedFile {
    FileState state = FileState::missing;
    std::vector<OrvoConnectionIdentifier> entries;
};

// Reads the store without following a link; only a regular file of this process's user counts as the store.
// A directory at its name cannot be read; anything else (a link, a device, another user's file) is treated
// as a file that does not parse, so a save moves it aside and never writes through it.
LoadedFile loadFile(const fs::path& path) {
    LoadedFile result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return result;
        result.state = errno == ELOOP ? FileState::malformed : FileState::unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        result.state = FileState::unreadable;
        return result;
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        result.state = FileState::unreadable;
        return result;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        static_cast<std::uintmax_t>(info.st_size) > kMaximumFileSize) {
        ::close(fd);
        result.state = FileState::malformed;
        return result;
    }
    std::string text;
    bool readFailed = false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            readFailed = true;
            break;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaximumFileSize) break;  // grew while being read
    }
    ::close(fd);
    if (readFailed) {
        result.state = FileState::unreadable;
        return result;
    }
    result.state = FileState::malformed;
    if (text.size() > kMaximumFileSize) return result;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return result;
    for (const auto& element : json) {
        if (!element.is_object()) return result;
    }
    for (const auto& element : json) {
        OrvoConnectionIdentifier record;
        for (const auto& [key, value] : element.items()) {
            if (!value.is_string()) continue;
            for (const auto& field : kFields) {
                if (key == field.key) record.*(field.field) = value.get<std::string>();
            }
        }
        result.entries.push_back(std::move(record));
    }
    result.state = FileState::loaded;
    return result;
}

// An advisory lock on a file beside the store, held across a whole read-modify-write. Every save opens the
// file anew, so saves of other threads exclude each other through it as those of other processes do. The
// lock is tried until the deadline, with pauses that grow to kLongestLockPause; a save that does not get it
// by then goes without it (held() is false). A process stopped while it holds the lock (a debugger, a
// stopped job) thus delays saves by their bound, and loads, which take no lock, not at all.
//
// The lock file may be removed under a save (a cleaner of "*.lock" files): a lock on a file no longer at the
// name excludes nobody, as the next save creates and locks a new file there. So a lock counts only while the
// file it is on is still the one at the name (same device and inode, not through a link): one taken on a file
// that has gone is dropped and taken again, and stillCurrent() tells a save, before and after it writes,
// whether it still excluded every other save.
class ProcessLock {
  public:
    ProcessLock(const fs::path& store, Deadline::Clock::time_point deadline) {
        path_ = store;
        path_ += ".lock";
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            if (!openFile()) return;
            const int error = tryLock();
            if (error == 0) {
                if (stillCurrent()) {
                    held_ = true;
                    return;
                }
                // Locked a file that was removed (or replaced) meanwhile: try again on the one there now.
                close();
                if (Deadline::Clock::now() >= deadline) return;
                continue;
            }
            const auto now = Deadline::Clock::now();
            if (error != EWOULDBLOCK || now >= deadline) break;
            std::this_thread::sleep_for(std::min<Deadline::Clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, kLongestLockPause);
        }
        close();
    }
    ~ProcessLock() { close(); }
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;
    bool held() const { return held_; }

    // Whether the locked file is still the one at the lock's name. A file that is, was so all along since
    // the lock was taken (the name can come back to it only through a link), so no save that locked after
    // this one ran alongside it.
    bool stillCurrent() const {
        if (fd_ < 0) return false;
        struct stat atName {};
        if (::lstat(path_.c_str(), &atName) != 0) return false;
        return atName.st_dev == device_ && atName.st_ino == inode_;
    }

  private:
    // Opens (creating) the lock file when no descriptor is open; false when it cannot be opened.
    bool openFile() {
        if (fd_ >= 0) return true;
        auto& descriptors = lockDescriptors();
        std::lock_guard guard(descriptors.mutex);
        try {
            descriptors.open.reserve(descriptors.open.size() + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        device_ = info.st_dev;
        inode_ = info.st_ino;
        descriptors.open.push_back(fd_);
        return true;
    }

    // 0 when the lock is taken, else the errno (EWOULDBLOCK while another holds it).
    int tryLock() {
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return 0;
            if (errno != EINTR) return errno;
        }
    }

    void close() {
        if (fd_ < 0) return;
        auto& descriptors = lockDescriptors();
        std::lock_guard guard(descriptors.mutex);
        std::erase(descriptors.open, fd_);
        ::close(fd_);  // closing releases the lock
        fd_ = -1;
        held_ = false;
    }

    fs::path path_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool held_ = false;
};

// Temporary files of saves that were killed before their rename: the store's name, ".", then the six
// characters mkstemp chooses. Removed under the process lock, when no save of any process is writing one.
void removeStaleTemporaries(const fs::path& store) {
    const std::string prefix = store.filename().string() + ".";
    std::error_code error;
    fs::directory_iterator it(store.parent_path(), error);
    if (error) return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        std::error_code typeError;
        if (entry.symlink_status(typeError).type() != fs::file_type::regular) continue;
        ::unlink(entry.path().c_str());
    }
}

// Replaces the store's content in one step: a temporary file beside it (0600 from its creation), renamed
// over it, so readers see the old or the new content whole. Call with the locks held.
void writeStore(const fs::path& path, const std::string& text) {
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

// A value as the file gives it back: the writer replaces invalid UTF-8 by U+FFFD, so a record is compared
// with the stored entries only in this form.
std::string storedForm(const std::string& value) {
    const auto parsed = nlohmann::json::parse("\"" + JSONBuilder::escaped(value) + "\"", nullptr, false);
    return parsed.is_string() ? parsed.get<std::string>() : value;
}

OrvoConnectionIdentifier inStoredForm(OrvoConnectionIdentifier record) {
    for (const auto& field : kFields) {
        if (auto& value = record.*(field.field)) value = storedForm(*value);
    }
    return record;
}

// The first backup name not taken yet: ".bak", then ".bak.1" and on; none once this many exist.
constexpr int kMaximumBackups = 100;

std::optional<fs::path> freeBackupPath(const fs::path& path) {
    for (int i = 0; i < kMaximumBackups; ++i) {
        fs::path backup = path;
        backup += i == 0 ? std::string(".bak") : ".bak." + std::to_string(i);
        std::error_code error;
        const auto status = fs::symlink_status(backup, error);
        if (status.type() == fs::file_type::not_found) return backup;
    }
    return std::nullopt;
}

std::optional<fs::path> storePath() {
    try {
        return PrivateFileManager::getPrivateDirectory() / OrvoConnectionIdentifierManager::kFileName;
    } catch (const Prelix10Error&) {
        return std::nullopt;
    }
}

}  // namespace

void OrvoConnectionIdentifierTesting::setWhileLockedHook(void (*hook)()) {
    whileLockedHook.store(hook);
}

const std::string& OrvoConnectionIdentifier::UNAVAILABLE() {
    static const auto& value = *new std::string("Unavailable_DefinedByOrvo");
    return value;
}

OrvoConnectionIdentifier OrvoConnectionIdentifier::probe(InterfaceType interfaceType,
                                                         const std::string& identifier) {
    OrvoConnectionIdentifier record;
    switch (interfaceType) {
        case InterfaceType::usb:
            record.usbSerialNumber = identifier;
            break;
        case InterfaceType::bluetooth:
            record.bluetoothAddress = identifier;
            break;
        case InterfaceType::bluetoothLE:
            record.bluetoothLeAddress = identifier;
            break;
        case InterfaceType::lan:
            record.macAddress = identifier;
            break;
        case InterfaceType::unknown:
            break;
    }
    record.specifiedIdentifier = identifier;
    record.normalize();
    return record;
}

std::string OrvoConnectionIdentifier::description() const {
    return PropertyDescription()
        .add("specifiedIdentifier", specifiedIdentifier)
        .add("macAddress", macAddress)
        .add("wlanMacAddress", wlanMacAddress)
        .add("bluetoothAddress", bluetoothAddress)
        .add("bluetoothLeAddress", bluetoothLeAddress)
        .add("usbSerialNumber", usbSerialNumber)
        .text();
}

void OrvoConnectionIdentifier::normalize() {
    for (auto* field : {&macAddress, &wlanMacAddress, &bluetoothAddress, &bluetoothLeAddress}) {
        if (*field) *field = FormatConverter::normalizeMacAddress(**field);
    }
}

bool OrvoConnectionIdentifier::hasAllIdentifiers() const {
    return specifiedIdentifier && macAddress && wlanMacAddress && bluetoothAddress && bluetoothLeAddress &&
           usbSerialNumber;
}

bool OrvoConnectionIdentifier::matches(const OrvoConnectionIdentifier& entry) const {
    return sameUsable(macAddress, entry.macAddress) || sameUsable(wlanMacAddress, entry.macAddress) ||
           sameUsable(macAddress, entry.wlanMacAddress) ||
           sameUsable(bluetoothAddress, entry.bluetoothAddress) ||
           sameUsable(bluetoothLeAddress, entry.bluetoothLeAddress) ||
           sameUsable(usbSerialNumber, entry.usbSerialNumber);
}

bool OrvoConnectionIdentifier::hasEqualSpecifiedIdentifier(const OrvoConnectionIdentifier& other) const {
    return sameUsable(specifiedIdentifier, other.specifiedIdentifier);
}

OrvoConnectionIdentifier& OrvoConnectionIdentifier::fillUnavailable() {
    for (auto* field :
         {&macAddress, &wlanMacAddress, &bluetoothAddress, &bluetoothLeAddress, &usbSerialNumber}) {
        if (!*field) *field = UNAVAILABLE();
    }
    return *this;
}

std::vector<OrvoConnectionIdentifier> OrvoConnectionIdentifierManager::load() {
    // No lock: the store is replaced whole by a rename, so a reader sees the old or the new content.
    const auto path = storePath();
    if (!path) return {};
    return loadFile(*path).entries;
}

std::optional<OrvoConnectionIdentifier> OrvoConnectionIdentifierManager::find(
    const OrvoConnectionIdentifier& given) {
    const auto probe = inStoredForm(given);
    const auto entries = load();
    const OrvoConnectionIdentifier* candidate = nullptr;
    for (const auto& entry : entries) {
        if (probe.matches(entry)) {
            candidate = &entry;
            break;
        }
    }
    if (candidate && candidate->hasAllIdentifiers()) return *candidate;
    for (const auto& entry : entries) {
        if (entry.hasEqualSpecifiedIdentifier(probe)) {
            OrvoConnectionIdentifier found = entry;
            return found.fillUnavailable();
        }
    }
    if (candidate) {
        OrvoConnectionIdentifier found = *candidate;
        return found.fillUnavailable();
    }
    return std::nullopt;
}

void OrvoConnectionIdentifierManager::save(const OrvoConnectionIdentifier& given) {
    save(given, kDefaultLockWait);
}

void OrvoConnectionIdentifierManager::save(const OrvoConnectionIdentifier& given, std::int64_t timeout) {
    const auto deadline = Deadline::after(timeout);
    const auto record = inStoredForm(given);
    const auto path = storePath();
    if (!path) return;
    // A save whose lock file was removed while it ran may have run alongside another save: it starts again
    // under a fresh lock (replacing the entry again changes nothing when it was kept), within the same bound.
    for (bool first = true;; first = false) {
        if (!first && Deadline::Clock::now() >= deadline) return;
        const ProcessLock processLock(*path, deadline);
        if (!processLock.held()) return;
        if (const auto hook = whileLockedHook.load()) hook();
        removeStaleTemporaries(*path);
        LoadedFile file = loadFile(*path);
        if (file.state == FileState::unreadable)
            return;  // perhaps a passing failure: never replace what is there
        if (file.state == FileState::malformed) {
            // Every unparsable file keeps a backup of its own; with no name left the file stays as it is.
            const auto backup = freeBackupPath(*path);
            if (!backup) return;
            std::error_code error;
            fs::rename(*path, *backup, error);
            if (error) return;
            file.entries.clear();
        }
        auto& entries = file.entries;
        auto place = std::find_if(entries.begin(), entries.end(), [&](const OrvoConnectionIdentifier& e) {
            return e.hasEqualSpecifiedIdentifier(record);
        });
        if (place == entries.end()) {
            place = std::find_if(entries.begin(), entries.end(),
                                 [&](const OrvoConnectionIdentifier& e) { return record.matches(e); });
        }
        if (place != entries.end()) {
            *place = record;
        } else {
            entries.push_back(record);
        }
        const std::string text = serialize(entries);
        // A file the reader would refuse is never written: the stored entries stay as they are.
        if (text.size() > kMaximumFileSize) return;
        // What was read may be stale already: another save may have written meanwhile.
        if (!processLock.stillCurrent()) continue;
        writeStore(*path, text);
        if (processLock.stillCurrent()) return;
    }
}

std::string OrvoConnectionIdentifierManager::serialize(const std::vector<OrvoConnectionIdentifier>& entries) {
    const JSONBuilder builder("\n", "\t");
    std::string text = "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        OrderedDictionary<std::string, std::string> members;
        for (const auto& field : kFields) {
            if (const auto& value = entries[i].*(field.field)) members.append(field.key, *value);
        }
        // The writer escapes the values, so a quote or backslash in an identifier keeps the file loadable.
        const std::string object = builder.build(members, 0);
        std::string::size_type start = 0;
        for (;;) {
            const auto end = object.find('\n', start);
            text += "\t" + object.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (end == std::string::npos) break;
            text += "\n";
            start = end + 1;
        }
        if (i + 1 < entries.size()) text += ",";
        text += "\n";
    }
    return text + "]";
}

void OrvoConnectionIdentifierManager::write(const std::string& text) {
    if (text.size() > kMaximumFileSize) return;
    const auto deadline = Deadline::after(kDefaultLockWait);
    const auto path = storePath();
    if (!path) return;
    for (bool first = true;; first = false) {
        if (!first && Deadline::Clock::now() >= deadline) return;
        const ProcessLock processLock(*path, deadline);
        if (!processLock.held()) return;
        writeStore(*path, text);
        // Written under a lock that another writer may not have seen: written again under a fresh one, so
        // that this text is the last.
        if (processLock.stillCurrent()) return;
    }
}

const std::vector<std::uint8_t>& OrvoConnectionIdentifierManager::informationRequestCommands() {
    static const auto& bytes = *new std::vector<std::uint8_t>{0x1B, 0x1D, 0x29, 0x49, 0x01, 0x00, 0x31};
    return bytes;
}

OrvoConnectionIdentifier OrvoConnectionIdentifierManager::connectionIdentifier(
    const PrinterInformationRequest& request, int timeoutMilliseconds) {
    const auto dictionary = request(informationRequestCommands(), timeoutMilliseconds);
    auto item = [&](PrinterInformationType type) -> std::string {
        if (!dictionary) return OrvoConnectionIdentifier::UNAVAILABLE();
        const auto it = dictionary->find(type);
        if (it == dictionary->end() || !it->second) return OrvoConnectionIdentifier::UNAVAILABLE();
        return *it->second;
    };
    OrvoConnectionIdentifier record;
    record.macAddress = item(PrinterInformationType::macAddress);
    record.wlanMacAddress = item(PrinterInformationType::wlanMacAddress);
    record.bluetoothAddress = item(PrinterInformationType::bluetoothAddress);
    record.bluetoothLeAddress = item(PrinterInformationType::bluetoothLEAddress);
    record.usbSerialNumber = item(PrinterInformationType::usbSerialNumber);
    return record;
}

}  // namespace Prelix10
