/*
 * Marks threads that keep time with a thread-local flag, and hands stranded work from noteStranded
 * to runStranded through a process-wide flag and two registered hooks, a waker and a runner.
 */
#include "prelix10/core/TimeKeepingThread.hpp"

#include <atomic>

namespace Prelix10::TimeKeepingThread {

namespace {
thread_local bool keepsTime = false;
std::atomic<bool> stranded{false};
std::atomic<void (*)()> strandedRunner{nullptr};
std::atomic<void (*)()> strandedWaker{nullptr};
}  // namespace

// Only the outermost scope clears the flag on exit; nested ones leave it set.
Scope::Scope() : outer_(!keepsTime) {
    keepsTime = true;
}

Scope::~Scope() {
    if (outer_) keepsTime = false;
}

bool isCurrent() {
    return keepsTime;
}

void setStrandedRunner(void (*runner)()) noexcept {
    strandedRunner.store(runner);
}

void setStrandedWaker(void (*waker)()) noexcept {
    strandedWaker.store(waker);
}

void noteStranded() {
    stranded.store(true);
    if (auto* waker = strandedWaker.load()) waker();
}

bool hasStranded() noexcept {
    return stranded.load();
}

void runStranded() {
    if (!stranded.exchange(false)) return;
    if (auto* runner = strandedRunner.load()) runner();
}

}  // namespace Prelix10::TimeKeepingThread
