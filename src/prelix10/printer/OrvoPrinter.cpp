#include "prelix10/printer/OrvoPrinter.hpp"

#include <pthread.h>

#include <exception>
#include <new>
#include <unordered_set>

#include "prelix10/compiler/CommandDocument.hpp"
#include "prelix10/compiler/VelmarCommandParser.hpp"
#include "prelix10/control/PrinterControl.hpp"
#include "prelix10/control/PrinterControlFactory.hpp"
#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/HostFacts.hpp"
#include "prelix10/core/LeafLock.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/NetworkInformation.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/core/Timer.hpp"
#include "prelix10/model/ModelDetection.hpp"
#include "prelix10/model/PrinterSpec.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/platform/ReportReserve.hpp"
#include "prelix10/printer/AutoSwitchInterfaceSearch.hpp"
#include "prelix10/printer/CompletionLane.hpp"
#include "prelix10/printer/ConnectionIdentifierReader.hpp"
#include "prelix10/printer/DelegateManager.hpp"
#include "prelix10/printer/DeviceSearch.hpp"
#include "prelix10/printer/PollingMonitor.hpp"
#include "prelix10/printer/PrinterSpecDetectorFactory.hpp"
#include "prelix10/protocol/OrvoConfigCommand.hpp"
#include "prelix10/protocol/SpoolJobTypes.hpp"
#include "prelix10/setting/OrvoPrinterSetting.hpp"
#include "prelix10/transport/BaseRawPort.hpp"
#include "prelix10/transport/BluetoothLEPort.hpp"
#include "prelix10/transport/NetworkPort.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "prelix10/transport/PrinterPort.hpp"
#include "prelix10/transport/PrinterPortFactory.hpp"
#include "prelix10/transport/RawPortFactory.hpp"

namespace Prelix10 {

namespace {

// One per thread: its address names the thread that holds an operation lock.
thread_local const char threadToken = 0;

// Every live printer, so that a forked child can tell which of them a thread of the parent was inside. Its
// mutex is taken only to add or remove one printer, and by fork() around the fork.
struct LivePrinters {
    std::mutex mutex;
    std::unordered_set<OrvoPrinter*> printers;
};

LivePrinters& livePrinters() {
    static auto* const live = new LivePrinters();  // never destroyed: a printer may go at exit
    return *live;
}

// In a forked child: the connections of the printers it inherited, kept from their close on and never
// destroyed (their destructors would take locks that threads of the parent may have held).
void keepParentsConnection(std::shared_ptr<void> part) {
    static constinit LeafLock lock;
    static auto* const kept = new std::vector<std::shared_ptr<void>>();
    if (!part) return;
    std::lock_guard guard(lock);
    kept->push_back(std::move(part));
}

// The compile call gives an empty block for a text that is no command document; printing one would
// send an empty job and report success, so the print calls refuse it before anything is sent.
void refuseOtherThanCommandDocument(const Log& log, const std::string& command) {
    if (!CommandDocument::recognised(command))
        raiseError(log, Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::jsonFormatError,
                                      Prelix10ErrorCode::jsonFormatError));
}

// How often an open whose lookup found no descriptor to be had asks again.
constexpr auto kDescriptorRetry = std::chrono::milliseconds(50);

std::int64_t remaining(std::int64_t timeout, const Stopwatch& stopwatch) {
    return Deadline::remaining(timeout, static_cast<std::int64_t>(stopwatch.elapsedMilliseconds()));
}

// A print's time counts from its call: what it waited for its turn (behind earlier operations, or a poll of
// the monitor giving way to it) comes off its timeout, and a print whose time ran out before its turn
// sends nothing.
std::int64_t printBudget(int printTimeout, Deadline::Clock::time_point called, const Log& log) {
    if (printTimeout <= 0) return printTimeout;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline::Clock::now() - called).count();
    const std::int64_t budget = Deadline::remaining(printTimeout, waited);
    if (budget <= 0) {
        raiseError(log, Prelix10Error(Prelix10ErrorKind::unprintable, Prelix10ErrorMessage::printTimedOut,
                                      Prelix10ErrorCode::printingTimeout));
    }
    return budget;
}

// A print's outcome by its own deadline, whatever runs ahead of it on the object (an operation waiting long
// for its answer, an open waiting for its printer): while the print waits for its turn, a timer at its
// deadline reports "Print timed out." (nothing sent) from a thread of the pool, and the turn, when it comes,
// runs nothing. Whichever comes first has the print; the turn disarms the timer, so that a print that ran
// leaves none behind. Without a timer (no time limit, or none to be had) the turn reports a lapsed budget
// itself, as printBudget does.
class PrintTurn {
  public:
    using Report = std::function<void(const Prelix10Error&)>;

    PrintTurn(const void* printer, Report reportLapse)
        : printer_(printer), reportLapse_(std::move(reportLapse)) {}

    static std::shared_ptr<PrintTurn> arm(const void* printer, int printTimeout,
                                          Deadline::Clock::time_point called, Report reportLapse) {
        auto turn = std::make_shared<PrintTurn>(printer, std::move(reportLapse));
        if (printTimeout <= 0) return turn;
        // Its report must find a thread at its deadline, even when every worker is busy.
        turn->armed_ = ReportReserve::Armed();
        try {
            const std::weak_ptr<PrintTurn> weak = turn;
            turn->timer_.store(Timer::schedule(Deadline::after(printTimeout, called), [weak] {
                // The report leaves the timer's thread through the printer's lane (the application's
                // completion may block), to a thread free now: never behind a busy worker.
                if (const auto lapsed = weak.lock()) lapsed->lapse();
            }));
        } catch (const Prelix10Error& error) {
            turn->armed_.reset();
            Log(printer, "OrvoPrinter", "print(completion:)", __LINE__)
                .writeIfLogging("Error - " + error.description());
        }
        return turn;
    }

    // At the print's turn (or when it cannot be queued): true when the print is the turn's to run or
    // report, false when its deadline has reported it already.
    bool take() {
        if (taken_.exchange(true)) return false;
        if (const Timer::Id timer = timer_.load(); timer != kNoTimer) Timer::cancel(timer);
        armed_.reset();
        return true;
    }

  private:
    static constexpr Timer::Id kNoTimer = 0;

    void lapse() {
        if (taken_.exchange(true)) return;
        armed_.reset();
        const Prelix10Error timedOut =
            Prelix10Error(Prelix10ErrorKind::unprintable, Prelix10ErrorMessage::printTimedOut,
                          Prelix10ErrorCode::printingTimeout)
                .withJobFate(PrintJobFate::notSent);
        Log(printer_, "OrvoPrinter", "print(completion:)", __LINE__).writeIfLogging([&] {
            return "Error - " + timedOut.description() + " (before its turn)";
        });
        reportLapse_(timedOut);
    }

    const void* const printer_;
    const Report reportLapse_;
    std::atomic<bool> taken_{false};
    std::atomic<Timer::Id> timer_{kNoTimer};
    // Kept while the deadline is armed; let go by whichever has the print (take or lapse).
    ReportReserve::Armed armed_;
};

// Set while an awaitable form calls its completion form: that completion only settles the future, so it is
// left out of the printer's lane (a completion may wait for another object's future).
thread_local bool settlingAFuture = false;

template <typename Call>
void settlingFuture(Call&& call) {
    struct Reset {
        ~Reset() { settlingAFuture = false; }
    } reset;
    settlingAFuture = true;
    call();
}

// Awaitable form of a completion that brings only an error.
std::future<void> awaitError(const std::function<void(OrvoPrinter::Completion)>& start) {
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    settlingFuture([&] {
        start([promise](std::optional<Prelix10Error> error) {
            if (error)
                promise->set_exception(std::make_exception_ptr(*error));
            else
                promise->set_value();
        });
    });
    return future;
}

// Awaitable form of a completion that brings a value or an error; a completion with neither is the
// unknown error.
template <typename T>
struct Settle {
    std::shared_ptr<std::promise<T>> promise;
    void operator()(std::optional<T> value, const std::optional<Prelix10Error>& error) const {
        if (error)
            promise->set_exception(std::make_exception_ptr(*error));
        else if (value)
            promise->set_value(std::move(*value));
        else
            promise->set_exception(std::make_exception_ptr(
                Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError)));
    }
};

// A future form called on the printer's own queue thread: its get() would wait for work queued behind
// the caller, so the future fails at once instead (a print's with nothing sent).
template <typename T>
std::future<T> refusedOnOwnQueue(PrintJobFate fate = PrintJobFate::none) {
    std::promise<T> promise;
    promise.set_exception(std::make_exception_ptr(
        Prelix10Error(Prelix10ErrorKind::invalidOperation, std::string("Invalid operation."))
            .withJobFate(fate)));
    return promise.get_future();
}

// A print's error tells the job's fate. The printer control sets it for what happens once it has the job;
// an error before that (not opened, a template or compile error) has sent nothing.
Prelix10Error printError(const Prelix10Error& error) {
    return error.jobFate() == PrintJobFate::none ? error.withJobFate(PrintJobFate::notSent) : error;
}

// "***" for a secret that was given, "(nil)" for none: log lines never carry the secret itself.
std::string describeSecret(const std::optional<std::string>& secret) {
    return secret ? "***" : "(nil)";
}

}  // namespace

