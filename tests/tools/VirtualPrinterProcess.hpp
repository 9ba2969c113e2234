#pragma once

// The virtual printer tool run as a child process, as a user runs it: its arguments, its first output
// line (the ports), lines written to its standard input while it runs, and what it wrote on stderr and at
// exit. Every wait is bounded.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace Prelix10::Testing {

class VirtualPrinterProcess {
  public:
    // Starts the tool and reads its first line. Null when it did not start (then `failure` tells why: the
    // exit status and what it wrote on standard error).
    static std::unique_ptr<VirtualPrinterProcess> start(const std::vector<std::string>& arguments,
                                                        std::string& failure) {
        // A tool that ended makes a write to its input fail rather than end the test.
        ::signal(SIGPIPE, SIG_IGN);
        auto process = std::unique_ptr<VirtualPrinterProcess>(new VirtualPrinterProcess());
        if (!process->spawn(arguments)) {
            failure = "cannot start the tool";
            return nullptr;
        }
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (process->out_.find('\n') == std::string::npos && Clock::now() < end) {
            if (!process->pump(process->outFd_, process->out_, 50) &&
                process->out_.find('\n') == std::string::npos)
                break;
        }
        if (std::sscanf(process->out_.c_str(), "data %u status %u discovery %u", &process->data,
                        &process->status, &process->discovery) < 2) {
            const int exit = process->stop();
            failure = "exit " + std::to_string(exit) + ": " + process->err_;
            return nullptr;
        }
        return process;
    }

    ~VirtualPrinterProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {inFd_, outFd_, errFd_})
            if (fd >= 0) ::close(fd);
    }
    VirtualPrinterProcess(const VirtualPrinterProcess&) = delete;
    VirtualPrinterProcess& operator=(const VirtualPrinterProcess&) = delete;

    unsigned data = 0, status = 0, discovery = 0;

    // Writes one line (or several) to the tool's standard input.
    bool send(const std::string& text) {
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(inFd_, text.data() + written, text.size() - written);
            if (n <= 0) return false;
            written += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Waits (bounded) until standard error holds the text.
    bool waitForError(const std::string& text) {
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (err_.find(text) == std::string::npos && Clock::now() < end)
            if (!pump(errFd_, err_, 50)) break;
        return err_.find(text) != std::string::npos;
    }
    // Ends the tool as an interrupt would; returns its exit status (-1 for a signal or a tool that did not
    // end) once its output is read to the end.
    int stop() {
        if (pid_ <= 0) return exitStatus_;
        ::kill(pid_, SIGTERM);
        if (inFd_ >= 0) {
            ::close(inFd_);
            inFd_ = -1;
        }
        const auto end = Clock::now() + std::chrono::seconds(20);
        bool outOpen = true, errOpen = true;
        while ((outOpen || errOpen) && Clock::now() < end) {
            if (outOpen) outOpen = pump(outFd_, out_, 20);
            if (errOpen) errOpen = pump(errFd_, err_, 20);
        }
        int status = 0;
        if (outOpen || errOpen) ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitStatus_;
    }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

  private:
    using Clock = std::chrono::steady_clock;
    VirtualPrinterProcess() = default;

    bool spawn(const std::vector<std::string>& arguments) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return false;
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        const std::string tool = std::string(PRELIX10_BINARY_DIR) + "/tools/prelix10-virtual-printer";
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, tool.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        inFd_ = in[1];
        outFd_ = out[0];
        errFd_ = err[0];
        if (spawned != 0) pid_ = -1;
        return spawned == 0;
    }
    // Reads what is there within the wait; false once the pipe has ended.
    static bool pump(int fd, std::string& into, int waitMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return true;
        char block[4096];
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0) return false;
        into.append(block, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int inFd_ = -1, outFd_ = -1, errFd_ = -1;
    int exitStatus_ = -1;
    std::string out_, err_;
};

}  // namespace Prelix10::Testing
