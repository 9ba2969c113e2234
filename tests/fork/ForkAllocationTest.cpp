// What the library's fork handlers do in a child: until it execs, a child of a threaded process may only make
// async-signal-safe calls, so no child side of a fork handler may allocate or free (another thread of the
// parent may have held the allocator's lock at the fork). This binary counts the allocations of a child from
// its first fork handler, registered before any of the library's (child handlers run in the order they were
// registered), to the point where it would exec. It replaces the global operator new and delete, and, in a
// build without sanitizers (whose runtimes own malloc), malloc and free as well; a thread-exit destructor
// registered in the child (which allocates its record) counts as an allocation in every build.
//
// The same operator new fails on a thread while that thread refuses allocations: a fork handler of the
// application's own makes it so for the prepare step of a fork.
//
// Under a sanitizer, whose allocator leaves a lock held in the child when another thread of the parent was
// inside it at the fork, a child that asks for it (ChildMemory.hpp) takes the memory of its operator new
// (and, under the address sanitizer, of malloc) from an area of its own, without a lock, and its operator
// delete frees nothing: such a child uses the library as an application's child would (where the C library's
// allocator is made consistent across fork), and never hangs in the sanitizer.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "ChildMemory.hpp"
#include "FreshProcess.hpp"
#include "prelix10/capi/prelix10.h"
#include "prelix10/core/Timer.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/LoopbackLan.hpp"
#include "support/VirtualPrinterFleet.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

#define PRELIX10_TEST_HAS_ASAN 0
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef PRELIX10_TEST_HAS_ASAN
#define PRELIX10_TEST_HAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PRELIX10_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PRELIX10_TEST_SANITIZED 1
#endif
#endif

