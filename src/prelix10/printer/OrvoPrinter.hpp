#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "prelix10/core/ByteBlock.hpp"
#include "prelix10/core/Export.hpp"
#include "prelix10/core/OrvoConfigurationSetResult.hpp"
#include "prelix10/core/OrvoConnectionSettings.hpp"
#include "prelix10/core/OrvoPrinterInformation.hpp"
#include "prelix10/core/OrvoPrinterStatus.hpp"
#include "prelix10/core/OrvoSpoolJob.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/printer/PrinterDelegates.hpp"
#include "prelix10/printer/PrinterInformationRecord.hpp"

namespace Prelix10 {

class PrinterPort;
class JobCountDebt;
class RawPort;
class PrinterControl;
class SerialQueue;
class PollingMonitor;
class CompletionLane;
class OrvoPrinterSetting;
struct OrvoSpoolJobSettingsAdditionalInfo;
enum class OrvoConfigArea : std::uint8_t;

// One printer. Every operation runs later on the object's own serial queue ("Prelix10.OrvoPrinter") under
// its operation lock and reports through a completion, called exactly once; each also has an awaitable form.
// The completions of one printer run one at a time, in call order, on a thread of the library's pool (the
// queue's, while the lock is held), never on a thread the library keeps time with (its timer's, its
// reactor's, a monitor's), and never inside another completion: a call made from a completion reports after
// that completion has returned. A completion must not wait for another operation of the same object; it may
// wait for an operation of another object.
// Out of call order: a print reports by its own deadline, whatever runs ahead of it. One whose time runs out
// while it still waits for its turn reports "Print timed out." (nothing sent) then, without the lock, ahead
// of the operation still running (after a completion of this printer already running, if any), and never
// runs. So carry each job in its own completion (capture it there): never keep a queue of pending jobs in
// call order and take the oldest in each completion.
// When the process can make no thread to run an operation, the call still returns normally: a close runs on
// the calling thread, and any other operation reports "No thread could be started." (unknown; a print's with
// nothing sent) through its completion on the calling thread: before the call returns, or, for a call made
// from inside a completion, right after that completion returns.
class PRELIX10_EXPORT OrvoPrinter : public std::enable_shared_from_this<OrvoPrinter> {
  public:
    using Completion = std::function<void(std::optional<Prelix10Error>)>;
    using ReadCompletion = std::function<void(std::optional<ByteBlock>, std::optional<Prelix10Error>)>;
    using StatusCompletion =
        std::function<void(std::shared_ptr<const OrvoPrinterStatus>, std::optional<Prelix10Error>)>;
    // The job id, or -1 with the error.
    using SpoolPrintCompletion = std::function<void(std::int64_t, std::optional<Prelix10Error>)>;
    using SpoolJobStatusCompletion =
        std::function<void(std::optional<OrvoSpoolJobStatus>, std::optional<Prelix10Error>)>;
    using SpoolJobStatusListCompletion =
        std::function<void(std::optional<std::vector<OrvoSpoolJobStatus>>, std::optional<Prelix10Error>)>;
    // The printer's answer, or applied with the error.
    using ConfigurationSetCompletion =
        std::function<void(OrvoConfigurationSetResult, std::optional<Prelix10Error>)>;
    using ConfigurationCompletion =
        std::function<void(std::optional<std::string>, std::optional<Prelix10Error>)>;

    static constexpr int kDefaultOpenTimeout = 10000;
    static constexpr int kDefaultGetStatusTimeout = 5000;
    static constexpr int kDefaultPrintTimeout = 30000;
    static constexpr int kDefaultOrvoConfigurationTimeout = 90000;

    static std::shared_ptr<OrvoPrinter> create(OrvoConnectionSettings connectionSettings);
    // The common initialiser: discovery hands over what it found.
    static std::shared_ptr<OrvoPrinter> create(OrvoConnectionSettings connectionSettings,
                                               std::optional<PrinterInformationRecord> information);
    // Closes an open connection (the device is released for other objects) without waiting for the queue.
    ~OrvoPrinter();
    OrvoPrinter(const OrvoPrinter&) = delete;
    OrvoPrinter& operator=(const OrvoPrinter&) = delete;

    // What is known of the printer (model, emulation, identifiers, network-card record), in the shared form.
    std::optional<OrvoPrinterInformation> information() const;

