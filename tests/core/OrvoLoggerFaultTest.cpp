// The file logger under failing writes, full disks, vanishing and unwritable directories, no threads and
// no memory. Whatever fails, every line in every file is whole and stamped, the markers that count lost
// lines are lines of their own, and kept lines plus counted ones make the lines logged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "LogFiles.hpp"
#include "TestPrivateDirectory.hpp"
#include "prelix10/core/OrvoLogger.hpp"
#include "support/ChildProcess.hpp"

using namespace Prelix10;
using Prelix10Test::readFile;
using Prelix10Test::TemporaryDirectory;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const auto kStart = Prelix10Test::kPinnedInstant;

OrvoLogger::Options options(std::uintmax_t fileSizeLimit = 100000) {
    OrvoLogger::Options o;
    o.fileSizeLimit = fileSizeLimit;
    o.maxFiles = 100000;  // nothing is deleted, so every line written stays to be counted
    o.now = [] { return kStart; };
    return o;
}

// What the log files of a directory hold.
struct Audit {
    std::size_t kept = 0;               // stamped lines other than markers
    std::size_t counted = 0;            // lines the markers count as lost
    std::vector<std::string> messages;  // of the kept lines, in file order
    std::vector<long> numbers;          // of the kept lines "n <number>", in file order
    std::vector<std::string> markers;   // whole marker lines
    std::vector<std::string> faults;    // what is not whole, not stamped or not headed

    void add(const Audit& other) {
        kept += other.kept;
        counted += other.counted;
        messages.insert(messages.end(), other.messages.begin(), other.messages.end());
        numbers.insert(numbers.end(), other.numbers.begin(), other.numbers.end());
        markers.insert(markers.end(), other.markers.begin(), other.markers.end());
        faults.insert(faults.end(), other.faults.begin(), other.faults.end());
    }
    bool numbersIncrease() const {
        return std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<long>()) ==
               numbers.end();
    }
    std::string describe() const {
        std::string text = "kept " + std::to_string(kept) + ", counted " + std::to_string(counted);
        for (const auto& fault : faults) text += "\n  fault: " + fault;
        for (const auto& marker : markers) text += "\n  marker: " + marker;
        return text;
    }
};

// Reads the log files in name order. With a header, every file must begin with it.
Audit audit(const fs::path& directory, const std::string& header = "") {
    static const std::regex stamped(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}: (.*))");
    static const std::regex marker(R"(\((\d+) log lines? (?:was|were) lost\))");
    Audit result;
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        if (OrvoLogger::isLogFileName(entry.path().filename().string())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string text = readFile(file);
        // An empty file holds no line (one whose header was refused and that could not be removed then,
        // say after the process changed its user); a file with lines begins with the header.
        if (!header.empty() && !text.empty()) {
            if (text.rfind(header + "\n", 0) != 0) {
                result.faults.push_back(file.filename().string() + " does not begin with the header");
            } else {
                text.erase(0, header.size() + 1);
            }
        }
        if (!text.empty() && text.back() != '\n')
            result.faults.push_back(file.filename().string() + " ends mid-line");
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::smatch parts;
            if (!std::regex_match(line, parts, stamped)) {
                result.faults.push_back("not a stamped line: " + line.substr(0, 120));
                continue;
            }
            const std::string message = parts[1];
            std::smatch count;
            if (std::regex_match(message, count, marker)) {
                result.counted += std::stoul(count[1]);
                result.markers.push_back(line);
                continue;
            }
            if (message.find("log line") != std::string::npos)
                result.faults.push_back("a marker glued to a line: " + line.substr(0, 120));
            ++result.kept;
            result.messages.push_back(message);
            if (message.rfind("n ", 0) == 0) result.numbers.push_back(std::stol(message.substr(2)));
        }
    }
    return result;
}

std::string numbered(long n, std::size_t padding = 0) {
    return "n " + std::to_string(n) + (padding ? " " + std::string(padding, 'x') : "");
}

// The largest file this process may write (as on a full disk: writes past it fail, SIGXFSZ ignored). Lifted
// when it goes, so that the process ends with the disk it began with.
struct FileSizeLimit {
    rlimit saved{};
    FileSizeLimit() {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set(rlim_t bytes) const {
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    bool lift() const { return ::setrlimit(RLIMIT_FSIZE, &saved) == 0; }
};

}  // namespace

class OrvoLoggerFaults : public ::testing::Test {
  protected:
    // Runs body in a child process with a logger over a fresh directory on a full disk (no write succeeds
    // until body makes room); body returns 0 when its own checks held. The child must end so, and then
    // `logs` holds what reached the files, which must all be whole lines.
    void runOnFullDisk(const std::function<int(OrvoLogger&, const FileSizeLimit&)>& body,
                       const OrvoLogger::Options& loggerOptions = options(), const std::string& header = "") {
        TemporaryDirectory dir;
        const auto end = Testing::runInChild(
            [&] {
                const FileSizeLimit disk;
                if (!disk.set(0)) return 2;
                OrvoLogger logger(dir.string(), loggerOptions);
                if (!header.empty()) logger.setHeader(header);
                return body(logger, disk);
            },
            20s);
        ASSERT_TRUE(end.exitedWith(0)) << end.describe();
        logs = audit(dir.path(), header);
        EXPECT_TRUE(logs.faults.empty()) << logs.describe();
    }

