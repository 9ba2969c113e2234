#pragma once

// Waiting for the other threads of the process to sit in a blocking system call before a test forks.
// A thread that is running when the process forks (starting up, or inside the allocator) leaves the locks
// it holds held for ever in the child. The C library's allocator takes care of that across fork; the
// sanitizers' allocators do not, so a test that forks under them forks only from a quiet process.

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace Prelix10::Testing {

// True when every other thread waits in a futex, epoll, poll or sleep call.
inline bool otherThreadsWait() {
    const std::string self = std::to_string(::syscall(SYS_gettid));
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return false;
    bool quiet = true;
    while (const dirent* entry = ::readdir(tasks)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == self) continue;
        std::ifstream in("/proc/self/task/" + name + "/syscall");
        std::string number;
        in >> number;
        // futex, epoll_wait, epoll_pwait, poll, ppoll, nanosleep, clock_nanosleep
        if (number != "202" && number != "232" && number != "281" && number != "7" && number != "271" &&
            number != "35" && number != "230")
            quiet = false;
    }
    ::closedir(tasks);
    return quiet;
}

// Waits, within the bound, until otherThreadsWait(); false when the bound passed first.
inline bool waitUntilOtherThreadsWait(std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!otherThreadsWait()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace Prelix10::Testing
