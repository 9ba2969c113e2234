#include "prelix10/core/OrvoLogger.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <new>
#include <optional>
#include <regex>
#include <string_view>
#include <utility>

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/ForkHandlers.hpp"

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

// The local time's offset from UTC in seconds, as the C library last gave it in this process or before the
// fork in its parent.
std::atomic<long> lastUtcOffset{0};

// In a forked child, the C library's time-zone lock (which localtime_r, gmtime_r and mktime take) may have
// been held by another thread of the parent at the fork, and then stays held for good: a child tells the time
// by arithmetic alone, with the parent's last offset (a change of daylight saving time after the fork is
// not seen).
bool timeZoneLockMayBeHeld() {
    return ForkHandlers::generation() != 0;
}

std::tm brokenDown(std::int64_t localSeconds) {
    using namespace std::chrono;
    const sys_seconds at{seconds(localSeconds)};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss clock{at - day};
    std::tm parts{};
    parts.tm_year = static_cast<int>(date.year()) - 1900;
    parts.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    parts.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    parts.tm_hour = static_cast<int>(clock.hours().count());
    parts.tm_min = static_cast<int>(clock.minutes().count());
    parts.tm_sec = static_cast<int>(clock.seconds().count());
    parts.tm_wday = static_cast<int>(weekday(day).c_encoding());
    parts.tm_yday = static_cast<int>((day - sys_days(date.year() / January / 1)).count());
    parts.tm_isdst = -1;
    return parts;
}

std::tm localTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    if (timeZoneLockMayBeHeld()) return brokenDown(static_cast<std::int64_t>(seconds) + lastUtcOffset.load());
    std::tm parts{};
    localtime_r(&seconds, &parts);
    lastUtcOffset.store(parts.tm_gmtoff);
    return parts;
}

// The time that local broken-down time stands for; none when it cannot be told.
std::optional<std::time_t> fromLocalTime(std::tm parts) {
    if (timeZoneLockMayBeHeld()) {
        using namespace std::chrono;
        const year_month_day date{year(parts.tm_year + 1900), month(static_cast<unsigned>(parts.tm_mon + 1)),
                                  day(static_cast<unsigned>(parts.tm_mday))};
        if (!date.ok()) return std::nullopt;
        const auto at = sys_days(date) + hours(parts.tm_hour) + minutes(parts.tm_min) +
                        std::chrono::seconds(parts.tm_sec);
        return static_cast<std::time_t>(at.time_since_epoch().count() - lastUtcOffset.load());
    }
    const std::time_t seconds = std::mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return seconds;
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
    const auto seconds = fromLocalTime(parts);
    if (!seconds) return std::nullopt;
    return std::chrono::system_clock::from_time_t(*seconds) +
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

// The stamp in front of every line: "%Y/%m/%d %H:%M:%S.mmm: ".
constexpr std::size_t kStampSize = 25;
// Vectors handed to one writev call (the kernel's limit).
constexpr std::size_t kMaxWriteParts = 1024;
// New files tried in one pass when the open one keeps being removed.
constexpr int kMaxReopenings = 3;

// A line (with its newline) cut to at most room bytes, newline included.
std::string cutLine(const std::string& line, std::uintmax_t room) {
    if (room == 0) return std::string();
    std::string body = line.substr(0, line.size() - 1);
    return truncated(body, static_cast<std::size_t>(room - 1)) + "\n";
}

// Appends the message with its control characters escaped.
void appendEscaped(std::string& out, std::string_view message) {
    const auto isControl = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    };
    auto from = message.begin();
    for (;;) {
        // Plain runs are copied whole: log calls pay for escaping on the caller's thread.
        const auto control = std::find_if(from, message.end(), isControl);
        out.append(from, control);
        if (control == message.end()) return;
        const auto byte = static_cast<unsigned char>(*control);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else {
            char code[8];
            std::snprintf(code, sizeof(code), "\\x%02X", byte);
            out += code;
        }
        from = control + 1;
    }
}

