#include "prelix10/core/OrvoLogger.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <regex>
#include <utility>

namespace Prelix10 {

namespace {

// Never destroyed: a logger's worker may still write while the process exits.
const std::string& kPrefix = *new std::string("log_");
const std::string& kExtension = *new std::string("txt");
const std::regex& kNamePattern =
    *new std::regex(kPrefix +
                    "[0-9]{4}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])([01][0-9]|2[0-3])[0-5][0-9][0-5][0-9]"
                    "([0-9]{3})\\." +
                    kExtension);

std::tm localTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

int millisecondsOf(std::chrono::system_clock::time_point time) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    return static_cast<int>(ms < 0 ? ms + 1000 : ms);
}

// The time a log file name stands for, or nullopt for a name of another form.
std::optional<std::chrono::system_clock::time_point> timeOfName(const std::string& name) {
    if (!OrvoLogger::isLogFileName(name)) return std::nullopt;
    const std::string digits = name.substr(kPrefix.size(), 17);
    std::tm parts{};
    parts.tm_year = std::stoi(digits.substr(0, 4)) - 1900;
    parts.tm_mon = std::stoi(digits.substr(4, 2)) - 1;
    parts.tm_mday = std::stoi(digits.substr(6, 2));
    parts.tm_hour = std::stoi(digits.substr(8, 2));
    parts.tm_min = std::stoi(digits.substr(10, 2));
    parts.tm_sec = std::stoi(digits.substr(12, 2));
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds) +
           std::chrono::milliseconds(std::stoi(digits.substr(14, 3)));
}

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
std::string truncated(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A regular file that this process's user owns: the only kind the logger writes to or deletes.
bool isOwnRegularFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

OrvoLogger::OrvoLogger(std::string directory) : OrvoLogger(std::move(directory), Options()) {}

OrvoLogger::OrvoLogger(std::string directory, Options options)
    : directory_(std::move(directory)), options_(std::move(options)) {
    // One level, private to the user whatever the umask; the parent is the library's private directory.
    // An existing directory keeps its mode.
    ::mkdir(directory_.c_str(), 0700);
}

OrvoLogger::~OrvoLogger() {
    if (worker_.joinable() && workerProcess_ != ::getpid()) {
        // A forked child's copy: the thread belongs to the parent. Leave the handle without joining it.
        alignas(std::thread) static unsigned char orphan[sizeof(std::thread)];
        new (orphan) std::thread(std::move(worker_));
        return;
    }
    {
        std::lock_guard guard(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    closeFile();
}

void OrvoLogger::setHeader(const std::string& header) {
    std::string clean;
    clean.reserve(header.size());
    for (char c : header) {
        if (c != '\r') clean.push_back(c);
    }
    std::lock_guard guard(mutex_);
    header_ = std::move(clean);
}

std::string OrvoLogger::header() const {
    std::lock_guard guard(mutex_);
    return header_;
}

void OrvoLogger::log(const std::string& message) {
    const auto time = options_.now();
    {
        std::lock_guard guard(mutex_);
        if (stop_) return;
        if (queuedBytes_ + message.size() > options_.backlogLimit) {
            ++droppedLines_;
            return;
        }
        queuedBytes_ += message.size();
        queue_.push_back(Entry{time, message});
        if (!worker_.joinable()) {
            workerProcess_ = ::getpid();
            worker_ = std::thread([this] { run(); });
        }
    }
    wake_.notify_one();
}

void OrvoLogger::waitUntilWritten() {
    std::unique_lock lock(mutex_);
    if (!worker_.joinable() || workerProcess_ != ::getpid()) return;
    written_.wait(lock, [this] { return (queue_.empty() && !busy_) || stop_; });
}

std::string OrvoLogger::getFullPath(const std::string& name) const {
    return directory_ + "/" + name;
}

bool OrvoLogger::isLogFileName(const std::string& name) {
    return std::regex_match(name, kNamePattern);
}

OrvoLogger::Listing OrvoLogger::list() const {
    Listing listing;
    const int dirFd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return listing;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return listing;
    }
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (!isLogFileName(name)) continue;
        if (name > listing.newestName) listing.newestName = name;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !isOwnRegularFile(info))
            continue;
        listing.usable.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(listing.usable.begin(), listing.usable.end());
    return listing;
}

std::vector<std::string> OrvoLogger::listFiles() const {
    return list().usable;
}

std::string OrvoLogger::fileName(std::chrono::system_clock::time_point time) {
    const std::tm parts = localTime(time);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &parts);
    char ms[8];
    std::snprintf(ms, sizeof(ms), "%03d", millisecondsOf(time));
    return kPrefix + stamp + ms + "." + kExtension;
}

