#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "prelix10/capi/prelix10.h"
#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/OrvoPrinterStatus.hpp"
#include "prelix10/core/Prelix10Error.hpp"

// A printer status, shared by every face that hands one out.
struct prelix10_status {
    explicit prelix10_status(std::shared_ptr<const Prelix10::OrvoPrinterStatus> object, bool lent = false)
        : status(std::move(object)), borrowed(lent) {}
    std::shared_ptr<const Prelix10::OrvoPrinterStatus> status;
    // Lent by a completion or an error record, which releases it; prelix10_status_release ignores it.
    bool borrowed = false;
};

// The C face keeps every live handle in one registry. A pointer the caller hands in is looked up there
// before it is touched, so a null, released or foreign pointer, or a handle of another type, becomes an
// argument error instead of a crash.
namespace Prelix10::CApi {

// The C++ form of an error record: the strings it points into live beside it.
struct ErrorRecord : prelix10_error {
    std::string domainText;
    std::string messageText;
    std::vector<std::string> keyTexts;
    std::vector<const char*> keyPointers;
    prelix10_status* statusHandle = nullptr;
    ErrorRecord() : prelix10_error{} {}
    ErrorRecord(const ErrorRecord&) = delete;
    ErrorRecord& operator=(const ErrorRecord&) = delete;
    ~ErrorRecord();
};

// A record for an error; the status of an unprintable error comes with it as a borrowed handle.
std::unique_ptr<ErrorRecord> makeErrorRecord(const Prelix10Error& error);
// Points the C fields at the strings the record holds.
void finish(ErrorRecord& record);
// The error of a bad argument: kind argument, with the given message.
Prelix10Error argumentError(std::string message);
// Whatever escaped an operation, as the system's error.
Prelix10Error errorFromCurrentException() noexcept;
// Hands a new record to the caller when it asked for one.
void storeError(prelix10_error** out, const Prelix10Error& error) noexcept;

// An owned copy of a text, for the caller to release with prelix10_string_release; NULL if memory ran out.
char* ownedString(std::string_view text) noexcept;
// An owned copy of bytes, for prelix10_bytes_release; a non-null pointer even for an empty block.
std::uint8_t* ownedBytes(const std::uint8_t* data, std::size_t size) noexcept;

// Handles of opaque types are ids, not addresses: each is a value never handed out before, so a released
// handle can never name a newer object. The registry owns one reference to each live object; a call holds
// another for as long as it runs (see CallScope), so a release racing a call on another thread lets the
// object go only once that call is done. Error records, which callers read in place, are the one kind
// keyed by their address.
class HandleRegistry {
  public:
    static HandleRegistry& shared();
    // A fresh id: odd, so that it can never equal the address of a record.
    void* reserve();
    void insert(const void* id, std::type_index type, std::shared_ptr<void> object);
    // The live object of that id and type, or null.
    std::shared_ptr<void> find(const void* id, std::type_index type) const;
    // Forgets the handle and gives back its object, which goes when the caller drops it (outside the
    // registry's lock); null when it was not a live handle of that type.
    std::shared_ptr<void> remove(const void* id, std::type_index type);

    // Records keyed by their address.
    void addRecord(const void* record, std::type_index type);
    bool removeRecord(const void* record, std::type_index type);
    bool containsRecord(const void* record, std::type_index type) const;

    // Fork handlers: the lock is held across fork(), so a child finds the registry whole and free.
    void lockForFork() { mutex_.lock(); }
    void unlockAfterFork() { mutex_.unlock(); }

  private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    mutable std::mutex mutex_;
    std::uintptr_t next_ = 0x100001;
    std::unordered_map<const void*, Entry> handles_;
};

// The span of one call of the C interface: the objects of the handles it looked up stay alive until it
// ends, whatever another thread releases meanwhile. Scopes nest (a callback that calls back in).
class CallScope {
  public:
    CallScope() noexcept;
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    // Keeps the object until the innermost open scope of this thread ends; false when none is open.
    static bool hold(std::shared_ptr<void> object);

