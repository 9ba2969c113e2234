#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "prelix10/platform/Reactor.hpp"

namespace Prelix10::Testing {

// Keeps the process's reactor thread inside a handler of its own until released, as a thread held off the
// processor would be: bytes that reach the sockets meanwhile wait in the kernel. held() tells whether the
// thread got there (bounded wait).
class ReactorHold {
  public:
    ReactorHold() {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        registration_ = Reactor::shared().add(pipe_[0], [this] {
            std::unique_lock lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            return false;
        });
        const char wake = 1;
        if (registration_ == 0 || ::write(pipe_[1], &wake, 1) != 1) return;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
    }
    ~ReactorHold() {
        release();
        if (registration_ != 0) Reactor::shared().remove(registration_);
        for (const int fd : pipe_)
            if (fd >= 0) ::close(fd);
    }
    ReactorHold(const ReactorHold&) = delete;
    ReactorHold& operator=(const ReactorHold&) = delete;

    bool held() {
        std::lock_guard lock(mutex_);
        return entered_ && !released_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    int pipe_[2] = {-1, -1};
    std::uint64_t registration_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

}  // namespace Prelix10::Testing
