#pragma once

// The test seam of the printer ports' owed answers. The project's tests use it to give up owed answers
// sooner than a minute, and status replies sooner than 10 s; it is not installed with the library.

#include <chrono>

namespace Prelix10::OwedRepliesTesting {

// Replaces the time after which owed answers of which nothing has come are given up; reset() restores it.
void setLifetime(std::chrono::milliseconds lifetime);
// Replaces the longest wait for a status reply on the print connection (10 s); reset() restores it too.
void setLongestStatusReplyWait(std::chrono::milliseconds wait);
void reset();

}  // namespace Prelix10::OwedRepliesTesting
