#include "prelix10/printer/PollingMonitor.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/core/TimeKeepingThread.hpp"
#include "prelix10/model/PrinterSpec.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/PrinterPort.hpp"
#include "prelix10/transport/WaitYield.hpp"

namespace Prelix10 {

namespace {

thread_local const PollingMonitor* tlsRaising = nullptr;
std::atomic<int> loopsRunning{0};
std::atomic<std::uint64_t> passCount{0};

// In a forked child: the monitor whose event the forking thread was raising (its loop goes on here), if any.
std::atomic<const PollingMonitor*> forkedInsideEventOf{nullptr};

[[maybe_unused]] const bool kForkHandler =
    (ForkHandlers::install(ForkRank::monitorEvents, nullptr, nullptr,
                           []() noexcept { forkedInsideEventOf.store(tlsRaising); }),
     true);

Prelix10Error errorOfCurrentException() {
    try {
        throw;
    } catch (const Prelix10Error& error) {
        return error;
    } catch (...) {
        if (isForcedUnwind()) throw;
        return Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
    }
}

}  // namespace

PollingMonitor::PollingMonitor(std::weak_ptr<OrvoPrinter> printer, std::weak_ptr<PrinterPort> port)
    : printer_(std::move(printer)),
      createdIn_(::getpid()),
      port_(std::move(port)),
      answeredAt_(Timer::Clock::now()) {}

bool PollingMonitor::isInherited() const {
    return createdIn_ != ::getpid() && forkedInsideEventOf.load() != this;
}

const PollingMonitor* PollingMonitor::raisingOnThisThread() {
    return tlsRaising;
}
int PollingMonitor::runningLoops() {
    return loopsRunning.load();
}
std::uint64_t PollingMonitor::passesRun() {
    return passCount.load();
}

void PollingMonitor::startMonitoring() {
    try {
        startOperation();
    } catch (...) {
        if (isForcedUnwind()) throw;
        // raiseUnexpectedState writes the one "Error - " line itself.
        raiseUnexpectedState(Log(this, "startMonitoring()", 8), 8);
    }
}

void PollingMonitor::stopMonitoring() {
    const auto self = shared_from_this();  // a cancelled timer may release the last other reference
    if (isInherited()) {
        // Its loop does not run in this process: nothing to end or wait for.
        stopOperation();
        return;
    }
    std::function<void()> completion;
    {
        std::lock_guard guard(gate_);
        stopOperation();
        // A loop at rest or waiting on its timer ends here; a queued or running pass ends it itself.
        if (phase_ == Phase::waiting && timer_ && Timer::cancel(*timer_)) {
            timer_.reset();
            phase_ = Phase::resting;
        }
        if (phase_ == Phase::resting && connectionEnd_) {
            // The events of the connection end an operation saw are still to be raised: one more pass does.
            phase_ = Phase::pass;
            try {
                GlobalQueue::async([self] { self->step(); });
            } catch (const Prelix10Error&) {
                connectionEnd_.reset();
                phase_ = Phase::resting;
            }
        }
        if (phase_ == Phase::resting) {
            phase_ = Phase::ended;
            completion = std::move(completion_);
        }
    }
    if (completion) {
        completion();
        loopsRunning.fetch_sub(1);
    }
}

void PollingMonitor::delegatesChanged() {
    if (isInherited()) return;
    std::lock_guard guard(gate_);
    delegatesChanged_ = true;
    if (phase_ != Phase::resting || cancellationToken()->isCancelled()) return;
    // Polls never come faster than one per period, however often delegates change.
    armPass(std::max(Timer::Clock::now(), lastPassEnd_ + kPollInterval));
}

bool PollingMonitor::deferUntilEventEnds(std::function<void()>& completion,
                                         const PollingMonitor* requestedFromEventOf) {
    // An event the parent was raising at the fork never returns here.
    if (isInherited()) return false;
    std::lock_guard guard(gate_);
    if (phase_ == Phase::ended || requestedFromEventOf == this) return false;
    if (!raising_ && !connectionEnd_ && !raisingConnectionEnd_) return false;
    deferred_.push_back(std::move(completion));
    return true;
}

bool PollingMonitor::reportConnectionEnd(const Prelix10Error& error) {
    if (isInherited()) return false;
    std::lock_guard guard(gate_);
    if (failureReported_ || phase_ == Phase::ended || phase_ == Phase::idle) return false;
    failureReported_ = true;
    connectionEnd_ = error;
    return true;
}

bool PollingMonitor::shouldEnd() const {
    return cancellationToken()->isCancelled() || GlobalQueue::isShuttingDown();
}

void PollingMonitor::runOperation(std::function<void()> completion) {
    auto self = shared_from_this();
    {
        std::lock_guard guard(gate_);
        completion_ = std::move(completion);
        phase_ = Phase::pass;
    }
    loopsRunning.fetch_add(1);
    try {
        GlobalQueue::async([self] { self->step(); });
    } catch (...) {
        loopsRunning.fetch_sub(1);
        std::lock_guard guard(gate_);
        phase_ = Phase::ended;
        completion_ = nullptr;
        throw;
    }
}

void PollingMonitor::step() {
    const TimeKeepingThread::Scope keepsTime;
    bool goOn = true;
    try {
        if (!managersCreated_) {
            managersCreated_ = true;
            if (auto printer = printer_.lock()) {
                createDelegateManagers(*printer);
            } else {
                goOn = false;
            }
        }
        {
            std::lock_guard guard(gate_);
            delegatesChanged_ = false;
        }
        if (rested_) {
            // Back from a rest, in which nothing watched the printer: its silence counts from here.
            rested_ = false;
            answeredAt_ = Timer::Clock::now();
        }
        keepPolling_ = true;
        passCount.fetch_add(1);
        if (goOn) goOn = pass();
        std::optional<Prelix10Error> connectionEnd;
        {
            std::lock_guard guard(gate_);
            connectionEnd.swap(connectionEnd_);
            raisingConnectionEnd_ = connectionEnd.has_value();
        }
        if (connectionEnd) {
            // The operation that saw it has closed the printer: this is the monitor's last pass.
            goOn = false;
            raiseConnectionEnd(*connectionEnd);
        }
    } catch (...) {
        if (isForcedUnwind()) {
            // The thread ends inside a delegate's event: the loop ends as a stopped one does.
            std::function<void()> completion;
            {
                std::lock_guard guard(gate_);
                phase_ = Phase::ended;
                raisingConnectionEnd_ = false;
                completion = std::move(completion_);
            }
            if (completion) {
                completion();
                loopsRunning.fetch_sub(1);
            }
            throw;
        }
        // Nothing escapes the loop's thread.
        goOn = false;
    }
    std::function<void()> completion;
    std::vector<std::function<void()>> heldBack;
    {
        std::lock_guard guard(gate_);
        lastPassEnd_ = Timer::Clock::now();
        if (!goOn || shouldEnd()) {
            phase_ = Phase::ended;
        } else if (!keepPolling_ && !delegatesChanged_) {
            phase_ = Phase::resting;
            rested_ = true;
        } else if (!armPass(lastPassEnd_ + kPollInterval)) {
            phase_ = Phase::ended;
        }
        if (phase_ == Phase::ended) {
            completion = std::move(completion_);
            // A close held back by events that will now never be raised reports all the same.
            raisingConnectionEnd_ = false;
            heldBack.swap(deferred_);
        }
    }
    if (completion) {
        completion();
        loopsRunning.fetch_sub(1);
    }
    for (auto& close : heldBack) {
        try {
            close();
        } catch (...) {
            if (isForcedUnwind()) throw;
        }
    }
}

bool PollingMonitor::armPass(Timer::Clock::time_point at) {
    try {
        timer_ = Timer::schedule(at, [self = shared_from_this()] { self->timerFired(); });
    } catch (const Prelix10Error& error) {
        Log(this, "armPass(at:)", __LINE__).writeIfLogging("Error - " + error.description());
        return false;
    }
    phase_ = Phase::waiting;
    return true;
}

void PollingMonitor::timerFired() {
    std::lock_guard guard(gate_);
    if (phase_ != Phase::waiting) return;
    timer_.reset();
    phase_ = Phase::pass;
    try {
        GlobalQueue::async([self = shared_from_this()] { self->step(); });
    } catch (const Prelix10Error&) {
        // No thread to be had now: the pass is tried again a period later; a stop ends the wait.
        if (!armPass(Timer::Clock::now() + kPollInterval)) phase_ = Phase::resting;
    }
}

bool PollingMonitor::pass() {
    // The printer is held only for the pass: when the app lets it go meanwhile, it goes at the end of it.
    auto printer = printer_.lock();
    if (!printer || shouldEnd()) return false;
    PendingEvents events;
    std::optional<Prelix10Error> failure;
    {
        std::unique_lock lock(printer->lock_, std::try_to_lock);
        if (!lock.owns_lock()) {
            // With no delegate to serve, the poll would ask the printer nothing: the monitor rests, as it
            // does after such a poll, whether or not an operation held the printer when it came. (It went on
            // passing while operations ran back to back, and told their printer's silence of a poll's time
            // by closing it, though no poll would have asked it anything.)
            takeDelegates(printer->delegates());
            if (activeDelegateManagers().empty()) {
                keepPolling_ = false;
                return true;
            }
            // An operation runs: the pass is skipped, unless nothing was heard from the printer for a poll's
            // time, by the operations or the polls. That is told now, while they still wait on it (an
            // operation that saw the connection end has reported already).
            noteUnanswered(std::nullopt);
            if (!silentForAPoll()) return true;
            {
                std::lock_guard guard(gate_);
                if (failureReported_) return true;
                failureReported_ = true;
            }
            failure = *unansweredCause_;
        } else {
            // A close may have run between the check above and the lock; and a reopened printer has a new
            // monitor. In a forked child (forked inside this monitor's event), the connection is the
            // parent's.
            if (shouldEnd() || printer->monitor_.get() != this || !printer->isOpened() ||
                printer->inheritedFromParent_.load())
                return false;
            if (!printer->port_) return false;
            takeDelegates(printer->delegates());
            keepPolling_ = !activeDelegateManagers().empty();
            try {
                // An operation called meanwhile ends a poll that has run for the grace at its next step: a
                // printer that does not answer would otherwise keep it waiting for the whole poll, then its
                // own timeout.
                const WaitYield::Scope giveWay(printer->lock_.waitingOperations());
                poll(*printer->port_, pollBudget(), events);
                answeredAt_ = Timer::Clock::now();
                unanswered_ = false;
                unansweredCause_.reset();
            } catch (const WaitYielded& met) {
                // No failure of the printer by itself: the operation that takes it next sees its state for
                // itself. A printer silent for a poll's time while polls could not run is one, though, told
                // as a poll that timed out (or by what the last one met).
                noteUnanswered(Prelix10Error(met));
                if (silentForAPoll()) failure = *unansweredCause_;
            } catch (...) {
                if (isForcedUnwind()) throw;
                failure = errorOfCurrentException();
            }
            if (failure) {
                // Taken while the printer is held, so that an operation that sees the same end reports
                // nothing.
                std::lock_guard guard(gate_);
                failureReported_ = true;
            }
        }
    }
    raise(events, *printer);
    if (!failure) return true;
    PendingEvents errors;
    if (printerDelegateManager_) errors.push_back(printerDelegateManager_->errorEvent(*failure));
    if (drawerDelegateManager_) errors.push_back(drawerDelegateManager_->errorEvent(*failure));
    if (inputDeviceDelegateManager_) errors.push_back(inputDeviceDelegateManager_->errorEvent(*failure));
    if (displayDelegateManager_) errors.push_back(displayDelegateManager_->errorEvent(*failure));
    raise(errors, *printer);
    // The close may wait for an operation that runs (or waits) on the printer: a wait for other work.
    const BlockingWait waitForTheOperation;
    printer->closeFromMonitor(this);
    return false;
}

void PollingMonitor::noteUnanswered(const std::optional<Prelix10Error>& met) {
    unanswered_ = true;
    if (met) {
        unansweredCause_ = met;
    } else if (!unansweredCause_) {
        unansweredCause_ =
            Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut);
    }
}

