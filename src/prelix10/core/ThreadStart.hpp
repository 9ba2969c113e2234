#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <thread>

#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10 {

// How the library makes its own threads: the pool's workers, the timer's thread and the reactor's.
//
// A process may run under a task limit (a pids cgroup, RLIMIT_NPROC) that the pool can reach in a burst of
// work. The timer's and the reactor's threads must never lose the race for the last task to a pool worker:
// every open waits on them. So while the pool runs more than a few workers, it first keeps kReserve threads
// parked here; a thread the process cannot do without that cannot be made runs on a parked one instead.
// Under RLIMIT_NPROC the pool also leaves the application its share of the limit (applicationShare).
namespace ThreadStart {

constexpr std::size_t kReserve = 2;

// Sets up the reserve and its fork handler (done at load; calling it again changes nothing). Fork takes the
// reserve's lock after those held while calling in here (ForkRank::threadReserve).
void initialize();

// A joinable thread running body. Throws std::system_error when the process can make no thread.
std::thread start(std::function<void()> body);

// Runs body on a thread of its own, returned joinable; when no thread can be made, a parked thread of the
// reserve runs it, and the thread returned is empty (the body then signals its end to whoever waits for it).
// Throws std::system_error when neither can. The thread starts with every signal blocked (it takes no signal
// meant for the application).
std::thread startEssential(std::function<void()> body);

// Makes sure kReserve threads are parked. False when they cannot all be made (the pool then does not grow).
bool fillReserve();
// Lets the parked threads end (the pool has shrunk back).
void releaseReserve();
// Threads parked now (for tests).
std::size_t parkedCount();
// Reads of /proc made to count tasks so far: a process's status, or a scan of every process (for tests).
std::size_t procReadCount();

// How many more tasks the process may start under its RLIMIT_NPROC, which counts every task of the process's
// real user (its other processes, a forked child or its parent, included); none when no such limit binds. The
// tasks are counted from /proc now and then, not at each call: the counts are kept for a while (the threads
// the library starts and ends meanwhile are added and taken off as they go) and made again after a start the
// process refused while they left room.
struct TaskRoom {
    std::size_t limit = 0;
    std::size_t left = 0;
};
std::optional<TaskRoom> taskRoom();
std::optional<std::size_t> roomLeft();

// The tasks the library leaves the application under a task limit of `limit`: the pool grows only while this
// many would still be free after it.
std::size_t applicationShare(std::size_t limit);

// roomLeft() less the application's share: what the library may still take for itself (zero when nothing);
// none when no task limit binds.
std::optional<std::size_t> libraryRoomLeft();

// The error of work that needs a thread when the process can make none.
Prelix10Error noThreadError();

// For tests of exhaustion: after `starts` more threads, every start fails as when the process has reached
// its task limit (EAGAIN). A negative number lifts the limit.
void failAfterForTesting(int starts);
// For tests at a task limit: room for `room` more threads, a thread that ends making room for another. A
// negative number lifts the limit.
void limitTasksForTesting(int room);

}  // namespace ThreadStart
}  // namespace Prelix10
