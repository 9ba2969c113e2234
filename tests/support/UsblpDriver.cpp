/*
 * Simulates the kernel's usblp driver over a temporary directory tree. The constructor creates
 * that tree and the destructor removes it; make starts a thread that runs every millisecond under
 * the mutex. Each tick, that thread feeds the bytes of each open node's bulk-OUT transfer to the
 * printer session and fills the node's bulk-IN transfer from the session's replies. The
 * DescriptorCalls overrides look a descriptor up in files_ and serve only the eventfds that open
 * handed out; any other descriptor goes to the base class after the lock is released. poll waits
 * on the real descriptors together with an eventfd that wakeLocked raises whenever a node's state
 * changes.
 */
#include "support/UsblpDriver.hpp"

#include <fcntl.h>
#include <linux/ioctl.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <stdexcept>

namespace Prelix10::Testing {

namespace fs = std::filesystem;

namespace {

// The driver's sizes: one bulk-OUT transfer, one bulk-IN transfer, the device ID buffer.
constexpr std::size_t kWriteTransfer = 8192;
// A completed bulk-IN transfer carries at most this many bytes, however much the printer has
// queued.
constexpr std::size_t kReadTransfer = 1024;
// cacheDeviceId copies at most one byte less than this, so a NUL always remains inside the buffer.
constexpr std::size_t kDeviceIdBuffer = 1024;

// Creates any missing parent directories and replaces the file's whole content.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Sets errno and returns -1, the failure convention that all the overrides follow.
int failWith(int error) {
    errno = error;
    return -1;
}

}  // namespace

// One per plugged device number, owned by minors_ under n. After an unplug while the node is still
// open, it is kept under -1-n until close.
struct UsblpDriver::Minor {
    int n = 0;
    Device device;
    std::unique_ptr<PrinterSession> session;
    // Becomes false at unplug; every call on the node then fails with ENODEV.
    bool present = true;
    // Whether the node is held open; fd is then the eventfd that stands for it.
    bool used = false;
    int fd = -1;
    // The ID as the driver keeps it: the device's reply cut to the buffer, a NUL behind the text.
    std::vector<std::uint8_t> idBuffer = std::vector<std::uint8_t>(kDeviceIdBuffer, 0);
    // Bulk IN: one transfer under way while the node is open.
    bool readSubmitted = false;
    bool readComplete = false;
    long readStatus = 0;  // bytes the transfer brought, or a negative error
    // The bytes of the completed transfer; readCount is how many of them read has handed out so
    // far.
    std::vector<std::uint8_t> readBuffer;
    std::size_t readCount = 0;
    // Queued completions, served one per transfer before any bytes from toSend.
    std::deque<ReadCompletion> readFaults;
    Bytes toSend;  // what the printer has to send
    // Bulk OUT: at most one transfer under way.
    bool writeComplete = true;
    // The bytes of the submitted bulk-OUT transfer; inFlightTaken counts how many the device has
    // accepted.
    Bytes inFlight;
    std::size_t inFlightTaken = 0;  // packets of it the device has accepted
    // The largest size_t by default, which leaves the total effectively unlimited until
    // stopTakingAfter sets it.
    std::size_t takeLimit = static_cast<std::size_t>(-1);
    // run takes nothing from the transfer until writeLatency has passed since this time.
    std::chrono::steady_clock::time_point submittedAt;
    std::chrono::milliseconds writeLatency{1};
    std::size_t dropped = 0;
    std::size_t taken = 0;

