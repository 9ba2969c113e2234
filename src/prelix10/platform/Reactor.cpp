#include "prelix10/platform/Reactor.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/core/TimeKeepingThread.hpp"

namespace Prelix10 {

namespace {

// Registration number 0 marks the loop's own wake descriptor.
constexpr std::uint64_t kWakeMark = 0;
constexpr int kEventsPerWait = 64;
// How long after a loop's thread left a registration that can make no thread waits for that thread to be gone
// (its task still counts against the process's limit until then): a thread ends in microseconds, on a loaded
// machine in a few turns of the scheduler.
constexpr auto kDepartureWait = std::chrono::milliseconds(500);
constexpr auto kDeparturePause = std::chrono::milliseconds(1);

}  // namespace

// Owned by its thread, which deletes it as it leaves (the thread is detached: nobody joins it).
struct Reactor::Loop {
    int epollFd = -1;
    int wakeFd = -1;
    bool stopping = false;
    std::thread::id owner;  // set by the loop's thread under the reactor's mutex
    std::thread thread;     // empty when the loop runs on the thread reserve; handed on as the thread leaves

    Loop() = default;
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
    ~Loop() {
        if (wakeFd >= 0) ::close(wakeFd);
        if (epollFd >= 0) ::close(epollFd);
    }
    void wake() const {
        const std::uint64_t one = 1;
        // A full counter already wakes the loop; nothing else can fail here.
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof(one));
    }
};

Reactor& Reactor::shared() {
    // Never destroyed: its thread may still be waiting while static objects go at exit.
    static Reactor* const reactor = new Reactor();
    return *reactor;
}

namespace {
// Made at load: fork's prepare step finds it made.
[[maybe_unused]] const bool kForkHandlers = (Reactor::shared(), true);
}  // namespace

Reactor::Reactor() {
    // A forked child must not inherit a mutex held by a thread it does not have, nor wait for that thread.
    // The thread reserve's lock is taken under the reactor's: fork takes it after the reactor's (ForkRank).
    ThreadStart::initialize();
    ForkHandlers::install(
        ForkRank::reactor, []() noexcept { Reactor::shared().lockForFork(); },
        []() noexcept { Reactor::shared().unlockInParent(); },
        []() noexcept { Reactor::shared().afterForkInChild(); });
}

void Reactor::releaseDepartedAtExit() {
    // Kept joinable only for a start that finds no room for a thread; at exit nothing starts one any more.
    std::lock_guard lock(mutex_);
    exiting_ = true;
    if (departing_.joinable()) departing_.detach();
}

void Reactor::lockForFork() noexcept {
    mutex_.lock();
    parentEntries_.reserve(1);
}

void Reactor::unlockInParent() noexcept {
    parentEntries_.releaseSpare();
    mutex_.unlock();
}

// Allocates and frees nothing: the child may only make async-signal-safe calls until it execs.
void Reactor::afterForkInChild() noexcept {
    // The parent's waiters may have left the condition in a state the child cannot use; it is made anew.
    new (&handlerDone_) std::condition_variable();
    auto abandon = [](Loop* loop) {
        if (!loop) return;
        // The thread does not exist in the child. The loop object stays allocated, as that thread's frames
        // (copied into the child) still point at it.
        loop->stopping = true;
        ::close(loop->wakeFd);
        ::close(loop->epollFd);
        loop->wakeFd = loop->epollFd = -1;
    };
    abandon(current_);
    current_ = nullptr;
    for (auto* loop : retired_) abandon(loop);
    retired_.clear();
    // The parent's thread is not the child's to join: its handle is let go as it is.
    new (&departing_) std::thread();
    lastDeparture_ = {};
    parentEntries_.keep(entries_);
    mutex_.unlock();
}

Reactor::Loop* Reactor::currentLoopLocked(std::unique_lock<std::mutex>& lock) {
    const auto called = std::chrono::steady_clock::now();
    for (;;) {
        if (current_) return current_;
        if (!retired_.empty()) {
            // Told to end, but its thread has not left: it goes on serving (a handler that removed the last
            // registration and now adds one keeps its own loop going).
            current_ = retired_.back();
            retired_.pop_back();
            current_->stopping = false;
            return current_;
        }
        if (Loop* loop = startLoopLocked()) return loop;
        // No thread can be made now. While a loop's thread is only leaving, its task is the reactor's again
        // once it is gone: wait for that, and ask again.
        const auto now = std::chrono::steady_clock::now();
        if (errno != EAGAIN || lastDeparture_ == std::chrono::steady_clock::time_point{} ||
            now - lastDeparture_ > kDepartureWait || now - called > kDepartureWait)
            return nullptr;
        auto leaving = std::move(departing_);
        lock.unlock();
        // A joined thread is gone but for the kernel's last step; one on the thread reserve gives no handle.
        if (leaving.joinable()) leaving.join();
        std::this_thread::sleep_for(kDeparturePause);
        lock.lock();
    }
}