// A LAN open that looks its printer up without holding a thread. The lookup starts with the public call (it
// touches nothing of the object); the open's queued step then either finds it ended and goes on at once, or
// keeps the queue (with no thread) until the lookup's end resumes it as the queue's next item.
struct OrvoPrinter::PendingOpen {
    Stopwatch stopwatch;  // the open's own budget, from the public call
    // The process's fork generation at the call: in a forked child an open of its parent is the parent's,
    // which the child never ends nor reports.
    const std::uint64_t forkGeneration = ForkHandlers::generation();
    std::int64_t timeout = 0;
    Completion completion;
    std::weak_ptr<OrvoPrinter> printer;
    std::shared_ptr<TCPPort> rawPort;

    std::mutex mutex;
    std::optional<Prelix10Error> cancelled;
    NetworkPortSettings::NetworkCardLookupCancel cancelLookup;
    bool lookupEnded = false;
    std::optional<Prelix10Error> lookupError;
    // Set by the queued step when it keeps the queue for the lookup's end; taken by whoever resumes it.
    SerialQueue::Hold hold;
    bool noThread = false;  // touched only by the resumption (one step at a time)
    // A LAN open that looks its printer up holding no thread (set before the lookup starts).
    bool looksUp = false;
    // Set when a thread to run a step of the open was refused: only then may its end blame the lack of one.
    bool threadRefused = false;
    // The open reports once: from its step, or at its deadline when no step of it runs then (each waits for a
    // thread), with the error that says so.
    bool reported = false;
    bool stepRunning = false;
    Timer::Id deadlineTimer = 0;
    // Kept while the deadline is armed: its report finds a thread then, even when every worker is busy.
    ReportReserve::Armed armed;
    // The open's time left when its lookup found the printer: what its step then spent waiting for a thread
    // is told apart from what the printer took.
    std::optional<std::int64_t> leftAtLookupEnd;

    // A step of the open begins on a thread: false when the open has reported already (the step does
    // nothing).
    bool beginStep() {
        std::lock_guard guard(mutex);
        if (reported) return false;
        stepRunning = true;
        return true;
    }
    // The open's one report; nothing when it has reported already.
    void report(std::optional<Prelix10Error> error) {
        Timer::Id timer = 0;
        {
            std::lock_guard guard(mutex);
            if (reported) return;
            reported = true;
            timer = std::exchange(deadlineTimer, 0);
            armed.reset();
        }
        if (timer != 0) Timer::cancel(timer);
        completion(std::move(error));
    }
    // At the deadline (and a moment for the step's own report): an open none of whose steps runs now waits
    // for a thread, or its lookup for the reactor's; it ends with that (or with the error that ended its
    // lookup), and a step that comes later does nothing. The queue it kept goes on.
    static void expire(const std::shared_ptr<PendingOpen>& self) {
        SerialQueue::Hold kept;
        Prelix10Error error = ThreadStart::noThreadError();
        // An operation of the object (or a poll) holds its lock: the open's step waits for its turn behind
        // it, not for a thread (unless a start was refused).
        const auto printer = self->printer.lock();
        const bool behindAnother = printer && printer->lock_.holder_.load() != nullptr;
        {
            std::lock_guard guard(self->mutex);
            self->deadlineTimer = 0;
            if (self->reported || self->stepRunning) return;
            self->reported = true;
            self->armed.reset();
            kept = std::move(self->hold);
            // What ended its lookup, when that tells the outcome, needs no thread more to be told.
            if (self->cancelled)
                error = *self->cancelled;
            else if (self->lookupEnded && self->lookupError)
                error = *self->lookupError;
            else if (!self->threadRefused && self->looksUp && !self->lookupEnded)
                // Its printer had still not answered.
                error = Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound);
            else if (!self->threadRefused && behindAnother)
                // Its time ran out while its step waited for its turn behind the object's other operations.
                error = openFailed();
        }
        self->cancel(error);
        kept = SerialQueue::Hold();
        Log(nullptr, "OrvoPrinter", "openImpl(completion:)", __LINE__)
            .writeIfLogging("Error - " + error.description());
        self->completion(error);
    }

    void cancel(const Prelix10Error& error) {
        NetworkPortSettings::NetworkCardLookupCancel lookup;
        {
            std::lock_guard guard(mutex);
            if (cancelled) return;
            cancelled = error;
            lookup = cancelLookup;
        }
        if (lookup) lookup(error);
    }
    // The lookup's end: the open's step goes on if it keeps the queue for it.
    void lookupEnd(std::optional<Prelix10Error> error, const std::shared_ptr<PendingOpen>& self) {
        {
            std::lock_guard guard(mutex);
            lookupEnded = true;
            if (!error) leftAtLookupEnd = remaining(timeout, stopwatch);
            lookupError = std::move(error);
            if (!hold) return;
        }
        OrvoPrinter::resumeOpen(self);
    }
    // The lookup's end; for a lack of descriptors (to read the network interfaces, or for the lookup's
    // socket) while the open has time left, another start of it shortly instead, as a connect waits for one.
    static void lookupEndOrRetry(const std::shared_ptr<PendingOpen>& self,
                                 const std::shared_ptr<TCPPort>& port, std::optional<Prelix10Error> error) {
        if (error && isNoDescriptorError(*error) && retryLookup(self, port)) return;
        self->lookupEnd(std::move(error), self);
    }
    // Starts the lookup of the open's printer; with only a synchronous lookup to be had, false (and nothing
    // is started). Throws what stops it at once.
    static bool startLookup(const std::shared_ptr<PendingOpen>& self, const std::shared_ptr<TCPPort>& port) {
        {
            std::lock_guard guard(self->mutex);
            self->cancelLookup = nullptr;
        }
        auto cancel = TCPPort::findDeviceWithoutThread(
            port, remaining(self->timeout, self->stopwatch),
            // The lookup holds the open until it ends (its deadline ends it at the latest).
            [self, port](std::optional<Prelix10Error> error) {
                lookupEndOrRetry(self, port, std::move(error));
            });
        if (!cancel) return false;
        {
            std::lock_guard guard(self->mutex);
            if (!self->cancelled) {
                // Unless it ended as it started and its next start is set (which holds the cancel now).
                if (!self->cancelLookup) self->cancelLookup = std::move(*cancel);
                return true;
            }
        }
        // Closed meanwhile: the lookup ends at once.
        (*cancel)(*self->outcome());
        return true;
    }
    // Starts the lookup again after a pause: false when the open has no time left for it.
    static bool retryLookup(const std::shared_ptr<PendingOpen>& self, const std::shared_ptr<TCPPort>& port) {
        if (remaining(self->timeout, self->stopwatch) <= 0) return false;
        Timer::Id timer = 0;
        try {
            timer = Timer::schedule(Timer::Clock::now() + kDescriptorRetry, [self, port] {
                std::optional<Prelix10Error> failure;
                bool started = false;
                try {
                    started = startLookup(self, port);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = currentError();
                }
                if (started) return;
                // Nothing started: the record is known already, or no lookup holding no thread is to be had.
                if (!failure && !port->nicInformation())
                    failure =
                        Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound);
                lookupEndOrRetry(self, port, std::move(failure));
            });
        } catch (const Prelix10Error&) {
            return false;  // no timer thread: the lack ends the lookup now
        }
        {
            std::lock_guard guard(self->mutex);
            if (!self->cancelled) {
                self->cancelLookup = [self, timer](const Prelix10Error& error) {
                    if (Timer::cancel(timer)) self->lookupEnd(error, self);
                };
                return true;
            }
        }
        // Closed meanwhile: the lookup ends now, with the close's error.
        if (Timer::cancel(timer)) self->lookupEnd(self->outcome(), self);
        return true;
    }
    // The outcome so far: a cancel's error, the lookup's, or none.
    std::optional<Prelix10Error> outcome() {
        std::lock_guard guard(mutex);
        if (cancelled) return cancelled;
        if (noThread)
            return Prelix10Error(Prelix10ErrorKind::unknown, std::string("No thread could be started."));
        return lookupError;
    }
};

std::shared_ptr<OrvoPrinter> OrvoPrinter::create(OrvoConnectionSettings connectionSettings) {
    return create(std::move(connectionSettings), std::nullopt);
}

std::shared_ptr<OrvoPrinter> OrvoPrinter::create(OrvoConnectionSettings connectionSettings,
                                                 std::optional<PrinterInformationRecord> information) {
    return std::shared_ptr<OrvoPrinter>(
        new OrvoPrinter(std::move(connectionSettings), std::move(information)));
}

void OrvoPrinter::OperationLock::lock() {
    if (!mutex_.try_lock()) {
        waiting_.fetch_add(1);
        mutex_.lock();
        waiting_.fetch_sub(1);
    }
    holder_.store(&threadToken);
}

bool OrvoPrinter::OperationLock::try_lock() {
    if (!mutex_.try_lock()) return false;
    holder_.store(&threadToken);
    return true;
}

void OrvoPrinter::OperationLock::unlock() {
    holder_.store(nullptr);
    mutex_.unlock();
}