std::string OrvoLogger::formatLine(std::chrono::system_clock::time_point time, const std::string& message) {
    const std::tm parts = localTime(time);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &parts);
    char ms[8];
    std::snprintf(ms, sizeof(ms), ".%03d", millisecondsOf(time));
    return std::string(stamp) + ms + ": " + message;
}

std::string OrvoLogger::escaped(const std::string& message) {
    std::string out;
    out.reserve(message.size());
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char code[8];
            std::snprintf(code, sizeof(code), "\\x%02X", byte);
            out += code;
        }
    }
    return out;
}

void OrvoLogger::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Pending lines and a stop request are checked before waiting, so no wake-up is missed.
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty() && stop_) break;
        // The batch is taken out whole and written without the lock, so callers never wait for the disk.
        std::vector<Entry> batch;
        batch.swap(queue_);
        queuedBytes_ = 0;
        const std::size_t dropped = std::exchange(droppedLines_, 0);
        const std::string header = header_;
        busy_ = true;
        lock.unlock();
        if (dropped) {
            const auto time = batch.empty() ? options_.now() : batch.front().time;
            batch.insert(batch.begin(), Entry{time, "(" + std::to_string(dropped) +
                                                        " log lines were dropped: the queue was full)"});
        }
        writeBatch(std::move(batch), header);
        lock.lock();
        busy_ = false;
        written_.notify_all();
    }
}

std::string OrvoLogger::nextFileName(const std::string& newest) const {
    const auto now = options_.now();
    std::string name = fileName(now);
    if (newest.empty() || name > newest) return name;
    // Within the newest file's millisecond (or with the clock set back): one millisecond past the newest
    // name, so that names stay strictly increasing.
    if (auto newestTime = timeOfName(newest)) {
        std::string next = fileName(*newestTime + std::chrono::milliseconds(1));
        for (int i = 2; next <= newest && i < 4000; ++i)
            next = fileName(*newestTime + std::chrono::milliseconds(i));
        if (next > newest) return next;
    }
    return "";
}

void OrvoLogger::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    total_ = 0;
}

