/*
 * Turns the paired-device provider's list into accessory records and opens sessions for them,
 * either on a named terminal or on a non-blocking RFCOMM socket. scan() keeps paired devices that
 * have an address and the serial-port UUID, and gives each a key, a target and a channel. open()
 * treats a target that starts with '/' as a terminal path and sends any other target through
 * openSocket. openSocket tracks connects in progress in pending_, keyed by record key under
 * mutex_, and hands out a socket only once a zero-wait poll shows it writable with no pending
 * error. dropAbandoned runs on every scan and socket open and closes connects nobody asked about
 * for kAbandonedConnect; the destructor closes any that are left.
 */
#include "prelix10/platform/linux/BluetoothSerialAccessorySource.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10 {

namespace {

// The kernel's RFCOMM socket interface, declared here so that the Bluetooth development headers are not
// needed to build.
constexpr int kAfBluetooth = 31;
constexpr int kBtprotoRfcomm = 3;
// Packed so the six address bytes sit with no padding, as the kernel expects them inside the
// socket address.
struct BluetoothAddress {
    std::uint8_t b[6];
} __attribute__((packed));
struct RfcommAddress {
    sa_family_t family;
    BluetoothAddress address;
    std::uint8_t channel;
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "00:11:62:AA:BB:CC" into the kernel's order (least significant byte first).
bool parseAddress(const std::string& text, BluetoothAddress& out) {
    // The text must be exactly 17 characters: six two-digit hex groups with five colons between
    // them.
    if (text.size() != 17) return false;
    for (int i = 0; i < 6; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 3;
        // The separator is checked only after each of the first five groups; the last group ends
        // the string.
        if (i < 5 && text[at + 2] != ':') return false;
        unsigned value = 0;
        for (std::size_t k = at; k < at + 2; ++k) {
            const char c = text[k];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            // Builds each group from two hex digits. For example, "AB" gives 10 * 16 + 11 = 171,
            // and letters of either case work.
            value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                           ? c - '0'
                                                           : std::tolower(c) - 'a' + 10);
        }
        // The first group lands in b[5]. "00:11:62:AA:BB:CC" gives b[0]=0xCC up to b[5]=0x00.
        out.b[5 - i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

// The option comes first, then the environment variable if it is set and non-empty, then the
// built-in name.
std::string manufacturerFor(const BluetoothSerialOptions& options) {
    if (options.manufacturer) return *options.manufacturer;
    if (const char* maker = std::getenv("PRELIX10_BLUETOOTH_MANUFACTURER"); maker && *maker) return maker;
    return BluetoothSerialOptions::kMakersName;
}

}  // namespace

BluetoothSerialAccessorySource::BluetoothSerialAccessorySource(BluetoothSerialOptions options)
    : options_(std::move(options)), manufacturer_(manufacturerFor(options_)) {}

BluetoothSerialAccessorySource::~BluetoothSerialAccessorySource() {
    for (auto& [key, connect] : pending_) ::close(connect.fd);
}

void BluetoothSerialAccessorySource::dropAbandoned(std::chrono::steady_clock::time_point now) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        // A connect whose last ask is kAbandonedConnect or more in the past is closed and
        // forgotten. An opener that asks at least once a second keeps its connect alive.
        if (now - it->second.lastAsked >= kAbandonedConnect) {
            ::close(it->second.fd);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

int BluetoothSerialAccessorySource::openSocket(const DeviceAccessoryRecord& record) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    dropAbandoned(now);
    auto it = pending_.find(record.key);
    // The first ask starts the connect, through the option's connectSocket when one is set. If
    // starting fails, nothing is recorded, so the next ask tries again from scratch.
    if (it == pending_.end()) {
        const int fd = options_.connectSocket ? options_.connectSocket(record.target, record.channel)
                                              : connectRfcomm(record.target, record.channel);
        if (fd < 0) return -1;
        it = pending_.emplace(record.key, PendingConnect{fd, now}).first;
    }
    // Each ask refreshes lastAsked, so dropAbandoned measures from the most recent ask.
    it->second.lastAsked = now;
    const int fd = it->second.fd;
    pollfd entry{fd, POLLOUT, 0};
    int ready = 0;
    do {
        // Polls without waiting and repeats only when a signal interrupts it.
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // The entry stays in pending_ and the socket stays open for the next ask.
    if (ready == 0) return -1;  // still connecting: the opener asks again
    int error = 0;
    socklen_t length = sizeof(error);
    // Counts as connected only when the socket is writable and SO_ERROR reads back as 0. A poll
    // error or a failed getsockopt counts as a failed connect.
    const bool connected = ready > 0 && (entry.revents & POLLOUT) != 0 &&
                           ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    // The entry goes either way. On success the caller now owns the fd; on failure it is closed,
    // and the next open starts a new connect.
    pending_.erase(it);
    if (!connected) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int BluetoothSerialAccessorySource::connectRfcomm(const std::string& address, int channel) {
    RfcommAddress target{};
    // The address and the channel (1 to 30) are checked before any socket is created, so bad input
    // costs no descriptor.
    if (!parseAddress(address, target.address) || channel < 1 || channel > 30) return -1;
    target.family = kAfBluetooth;
    target.channel = static_cast<std::uint8_t>(channel);
    const int fd = ::socket(kAfBluetooth, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, kBtprotoRfcomm);
    if (fd < 0) return -1;
    // On a non-blocking socket, EINPROGRESS means the connect has started; any other error closes
    // the socket.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) < 0 &&
        errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    // The connection completes in the background; the opener waits for it (openSocket).
    return fd;
}

std::vector<DeviceAccessoryRecord> BluetoothSerialAccessorySource::scan() {
    {
        std::lock_guard lock(mutex_);
        dropAbandoned(std::chrono::steady_clock::now());
    }
    if (!options_.pairedDevices) return {};
    std::vector<DeviceAccessoryRecord> records;
    for (const auto& device : options_.pairedDevices()) {
        // The provider's list is filtered again here: a device must be paired, have an address,
        // and list the serial-port UUID in any letter case.
        if (!device.paired || device.address.empty()) continue;
        const bool serial = std::any_of(
            device.uuids.begin(), device.uuids.end(),
            [](const std::string& uuid) { return lower(uuid) == BluetoothSerialOptions::kSerialPortUuid; });
        if (!serial) continue;
        DeviceAccessoryRecord record;
        // The address is lowered so that case differences in the address give one key.
        // "00:11:62:AA:BB:CC" with no terminal gives "00:11:62:aa:bb:cc|".
        record.key = lower(device.address) + "|" + device.terminalPath;
        record.manufacturer = manufacturer_;
        record.name = device.name;
        record.modelNumber = device.name;
        record.serialNumber = device.address;
        record.protocolStrings = printerProtocolStringsFor(record.manufacturer);
        record.transport = EAAccessoryType::bluetooth;
        // A bound terminal path, when given, replaces the address as the target; open() sends it
        // to ::open instead of a socket.
        record.target = device.terminalPath.empty() ? device.address : device.terminalPath;
        // Uses the channel from the service record when known, otherwise kDefaultChannel (1).
        record.channel = device.channel.value_or(BluetoothSerialOptions::kDefaultChannel);
        records.push_back(std::move(record));
        // At most 256 records are returned per scan, and any further devices are ignored.
        if (records.size() >= 256) break;
    }
    return records;
}

int BluetoothSerialAccessorySource::open(const DeviceAccessoryRecord& record) {
    if (!record.target.empty() && record.target.front() == '/') {
        const int fd = ::open(record.target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        // A busy terminal raises the in-use error; any other failure returns the negative
        // descriptor to the caller.
        if (fd < 0 && errno == EBUSY) {
            throw Prelix10Error(Prelix10ErrorKind::inUse,
                                Prelix10ErrorMessage::theDeviceIsInUseByAnotherProcess);
        }
        // Exclusive, so that another process's open of the terminal fails at once rather than sharing it.
        if (fd >= 0) ::ioctl(fd, TIOCEXCL);
        return fd;
    }
    return openSocket(record);
}

}  // namespace Prelix10