namespace {

// Set only in a child, by its first fork handler: the parent's threads never count.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};

void noteAllocation() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
void noteRelease(const void* pointer) {
    if (pointer != nullptr && counting.load(std::memory_order_relaxed))
        releases.fetch_add(1, std::memory_order_relaxed);
}

#ifdef PRELIX10_TEST_SANITIZED
extern "C" void __lsan_register_root_region(const void* begin, std::size_t size) __attribute__((weak));

// A child's memory: reserved on its first allocation, handed out from the front, never given back.
constexpr std::size_t kChildArenaSize = std::size_t{1} << 30;
std::atomic<bool> inChild{false};
// The same, for the C allocation functions, which may run before the sanitizer's runtime is ready.
bool childTakesMemoryWithoutLocks = false;
std::atomic<char*> childArena{nullptr};
std::atomic<std::size_t> childArenaUsed{0};

char* childArenaBase() {
    char* base = childArena.load();
    if (base != nullptr) return base;
    void* mapped = ::mmap(nullptr, kChildArenaSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* expected = nullptr;
    if (!childArena.compare_exchange_strong(expected, static_cast<char*>(mapped))) {
        ::munmap(mapped, kChildArenaSize);
        return expected;
    }
    // The leak check at the child's exit reads the area for pointers to what the parent allocated.
    if (__lsan_register_root_region != nullptr) __lsan_register_root_region(mapped, kChildArenaSize);
    return static_cast<char*>(mapped);
}

// Each block's size stands in the word before it. None when the area is spent.
void* allocateInChildOrNone(std::size_t size, std::size_t align) noexcept {
    char* base = childArenaBase();
    if (base == nullptr || size > kChildArenaSize) return nullptr;
    align = std::max<std::size_t>(align, alignof(std::max_align_t));
    std::size_t used = childArenaUsed.load();
    std::size_t start;
    std::size_t end;
    do {
        start = (used + sizeof(std::size_t) + align - 1) / align * align;
        end = start + std::max<std::size_t>(size, 1);
        if (end > kChildArenaSize) return nullptr;
    } while (!childArenaUsed.compare_exchange_weak(used, end));
    *reinterpret_cast<std::size_t*>(base + start - sizeof(std::size_t)) = size;
    return base + start;
}

void* allocateInChild(std::size_t size, std::size_t align) {
    if (void* pointer = allocateInChildOrNone(size, align)) return pointer;
    throw std::bad_alloc();
}

[[maybe_unused]] bool inChildArena(const void* pointer) {
    const char* base = childArena.load();
    const auto* at = static_cast<const char*>(pointer);
    return base != nullptr && at >= base && at < base + kChildArenaSize;
}

[[maybe_unused]] std::size_t childBlockSize(const void* pointer) {
    return *reinterpret_cast<const std::size_t*>(static_cast<const char*>(pointer) - sizeof(std::size_t));
}
#endif

void startCountingInChild() {
    counting.store(true);
}

}  // namespace

namespace Prelix10::Testing {

void takeMemoryWithoutLocksInThisChild() noexcept {
#ifdef PRELIX10_TEST_SANITIZED
    // The parent's area, if it was itself such a child, stays where it is; this child's begins afresh.
    childArena.store(nullptr);
    childArenaUsed.store(0);
    inChild.store(true);
    __atomic_store_n(&childTakesMemoryWithoutLocks, true, __ATOMIC_RELAXED);
#endif
}

}  // namespace Prelix10::Testing

namespace {

// Runs before any initializer of a library (the executable's pre-initialisers come first), so that this fork
// handler is the process's first.
void registerFirstForkHandler() {
    ::pthread_atfork(nullptr, nullptr, startCountingInChild);
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const registerAtLoad)() = registerFirstForkHandler;

// Set by the test's own prepare handler on the forking thread, cleared by its parent and child handlers.
thread_local bool refusing = false;
// The allocations refused so far (each the forking thread's, while its fork's prepare steps ran).
std::atomic<int> refusedAllocations{0};

void* allocate(std::size_t size) {
    if (refusing) {
        refusedAllocations.fetch_add(1);
        throw std::bad_alloc();
    }
    noteAllocation();
#ifdef PRELIX10_TEST_SANITIZED
    if (inChild.load(std::memory_order_relaxed)) return allocateInChild(size, alignof(std::max_align_t));
#endif
    if (void* pointer = std::malloc(size == 0 ? 1 : size)) return pointer;
    throw std::bad_alloc();
}
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (refusing) {
        refusedAllocations.fetch_add(1);
        throw std::bad_alloc();
    }
    noteAllocation();
    const auto align = static_cast<std::size_t>(alignment);
#ifdef PRELIX10_TEST_SANITIZED
    if (inChild.load(std::memory_order_relaxed)) return allocateInChild(size, align);
#endif
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* pointer = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return pointer;
    throw std::bad_alloc();
}
void release(void* pointer) noexcept {
    noteRelease(pointer);
#ifdef PRELIX10_TEST_SANITIZED
    // Nothing a child frees goes back: its own memory is the area's, and its parent's is left as it is.
    if (inChild.load(std::memory_order_relaxed)) return;
#endif
    std::free(pointer);
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void operator delete(void* pointer) noexcept {
    release(pointer);
}
void operator delete[](void* pointer) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    release(pointer);
}

// What registers the destructor of a thread_local object for the thread's exit (it allocates a record for
// it): counted, then handed on to the C library's.
extern "C" int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dsoSymbol) noexcept {
    noteAllocation();
    using Next = int (*)(void (*)(void*), void*, void*);
    static const auto next = reinterpret_cast<Next>(::dlsym(RTLD_NEXT, "__cxa_thread_atexit_impl"));
    return next != nullptr ? next(destructor, object, dsoSymbol) : -1;
}

#if defined(PRELIX10_TEST_SANITIZED) && (defined(__SANITIZE_ADDRESS__) || PRELIX10_TEST_HAS_ASAN)
// The address sanitizer's own entry points, which the definitions below forward to outside a child that asked
// for memory without locks (the C library's callers too: ICU, the demangler). Not counted.
extern "C" {
void* __interceptor_malloc(std::size_t size);
void* __interceptor_calloc(std::size_t count, std::size_t size);
void* __interceptor_realloc(void* pointer, std::size_t size);
void* __interceptor_memalign(std::size_t alignment, std::size_t size);
void* __interceptor_aligned_alloc(std::size_t alignment, std::size_t size);
int __interceptor_posix_memalign(void** result, std::size_t alignment, std::size_t size);
void* __interceptor_valloc(std::size_t size);
void* __interceptor_pvalloc(std::size_t size);
std::size_t __interceptor_malloc_usable_size(void* pointer);
void __interceptor_free(void* pointer);
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);

