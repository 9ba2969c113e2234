/*
 * Runs a D-Bus client connection on one dedicated event thread. Shared holds the cross-thread
 * state under a mutex: a queue of posted work, a time-ordered map of delayed work, a stopping
 * flag, and an eventfd that wakes the thread. The bus, its matches and its pending calls are
 * touched only on the event thread. That thread connects and then repeats turns until stopping is
 * set: due work, a reconnect once its pause has passed, sd_bus_process, then a poll. At the end it
 * closes the bus and drops queued work. A failed or lost connection is retried with doubling
 * pauses, and calls pending at a loss get a null reply.
 */
#include "prelix10/platform/linux/DBusConnection.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>

#include "prelix10/core/ForcedUnwind.hpp"

namespace Prelix10 {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

// Owned jointly by the connection object and its thread through shared_ptr, so the state outlives
// a destructor that detaches the thread.
struct DBusConnection::Shared {
    // The userdata passed to sd-bus for one match or call. Its address must stay fixed while
    // registered, so it is held by unique_ptr in matches or calls.
    struct Box {
        Shared* shared = nullptr;
        MessageHandler handler;
    };

    ~Shared() {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // Adds 1 to the eventfd counter so a poll in waitForEvents returns. The result is ignored; a
    // non-blocking eventfd refuses only when its counter is full, and it is readable then anyway.
    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    }

    // Match callback. Returning 0 lets sd-bus pass the message on to other handlers; the box stays
    // registered.
    static int onMessage(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* box = static_cast<Box*>(userdata);
        try {
            if (box->handler) box->handler(message);
        } catch (...) {
            // Exceptions for which isForcedUnwind is true are rethrown; all others are swallowed.
            if (isForcedUnwind()) throw;
            // A handler must not end the event thread.
        }
        return 0;
    }

    // The handler is moved out before the box is erased, because erasing destroys the box and the
    // handler stored in it. The handler then runs with its box already gone and may add new calls.
    static int onReply(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* box = static_cast<Box*>(userdata);
        Shared* shared = box->shared;
        MessageHandler handler = std::move(box->handler);
        shared->calls.erase(box);
        try {
            if (handler) handler(message);
        } catch (...) {
            if (isForcedUnwind()) throw;
            // A handler must not end the event thread.
        }
        return 0;
    }

    std::mutex mutex;
    std::deque<Work> work;
    // A multimap lets several items share a due time, and equal keys keep their insertion order.
    std::multimap<Clock::time_point, Work> timed;
    bool stopping = false;
    int wakeFd = -1;
    // Set by the constructor while it holds the mutex, so isEventThread, which also locks, never
    // sees it unset.
    std::thread::id worker;

    // Event thread only.
    sd_bus* bus = nullptr;
    // open is true only while bus holds a started connection; the two always change together.
    bool open = false;
    std::list<std::unique_ptr<Box>> matches;
    // Keyed by the box's own address, so onReply can erase its entry using only the userdata
    // pointer.
    std::map<Box*, std::unique_ptr<Box>> calls;
};

std::string DBusConnection::systemBusAddress() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address && *address) return address;
    return "unix:path=/run/dbus/system_bus_socket";
}

DBusConnection::DBusConnection(std::string address, ClosedHandler closed, ReopenedHandler reopened)
    : shared_(std::make_shared<Shared>()) {
    // Non-blocking, so neither wake nor the read in waitForEvents can block. A failed eventfd
    // leaves -1, which poll skips.
    shared_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto shared = shared_;
    // The lock is held across starting the thread so that worker is set before the thread can take
    // the lock.
    std::lock_guard lock(shared->mutex);
    // The lambda owns the address and handler copies. run's reference parameters and EventLoop's
    // reference members point into it, and it lives as long as the thread.
    thread_ = std::thread([shared, address = std::move(address), closed = std::move(closed),
                           reopened = std::move(reopened)] { run(shared, address, closed, reopened); });
    shared->worker = thread_.get_id();
}

// Setting stopping and waking makes the loop end at its next check. On the event thread itself,
// joining would wait on its own thread, so the thread is detached and finishes with its own
// reference to Shared.
DBusConnection::~DBusConnection() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake();
    if (std::this_thread::get_id() == thread_.get_id()) {
        thread_.detach();
    } else if (thread_.joinable()) {
        thread_.join();
    }
}

