/*
 * Implements the token's delayed automatic cancellation and Cancelable's one-run-at-a-time start.
 * Arming and disarming bump a generation counter under the token's mutex, and a timer action fires
 * only if its own arming is still current. startOperation serializes starts, waits for a cancelled
 * predecessor, resets the flag and arms the time limit. Only then does it mark the object
 * operating and run the subclass, whose completion clears the shared operating flag.
 */
#include "prelix10/core/Cancellation.hpp"

#include <algorithm>
#include <thread>

#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/core/Timer.hpp"

namespace Prelix10 {

CancellationToken::~CancellationToken() {
    // Bumping the generation here turns an action already queued on the timer into a no-op.
    cancelPendingWorkItem();
}

void CancellationToken::cancel(std::int64_t afterMilliseconds) {
    std::optional<Timer::Id> replaced;
    {
        std::lock_guard guard(shared_->mutex);
        // The new generation and timer are stored only after scheduling succeeds, so a throw from
        // Timer::schedule leaves the old arming in place.
        const auto generation = shared_->generation + 1;
        // Runs on the timer thread; it waits for this lock, so it sees the arming complete.
        const auto id = Timer::schedule(Deadline::after(afterMilliseconds),
                                        [weak = std::weak_ptr<Shared>(shared_), generation] {
                                            const auto shared = weak.lock();
                                            if (!shared) return;
                                            std::lock_guard lock(shared->mutex);
                                            // A disarm or a newer arming has changed the
                                            // generation, so this stale action leaves the flag
                                            // alone.
                                            if (!shared->armed || shared->generation != generation) return;
                                            shared->armed = false;
                                            shared->timer.reset();
                                            shared->isCancelled.store(true);
                                        });
        replaced = shared_->timer;
        shared_->generation = generation;
        shared_->armed = true;
        shared_->timer = id;
    }
    // The replaced timer is cancelled after the lock is released; if its action still runs, the
    // generation check above stops it.
    if (replaced) Timer::cancel(*replaced);
}

void CancellationToken::cancelPendingWorkItem() {
    std::optional<Timer::Id> pending;
    {
        std::lock_guard guard(shared_->mutex);
        ++shared_->generation;
        shared_->armed = false;
        pending = shared_->timer;
        shared_->timer.reset();
    }
    if (pending) Timer::cancel(*pending);
}

bool CancellationToken::hasPendingWorkItem() const {
    std::lock_guard guard(shared_->mutex);
    return shared_->armed;
}

void Cancelable::startOperation() {
    std::lock_guard guard(lock_);
    Log log(this, "startOperation()", __LINE__);
    auto* protocol = dynamic_cast<CancelableProtocol*>(this);
    if (!protocol) raiseUnexpectedState(log, 47);
    // A cancelled run that is still winding down is waited for here, while a run that was not
    // cancelled makes the check below fail.
    joinCancellation(startJoinTimeout_.load());
    if (isOperating_->load()) {
        raiseError(log,
                   Prelix10Error(Prelix10ErrorKind::invalidOperation, Prelix10ErrorMessage::alreadyStarted));
    }
    protocol->operationWillStart();
    // Operating only once the run's time limit is armed: arming needs the timer's thread, and a start that
    // fails for want of one leaves the object as it was, ready for the next start.
    const bool wasCancelled = cancellationToken_->isCancelled();
    cancellationToken_->cancelPendingWorkItem();
    cancellationToken_->setIsCancelled(false);
    if (const auto time = cancelTime_.load(); time >= 0) {
        try {
            cancellationToken_->cancel(time);
        } catch (...) {
            // The flag gets back its value from before the reset, so a failed start changes
            // nothing visible.
            cancellationToken_->setIsCancelled(wasCancelled);
            throw;
        }
    }
    isOperating_->store(true);
    // Only a weak reference goes into the completion, so a completion that runs after this object
    // is gone does nothing.
    std::weak_ptr<std::atomic<bool>> operating = isOperating_;
    try {
        protocol->runOperation([operating] {
            if (auto flag = operating.lock()) flag->store(false);
        });
    } catch (...) {
        // A run that could not be started is no run, and its time limit goes with it.
        isOperating_->store(false);
        cancellationToken_->cancelPendingWorkItem();
        throw;
    }
}

void Cancelable::joinCancellation(int timeoutMilliseconds) {
    Stopwatch stopwatch;
    stopwatch.start();
    if (!isOperating_->load()) return;
    for (;;) {
        // A clear flag ends the wait; if a run still operates, startOperation then raises "Already
        // started."
        if (!cancellationToken_->isCancelled()) return;
        if (static_cast<std::int64_t>(stopwatch.elapsedMilliseconds()) >= timeoutMilliseconds) {
            Log log(this, "joinCancellation(timeout:)", __LINE__);
            raiseError(log, Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!isOperating_->load()) return;
    }
}

}  // namespace Prelix10
