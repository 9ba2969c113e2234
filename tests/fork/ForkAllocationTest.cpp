// What the library's fork handlers do in a child: until it execs, a child of a threaded process may only make
// async-signal-safe calls, so no child side of a fork handler may allocate or free (another thread of the
// parent may have held the allocator's lock at the fork). This binary counts the allocations of a child from
// its first fork handler, registered before any of the library's (child handlers run in the order they were
// registered), to the point where it would exec. It replaces the global operator new and delete, and, in a
// build without sanitizers (whose runtimes own malloc), malloc and free as well.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "prelix10/core/Timer.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/LoopbackLan.hpp"
#include "support/VirtualPrinterFleet.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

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

void startCountingInChild() {
    counting.store(true);
}

// Runs before any initializer of a library (the executable's pre-initialisers come first), so that this fork
// handler is the process's first.
void registerFirstForkHandler() {
    ::pthread_atfork(nullptr, nullptr, startCountingInChild);
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const registerAtLoad)() = registerFirstForkHandler;

void* allocate(std::size_t size) {
    noteAllocation();
    if (void* pointer = std::malloc(size == 0 ? 1 : size)) return pointer;
    throw std::bad_alloc();
}
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    noteAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* pointer = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return pointer;
    throw std::bad_alloc();
}
void release(void* pointer) noexcept {
    noteRelease(pointer);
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