Timer::Clock::duration PollingMonitor::silence() const {
    auto heard = answeredAt_;
    if (const auto port = port_.lock()) heard = std::max(heard, port->lastHeard());
    return Timer::Clock::now() - heard;
}

bool PollingMonitor::silentForAPoll() const {
    return unanswered_ && silence() >= std::chrono::milliseconds(kPollTimeout);
}

std::int64_t PollingMonitor::pollBudget() const {
    if (!unanswered_) return kPollTimeout;
    const auto silentFor = std::chrono::duration_cast<std::chrono::milliseconds>(silence());
    return std::max<std::int64_t>(kPollTimeout - silentFor.count(), kPollInterval.count());
}

void PollingMonitor::raiseConnectionEnd(const Prelix10Error& error) {
    // The printer goes when the app has let it go: then nobody is left to hear, but the held-back closes
    // still report.
    if (auto printer = printer_.lock()) {
        takeDelegates(printer->delegates());
        PendingEvents errors;
        if (printerDelegateManager_) errors.push_back(printerDelegateManager_->errorEvent(error));
        if (drawerDelegateManager_) errors.push_back(drawerDelegateManager_->errorEvent(error));
        if (inputDeviceDelegateManager_) errors.push_back(inputDeviceDelegateManager_->errorEvent(error));
        if (displayDelegateManager_) errors.push_back(displayDelegateManager_->errorEvent(error));
        raise(errors, *printer, true);
    }
    std::vector<std::function<void()>> deferred;
    {
        std::lock_guard guard(gate_);
        raisingConnectionEnd_ = false;
        deferred.swap(deferred_);
    }
    for (auto& completion : deferred) {
        try {
            completion();
        } catch (...) {
            if (isForcedUnwind()) throw;
        }
    }
}