    Audit logs;
};

// Lines lost while the disk is full are counted by one marker, a line of its own before the lines that
// follow the gap; lines dropped from a full queue and after failed writes are in the one count, and the
// newest lines are the ones kept.
TEST_F(OrvoLoggerFaults, LostLinesAreCountedByOneMarkerOfItsOwn) {
    const std::size_t lineSize = OrvoLogger::formatLine(kStart, numbered(10)).size() + 1;
    auto o = options();
    o.backlogLimit = 3 * (lineSize + OrvoLogger::kEntryOverhead);  // three lines
    o.retryInterval = 1h;  // so that the lines below meet a waiting worker
    ASSERT_NO_FATAL_FAILURE(runOnFullDisk(
        [](OrvoLogger& logger, const FileSizeLimit& disk) {
            logger.log(numbered(10));
            if (logger.waitUntilWritten()) return 3;  // a failed write: the worker now waits for a retry
            for (long n = 11; n < 30; ++n) logger.log(numbered(n));
            if (logger.waitUntilWritten()) return 6;
            if (!disk.lift()) return 4;
            logger.log(numbered(30));
            return logger.waitUntilWritten() ? 0 : 5;
        },
        o));
    EXPECT_EQ(logs.kept + logs.counted, 21u) << logs.describe();
    EXPECT_EQ(logs.numbers, (std::vector<long>{28, 29, 30}));
    ASSERT_EQ(logs.markers.size(), 1u) << logs.describe();
    EXPECT_EQ(logs.markers[0], OrvoLogger::formatLine(kStart, "(18 log lines were lost)"));
}

// Held lines are tried once more by waitUntilWritten() and at the end, and what still cannot be written is
// counted in a last marker.
TEST_F(OrvoLoggerFaults, HeldLinesAreTriedAgainWhenAskedAndAtTheEnd) {
    struct Case {
        const char* name;
        bool waitAfterRoom;   // else the logger just ends
        rlim_t roomAtTheEnd;  // bytes the file may grow to when the disk has room again
        std::vector<std::string> messages;
        std::vector<std::string> markers;
    };
    const std::vector<std::string> all{numbered(0), numbered(1), numbered(2), numbered(3), numbered(4)};
    const Case cases[] = {
        {"waitUntilWritten once there is room", true, RLIM_INFINITY, all, {}},
        {"the end once there is room", false, RLIM_INFINITY, all, {}},
        {"the end with room for a marker only", false, 60, {}, {"(5 log lines were lost)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(runOnFullDisk([&](OrvoLogger& logger, const FileSizeLimit& disk) {
            for (long n = 0; n < 5; ++n) logger.log(numbered(n));
            if (logger.waitUntilWritten()) return 3;  // says the lines are still held
            if (!(c.roomAtTheEnd == RLIM_INFINITY ? disk.lift() : disk.set(c.roomAtTheEnd))) return 4;
            if (c.waitAfterRoom && !logger.waitUntilWritten()) return 5;
            return 0;
        }));
        EXPECT_EQ(logs.messages, c.messages);
        std::vector<std::string> markers;
        for (const auto& text : c.markers) markers.push_back(OrvoLogger::formatLine(kStart, text));
        EXPECT_EQ(logs.markers, markers);
    }
}

// When the disk has room again for only part of what is held, the newest lines go in and the oldest are
// counted as lost, instead of the old lines filling the disk again.
TEST_F(OrvoLoggerFaults, WithRoomForOnlySomeTheNewestLinesWin) {
    ASSERT_NO_FATAL_FAILURE(runOnFullDisk([](OrvoLogger& logger, const FileSizeLimit& disk) {
        for (long n = 0; n < 100; ++n) logger.log(numbered(n, 200));
        if (logger.waitUntilWritten()) return 3;
        if (!disk.set(1000)) return 4;  // room for four of the old lines
        for (long n = 100; n < 105; ++n) logger.log(numbered(n));
        return logger.waitUntilWritten() ? 0 : 5;
    }));
    EXPECT_EQ(logs.kept + logs.counted, 105u) << logs.describe();
    EXPECT_TRUE(logs.numbersIncrease());
    ASSERT_GE(logs.numbers.size(), 5u);
    EXPECT_EQ(std::vector<long>(logs.numbers.end() - 5, logs.numbers.end()),
              (std::vector<long>{100, 101, 102, 103, 104}));
}