  private:
    std::size_t mark_;
};

// A handle type is a struct of the C header, defined by the face that owns it; each holds its object. A
// type that needs its own id (to hand it to events) has a member adopt(Handle* id), called before the
// handle is published.
template <typename Handle, typename... Args>
Handle* newHandle(Args&&... args) {
    auto object = std::make_shared<Handle>(std::forward<Args>(args)...);
    auto& registry = HandleRegistry::shared();
    auto* id = static_cast<Handle*>(registry.reserve());
    if constexpr (requires { object->adopt(id); }) object->adopt(id);
    registry.insert(id, typeid(Handle), std::move(object));
    return id;
}

// The live object of a handle, or null; the caller's reference keeps it.
template <typename Handle>
std::shared_ptr<Handle> lookup(const Handle* handle) {
    if (handle == nullptr) return nullptr;
    return std::static_pointer_cast<Handle>(HandleRegistry::shared().find(handle, typeid(Handle)));
}

// The live handle, or an argument error naming the parameter. The object is held by the running call.
template <typename Handle>
Handle& checked(const Handle* handle, const char* name) {
    auto object = lookup(handle);
    if (!object) throw argumentError(std::string("Invalid handle: ") + name + ".");
    Handle& live = *object;
    if (!CallScope::hold(std::move(object))) {
        // Every entry point opens a scope; without one the object could go while in use.
        throw Prelix10Error(Prelix10ErrorKind::unknown, std::string("Unknown Error."));
    }
    return live;
}

// Releases a handle made by newHandle; anything else is ignored. The object goes now, or when the last
// call that holds it returns.
template <typename Handle>
void releaseHandle(Handle* handle) noexcept {
    if (handle == nullptr) return;
    auto object = HandleRegistry::shared().remove(handle, typeid(Handle));
    object.reset();
}

// Runs the body of a C function that returns a value or a pointer: the fallback on failure, with the error
// stored as `failed` makes it (as thrown, by default). A thread ended inside a callback that the body runs
// (see callOut) unwinds on.
template <typename T, typename Body, typename Failed = std::identity>
T guardedValue(prelix10_error** error, T fallback, Body&& body, Failed&& failed = {}) {
    if (error != nullptr) *error = nullptr;
    const CallScope scope;
    try {
        return body();
    } catch (...) {
        if (isForcedUnwind()) throw;
        storeError(error, failed(errorFromCurrentException()));
        return fallback;
    }
}

// Runs the body of a C function: PRELIX10_OK, or PRELIX10_FAILED with the error stored as `failed` makes it.
template <typename Body, typename Failed = std::identity>
int guarded(prelix10_error** error, Body&& body, Failed&& failed = {}) {
    return guardedValue(
        error, PRELIX10_FAILED,
        [&] {
            body();
            return PRELIX10_OK;
        },
        std::forward<Failed>(failed));
}

// Runs the body of a C function that prints a job: an error of the call itself (its handle or arguments) has
// sent nothing, and says so as every print error tells its job's fate.
template <typename Body>
int guardedPrint(prelix10_error** error, Body&& body) {
    return guarded(error, std::forward<Body>(body), [](const Prelix10Error& failure) {
        return failure.jobFate() == PrintJobFate::none ? failure.withJobFate(PrintJobFate::notSent) : failure;
    });
}

// True once prelix10_callbacks_cut_off has run: from then on no callback of the application is called.
bool callbacksCutOff() noexcept;

// Marks the thread, for the time it lives, as running a callback of the application (a completion, a
// delegate event, a table's release function). A change of a table of callbacks made from there does not
// wait for calls running on other threads: one of them may be waiting for this very callback (an
// operation queued behind it, or a change of a table this one runs for), so a wait could never end.
class CallbackMark {
  public:
    CallbackMark() noexcept;
    ~CallbackMark();
    CallbackMark(const CallbackMark&) = delete;
    CallbackMark& operator=(const CallbackMark&) = delete;
    static bool isSet() noexcept;
};

// The one place the C face calls the application's code: nothing, once callbacks are cut off; a callback
// that throws (C++ callers) is stopped here. A thread that ends inside it (pthread_exit, or an interpreter
// ending a foreign thread at exit) unwinds on through the library's frames to its start, so nothing on that
// path may be noexcept. Used directly for callbacks that run on an object's queue; delegate events go
// through CallbackTable::invoke.
template <typename Callback>
void callOutUnmarked(Callback&& callback) {
    if (callbacksCutOff()) return;
    try {
        callback();
    } catch (...) {
        if (isForcedUnwind()) throw;
    }
}

template <typename Callback>
void callOut(Callback&& callback) {
    const CallbackMark mark;
    callOutUnmarked(std::forward<Callback>(callback));
}

// A handle lent to a callback for the time it runs: registered, so the callback may pass it back in, and
// forgotten afterwards, so a use after the callback is an argument error instead of a dangling read.
template <typename Handle>
class BorrowedHandle {
  public:
    template <typename... Args>
    explicit BorrowedHandle(Args&&... args) : handle_(newHandle<Handle>(std::forward<Args>(args)...)) {}
    ~BorrowedHandle() { releaseHandle(handle_); }
    BorrowedHandle(const BorrowedHandle&) = delete;
    BorrowedHandle& operator=(const BorrowedHandle&) = delete;
    Handle* get() const noexcept { return handle_; }