    // Asks the device for its ID, as the driver does at probe and on each ID request.
    bool cacheDeviceId() {
        // Cleared first, so a reply that is missing or too short leaves no old ID behind.
        std::fill(idBuffer.begin(), idBuffer.end(), 0);
        // Fewer than two bytes cannot hold the length prefix, so this counts as no answer.
        if (device.deviceId.size() < 2) return false;
        const std::size_t got = std::min(device.deviceId.size(), kDeviceIdBuffer - 1);
        std::copy_n(device.deviceId.begin(), got, idBuffer.begin());
        // The length is big-endian and includes the prefix. For example, bytes 0x00 0x0A followed
        // by eight text bytes give length 10, and idBuffer[10] then ends the text. A declared
        // length beyond the copied bytes still ends in zeros, because the buffer was cleared.
        std::size_t length = (static_cast<std::size_t>(idBuffer[0]) << 8) | idBuffer[1];
        // A length below 2 is raised to 2, so the terminating NUL never lands on the prefix.
        if (length < 2) length = 2;
        // The length is capped so the index stays inside the buffer: prefix 0x08 0x00 (2048)
        // becomes 1023.
        if (length >= kDeviceIdBuffer) length = kDeviceIdBuffer - 1;
        idBuffer[length] = 0;
        return true;
    }
    // Applies the same clamp to the stored prefix; ioctl copies this many bytes, prefix included.
    std::size_t idLength() const {
        std::size_t length = (static_cast<std::size_t>(idBuffer[0]) << 8) | idBuffer[1];
        return std::clamp<std::size_t>(length, 2, kDeviceIdBuffer - 1);
    }
    // Kills the transfers under way, as the release and the disconnect do.
    void killTransfers() {
        // Only the bytes the device has not accepted count as dropped.
        dropped += inFlight.size() - inFlightTaken;
        inFlight.clear();
        inFlightTaken = 0;
        writeComplete = true;
        // readComplete is left as it is; unplug sets it afterwards to report the disconnect.
        readSubmitted = false;
    }
    void submitRead() {
        readSubmitted = true;
        readComplete = false;
        readCount = 0;
    }
    // Input is reported whenever a read transfer has completed, including an empty or failed one.
    // Room to write is reported whenever no bulk-OUT transfer is under way.
    short pollMask() const {
        return static_cast<short>((readComplete ? POLLIN | POLLRDNORM : 0) |
                                  (writeComplete ? POLLOUT | POLLWRNORM : 0));
    }
};

std::shared_ptr<UsblpDriver> UsblpDriver::make() {
    auto driver = std::shared_ptr<UsblpDriver>(new UsblpDriver());
    // The thread holds a plain pointer, not a shared_ptr, so it does not keep the driver alive.
    // The destructor joins the thread before the members go away.
    driver->thread_ = std::thread([raw = driver.get()] { raw->run(); });
    return driver;
}

UsblpDriver::UsblpDriver() {
    // mkdtemp replaces the X characters in place; the result becomes the root of the tree.
    char pattern[] = "/tmp/prelix10-usblp-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary directory");
    root_ = pattern;
}

UsblpDriver::~UsblpDriver() {
    {
        std::lock_guard lock(mutex_);
        // run checks stop_ at the start of each tick, so the join returns after at most about one
        // tick.
        stop_ = true;
    }
    if (thread_.joinable()) thread_.join();
    // Closes the eventfds of nodes still held open.
    for (const auto& [fd, n] : files_) ::close(fd);
    std::error_code error;
    // Uses the error_code overload, so a failed removal is ignored.
    fs::remove_all(root_, error);
}

// Points the library's sysfs and device roots into this tree and routes its descriptor calls
// through this object.
UsbPrinterOptions UsblpDriver::options() {
    UsbPrinterOptions options;
    options.sysfsRoot = root_ / "sys";
    options.deviceRoot = root_ / "dev";
    options.nodeCalls = shared_from_this();
    return options;
}

std::string UsblpDriver::nodePath(int n) const {
    return (root_ / "dev/usb" / ("lp" + std::to_string(n))).string();
}

// The attribute text is whatever follows the two-byte prefix, up to the NUL. When both prefix
// bytes are zero, the device gave no answer and the attribute is empty.
void UsblpDriver::writeAttributeLocked(int n, Minor& minor) {
    const fs::path interface =
        root_ / "sys/devices/usb1" / ("1-" + std::to_string(n)) / ("1-" + std::to_string(n) + ":1.0");
    std::string text;
    if (minor.idBuffer[0] != 0 || minor.idBuffer[1] != 0) {
        const auto* start = reinterpret_cast<const char*>(minor.idBuffer.data() + 2);
        text.assign(start, ::strnlen(start, kDeviceIdBuffer - 2));
    }
    writeFile(interface / "ieee1284_id", text);
}