void OrvoPrinter::markInheritedInChild() {
    // Only the forking thread exists here, and no printer comes or goes (the registry's lock is held).
    for (OrvoPrinter* printer : livePrinters().printers) {
        auto& lock = printer->lock_;
        bool midOperation = false;
        // Held by the forking thread itself (a fork from a completion): it releases it here as there.
        if (lock.holder_.load() != &threadToken) {
            if (lock.mutex_.try_lock()) {
                lock.mutex_.unlock();
            } else {
                // Held by a thread this process does not have, which will never release it.
                new (&lock.mutex_) std::mutex();
                lock.holder_.store(nullptr);
                midOperation = true;
            }
        }
        // The threads that waited for it are the parent's.
        lock.waiting_.store(0);
        // So is a completion of the printer that ran then on another thread.
        printer->lane_->renewInChild();
        // An open printer's connection is the parent's, idle or not: what the child sent on it would mix with
        // the parent's jobs (and its checks reset the parent's counters).
        if (midOperation || printer->isOpened_) printer->inheritedFromParent_.store(true);
        // So are the locks of its opens that wait for their printer.
        for (const auto& open : printer->pendingOpens_) {
            if (const auto pending = open.lock()) {
                if (pending->mutex.try_lock())
                    pending->mutex.unlock();
                else
                    new (&pending->mutex) std::mutex();
            }
        }
    }
}

// Made at load: fork's prepare step finds the live printers made. It takes their registry's lock, then each
// printer's field lock (held only for moments, with no other lock taken under it), so that the child reads
// whole fields (the opens waiting for their printer) and finds no field lock held.
const bool OrvoPrinter::forkHandlers_ = [] {
    (void)livePrinters();
    ForkHandlers::install(
        ForkRank::printers,
        []() noexcept {
            livePrinters().mutex.lock();
            for (OrvoPrinter* printer : livePrinters().printers) printer->fieldsMutex_.lock();
        },
        []() noexcept {
            for (OrvoPrinter* printer : livePrinters().printers) printer->fieldsMutex_.unlock();
            livePrinters().mutex.unlock();
        },
        []() noexcept {
            markInheritedInChild();
            for (OrvoPrinter* printer : livePrinters().printers) printer->fieldsMutex_.unlock();
            livePrinters().mutex.unlock();
        });
    return true;
}();

OrvoPrinter::OrvoPrinter(OrvoConnectionSettings connectionSettings,
                         std::optional<PrinterInformationRecord> information)
    : information_(std::move(information)),
      connectionSettings_(std::move(connectionSettings)),
      processQueue_(std::make_unique<SerialQueue>("Prelix10.OrvoPrinter")),
      lane_(CompletionLane::create()) {
    DeviceSearch::installLookups();
    ModelDetection::installBluetoothLEModelDetector();
    std::lock_guard guard(livePrinters().mutex);
    livePrinters().printers.insert(this);
}

OrvoPrinter::~OrvoPrinter() {
    {
        std::lock_guard guard(livePrinters().mutex);
        livePrinters().printers.erase(this);
    }
    // An open waiting for its printer ends now: its continuation reports without this object, and the
    // queue's end waits for it.
    cancelPendingOpens(openFailed());
    // Inherited by a forked child: the connection is the parent's.
    if (inheritedFromParent_.load() && !(monitor_ && !monitor_->isInherited())) {
        dropInheritedConnection();
        return;
    }
    // Queued operations hold the object alive, so nothing runs on the queue any more: close directly. A
    // monitor only holds the object during a pass, so it sees it gone at its next one.
    if (setting_ && setting_->firmware()) setting_->firmware()->cancelTransfers();
    if (isOpened()) internalClose();
    if (monitor_) monitor_->stopMonitoring();
}

void OrvoPrinter::closeFromMonitor(const PollingMonitor* monitor) {
    std::lock_guard guard(lock_);
    if (isOpened() && monitor_.get() == monitor) internalClose();
}

void OrvoPrinter::closeIfConnectionEnded() {
    if (!isOpened() || !port_ || port_->isConnected()) return;
    // Told as the monitor's poll would tell it: the connection's own end.
    const auto* raw = dynamic_cast<const BaseRawPort*>(&port_->rawPort());
    const Prelix10Error lost = port_->endedByLibrary().value_or(
        raw ? raw->notConnectedError() : Prelix10Error(Prelix10ErrorKind::communication, "Connection lost."));
    Log(this, "closeIfConnectionEnded()", __LINE__).writeIfLogging([&] {
        return "Connection ended - " + lost.description();
    });
    if (monitor_ && monitor_->reportConnectionEnd(lost)) retiringMonitor_ = monitor_;
    internalClose();
}

std::optional<OrvoPrinterInformation> OrvoPrinter::information() const {
    const auto record = informationRecord();
    if (!record) return std::nullopt;
    return record->toOrvoPrinterInformation();
}

std::optional<PrinterInformationRecord> OrvoPrinter::informationRecord() const {
    std::lock_guard guard(fieldsMutex_);
    return information_;
}
void OrvoPrinter::setInformation(std::optional<PrinterInformationRecord> information) {
    std::lock_guard guard(fieldsMutex_);
    information_ = std::move(information);
}
OrvoConnectionSettings OrvoPrinter::connectionSettings() const {
    std::lock_guard guard(fieldsMutex_);
    return connectionSettings_;
}
void OrvoPrinter::setConnectionSettings(OrvoConnectionSettings settings) {
    std::lock_guard guard(fieldsMutex_);
    connectionSettings_ = std::move(settings);
}
int OrvoPrinter::openTimeout() const {
    std::lock_guard guard(fieldsMutex_);
    return openTimeout_;
}
void OrvoPrinter::setOpenTimeout(int milliseconds) {
    std::lock_guard guard(fieldsMutex_);
    openTimeout_ = milliseconds;
}
int OrvoPrinter::getStatusTimeout() const {
    std::lock_guard guard(fieldsMutex_);
    return getStatusTimeout_;
}
void OrvoPrinter::setGetStatusTimeout(int milliseconds) {
    std::lock_guard guard(fieldsMutex_);
    getStatusTimeout_ = milliseconds;
}
int OrvoPrinter::printTimeout() const {
    std::lock_guard guard(fieldsMutex_);
    return printTimeout_;
}
void OrvoPrinter::setPrintTimeout(int milliseconds) {
    std::lock_guard guard(fieldsMutex_);
    printTimeout_ = milliseconds;
}
int OrvoPrinter::orvoConfigurationTimeout() const {
    std::lock_guard guard(fieldsMutex_);
    return orvoConfigurationTimeout_;
}
void OrvoPrinter::setOrvoConfigurationTimeout(int milliseconds) {
    std::lock_guard guard(fieldsMutex_);
    orvoConfigurationTimeout_ = milliseconds;
}
std::optional<std::string> OrvoPrinter::printTemplate() const {
    std::lock_guard guard(fieldsMutex_);
    return template_;
}
void OrvoPrinter::setPrintTemplate(std::optional<std::string> templateDocument) {
    std::lock_guard guard(fieldsMutex_);
    template_ = std::move(templateDocument);
}
Prelix10ErrorDetail OrvoPrinter::errorDetail() const {
    std::lock_guard guard(fieldsMutex_);
    return errorDetail_;
}
bool OrvoPrinter::isOpened() const {
    std::lock_guard guard(fieldsMutex_);
    return isOpened_;
}

std::weak_ptr<PrinterDelegate> OrvoPrinter::printerDelegate() const {
    std::lock_guard guard(fieldsMutex_);
    return delegates_.printer;
}
void OrvoPrinter::setPrinterDelegate(std::weak_ptr<PrinterDelegate> delegate) {
    std::shared_ptr<PollingMonitor> monitor;
    {
        std::lock_guard guard(fieldsMutex_);
        delegates_.printer = std::move(delegate);
        monitor = restingMonitor_.lock();
    }
    if (monitor) monitor->delegatesChanged();
}
std::weak_ptr<DrawerDelegate> OrvoPrinter::drawerDelegate() const {
    std::lock_guard guard(fieldsMutex_);
    return delegates_.drawer;
}
void OrvoPrinter::setDrawerDelegate(std::weak_ptr<DrawerDelegate> delegate) {
    std::shared_ptr<PollingMonitor> monitor;
    {
        std::lock_guard guard(fieldsMutex_);
        delegates_.drawer = std::move(delegate);
        monitor = restingMonitor_.lock();
    }
    if (monitor) monitor->delegatesChanged();
}
std::weak_ptr<InputDeviceDelegate> OrvoPrinter::inputDeviceDelegate() const {
    std::lock_guard guard(fieldsMutex_);
    return delegates_.inputDevice;
}
void OrvoPrinter::setInputDeviceDelegate(std::weak_ptr<InputDeviceDelegate> delegate) {
    std::shared_ptr<PollingMonitor> monitor;
    {
        std::lock_guard guard(fieldsMutex_);
        delegates_.inputDevice = std::move(delegate);
        monitor = restingMonitor_.lock();
    }
    if (monitor) monitor->delegatesChanged();
}
std::weak_ptr<DisplayDelegate> OrvoPrinter::displayDelegate() const {
    std::lock_guard guard(fieldsMutex_);
    return delegates_.display;
}
void OrvoPrinter::setDisplayDelegate(std::weak_ptr<DisplayDelegate> delegate) {
    std::shared_ptr<PollingMonitor> monitor;
    {
        std::lock_guard guard(fieldsMutex_);
        delegates_.display = std::move(delegate);
        monitor = restingMonitor_.lock();
    }
    if (monitor) monitor->delegatesChanged();
}
PrinterDelegates OrvoPrinter::delegates() const {
    std::lock_guard guard(fieldsMutex_);
    return delegates_;
}