void DBusConnection::post(Work work) {
    {
        std::lock_guard lock(shared_->mutex);
        // Work posted after stopping is dropped without running.
        if (shared_->stopping) return;
        shared_->work.push_back(std::move(work));
    }
    shared_->wake();
}

void DBusConnection::postAfter(std::chrono::milliseconds delay, Work work) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return;
        // A negative delay counts as zero, so the item runs on the next turn.
        shared_->timed.emplace(Clock::now() + std::max(delay, std::chrono::milliseconds(0)), std::move(work));
    }
    shared_->wake();
}

bool DBusConnection::isEventThread() const {
    std::lock_guard lock(shared_->mutex);
    return std::this_thread::get_id() == shared_->worker;
}

bool DBusConnection::addMatch(const std::string& rule, MessageHandler handler) {
    // Event thread only, so bus and open are read without the mutex.
    if (!shared_->bus || !shared_->open) return false;
    auto box = std::make_unique<Shared::Box>();
    box->shared = shared_.get();
    box->handler = std::move(handler);
    // A null slot ties the match to the bus's lifetime. The box stays in matches until the bus is
    // lost or the connection ends.
    if (sd_bus_add_match(shared_->bus, nullptr, rule.c_str(), &Shared::onMessage, box.get()) < 0)
        return false;
    shared_->matches.push_back(std::move(box));
    return true;
}

bool DBusConnection::callAsync(sd_bus_message* call, std::chrono::milliseconds timeout,
                               MessageHandler reply) {
    if (!shared_->bus || !shared_->open || !call) return false;
    auto box = std::make_unique<Shared::Box>();
    box->shared = shared_.get();
    box->handler = std::move(reply);
    // sd-bus takes microseconds. A zero or negative timeout becomes 1 ms so it never reaches
    // sd-bus as 0, which would select its default. Example: 250 ms gives 250000.
    const auto usec = static_cast<std::uint64_t>(std::max<std::int64_t>(timeout.count(), 1)) * 1000u;
    if (sd_bus_call_async(shared_->bus, nullptr, call, &Shared::onReply, box.get(), usec) < 0) return false;
    // The box is stored only after sd-bus accepted the call; on refusal the unique_ptr frees it.
    auto* key = box.get();
    shared_->calls.emplace(key, std::move(box));
    return true;
}

std::pair<std::string, std::string> DBusConnection::errorOf(sd_bus_message* reply) {
    // A null reply or a method return gives an empty pair. An error without a name is reported as
    // the generic Failed error.
    if (!reply || !sd_bus_message_is_method_error(reply, nullptr)) return {};
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    if (!error || !error->name) return {"org.freedesktop.DBus.Error.Failed", ""};
    return {error->name, error->message ? error->message : ""};
}

namespace {

// Each step runs only if the one before succeeded. On failure the partly built bus is released and
// error receives the positive errno. Marking it a bus client makes sd_bus_start do the Hello
// exchange.
sd_bus* connect(const std::string& address, int& error) {
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
    if (r < 0) {
        if (bus) sd_bus_unref(bus);
        error = -r;
        return nullptr;
    }
    return bus;
}

int pollTimeout(sd_bus* bus, std::optional<Clock::time_point> due) {
    std::int64_t ms = -1;
    std::uint64_t usec = 0;
    // sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC deadline in microseconds, or UINT64_MAX
    // when there is none.
    if (bus && sd_bus_get_timeout(bus, &usec) >= 0 && usec != UINT64_MAX) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
        // Rounds up. Example: a deadline 1500 us ahead gives (1500 + 999) / 1000 = 2 ms, and a
        // past deadline gives 0.
        ms = usec > nowUsec ? static_cast<std::int64_t>((usec - nowUsec + 999) / 1000) : 0;
    }
    if (due) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
        const std::int64_t wait = std::max<std::int64_t>(left, 0);
        ms = ms < 0 ? wait : std::min(ms, wait);
    }
    // The result is the nearer of the bus deadline and due, capped at 60000 ms. It is -1 (wait
    // without limit) only when neither exists, since min(-1, 60000) stays -1.
    return static_cast<int>(std::min<std::int64_t>(ms, 60000));
}

}  // namespace