namespace {
// Read before the sanitizer's runtime is ready (the dynamic loader allocates first): not instrumented.
#define PRELIX10_NOT_INSTRUMENTED __attribute__((no_sanitize("address")))
PRELIX10_NOT_INSTRUMENTED bool lockless() {
    return __atomic_load_n(&childTakesMemoryWithoutLocks, __ATOMIC_RELAXED);
}
}  // namespace

PRELIX10_NOT_INSTRUMENTED void* malloc(std::size_t size) noexcept {
    if (lockless()) return allocateInChildOrNone(size, 16);
    return __interceptor_malloc(size);
}
PRELIX10_NOT_INSTRUMENTED void* calloc(std::size_t count, std::size_t size) noexcept {
    if (lockless()) {
        if (size != 0 && count > SIZE_MAX / size) return nullptr;
        void* pointer = allocateInChildOrNone(count * size, 16);
        if (pointer != nullptr) std::memset(pointer, 0, count * size);
        return pointer;
    }
    return __interceptor_calloc(count, size);
}
PRELIX10_NOT_INSTRUMENTED void* realloc(void* pointer, std::size_t size) noexcept {
    if (lockless()) {
        void* moved = allocateInChildOrNone(size, 16);
        if (moved != nullptr && pointer != nullptr) {
            const std::size_t had =
                inChildArena(pointer) ? childBlockSize(pointer) : __sanitizer_get_allocated_size(pointer);
            std::memcpy(moved, pointer, std::min(had, size));
        }
        return moved;
    }
    return __interceptor_realloc(pointer, size);
}
PRELIX10_NOT_INSTRUMENTED void* memalign(std::size_t alignment, std::size_t size) noexcept {
    if (lockless()) return allocateInChildOrNone(size, alignment);
    return __interceptor_memalign(alignment, size);
}
PRELIX10_NOT_INSTRUMENTED void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    if (lockless()) return allocateInChildOrNone(size, alignment);
    return __interceptor_aligned_alloc(alignment, size);
}
PRELIX10_NOT_INSTRUMENTED int posix_memalign(void** result, std::size_t alignment,
                                             std::size_t size) noexcept {
    if (lockless()) {
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
        void* pointer = allocateInChildOrNone(size, alignment);
        if (pointer == nullptr) return ENOMEM;
        *result = pointer;
        return 0;
    }
    return __interceptor_posix_memalign(result, alignment, size);
}
PRELIX10_NOT_INSTRUMENTED void* valloc(std::size_t size) noexcept {
    if (lockless()) return allocateInChildOrNone(size, 4096);
    return __interceptor_valloc(size);
}
PRELIX10_NOT_INSTRUMENTED void* pvalloc(std::size_t size) noexcept {
    if (lockless()) return allocateInChildOrNone((size + 4095) / 4096 * 4096, 4096);
    return __interceptor_pvalloc(size);
}
PRELIX10_NOT_INSTRUMENTED std::size_t malloc_usable_size(void* pointer) noexcept {
    if (lockless() && pointer != nullptr && inChildArena(pointer)) return childBlockSize(pointer);
    return __interceptor_malloc_usable_size(pointer);
}
PRELIX10_NOT_INSTRUMENTED void free(void* pointer) noexcept {
    if (lockless()) return;
    __interceptor_free(pointer);
}
}
#endif

#ifndef PRELIX10_TEST_SANITIZED
// glibc's own entry points, which the definitions below forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) noexcept {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) noexcept {
    noteAllocation();
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *result = pointer;
    return 0;
}
void free(void* pointer) noexcept {
    noteRelease(pointer);
    __libc_free(pointer);
}
}
#endif

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// One completion, waited for with a bound.
struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::optional<Prelix10Error> error;

    OrvoPrinter::Completion completion(const std::shared_ptr<Outcome>& self) {
        return [self](std::optional<Prelix10Error> failure) {
            std::lock_guard lock(self->mutex);
            self->error = std::move(failure);
            self->ended = true;
            self->changed.notify_all();
        };
    }
    bool succeeded(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [&] { return ended; }) && !error;
    }
};

// A fork whose child reports what it allocated and freed from its first fork handler to where it would exec.
struct ChildCount {
    bool forked = false;
    long allocated = -1;
    long freed = -1;
};