    // Plain properties, guarded so that the app's thread and the queue never race.
    std::optional<PrinterInformationRecord> informationRecord() const;
    void setInformation(std::optional<PrinterInformationRecord> information);
    OrvoConnectionSettings connectionSettings() const;
    void setConnectionSettings(OrvoConnectionSettings settings);
    int openTimeout() const;
    void setOpenTimeout(int milliseconds);
    int getStatusTimeout() const;
    void setGetStatusTimeout(int milliseconds);
    int printTimeout() const;
    void setPrintTimeout(int milliseconds);
    int orvoConfigurationTimeout() const;
    void setOrvoConfigurationTimeout(int milliseconds);
    std::optional<std::string> printTemplate() const;  // print then takes field data: README "Templates"
    void setPrintTemplate(std::optional<std::string> templateDocument);
    Prelix10ErrorDetail errorDetail() const;
    // True from a successful open until a close, or until the library found the connection ended: the
    // operation (or the monitor's poll) that finds it so closes the printer. False means open it again
    // before printing again; a print that was not sent is then safe to print again.
    bool isOpened() const;
    // The setting object made by the last open (its firmware object included); nothing before the first.
    std::shared_ptr<OrvoPrinterSetting> setting() const;

    // The app's delegates, held weakly; safe to set from any thread. While the printer is open, a
    // background monitor raises their events on a thread of its own; a change takes effect at its next poll.
    std::weak_ptr<PrinterDelegate> printerDelegate() const;
    void setPrinterDelegate(std::weak_ptr<PrinterDelegate> delegate);
    std::weak_ptr<DrawerDelegate> drawerDelegate() const;
    void setDrawerDelegate(std::weak_ptr<DrawerDelegate> delegate);
    std::weak_ptr<InputDeviceDelegate> inputDeviceDelegate() const;
    void setInputDeviceDelegate(std::weak_ptr<InputDeviceDelegate> delegate);
    std::weak_ptr<DisplayDelegate> displayDelegate() const;
    void setDisplayDelegate(std::weak_ptr<DisplayDelegate> delegate);

    // Opens the printer within openTimeout() milliseconds, counted from this call. A LAN open by address
    // or MAC address waits for its printer's discovery reply holding no thread, and nothing queued behind it
    // on this object runs meanwhile. Such an open still waiting when the object is closed, released or
    // destroyed, or when the process exits, ends at once with "Open failed." (communication); the close
    // runs after it. An open that could get no thread to go on with ends with "No thread could be
    // started." (unknown), by its timeout whatever it waits for; one that finds no descriptor to be had
    // for its network check or lookup asks again within its timeout, then ends "No file descriptor could be
    // opened." (unknown).
    void open(Completion completion);
    // A close that stops the monitor reports only after the delegate event running then has returned, even
    // one asked for from inside that event: its completion then runs on the monitor's thread right after the
    // event (so the event must not wait for it). The awaitable form asked for from inside an event is not
    // held back, so that the event may wait for it.
    //
    // In a forked child, a printer that was open at the fork, or whose operation (or completion, or monitor
    // poll) was running on another thread then, is inherited: its connection is the parent's, and a thread
    // inside it does not exist in the child, so the child never waits for it. Its monitor does not run in the
    // child. Its close only drops the child's copies (the connection stays the parent's) and reports; until
    // then every other operation fails at once with "Invalid operation." (a print's with nothing sent), and
    // its setting object's operations fail as those of a closed printer do.
    void close(std::function<void()> completion);
    void write(ByteBlock data, int timeout, Completion completion);
    void read(int size, ReadCompletion completion);
    // A print (bytes as they are, or a command document compiled for the printer) succeeds once the
    // printer reports the job printed. Each error tells the job's fate (Prelix10Error::jobFate(): notSent,
    // safe to print again, or mayBeOnPaper): see "When a print fails: is the receipt on paper?" in the
    // README before printing a receipt again.
    void print(ByteBlock raw, Completion completion);
    void print(std::string command, Completion completion);
    void getStatus(StatusCompletion completion);

    // Spooler and configuration store of the printers that have them; the printer control refuses the
    // others with "Not supported model.".
    void print(std::string command, OrvoSpoolJobSettings orvoSpoolJobSettings,
               SpoolPrintCompletion completion);
    void getSpoolJobStatus(std::int64_t jobId, SpoolJobStatusCompletion completion);
    void getSpoolJobStatusList(std::int64_t size, SpoolJobStatusListCompletion completion);
    void setOrvoConfiguration(std::string orvoConfiguration, ConfigurationSetCompletion completion);
    // The current configuration document; the password is never logged.
    void getOrvoConfiguration(std::optional<std::string> password, ConfigurationCompletion completion);
    // The default configuration document, read without a password.
    void getDefaultOrvoConfiguration(ConfigurationCompletion completion);