OrvoPrinter::Snapshot OrvoPrinter::snapshot() const {
    std::lock_guard guard(fieldsMutex_);
    return {openTimeout_, getStatusTimeout_, printTimeout_, template_, orvoConfigurationTimeout_};
}

std::string OrvoPrinter::description() const {
    const auto info = informationRecord();
    return "connectionSettings : " + connectionSettings().description() +
           ", information : " + (info ? info->description() : std::string("nil")) +
           ", isOpened : " + (isOpened() ? "true" : "false");
}

// Each operation below takes its error out of the handler before it calls the completion: a completion
// that ends its thread (pthread_exit) unwinds from outside any catch block, where the exception being
// handled would otherwise meet the forced unwind and end the process.
template <typename Body>
void OrvoPrinter::enqueue(const char* name, bool keepErrorDetail, bool requireOpen, Body body, bool closes,
                          bool throwsWhenRefused) {
    auto self = shared_from_this();
    // Shared with the refusal below: an item the queue refuses is dropped.
    auto shared = std::make_shared<Body>(std::move(body));
    auto item = [self, name, keepErrorDetail, requireOpen, closes, shared] {
        // Inherited by a forked child: the connection is the parent's (and may be in the middle of its
        // exchange), so nothing but a close may use it. Told without the operation's lock, which the forking
        // thread may hold (a fork from inside a completion, which may wait for this report).
        if (!closes && self->inheritedFromParent_.load()) {
            const Log log(self.get(), name, __LINE__);
            const auto refusal =
                Prelix10Error(Prelix10ErrorKind::invalidOperation, std::string("Invalid operation."));
            log.writeIfLogging("Error - " + refusal.description());
            return (*shared)(*self, refusal, log);
        }
        std::lock_guard guard(self->lock_);
        const Log log(self.get(), name, __LINE__);
        if (!keepErrorDetail) {
            std::lock_guard fields(self->fieldsMutex_);
            self->errorDetail_ = Prelix10ErrorDetail();
        }
        std::optional<Prelix10Error> stateError;
        // Inherited by a forked child: the connection is the parent's (and may be in the middle of its
        // exchange), so nothing but a close may use it.
        if (!closes && self->inheritedFromParent_.load())
            stateError =
                Prelix10Error(Prelix10ErrorKind::invalidOperation, std::string("Invalid operation."));
        else if (requireOpen && !self->isOpened())
            stateError = notOpened();
        if (stateError) log.writeIfLogging("Error - " + stateError->description());
        (*shared)(*self, stateError, log);
    };
    std::optional<Prelix10Error> refused;
    try {
        processQueue_->async(item);
        return;
    } catch (const Prelix10Error& error) {
        if (throwsWhenRefused) throw;
        refused = error;
    }
    // No thread to run it. A close needs none of its own: it runs here, on the calling thread, as the queue's
    // item; nor does the refusal of any other call on a printer a forked child inherited. Any other operation
    // reports the lack through its completion (a print's with nothing sent), here: the lane runs it before
    // the call returns, or after the completion this call was made from.
    if (closes) return processQueue_->sync(item);
    if (inheritedFromParent_.load()) return item();
    const Log log(self.get(), name, __LINE__);
    log.writeIfLogging("Error - " + refused->description());
    (*shared)(*self, *refused, log);
}

template <typename... Args>
std::function<void(Args...)> OrvoPrinter::inLane(std::function<void(Args...)> completion) const {
    // Read once, by the first thing the completion form does: nothing else it calls may take the mark.
    if (std::exchange(settlingAFuture, false) || !completion) return completion;
    auto shared = std::make_shared<std::function<void(Args...)>>(std::move(completion));
    return [lane = lane_, shared](Args... args) {
        lane->run([shared, ... args = std::move(args)]() mutable { (*shared)(std::move(args)...); });
    };
}

template <typename Report, typename Run>
void OrvoPrinter::enqueuePrint(const char* name, Report report, Run run) {
    const auto called = Deadline::Clock::now();
    const int printTimeout = snapshot().printTimeout;
    const auto turn = PrintTurn::arm(this, printTimeout, called, report);
    try {
        enqueue(name, false, true,
                [report, run = std::move(run), turn, called, printTimeout](
                    OrvoPrinter& self, std::optional<Prelix10Error> stateError, const Log& log) mutable {
                    if (!turn->take()) return;
                    if (stateError) return report(printError(*stateError));
                    const auto budget = [&] { return printBudget(printTimeout, called, log); };
                    std::function<void()> succeeded;
                    std::optional<Prelix10Error> failure;
                    try {
                        succeeded = run(self, log, budget);
                    } catch (...) {
                        if (isForcedUnwind()) throw;
                        failure = printError(currentError());
                    }
                    self.closeIfConnectionEnded();
                    if (failure) return report(*failure);
                    succeeded();
                });
    } catch (...) {
        turn->take();
        throw;
    }
}

namespace {

// How often an open whose continuation found no thread asks again.
constexpr auto kThreadRetry = std::chrono::milliseconds(50);
// How long past its timeout an open whose steps wait for a thread is given for its own report before its
// deadline reports for it.
constexpr auto kReportGrace = std::chrono::milliseconds(100);

// The opens that look their printer up by discovery without holding a thread: LAN, without an auto-switch
// target (those take the synchronous way, as do the other interfaces).
bool opensWithoutThread(const OrvoConnectionSettings& settings,
                        const std::optional<PrinterInformationRecord>& information) {
    if (settings.interfaceType() != InterfaceType::lan) return false;
    return !(settings.autoSwitchInterface() &&
             AutoSwitchInterfaceSearch::targetIdentifier(information, settings));
}

}  // namespace

void OrvoPrinter::open(Completion completion) {
    Log(this, "openImpl(completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters({connectionSettings().description()});
    });
    auto pending = startOpenWithoutThread(inLane(std::move(completion)));
    std::optional<Prelix10Error> refused;
    try {
        enqueueOpen(pending);
        return;
    } catch (const Prelix10Error& error) {
        refused = error;
    }
    {
        std::lock_guard guard(pending->mutex);
        pending->threadRefused = true;
    }
    // No thread for the open's step now: it is asked for again within the open's time; with not even the
    // timer's thread for that, the open reports the lack here, through its completion.
    if (retryOpenLater(pending)) return;
    pending->cancel(*refused);
    Log(this, "openImpl(completion:)", __LINE__).writeIfLogging("Error - " + refused->description());
    pending->report(std::move(refused));
}

void OrvoPrinter::enqueueOpen(const std::shared_ptr<PendingOpen>& pending) {
    // An open that may wait its whole timeout for a device holding a thread takes its turn among such items.
    std::optional<SerialQueue::LongWait> mayWaitLong;
    if (!pending->rawPort) mayWaitLong.emplace();
    enqueue(
        "openImpl(completion:)", false, false,
        [pending](OrvoPrinter& self, std::optional<Prelix10Error> stateError, const Log& log) {
            // Reported at its deadline while it waited for a thread: nothing more to do.
            if (!pending->beginStep()) return;
            if (!stateError && self.isOpened())
                stateError =
                    Prelix10Error(Prelix10ErrorKind::invalidOperation, Prelix10ErrorMessage::alreadyOpened);
            if (stateError) {
                // A lookup under way is of no use any more.
                pending->cancel(*stateError);
                log.writeIfLogging("Error - " + stateError->description());
                return pending->report(stateError);
            }
            if (pending->rawPort) {
                {
                    std::lock_guard guard(pending->mutex);
                    if (!pending->lookupEnded) {
                        pending->hold = self.processQueue_->holdCurrent();
                        if (pending->hold) {
                            pending->stepRunning = false;
                            return;
                        }
                    }
                }
                // The lookup has ended already (or the queue cannot be kept): the open goes on here.
                return self.finishOpenWithoutThread(pending);
            }
            std::optional<Prelix10Error> failure;
            try {
                self.internalOpen(self.snapshot().openTimeout);
            } catch (...) {
                if (isForcedUnwind()) throw;
                failure = currentError();
            }
            pending->report(std::move(failure));
        },
        false, true);
}

bool OrvoPrinter::retryOpenLater(const std::shared_ptr<PendingOpen>& pending) {
    const std::int64_t timeout = pending->timeout > 0 ? pending->timeout : snapshot().openTimeout;
    try {
        Timer::schedule(Timer::Clock::now() + kThreadRetry, [pending, timeout] {
            const auto self = pending->printer.lock();
            std::optional<Prelix10Error> failure;
            if (self) {
                try {
                    self->enqueueOpen(pending);
                    return;
                } catch (const Prelix10Error& error) {
                    {
                        std::lock_guard guard(pending->mutex);
                        pending->threadRefused = true;
                    }
                    if (remaining(timeout, pending->stopwatch) > 0 && self->retryOpenLater(pending)) return;
                    failure = error;
                }
            }
            // No thread came within the open's time (or the object has gone): the open ends with that error,
            // on the timer's thread as the last resort.
            if (!failure) failure = pending->outcome();
            if (!failure) failure = openFailed();
            pending->cancel(*failure);
            Log(nullptr, "OrvoPrinter", "openImpl(completion:)", __LINE__)
                .writeIfLogging("Error - " + failure->description());
            pending->report(std::move(failure));
        });
        return true;
    } catch (const Prelix10Error&) {
        // Not even the timer's thread: the caller reports it at once.
        return false;
    }
}

