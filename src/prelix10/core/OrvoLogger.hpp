#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "prelix10/core/Export.hpp"
#include "prelix10/core/Log.hpp"

namespace Prelix10 {

// Writes log lines into a rotating set of text files in one directory, on a worker thread of its own, so
// callers only stamp and enqueue. Files are named "log_" + local time "%Y%m%d%H%M%S" + three digits of
// milliseconds + ".txt"; each new file starts with the header; a file is closed when the next line would
// take it past the size limit, and a rollover with maxFiles or more files deletes the oldest.
//
// The directory is made 0700 (again, should it vanish) and new files 0600, each with its mode at creation.
// Only regular files owned by the process's user are listed, continued or deleted, and no symbolic link is
// followed. The worker starts with the first line, so an idle logger holds no thread. Every message is one
// file line: control characters are escaped.
//
// Lines are written whole or not at all. A line that cannot be written now is held and tried again with
// the next line, at most once per retry interval, and at once by waitUntilWritten() and at the end. Held
// lines stay within backlogLimit; beyond it, and when the disk has room for only some of them, the oldest
// give way to the newest. Lines that are given up are counted in a marker, a line of its own written where
// they would have stood: "(N log lines were lost)". So every logged line is either in a file or counted in
// a marker there, as long as some later write succeeds.
class PRELIX10_EXPORT OrvoLogger {
  public:
    // What a held line costs beyond its text, counted against backlogLimit.
    static constexpr std::size_t kEntryOverhead = 64;

    struct Options {
        std::uintmax_t fileSizeLimit = 10485760;
        std::size_t maxFiles = 10;
        // Longer messages are cut to this many bytes and marked with their full size.
        std::size_t messageLimit = 65536;
        // Bytes of lines held in memory (each line's size plus kEntryOverhead). While a batch of at most
        // this much is being written, lines queue behind it up to this much again; the oldest give way.
        std::size_t backlogLimit = 16 * 1024 * 1024;
        // After a failed write, the least time before new lines make the worker try again.
        std::chrono::milliseconds retryInterval{100};
        // The time source for line stamps and file names (tests pin it).
        std::function<std::chrono::system_clock::time_point()> now = [] {
            return std::chrono::system_clock::now();
        };
    };

    explicit OrvoLogger(std::string directory);
    OrvoLogger(std::string directory, Options options);
    OrvoLogger(const OrvoLogger&) = delete;
    OrvoLogger& operator=(const OrvoLogger&) = delete;
    // Writes what is held, counting in a last marker what cannot be written, then stops and joins the
    // worker. In a forked child, whose copy of the worker does not exist, it neither waits nor writes.
    ~OrvoLogger();

    // Text written at the top of every new file; carriage returns are removed.
    void setHeader(const std::string& header);
    std::string header() const;
    // Stamps the message with the current time and queues it; returns at once and never throws. A line
    // that cannot be queued (no memory, or no thread for the worker yet) is counted as lost, or kept for
    // the next call.
    void log(const std::string& message);
    // Tries every held line once more and blocks until that is done; true when all of them (and every
    // count of lost lines) reached a file, false when some are still held.
    bool waitUntilWritten();

    const std::string& directory() const { return directory_; }
    std::string getFullPath(const std::string& name) const;
    // Names of the log files in the directory that this process's user owns, ascending.
    std::vector<std::string> listFiles() const;

    static bool isLogFileName(const std::string& name);
    // "log_" + "%Y%m%d%H%M%S" + milliseconds + ".txt"
    static std::string fileName(std::chrono::system_clock::time_point time);
    // "%Y/%m/%d %H:%M:%S.mmm: " + message
    static std::string formatLine(std::chrono::system_clock::time_point time, const std::string& message);
    // The message with CR, LF, tab and the other control characters written as escapes, so that it cannot
    // break the file's one-line-per-message layout.
    static std::string escaped(const std::string& message);
    // The text of a marker for count lost lines.
    static std::string lostText(std::size_t count);

  private:
    struct Entry {
        std::chrono::system_clock::time_point time;
        std::string line;            // stamped, escaped, with its newline
        std::size_t lostBefore = 0;  // lines given up just before this one
    };
    struct Listing {
        std::vector<std::string> usable;  // regular files of ours, ascending
        std::string newestName;           // the greatest log file name of any kind
    };
    enum class WriteResult { written, failed, fileGone };

    void run();
    bool startWorker();
    void dropOldestQueued();
    void pass(bool flush, bool final, std::unique_lock<std::mutex>& lock);
    void writeLines(std::deque<Entry>& lines, std::size_t& trailingLost, const std::string& header);
    bool writeNewestThatFit(std::deque<Entry>& lines, std::uintmax_t room);
    bool writeHeader(const std::string& header);
    bool openForLine(std::size_t lineSize, const std::string& header, bool rollover);
    bool openExisting(const std::string& name, const std::string& header);
    bool openNew(const Listing& listing, const std::string& header);
    int createFile(const std::string& name);
    WriteResult writeParts(const std::vector<std::string_view>& parts, std::uintmax_t* accepted = nullptr);
    void closeFile();
    Listing list() const;
    std::string nextFileName(const std::string& newest) const;
    std::string markerLine(std::chrono::system_clock::time_point time, std::size_t count) const;

    const std::string directory_;
    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    // Guarded by mutex_: the held lines, oldest first (those that failed to be written come back to the
    // front), what they cost, and the lines given up after the last of them.
    std::string header_;
    std::deque<Entry> queue_;
    std::size_t queuedBytes_ = 0;
    std::size_t pendingLost_ = 0;
    bool stop_ = false;
    bool retryHeld_ = false;         // the last pass left lines behind
    bool newSinceFailure_ = false;   // a line came after that
    bool lastFlushComplete_ = true;  // the last flushing pass left nothing behind
    std::chrono::steady_clock::time_point retryAt_{};
    std::uint64_t flushWanted_ = 0;
    std::uint64_t flushDone_ = 0;
    std::thread worker_;
    pid_t workerProcess_ = 0;
    // The writer's own state (the worker's, or the destructor's when no worker could start).
    int fd_ = -1;
    std::uintmax_t total_ = 0;
    bool freshFile_ = false;  // no line in the open file yet
};

// The process-wide file logger behind the logging service. initOrvoLog names its directory (a relative one
// is taken from the working directory of the moment); the logger itself is made there on demand. A forked
// child drops the logger it inherits without touching it and makes a fresh one when it first logs. Calls
// before a directory is named are dropped.
PRELIX10_EXPORT void initOrvoLog(const std::string& directory);
// Names a new directory (made absolute) and header, replacing the process-wide file logger; the one it
// replaces writes what it has queued into its own directory first.
PRELIX10_EXPORT void moveOrvoLog(const std::string& directory, const std::string& header);
PRELIX10_EXPORT void setOrvoLogHeader(const std::string& header);
PRELIX10_EXPORT void orvoLog(const std::string& message);
// The current file logger, made if a directory is named; null otherwise.
PRELIX10_EXPORT std::shared_ptr<OrvoLogger> sharedOrvoLogger();

// The sink that hands the logging service's lines to the process-wide file logger.
class PRELIX10_EXPORT OrvoLoggerSink : public LogSink {
  public:
    void initialize(const std::string& directory) override { initOrvoLog(directory); }
    void setHeader(const std::string& header) override { setOrvoLogHeader(header); }
    void log(const std::string& line) override { orvoLog(line); }
};

}  // namespace Prelix10