// A removed log directory is made again (0700), and a removed log file gives way to a new one, without
// losing the lines that come after either.
TEST_F(OrvoLoggerFaults, ARemovedDirectoryOrFileIsMadeAgain) {
    for (const bool wholeDirectory : {true, false}) {
        SCOPED_TRACE(wholeDirectory ? "directory" : "file");
        TemporaryDirectory dir;
        const fs::path logs = dir.path() / "logs";
        OrvoLogger logger(logs.string(), options());
        logger.setHeader("HEAD");
        logger.log(numbered(0));
        ASSERT_TRUE(logger.waitUntilWritten());
        const auto before = audit(logs, "HEAD");
        if (wholeDirectory) {
            fs::remove_all(logs);
        } else {
            for (const auto& name : logger.listFiles()) fs::remove(logs / name);
        }
        logger.log(numbered(1));
        logger.log(numbered(2));
        EXPECT_TRUE(logger.waitUntilWritten());
        struct stat info {};
        ASSERT_EQ(::stat(logs.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        auto after = audit(logs, "HEAD");
        EXPECT_TRUE(after.faults.empty()) << after.describe();
        EXPECT_EQ(after.numbers, (std::vector<long>{1, 2}));
        EXPECT_EQ(before.numbers, std::vector<long>{0});
        EXPECT_TRUE(after.markers.empty()) << after.describe();
    }
}

// Every held line counts its size and a fixed overhead: empty messages cannot swamp the bound.
TEST_F(OrvoLoggerFaults, TheBoundCountsEveryLineWithItsOverhead) {
    TemporaryDirectory dir;
    const fs::path parent = dir.path() / "not-yet";
    auto o = options();
    o.backlogLimit = 1000;
    o.retryInterval = 1h;
    const std::size_t emptyLine = OrvoLogger::formatLine(kStart, "").size() + 1;
    const std::size_t most = o.backlogLimit / (emptyLine + OrvoLogger::kEntryOverhead);
    const std::size_t logged = 100000;
    {
        // The directory cannot be made until its parent exists: every line is held.
        OrvoLogger logger((parent / "logs").string(), o);
        logger.log("");
        EXPECT_FALSE(logger.waitUntilWritten());
        for (std::size_t i = 2; i < logged; ++i) logger.log("");
        logger.log("n 1");
        fs::create_directory(parent);
    }
    const auto logs = audit(parent / "logs");
    EXPECT_TRUE(logs.faults.empty()) << logs.describe();
    EXPECT_LE(logs.kept, most) << logs.describe();
    EXPECT_EQ(logs.kept + logs.counted, logged) << logs.describe();
    ASSERT_FALSE(logs.messages.empty());
    EXPECT_EQ(logs.messages.back(), "n 1");  // the newest is kept
}

// A file made while its header could not be written is never continued without it.
TEST_F(OrvoLoggerFaults, NoFileGoesOnWithoutItsHeader) {
    ASSERT_NO_FATAL_FAILURE(runOnFullDisk(
        [](OrvoLogger& logger, const FileSizeLimit& disk) {
            logger.log(numbered(0));
            if (logger.waitUntilWritten()) return 3;
            if (!disk.lift()) return 4;
            logger.log(numbered(1));
            return logger.waitUntilWritten() ? 0 : 5;
        },
        options(), "- OS: test\n- App: header"));
    EXPECT_EQ(logs.numbers, (std::vector<long>{0, 1}));
}

// A log call never throws: without memory the line is counted as lost, without a thread for the worker it
// is kept for the next call.
TEST_F(OrvoLoggerFaults, ALogCallNeverThrows) {
    TemporaryDirectory dir;
    {
        auto o = options();
        auto failures = std::make_shared<std::atomic<int>>(1);
        o.now = [failures] {
            if (failures->fetch_sub(1) > 0) throw std::bad_alloc();
            return kStart;
        };
        OrvoLogger logger(dir.string(), o);
        EXPECT_NO_THROW(logger.log(numbered(0)));
        logger.log(numbered(1));
        EXPECT_TRUE(logger.waitUntilWritten());
    }
    const auto logs = audit(dir.path());
    EXPECT_TRUE(logs.faults.empty()) << logs.describe();
    EXPECT_EQ(logs.numbers, std::vector<long>{1});
    EXPECT_EQ(logs.markers,
              std::vector<std::string>{OrvoLogger::formatLine(kStart, "(1 log line was lost)")});

    if (::geteuid() != 0) GTEST_SKIP() << "needs to act as an unprivileged user, whom the task limit binds";
    TemporaryDirectory other;
    const auto end = Testing::runInChild(
        [&] {
            OrvoLogger logger(other.string(), options());
            rlimit saved{};
            ::getrlimit(RLIMIT_NPROC, &saved);
            // As another user, with no task to spare: no thread can start.
            if (::setresuid(65534, 65534, 0) != 0) return 2;
            const rlimit none{0, saved.rlim_max};
            if (::setrlimit(RLIMIT_NPROC, &none) != 0) return 3;
            try {
                std::thread([] {}).join();
                return 10;  // the limit does not bind here
            } catch (const std::system_error&) {
            }
            int status = 0;
            try {
                logger.log(numbered(0));
                if (logger.waitUntilWritten()) status = 4;  // nothing could write it
            } catch (...) {
                status = 5;
            }
            if (::setresuid(0, 0, 0) != 0 || ::setrlimit(RLIMIT_NPROC, &saved) != 0) return 6;
            if (status) return status;
            logger.log(numbered(1));
            return logger.waitUntilWritten() ? 0 : 7;
        },
        20s);
    ASSERT_TRUE(end.exited) << end.describe();
    if (end.status == 10) GTEST_SKIP() << "the task limit does not bind in this environment";
    ASSERT_EQ(end.status, 0);
    EXPECT_EQ(audit(other.path()).numbers, (std::vector<long>{0, 1}));
}

// Seeded runs of random faults: full disks of random room, a removed directory, an unwritable one (as
// another user), retries asked for or not. Every line is whole and stamped, every file begins with the
// header, kept and counted lines add up to those logged, lines stay in order and the last one is kept.
TEST_F(OrvoLoggerFaults, EveryLineIsWholeAndAccountedForWhateverFails) {
    const bool root = ::geteuid() == 0;
    const std::string header = "- OS: test";
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TemporaryDirectory dir;
        const fs::path logs = dir.path() / "logs";
        const fs::path report = dir.path() / "report";
        const auto end = Testing::runInChild(
            [&] {
                std::mt19937 random(seed);
                const auto pick = [&](int below) {
                    return static_cast<int>(random() % static_cast<unsigned>(below));
                };
                const FileSizeLimit disk;
                auto o = options(static_cast<std::uintmax_t>(300 + pick(1500)));
                o.backlogLimit = static_cast<std::size_t>(2000 + pick(6000));
                o.retryInterval = 0ms;
                Audit removed;
                long logged = 0;
                bool asOther = false;
                {
                    OrvoLogger logger(logs.string(), o);
                    logger.setHeader(header);
                    for (int step = 0; step < 60; ++step) {
                        switch (pick(8)) {
                            case 0:
                            case 1:
                            case 2:
                                for (int i = pick(20) + 1; i > 0; --i)
                                    logger.log(numbered(logged++, static_cast<std::size_t>(pick(150))));
                                break;
                            case 3: {
                                const int room = pick(4);
                                if (room == 0) disk.lift();
                                if (room == 1) disk.set(0);
                                if (room >= 2) disk.set(static_cast<rlim_t>(pick(3000)));
                                break;
                            }
                            case 4:
                                logger.waitUntilWritten();
                                break;
                            case 5:
                                if (asOther) break;
                                // Counted first: what was written there is gone with the directory.
                                logger.waitUntilWritten();
                                removed.add(audit(logs, header));
                                fs::remove_all(logs);
                                break;
                            case 6:
                                if (!root) break;
                                // The directory is root's and 0700: another user can neither list nor
                                // make files there (the open file, though, still takes lines).
                                asOther = !asOther;
                                if (::seteuid(asOther ? 65534 : 0) != 0) return 2;
                                break;
                            default:
                                logger.log(numbered(logged++));
                        }
                    }
                    if (asOther && ::seteuid(0) != 0) return 3;
                    disk.lift();
                    logger.log(numbered(logged++));
                }
                Audit all = removed;
                all.add(audit(logs, header));
                std::ofstream out(report);
                out << logged << "\n"
                    << all.kept << "\n"
                    << all.counted << "\n"
                    << (all.numbersIncrease() ? 1 : 0) << "\n"
                    << (all.numbers.empty() ? -1 : all.numbers.back()) << "\n"
                    << all.describe() << "\n";
                return 0;
            },
            60s);
        ASSERT_TRUE(end.exitedWith(0)) << end.describe();
        std::istringstream in(readFile(report));
        long logged = 0, last = 0;
        std::size_t kept = 0, counted = 0;
        int increasing = 0;
        in >> logged >> kept >> counted >> increasing >> last;
        const std::string details = readFile(report);
        EXPECT_EQ(details.find("fault:"), std::string::npos) << details;
        EXPECT_EQ(kept + counted, static_cast<std::size_t>(logged)) << details;
        EXPECT_EQ(increasing, 1) << details;
        EXPECT_EQ(last, logged - 1) << details;
    }
}
