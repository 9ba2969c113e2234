#include "prelix10/platform/Reactor.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "prelix10/core/ForcedUnwind.hpp"

namespace Prelix10 {

namespace {

// Registration number 0 marks the loop's own wake descriptor.
constexpr std::uint64_t kWakeMark = 0;
constexpr int kEventsPerWait = 64;

}  // namespace

struct Reactor::Loop {
    int epollFd = -1;
    int wakeFd = -1;
    bool stopping = false;
    std::thread thread;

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

Reactor::Reactor() : handlerDone_(std::make_unique<std::condition_variable>()) {
    // A forked child must not inherit a mutex held by a thread it does not have, nor wait for that thread.
    ::pthread_atfork([] { Reactor::shared().mutex_.lock(); }, [] { Reactor::shared().mutex_.unlock(); },
                     [] {
                         Reactor& reactor = Reactor::shared();
                         reactor.afterForkInChild();
                         reactor.mutex_.unlock();
                     });
}

void Reactor::afterForkInChild() {
    // The parent's waiters may have left the condition in a state the child cannot use; it is left behind.
    static_cast<void>(handlerDone_.release());
    handlerDone_ = std::make_unique<std::condition_variable>();
    auto abandon = [](std::unique_ptr<Loop> loop) {
        if (!loop) return;
        // The thread does not exist in the child: it is forgotten, never joined. The loop object stays
        // allocated, as that thread's frames (copied into the child) still point at it.
        loop->stopping = true;
        if (loop->thread.joinable()) loop->thread.detach();
        ::close(loop->wakeFd);
        ::close(loop->epollFd);
        loop->wakeFd = loop->epollFd = -1;
        static_cast<void>(loop.release());
    };
    abandon(std::move(current_));
    for (auto& loop : retired_) abandon(std::move(loop));
    retired_.clear();
    entries_.clear();
}

Reactor::Loop* Reactor::currentLoopLocked() {
    if (current_) return current_.get();
    const auto me = std::this_thread::get_id();
    // A handler that removed the last registration and now adds one keeps its own loop going.
    for (auto it = retired_.begin(); it != retired_.end(); ++it) {
        if ((*it)->thread.get_id() == me) {
            current_ = std::move(*it);
            retired_.erase(it);
            current_->stopping = false;
            return current_.get();
        }
    }
    auto loop = std::make_unique<Loop>();
    loop->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (loop->epollFd < 0) return nullptr;
    loop->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop->wakeFd < 0) return nullptr;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeMark;
    if (::epoll_ctl(loop->epollFd, EPOLL_CTL_ADD, loop->wakeFd, &event) < 0) return nullptr;
    // The thread takes no signal meant for the application.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    Loop* raw = loop.get();
    int error = 0;
    try {
        loop->thread = std::thread([this, raw] { run(raw); });
    } catch (const std::system_error& failure) {
        error = failure.code().value() != 0 ? failure.code().value() : EAGAIN;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0) {
        errno = error;
        return nullptr;
    }
    current_ = std::move(loop);
    return raw;
}

std::unique_ptr<Reactor::Loop> Reactor::retireIfIdleLocked() {
    if (!entries_.empty() || !current_) return nullptr;
    current_->stopping = true;
    current_->wake();
    if (current_->thread.get_id() == std::this_thread::get_id()) {
        retired_.push_back(std::move(current_));
        return nullptr;
    }
    return std::move(current_);
}

void Reactor::joinRetired(std::unique_lock<std::mutex>& lock) {
    // Joined without the lock: an ending loop may still be about to take it once.
    const auto me = std::this_thread::get_id();
    std::vector<std::unique_ptr<Loop>> ended;
    for (auto it = retired_.begin(); it != retired_.end();) {
        if ((*it)->thread.get_id() != me) {
            ended.push_back(std::move(*it));
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
    if (ended.empty()) return;
    lock.unlock();
    for (auto& loop : ended)
        if (loop->thread.joinable()) loop->thread.join();
    ended.clear();
    lock.lock();
}

std::uint64_t Reactor::add(int fd, ReadyHandler handler) {
    if (fd < 0 || !handler) {
        errno = EINVAL;
        return 0;
    }
    std::unique_lock lock(mutex_);
    joinRetired(lock);
    Loop* loop = currentLoopLocked();
    if (!loop) {
        const int error = errno;
        // A loop made halfway (descriptors but no thread) is dropped again.
        if (current_ && !current_->thread.joinable()) current_.reset();
        errno = error;
        return 0;
    }
    const std::uint64_t registration = nextRegistration_++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = registration;
    if (::epoll_ctl(loop->epollFd, EPOLL_CTL_ADD, fd, &event) < 0) {
        const int error = errno;
        auto idle = retireIfIdleLocked();
        lock.unlock();
        if (idle && idle->thread.joinable()) idle->thread.join();
        errno = error;
        return 0;
    }
    Entry entry;
    entry.fd = fd;
    entry.handler = std::make_shared<ReadyHandler>(std::move(handler));
    entry.loop = loop;
    entries_.emplace(registration, std::move(entry));
    return registration;
}

void Reactor::remove(std::uint64_t registration) {
    std::shared_ptr<ReadyHandler> released;
    std::unique_ptr<Loop> idle;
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
                handlerDone_->wait(lock);
                continue;
            }
            released = std::move(entry.handler);
            entries_.erase(it);
            break;
        }
        idle = retireIfIdleLocked();
    }
    if (idle && idle->thread.joinable()) idle->thread.join();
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

void Reactor::run(Loop* loop) {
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
                if (loop->stopping) return;
                const auto it = entries_.find(registration);
                if (it == entries_.end() || it->second.loop != loop) continue;
                it->second.running = true;
                it->second.runningOn = me;
                handler = it->second.handler;
            }
            bool keep = false;
            try {
                keep = (*handler)();
            } catch (...) {
                if (isForcedUnwind()) throw;
                // A handler that fails is no longer served.
            }
            handler.reset();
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
                handlerDone_->notify_all();
                // Called on the loop's own thread, this only marks it as ending; the next registration
                // joins it.
                if (current_.get() == loop) retireIfIdleLocked();
            }
        }
        std::lock_guard lock(mutex_);
        if (loop->stopping) return;
    }
}

}  // namespace Prelix10
