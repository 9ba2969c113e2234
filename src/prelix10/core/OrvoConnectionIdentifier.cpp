#include "prelix10/core/OrvoConnectionIdentifier.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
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
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/FormatConverter.hpp"
#include "prelix10/core/JSONBuilder.hpp"
#include "prelix10/core/Log.hpp"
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

// Descriptors of the private directory that this process's saves hold locked or are locking. The lock
// belongs to the open directory, not to a process: a copy of the descriptor that a forked child keeps holds
// the parent's lock for as long as the child lives. The child therefore closes its copies at once; it never
// unlocks them, which would free the lock under the parent's save. The list's mutex is held only to open or
// close one descriptor.
struct LockDescriptors {
    std::mutex mutex;
    std::vector<int> open;
};

LockDescriptors& lockDescriptors() {
    static auto* const descriptors = new LockDescriptors();  // never destroyed: a save may run at exit
    return *descriptors;
}

[[maybe_unused]] const bool kForkHandlers = [] {
    (void)lockDescriptors();
    ForkHandlers::install(
        ForkRank::lockDescriptors, []() noexcept { lockDescriptors().mutex.lock(); },
        []() noexcept { lockDescriptors().mutex.unlock(); },
        []() noexcept {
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

// The name beside the store that earlier versions locked.
constexpr const char* kOldLockName = "connection_identifier.json.lock";

enum class FileState { missing, loaded, unreadable, malformed };

struct LoadedFile {
    FileState state = FileState::missing;
    std::vector<OrvoConnectionIdentifier> entries;
};

// Reads the store (name, in directory) without following a link; only a regular file of this process's user
// counts as the store. A directory at its name cannot be read; anything else (a link, a device, another
// user's file) is treated as a file that does not parse, so a save moves it aside and never writes through
// it.
LoadedFile loadFile(int directory, const char* name) {
    LoadedFile result;
    const int fd = ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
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

// An advisory lock on the private directory itself, held across a whole read-modify-write; the save then
// works inside the directory it locked. A lock file beside the store could be removed by a cleaner of stale
// "*.lock" files, or replaced by a link or a directory, and a lock on a file no longer at its name excludes
// nobody; the directory stays put while the store is in it. Every save opens the directory anew (an open
// file description of its own), so saves of other threads exclude each other through it as those of other
// processes do. The lock is tried until the deadline, with pauses that grow to kLongestLockPause; a save
// that does not get it by then goes without it (held() is false). A process stopped while it holds the lock
// (a debugger, a stopped job) thus delays saves by their bound, and loads, which take no lock, not at all.
class StoreLock {
  public:
    StoreLock(const fs::path& directory, Deadline::Clock::time_point deadline) {
        if (!openDirectory(directory)) return;
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            const int error = tryLock();
            if (error == 0) {
                held_ = true;
                return;
            }
            const auto now = Deadline::Clock::now();
            if (error != EWOULDBLOCK || now >= deadline) break;
            std::this_thread::sleep_for(std::min<Deadline::Clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, kLongestLockPause);
        }
        close();
    }
    ~StoreLock() { close(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return held_; }
    // The locked directory, for the *at calls of the save.
    int directory() const { return fd_; }

  private:
    // The directory's own name may be a link (the application chose the place); it is followed, as every
    // path into the store would follow it, and what the save then touches is named relative to the
    // directory it locked. False when it cannot be opened.
    bool openDirectory(const fs::path& directory) {
        auto& descriptors = lockDescriptors();
        std::lock_guard guard(descriptors.mutex);
        try {
            descriptors.open.reserve(descriptors.open.size() + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        fd_ = fd;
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

    int fd_ = -1;
    bool held_ = false;
};

// Earlier versions locked a file at kOldLockName. A regular file found there is left alone: it is empty,
// and a save of an earlier version in another process may still hold it, which removing it would disturb.
// Anything else at the name (a link, a directory) is logged, once for each thing found, on one line: what
// it is and, for a link, where it points, never what is inside.
void logOldLockName(int directory) {
    if (!Prelix10Logger::shared().isLogging()) return;
    struct stat info {};
    if (::fstatat(directory, kOldLockName, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(info.st_mode)) return;
    // What was found, by identity and change time: a name taken anew may reuse a freed inode.
    std::uint64_t found = 0xCBF29CE484222325;
    for (const std::uint64_t part :
         {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_mode), static_cast<std::uint64_t>(info.st_ctim.tv_sec),
          static_cast<std::uint64_t>(info.st_ctim.tv_nsec)})
        found = (found ^ part) * 0x100000001B3;
    static std::atomic<std::uint64_t> logged{0};
    if (logged.exchange(found) == found) return;
    std::string what;
    if (S_ISLNK(info.st_mode)) {
        constexpr std::size_t kShownTarget = 256;
        char target[kShownTarget + 1];
        const ssize_t n = ::readlinkat(directory, kOldLockName, target, sizeof(target));
        what = "a symbolic link";
        if (n >= 0) {
            const auto shown = std::min(static_cast<std::size_t>(n), kShownTarget);
            what += " to \"" + JSONBuilder::escaped(std::string_view(target, shown)) + "\"";
            if (static_cast<std::size_t>(n) > kShownTarget) what += "...";
        }
    } else if (S_ISDIR(info.st_mode)) {
        what = "a directory";
    } else if (S_ISFIFO(info.st_mode)) {
        what = "a FIFO";
    } else if (S_ISSOCK(info.st_mode)) {
        what = "a socket";
    } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        what = "a device";
    } else {
        what = "a file of an unknown type";
    }
    Log(nullptr, "OrvoConnectionIdentifierManager", "save(_:)", __LINE__)
        .writeIfLogging("Found " + what + " at \"" + kOldLockName +
                        "\" beside the store; saves lock the store's directory and leave that name alone.");
}

// Temporary files are the store's name, ".", then six letters or digits.
constexpr std::size_t kTemporarySuffix = 6;

bool isTemporaryName(std::string_view name) {
    const std::string_view prefix = OrvoConnectionIdentifierManager::kFileName;
    if (name.size() != prefix.size() + 1 + kTemporarySuffix || !name.starts_with(prefix) ||
        name[prefix.size()] != '.')
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size() + 1), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Temporary files of saves that were killed before their rename. Removed under the store's lock, when no
// save of any process is writing one.
void removeStaleTemporaries(int directory) {
    const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* const entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            stale.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    for (const auto& name : stale) ::unlinkat(directory, name.c_str(), 0);
}

// Creates a new temporary file in the directory, 0600 from its creation and never through a link; -1 when
// none can be made.
int createTemporary(int directory, std::string& name) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t bits = 0;
        if (::getrandom(&bits, sizeof(bits), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bits))) {
            // Without random bytes: any name will do that is not taken, which O_EXCL checks.
            bits = static_cast<std::uint64_t>(Deadline::Clock::now().time_since_epoch().count()) ^
                   (static_cast<std::uint64_t>(::getpid()) << 32) ^
                   (counter.fetch_add(1) * 0x9E3779B97F4A7C15);
        }
        name = std::string(OrvoConnectionIdentifierManager::kFileName) + ".";
        for (std::size_t i = 0; i < kTemporarySuffix; ++i) {
            name += kLetters[bits % (sizeof(kLetters) - 1)];
            bits /= sizeof(kLetters) - 1;
        }
        const int fd =
            ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Replaces the store's content in one step: a temporary file beside it, renamed over it, so readers see the
// old or the new content whole. Call with the store's lock held.
void writeStore(int directory, const std::string& text) {
    std::string temporary;
    const int fd = createTemporary(directory, temporary);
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
    if (!ok ||
        ::renameat(directory, temporary.c_str(), directory, OrvoConnectionIdentifierManager::kFileName) != 0)
        ::unlinkat(directory, temporary.c_str(), 0);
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

// The first backup name not taken yet in the directory: ".bak", then ".bak.1" and on; none once this many
// exist.
constexpr int kMaximumBackups = 100;

std::optional<std::string> freeBackupName(int directory) {
    for (int i = 0; i < kMaximumBackups; ++i) {
        std::string backup = std::string(OrvoConnectionIdentifierManager::kFileName) + ".bak";
        if (i > 0) backup += "." + std::to_string(i);
        struct stat info {};
        if (::fstatat(directory, backup.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return backup;
    }
    return std::nullopt;
}

std::optional<fs::path> storeDirectory() {
    try {
        return PrivateFileManager::getPrivateDirectory();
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
    const auto directory = storeDirectory();
    if (!directory) return {};
    return loadFile(AT_FDCWD, (*directory / kFileName).c_str()).entries;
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
    const auto directory = storeDirectory();
    if (!directory) return;
    const StoreLock lock(*directory, deadline);
    if (!lock.held()) return;
    const int locked = lock.directory();
    logOldLockName(locked);
    if (const auto hook = whileLockedHook.load()) hook();
    removeStaleTemporaries(locked);
    LoadedFile file = loadFile(locked, kFileName);
    if (file.state == FileState::unreadable)
        return;  // perhaps a passing failure: never replace what is there
    if (file.state == FileState::malformed) {
        // Every unparsable file keeps a backup of its own; with no name left the file stays as it is.
        const auto backup = freeBackupName(locked);
        if (!backup || ::renameat(locked, kFileName, locked, backup->c_str()) != 0) return;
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
    writeStore(locked, text);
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
    const auto directory = storeDirectory();
    if (!directory) return;
    const StoreLock lock(*directory, deadline);
    if (!lock.held()) return;
    writeStore(lock.directory(), text);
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
