#include "prelix10/transport/WaitYield.hpp"

#include "prelix10/core/Log.hpp"

namespace Prelix10 {

namespace {

thread_local const WaitYield::Scope* scopeOfThisThread = nullptr;

}  // namespace

WaitYielded::WaitYielded()
    : Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut) {}

WaitYield::Scope::Scope(const std::atomic<int>& waitingOperations)
    : waiting_(waitingOperations),
      yieldsFrom_(std::chrono::steady_clock::now() + kGrace),
      outer_(scopeOfThisThread) {
    scopeOfThisThread = this;
}

WaitYield::Scope::~Scope() {
    scopeOfThisThread = outer_;
}

bool WaitYield::requested() {
    const Scope* scope = scopeOfThisThread;
    return scope && scope->waiting_.load() > 0 && std::chrono::steady_clock::now() >= scope->yieldsFrom_;
}

void WaitYield::raiseIfRequested(const Log& log) {
    if (!requested()) return;
    log.writeIfLogging("Gives way to a waiting operation");
    throw WaitYielded();
}

void WaitYield::raiseIfRequested(const Log& log, const Prelix10Error& met) {
    if (!requested()) return;
    log.writeIfLogging("Gives way to a waiting operation");
    throw WaitYielded(met);
}

}  // namespace Prelix10
