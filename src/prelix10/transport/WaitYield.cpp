#include "prelix10/transport/WaitYield.hpp"

#include "prelix10/core/Log.hpp"

namespace Prelix10 {

namespace {

thread_local const std::atomic<int>* waitingOnThisThread = nullptr;

}  // namespace

WaitYielded::WaitYielded()
    : Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut) {}

WaitYield::Scope::Scope(const std::atomic<int>& waitingOperations) : outer_(waitingOnThisThread) {
    waitingOnThisThread = &waitingOperations;
}

WaitYield::Scope::~Scope() {
    waitingOnThisThread = outer_;
}

bool WaitYield::requested() {
    return waitingOnThisThread && waitingOnThisThread->load() > 0;
}

void WaitYield::raiseIfRequested(const Log& log) {
    if (!requested()) return;
    log.writeIfLogging("Gives way to a waiting operation");
    throw WaitYielded();
}

}  // namespace Prelix10