void PollingMonitor::createDelegateManagers(OrvoPrinter& printer) {
    const auto delegates = printer.delegates();
    printerDelegateManager_ = std::make_unique<PrinterDelegateManager>(delegates.printer);
    drawerDelegateManager_ = std::make_unique<DrawerDelegateManager>(delegates.drawer);
    inputDeviceDelegateManager_.reset();
    displayDelegateManager_.reset();
    const auto information = printer.informationRecord();
    if (!information) return;
    const auto spec = PrinterSpecTable::findSpec(information->model);
    if (!spec) return;
    if (spec->supportInputDevice) {
        inputDeviceDelegateManager_ = std::make_unique<InputDeviceDelegateManager>(delegates.inputDevice);
    }
    if (spec->supportDisplay)
        displayDelegateManager_ = std::make_unique<DisplayDelegateManager>(delegates.display);
}

void PollingMonitor::takeDelegates(const PrinterDelegates& delegates) {
    if (printerDelegateManager_) printerDelegateManager_->setDelegate(delegates.printer);
    if (drawerDelegateManager_) drawerDelegateManager_->setDelegate(delegates.drawer);
    if (inputDeviceDelegateManager_) inputDeviceDelegateManager_->setDelegate(delegates.inputDevice);
    if (displayDelegateManager_) displayDelegateManager_->setDelegate(delegates.display);
}