// Appends "%Y/%m/%d %H:%M:%S.mmm: ".
void appendStamp(std::string& out, std::chrono::system_clock::time_point time) {
    // Lines come many to a second: each thread keeps the text of the last second it stamped.
    struct Second {
        std::time_t seconds = -1;
        std::size_t size = 0;
        char text[32];
    };
    thread_local Second last;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    if (seconds != last.seconds || last.size == 0) {
        const std::tm parts = localTime(time);
        last.size = std::strftime(last.text, sizeof(last.text), "%Y/%m/%d %H:%M:%S", &parts);
        last.seconds = seconds;
    }
    out.append(last.text, last.size);
    const int ms = millisecondsOf(time);
    const char tail[] = {'.',
                         static_cast<char>('0' + ms / 100),
                         static_cast<char>('0' + ms / 10 % 10),
                         static_cast<char>('0' + ms % 10),
                         ':',
                         ' '};
    out.append(tail, sizeof(tail));
}

// Appends the message as it stands in its line: escaped, and cut to limit bytes with a note of its full
// size.
void appendMessage(std::string& out, const std::string& message, std::size_t limit) {
    const std::size_t start = out.size();
    // Escaping never shortens, so only the first limit bytes need it.
    appendEscaped(out, std::string_view(message).substr(0, limit));
    if (message.size() <= limit && out.size() - start <= limit) return;
    out.resize(start + truncated(out.substr(start), limit).size());
    out += "... (" + std::to_string(message.size()) + " bytes)";
}

}  // namespace

OrvoLogger::OrvoLogger(std::string directory) : OrvoLogger(std::move(directory), Options()) {}

OrvoLogger::OrvoLogger(std::string directory, Options options)
    : directory_(std::move(directory)), options_(std::move(options)), workerProcess_(::getpid()) {
    // One level, private to the user whatever the umask; the parent is the library's private directory.
    // An existing directory keeps its mode.
    ::mkdir(directory_.c_str(), 0700);
    // The offset a forked child stamps its lines with, known before the first line.
    (void)localTime(std::chrono::system_clock::now());
}

OrvoLogger::~OrvoLogger() {
    if (workerProcess_ != ::getpid()) {
        // A forked child's copy: the thread and the lines belong to the parent. Leave the handle unjoined.
        if (worker_.joinable()) {
            alignas(std::thread) static unsigned char orphan[sizeof(std::thread)];
            new (orphan) std::thread(std::move(worker_));
        }
        return;
    }
    std::unique_lock lock(mutex_);
    stop_ = true;
    if (worker_.joinable()) {
        lock.unlock();
        wake_.notify_all();
        worker_.join();
    } else {
        // No worker could be started: the last pass runs here.
        try {
            pass(true, true, lock);
        } catch (const std::exception&) {
            // Only a copy of the header can fail there; the lines then go unwritten.
        }
    }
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
    try {
        const auto time = options_.now();
        std::string line;
        line.reserve(kStampSize + std::min(message.size(), options_.messageLimit) + 2);
        appendStamp(line, time);
        appendMessage(line, message, options_.messageLimit);
        line.push_back('\n');
        const std::size_t cost = line.size() + kEntryOverhead;
        bool wake = false;
        {
            std::lock_guard guard(mutex_);
            if (stop_) return;
            // The newest line wins: the oldest held lines give way to it.
            while (queuedBytes_ + cost > options_.backlogLimit && !queue_.empty()) dropOldestQueued();
            if (cost > options_.backlogLimit) {
                ++pendingLost_;
                return;
            }
            // The worker waits for a first line, or after a failure for a first new one: only these wake it.
            wake = queue_.empty() || !newSinceFailure_;
            queue_.push_back(Entry{time, std::move(line), 0});
            queue_.back().lostBefore = std::exchange(pendingLost_, 0);
            queuedBytes_ += cost;
            newSinceFailure_ = true;
            // Without a thread now, the line stays queued and the next call tries again.
            startWorker();
        }
        if (wake) wake_.notify_one();
    } catch (...) {
        if (isForcedUnwind()) throw;
        try {
            std::lock_guard guard(mutex_);
            if (!stop_) ++pendingLost_;
        } catch (...) {
            if (isForcedUnwind()) throw;
        }
    }
}