    // Awaitable forms: the future holds the result, or the error as its exception.
    std::future<void> open();
    std::future<void> close();
    std::future<void> write(ByteBlock data, int timeout);
    std::future<ByteBlock> read(int size);
    // The prints above; their errors as there (README, "When a print fails: is the receipt on paper?").
    std::future<void> print(ByteBlock raw);
    std::future<void> print(std::string command);
    std::future<std::shared_ptr<const OrvoPrinterStatus>> getStatus();
    std::future<std::int64_t> print(std::string command, OrvoSpoolJobSettings orvoSpoolJobSettings);
    std::future<OrvoSpoolJobStatus> getSpoolJobStatus(std::int64_t jobId);
    std::future<std::vector<OrvoSpoolJobStatus>> getSpoolJobStatusList(std::int64_t size);
    std::future<OrvoConfigurationSetResult> setOrvoConfiguration(std::string orvoConfiguration);
    std::future<std::string> getOrvoConfiguration(std::optional<std::string> password);
    std::future<std::string> getDefaultOrvoConfiguration();

    std::string description() const;

  private:
    friend class PollingMonitor;
    OrvoPrinter(OrvoConnectionSettings connectionSettings,
                std::optional<PrinterInformationRecord> information);

    // The operation lock: held by each operation with its completion, and by a monitor's poll. It knows the
    // thread that holds it, so that a forked child can tell a lock held by a thread it does not have, and
    // counts the operations waiting for it, so that a poll holding it gives way to them.
    class OperationLock {
      public:
        void lock();
        bool try_lock();
        void unlock();
        const std::atomic<int>& waitingOperations() const { return waiting_; }

      private:
        friend class OrvoPrinter;
        std::mutex mutex_;
        std::atomic<const void*> holder_{nullptr};
        std::atomic<int> waiting_{0};
    };

    // In a forked child, on the forking thread: marks every printer that was open, or whose operation lock a
    // thread of the parent held (that lock is made anew), and makes anew a field lock such a thread held.
    static void markInheritedInChild();
    // The live printers' fork handler (ForkRank::printers), installed at load.
    static const bool forkHandlers_;

    // A close that reports after the delegate event running then (even when asked for from inside it), or,
    // with heldBackByOwnEvent false, not after an event it was asked for from.
    void close(std::function<void()> completion, bool heldBackByOwnEvent);

    struct Snapshot {
        int openTimeout, getStatusTimeout, printTimeout;
        std::optional<std::string> printTemplate;
        int orvoConfigurationTimeout = kDefaultOrvoConfigurationTimeout;
    };
    Snapshot snapshot() const;

    // The queued body of every operation: lock, fresh error detail (unless kept), state check, work,
    // completion under the lock.
    // A printer inherited by a forked child refuses every operation but the close (closes).
    // With no thread to be had for it, a close runs on the calling thread, and any other operation's body is
    // given "No thread could be started." as its state error, on the calling thread; or, with
    // throwsWhenRefused, the call throws that error.
    template <typename Body>
    void enqueue(const char* name, bool keepErrorDetail, bool requireOpen, Body body, bool closes = false,
                 bool throwsWhenRefused = false);

    void internalOpen(std::int64_t timeout);
    // The rest of an open once its raw port is open: spec detection, ports, control, setting, monitor. On
    // failure the raw port is closed and released.
    void finishOpen(const std::shared_ptr<RawPort>& rawPort, const OrvoConnectionSettings& settings,
                    std::int64_t timeout);