Reactor::Loop* Reactor::startLoopLocked() {
    // The exit step comes with the first loop, not with the reactor (made at load for fork's sake), so that
    // it runs before the exit steps the application registered before it used the library, as it did.
    static const bool exitStep = (std::atexit([] { Reactor::shared().releaseDepartedAtExit(); }), true);
    (void)exitStep;
    auto loop = std::make_unique<Loop>();
    loop->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (loop->epollFd < 0) return nullptr;
    loop->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop->wakeFd < 0) return nullptr;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeMark;
    if (::epoll_ctl(loop->epollFd, EPOLL_CTL_ADD, loop->wakeFd, &event) < 0) return nullptr;
    Loop* raw = loop.get();
    try {
        // Takes no signal meant for the application; runs on the thread reserve when the process can make
        // no thread now, so that a burst of pool work never leaves connections unserved. The thread waits for
        // the reactor's mutex, held here, before it looks at the loop.
        loop->thread = ThreadStart::startEssential([this, raw] { run(raw); });
    } catch (const std::system_error& failure) {
        errno = failure.code().value() != 0 ? failure.code().value() : EAGAIN;
        return nullptr;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
    current_ = loop.release();
    return raw;
}

bool Reactor::leavingLocked(Loop* loop) {
    if (!loop->stopping) return false;
    // From here on nothing can take the loop back.
    const auto it = std::find(retired_.begin(), retired_.end(), loop);
    if (it != retired_.end()) retired_.erase(it);
    // The threads that left before are gone or going; only the latest is waited for.
    if (departing_.joinable()) departing_.detach();
    // A thread that leaves once the process is exiting is let go: nothing joins it any more.
    if (loop->thread.joinable()) {
        if (exiting_)
            loop->thread.detach();
        else
            departing_ = std::move(loop->thread);
    }
    lastDeparture_ = std::chrono::steady_clock::now();
    return true;
}

void Reactor::retireIfIdleLocked() {
    if (!entries_.empty() || !current_) return;
    current_->stopping = true;
    current_->wake();
    // Kept until its thread leaves: the next registration takes it back meanwhile.
    retired_.push_back(current_);
    current_ = nullptr;
}

std::uint64_t Reactor::add(int fd, ReadyHandler handler, FailureHandler onFailure) {
    if (fd < 0 || !handler) {
        errno = EINVAL;
        return 0;
    }
    std::unique_lock lock(mutex_);
    Loop* loop = currentLoopLocked(lock);
    if (!loop) return 0;
    const std::uint64_t registration = nextRegistration_++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = registration;
    if (::epoll_ctl(loop->epollFd, EPOLL_CTL_ADD, fd, &event) < 0) {
        const int error = errno;
        retireIfIdleLocked();
        errno = error;
        return 0;
    }
    Entry entry;
    entry.fd = fd;
    entry.handler = std::make_shared<ReadyHandler>(std::move(handler));
    if (onFailure) entry.onFailure = std::make_shared<FailureHandler>(std::move(onFailure));
    entry.loop = loop;
    entries_.emplace(registration, std::move(entry));
    return registration;
}

void Reactor::remove(std::uint64_t registration) {
    std::shared_ptr<ReadyHandler> released;
    std::shared_ptr<FailureHandler> releasedOnFailure;
    {
        std::unique_lock lock(mutex_);
        const auto me = std::this_thread::get_id();
        for (;;) {
            const auto it = entries_.find(registration);
            if (it == entries_.end()) return;
            Entry& entry = it->second;
            if (entry.loop) {
                // The descriptor is still open (its owner closes it only after this returns).
                ::epoll_ctl(entry.loop->epollFd, EPOLL_CTL_DEL, entry.fd, nullptr);
                entry.loop = nullptr;
            }
            if (entry.running && entry.runningOn != me) {
                handlerDone_.wait(lock);
                continue;
            }
            released = std::move(entry.handler);
            releasedOnFailure = std::move(entry.onFailure);
            entries_.erase(it);
            break;
        }
        retireIfIdleLocked();
    }
    // The handler's captures go here, outside the lock.
}