// Replaces any minor already stored under n.
void UsblpDriver::plug(int n, Device device) {
    std::lock_guard lock(mutex_);
    auto minor = std::make_unique<Minor>();
    minor->n = n;
    minor->device = std::move(device);
    // The session takes the bulk-OUT bytes and produces what the printer sends back.
    minor->session = minor->device.engine->openSession(PrinterChannel::data);
    // Without an answer at probe, idBuffer stays all zero and the attribute is written empty.
    if (minor->device.answeredIdAtProbe) minor->cacheDeviceId();

    const std::string name = "lp" + std::to_string(n);
    const fs::path usbDevice = root_ / "sys/devices/usb1" / ("1-" + std::to_string(n));
    const fs::path interface = usbDevice / ("1-" + std::to_string(n) + ":1.0");
    fs::create_directories(interface);
    if (!minor->device.usbSerial.empty()) writeFile(usbDevice / "serial", minor->device.usbSerial + "\n");
    writeFile(usbDevice / "devnum", std::to_string(minor->device.devnum) + "\n");
    writeAttributeLocked(n, *minor);
    const fs::path entry = root_ / "sys/class/usbmisc" / name;
    writeFile(entry / "uevent", "MAJOR=180\nMINOR=" + std::to_string(n) + "\nDEVNAME=usb/" + name + "\n");
    std::error_code error;
    // Removes any link left by an earlier plug of the same number, because creating the link fails
    // if one already exists.
    fs::remove(entry / "device", error);
    fs::create_directory_symlink(interface, entry / "device");
    // An empty regular file stands in for the node, so the path exists for the library to find.
    writeFile(nodePath(n), "");
    minors_[n] = std::move(minor);
}

void UsblpDriver::unplug(int n) {
    std::lock_guard lock(mutex_);
    auto it = minors_.find(n);
    if (it == minors_.end()) return;
    Minor& minor = *it->second;
    minor.present = false;
    // Only an open node gets the disconnect completion; a closed one is simply erased below.
    if (minor.used) {
        // The disconnect kills the transfers; their completion wakes poll with input and room to write.
        minor.killTransfers();
        minor.readComplete = true;
        minor.readStatus = -ENODEV;
        wakeLocked();
    }
    std::error_code error;
    fs::remove_all(root_ / "sys/class/usbmisc" / ("lp" + std::to_string(n)), error);
    fs::remove_all(root_ / "sys/devices/usb1" / ("1-" + std::to_string(n)), error);
    fs::remove(nodePath(n), error);
    // A node still held keeps its minor until its release; the device number may be used again.
    if (minor.used) {
        minor.n = -1 - n;
        files_[minor.fd] = minor.n;
        minors_[minor.n] = std::move(it->second);
    }
    // Map iterators stay valid across the insert above. This erases the original key n, whose
    // pointer was moved out if the node was held.
    minors_.erase(it);
}

// An unknown n is ignored; run takes one completion per read transfer.
void UsblpDriver::queueReadCompletions(int n, const std::vector<ReadCompletion>& completions) {
    std::lock_guard lock(mutex_);
    if (auto it = minors_.find(n); it != minors_.end()) {
        it->second->readFaults.insert(it->second->readFaults.end(), completions.begin(), completions.end());
    }
}

void UsblpDriver::setWriteLatency(int n, std::chrono::milliseconds latency) {
    std::lock_guard lock(mutex_);
    if (auto it = minors_.find(n); it != minors_.end()) it->second->writeLatency = latency;
}

// The limit counts against the running total taken, not against each transfer.
void UsblpDriver::stopTakingAfter(int n, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (auto it = minors_.find(n); it != minors_.end()) it->second->takeLimit = bytes;
}