std::shared_ptr<OrvoPrinter::PendingOpen> OrvoPrinter::startOpenWithoutThread(Completion completion) {
    auto pending = std::make_shared<PendingOpen>();
    pending->stopwatch.start();
    pending->printer = weak_from_this();
    pending->completion = std::move(completion);
    pending->timeout = snapshot().openTimeout;
    // Whatever its steps wait for, the open reports by its deadline (and a moment for the step's own report).
    try {
        const auto deadline = Timer::Clock::now() +
                              std::chrono::milliseconds(std::max<std::int64_t>(pending->timeout, 0)) +
                              kReportGrace;
        ReportReserve::Armed armed;
        const auto timer = Timer::schedule(deadline, [pending] { PendingOpen::expire(pending); });
        std::lock_guard guard(pending->mutex);
        pending->deadlineTimer = timer;
        if (!pending->reported) pending->armed = std::move(armed);
    } catch (const Prelix10Error&) {
        // No timer thread now: the open's steps report, as soon as they run.
    }
    const auto settings = connectionSettings();
    if (!opensWithoutThread(settings, informationRecord())) return pending;
    {
        std::lock_guard guard(pending->mutex);
        pending->looksUp = true;
    }
    std::shared_ptr<TCPPort> port;
    std::optional<Prelix10Error> failure;
    // Known before its lookup starts, so that a close meanwhile finds it.
    {
        std::lock_guard fields(fieldsMutex_);
        std::erase_if(pendingOpens_, [](const auto& open) { return open.expired(); });
        pendingOpens_.push_back(pending);
    }
    try {
        port = std::dynamic_pointer_cast<TCPPort>(
            RawPortFactory::create(settings.interfaceType(), settings.identifier()));
        if (!port) return pending;
        if (!PendingOpen::startLookup(pending, port)) return pending;
    } catch (...) {
        if (isForcedUnwind()) throw;
        failure = currentError();
    }
    // Only a synchronous lookup to be had (or the record is known) returned above: the queued step does the
    // whole open. A lookup that could not start ends now (the queued step reports it), or for a lack of
    // descriptors starts again shortly.
    pending->rawPort = port;
    if (failure) PendingOpen::lookupEndOrRetry(pending, port, std::move(failure));
    return pending;
}

void OrvoPrinter::resumeOpen(const std::shared_ptr<PendingOpen>& pending) {
    // Taken under the open's lock: its deadline may report it meanwhile and let the queue go on.
    SerialQueue::Hold hold;
    {
        std::lock_guard guard(pending->mutex);
        hold = std::move(pending->hold);
    }
    if (!hold || hold.resume([pending] { continueOpen(pending); })) return;
    // No thread to be had now: asked again shortly, while the open has time left.
    const bool timeLeft = remaining(pending->timeout, pending->stopwatch) > 0;
    {
        std::lock_guard guard(pending->mutex);
        pending->threadRefused = true;
        // Reported at its deadline meanwhile: the hold goes here, and the queue goes on.
        if (!pending->reported) pending->hold = std::move(hold);
    }
    if (hold) return;
    if (timeLeft) {
        try {
            Timer::schedule(Timer::Clock::now() + kThreadRetry, [pending] { resumeOpen(pending); });
            return;
        } catch (const Prelix10Error&) {
            // Not even the timer's thread: the open ends here.
        }
    }
    {
        std::lock_guard guard(pending->mutex);
        pending->noThread = true;
        hold = std::move(pending->hold);
    }
    hold.runHere([pending] { continueOpen(pending); });
}

void OrvoPrinter::continueOpen(const std::shared_ptr<PendingOpen>& pending) {
    // Reported at its deadline while it waited for a thread: nothing more to do.
    if (!pending->beginStep()) return;
    const auto self = pending->printer.lock();
    if (!self) {
        // The object has gone (which cancelled the lookup): the open ends with that error.
        const auto error = pending->outcome();
        return pending->report(error ? error : openFailed());
    }
    std::lock_guard guard(self->lock_);
    self->finishOpenWithoutThread(pending);
}

void OrvoPrinter::finishOpenWithoutThread(const std::shared_ptr<PendingOpen>& pending) {
    const Log log(this, "openImpl(completion:)", __LINE__);
    auto error = pending->outcome();
    if (!error) {
        // The printer answered the lookup: time its step then spent waiting for a thread is not the
        // printer's.
        std::optional<std::int64_t> leftAtLookupEnd;
        {
            std::lock_guard guard(pending->mutex);
            leftAtLookupEnd = pending->leftAtLookupEnd;
        }
        const std::int64_t leftNow = remaining(pending->timeout, pending->stopwatch);
        // The open kept its queue from the lookup's end: what it waited since was for a thread alone.
        const bool waitedForThread =
            leftAtLookupEnd && *leftAtLookupEnd > 0 && leftNow <= *leftAtLookupEnd / 2;
        const std::shared_ptr<RawPort> port = std::move(pending->rawPort);
        try {
            if (leftNow <= 0 && waitedForThread) throw ThreadStart::noThreadError();
            OrvoDeviceManager::registerFoundPort(port, remaining(pending->timeout, pending->stopwatch));
            try {
                port->open(remaining(pending->timeout, pending->stopwatch));
            } catch (...) {
                OrvoDeviceManager::releasePort(port.get());
                throw;
            }
            finishOpen(port, connectionSettings(), remaining(pending->timeout, pending->stopwatch));
        } catch (...) {
            if (isForcedUnwind()) throw;
            error = currentError();
            // Its time ran out, and most of what the printer left it went waiting for a thread: the open
            // could not go on for want of one, whatever step ran out of time.
            if (waitedForThread && remaining(pending->timeout, pending->stopwatch) <= 0)
                error = ThreadStart::noThreadError();
        }
    }
    if (error) log.writeIfLogging("Error - " + error->description());
    pending->report(std::move(error));
}

void OrvoPrinter::cancelPendingOpens(const Prelix10Error& error) {
    std::vector<std::shared_ptr<PendingOpen>> opens;
    {
        const std::uint64_t generation = ForkHandlers::generation();
        std::lock_guard fields(fieldsMutex_);
        for (const auto& open : pendingOpens_)
            if (auto pending = open.lock(); pending && pending->forkGeneration == generation)
                opens.push_back(std::move(pending));
        pendingOpens_.clear();
    }
    for (const auto& pending : opens) pending->cancel(error);
}

void OrvoPrinter::close(std::function<void()> completion) {
    close(inLane(std::move(completion)), true);
}

void OrvoPrinter::close(std::function<void()> completion, bool heldBackByOwnEvent) {
    Log(this, "closeImpl(completion:)", __LINE__).writeIfLogging("");
    // An open still waiting for its printer ends now, so that this close follows at once.
    cancelPendingOpens(openFailed());
    // The connection goes once the queue reaches the close: an open of the same printer by another object
    // meanwhile (this one may be let go at once) waits for it rather than finding the printer in use.
    const RawPort* registered = nullptr;
    {
        std::lock_guard fields(fieldsMutex_);
        registered = inheritedFromParent_.load() ? nullptr : registeredPort_;
    }
    if (registered) OrvoDeviceManager::markClosing(registered);
    const PollingMonitor* fromEvent = PollingMonitor::raisingOnThisThread();
    // A firmware download in progress holds the queue; it ends at once so that the close follows soon. (An
    // inherited printer's download is the parent's.)
    if (const auto current = setting(); current && current->firmware() && !inheritedFromParent_.load())
        current->firmware()->cancelTransfers();
    enqueue(
        "closeImpl(completion:)", false, false,
        [completion = std::move(completion), fromEvent, heldBackByOwnEvent](
            OrvoPrinter& self, std::optional<Prelix10Error>, const Log&) mutable {
            // Inherited from the parent, the monitor and the connection are the parent's: only this
            // process's copies of the descriptors are closed, and nothing of them is waited for (unless the
            // fork came from inside this printer's event, whose monitor goes on here).
            if (self.inheritedFromParent_.load() && !(self.monitor_ && !self.monitor_->isInherited())) {
                self.dropInheritedConnection();
                self.inheritedFromParent_.store(false);
                if (completion) completion();
                return;
            }
            const auto monitor = self.monitor_;
            const auto retiring = std::exchange(self.retiringMonitor_, nullptr);
            if (self.isOpened()) self.internalClose();
            self.inheritedFromParent_.store(false);
            if (!completion) return;
            // No event may follow the completion, nor run alongside it: when one is being raised right now
            // (even the one that asked for this close), or the events of a connection end an operation saw
            // are still to come, the completion runs as soon as they return, on the monitor's thread.
            const PollingMonitor* requestedFrom = heldBackByOwnEvent ? nullptr : fromEvent;
            if (monitor && monitor->deferUntilEventEnds(completion, requestedFrom)) return;
            if (retiring && retiring->deferUntilEventEnds(completion, requestedFrom)) return;
            completion();
        },
        true);
}