bool OrvoLogger::openExisting(const std::string& name) {
    // O_NONBLOCK: a FIFO swapped in after the listing must not hang the open; it is refused below.
    const int fd =
        ::open(getFullPath(name).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !isOwnRegularFile(info)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    total_ = static_cast<std::uintmax_t>(info.st_size);
    return true;
}

bool OrvoLogger::openNew(const Listing& listing, const std::string& header) {
    if (!listing.usable.empty() && listing.usable.size() >= options_.maxFiles)
        ::unlink(getFullPath(listing.usable.front()).c_str());
    const std::string name = nextFileName(listing.newestName);
    if (name.empty() || !isLogFileName(name)) return false;
    const int fd = ::open(getFullPath(name).c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    fd_ = fd;
    total_ = 0;
    if (!header.empty() && !writeWhole(header + "\n")) {
        closeFile();
        return false;
    }
    return true;
}

// Opens the file the next line of lineSize bytes (newline included) goes to: the open one while it has room,
// else the newest while it has room, else a new one.
bool OrvoLogger::openForLine(std::size_t lineSize, const std::string& header) {
    if (fd_ >= 0 && total_ + lineSize <= options_.fileSizeLimit) return true;
    const bool rollover = fd_ >= 0;
    closeFile();
    // The directory is listed only here: at the first line, after a failure and at a rollover.
    const Listing listing = list();
    if (!rollover && !listing.usable.empty()) {
        struct stat info {};
        const std::string& newest = listing.usable.back();
        if (::lstat(getFullPath(newest).c_str(), &info) == 0 &&
            static_cast<std::uintmax_t>(info.st_size) + lineSize <= options_.fileSizeLimit &&
            openExisting(newest)) {
            if (total_ + lineSize <= options_.fileSizeLimit) return true;
            closeFile();
        }
    }
    return openNew(listing, header);
}

// Appends data whole or not at all: a write that fails part-way is cut back to where it began.
bool OrvoLogger::writeWhole(const std::string& data) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return false;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (done > 0) {
                const int cut = ::ftruncate(fd_, info.st_size);
                (void)cut;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    total_ += data.size();
    return true;
}

void OrvoLogger::keepBacklog(std::vector<std::string>& lines, std::size_t from) {
    std::vector<std::string> kept;
    std::size_t bytes = 0;
    // The newest lines are kept; the oldest give way once the backlog is full.
    std::size_t first = lines.size();
    while (first > from && bytes + lines[first - 1].size() <= options_.backlogLimit) {
        --first;
        bytes += lines[first].size();
    }
    backlogDropped_ += first - from;
    kept.assign(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(first)),
                std::make_move_iterator(lines.end()));
    backlog_ = std::move(kept);
    backlogBytes_ = bytes;
}

void OrvoLogger::writeBatch(std::vector<Entry> entries, const std::string& header) {
    const std::uintmax_t limit = options_.fileSizeLimit;
    std::vector<std::string> lines = std::move(backlog_);
    backlog_.clear();
    backlogBytes_ = 0;
    if (backlogDropped_) {
        const auto time = entries.empty() ? options_.now() : entries.front().time;
        lines.push_back(formatLine(time, "(" + std::to_string(std::exchange(backlogDropped_, 0)) +
                                             " log lines were lost: writes failed)"));
    }
    lines.reserve(lines.size() + entries.size());
    for (const auto& entry : entries) {
        std::string message = escaped(entry.message);
        if (message.size() > options_.messageLimit) {
            message = truncated(message, options_.messageLimit) + "... (" + std::to_string(message.size()) +
                      " bytes)";
        }
        lines.push_back(formatLine(entry.time, message) + "\n");
    }

    std::size_t next = 0;
    while (next < lines.size()) {
        if (!openForLine(lines[next].size(), header)) {
            keepBacklog(lines, next);
            return;
        }
        // As many whole lines as the file has room for, in one write.
        std::string chunk;
        std::size_t end = next;
        while (end < lines.size() && total_ + chunk.size() + lines[end].size() <= limit)
            chunk += lines[end++];
        if (end == next) {
            if (total_ > 0 && total_ > header.size() + 1) continue;  // not fresh: roll over and try again
            // A line longer than a whole file goes, cut to what fits, into a fresh file of its own.
            const std::uintmax_t room = limit > total_ + 1 ? limit - total_ - 1 : 0;
            std::string body = lines[next];
            body.pop_back();
            chunk = truncated(body, static_cast<std::size_t>(room)) + "\n";
            end = next + 1;
        }
        if (!writeWhole(chunk)) {
            // Closed and listed afresh at the next batch, which tries again (a new file if this one can no
            // longer be opened).
            closeFile();
            keepBacklog(lines, next);
            return;
        }
        next = end;
    }
}

namespace {

// The process-wide logger with the directory and header it is made with. A forked child keeps the
// directory and header, and makes its own logger when it first logs. Never destroyed: a library thread may
// still log while the process exits.
struct SharedLogger {
    std::mutex mutex;
    std::string directory;
    std::string header;
    std::shared_ptr<OrvoLogger> logger;
};

std::atomic<bool> sharedLoggerGone{false};

// At exit the logger writes what it has queued and stops; lines logged after that are dropped.
struct ExitDrain {
    SharedLogger* holder;
    ~ExitDrain() {
        std::shared_ptr<OrvoLogger> last;
        std::lock_guard guard(holder->mutex);
        sharedLoggerGone.store(true);
        last = std::move(holder->logger);
    }
};

SharedLogger* sharedLoggerHolderUnchecked();

void lockBeforeFork() {
    if (!sharedLoggerGone.load()) sharedLoggerHolderUnchecked()->mutex.lock();
}

void unlockInParent() {
    if (!sharedLoggerGone.load()) sharedLoggerHolderUnchecked()->mutex.unlock();
}

// The child has only the thread that forked; the inherited logger's worker is not among its threads.
// The logger is set aside without running its destructor, which would wait for that worker.
void dropInChild() {
    if (sharedLoggerGone.load()) return;
    SharedLogger* holder = sharedLoggerHolderUnchecked();
    if (holder->logger) {
        alignas(
            std::shared_ptr<OrvoLogger>) static unsigned char inherited[sizeof(std::shared_ptr<OrvoLogger>)];
        new (inherited) std::shared_ptr<OrvoLogger>(std::move(holder->logger));
    }
    holder->mutex.unlock();
}

SharedLogger* sharedLoggerHolderUnchecked() {
    static SharedLogger* const holder = new SharedLogger();
    static const bool forkHandlers = [] {
        ::pthread_atfork(lockBeforeFork, unlockInParent, dropInChild);
        return true;
    }();
    static const ExitDrain drain{holder};
    (void)forkHandlers;
    (void)drain;
    return holder;
}

SharedLogger* sharedLoggerHolder() {
    return sharedLoggerGone.load() ? nullptr : sharedLoggerHolderUnchecked();
}

std::string absoluteDirectory(const std::string& directory) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(directory, error);
    return error ? directory : absolute.lexically_normal().string();
}

// The holder's logger, made from its directory when there is none; call with the holder's mutex held.
std::shared_ptr<OrvoLogger> currentLogger(SharedLogger& holder) {
    if (sharedLoggerGone.load()) return nullptr;
    if (!holder.logger && !holder.directory.empty()) {
        holder.logger = std::make_shared<OrvoLogger>(holder.directory);
        holder.logger->setHeader(holder.header);
    }
    return holder.logger;
}

}  // namespace

