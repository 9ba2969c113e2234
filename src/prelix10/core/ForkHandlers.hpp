#pragma once

#include <cstddef>
#include <cstdint>

namespace Prelix10 {

// The library's fork handlers, in one place and in one order that does not depend on which part of the
// library the process used first. pthread_atfork runs prepare steps in the reverse of the order they were
// registered, so handlers registered as each part is first used would take their locks in an order that
// differs from process to process. Here one handler, registered at load, runs every part's prepare step in
// the order of ForkRank (first to last), and the parent's and child's steps in the reverse order.
//
// A rank's prepare step takes the locks of its part; so the locks fork takes stand in this order:
//
//   printers         the live printers (OrvoPrinter)
//   lanLookups       the LAN lookups under way (LANOrvoDeviceDiscoveryManager)
//   lanSockets       the shared discovery sockets' registry (LANOrvoDeviceDiscoveryManager)
//   modelTables      the patterns' compile lock, then the model table's build lock (ModelDetection,
//                    PrinterSpec)
//   fileLogger       the file logger's holder (OrvoLogger)
//   reactor          the reactor's lock (Reactor)
//   timer            the timer's lock (Timer)
//   queues           the queues' registry, every serial queue's lock, the worker pool's, the exit watch's
//                    (DispatchQueue)
//   threadReserve    the thread reserve's lock (ThreadStart)
//   reportReserve    the lock of the threads kept for reports (ReportReserve)
//   log              the log's sink lock, then the logger's header lock (Log)
//   lockDescriptors  the private directory's lock descriptors (OrvoConnectionIdentifier)
//   cInterface       the C interface's handle registry, then its callback tables' lock (CApiSupport)
//   leafLocks        the leaf locks' registry, then every leaf lock (LeafLock)
//   monitorEvents    none: its child step only notes the event the forking thread was raising
//
// The rule that keeps fork from waiting for ever: a thread that holds one of these locks, or a lock that a
// holder of one of them may wait for (a shared discovery socket's lock, a lookup's, a printer's operation
// lock), waits only for locks that stand later in the list. So the timer's and the reactor's locks are never
// waited for under a discovery socket's lock (its timers are armed and cancelled outside it), nothing is
// logged under the timer's, the reactor's or the queues' locks, and the last six take no other lock while
// held (leaves).
//
// A prepare step neither allocates what it has not made before nor lets an exception out (what it takes is
// made at load or is a lock with a constant initialiser); a child step allocates and frees nothing.
enum class ForkRank : std::size_t {
    printers,
    lanLookups,
    lanSockets,
    modelTables,
    fileLogger,
    reactor,
    timer,
    queues,
    threadReserve,
    reportReserve,
    log,
    lockDescriptors,
    cInterface,
    leafLocks,
    monitorEvents,
};

namespace ForkHandlers {

inline constexpr std::size_t kRanks = static_cast<std::size_t>(ForkRank::monitorEvents) + 1;

using Step = void (*)() noexcept;

// Sets the steps of one rank (any may be null), once; called at load by the part that owns the locks, and
// safe to call again with the same steps. Registers the one pthread_atfork handler on its first call.
void install(ForkRank rank, Step prepare, Step parent, Step child) noexcept;

// This process's fork generation: 0 in a process that was not forked from one using the library, one more
// than its parent's in a child (counted before any child step runs). What the library records with the
// generation it was made in tells the parent's work, which a child leaves alone (never compares, waits for,
// resumes, reports or ends), from the child's own.
std::uint64_t generation() noexcept;

// For tests, in a child of fork(): takes every lock the prepare steps take and lets them go again, as a fork
// would, so that a lock the child inherited held makes this wait for ever. No fork follows, so the steps make
// no room for what a child would keep (ForkLeftovers): the check allocates nothing, as a child forked from a
// threaded process may not (a sanitizer's allocator does not make its locks free in a child). Before each
// rank's prepare step it stores that rank's number in *reached (when given), and kRanks once all were taken.
void takeEveryLockForTesting(volatile int* reached = nullptr) noexcept;
// True while takeEveryLockForTesting runs.
bool checkingLocks() noexcept;

}  // namespace ForkHandlers
}  // namespace Prelix10
