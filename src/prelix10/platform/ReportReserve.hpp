#pragma once

#include <cstdint>
#include <functional>

namespace Prelix10 {

// Threads kept for reports made on a thread the library keeps time with (a deadline that lapsed on the
// timer's thread, a lookup ended on the reactor's): such a report goes to a free thread of the pool, and when
// the pool has none free now (its workers busy with long prints, no room to start another), to one of these,
// so that it never waits behind a busy worker. While any deadline is armed (an Armed lives), one thread is
// kept, made when the first is armed (under a task limit only while the library has room left for it), and
// ended a moment after the last is disarmed: an idle process holds none. More are started only while those
// it has run reports (a completion may wait for another object's operation, whose report needs a thread of
// its own), up to kMostThreads; a report that finds none goes ahead of the pool's line, to the first thread
// of the library that comes free (a worker, or a thread of the reserve).
namespace ReportReserve {

// The most threads the reserve runs at once.
constexpr int kMostThreads = 8;

// Keeps the reserve's thread for its lifetime (a deadline armed). Movable; empty once moved from.
class Armed {
  public:
    Armed();
    ~Armed();
    Armed(Armed&& other) noexcept;
    Armed& operator=(Armed&& other) noexcept;
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
    // Disarms now (the deadline was cancelled or has fired).
    void reset() noexcept;

  private:
    std::uint64_t generation_ = 0;  // of the process that armed it (a child of fork() starts a new one)
    bool armed_ = false;
};

// Runs the work on a thread of the reserve: an idle one, else one started for it (up to kMostThreads), else
// the first thread of the library to come free (GlobalQueue::asyncAhead). False, and the work is not taken,
// when the library has no busy thread and none can be started.
bool run(const std::function<void()>& work);

// Threads of the reserve alive now (for tests).
int threadCount();

}  // namespace ReportReserve
}  // namespace Prelix10