std::size_t Reactor::registrationCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool Reactor::hasThread() const {
    std::lock_guard lock(mutex_);
    return current_ != nullptr;
}

bool Reactor::hasLeavingThread() const {
    std::lock_guard lock(mutex_);
    return !retired_.empty();
}

void Reactor::run(Loop* loop) {
    const TimeKeepingThread::Scope keepsTime;
    const auto me = std::this_thread::get_id();
    {
        std::lock_guard lock(mutex_);
        loop->owner = me;
    }
    runUntilStopped(loop);
    // Leaving: nothing refers to the loop any more (it has no registration, and nothing can revive it).
    delete loop;
}

void Reactor::endFailed(std::uint64_t registration, const Prelix10Error& failure) {
    std::shared_ptr<FailureHandler> onFailure;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(registration);
        // Removed meanwhile (by the handler itself): its registrant no longer waits for it.
        if (it == entries_.end()) {
            handlerDone_.notify_all();
            return;
        }
        // No longer served; still running for remove(), which waits until the registrant has been told.
        if (it->second.loop) {
            ::epoll_ctl(it->second.loop->epollFd, EPOLL_CTL_DEL, it->second.fd, nullptr);
            it->second.loop = nullptr;
        }
        onFailure = it->second.onFailure;
    }
    try {
        if (Prelix10Logger::shared().isLogging())
            Log(nullptr, "Reactor", "run(_:)", __LINE__)
                .write("Error - a ready handler failed: " + failure.description());
    } catch (...) {
        if (isForcedUnwind()) throw;
    }
    if (onFailure) {
        try {
            (*onFailure)(failure);
        } catch (...) {
            if (isForcedUnwind()) throw;
            // The registrant's own failure stays with it.
        }
        onFailure.reset();
    }
    std::shared_ptr<ReadyHandler> released;
    std::shared_ptr<FailureHandler> releasedOnFailure;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(registration);
        if (it != entries_.end()) {
            released = std::move(it->second.handler);
            releasedOnFailure = std::move(it->second.onFailure);
            entries_.erase(it);
        }
        handlerDone_.notify_all();
        if (current_ && entries_.empty()) retireIfIdleLocked();
    }
    // The handlers' captures go here, outside the lock.
}

void Reactor::runUntilStopped(Loop* loop) {
    const auto me = std::this_thread::get_id();
    epoll_event events[kEventsPerWait];
    for (;;) {
        int ready = ::epoll_wait(loop->epollFd, events, kEventsPerWait, -1);
        if (ready < 0) ready = 0;  // EINTR; the descriptor itself cannot go bad while the loop runs
        for (int i = 0; i < ready; ++i) {
            const std::uint64_t registration = events[i].data.u64;
            if (registration == kWakeMark) {
                std::uint64_t count;
                [[maybe_unused]] const auto drained = ::read(loop->wakeFd, &count, sizeof(count));
                continue;
            }
            std::shared_ptr<ReadyHandler> handler;
            {
                std::lock_guard lock(mutex_);
                if (leavingLocked(loop)) return;
                const auto it = entries_.find(registration);
                if (it == entries_.end() || it->second.loop != loop) continue;
                it->second.running = true;
                it->second.runningOn = me;
                handler = it->second.handler;
            }
            bool keep = false;
            std::optional<Prelix10Error> failure;
            try {
                keep = (*handler)();
            } catch (const Prelix10Error& error) {
                failure = error;
            } catch (...) {
                if (isForcedUnwind()) throw;
                failure = Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
            }
            handler.reset();
            if (failure) {
                // Outside the catch handler: the registrant's code runs here.
                endFailed(registration, *failure);
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                const auto it = entries_.find(registration);
                if (it != entries_.end()) {
                    it->second.running = false;
                    if (!keep && it->second.loop) {
                        ::epoll_ctl(loop->epollFd, EPOLL_CTL_DEL, it->second.fd, nullptr);
                        entries_.erase(it);
                    }
                }
                handlerDone_.notify_all();
                if (current_ == loop) retireIfIdleLocked();
            }
        }
        std::lock_guard lock(mutex_);
        if (leavingLocked(loop)) return;
    }
}

}  // namespace Prelix10
