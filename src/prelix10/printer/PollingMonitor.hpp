#pragma once

// The background monitor of an open printer object: twice a second, while no operation holds the printer,
// it polls the status and the accessories through the printer's port and turns what it sees into delegate
// events. Events of a poll are collected while the printer's lock is held and raised after it is released,
// in order, on the monitor's thread, so a delegate may call any operation of the printer (even wait for it).
// Each pass runs on the global queue and the period between passes waits on the process's timer, so the
// monitor holds a thread only during a pass; with no delegate to serve it rests (no timer, no thread) until
// the printer reports that a delegate was set.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "prelix10/core/Cancellation.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/Timer.hpp"
#include "prelix10/printer/DelegateManager.hpp"

namespace Prelix10 {

class OrvoPrinter;
class PrinterPort;

class PollingMonitor final : public Cancelable,
                             public CancelableProtocol,
                             public std::enable_shared_from_this<PollingMonitor> {
  public:
    static constexpr std::chrono::milliseconds kPollInterval{500};
    static constexpr std::int64_t kPollTimeout = 10000;
    static constexpr std::size_t kReadSize = 1024;
    // A printer that sends its status by itself and has said nothing for this long is asked, so that a
    // frozen one is noticed within a poll's time.
    static constexpr std::chrono::milliseconds kLongestSilence{2 * kPollInterval};

    // port: the printer's port for this open, whose silence the monitor judges (from now on) even while
    // operations hold the printer.
    explicit PollingMonitor(std::weak_ptr<OrvoPrinter> printer, std::weak_ptr<PrinterPort> port = {});

    // Starts the loop on the global queue and returns at once.
    void startMonitoring();
    // Asks the loop to end and returns at once; no event starts after this returns.
    void stopMonitoring();
    // Called by the printer after a delegate was set: a monitor at rest resumes its passes, the next one a
    // period after the last.
    void delegatesChanged();
    // For the close that stopped this monitor: when an event is running now, keeps the completion and runs
    // it right after that event returns, on the monitor's thread (so that nothing follows it and the event
    // never outlives it), and answers true. A close requested from inside an event of this monitor that
    // passes it as requestedFromEventOf is not held back (its requester may wait for it there).
    bool deferUntilEventEnds(std::function<void()>& completion, const PollingMonitor* requestedFromEventOf);
    // For an operation that saw the connection end and closes the printer (under the printer's lock, before
    // the close stops this monitor): every manager raises the communication-error event with the error, once,
    // from this monitor's thread, as after a failed poll; a close asked for meanwhile reports after those
    // events. False when this monitor has reported a failed poll already (its own close follows) or has
    // ended.
    bool reportConnectionEnd(const Prelix10Error& error);
    // The monitor whose event runs on the calling thread, if any.
    static const PollingMonitor* raisingOnThisThread();
    // Loops running now, in the whole process (for tests of the lifecycle).
    static int runningLoops();
    // Passes run so far, in the whole process (for tests of the pace).
    static std::uint64_t passesRun();

    // In a forked child: the monitor's loop, timer and event were the parent's and do not run here (unless
    // the fork was made from inside this monitor's event, whose thread goes on in the child). Such a monitor
    // is never waited for and none of its locks is taken: a thread of the parent may have held them.
    bool isInherited() const;

    void operationWillStart() override {}
    void runOperation(std::function<void()> completion) override;

  private:
    // One pass; false when the loop ends.
    bool pass();
    void poll(PrinterPort& port, std::int64_t timeout, PendingEvents& events);
    std::vector<DelegateManager*> activeDelegateManagers();
    void createDelegateManagers(OrvoPrinter& printer);
    void takeDelegates(const PrinterDelegates& delegates);
    // Raises the events in order while the monitor is not stopped (the events of a connection end that an
    // operation saw, even once it is).
    void raise(const PendingEvents& events, OrvoPrinter& printer, bool evenWhenStopped = false);
    // Raises the error events of a connection end that an operation saw, then runs the completions of the
    // closes held back meanwhile.
    void raiseConnectionEnd(const Prelix10Error& error);
    // One pass on the global queue, then the next one armed, a rest, or the end of the loop.
    void step();
    // On the timer thread: hands the next pass to the global queue.
    void timerFired();
    // Under gate_: waits on the timer until the given time, then runs a pass. False when no timer can be had.
    bool armPass(Timer::Clock::time_point at);
    bool shouldEnd() const;
    // After a pass that could not poll (an operation held the printer, or the poll gave way to one): the
    // error a printer silent for a poll's time is told by, the one the poll met if it did.
    void noteUnanswered(const std::optional<Prelix10Error>& met);
    // True once nothing was heard from the printer for a poll's time (no status, reply or taken bytes of
    // an operation, no answered poll) since the monitor began watching it, while the polls could not run.
    bool silentForAPoll() const;
    // How long the printer has said nothing, as silentForAPoll counts it.
    Timer::Clock::duration silence() const;
    // What a poll may wait: a poll's time, less what the printer has already been silent for while polls
    // could not run (never below a period).
    std::int64_t pollBudget() const;

    std::weak_ptr<OrvoPrinter> printer_;
    const pid_t createdIn_;
    // Touched only by the loop.
    std::unique_ptr<PrinterDelegateManager> printerDelegateManager_;
    std::unique_ptr<DrawerDelegateManager> drawerDelegateManager_;
    std::unique_ptr<InputDeviceDelegateManager> inputDeviceDelegateManager_;
    std::unique_ptr<DisplayDelegateManager> displayDelegateManager_;

    // Touched only by the passes, which never overlap.
    bool managersCreated_ = false;
    // Set by a pass: some delegate was served (or the pass was skipped), so the period goes on.
    bool keepPolling_ = true;
    // The port watched, and since when (the monitor's start, then each answered poll): a printer that
    // keeps operations waiting on it while polls cannot run is told frozen once nothing was heard from it
    // for a poll's time, counted from the later of this and the port's lastHeard().
    std::weak_ptr<PrinterPort> port_;
    Timer::Clock::time_point answeredAt_;
    bool rested_ = false;
    // Set while passes could not poll since the last answered poll; what the last poll that gave way met
    // ("Request timed out.", or a refused status port's error): the error a silent printer is told by.
    bool unanswered_ = false;
    std::optional<Prelix10Error> unansweredCause_;

    // Where the loop stands; a pass is queued or running, the loop waits on the timer, rests, or has ended.
    enum class Phase { idle, pass, waiting, resting, ended };

    std::mutex gate_;
    Phase phase_ = Phase::idle;
    std::optional<Timer::Id> timer_;
    Timer::Clock::time_point lastPassEnd_{};
    bool delegatesChanged_ = false;
    std::function<void()> completion_;
    bool raising_ = false;
    std::vector<std::function<void()>> deferred_;
    // A failure was reported (a failed poll, or a connection end an operation saw): no other is.
    bool failureReported_ = false;
    // The connection end an operation saw, until a pass raises its events; while they are raised, the
    // completions held back wait for all of them.
    std::optional<Prelix10Error> connectionEnd_;
    bool raisingConnectionEnd_ = false;
};

}  // namespace Prelix10