std::vector<DelegateManager*> PollingMonitor::activeDelegateManagers() {
    std::vector<DelegateManager*> active;
    if (printerDelegateManager_ && printerDelegateManager_->hasDelegate())
        active.push_back(printerDelegateManager_.get());
    if (drawerDelegateManager_ && drawerDelegateManager_->hasDelegate())
        active.push_back(drawerDelegateManager_.get());
    if (inputDeviceDelegateManager_ && inputDeviceDelegateManager_->hasDelegate()) {
        active.push_back(inputDeviceDelegateManager_.get());
    }
    if (displayDelegateManager_ && displayDelegateManager_->hasDelegate())
        active.push_back(displayDelegateManager_.get());
    return active;
}

void PollingMonitor::poll(PrinterPort& port, std::int64_t timeout, PendingEvents& events) {
    Stopwatch stopwatch;
    stopwatch.start();
    const auto remaining = [&] {
        return Deadline::remaining(timeout, static_cast<std::int64_t>(stopwatch.elapsedMilliseconds()));
    };
    const auto active = activeDelegateManagers();
    if (active.empty()) return;
    ByteBlock request;
    bool needStatus = false;
    for (auto* manager : active) {
        manager->beginPoll();
        const auto commands = manager->requestCommands();
        request.insert(request.end(), commands.begin(), commands.end());
        needStatus = needStatus || manager->needPrinterStatus();
    }
    if (needStatus) {
        const auto status = port.getStatusHeardWithin(kLongestSilence, remaining());
        for (auto* manager : active) manager->handlePrinterStatus(*status, events);
    } else {
        port.clearReadBuffer();
    }
    if (request.empty()) return;
    port.write(request, remaining());
    ByteBlock reply;
    std::vector<DelegateManager*> pending = active;
    for (;;) {
        const auto bytes = port.readOnce(static_cast<std::int64_t>(kReadSize));
        reply.insert(reply.end(), bytes.begin(), bytes.end());
        std::erase_if(pending,
                      [&](DelegateManager* manager) { return manager->handleResponse(reply, events); });
        if (pending.empty()) return;
        if (static_cast<std::int64_t>(stopwatch.elapsedMilliseconds()) >= timeout) return;
        if (shouldEnd() || WaitYield::requested()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void PollingMonitor::raise(const PendingEvents& events, OrvoPrinter& printer, bool evenWhenStopped) {
    for (const auto& event : events) {
        {
            std::lock_guard guard(gate_);
            if (!evenWhenStopped && cancellationToken()->isCancelled()) return;
            raising_ = true;
        }
        tlsRaising = this;
        try {
            event(printer);
        } catch (...) {
            if (isForcedUnwind()) {
                // The thread ends inside the event: the completions it held back run on another thread.
                tlsRaising = nullptr;
                std::vector<std::function<void()>> deferred;
                {
                    std::lock_guard guard(gate_);
                    raising_ = false;
                    deferred.swap(deferred_);
                }
                for (auto& completion : deferred) GlobalQueue::async(std::move(completion));
                throw;
            }
            // A delegate's exception stays with the delegate.
        }
        tlsRaising = nullptr;
        std::vector<std::function<void()>> deferred;
        {
            std::lock_guard guard(gate_);
            raising_ = false;
            // Held back by a connection end, a close reports after all of its events.
            if (!raisingConnectionEnd_) deferred.swap(deferred_);
        }
        for (auto& completion : deferred) {
            try {
                completion();
            } catch (...) {
                if (isForcedUnwind()) throw;
            }
        }
    }
}

}  // namespace Prelix10