    // A LAN open whose lookup holds no thread (see open()).
    struct PendingOpen;
    // At the public call: starts such an open's lookup. The open has no raw port when it takes the
    // synchronous way.
    std::shared_ptr<PendingOpen> startOpenWithoutThread(Completion completion);
    // Queues the open's step; throws Prelix10Error when no thread can run it now.
    void enqueueOpen(const std::shared_ptr<PendingOpen>& pending);
    // Queues the step again shortly (and again while the open has time left), then ends the open with the
    // lack of a thread; false when not even that can be arranged.
    bool retryOpenLater(const std::shared_ptr<PendingOpen>& pending);
    // The lookup has ended: the open's step goes on as the queue's next item (or, with no thread to be had
    // within the open's time, ends with that error).
    static void resumeOpen(const std::shared_ptr<PendingOpen>& pending);
    static void continueOpen(const std::shared_ptr<PendingOpen>& pending);
    // Under the lock: the rest of the open after its lookup, and its completion.
    void finishOpenWithoutThread(const std::shared_ptr<PendingOpen>& pending);
    // Ends every LAN open still waiting for its printer with this error.
    void cancelPendingOpens(const Prelix10Error& error);
    // Makes the setting object of an open printer; its operations run on this object's queue under its lock.
    std::shared_ptr<OrvoPrinterSetting> makeSetting(const std::shared_ptr<PrinterPort>& port,
                                                    const std::shared_ptr<PrinterControl>& control,
                                                    const PrinterInformationRecord& information);
    void internalClose();
    // The close of a printer inherited by a forked child: the child's copies of the connection's descriptors
    // are closed, and the connection's objects (its port, control, monitor and setting, any lock of which a
    // thread of the parent may have held) are set aside for good, untouched; the printer is closed here.
    void dropInheritedConnection();
    PrinterDelegates delegates() const;
    // The close asked for by a monitor after a failed poll: under the lock, and only while that monitor is
    // still the current one of an open printer.
    void closeFromMonitor(const PollingMonitor* monitor);
    // Run by every operation before its completion: a connection the operation found ended (the printer
    // closed or reset it) leaves the printer closed, as a failed poll of the monitor does, so that it tells
    // the truth and opens again; the delegates hear of it once, from the monitor's thread.
    void closeIfConnectionEnded();
    void internalWrite(const ByteBlock& data, std::int64_t timeout);
    ByteBlock internalRead(std::int64_t size);
    void internalPrint(const ByteBlock& data, std::int64_t timeout);
    std::shared_ptr<const OrvoPrinterStatus> internalGetStatus(std::int64_t timeout);
    // The information to open with: the known model and emulation, else what the port's detector tells.
    PrinterInformationRecord getPrinterSpec(const std::shared_ptr<RawPort>& rawPort, std::int64_t timeout);
    std::int64_t internalSpoolPrint(const ByteBlock& data, const OrvoSpoolJobSettings& settings,
                                    std::int64_t timeout);
    OrvoSpoolJobStatus internalGetSpoolJobStatus(std::int64_t jobId, std::int64_t timeout);
    std::vector<OrvoSpoolJobStatus> internalGetSpoolJobStatusList(std::int64_t size, std::int64_t timeout);
    OrvoConfigurationSetResult internalSetOrvoConfig(const std::string& orvoConfig, std::int64_t timeout);
    std::string internalGetOrvoConfig(OrvoConfigArea area, const std::optional<std::string>& password,
                                      std::int64_t timeout);
    // The host facts sent with every spool job.
    OrvoSpoolJobSettingsAdditionalInfo spoolAdditionalInfo() const;

    mutable std::mutex fieldsMutex_;
    std::optional<PrinterInformationRecord> information_;
    OrvoConnectionSettings connectionSettings_;
    int openTimeout_ = kDefaultOpenTimeout;
    int getStatusTimeout_ = kDefaultGetStatusTimeout;
    int printTimeout_ = kDefaultPrintTimeout;
    int orvoConfigurationTimeout_ = kDefaultOrvoConfigurationTimeout;
    std::optional<std::string> template_;
    Prelix10ErrorDetail errorDetail_;
    bool isOpened_ = false;
    // The raw port registered for the open connection (compared only, never used through this pointer), so
    // that a close asked from any thread can tell the registry that it is under way.
    const RawPort* registeredPort_ = nullptr;
    PrinterDelegates delegates_;
    std::shared_ptr<OrvoPrinterSetting> setting_;
    std::vector<std::weak_ptr<PendingOpen>> pendingOpens_;

    // Touched only on the queue under lock_.
    std::shared_ptr<PrinterPort> port_;
    std::shared_ptr<PrinterControl> printerControl_;
    // The count of a job that the last connection closed still owed (the printer keeps the job, and may count
    // it after the next job's preamble): handed on to the next connection, unless the printer (or the
    // network) ended that connection, as a printer switched off and on does. None before the first close.
    std::shared_ptr<const JobCountDebt> jobCountLeft_;
    // Created by each open, stopped and dropped by close.
    std::shared_ptr<PollingMonitor> monitor_;
    // The open printer's monitor, told when a delegate is set (it rests while it has none to serve); under
    // fieldsMutex_, as a delegate may be set while an operation holds lock_.
    std::weak_ptr<PollingMonitor> restingMonitor_;
    // The monitor of a connection that an operation found ended, until the next close: that close reports
    // after the monitor's error events.
    std::shared_ptr<PollingMonitor> retiringMonitor_;

    OperationLock lock_;
    // Set in a forked child when the printer was open or a thread of the parent held lock_ at the fork;
    // cleared by the close.
    std::atomic<bool> inheritedFromParent_{false};
    std::unique_ptr<SerialQueue> processQueue_;
    // Every completion of this printer runs in it, one at a time.
    std::shared_ptr<CompletionLane> lane_;
    // The public completion as it runs in the lane (an awaitable form's own completion, which only settles
    // its future, is left as it is).
    template <typename... Args>
    std::function<void(Args...)> inLane(std::function<void(Args...)> completion) const;
    // The three print forms' frame: the print's own deadline, the queued body, its completion.
    template <typename Report, typename Run>
    void enqueuePrint(const char* name, Report report, Run run);
};

}  // namespace Prelix10