void OrvoPrinter::write(ByteBlock data, int timeout, Completion completion) {
    completion = inLane(std::move(completion));
    // Nothing here may walk the bytes: the call returns at once whatever the size of the block.
    Log(this, "writeImpl(data:timeout:completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters({Util::describeBytes(data)});
    });
    enqueue("writeImpl(data:timeout:completion:)", false, true,
            [data = std::move(data), timeout, completion = std::move(completion)](
                OrvoPrinter& self, std::optional<Prelix10Error> stateError, const Log&) {
                if (stateError) return completion(stateError);
                std::optional<Prelix10Error> failure;
                try {
                    self.internalWrite(data, timeout);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = currentError();
                }
                self.closeIfConnectionEnded();
                if (failure) return completion(std::move(failure));
                completion(std::nullopt);
            });
}

void OrvoPrinter::read(int size, ReadCompletion completion) {
    completion = inLane(std::move(completion));
    Log(this, "readImpl(size:completion:)", __LINE__).writeIfLogging("");
    enqueue("readImpl(size:completion:)", true, true,
            [size, completion = std::move(completion)](OrvoPrinter& self,
                                                       std::optional<Prelix10Error> stateError, const Log&) {
                if (stateError) return completion(std::nullopt, stateError);
                std::optional<ByteBlock> bytes;
                std::optional<Prelix10Error> failure;
                try {
                    bytes = self.internalRead(size);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = currentError();
                }
                self.closeIfConnectionEnded();
                if (failure) return completion(std::nullopt, std::move(failure));
                completion(std::move(bytes), std::nullopt);
            });
}

void OrvoPrinter::print(ByteBlock raw, Completion completion) {
    Log(this, "printImpl(raw:completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters({Util::describeBytes(raw)});
    });
    const auto report = std::make_shared<Completion>(inLane(std::move(completion)));
    enqueuePrint(
        "printImpl(raw:completion:)", [report](const Prelix10Error& error) { (*report)(error); },
        [raw = std::move(raw), report](OrvoPrinter& self, const Log&, const auto& budget) {
            self.internalPrint(raw, budget());
            return std::function<void()>([report] { (*report)(std::nullopt); });
        });
}

void OrvoPrinter::print(std::string command, Completion completion) {
    Log(this, "printImpl(command:completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters({Util::describeDocument(command)});
    });
    const auto report = std::make_shared<Completion>(inLane(std::move(completion)));
    enqueuePrint(
        "printImpl(command:completion:)", [report](const Prelix10Error& error) { (*report)(error); },
        [command = std::move(command), report](OrvoPrinter& self, const Log& log, const auto& budget) {
            const auto values = self.snapshot();
            const auto information = self.informationRecord();
            if (!information) raiseUnexpectedState(log, 247);
            if (!values.printTemplate) refuseOtherThanCommandDocument(log, command);
            VelmarCommandParser parser;
            const auto bytes =
                parser.parse(command, values.printTemplate, information->model, information->emulation);
            self.internalPrint(bytes, budget());
            return std::function<void()>([report] { (*report)(std::nullopt); });
        });
}

void OrvoPrinter::getStatus(StatusCompletion completion) {
    completion = inLane(std::move(completion));
    Log(this, "getStatusImpl(completion:)", __LINE__).writeIfLogging("");
    enqueue("getStatusImpl(completion:)", false, true,
            [completion = std::move(completion)](OrvoPrinter& self, std::optional<Prelix10Error> stateError,
                                                 const Log&) {
                if (stateError) return completion(nullptr, stateError);
                std::shared_ptr<const OrvoPrinterStatus> status;
                std::optional<Prelix10Error> failure;
                try {
                    status = self.internalGetStatus(self.snapshot().getStatusTimeout);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = currentError();
                }
                self.closeIfConnectionEnded();
                if (failure) return completion(nullptr, std::move(failure));
                completion(std::move(status), std::nullopt);
            });
}

void OrvoPrinter::print(std::string command, OrvoSpoolJobSettings orvoSpoolJobSettings,
                        SpoolPrintCompletion completion) {
    Log(this, "printImpl(command:orvoSpoolJobSettings:completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters(
            {Util::describeDocument(command), orvoSpoolJobSettings.description()});
    });
    const auto report = std::make_shared<SpoolPrintCompletion>(inLane(std::move(completion)));
    enqueuePrint(
        "printImpl(command:orvoSpoolJobSettings:completion:)",
        [report](const Prelix10Error& error) { (*report)(-1, error); },
        [command = std::move(command), settings = std::move(orvoSpoolJobSettings), report](
            OrvoPrinter& self, const Log& log, const auto& budget) {
            const auto values = self.snapshot();
            const auto information = self.informationRecord();
            if (!information) raiseUnexpectedState(log, 288);
            if (!values.printTemplate) refuseOtherThanCommandDocument(log, command);
            VelmarCommandParser parser;
            const auto bytes =
                parser.parse(command, values.printTemplate, information->model, information->emulation);
            const std::int64_t jobId = self.internalSpoolPrint(bytes, settings, budget());
            return std::function<void()>([report, jobId] { (*report)(jobId, std::nullopt); });
        });
}

void OrvoPrinter::getSpoolJobStatus(std::int64_t jobId, SpoolJobStatusCompletion completion) {
    completion = inLane(std::move(completion));
    Log(this, "getSpoolJobStatusImpl(jobId:completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters({Util::describe(jobId)});
    });
    enqueue("getSpoolJobStatusImpl(jobId:completion:)", false, true,
            [jobId, completion = std::move(completion)](OrvoPrinter& self,
                                                        std::optional<Prelix10Error> stateError, const Log&) {
                if (stateError) return completion(std::nullopt, stateError);
                std::optional<OrvoSpoolJobStatus> status;
                std::optional<Prelix10Error> failure;
                try {
                    status = self.internalGetSpoolJobStatus(jobId, self.snapshot().getStatusTimeout);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = currentError();
                }
                self.closeIfConnectionEnded();
                if (failure) return completion(std::nullopt, std::move(failure));
                completion(std::move(status), std::nullopt);
            });
}

void OrvoPrinter::getSpoolJobStatusList(std::int64_t size, SpoolJobStatusListCompletion completion) {
    completion = inLane(std::move(completion));
    Log(this, "getSpoolJobStatusListImpl(size:completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters({Util::describe(size)});
    });
    enqueue("getSpoolJobStatusListImpl(size:completion:)", false, true,
            [size, completion = std::move(completion)](OrvoPrinter& self,
                                                       std::optional<Prelix10Error> stateError, const Log&) {
                if (stateError) return completion(std::nullopt, stateError);
                std::optional<std::vector<OrvoSpoolJobStatus>> list;
                std::optional<Prelix10Error> failure;
                try {
                    list = self.internalGetSpoolJobStatusList(size, self.snapshot().getStatusTimeout);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = currentError();
                }
                self.closeIfConnectionEnded();
                if (failure) return completion(std::nullopt, std::move(failure));
                completion(std::move(list), std::nullopt);
            });
}

void OrvoPrinter::setOrvoConfiguration(std::string orvoConfiguration, ConfigurationSetCompletion completion) {
    completion = inLane(std::move(completion));
    // The document may be long and may carry settings the app keeps private: only its size is logged.
    Log(this, "setOrvoConfigurationImpl(orvoConfiguration:completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters({"(" + std::to_string(orvoConfiguration.size()) + " bytes)"});
    });
    enqueue("setOrvoConfigurationImpl(orvoConfiguration:completion:)", false, true,
            [document = std::move(orvoConfiguration), completion = std::move(completion)](
                OrvoPrinter& self, std::optional<Prelix10Error> stateError, const Log&) {
                if (stateError) return completion(OrvoConfigurationSetResult::applied, stateError);
                OrvoConfigurationSetResult result = OrvoConfigurationSetResult::applied;
                std::optional<Prelix10Error> failure;
                try {
                    result = self.internalSetOrvoConfig(document, self.snapshot().orvoConfigurationTimeout);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = currentError();
                }
                self.closeIfConnectionEnded();
                if (failure) return completion(OrvoConfigurationSetResult::applied, std::move(failure));
                completion(result, std::nullopt);
            });
}

void OrvoPrinter::getOrvoConfiguration(std::optional<std::string> password,
                                       ConfigurationCompletion completion) {
    completion = inLane(std::move(completion));
    Log(this, "getOrvoConfigurationImpl(password:completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters({describeSecret(password)});
    });
    enqueue("getOrvoConfigurationImpl(password:completion:)", false, true,
            [password = std::move(password), completion = std::move(completion)](
                OrvoPrinter& self, std::optional<Prelix10Error> stateError, const Log&) {
                if (stateError) return completion(std::nullopt, stateError);
                std::optional<std::string> document;
                std::optional<Prelix10Error> failure;
                try {
                    document = self.internalGetOrvoConfig(OrvoConfigArea::user, password,
                                                          self.snapshot().orvoConfigurationTimeout);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = currentError();
                }
                self.closeIfConnectionEnded();
                if (failure) return completion(std::nullopt, std::move(failure));
                completion(std::move(document), std::nullopt);
            });
}