bool OrvoLogger::startWorker() {
    if (worker_.joinable()) return true;
    try {
        workerProcess_ = ::getpid();
        worker_ = std::thread([this] { run(); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void OrvoLogger::dropOldestQueued() {
    const std::size_t lost = 1 + queue_.front().lostBefore;
    queuedBytes_ -= queue_.front().line.size() + kEntryOverhead;
    queue_.pop_front();
    if (queue_.empty()) {
        pendingLost_ += lost;
    } else {
        queue_.front().lostBefore += lost;
    }
}

bool OrvoLogger::waitUntilWritten() {
    std::unique_lock lock(mutex_);
    if (workerProcess_ != ::getpid() || stop_) return false;
    if (!worker_.joinable()) {
        if (queue_.empty() && pendingLost_ == 0) return true;
        if (!startWorker()) return false;
    }
    const std::uint64_t ticket = ++flushWanted_;
    wake_.notify_all();
    written_.wait(lock, [&] { return flushDone_ >= ticket; });
    return lastFlushComplete_;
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
    std::string line;
    line.reserve(kStampSize + message.size());
    appendStamp(line, time);
    line += message;
    return line;
}

std::string OrvoLogger::escaped(const std::string& message) {
    std::string out;
    out.reserve(message.size());
    appendEscaped(out, message);
    return out;
}

std::string OrvoLogger::lostText(std::size_t count) {
    return "(" + std::to_string(count) + (count == 1 ? " log line was lost)" : " log lines were lost)");
}

std::string OrvoLogger::markerLine(std::chrono::system_clock::time_point time, std::size_t count) const {
    return formatLine(time, lostText(count)) + "\n";
}

void OrvoLogger::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto asked = [this] { return stop_ || flushWanted_ > flushDone_; };
        if (retryHeld_) {
            // After a failure, lines that come later bring a retry, but not before the retry interval.
            wake_.wait_until(lock, retryAt_, asked);
            wake_.wait(lock, [&] { return asked() || newSinceFailure_; });
        } else {
            wake_.wait(lock, [&] { return asked() || !queue_.empty(); });
        }
        const bool final = stop_;
        try {
            pass(final || flushWanted_ > flushDone_, final, lock);
        } catch (...) {
            if (isForcedUnwind()) throw;
            // Only a copy of the header can fail before the lines are taken: nothing was lost.
            if (!lock.owns_lock()) lock.lock();
            retryHeld_ = true;
            retryAt_ = std::chrono::steady_clock::now() + options_.retryInterval;
            newSinceFailure_ = false;
            flushDone_ = flushWanted_;
            lastFlushComplete_ = false;
            written_.notify_all();
        }
        if (final) break;
    }
}

// One attempt at everything held; called and left with the lock held, which it lets go while writing.
void OrvoLogger::pass(bool flush, bool final, std::unique_lock<std::mutex>& lock) {
    // A header that would take more than half a file is left out, so that every file has room for lines.
    const std::string header = header_.size() + 1 <= options_.fileSizeLimit / 2 ? header_ : std::string();
    const std::uint64_t ticket = flushWanted_;
    std::deque<Entry> lines;
    lines.swap(queue_);
    queuedBytes_ = 0;
    // Lines given up after the last held one are counted by a marker of their own when asked for, and at
    // the end; otherwise the marker goes before the next line.
    std::size_t trailing = flush ? std::exchange(pendingLost_, 0) : 0;
    lock.unlock();
    const auto costOf = [](const std::deque<Entry>& entries) {
        std::size_t bytes = 0;
        for (const auto& entry : entries) bytes += entry.line.size() + kEntryOverhead;
        return bytes;
    };
    try {
        writeLines(lines, trailing, header);
        if (final && !lines.empty()) {
            // The end: what still cannot be written is counted in a last marker.
            for (const auto& entry : lines) trailing += 1 + entry.lostBefore;
            lines.clear();
            writeLines(lines, trailing, header);
        }
    } catch (...) {
        if (isForcedUnwind()) throw;
        // Cut short (no memory): the count that stood at the end is a count again, not a line.
        if (!lines.empty() && lines.back().line.empty()) {
            trailing += lines.back().lostBefore;
            lines.pop_back();
        }
    }
    if (final) {
        lines.clear();
        trailing = 0;
    }
    const std::size_t left = costOf(lines);
    const bool complete = lines.empty() && trailing == 0;
    lock.lock();
    const bool newLines = !queue_.empty();
    if (trailing > 0) {
        if (newLines) {
            queue_.front().lostBefore += trailing;
        } else {
            pendingLost_ += trailing;
        }
    }
    // Lines left over go back before those queued meanwhile, and the oldest give way to keep the bound.
    queuedBytes_ += left;
    if (!newLines) {
        queue_.swap(lines);
    } else {
        try {
            while (!lines.empty()) {
                queue_.push_front(std::move(lines.back()));
                lines.pop_back();
            }
        } catch (...) {
            if (isForcedUnwind()) throw;
            std::size_t lost = 0;
            for (const auto& entry : lines) lost += 1 + entry.lostBefore;
            queuedBytes_ -= costOf(lines);
            queue_.front().lostBefore += lost;
        }
    }
    while (queuedBytes_ > options_.backlogLimit && !queue_.empty()) dropOldestQueued();
    retryHeld_ = !complete;
    if (!complete) retryAt_ = std::chrono::steady_clock::now() + options_.retryInterval;
    newSinceFailure_ = newLines;
    if (flush) {
        flushDone_ = std::max(flushDone_, ticket);
        lastFlushComplete_ = complete;
    }
    written_.notify_all();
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
    freshFile_ = false;
}

bool OrvoLogger::writeHeader(const std::string& header) {
    if (header.empty()) return true;
    return writeParts({header, "\n"}) == WriteResult::written;
}

bool OrvoLogger::openExisting(const std::string& name, const std::string& header) {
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
    freshFile_ = info.st_size == 0;
    // An empty file (one whose making was cut short) gets its header before any line.
    if (freshFile_ && !writeHeader(header)) {
        closeFile();
        return false;
    }
    return true;
}

int OrvoLogger::createFile(const std::string& name) {
    const std::string path = getFullPath(name);
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0 && errno == ENOENT) {
        // The directory was removed: it is made again, as at the start.
        ::mkdir(directory_.c_str(), 0700);
        fd = ::open(path.c_str(), flags, 0600);
    }
    return fd;
}

bool OrvoLogger::openNew(const Listing& listing, const std::string& header) {
    if (!listing.usable.empty() && listing.usable.size() >= options_.maxFiles)
        ::unlink(getFullPath(listing.usable.front()).c_str());
    const std::string name = nextFileName(listing.newestName);
    if (name.empty() || !isLogFileName(name)) return false;
    const int fd = createFile(name);
    if (fd < 0) return false;
    fd_ = fd;
    total_ = 0;
    freshFile_ = true;
    if (!writeHeader(header)) {
        // A file is never continued without its header: one that could not get it goes.
        ::unlink(getFullPath(name).c_str());
        closeFile();
        return false;
    }
    return true;
}

// Opens the file the next line of lineSize bytes (newline and marker included) goes to: the open one while
// it has room, else the newest while it has room, else a new one (which may be too small for the line).
bool OrvoLogger::openForLine(std::size_t lineSize, const std::string& header, bool rollover) {
    if (fd_ >= 0 && !rollover && total_ + lineSize <= options_.fileSizeLimit) return true;
    rollover = rollover || fd_ >= 0;
    closeFile();
    // The directory is listed only here: at the first line, after a failure and at a rollover.
    const Listing listing = list();
    if (!rollover && !listing.usable.empty()) {
        struct stat info {};
        const std::string& newest = listing.usable.back();
        if (::lstat(getFullPath(newest).c_str(), &info) == 0) {
            const auto size = static_cast<std::uintmax_t>(info.st_size);
            const std::uintmax_t head = size == 0 && !header.empty() ? header.size() + 1 : 0;
            if (size + head + lineSize <= options_.fileSizeLimit && openExisting(newest, header)) {
                if (total_ + lineSize <= options_.fileSizeLimit) return true;
                closeFile();
            }
        }
    }
    return openNew(listing, header);
}

// Appends the parts whole or not at all: a write that fails part-way is cut back to where it began, and
// accepted tells how much the file took before it failed.
OrvoLogger::WriteResult OrvoLogger::writeParts(const std::vector<std::string_view>& parts,
                                               std::uintmax_t* accepted) {
    if (accepted) *accepted = 0;
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return WriteResult::failed;
    if (info.st_nlink == 0) return WriteResult::fileGone;
    std::vector<iovec> pending;
    pending.reserve(parts.size());
    for (const auto part : parts) {
        if (!part.empty()) pending.push_back(iovec{const_cast<char*>(part.data()), part.size()});
    }
    std::uintmax_t done = 0;
    std::size_t first = 0;
    while (first < pending.size()) {
        const std::size_t count = std::min<std::size_t>(pending.size() - first, kMaxWriteParts);
        const ssize_t n = ::writev(fd_, pending.data() + first, static_cast<int>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (accepted) *accepted = done;
            if (done > 0) {
                const int cut = ::ftruncate(fd_, info.st_size);
                (void)cut;
            }
            return WriteResult::failed;
        }
        done += static_cast<std::uintmax_t>(n);
        auto left = static_cast<std::size_t>(n);
        while (left > 0 && left >= pending[first].iov_len) left -= pending[first++].iov_len;
        if (left > 0) {
            pending[first].iov_base = static_cast<char*>(pending[first].iov_base) + left;
            pending[first].iov_len -= left;
        }
    }
    // Lines that went into a file removed meanwhile are not in any file: they go again into a new one.
    if (::fstat(fd_, &info) == 0 && info.st_nlink == 0) return WriteResult::fileGone;
    total_ += done;
    return WriteResult::written;
}

void OrvoLogger::writeLines(std::deque<Entry>& lines, std::size_t& trailingLost, const std::string& header) {
    // A count with no line after it goes in as a marker before an empty line.
    if (trailingLost > 0)
        lines.push_back(Entry{options_.now(), std::string(), std::exchange(trailingLost, 0)});
    const std::uintmax_t limit = options_.fileSizeLimit;
    bool rollover = false;
    int gone = 0;
    std::deque<std::string> markers;
    std::vector<std::string_view> parts;
    const auto markerOf = [this](const Entry& entry) {
        return entry.lostBefore > 0 ? markerLine(entry.time, entry.lostBefore) : std::string();
    };
    while (!lines.empty()) {
        const std::string firstMarker = markerOf(lines.front());
        if (!openForLine(firstMarker.size() + lines.front().line.size(), header, rollover)) break;
        rollover = false;
        // As many whole lines as the file has room for, each after its marker, in one write.
        markers.clear();
        parts.clear();
        std::uintmax_t used = total_;
        std::size_t end = 0;
        while (end < lines.size()) {
            std::string marker = end == 0 ? firstMarker : markerOf(lines[end]);
            if (used + marker.size() + lines[end].line.size() > limit) break;
            used += marker.size() + lines[end].line.size();
            markers.push_back(std::move(marker));
            parts.push_back(markers.back());
            parts.push_back(lines[end].line);
            ++end;
        }
        if (end == 0) {
            if (!freshFile_) {
                rollover = true;
                continue;
            }
            // A line longer than a whole file goes, cut to what fits, into a fresh file of its own; its
            // marker, when the two do not fit together, into the one before.
            const std::uintmax_t room = limit > total_ ? limit - total_ : 0;
            if (room <= kStampSize) {
                // Not even a stamp fits: the line is given up (a file size limit of a few bytes).
                const std::size_t lost = (lines.front().line.empty() ? 0 : 1) + lines.front().lostBefore;
                lines.pop_front();
                if (!lines.empty()) lines.front().lostBefore += lost;
                continue;
            }
            std::string marker = firstMarker;
            std::string line = lines.front().line;
            if (!marker.empty() && marker.size() + kStampSize + 1 > room) {
                line.clear();
                if (marker.size() > room) marker = cutLine(marker, room);
            } else if (!line.empty()) {
                line = cutLine(line, room - marker.size());
            }
            const auto result = writeParts({marker, line});
            if (result == WriteResult::written) {
                freshFile_ = false;
                if (line.empty() && !lines.front().line.empty()) {
                    lines.front().lostBefore = 0;
                } else {
                    lines.pop_front();
                }
                continue;
            }
            if (result == WriteResult::fileGone && ++gone < kMaxReopenings) {
                rollover = true;
                continue;
            }
            closeFile();
            break;
        }
        std::uintmax_t accepted = 0;
        const auto result = writeParts(parts, &accepted);
        if (result == WriteResult::written) {
            freshFile_ = false;
            lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(end));
            continue;
        }
        if (result == WriteResult::fileGone && ++gone < kMaxReopenings) {
            rollover = true;
            continue;
        }
        // The disk (or the size this process may write) took only part: the newest lines that fit go in
        // now, the oldest are given up, rather than the oldest filling the room again and again.
        if (result == WriteResult::failed && accepted > 0 && writeNewestThatFit(lines, accepted)) continue;
        // Closed and listed afresh at the next try (a new file if this one can no longer be opened).
        closeFile();
        break;
    }
    if (!lines.empty() && lines.back().line.empty()) {
        trailingLost = lines.back().lostBefore;
        lines.pop_back();
    }
}