std::shared_ptr<OrvoLogger> sharedOrvoLogger() {
    SharedLogger* holder = sharedLoggerHolder();
    if (!holder) return nullptr;
    std::lock_guard guard(holder->mutex);
    return currentLogger(*holder);
}

void initOrvoLog(const std::string& directory) {
    SharedLogger* holder = sharedLoggerHolder();
    if (!holder) return;
    const std::string absolute = absoluteDirectory(directory);
    std::lock_guard guard(holder->mutex);
    if (holder->directory.empty()) holder->directory = absolute;
    currentLogger(*holder);
}

void moveOrvoLog(const std::string& directory, const std::string& header) {
    SharedLogger* holder = sharedLoggerHolder();
    if (!holder) return;
    const std::string absolute = absoluteDirectory(directory);
    auto fresh = std::make_shared<OrvoLogger>(absolute);
    fresh->setHeader(header);
    std::shared_ptr<OrvoLogger> replaced;
    {
        std::lock_guard guard(holder->mutex);
        holder->directory = absolute;
        holder->header = fresh->header();
        replaced = std::exchange(holder->logger, std::move(fresh));
    }
    // A line another thread is handing to the old logger still reaches it; the old one drains when the
    // last of them lets go.
}

void setOrvoLogHeader(const std::string& header) {
    SharedLogger* holder = sharedLoggerHolder();
    if (!holder) return;
    std::shared_ptr<OrvoLogger> logger;
    {
        std::lock_guard guard(holder->mutex);
        holder->header = header;
        logger = holder->logger;
    }
    if (logger) logger->setHeader(header);
}

void orvoLog(const std::string& message) {
    if (auto logger = sharedOrvoLogger()) logger->log(message);
}

}  // namespace Prelix10
