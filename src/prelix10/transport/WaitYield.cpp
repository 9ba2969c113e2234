/*
 * Keeps the innermost live Scope of each thread in a thread-local pointer, and each Scope
 * remembers the one it shadowed, so scopes on one thread must end in the reverse order they began.
 * requested() reads only that innermost scope: its watched count and its deadline. giveWay throws
 * WaitYielded. When the scope was carried from another thread, giveWay also sets an atomic flag on
 * the origin scope, and raiseIfGaveWay on the origin thread turns that flag into its own
 * WaitYielded once.
 */
#include "prelix10/transport/WaitYield.hpp"

#include "prelix10/core/Log.hpp"

namespace Prelix10 {

namespace {

// Null when no Scope lives on this thread, so every query below then answers "no yield".
thread_local const WaitYield::Scope* scopeOfThisThread = nullptr;

}  // namespace

WaitYielded::WaitYielded()
    : Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut) {}

// The deadline is fixed at construction: a scope built at time t can yield from t + 200 ms on. It
// is its own origin.
WaitYield::Scope::Scope(const std::atomic<int>& waitingOperations)
    : waiting_(&waitingOperations),
      yieldsFrom_(std::chrono::steady_clock::now() + kGrace),
      origin_(this),
      outer_(scopeOfThisThread) {
    scopeOfThisThread = this;
}

// Without a carried value, waiting_ is null. That keeps requested() false for this thread even
// when an outer scope would yield, because the outer scope is shadowed.
WaitYield::Scope::Scope(const std::optional<Carried>& carried)
    : waiting_(carried ? carried->waiting : nullptr),
      yieldsFrom_(carried ? carried->yieldsFrom : std::chrono::steady_clock::time_point{}),
      origin_(carried ? carried->origin : this),
      outer_(scopeOfThisThread) {
    scopeOfThisThread = this;
}

WaitYield::Scope::~Scope() {
    // This restores the shadowed scope, which is correct only while destruction runs in reverse
    // order of construction.
    scopeOfThisThread = outer_;
}

bool WaitYield::requested() {
    const Scope* scope = scopeOfThisThread;
    // All four must hold: a scope exists, it watches a count, the count is above zero, and the
    // grace has passed.
    return scope && scope->waiting_ && scope->waiting_->load() > 0 &&
           std::chrono::steady_clock::now() >= scope->yieldsFrom_;
}

std::optional<WaitYield::Carried> WaitYield::carried() {
    const Scope* scope = scopeOfThisThread;
    // A scope that watches no count carries nothing. A worker started from it therefore never
    // yields either.
    if (!scope || !scope->waiting_) return std::nullopt;
    return Carried{scope->waiting_, scope->yieldsFrom_, scope->origin_};
}

void WaitYield::raiseIfRequested(const Log& log) {
    if (requested()) giveWay(log);
}

void WaitYield::giveWay(const Log& log) {
    // A wait made for the scope of another thread tells that scope, whose thread sees a plain error.
    const Scope* scope = scopeOfThisThread;
    // The origin lives on another thread, which only learns of the yield through this atomic flag.
    if (scope && scope->origin_ != scope) scope->origin_->gaveWay_.store(true);
    log.writeIfLogging("Gives way to a waiting operation");
    throw WaitYielded();
}

void WaitYield::raiseIfGaveWay(const Log& log) {
    const Scope* scope = scopeOfThisThread;
    // exchange(false) clears the flag as it reads it, so one yield on a worker is raised here at
    // most once.
    if (!scope || !scope->gaveWay_.exchange(false)) return;
    log.writeIfLogging("A wait made for this one gave way to a waiting operation");
    // This flag is cleared in the same step, so a later yield does not inherit it.
    if (scope->messageHandedOver_.exchange(false)) throw WaitYielded::afterMessageHandedOver();
    throw WaitYielded();
}

void WaitYield::noteMessageHandedOver() {
    const Scope* scope = scopeOfThisThread;
    if (scope && scope->origin_ != scope) scope->origin_->messageHandedOver_.store(true);
}

void WaitYield::raiseIfRequested(const Log& log, const Prelix10Error& met) {
    if (!requested()) return;
    const Scope* scope = scopeOfThisThread;
    if (scope && scope->origin_ != scope) scope->origin_->gaveWay_.store(true);
    log.writeIfLogging("Gives way to a waiting operation");
    // The WaitYielded is copied from the met error, so its kind and message are those of the
    // failed attempt.
    throw WaitYielded(met);
}

}  // namespace Prelix10