void OrvoPrinter::getDefaultOrvoConfiguration(ConfigurationCompletion completion) {
    completion = inLane(std::move(completion));
    Log(this, "getDefaultOrvoConfigurationImpl(completion:)", __LINE__).writeIfLogging("");
    enqueue("getDefaultOrvoConfigurationImpl(completion:)", false, true,
            [completion = std::move(completion)](OrvoPrinter& self, std::optional<Prelix10Error> stateError,
                                                 const Log&) {
                if (stateError) return completion(std::nullopt, stateError);
                std::optional<std::string> document;
                std::optional<Prelix10Error> failure;
                try {
                    document = self.internalGetOrvoConfig(OrvoConfigArea::factory, std::nullopt,
                                                          self.snapshot().orvoConfigurationTimeout);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = currentError();
                }
                self.closeIfConnectionEnded();
                if (failure) return completion(std::nullopt, std::move(failure));
                completion(std::move(document), std::nullopt);
            });
}

std::future<std::int64_t> OrvoPrinter::print(std::string command, OrvoSpoolJobSettings orvoSpoolJobSettings) {
    if (processQueue_->isCurrent() || lane_->isCurrent())
        return refusedOnOwnQueue<std::int64_t>(PrintJobFate::notSent);
    auto promise = std::make_shared<std::promise<std::int64_t>>();
    auto future = promise->get_future();
    settlingFuture([&] {
        print(std::move(command), std::move(orvoSpoolJobSettings),
              [promise](std::int64_t jobId, std::optional<Prelix10Error> error) {
                  Settle<std::int64_t>{promise}(error ? std::nullopt : std::optional<std::int64_t>(jobId),
                                                error);
              });
    });
    return future;
}
std::future<OrvoSpoolJobStatus> OrvoPrinter::getSpoolJobStatus(std::int64_t jobId) {
    if (processQueue_->isCurrent() || lane_->isCurrent()) return refusedOnOwnQueue<OrvoSpoolJobStatus>();
    auto promise = std::make_shared<std::promise<OrvoSpoolJobStatus>>();
    auto future = promise->get_future();
    settlingFuture([&] { getSpoolJobStatus(jobId, Settle<OrvoSpoolJobStatus>{promise}); });
    return future;
}
std::future<std::vector<OrvoSpoolJobStatus>> OrvoPrinter::getSpoolJobStatusList(std::int64_t size) {
    if (processQueue_->isCurrent() || lane_->isCurrent())
        return refusedOnOwnQueue<std::vector<OrvoSpoolJobStatus>>();
    auto promise = std::make_shared<std::promise<std::vector<OrvoSpoolJobStatus>>>();
    auto future = promise->get_future();
    settlingFuture([&] { getSpoolJobStatusList(size, Settle<std::vector<OrvoSpoolJobStatus>>{promise}); });
    return future;
}
std::future<OrvoConfigurationSetResult> OrvoPrinter::setOrvoConfiguration(std::string orvoConfiguration) {
    if (processQueue_->isCurrent() || lane_->isCurrent())
        return refusedOnOwnQueue<OrvoConfigurationSetResult>();
    auto promise = std::make_shared<std::promise<OrvoConfigurationSetResult>>();
    auto future = promise->get_future();
    settlingFuture([&] {
        setOrvoConfiguration(std::move(orvoConfiguration), [promise](OrvoConfigurationSetResult result,
                                                                     std::optional<Prelix10Error> error) {
            Settle<OrvoConfigurationSetResult>{promise}(
                error ? std::nullopt : std::optional<OrvoConfigurationSetResult>(result), error);
        });
    });
    return future;
}
std::future<std::string> OrvoPrinter::getOrvoConfiguration(std::optional<std::string> password) {
    if (processQueue_->isCurrent() || lane_->isCurrent()) return refusedOnOwnQueue<std::string>();
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    settlingFuture([&] { getOrvoConfiguration(std::move(password), Settle<std::string>{promise}); });
    return future;
}
std::future<std::string> OrvoPrinter::getDefaultOrvoConfiguration() {
    if (processQueue_->isCurrent() || lane_->isCurrent()) return refusedOnOwnQueue<std::string>();
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    settlingFuture([&] { getDefaultOrvoConfiguration(Settle<std::string>{promise}); });
    return future;
}

std::future<void> OrvoPrinter::open() {
    if (processQueue_->isCurrent() || lane_->isCurrent()) return refusedOnOwnQueue<void>();
    return awaitError([this](Completion c) { open(std::move(c)); });
}
std::future<void> OrvoPrinter::close() {
    if (processQueue_->isCurrent() || lane_->isCurrent()) return refusedOnOwnQueue<void>();
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    settlingFuture([&] {
        // Asked for from inside a delegate event, the event itself may wait for the future.
        close([promise] { promise->set_value(); }, false);
    });
    return future;
}
std::future<void> OrvoPrinter::write(ByteBlock data, int timeout) {
    if (processQueue_->isCurrent() || lane_->isCurrent()) return refusedOnOwnQueue<void>();
    return awaitError(
        [this, &data, timeout](Completion c) { write(std::move(data), timeout, std::move(c)); });
}
std::future<void> OrvoPrinter::print(ByteBlock raw) {
    if (processQueue_->isCurrent() || lane_->isCurrent())
        return refusedOnOwnQueue<void>(PrintJobFate::notSent);
    return awaitError([this, &raw](Completion c) { print(std::move(raw), std::move(c)); });
}
std::future<void> OrvoPrinter::print(std::string command) {
    if (processQueue_->isCurrent() || lane_->isCurrent())
        return refusedOnOwnQueue<void>(PrintJobFate::notSent);
    return awaitError([this, &command](Completion c) { print(std::move(command), std::move(c)); });
}
std::future<ByteBlock> OrvoPrinter::read(int size) {
    if (processQueue_->isCurrent() || lane_->isCurrent()) return refusedOnOwnQueue<ByteBlock>();
    auto promise = std::make_shared<std::promise<ByteBlock>>();
    auto future = promise->get_future();
    settlingFuture([&] {
        read(size, [promise](std::optional<ByteBlock> bytes, std::optional<Prelix10Error> error) {
            if (error)
                promise->set_exception(std::make_exception_ptr(*error));
            else if (bytes)
                promise->set_value(std::move(*bytes));
            else
                promise->set_exception(std::make_exception_ptr(
                    Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError)));
        });
    });
    return future;
}
std::future<std::shared_ptr<const OrvoPrinterStatus>> OrvoPrinter::getStatus() {
    if (processQueue_->isCurrent() || lane_->isCurrent())
        return refusedOnOwnQueue<std::shared_ptr<const OrvoPrinterStatus>>();
    auto promise = std::make_shared<std::promise<std::shared_ptr<const OrvoPrinterStatus>>>();
    auto future = promise->get_future();
    settlingFuture([&] {
        getStatus(
            [promise](std::shared_ptr<const OrvoPrinterStatus> status, std::optional<Prelix10Error> error) {
                if (error)
                    promise->set_exception(std::make_exception_ptr(*error));
                else if (status)
                    promise->set_value(std::move(status));
                else
                    promise->set_exception(std::make_exception_ptr(
                        Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError)));
            });
    });
    return future;
}

PrinterInformationRecord OrvoPrinter::getPrinterSpec(const std::shared_ptr<RawPort>& rawPort,
                                                     std::int64_t timeout) {
    Stopwatch stopwatch;
    stopwatch.start();
    PrinterInformationRecord information = this->informationRecord().value_or(PrinterInformationRecord());
    if (information.model != OrvoPrinterModel::unknown &&
        information.emulation != OrvoPrinterEmulation::unknown) {
        return information;
    }
    auto [detection, emulation] =
        PrinterSpecDetectorFactory::create(rawPort)->detect(remaining(timeout, stopwatch));
    if (!detection || detection->model() == OrvoPrinterModel::unknown ||
        emulation == OrvoPrinterEmulation::unknown) {
        raiseError(Log(this, "getPrinterSpec(port:timeout:)", __LINE__), unsupportedModel());
    }
    information.modelDetectionInformation = detection;
    information.model = detection->model();
    information.emulation = emulation;
    setInformation(information);
    return information;
}

void OrvoPrinter::internalOpen(std::int64_t timeout) {
    const Log log(this, "internalOpen(timeout:)", __LINE__);
    Stopwatch stopwatch;
    stopwatch.start();
    const auto settings = connectionSettings();
    // With auto-switch, any interface of the device may do; without a known identifier of the device on
    // its other interfaces the base interface is opened as without it.
    std::shared_ptr<RawPort> rawPort;
    if (settings.autoSwitchInterface()) {
        if (const auto target = AutoSwitchInterfaceSearch::targetIdentifier(informationRecord(), settings)) {
            auto errors = AutoSwitchInterfaceSearch::emptyErrorTable();
            try {
                rawPort = AutoSwitchInterfaceSearch::open(settings.interfaceType(), settings.identifier(),
                                                          *target, remaining(timeout, stopwatch), errors);
            } catch (const Prelix10Error& error) {
                if (error.kind() == Prelix10ErrorKind::communication) {
                    std::lock_guard fields(fieldsMutex_);
                    errorDetail_.internalAutoSwitchInterfaceOpenErrors = errors;
                }
                throw;
            }
        }
    }
    if (!rawPort) {
        rawPort = RawPortFactory::create(settings.interfaceType(), settings.identifier());
        OrvoDeviceManager::registerPort(rawPort, remaining(timeout, stopwatch));
        try {
            rawPort->open(remaining(timeout, stopwatch));
        } catch (...) {
            OrvoDeviceManager::releasePort(rawPort.get());
            throw;
        }
    }
    finishOpen(rawPort, settings, remaining(timeout, stopwatch));
}

