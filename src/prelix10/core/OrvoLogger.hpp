#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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
// The directory is made 0700 and new files 0600, each with its mode at creation. Only regular files owned
// by the process's user are listed, continued or deleted, and no symbolic link is followed. The worker
// starts with the first line, so an idle logger holds no thread. Every message is one file line: control
// characters are escaped. A failed write leaves no part of a line behind and is retried with the next
// batch; nothing silences the logger for good.
class PRELIX10_EXPORT OrvoLogger {
  public:
    struct Options {
        std::uintmax_t fileSizeLimit = 10485760;
        std::size_t maxFiles = 10;
        // Longer messages are cut to this many bytes and marked with their full size.
        std::size_t messageLimit = 65536;
        // Bytes of lines held while the worker is behind or writes fail; the oldest go beyond it.
        std::size_t backlogLimit = 16 * 1024 * 1024;
        // The time source for line stamps and file names (tests pin it).
        std::function<std::chrono::system_clock::time_point()> now = [] {
            return std::chrono::system_clock::now();
        };
    };

    explicit OrvoLogger(std::string directory);
    OrvoLogger(std::string directory, Options options);
    OrvoLogger(const OrvoLogger&) = delete;
    OrvoLogger& operator=(const OrvoLogger&) = delete;
    // Writes what is queued, then stops and joins the worker. In a forked child, whose copy of the worker
    // does not exist, it neither waits nor writes.
    ~OrvoLogger();

    // Text written at the top of every new file; carriage returns are removed.
    void setHeader(const std::string& header);
    std::string header() const;
    // Stamps the message with the current time and queues it; returns at once.
    void log(const std::string& message);
    // Blocks until every queued line has been handled (tests and orderly shutdown).
    void waitUntilWritten();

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

  private:
    struct Entry {
        std::chrono::system_clock::time_point time;
        std::string message;
    };
    struct Listing {
        std::vector<std::string> usable;  // regular files of ours, ascending
        std::string newestName;           // the greatest log file name of any kind
    };

    void run();
    void writeBatch(std::vector<Entry> entries, const std::string& header);
    bool openForLine(std::size_t lineSize, const std::string& header);
    bool openExisting(const std::string& name);
    bool openNew(const Listing& listing, const std::string& header);
    bool writeWhole(const std::string& data);
    void closeFile();
    void keepBacklog(std::vector<std::string>& lines, std::size_t from);
    Listing list() const;
    std::string nextFileName(const std::string& newest) const;

    const std::string directory_;
    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::string header_;
    std::vector<Entry> queue_;
    std::size_t queuedBytes_ = 0;
    std::size_t droppedLines_ = 0;  // guarded by mutex_
    bool stop_ = false;
    bool busy_ = false;
    std::thread worker_;
    pid_t workerProcess_ = 0;
    // The worker's own state.
    int fd_ = -1;
    std::uintmax_t total_ = 0;
    std::vector<std::string> backlog_;
    std::size_t backlogBytes_ = 0;
    std::size_t backlogDropped_ = 0;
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