  private:
    Handle* handle_;
};

// A thread as the records of running calls and lock owners know it. A forked child has only the thread
// that forked: a record made by any other thread of the parent belongs to a thread the child does not have,
// which will never end its call or let go of its lock, so the child treats it as gone.
struct ThreadMark {
    explicit ThreadMark(std::uint64_t made) noexcept : generation(made) {}
    // The process (counted in forks) this thread lives in.
    std::atomic<std::uint64_t> generation;
};
// This thread's mark (made on first use; may throw std::bad_alloc).
std::shared_ptr<ThreadMark> currentThreadMark();
// Whether the thread of the mark is a thread of this process.
bool livesHere(const ThreadMark& mark) noexcept;

// The lock and the condition every table of callbacks shares, with fork handlers: held only for a few
// steps of bookkeeping, never while anything else is taken or the application's code runs.
std::mutex& callbackTableMutex() noexcept;
std::condition_variable& callbackTableIdle() noexcept;

// A lock of the C face that is held across steps which take other locks (a handle's change of delegate,
// which keeps its own table and the native object's delegate in step; a builder call). Recursive. Its owner
// is known by thread mark, so a forked child takes over a lock that a thread the child does not have held
// at the fork; what that thread was changing is then the child's to set anew.
class HandleLock {
  public:
    void lock();
    void unlock() noexcept;

  private:
    std::shared_ptr<ThreadMark> owner_;
    int depth_ = 0;
};

// A table of callbacks that a native object holds as its delegate and that its handle retires.
class RetirableTable {
  public:
    virtual ~RetirableTable() = default;
    // No call of the table starts from here on; see CallbackTable::set.
    virtual void retire() noexcept = 0;
};

// Retires a delegate when it is a table of the C face.
template <typename Delegate>
void retireTable(const std::shared_ptr<Delegate>& delegate) noexcept {
    if (auto* table = dynamic_cast<RetirableTable*>(delegate.get())) table->retire();
}

// An application's table of callbacks (every delegate table has `context` and, last, `release_context`).
// Once a change (set, or store and settle) has stored another table or none, no call of the old table
// starts. The change waits for the calls of the old table under way on other threads, unless it is made
// from a callback (see CallbackMark); it never waits for a call on its own thread. The old table's
// release_context runs exactly once, after its last call has returned: on the thread of the change when
// no call runs then, else on the thread of that last call as it leaves (a change that waits returns after
// it); never under a lock of the library and never once callbacks are cut off. Calls recorded by threads a
// forked child does not have are not waited for there, and count as ended for the child's own release.
template <typename Table>
class CallbackTable {
    struct Entry {
        explicit Entry(const Table& given) : table(given) {}
        const Table table;
        // The marks of the threads running a call of this table (one per call); under the shared lock.
        std::vector<std::shared_ptr<ThreadMark>> callers;
        bool retired = false;
        // Claimed for release; finished once the release function has returned.
        bool released = false;
        bool finished = false;
    };