// Writes the newest lines whose bytes, with a marker counting all before them, come to at most room,
// giving up the older ones; false (all kept) when not even the newest line fits or the write fails.
bool OrvoLogger::writeNewestThatFit(std::deque<Entry>& lines, std::uintmax_t room) {
    std::size_t counted = 0;
    for (const auto& entry : lines) counted += (entry.line.empty() ? 0 : 1) + entry.lostBefore;
    std::size_t best = lines.size();
    std::uintmax_t bytes = 0;  // lines after the candidate, with their markers
    std::size_t after = 0;     // lines after the candidate, with the counts of their markers
    for (std::size_t start = lines.size(); start-- > 1;) {
        const Entry& entry = lines[start];
        const std::size_t own = entry.line.empty() ? 0 : 1;
        const std::size_t lead = counted - after - own;
        if (bytes + entry.line.size() + markerLine(entry.time, lead).size() > room) break;
        best = start;
        bytes +=
            entry.line.size() + (entry.lostBefore > 0 ? markerLine(entry.time, entry.lostBefore).size() : 0);
        after += own + entry.lostBefore;
    }
    if (best == lines.size()) return false;
    std::size_t lead = lines[best].lostBefore;
    for (std::size_t i = 0; i < best; ++i) lead += (lines[i].line.empty() ? 0 : 1) + lines[i].lostBefore;
    std::deque<std::string> markers;
    std::vector<std::string_view> parts;
    for (std::size_t i = best; i < lines.size(); ++i) {
        const std::size_t count = i == best ? lead : lines[i].lostBefore;
        markers.push_back(count > 0 ? markerLine(lines[i].time, count) : std::string());
        parts.push_back(markers.back());
        parts.push_back(lines[i].line);
    }
    if (writeParts(parts) != WriteResult::written) return false;
    freshFile_ = false;
    lines.clear();
    return true;
}

