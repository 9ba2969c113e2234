/*
 * Keeps one table of prepare, parent and child steps per rank, and one pthread_atfork registration
 * that runs them all. prepareAll walks the ranks first to last; parentAll and childAll walk them
 * last to first, so each part lets go of its locks in the reverse of the order they were taken.
 * install publishes a rank's steps with release stores, and each run loads them with acquire, so a
 * step seen by fork comes with what it needs. takeEveryLockForTesting repeats prepare then parent
 * without a fork, with a flag set that ForkLeftovers::reserve reads.
 */
#include "prelix10/core/ForkHandlers.hpp"

#include <pthread.h>

#include <atomic>

namespace Prelix10::ForkHandlers {

namespace {

struct Steps {
    std::atomic<Step> prepare{nullptr};
    std::atomic<Step> parent{nullptr};
    std::atomic<Step> child{nullptr};
};

// Constant-initialised: set at load, read by fork at any time after.
constinit Steps steps[kRanks];
// exchange lets exactly one caller register, whether the load-time initialiser or an install that
// runs first.
constinit std::atomic<bool> registered{false};
constinit std::atomic<std::uint64_t> forkGeneration{0};

void prepareAll() {
    for (std::size_t rank = 0; rank < kRanks; ++rank)
        if (const Step step = steps[rank].prepare.load(std::memory_order_acquire)) step();
}

void parentAll() {
    // The test decrements after comparing, so the loop visits kRanks - 1 down to 0 and stops
    // without the unsigned index wrapping.
    for (std::size_t rank = kRanks; rank-- > 0;)
        if (const Step step = steps[rank].parent.load(std::memory_order_acquire)) step();
}

void childAll() {
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
    for (std::size_t rank = kRanks; rank-- > 0;)
        if (const Step step = steps[rank].child.load(std::memory_order_acquire)) step();
}

void registerOnce() noexcept {
    if (!registered.exchange(true)) ::pthread_atfork(prepareAll, parentAll, childAll);
}

// At load, before the application registers handlers of its own (which then run their prepare steps before
// the library's, and their parent and child steps after).
[[maybe_unused]] const bool kRegistered = (registerOnce(), true);

}  // namespace

std::uint64_t generation() noexcept {
    return forkGeneration.load(std::memory_order_relaxed);
}

void install(ForkRank rank, Step prepare, Step parent, Step child) noexcept {
    auto& slot = steps[static_cast<std::size_t>(rank)];
    slot.prepare.store(prepare, std::memory_order_release);
    slot.parent.store(parent, std::memory_order_release);
    slot.child.store(child, std::memory_order_release);
    registerOnce();
}

namespace {
constinit std::atomic<bool> checking{false};
}  // namespace

bool checkingLocks() noexcept {
    return checking.load(std::memory_order_relaxed);
}

void takeEveryLockForTesting(volatile int* reached) noexcept {
    // Set before any prepare step runs, so that ForkLeftovers::reserve skips its allocation for
    // this pass.
    checking.store(true);
    for (std::size_t rank = 0; rank < kRanks; ++rank) {
        if (reached != nullptr) *reached = static_cast<int>(rank);
        if (const Step step = steps[rank].prepare.load(std::memory_order_acquire)) step();
    }
    if (reached != nullptr) *reached = static_cast<int>(kRanks);
    parentAll();
    checking.store(false);
}

}  // namespace Prelix10::ForkHandlers