ChildCount forkAndCount() {
    ChildCount result;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return result;
    const pid_t child = ::fork();
    if (child == 0) {
        const long counted[2] = {allocations.load(), releases.load()};
        (void)::write(channel[1], counted, sizeof counted);
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return result;
    }
    result.forked = true;
    long counted[2] = {-1, -1};
    std::size_t got = 0;
    while (got < sizeof counted) {
        const ssize_t read = ::read(channel[0], reinterpret_cast<char*>(counted) + got, sizeof counted - got);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got == sizeof counted) {
        result.allocated = counted[0];
        result.freed = counted[1];
    }
    return result;
}

}  // namespace

// With printers open, one printing, an open waiting for a printer that is not there, and pool and serial
// queue work under way, the child of each fork allocates and frees nothing before it would exec. (The
// queues', the timer's and the thread reserve's child handlers put what the child inherited into new list
// nodes, the reactor's made a new condition variable, and the C interface's another.)
TEST(ForkAllocationTest, TheChildOfAForkAllocatesAndFreesNothingBeforeItExecs) {
    VirtualPrinterFleet printers(2, 0x6A);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printers";
    LoopbackLan lan(printers.servers.front()->dataPort(), printers.servers.front()->statusPort(),
                    printers.responder->port());
    std::vector<std::shared_ptr<OrvoPrinter>> open;
    for (int i = 0; i < 2; ++i) {
        auto printer = OrvoPrinter::create(
            OrvoConnectionSettings(InterfaceType::lan, "127.0.0." + std::to_string(2 + i), false));
        printer->setOpenTimeout(10000);
        auto opened = std::make_shared<Outcome>();
        printer->open(opened->completion(opened));
        ASSERT_TRUE(opened->succeeded(20s)) << "printer " << i << " did not open";
        open.push_back(printer);
    }
    // Nothing answers on 127.0.1.1: its open waits for the printer through every fork below.
    auto absent = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.1.1", false));
    absent->setOpenTimeout(30000);
    auto waiting = std::make_shared<Outcome>();
    absent->open(waiting->completion(waiting));

    // Pool work running and serial queue work queued behind a running item.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto queue = std::make_shared<SerialQueue>("Prelix10.ForkAllocationTest");
    queue->async([gate] {
        while (!gate->load()) std::this_thread::sleep_for(1ms);
    });
    queue->async([] {});
    GlobalQueue::async([gate] {
        while (!gate->load()) std::this_thread::sleep_for(1ms);
    });
    const auto pending = Timer::schedule(Timer::Clock::now() + 60s, [] {});

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("fork " + std::to_string(round));
        const std::string job = "fork job " + std::to_string(round) + "\n";
        auto printed = std::make_shared<Outcome>();
        open.front()->print(ByteBlock(job.begin(), job.end()), printed->completion(printed));
        const auto counted = forkAndCount();
        ASSERT_TRUE(counted.forked) << "cannot fork";
        EXPECT_EQ(counted.allocated, 0);
        EXPECT_EQ(counted.freed, 0);
        EXPECT_TRUE(printed->succeeded(20s));
    }
#ifdef PRELIX10_TEST_SANITIZED
    std::printf("counted operator new and delete only: the sanitizer's runtime owns malloc\n");
#endif

    Timer::cancel(pending);
    gate->store(true);
    {
        std::lock_guard lock(waiting->mutex);
        EXPECT_FALSE(waiting->ended) << "the absent printer's open ended before the forks were done";
    }
    absent->close().get();
    for (auto& printer : open) printer->close().get();
}

namespace {

struct CReport {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    bool failed = false;

    static void onEnd(void* context, const prelix10_error* error) {
        auto* report = static_cast<CReport*>(context);
        std::lock_guard lock(report->mutex);
        report->ended = true;
        report->failed = error != nullptr;
        report->changed.notify_all();
    }
    bool wait(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [&] { return ended; });
    }
};

}  // namespace