namespace {

// The process-wide logger with the directory and header it is made with. A forked child keeps the
// directory and header, and makes its own logger when it first logs. Never destroyed: a library thread may
// still log while the process exits.
struct SharedLogger {
    std::string directory;
    std::string header;
    std::shared_ptr<OrvoLogger> logger;
};

std::atomic<bool> sharedLoggerGone{false};
// Guards the holder's fields. Constant-initialised and never destroyed, so that fork's prepare step takes it
// whether or not the holder was made yet, and allocates nothing.
constinit std::mutex sharedLoggerMutex;
// The holder once made, for fork's child step.
std::atomic<SharedLogger*> madeHolder{nullptr};

// At exit the logger writes what it has queued and stops; lines logged after that are dropped.
struct ExitDrain {
    SharedLogger* holder;
    ~ExitDrain() {
        std::shared_ptr<OrvoLogger> last;
        std::lock_guard guard(sharedLoggerMutex);
        sharedLoggerGone.store(true);
        last = std::move(holder->logger);
    }
};

void lockBeforeFork() noexcept {
    sharedLoggerMutex.lock();
}

void unlockInParent() noexcept {
    sharedLoggerMutex.unlock();
}

// The child has only the thread that forked; the inherited logger's worker is not among its threads.
// The logger is set aside without running its destructor, which would wait for that worker.
void dropInChild() noexcept {
    SharedLogger* holder = madeHolder.load();
    if (holder && !sharedLoggerGone.load() && holder->logger) {
        alignas(
            std::shared_ptr<OrvoLogger>) static unsigned char inherited[sizeof(std::shared_ptr<OrvoLogger>)];
        new (inherited) std::shared_ptr<OrvoLogger>(std::move(holder->logger));
    }
    sharedLoggerMutex.unlock();
}

[[maybe_unused]] const bool kForkHandlers =
    (ForkHandlers::install(ForkRank::fileLogger, lockBeforeFork, unlockInParent, dropInChild), true);

SharedLogger* sharedLoggerHolderUnchecked() {
    static SharedLogger* const holder = [] {
        auto* made = new SharedLogger();
        madeHolder.store(made);
        return made;
    }();
    static const ExitDrain drain{holder};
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
    std::lock_guard guard(sharedLoggerMutex);
    return currentLogger(*holder);
}

void initOrvoLog(const std::string& directory) {
    SharedLogger* holder = sharedLoggerHolder();
    if (!holder) return;
    const std::string absolute = absoluteDirectory(directory);
    std::lock_guard guard(sharedLoggerMutex);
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
        std::lock_guard guard(sharedLoggerMutex);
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
        std::lock_guard guard(sharedLoggerMutex);
        holder->header = header;
        logger = holder->logger;
    }
    if (logger) logger->setHeader(header);
}

void orvoLog(const std::string& message) {
    if (auto logger = sharedOrvoLogger()) logger->log(message);
}

}  // namespace Prelix10