// Returns 0 for an unknown n, including a node released after an unplug, whose minor was kept
// under -1-n.
std::size_t UsblpDriver::droppedBytes(int n) {
    std::lock_guard lock(mutex_);
    auto it = minors_.find(n);
    return it == minors_.end() ? 0 : it->second->dropped;
}

std::size_t UsblpDriver::bytesTaken(int n) {
    std::lock_guard lock(mutex_);
    auto it = minors_.find(n);
    return it == minors_.end() ? 0 : it->second->taken;
}

bool UsblpDriver::isOpen(int n) {
    std::lock_guard lock(mutex_);
    auto it = minors_.find(n);
    return it != minors_.end() && it->second->used;
}

// Returns null for a descriptor that is not a node; callers then pass the call to the base class.
UsblpDriver::Minor* UsblpDriver::minorOfLocked(int fd) {
    auto file = files_.find(fd);
    if (file == files_.end()) return nullptr;
    auto it = minors_.find(file->second);
    return it == minors_.end() ? nullptr : it->second.get();
}

// Adds one to each waiting poll's eventfd; each poll drains its own signal, so the write result is
// ignored.
void UsblpDriver::wakeLocked() {
    const std::uint64_t one = 1;
    for (const int waiter : waiters_) {
        [[maybe_unused]] const auto n = ::write(waiter, &one, sizeof(one));
    }
}