void OrvoPrinter::finishOpen(const std::shared_ptr<RawPort>& rawPort, const OrvoConnectionSettings& settings,
                             std::int64_t timeout) {
    const Log log(this, "internalOpen(timeout:)", __LINE__);
    Stopwatch stopwatch;
    stopwatch.start();
    try {
        auto information = getPrinterSpec(rawPort, remaining(timeout, stopwatch));
        log.writeIfLogging("information - " + information.description());
        const auto spec = PrinterSpecTable::findSpec(information.model);
        if (!spec || !spec->supportPortOpen) raiseError(log, unsupportedModel());
        auto printerPort =
            PrinterPortFactory::create(rawPort, information.emulation, spec->isGetStatusViaTcp9100);
        if (jobCountLeft_) printerPort->carryJobCount(*jobCountLeft_);
        printerPort->initialize(remaining(timeout, stopwatch));
        if (spec->supportAutoSwitchInterface && settings.autoSwitchInterface()) {
            // Kept so that a later open can reach the printer over its other interfaces.
            auto identifier = ConnectionIdentifierReader::read(*printerPort, remaining(timeout, stopwatch));
            identifier.specifiedIdentifier = settings.identifier();
            OrvoConnectionIdentifierManager::save(identifier, remaining(timeout, stopwatch));
            information.connectionIdentifier = ConnectionIdentifierReader::toRecord(identifier);
        }
        auto control = PrinterControlFactory::create(
            printerPort,
            {spec->supportSpoolPrint, spec->supportOrvoConfig, spec->supportGetCommandAvailableInformation});
        port_ = printerPort;
        printerControl_ = control;
        setInformation(information);
        auto setting = makeSetting(printerPort, control, information);
        {
            std::lock_guard fields(fieldsMutex_);
            setting_ = std::move(setting);
            isOpened_ = true;
            registeredPort_ = rawPort.get();
        }
        // Monitoring starts last; when it cannot start, the open fails.
        auto monitor = std::make_shared<PollingMonitor>(weak_from_this(), printerPort);
        try {
            monitor->startMonitoring();
        } catch (...) {
            port_.reset();
            printerControl_.reset();
            std::lock_guard fields(fieldsMutex_);
            isOpened_ = false;
            registeredPort_ = nullptr;
            throw;
        }
        {
            std::lock_guard fields(fieldsMutex_);
            restingMonitor_ = monitor;
        }
        monitor_ = std::move(monitor);
    } catch (...) {
        rawPort->close();
        OrvoDeviceManager::releasePort(rawPort.get());
        throw;
    }
}

std::shared_ptr<OrvoPrinterSetting> OrvoPrinter::setting() const {
    std::lock_guard guard(fieldsMutex_);
    return setting_;
}

std::shared_ptr<OrvoPrinterSetting> OrvoPrinter::makeSetting(const std::shared_ptr<PrinterPort>& port,
                                                             const std::shared_ptr<PrinterControl>& control,
                                                             const PrinterInformationRecord& information) {
    auto post = [weak = weak_from_this()](std::function<void()> body) {
        auto self = weak.lock();
        // Inherited by a forked child, the printer's connection is the parent's: refused as when it is gone.
        if (!self || self->inheritedFromParent_.load()) return false;
        self->processQueue_->async([self, body = std::move(body)] {
            std::lock_guard guard(self->lock_);
            body();
        });
        return true;
    };
    std::shared_ptr<OrvoPrinterSettingFirmware> firmware;
    try {
        auto isOnQueue = [weak = weak_from_this()] {
            const auto self = weak.lock();
            return self && self->processQueue_->isCurrent();
        };
        // Runs on the queue under the lock, as the monitor's close does.
        auto linkLost = [weak = weak_from_this()] {
            const auto self = weak.lock();
            if (self && self->isOpened()) self->internalClose();
        };
        firmware =
            OrvoPrinterSettingFirmware::create(port, information.toOrvoPrinterInformation(), control,
                                               std::move(post), std::move(isOnQueue), std::move(linkLost));
    } catch (const Prelix10Error& error) {
        // A model without a firmware object still opens; its setting object has none.
        Log(this, "makeSetting(port:control:information:)", __LINE__)
            .writeIfLogging("Error - " + error.description());
    }
    return std::make_shared<OrvoPrinterSetting>(std::move(firmware));
}

void OrvoPrinter::internalClose() {
    if (monitor_) {
        monitor_->stopMonitoring();
        monitor_.reset();
        std::lock_guard fields(fieldsMutex_);
        restingMonitor_.reset();
    }
    if (port_) {
        // Seen ended, and not by the library: the printer (or the network) ended it.
        const bool lost = !port_->isConnected() && !port_->endedByLibrary();
        port_->close();
        auto left = std::make_shared<JobCountDebt>(port_->jobCountLeft());
        if (lost) left->connectionLost();
        jobCountLeft_ = std::move(left);
        OrvoDeviceManager::releasePort(&port_->rawPort());
    }
    std::lock_guard fields(fieldsMutex_);
    isOpened_ = false;
    registeredPort_ = nullptr;
}

void OrvoPrinter::dropInheritedConnection() {
    if (port_) port_->rawPort().releaseInheritedCopies();
    keepParentsConnection(std::exchange(port_, nullptr));
    keepParentsConnection(std::exchange(printerControl_, nullptr));
    keepParentsConnection(std::exchange(monitor_, nullptr));
    keepParentsConnection(std::exchange(retiringMonitor_, nullptr));
    std::lock_guard fields(fieldsMutex_);
    keepParentsConnection(setting_);
    restingMonitor_.reset();
    isOpened_ = false;
    registeredPort_ = nullptr;
}

void OrvoPrinter::internalWrite(const ByteBlock& data, std::int64_t timeout) {
    if (!port_) raiseUnexpectedState(Log(this, "internalWrite(data:timeout:)", __LINE__), 552);
    port_->write(data, timeout);
}

ByteBlock OrvoPrinter::internalRead(std::int64_t size) {
    if (!port_) raiseUnexpectedState(Log(this, "internalRead(size:)", __LINE__), 542);
    return port_->readOnce(size);
}

void OrvoPrinter::internalPrint(const ByteBlock& data, std::int64_t timeout) {
    if (!printerControl_) raiseUnexpectedState(Log(this, "internalPrint(data:timeout:)", __LINE__), 562);
    printerControl_->printLegacy(data, timeout);
}

std::shared_ptr<const OrvoPrinterStatus> OrvoPrinter::internalGetStatus(std::int64_t timeout) {
    if (!port_) raiseUnexpectedState(Log(this, "internalGetStatus(timeout:)", __LINE__), 597);
    return port_->getStatus(timeout);
}

OrvoSpoolJobSettingsAdditionalInfo OrvoPrinter::spoolAdditionalInfo() const {
    const DeviceFacts facts = HostFacts::deviceFacts();
    OrvoSpoolJobSettingsAdditionalInfo info;
    info.note = "";
    info.app_info = facts.applicationName;
    info.host_model = facts.deviceModel;
    info.host_OS = facts.operatingSystem;
    if (connectionSettings().interfaceType() == InterfaceType::lan && port_) {
        info.host_IP = NetworkInformation::localIPAddress(port_->rawPort().actualIdentifier());
    }
    return info;
}

std::int64_t OrvoPrinter::internalSpoolPrint(const ByteBlock& data, const OrvoSpoolJobSettings& settings,
                                             std::int64_t timeout) {
    if (!printerControl_) {
        raiseUnexpectedState(Log(this, "internalSpoolPrint(data:orvoSpoolJobSettings:timeout:)", __LINE__),
                             572);
    }
    return printerControl_->printSpool(data, settings, spoolAdditionalInfo(), timeout);
}

OrvoSpoolJobStatus OrvoPrinter::internalGetSpoolJobStatus(std::int64_t jobId, std::int64_t timeout) {
    if (!printerControl_)
        raiseUnexpectedState(Log(this, "internalGetSpoolJobStatus(jobId:timeout:)", __LINE__), 607);
    return printerControl_->getSpoolJobStatus(jobId, timeout);
}

std::vector<OrvoSpoolJobStatus> OrvoPrinter::internalGetSpoolJobStatusList(std::int64_t size,
                                                                           std::int64_t timeout) {
    if (!printerControl_) {
        raiseUnexpectedState(Log(this, "internalGetSpoolJobStatusList(size:timeout:)", __LINE__), 617);
    }
    return printerControl_->getSpoolJobStatusList(size, timeout);
}

OrvoConfigurationSetResult OrvoPrinter::internalSetOrvoConfig(const std::string& orvoConfig,
                                                              std::int64_t timeout) {
    if (!printerControl_)
        raiseUnexpectedState(Log(this, "internalSetOrvoConfig(orvoConfig:timeout:)", __LINE__), 627);
    return printerControl_->setOrvoConfig(orvoConfig, timeout);
}

std::string OrvoPrinter::internalGetOrvoConfig(OrvoConfigArea area,
                                               const std::optional<std::string>& password,
                                               std::int64_t timeout) {
    if (!printerControl_) {
        raiseUnexpectedState(Log(this, "internalGetOrvoConfig(area:password:timeout:)", __LINE__), 637);
    }
    return printerControl_->getOrvoConfig(area, password, timeout);
}

}  // namespace Prelix10