  public:
    // What a change left behind: the tables whose release runs when this goes, and the old table whose
    // calls may be waited for.
    class Retired {
      public:
        Retired() = default;
        Retired(Retired&&) noexcept = default;
        Retired& operator=(Retired&& other) noexcept {
            if (this != &other) {
                releaseAll();
                ready_ = std::move(other.ready_);
                running_ = std::move(other.running_);
            }
            return *this;
        }
        Retired(const Retired&) = delete;
        Retired& operator=(const Retired&) = delete;
        ~Retired() { releaseAll(); }

      private:
        friend class CallbackTable;
        void releaseAll() noexcept {
            auto ready = std::move(ready_);
            for (const auto& entry : ready) CallbackTable::release(entry->table);
        }
        std::vector<std::shared_ptr<Entry>> ready_;
        std::shared_ptr<Entry> running_;
    };

    // Stores the new table (a copy) or none. May run under a lock of the caller's; the old table's release
    // happens only as the result goes (or in settle), so the result must outlive that lock.
    [[nodiscard]] Retired store(const Table* table) {
        std::shared_ptr<Entry> fresh;
        if (table != nullptr) fresh = std::make_shared<Entry>(*table);
        Retired retired;
        std::lock_guard lock(callbackTableMutex());
        auto old = std::exchange(current_, std::move(fresh));
        if (old) {
            old->retired = true;
            if (claim(*old)) {
                keep(retired.ready_, std::move(old));
            } else {
                retired.running_ = old;
                keep(retiring_, std::move(old));
            }
        }
        // A child of fork() may hold tables retired in the parent whose calls it will never see end.
        for (auto it = retiring_.begin(); it != retiring_.end();) {
            if (claim(**it)) {
                keep(retired.ready_, std::move(*it));
                it = retiring_.erase(it);
            } else {
                ++it;
            }
        }
        return retired;
    }

    // Outside every lock: waits, unless on a callback's thread, for the old table's calls on other threads;
    // then lets the retired tables go (their release functions run here when due).
    void settle(Retired retired) noexcept {
        auto entry = std::move(retired.running_);
        if (!entry) return;
        try {
            const auto self = currentThreadMark();
            std::unique_lock lock(callbackTableMutex());
            if (!CallbackMark::isSet()) {
                // The release that the last call runs as it leaves belongs to that call.
                callbackTableIdle().wait(lock, [&] {
                    const bool callsEnded =
                        std::all_of(entry->callers.begin(), entry->callers.end(),
                                    [&](const auto& mark) { return mark == self || !livesHere(*mark); });
                    return callsEnded && (!entry->released || entry->finished);
                });
            }
            // In a forked child the calls under way may belong to threads it does not have.
            if (claim(*entry)) {
                forget(entry);
                keep(retired.ready_, std::move(entry));
            }
        } catch (...) {
            // No mark could be made: the change does not wait, and the last call releases the table.
        }
    }

    void set(const Table* table) { settle(store(table)); }

    // A table still in force when its owner goes is released with it (no call can run then: each holds the
    // owner).
    ~CallbackTable() { settle(store(nullptr)); }
    CallbackTable() = default;
    CallbackTable(const CallbackTable&) = delete;
    CallbackTable& operator=(const CallbackTable&) = delete;

    bool isSet() const {
        std::lock_guard lock(callbackTableMutex());
        return current_ != nullptr;
    }