void UsblpDriver::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            const auto now = std::chrono::steady_clock::now();
            for (auto& [n, owned] : minors_) {
                Minor& minor = *owned;
                // Skips minors whose node is unplugged or not open.
                if (!minor.present || !minor.used) continue;
                bool changed = false;
                if (!minor.writeComplete && now - minor.submittedAt >= minor.writeLatency) {
                    // The device accepts packets up to its limit and holds off the rest of the transfer.
                    const std::size_t room =
                        minor.takeLimit > minor.taken ? minor.takeLimit - minor.taken : 0;
                    const std::size_t count = std::min(room, minor.inFlight.size() - minor.inFlightTaken);
                    if (count > 0) {
                        const auto from = minor.inFlight.begin() + static_cast<long>(minor.inFlightTaken);
                        const Bytes reply =
                            minor.session->receive(Bytes(from, from + static_cast<long>(count)));
                        minor.toSend.insert(minor.toSend.end(), reply.begin(), reply.end());
                        minor.taken += count;
                        minor.inFlightTaken += count;
                    }
                    if (minor.inFlightTaken == minor.inFlight.size()) {
                        minor.inFlight.clear();
                        minor.inFlightTaken = 0;
                        minor.writeComplete = true;
                        changed = true;
                    }
                }
                // Asks the session each tick for bytes the printer sends unasked.
                const Bytes unsolicited = minor.session->poll();
                minor.toSend.insert(minor.toSend.end(), unsolicited.begin(), unsolicited.end());
                // Fills a read transfer only while one is under way; the next one starts after
                // read drains the current one.
                if (minor.readSubmitted && !minor.readComplete) {
                    if (!minor.readFaults.empty()) {
                        const ReadCompletion fault = minor.readFaults.front();
                        minor.readFaults.pop_front();
                        minor.readBuffer.clear();
                        // A queued empty completion gives status 0, which read returns as 0 bytes;
                        // an error completion becomes EIO in read.
                        minor.readStatus = fault == ReadCompletion::error ? -EPROTO : 0;
                        minor.readComplete = true;
                        changed = true;
                    } else if (!minor.toSend.empty()) {
                        // For example, 2500 queued bytes complete as three transfers of 1024, 1024
                        // and 452 bytes.
                        const std::size_t size = std::min(minor.toSend.size(), kReadTransfer);
                        minor.readBuffer.assign(minor.toSend.begin(),
                                                minor.toSend.begin() + static_cast<long>(size));
                        minor.toSend.erase(minor.toSend.begin(),
                                           minor.toSend.begin() + static_cast<long>(size));
                        minor.readStatus = static_cast<long>(size);
                        minor.readComplete = true;
                        changed = true;
                    }
                }
                if (changed) wakeLocked();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int UsblpDriver::open(const std::string& path, int flags) {
    std::unique_lock lock(mutex_);
    Minor* minor = nullptr;
    for (auto& [n, owned] : minors_) {
        // Keys below zero belong to unplugged nodes awaiting release, so their path no longer
        // opens them.
        if (n >= 0 && nodePath(n) == path) minor = owned.get();
    }
    if (!minor) {
        lock.unlock();
        return DescriptorCalls::open(path, flags);
    }
    if (!(flags & O_NONBLOCK)) return failWith(EINVAL);
    if (!minor->present) return failWith(ENODEV);
    if (minor->used) return failWith(EBUSY);
    // An eventfd gives a real, unique descriptor that stands for the open file and can be closed
    // normally.
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return -1;
    minor->used = true;
    minor->fd = fd;
    // Each open starts with no bulk-OUT transfer under way and one bulk-IN transfer submitted.
    minor->writeComplete = true;
    minor->submitRead();
    files_[fd] = minor->n;
    return fd;
}

ssize_t UsblpDriver::read(int fd, void* buffer, std::size_t length) {
    std::unique_lock lock(mutex_);
    Minor* minor = minorOfLocked(fd);
    if (!minor) {
        lock.unlock();
        return DescriptorCalls::read(fd, buffer, length);
    }
    if (!minor->present) return failWith(ENODEV);
    // The bulk-IN transfer has not completed yet.
    if (!minor->readComplete) return failWith(EAGAIN);
    if (minor->readStatus < 0) {
        // One failed transfer is reported once; the next one starts.
        minor->submitRead();
        return failWith(EIO);
    }
    // A short read keeps the rest: 100 bytes asked of a 1024-byte transfer returns 100, and input
    // stays reported. An empty completion returns 0 and starts the next transfer.
    const std::size_t available = static_cast<std::size_t>(minor->readStatus) - minor->readCount;
    const std::size_t count = std::min(length, available);
    if (count > 0) std::memcpy(buffer, minor->readBuffer.data() + minor->readCount, count);
    minor->readCount += count;
    if (minor->readCount == static_cast<std::size_t>(minor->readStatus)) minor->submitRead();
    return static_cast<ssize_t>(count);
}

ssize_t UsblpDriver::write(int fd, const void* bytes, std::size_t length) {
    std::unique_lock lock(mutex_);
    Minor* minor = minorOfLocked(fd);
    if (!minor) {
        lock.unlock();
        return DescriptorCalls::write(fd, bytes, length);
    }
    if (!minor->present) return failWith(ENODEV);
    // Only one transfer may be under way; the caller waits for poll to report room to write.
    if (!minor->writeComplete) return failWith(EAGAIN);
    // A zero-length write returns 0 without submitting a transfer.
    if (length == 0) return 0;
    // Non-blocking: the transfer is submitted and presumed to go well.
    const std::size_t size = std::min(length, kWriteTransfer);
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    minor->inFlight.assign(from, from + size);
    minor->inFlightTaken = 0;
    minor->writeComplete = false;
    minor->submittedAt = std::chrono::steady_clock::now();
    return static_cast<ssize_t>(size);
}

int UsblpDriver::poll(pollfd* fds, nfds_t count, int timeoutMilliseconds) {
    const bool forever = timeoutMilliseconds < 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMilliseconds, 0));
    // The nodes' entries are waited for through a signal of this call's own, which every change of the
    // driver's state raises; the other descriptors are polled as they are.
    const int signal = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (signal < 0) return -1;
    // The signal sits after the caller's entries, so only the first count entries are copied back.
    std::vector<pollfd> system(fds, fds + count);
    system.push_back({signal, POLLIN, 0});
    int result = 0;
    for (;;) {
        int ready = 0;
        std::vector<bool> mine(count, false);
        {
            std::lock_guard lock(mutex_);
            for (nfds_t i = 0; i < count; ++i) {
                fds[i].revents = 0;
                system[i] = fds[i];
                Minor* minor = minorOfLocked(fds[i].fd);
                if (!minor) continue;
                mine[i] = true;
                // The system poll ignores an entry whose descriptor is negative; the node's
                // readiness comes from pollMask instead.
                system[i].fd = -1;
                fds[i].revents = static_cast<short>(minor->pollMask() & fds[i].events);
                if (fds[i].revents) ++ready;
            }
            // Registered under the lock the state was read under: no change is missed.
            waiters_.push_back(signal);
        }
        int left = 0;
        // When a node is already ready, the system poll only checks the other descriptors and does
        // not wait.
        if (ready == 0) {
            const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            left = forever ? -1 : static_cast<int>(std::max<long long>(remaining.count(), 0));
        }
        const int got = ::poll(system.data(), system.size(), left);
        {
            std::lock_guard lock(mutex_);
            // The signal is unregistered before it is drained, so it is not raised again during
            // the drain.
            std::erase(waiters_, signal);
        }
        std::uint64_t value = 0;
        [[maybe_unused]] const auto drained = ::read(signal, &value, sizeof(value));
        if (got < 0) {
            result = -1;
            break;
        }
        // Merges the results of the other descriptors; the signal's own entry is never counted as
        // ready.
        for (nfds_t i = 0; i < count; ++i) {
            if (mine[i] || !system[i].revents) continue;
            fds[i].revents = system[i].revents;
            ++ready;
        }
        // Anything else means the signal woke the poll, so the node states are read again.
        if (ready > 0 || left == 0 || (!forever && std::chrono::steady_clock::now() >= deadline)) {
            if (ready == 0) {
                for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
            }
            result = ready;
            break;
        }
    }
    ::close(signal);
    return result;
}