// The event thread's state between turns: the connection's retry pause and when the next try is due.
class DBusConnection::EventLoop {
  public:
    // Holds references to run's arguments, which outlive the loop.
    EventLoop(const std::shared_ptr<Shared>& shared, const std::string& address, const ClosedHandler& closed,
              const ReopenedHandler& reopened)
        : shared_(shared), address_(address), closed_(closed), reopened_(reopened) {}

    // Connects; a failure is reported and tried again after the pause. A connection made again (not the
    // first) is reported to the reopened handler.
    void attempt(bool again) {
        int error = 0;
        shared_->bus = connect(address_, error);
        shared_->open = shared_->bus != nullptr;
        // On failure the retry time is set before the closed handler runs. A zero error is
        // reported as ECONNREFUSED.
        if (!shared_->open) {
            scheduleRetry();
            report(error ? error : ECONNREFUSED);
            return;
        }
        // Success resets the pause to its first value and clears any pending retry.
        backoff_ = kFirstRetry;
        retryAt_.reset();
        if (!again || !reopened_) return;
        try {
            reopened_(shared_->bus);
        } catch (...) {
            if (isForcedUnwind()) throw;
            // A handler must not end the event thread.
        }
    }

    // One turn: the work that is due, then a retry, then the bus, then a wait. False once stopping.
    bool turn() {
        std::deque<Work> work;
        std::optional<Clock::time_point> due;
        // Due work runs before the bus is touched. If there was any, the turn ends at once so
        // newly posted or due work is collected before any wait.
        if (!collectWork(work, due)) return false;
        if (!runWork(work)) return false;
        if (!work.empty()) return true;

        // A reconnect happens only while the bus is down and its retry time has passed, and it
        // ends the turn.
        if (!shared_->open && retryAt_ && Clock::now() >= *retryAt_) {
            attempt(true);
            return true;
        }
        // While the bus is down, the retry time shortens the wait just as timed work does.
        if (!shared_->open && retryAt_) due = due ? std::min(*due, *retryAt_) : *retryAt_;

        switch (processBus()) {
            case BusState::stopping:
                return false;
            case BusState::busy:
                return true;
            case BusState::idle:
                break;
        }
        waitForEvents(due);
        return true;
    }

    // Pending replies and matches are dropped with the bus; their handlers go with the shared state.
    void finish() {
        // Runs on the event thread after the last turn. Clearing the queues destroys their
        // closures without running them.
        if (shared_->bus) {
            sd_bus_close(shared_->bus);
            sd_bus_unref(shared_->bus);
            shared_->bus = nullptr;
        }
        shared_->open = false;
        std::lock_guard lock(shared_->mutex);
        shared_->work.clear();
        shared_->timed.clear();
    }

  private:
    enum class BusState { idle, busy, stopping };

    void report(int error) {
        if (!closed_) return;
        try {
            closed_(error);
        } catch (...) {
            if (isForcedUnwind()) throw;
            // A handler must not end the event thread.
        }
    }

    void scheduleRetry() {
        retryAt_ = Clock::now() + backoff_;
        // Example: successive pauses are 100, 200, 400, 800, 1600, 3200, then 5000 ms for every
        // later try.
        backoff_ = std::min(backoff_ * 2, kLongestRetry);
    }

    // The bus went away: its matches go with it, and every call still waiting hears of it at once.
    void lose(int error) {
        // The bus is closed and released before the boxes are freed, so sd-bus holds no pointer
        // into them afterwards.
        sd_bus_close(shared_->bus);
        sd_bus_unref(shared_->bus);
        shared_->bus = nullptr;
        shared_->open = false;
        shared_->matches.clear();
        // The map is moved to a local, so the handlers run over a fixed set; any callAsync they
        // make fails because bus is now null.
        auto waiting = std::move(shared_->calls);
        // A moved-from map is valid but unspecified; clear makes it certainly empty.
        shared_->calls.clear();
        for (auto& [key, box] : waiting) {
            try {
                if (box->handler) box->handler(nullptr);
            } catch (...) {
                if (isForcedUnwind()) throw;
                // A handler must not end the event thread.
            }
        }
        // The retry is scheduled before the closed handler hears of the loss.
        scheduleRetry();
        report(error);
    }

