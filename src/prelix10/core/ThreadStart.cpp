#include "prelix10/core/ThreadStart.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/ForkLeftovers.hpp"

namespace Prelix10::ThreadStart {

namespace {

std::atomic<int> startsLeft{-1};
// Set by limitTasksForTesting: a thread started here gives a start back as it ends, as under a task limit.
std::atomic<bool> startsComeBack{false};

void spendOneStart() {
    int left = startsLeft.load();
    while (left >= 0) {
        if (left == 0)
            throw std::system_error(EAGAIN, std::generic_category(), "Resource temporarily unavailable");
        if (startsLeft.compare_exchange_weak(left, left - 1)) return;
    }
}

// While limitTasksForTesting holds, a thread started here gives its start back as it ends, as under a task
// limit.
void giveStartBack() noexcept {
    if (!startsComeBack.load()) return;
    int left = startsLeft.load();
    while (left >= 0 && !startsLeft.compare_exchange_weak(left, left + 1)) {
    }
}

// The tasks of this process's real user in its other processes, as last counted. Atomics only, so that a
// forked child (which rescans: the count is tied to the process that made it) inherits no held lock.
struct OtherTasks {
    std::atomic<std::size_t> count{0};
    std::atomic<std::int64_t> countedAt{0};  // steady clock, nanoseconds; 0 before the first scan
    std::atomic<pid_t> countedIn{0};
    std::atomic<bool> stale{false};  // a start failed since: the count may miss a process that began since
};

OtherTasks& otherTasks() {
    static auto* instance = new OtherTasks();  // never destroyed: any thread may ask at exit
    return *instance;
}

// Other processes come and go without telling us: the count is made again after this long.
constexpr auto kCountKeptFor = std::chrono::milliseconds(250);
// After a failed start the count is made again, but not more often than this.
constexpr auto kRecountAfterFailureEvery = std::chrono::milliseconds(10);

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The value after `key` in a /proc status text ("Uid:\t1000\t1000..." gives the first number).
std::optional<std::size_t> statusField(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    for (;;) {
        at = text.find(key, at);
        if (at == std::string_view::npos) return std::nullopt;
        if (at == 0 || text[at - 1] == '\n') break;
        at += key.size();
    }
    std::size_t from = at + key.size();
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
    std::size_t value = 0;
    const auto parsed = std::from_chars(text.data() + from, text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr == text.data() + from) return std::nullopt;
    return value;
}

std::atomic<std::size_t> procReads{0};

// The real user and the task count of a process, from its /proc status (at most a page is read).
bool readStatus(const char* path, std::size_t& realUser, std::size_t& threads) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buffer[4096];
    std::size_t length = 0;
    while (length < sizeof buffer) {
        const ssize_t got = ::read(fd, buffer + length, sizeof buffer - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const std::string_view text(buffer, length);
    const auto user = statusField(text, "Uid:");
    const auto count = statusField(text, "Threads:");
    if (!user || !count) return false;
    realUser = *user;
    threads = *count;
    return true;
}

// Tasks of the real user outside this process: every /proc/<pid>/status with that real user.
std::optional<std::size_t> countOtherTasks() {
    procReads.fetch_add(1, std::memory_order_relaxed);
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return std::nullopt;
    const std::size_t user = ::getuid();
    const pid_t self = ::getpid();
    std::size_t tasks = 0;
    while (const dirent* entry = ::readdir(processes)) {
        pid_t pid = 0;
        const std::string_view name(entry->d_name);
        const auto parsed = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parsed.ec != std::errc() || parsed.ptr != name.data() + name.size() || pid == self) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
        std::size_t owner = 0, threads = 0;
        // A process that ended meanwhile has no status any more.
        if (readStatus(path, owner, threads) && owner == user) tasks += threads;
    }
    ::closedir(processes);
    return tasks;
}

std::optional<std::size_t> cachedOtherTasks() {
    auto& others = otherTasks();
    const auto now = steadyNow();
    const auto at = others.countedAt.load(std::memory_order_acquire);
    const auto age = std::chrono::nanoseconds(now - at);
    const bool fresh = at != 0 && others.countedIn.load() == ::getpid() &&
                       (others.stale.load() ? age < kRecountAfterFailureEvery : age < kCountKeptFor);
    if (fresh) return others.count.load();
    const auto counted = countOtherTasks();
    if (!counted) return std::nullopt;
    others.count.store(*counted);
    others.countedIn.store(::getpid());
    others.stale.store(false);
    others.countedAt.store(now, std::memory_order_release);
    return counted;
}

// This process's own tasks as last read, with the library's own starts and ends since: read again after a
// refused start, after kCountKeptFor (the application's threads come and go without telling us), and in a
// forked child, never for each question. Atomics only, as for the other processes' count.
struct OwnTasks {
    std::atomic<std::size_t> count{0};
    std::atomic<std::int64_t> countedAt{0};  // steady clock, nanoseconds; 0 before the first read
    std::atomic<pid_t> countedIn{0};
    std::atomic<bool> stale{false};  // a start was refused since: the count may miss a thread
};

OwnTasks& ownTasksCount() {
    static auto* instance = new OwnTasks();  // never destroyed: any thread may ask at exit
    return *instance;
}

std::optional<std::size_t> ownTasks() {
    auto& own = ownTasksCount();
    const auto now = steadyNow();
    const auto at = own.countedAt.load(std::memory_order_acquire);
    if (at != 0 && own.countedIn.load() == ::getpid() && !own.stale.load() &&
        std::chrono::nanoseconds(now - at) < kCountKeptFor)
        return own.count.load();
    std::size_t user = 0, threads = 0;
    procReads.fetch_add(1, std::memory_order_relaxed);
    if (!readStatus("/proc/self/status", user, threads)) return std::nullopt;
    own.count.store(threads);
    own.countedIn.store(::getpid());
    own.stale.store(false);
    own.countedAt.store(now, std::memory_order_release);
    return threads;
}

// A thread the library started is running, or has ended: the count as last read follows it.
void noteStarted() {
    auto& own = ownTasksCount();
    if (own.countedIn.load() == ::getpid()) own.count.fetch_add(1);
}

void noteEnded() noexcept {
    auto& own = ownTasksCount();
    if (own.countedIn.load() != ::getpid()) return;
    std::size_t count = own.count.load();
    while (count > 0 && !own.count.compare_exchange_weak(count, count - 1)) {
    }
}

// The room taskRoom() last found (SIZE_MAX before it found any).
std::atomic<std::size_t> lastRoomLeft{SIZE_MAX};

// A refused start where the counts left room: they miss a task (another process began, the application
// started threads), and are made again. A refusal where they left none tells nothing new.
void noteFailedStart() {
    if (lastRoomLeft.load() == 0) return;
    otherTasks().stale.store(true);
    ownTasksCount().stale.store(true);
}

// The body of a thread the library starts: its end is counted however it ends (the unwinding that ends a
// thread included), and gives back the start a test's task limit spent on it.
std::function<void()> counted(std::function<void()> body) {
    return [body = std::move(body)] {
        struct End {
            ~End() {
                noteEnded();
                giveStartBack();
            }
        } end;
        body();
    };
}

// Lives until the process ends (never destroyed): parked threads wait on it at exit.
struct Reserve {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t parked = 0;  // threads started for the reserve and not yet gone, handed a body or not
    std::size_t wanted = 0;
    std::deque<std::function<void()>> handed;  // bodies waiting for a parked thread
    // In a child of fork(): bodies handed to the parent's parked threads, never run, never destroyed.
    ForkLeftovers<std::deque<std::function<void()>>> parentHanded;