    // Runs call(table) with the table in force, when one is; the call is outside the lock and marked as a
    // callback. A thread ended inside the call still leaves the table (see callOut).
    template <typename Call>
    void invoke(Call&& call) {
        std::shared_ptr<Entry> entry;
        std::shared_ptr<ThreadMark> self;
        try {
            self = currentThreadMark();
            std::lock_guard lock(callbackTableMutex());
            if (!current_) return;
            current_->callers.push_back(self);
            entry = current_;
        } catch (...) {
            return;
        }
        struct Leave {
            CallbackTable& owner;
            const std::shared_ptr<Entry>& entry;
            const std::shared_ptr<ThreadMark>& self;
            ~Leave() {
                bool due = false;
                {
                    std::lock_guard lock(callbackTableMutex());
                    auto& callers = entry->callers;
                    callers.erase(std::find(callers.begin(), callers.end(), self));
                    due = claim(*entry);
                    if (due) owner.forget(entry);
                }
                if (due) {
                    release(entry->table);
                    std::lock_guard lock(callbackTableMutex());
                    entry->finished = true;
                }
                callbackTableIdle().notify_all();
            }
        } leave{*this, entry, self};
        const CallbackMark mark;
        callOutUnmarked([&] { call(entry->table); });
    }

  private:
    // Under the lock: whether the table's release is due now, and this caller the one to run it.
    static bool claim(Entry& entry) noexcept {
        if (!entry.retired || entry.released) return false;
        const bool running = std::any_of(entry.callers.begin(), entry.callers.end(),
                                         [](const auto& mark) { return livesHere(*mark); });
        if (running) return false;
        entry.released = true;
        return true;
    }
    // Under the lock: drops the entry from the retired tables still running.
    void forget(const std::shared_ptr<Entry>& entry) noexcept {
        retiring_.erase(std::remove(retiring_.begin(), retiring_.end(), entry), retiring_.end());
    }
    // Adds to a list; out of memory, the entry is left to the running call that holds it.
    static void keep(std::vector<std::shared_ptr<Entry>>& list, std::shared_ptr<Entry> entry) noexcept {
        try {
            list.push_back(std::move(entry));
        } catch (...) {
        }
    }
    // Outside every lock. A thread ended inside the release function ends the process here (the calls
    // that lead to it are all noexcept): a release function has no reason to end its thread.
    static void release(const Table& table) {
        if (table.release_context == nullptr) return;
        const CallbackMark mark;
        callOutUnmarked([&] { table.release_context(table.context); });
    }

    std::shared_ptr<Entry> current_;
    std::vector<std::shared_ptr<Entry>> retiring_;
};

// Converts the optional error of a completion into the record the C callback borrows; the record is live
// (copyable) while this object exists, and a release of it by the callback does nothing. get() is NULL
// when there was no error.
class BorrowedError {
  public:
    explicit BorrowedError(const std::optional<Prelix10Error>& error) noexcept;
    ~BorrowedError();
    BorrowedError(const BorrowedError&) = delete;
    BorrowedError& operator=(const BorrowedError&) = delete;
    const prelix10_error* get() const noexcept;

  private:
    std::unique_ptr<ErrorRecord> record_;
    prelix10_error fallback_{};
};

// The output a caller must give; NULL is an argument error naming it.
template <typename T>
T& required(T* out, const char* name) {
    if (out == nullptr) throw argumentError(std::string("Invalid argument: ") + name + " is NULL.");
    return *out;
}

// The text a caller must give; NULL is an argument error naming it.
std::string textFrom(const char* text, const char* name);

// A number the caller gives, as it is when it is finite and within low..high; otherwise an argument error
// naming it (a NaN or an infinity would otherwise pass into a command as nothing at all).
double numberWithin(double value, double low, double high, const char* name);
// A whole number the caller gives, as it is when within low..high; otherwise an argument error naming it.
std::int64_t integerWithin(std::int64_t value, std::int64_t low, std::int64_t high, const char* name);

// An owned copy of a text for the caller; running out of memory is a failure, not a NULL answer.
char* ownedText(std::string_view text);

// A native completion that calls the application's, when it gave one, with the error borrowed.
std::function<void(std::optional<Prelix10Error>)> errorCompletion(prelix10_completion completion,
                                                                  void* context);

}  // namespace Prelix10::CApi