// The C interface's child step moves the forking thread's mark into the child. A thread that never used the C
// interface has none, and finding that out must not make one: the mark's slot has a destructor, and its first
// use registers it for the thread's exit, which allocates.
TEST(ForkAllocationTest, AForkToExecFromAThreadThatNeverUsedTheCInterfaceAllocatesNothing) {
    VirtualPrinterFleet printers(1, 0x6B);
    ASSERT_TRUE(printers.responder) << "cannot start the virtual printer";
    LoopbackLan lan(printers.servers.front()->dataPort(), printers.servers.front()->statusPort(),
                    printers.responder->port());
    prelix10_printer* open = nullptr;
    ASSERT_EQ(prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.2", 0, &open, nullptr), PRELIX10_OK);
    prelix10_printer_set_timeout(open, PRELIX10_TIMEOUT_OPEN, 10000, nullptr);
    CReport opened;
    ASSERT_EQ(prelix10_printer_open(open, CReport::onEnd, &opened, nullptr), PRELIX10_OK);
    ASSERT_TRUE(opened.wait(20s) && !opened.failed) << "the printer did not open";
    // Nothing answers on 127.0.1.2: its open waits through the fork.
    prelix10_printer* absent = nullptr;
    ASSERT_EQ(prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.1.2", 0, &absent, nullptr), PRELIX10_OK);
    prelix10_printer_set_timeout(absent, PRELIX10_TIMEOUT_OPEN, 30000, nullptr);
    CReport waiting;
    ASSERT_EQ(prelix10_printer_open(absent, CReport::onEnd, &waiting, nullptr), PRELIX10_OK);

    ChildCount counted;
    std::thread([&] { counted = forkAndCount(); }).join();
    ASSERT_TRUE(counted.forked) << "cannot fork";
    EXPECT_EQ(counted.allocated, 0);
    EXPECT_EQ(counted.freed, 0);

    CReport closed;
    prelix10_printer_close(
        open, [](void* context) { CReport::onEnd(context, nullptr); }, &closed, nullptr);
    EXPECT_TRUE(closed.wait(20s));
    prelix10_printer_release(absent);  // its open ends now
    EXPECT_TRUE(waiting.wait(20s));
    prelix10_printer_release(open);
}

namespace {

// The application's own fork handler, registered after the library's (so its prepare step runs first): while
// armed, the forking thread's allocations fail from there until the fork returns.
std::atomic<bool> refuseAtFork{false};
std::atomic<bool> refusedAtFork{false};
void refuseOnForkingThread() {
    if (!refuseAtFork.load()) return;
    refusing = true;
    refusedAtFork.store(true);
}
void allowOnForkingThread() {
    refusing = false;
}

// Opens a printer that is not there; true when its open reported (an error) within the bound.
bool openReports(const char* address) {
    auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, address, false));
    printer->setOpenTimeout(300);
    auto outcome = std::make_shared<Outcome>();
    printer->open(outcome->completion(outcome));
    std::unique_lock lock(outcome->mutex);
    return outcome->changed.wait_for(lock, 30s, [&] { return outcome->ended; }) && outcome->error.has_value();
}

}  // namespace

// The process's first fork, whose prepare step finds no memory: the library's prepare steps make nothing the
// first time (the model table, the log's lock), so neither side stops, and the child opens a printer of its
// own. Run in a fresh copy of this binary, whose first fork it is.
TEST(ForkAllocationTest, AFirstForkWhosePrepareStepFindsNoMemoryLeavesParentAndChildRunning) {
    const std::string name =
        "ForkAllocationTest.AFirstForkWhosePrepareStepFindsNoMemoryLeavesParentAndChildRunning";
    if (!runningScenario(name)) {
        const auto failure = runScenarioInFreshProcess(name, 120s);
        EXPECT_EQ(failure, "") << "the process that forked " << failure;
        return;
    }
    // Nothing answers on the ports below: every open ends with "not found" at its timeout.
    LoopbackLan lan(9, 9, 9);
    ::pthread_atfork(refuseOnForkingThread, allowOnForkingThread, allowOnForkingThread);
    refuseAtFork.store(true);
    const pid_t child = ::fork();
    if (child == 0) {
        refuseAtFork.store(false);
        // The parent had no other thread: the child ends as a program does, with its exit handlers (which let
        // go of the library's threads that ended).
        std::exit(openReports("127.1.0.1") ? 0 : 1);
    }
    refuseAtFork.store(false);
    ASSERT_GT(child, 0) << "cannot fork";
    // The library's prepare steps ran after the refusal began, and one of them (the room made for what the
    // child keeps) was refused memory: the fork this test is about took place.
    EXPECT_TRUE(refusedAtFork.load()) << "the fork ran no prepare step of the application's";
    EXPECT_GT(refusedAllocations.load(), 0) << "no prepare step of the library was refused memory";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's open did not report";
    EXPECT_TRUE(openReports("127.1.0.2")) << "the parent's open did not report";
}