    // The posted work and the timed work now due, in order; the next timed work's time. False once stopping.
    bool collectWork(std::deque<Work>& work, std::optional<Clock::time_point>& due) {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return false;
        // The swap takes all posted work at once; anything posted while it runs waits for the next
        // turn.
        work.swap(shared_->work);
        const auto now = Clock::now();
        // Due timed items follow the posted ones, earliest first.
        while (!shared_->timed.empty() && shared_->timed.begin()->first <= now) {
            work.push_back(std::move(shared_->timed.begin()->second));
            shared_->timed.erase(shared_->timed.begin());
        }
        if (!shared_->timed.empty()) due = shared_->timed.begin()->first;
        return true;
    }

    // Runs each item, dropping it once run; stops between items once stopping (false).
    bool runWork(std::deque<Work>& work) {
        for (auto& item : work) {
            try {
                // Work receives a null bus while the connection is down.
                item(shared_->open ? shared_->bus : nullptr);
            } catch (...) {
                if (isForcedUnwind()) throw;
                // Work must not end the event thread.
            }
            // Each item is destroyed right after it runs and before the stop check, so its
            // captures are released even when the rest are dropped.
            item = nullptr;
            std::lock_guard lock(shared_->mutex);
            if (shared_->stopping) return false;
        }
        return true;
    }

    // Lets sd-bus handle what has arrived: busy while it had something to do (or the bus was lost).
    BusState processBus() {
        if (!shared_->open) return BusState::idle;
        // sd_bus_process handles at most one piece of work per call. A positive result means more
        // may be waiting, so the turn ends busy and loops without polling.
        const int r = sd_bus_process(shared_->bus, nullptr);
        {
            std::lock_guard lock(shared_->mutex);
            // Checked after processing because match and reply handlers run inside sd_bus_process.
            if (shared_->stopping) return BusState::stopping;
        }
        if (r < 0) {
            // A negative result is a negated errno; lose reports it as a positive code.
            lose(-r);
            return BusState::busy;
        }
        return r > 0 ? BusState::busy : BusState::idle;
    }

    // Sleeps until the wake descriptor, the bus or the next due time.
    void waitForEvents(const std::optional<Clock::time_point>& due) {
        pollfd fds[2]{};
        fds[0].fd = shared_->wakeFd;
        fds[0].events = POLLIN;
        nfds_t count = 1;
        if (shared_->open) {
            // sd_bus_get_events gives the poll events the bus needs now; a non-positive result
            // falls back to POLLIN.
            const int events = sd_bus_get_events(shared_->bus);
            fds[1].fd = sd_bus_get_fd(shared_->bus);
            fds[1].events = static_cast<short>(events > 0 ? events : POLLIN);
            count = 2;
        }
        ::poll(fds, count, pollTimeout(shared_->open ? shared_->bus : nullptr, due));
        // Reading resets the eventfd counter to zero, so several wakes before this point cost a
        // single turn.
        if (fds[0].revents & POLLIN) {
            std::uint64_t value = 0;
            [[maybe_unused]] const auto got = ::read(shared_->wakeFd, &value, sizeof value);
        }
    }

    // References into the thread's lambda; EventLoop copies none of them.
    const std::shared_ptr<Shared>& shared_;
    const std::string& address_;
    const ClosedHandler& closed_;
    const ReopenedHandler& reopened_;
    std::chrono::milliseconds backoff_ = kFirstRetry;
    std::optional<Clock::time_point> retryAt_;
};

void DBusConnection::run(const std::shared_ptr<Shared>& shared, const std::string& address,
                         const ClosedHandler& closed, const ReopenedHandler& reopened) {
    EventLoop loop(shared, address, closed, reopened);
    // The first attempt passes false, so the reopened handler never runs for the initial
    // connection.
    loop.attempt(false);
    while (loop.turn()) {
    }
    loop.finish();
}

}  // namespace Prelix10