int UsblpDriver::ioctl(int fd, unsigned long request, void* argument) {
    std::unique_lock lock(mutex_);
    Minor* minor = minorOfLocked(fd);
    if (!minor) {
        lock.unlock();
        return DescriptorCalls::ioctl(fd, request, argument);
    }
    if (!minor->present) return failWith(ENODEV);
    // Only request type 'P' with number 1 is served; other requests give ENOTTY, and the wrong
    // direction gives EINVAL.
    if (_IOC_TYPE(request) != 'P' || _IOC_NR(request) != 1) return failWith(ENOTTY);
    if (_IOC_DIR(request) != _IOC_READ) return failWith(EINVAL);
    // The device is asked again on every request; a missing answer empties both the buffer and the
    // attribute.
    const bool answered = minor->device.answersIdRequest && minor->cacheDeviceId();
    if (!answered) std::fill(minor->idBuffer.begin(), minor->idBuffer.end(), 0);
    writeAttributeLocked(minor->n, *minor);
    if (!answered) return failWith(EIO);
    // For example, a declared length of 10 and a 1024-byte argument copy 10 bytes, prefix
    // included.
    const std::size_t length = std::min<std::size_t>(minor->idLength(), _IOC_SIZE(request));
    std::memcpy(argument, minor->idBuffer.data(), length);
    return 0;
}

int UsblpDriver::flock(int fd, int operation) {
    {
        std::lock_guard lock(mutex_);
        // The node opens only once, so its lock is never contended.
        if (minorOfLocked(fd)) return 0;
    }
    return DescriptorCalls::flock(fd, operation);
}

int UsblpDriver::close(int fd) {
    {
        std::lock_guard lock(mutex_);
        if (auto file = files_.find(fd); file != files_.end()) {
            if (auto it = minors_.find(file->second); it != minors_.end()) {
                Minor& minor = *it->second;
                minor.used = false;
                minor.fd = -1;
                // A release while the device is present kills the transfers and counts their
                // untaken bytes as dropped.
                if (minor.present) {
                    minor.killTransfers();
                } else {
                    minors_.erase(it);  // the cleanup the disconnect left for the release
                }
            }
            files_.erase(file);
        }
    }
    // The eventfd of a node, or any other descriptor, is closed through the system call.
    return ::close(fd);
}

}  // namespace Prelix10::Testing
