#pragma once

// A printer delegate that keeps the communication-error events (and when the first came), and the status
// events only as a count: what a test needs to see a printer's end reported, and once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "prelix10/printer/OrvoPrinter.hpp"

namespace Prelix10::Testing {

class ErrorEvents : public PrinterDelegate {
  public:
    void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error& error) override {
        std::lock_guard guard(mutex_);
        errors_.push_back(error);
        if (!firstErrorAt_) firstErrorAt_ = std::chrono::steady_clock::now();
        changed_.notify_all();
    }
    void printerIsReady(OrvoPrinter&) override { note(); }
    void printerDidHaveError(OrvoPrinter&) override { note(); }
    // The first error, once there is one within the limit.
    std::optional<Prelix10Error> waitForError(std::chrono::milliseconds limit) {
        std::unique_lock guard(mutex_);
        if (!changed_.wait_for(guard, limit, [&] { return !errors_.empty(); })) return std::nullopt;
        return errors_.front();
    }
    // When the first error came (read once waitForError has seen it).
    std::chrono::steady_clock::time_point firstErrorAt() {
        std::lock_guard guard(mutex_);
        return firstErrorAt_.value_or(std::chrono::steady_clock::time_point{});
    }
    bool waitForStatusEvent(std::chrono::milliseconds limit) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, limit, [&] { return statusEvents_ > 0; });
    }
    std::size_t errorCount() {
        std::lock_guard guard(mutex_);
        return errors_.size();
    }

  private:
    void note() {
        std::lock_guard guard(mutex_);
        ++statusEvents_;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Prelix10Error> errors_;
    std::optional<std::chrono::steady_clock::time_point> firstErrorAt_;
    std::size_t statusEvents_ = 0;
};

}  // namespace Prelix10::Testing