    std::size_t available() const { return parked - handed.size(); }
};

void lockForFork() noexcept;
void unlockInParent() noexcept;
void resetInChild() noexcept;

Reserve& reserve() {
    static Reserve* instance = [] {
        auto* created = new Reserve();
        ForkHandlers::install(ForkRank::threadReserve, lockForFork, unlockInParent, resetInChild);
        return created;
    }();
    return *instance;
}

void lockForFork() noexcept {
    reserve().mutex.lock();
    reserve().parentHanded.reserve(1);
}

void unlockInParent() noexcept {
    reserve().parentHanded.releaseSpare();
    reserve().mutex.unlock();
}

// Allocates and frees nothing: the child may only make async-signal-safe calls until it execs.
void resetInChild() noexcept {
    auto& r = reserve();
    r.parentHanded.keep(r.handed);
    r.parked = 0;
    r.wanted = 0;
    new (&r.changed) std::condition_variable();
    r.mutex.unlock();
}

// A thread with every signal blocked.
std::thread startQuiet(std::function<void()> body) {
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread started;
    try {
        spendOneStart();
        started = std::thread(counted(std::move(body)));
        noteStarted();
    } catch (const std::system_error&) {
        noteFailedStart();
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    } catch (...) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

void parkedLoop() {
    auto& r = reserve();
    std::unique_lock lock(r.mutex);
    for (;;) {
        if (!r.handed.empty()) {
            auto body = std::move(r.handed.front());
            r.handed.pop_front();
            --r.parked;
            lock.unlock();
            body();
            return;
        }
        if (r.parked > r.wanted) {
            --r.parked;
            return;
        }
        r.changed.wait(lock);
    }
}

}  // namespace

void initialize() {
    (void)reserve();
}

namespace {
// Made at load: fork's prepare step finds it made.
[[maybe_unused]] const bool kForkHandlers = (initialize(), true);
}  // namespace

std::thread start(std::function<void()> body) {
    try {
        spendOneStart();
        std::thread started(counted(std::move(body)));
        noteStarted();
        return started;
    } catch (const std::system_error&) {
        noteFailedStart();
        throw;
    }
}

std::thread startEssential(std::function<void()> body) {
    // Shared, so that the body is still at hand when the new thread cannot be made.
    auto shared = std::make_shared<std::function<void()>>(std::move(body));
    try {
        return startQuiet([shared] { (*shared)(); });
    } catch (const std::system_error&) {
        auto& r = reserve();
        std::lock_guard lock(r.mutex);
        if (r.available() == 0) throw;
        r.handed.push_back([shared] { (*shared)(); });
        r.changed.notify_all();
    }
    return {};
}

bool fillReserve() {
    auto& r = reserve();
    std::lock_guard lock(r.mutex);
    r.wanted = kReserve;
    while (r.available() < kReserve) {
        ++r.parked;
        try {
            startQuiet(parkedLoop).detach();
        } catch (...) {
            --r.parked;
            return false;
        }
    }
    return true;
}

void releaseReserve() {
    auto& r = reserve();
    std::lock_guard lock(r.mutex);
    if (r.wanted == 0) return;
    r.wanted = 0;
    r.changed.notify_all();
}

std::size_t parkedCount() {
    auto& r = reserve();
    std::lock_guard lock(r.mutex);
    return r.available();
}

std::size_t procReadCount() {
    return procReads.load(std::memory_order_relaxed);
}

std::optional<TaskRoom> taskRoom() {
    rlimit limit{};
    // Root is not held to the limit.
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || ::geteuid() == 0 ||
        ::getuid() == 0)
        return std::nullopt;
    const auto own = ownTasks();
    const auto others = own ? cachedOtherTasks() : std::nullopt;
    if (!others) return std::nullopt;
    const std::size_t used = *own + *others;
    TaskRoom room;
    room.limit = static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, SIZE_MAX));
    room.left = room.limit > used ? room.limit - used : 0;
    lastRoomLeft.store(room.left);
    return room;
}

std::optional<std::size_t> roomLeft() {
    const auto room = taskRoom();
    if (!room) return std::nullopt;
    return room->left;
}

std::size_t applicationShare(std::size_t limit) {
    // The application's own threads and children are sized to the limit it was given, as the pool's are:
    // a quarter of it keeps that in proportion, and at least a few tasks let even a small limit's application
    // start a thread and fork a child that can itself start the threads it needs.
    constexpr std::size_t kLeastShare = 4;
    return std::max(limit / 4, kLeastShare);
}

std::optional<std::size_t> libraryRoomLeft() {
    const auto room = taskRoom();
    if (!room) return std::nullopt;
    const std::size_t share = applicationShare(room->limit);
    return room->left > share ? room->left - share : 0;
}

Prelix10Error noThreadError() {
    return Prelix10Error(Prelix10ErrorKind::unknown, std::string("No thread could be started."));
}

void failAfterForTesting(int starts) {
    startsComeBack.store(false);
    startsLeft.store(starts < 0 ? -1 : starts);
}

void limitTasksForTesting(int room) {
    startsComeBack.store(room >= 0);
    startsLeft.store(room < 0 ? -1 : room);
}

}  // namespace Prelix10::ThreadStart
