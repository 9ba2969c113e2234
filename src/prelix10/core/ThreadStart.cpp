#include "prelix10/core/ThreadStart.hpp"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "prelix10/core/LeafLock.hpp"

namespace Prelix10::ThreadStart {

namespace {

std::atomic<int> startsLeft{-1};

void spendOneStart() {
    int left = startsLeft.load();
    while (left >= 0) {
        if (left == 0)
            throw std::system_error(EAGAIN, std::generic_category(), "Resource temporarily unavailable");
        if (startsLeft.compare_exchange_weak(left, left - 1)) return;
    }
}

// Lives until the process ends (never destroyed): parked threads wait on it at exit.
struct Reserve {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t parked = 0;  // threads started for the reserve and not yet gone, handed a body or not
    std::size_t wanted = 0;
    std::deque<std::function<void()>> handed;  // bodies waiting for a parked thread
    // In a child of fork(): bodies handed to the parent's parked threads, never run, never destroyed.
    std::list<std::deque<std::function<void()>>> parentHanded;

    std::size_t available() const { return parked - handed.size(); }
};

void lockForFork();
void unlockInParent();
void resetInChild();

Reserve& reserve() {
    static Reserve* instance = [] {
        auto* created = new Reserve();
        LeafLocks::initialize();  // the leaf locks are taken last at a fork, as their holders take them last
        ::pthread_atfork(lockForFork, unlockInParent, resetInChild);
        return created;
    }();
    return *instance;
}

void lockForFork() {
    reserve().mutex.lock();
}

void unlockInParent() {
    reserve().mutex.unlock();
}

void resetInChild() {
    auto& r = reserve();
    r.parentHanded.push_back(std::move(r.handed));
    r.handed.clear();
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
        started = std::thread(std::move(body));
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

std::thread start(std::function<void()> body) {
    spendOneStart();
    return std::thread(std::move(body));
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

std::optional<std::size_t> roomLeft() {
    rlimit limit{};
    // Root is not held to the limit.
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || ::geteuid() == 0)
        return std::nullopt;
    std::size_t threads = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return std::nullopt;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ++threads;
    ::closedir(tasks);
    return limit.rlim_cur > threads ? static_cast<std::size_t>(limit.rlim_cur - threads) : 0;
}

void failAfterForTesting(int starts) {
    startsLeft.store(starts < 0 ? -1 : starts);
}

}  // namespace Prelix10::ThreadStart
