/*
 * Tests the file logger and the logging service around it: file names and line stamps, headers,
 * rollover by size and by file count, long lines, file modes, planted links, forks and the private
 * directory the logs live in. A PinnedClock is shared between the logger (through options) and the
 * test, so every stamp and file name can be computed in advance with OrvoLogger::fileName and
 * formatLine. Tests that change limits, the user, the umask, the current directory or the
 * environment do so in a child from runInChild, or put the shared state back before they end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "LogFiles.hpp"
#include "TestPrivateDirectory.hpp"
#include "prelix10/core/HostFacts.hpp"
#include "prelix10/core/LibraryVersion.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/OrvoConnectionIdentifier.hpp"
#include "prelix10/core/OrvoLogger.hpp"
#include "prelix10/core/PrivateFileManager.hpp"
#include "support/ChildProcess.hpp"
#include "support/ThreadSanitizer.hpp"

using namespace Prelix10;
using Prelix10Test::PinnedClock;
using Prelix10Test::readFile;
using Prelix10Test::TemporaryDirectory;
using Prelix10Test::writeFile;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// getline drops each newline. A last line without one still counts, and a trailing newline adds no
// empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads every entry, log file or not, in directory iteration order, which is not name order. A
// missing directory gives an empty string, because the error_code overload does not throw.
std::string allLogs(const fs::path& directory) {
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) all += readFile(entry.path());
    return all;
}

// lstat does not follow a link. 07777 is returned on failure, a mode no check expects, so a
// missing path fails the comparison.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 07777;
    return info.st_mode & 07777;
}

// Sets the umask for one scope.
struct ScopedUmask {
    mode_t previous;
    // umask returns the mask it replaces, so one call both sets the new mask and saves the old
    // one.
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }
};

// The logger reads the time only through o.now, which shares the test's clock, so the test can
// compute or move every instant the logger sees.
OrvoLogger::Options options(std::uintmax_t limit, const PinnedClock& clock, std::size_t maxFiles = 10) {
    OrvoLogger::Options o;
    o.fileSizeLimit = limit;
    o.maxFiles = maxFiles;
    o.now = clock.function();
    return o;
}

}  // namespace

TEST(OrvoLogger, NamesAndLineStamps) {
    PinnedClock clock;
    const auto t = clock.at();
    const std::string name = OrvoLogger::fileName(t);
    EXPECT_TRUE(OrvoLogger::isLogFileName(name)) << name;
    // A name is log_, seventeen digits and .txt. Its last digits match the ".678" that the stamp
    // below shows for the same instant.
    EXPECT_EQ(name.size(), std::string("log_20240102030405678.txt").size());
    EXPECT_EQ(name.substr(name.size() - 7), "678.txt");
    const std::string line = OrvoLogger::formatLine(t, "hello");
    // "%Y/%m/%d %H:%M:%S.mmm: message"
    ASSERT_EQ(line.size(), 23u + 2u + 5u);
    EXPECT_EQ(line[4], '/');
    EXPECT_EQ(line[7], '/');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line.substr(19), ".678: hello");

    // Each of these breaks one rule: month 13, sixteen digits, a .log suffix, text before log_,
    // hour 24. So the check reads the digits as a date, not only their count.
    for (const char* bad :
         {"log_20241302030405678.txt", "log_2024010203040567.txt", "log_20240102030405678.log",
          "xlog_20240102030405678.txt", "log_20240102240405678.txt"})
        EXPECT_FALSE(OrvoLogger::isLogFileName(bad)) << bad;
}

TEST(OrvoLogger, FirstLineOpensAFileHeadedByTheHeader) {
    TemporaryDirectory dir;
    PinnedClock clock;
    const fs::path logs = dir.path() / "logs";
    {
        OrvoLogger logger(logs.string(), options(1000, clock));
        logger.setHeader("- OS: X\r\n- App: y\r\n");
        // Carriage returns are dropped from the header, so CRLF becomes LF.
        EXPECT_EQ(logger.header(), "- OS: X\n- App: y\n");
        logger.log("first");
        logger.log("second");
        logger.waitUntilWritten();
        ASSERT_EQ(logger.listFiles().size(), 1u);
        // The only file is named after the pinned instant at which the first line came.
        EXPECT_EQ(logger.listFiles()[0], OrvoLogger::fileName(clock.at()));
    }
    EXPECT_TRUE(fs::is_directory(logs));
    const std::string text = readFile(logs / OrvoLogger::fileName(clock.at()));
    // The logger puts one newline after the header. This header already ends in one, so a blank
    // line separates it from the first stamped line.
    EXPECT_EQ(text, "- OS: X\n- App: y\n\n" + OrvoLogger::formatLine(clock.at(), "first") + "\n" +
                        OrvoLogger::formatLine(clock.at(), "second") + "\n");
}

TEST(OrvoLogger, AFileClosesWhenTheNextLineWouldPassTheLimit) {
    // A line of n characters takes n + 1 bytes with its newline.
    TemporaryDirectory dir;
    PinnedClock clock;
    const std::string newest = OrvoLogger::fileName(clock.at(-5000));
    writeFile(dir.path() / newest, std::string(100, 'x') + "\n");  // 101 bytes
    const std::string stamp = OrvoLogger::formatLine(clock.at(), "");
    {
        OrvoLogger logger(dir.string(), options(200, clock));
        logger.setHeader("H");
        // 101 + 99 = 200: fits exactly, without a header.
        logger.log(std::string(98 - stamp.size(), 'a'));
        logger.waitUntilWritten();
        EXPECT_EQ(logger.listFiles(), std::vector<std::string>{newest});
        EXPECT_EQ(fs::file_size(dir.path() / newest), 200u);
        // One more byte would pass the limit: rollover into a new file with the header.
        logger.log("b");
        logger.waitUntilWritten();
        const auto files = logger.listFiles();
        ASSERT_EQ(files.size(), 2u);
        // No blank line follows "H", because this header has no newline of its own.
        EXPECT_EQ(readFile(dir.path() / files[1]), "H\n" + stamp + "b\n");
    }
}

TEST(OrvoLogger, NewRunContinuesInTheNewestFileAndBatchesRespectTheLimit) {
    TemporaryDirectory dir;
    PinnedClock clock;
    const std::string newest = OrvoLogger::fileName(clock.at(-1000));
    // 150 bytes and no trailing newline, so every newline counted below belongs to one of the 40
    // logged lines.
    writeFile(dir.path() / newest, std::string(150, 'x'));
    {
        OrvoLogger logger(dir.string(), options(200, clock));
        // Many lines queued at once: the running total starts from the file's size, so no file passes 200.
        for (int i = 0; i < 40; ++i) logger.log("line " + std::to_string(i));
    }
    std::size_t lines = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_LE(fs::file_size(entry.path()), 200u) << entry.path();
        const std::string text = readFile(entry.path());
        lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    EXPECT_EQ(lines, 40u);
}

TEST(OrvoLogger, RolloverWithTenFilesDeletesTheOldest) {
    TemporaryDirectory dir;
    PinnedClock clock;
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        // Ten files one second apart, all before the pinned instant, so their names sort oldest
        // first.
        names.push_back(OrvoLogger::fileName(clock.at(-100000 + i * 1000)));
        writeFile(dir.path() / names.back(), std::string(100, 'x'));
    }
    writeFile(dir.path() / "notes.txt", "kept");
    {
        // The 40-character line takes 66 bytes with its stamp and newline, and 100 + 66 passes
        // 120. A new file opens, and the eleventh log file pushes out names[0].
        OrvoLogger logger(dir.string(), options(120, clock));
        logger.log(std::string(40, 'z'));
        logger.waitUntilWritten();
        const auto files = logger.listFiles();
        ASSERT_EQ(files.size(), 10u);
        EXPECT_EQ(files.front(), names[1]);
        EXPECT_EQ(files.back(), OrvoLogger::fileName(clock.at()));
    }
    // notes.txt is not a log file name, so it is neither listed among the ten nor deleted.
    EXPECT_TRUE(fs::exists(dir.path() / "notes.txt"));
}

TEST(OrvoLogger, NamesStayStrictlyIncreasingWithinOneMillisecond) {
    TemporaryDirectory dir;
    PinnedClock clock;  // never moves
    {
        // Each 20-character line takes 46 bytes, and two would pass 60, so every file holds one
        // line. maxFiles 100 keeps them all.
        OrvoLogger logger(dir.string(), options(60, clock, 100));
        for (int i = 0; i < 12; ++i) {
            logger.log(std::string(20, static_cast<char>('a' + i)));
            logger.waitUntilWritten();
        }
        const auto files = logger.listFiles();
        ASSERT_GE(files.size(), 6u);
        for (std::size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1], files[i]);
        EXPECT_EQ(files.front(), OrvoLogger::fileName(clock.at()));
        // A file opened in the same millisecond as the last one is named one millisecond later,
        // which keeps names unique and in order.
        EXPECT_EQ(files[1], OrvoLogger::fileName(clock.at(1)));
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_LE(fs::file_size(entry.path()), 60u);
}

TEST(OrvoLogger, ALineLongerThanAFileIsWrittenCutIntoAFreshFile) {
    TemporaryDirectory dir;
    PinnedClock clock;
    {
        OrvoLogger logger(dir.string(), options(100, clock));
        logger.setHeader("HEAD");
        logger.log("short");
        // 500 characters, more than a whole 100-byte file.
        logger.log(std::string(500, 'L'));
        logger.log("after");
        logger.waitUntilWritten();  // returns: the worker does not spin on the long line
        const auto files = logger.listFiles();
        ASSERT_EQ(files.size(), 3u);
        const std::string cut = readFile(dir.path() / files[1]);
        // The cut line fills its fresh file exactly to the limit, header first and newline last,
        // and "after" goes to the third file.
        EXPECT_EQ(cut.size(), 100u);
        EXPECT_EQ(cut.substr(0, 5), "HEAD\n");
        EXPECT_EQ(cut.back(), '\n');
        EXPECT_NE(readFile(dir.path() / files[2]).find(": after\n"), std::string::npos);
    }
}

TEST(OrvoLogger, AHeaderOfMoreThanHalfAFileIsLeftOut) {
    TemporaryDirectory dir;
    PinnedClock clock;
    {
        OrvoLogger logger(dir.string(), options(100, clock));
        // 80 bytes plus its newline is more than half of a 100-byte file, so no file gets this
        // header. Only the two stamped lines are found.
        logger.setHeader(std::string(80, 'H'));
        logger.log("a");
        logger.log(std::string(200, 'L'));
        EXPECT_TRUE(logger.waitUntilWritten());  // returns: the worker does not spin
    }
    const auto lines = linesOf(allLogs(dir.path()));
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_EQ(line.rfind(OrvoLogger::formatLine(clock.at(), ""), 0), 0u) << line;
}

TEST(OrvoLogger, UnwritableDirectoryLosesLinesWithoutSpinning) {
    TemporaryDirectory dir;
    PinnedClock clock;
    // The parent "missing" is never made. The test passes when waitUntilWritten returns instead of
    // hanging.
    OrvoLogger logger((dir.path() / "missing" / "logs").string(), options(100, clock));
    logger.log("lost");
    logger.waitUntilWritten();
    EXPECT_TRUE(logger.listFiles().empty());
}

TEST(OrvoLogger, ManyThreadsLogAndSetTheHeader) {
    TemporaryDirectory dir;
    {
        // Default options and the real clock. Header changes race with the four logging threads,
        // and all 800 lines must still be found; header lines are not counted, since they lack ":
        // thread ".
        OrvoLogger logger(dir.string());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < 200; ++i) {
                    logger.log("thread " + std::to_string(t) + " line " + std::to_string(i));
                    if (i % 50 == 0) logger.setHeader("header " + std::to_string(t));
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    std::size_t lines = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        std::istringstream text(readFile(entry.path()));
        for (std::string line; std::getline(text, line);)
            lines += line.find(": thread ") != std::string::npos;
    }
    EXPECT_EQ(lines, 800u);
}

namespace {

// Set in a process that runs one test anew; its value is a file that the test writes to say it ran.
constexpr const char* kFreshProcess = "PRELIX10_TEST_FRESH_PROCESS";

// Runs the current test again, alone, in a new process (this program executed anew), for what holds only in
// a process in which nothing ran before: a repeated run in one process (--gtest_repeat) is not one. The new
// process reports to this one's output; success when the test ran there and passed.
::testing::AssertionResult passesInAFreshProcess() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const TemporaryDirectory dir;
    const fs::path ran = dir.path() / "ran";
    // /proc/self/exe names this very program. The filter selects only the current test, and
    // --gtest_repeat=1 replaces any repeat count.
    std::vector<std::string> arguments{
        "/proc/self/exe", std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name(),
        "--gtest_repeat=1"};
    std::vector<std::string> environment;
    // environ is this process's environment. It is copied with the GTEST_ variables and any
    // earlier fresh-process marker left out.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        // Not sharded away, not writing over this process's report, not asked to run anew once more.
        if (text.rfind("GTEST_", 0) == 0 || text.rfind(std::string(kFreshProcess) + "=", 0) == 0) continue;
        environment.push_back(text);
    }
    // The new process finds this variable and writes the file it names. A missing file then shows
    // that the test never reached that point there.
    environment.push_back(std::string(kFreshProcess) + "=" + ran.string());
    std::vector<char*> argv, envp;
    for (auto& text : arguments) argv.push_back(text.data());
    // argv and envp point into the strings held by arguments and environment, which stay unchanged
    // until execve runs.
    for (auto& text : environment) envp.push_back(text.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const auto end = Testing::runInChild(
        [&] {
            ::execve("/proc/self/exe", argv.data(), envp.data());
            // Reached only when execve fails. 127 makes exitedWith(0) false.
            return 127;
        },
        120s, false);
    if (!end.exitedWith(0)) return ::testing::AssertionFailure() << end.describe() << " (the test run anew)";
    if (!fs::exists(ran)) return ::testing::AssertionFailure() << "the test did not run in the new process";
    return ::testing::AssertionSuccess();
}

}  // namespace

// Reading the switch must start nothing, which only a process that never switched logging on shows: the
// test runs in one of its own.
TEST(LoggingService, SwitchingOnStartsTheFileLoggerAndLinesFlowOnlyWhileLogging) {
    const char* const ranFile = std::getenv(kFreshProcess);
    // Unset in the first process, which only launches the fresh one. Set in that one, which does
    // the real checks.
    if (ranFile == nullptr) {
        EXPECT_TRUE(passesInAFreshProcess());
        return;
    }
    // Written before any check, so a run that fails still shows that it ran.
    writeFile(ranFile, "ran\n");
    auto& logger = Prelix10Logger::shared();
    const fs::path logs = *PrivateFileManager::location() / "logs";
    // Reading the switch starts nothing: no directory, no file logger, no thread.
    EXPECT_FALSE(logger.isLogging());
    EXPECT_FALSE(fs::exists(logs));
    EXPECT_FALSE(sharedOrvoLogger());
    logger.start();
    logger.stop();
    // A start followed by a stop is enough to make the directory and the shared file logger, and
    // both remain after the stop.
    EXPECT_TRUE(fs::is_directory(logs));
    auto fileLogger = sharedOrvoLogger();
    ASSERT_TRUE(fileLogger);
    EXPECT_EQ(fileLogger->directory(), logs.string());
    EXPECT_EQ(logger.header().rfind("- OS: ", 0), 0u);
    EXPECT_NE(logger.header().find("\n- Device: " + HostFacts::machine() + "\n- App: "), std::string::npos);
    EXPECT_NE(logger.header().find("\n- Prelix10 Version: " PRELIX10_VERSION "\n"), std::string::npos);
    EXPECT_EQ(Prelix10::libraryVersion(), PRELIX10_VERSION);

    const int site = 0;
    // Lines from this site are written as "Probe#probe() message", as the search below expects.
    Log log(&site, "Probe", "probe()", __LINE__);
    logger.stop();
    // Dropped, because logging is off when the call is made.
    log.writeIfLogging("while off");
    logger.start();
    log.writeIfLogging("while on");
    logger.stop();
    // The files hold every line handed over before they are read.
    fileLogger->waitUntilWritten();
    std::string all;
    for (const auto& entry : fs::directory_iterator(logs)) all += readFile(entry.path());
    EXPECT_EQ(all.find("while off"), std::string::npos);
    const auto at = all.find("Probe#probe() while on");
    ASSERT_NE(at, std::string::npos);
    // Some ": Thread: " text stands at or before the message in the files.
    EXPECT_NE(all.rfind(": Thread: ", at), std::string::npos);

    logger.appendWithHeader("abc");
    // appendWithHeader changes the service's header, and the file logger's header follows it. The
    // added text gets a trailing newline.
    EXPECT_EQ(fileLogger->header(), logger.header());
    EXPECT_EQ(logger.header().substr(logger.header().size() - 4), "abc\n");
}

TEST(PrivateDirectory, ChoiceOrderCreationAndFailure) {
    TemporaryDirectory dir;
    const auto target = dir.path() / "a" / "b";
    // The chosen path need not exist: getPrivateDirectory makes it, parent "a" included.
    PrivateFileManager::setPrivateDirectory(target);
    EXPECT_EQ(PrivateFileManager::getPrivateDirectory(), target);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(PrivateFileManager::getPrivateDirectory(), target);  // existing: returned as it is

    writeFile(dir.path() / "file", "x");
    // A path below a regular file cannot be made, so getPrivateDirectory throws and
    // privateDirectoryIfAvailable gives nothing.
    PrivateFileManager::setPrivateDirectory(dir.path() / "file" / "sub");
    try {
        PrivateFileManager::getPrivateDirectory();
        FAIL() << "no throw";
    } catch (const Prelix10Error& e) {
        EXPECT_EQ(e.kind(), Prelix10ErrorKind::unknown);
        EXPECT_EQ(e.message(), "Create private directory failed.");
    }
    EXPECT_FALSE(PrivateFileManager::privateDirectoryIfAvailable());

    // Without the application's choice: the environment variable, then XDG_DATA_HOME, then HOME.
    PrivateFileManager::setPrivateDirectory(std::nullopt);
    // Saves a variable and restores it at scope end, unsetting it if it was unset. Later tests
    // then see the environment they began with.
    struct SavedVariable {
        std::string name;
        std::optional<std::string> value;
        explicit SavedVariable(std::string n) : name(std::move(n)) {
            if (const char* v = std::getenv(name.c_str())) value = v;
        }
        ~SavedVariable() {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    } savedPrivate(PrivateFileManager::kEnvironmentVariable), savedData("XDG_DATA_HOME"), savedHome("HOME");
    ::setenv(PrivateFileManager::kEnvironmentVariable, (dir.path() / "env").c_str(), 1);
    EXPECT_EQ(PrivateFileManager::location(), dir.path() / "env");
    ::unsetenv(PrivateFileManager::kEnvironmentVariable);
    ::setenv("XDG_DATA_HOME", dir.string().c_str(), 1);
    // With XDG_DATA_HOME set to an absolute path, the location is its prelix10 subdirectory.
    EXPECT_EQ(PrivateFileManager::location(), dir.path() / "prelix10");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    // A relative XDG_DATA_HOME is passed over for HOME's .local/share.
    EXPECT_EQ(PrivateFileManager::location(), fs::path("/home/someone/.local/share/prelix10"));
    // Other tests expect the private directory to be processPrivateDirectory() again.
    PrivateFileManager::setPrivateDirectory(Prelix10Test::processPrivateDirectory());
}

TEST(DiagnosticSwitch, OneValueUnderBothNames) {
    // Starts enabled. Each instance setter is read back through the static query and the reverse,
    // and the switch ends enabled again.
    EXPECT_TRUE(Prelix10DiagInfoUpload::isLogCollectAndUploadEnabled());
    Prelix10DiagInfoUpload::shared().setIsEnabled(false);
    EXPECT_FALSE(Prelix10DiagInfoUpload::isLogCollectAndUploadEnabled());
    Prelix10DiagInfoUpload::setIsLogCollectAndUploadEnabled(true);
    EXPECT_TRUE(Prelix10DiagInfoUpload::shared().isEnabled());
}

using Bytes = std::vector<std::uint8_t>;

TEST(LoggingService, ByteBlocksInLogLinesAreBounded) {
    EXPECT_EQ(Util::describeBytes(Bytes{}), "[] (0 bytes)");
    EXPECT_EQ(Util::describeBytes(Bytes{0x0A}), "[0A] (1 byte)");
    EXPECT_EQ(Util::describeBytes(Bytes{0x0A, 0xFF}), "[0A, FF] (2 bytes)");
    Bytes exact(Util::kLogBytePrefix, 0x41);
    // Exactly kLogBytePrefix bytes are shown in full, with no ellipsis.
    EXPECT_EQ(Util::describeBytes(exact).find("..."), std::string::npos);
    // A 6 MiB block shows its length and its first bytes, nothing more.
    Bytes big(6 * 1024 * 1024);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    const std::string text = Util::describeBytes(big);
    // Each shown byte takes at most four characters, as in "0A, ", with 40 left for the ellipsis
    // and the length.
    EXPECT_LE(text.size(), Util::kLogBytePrefix * 4 + 40);
    EXPECT_EQ(text.rfind("[00, 01, 02, ", 0), 0u);
    // Byte i holds i mod 256, so 1F is the last byte shown before the ellipsis. 6291456 is 6 *
    // 1024 * 1024.
    EXPECT_NE(text.find(", 1F, ...] (6291456 bytes)"), std::string::npos) << text;
}

TEST(LoggingService, CostlyMessagesAreBuiltOnlyWhileLogging) {
    auto& logger = Prelix10Logger::shared();
    const int site = 0;
    Log log(&site, "Probe", "probe()", __LINE__);
    int built = 0;
    auto make = [&] {
        ++built;
        return std::string("costly");
    };
    logger.stop();
    // With a callable, the message is built only while logging is on: once while on here, never
    // while off.
    log.writeIfLogging(make);
    EXPECT_EQ(built, 0);
    logger.start();
    log.writeIfLogging(make);
    logger.stop();
    EXPECT_EQ(built, 1);
}

// A forked child never waits for the parent's logging thread: it exits, it logs into a logger of its own, and
// it execs without the open log file. Under ThreadSanitizer a child forked while the parent's logging thread
// runs may start no thread, so there it does not log.
TEST(LoggingService, ForkedChildrenExitLogAndExecOnTheirOwn) {
    auto& logger = Prelix10Logger::shared();
    const fs::path logs = *PrivateFileManager::location() / "logs";
    const int site = 0;
    Log log(&site, "Probe", "probe()", __LINE__);
    logger.start();
    log.writeIfLogging("parent line");
    auto parentLogger = sharedOrvoLogger();
    ASSERT_TRUE(parentLogger);
    parentLogger->waitUntilWritten();  // the worker runs and the file stays open
    logger.stop();
    // Only the library holds the logger now, as in a program that does not look at it.
    const OrvoLogger* const parentAddress = parentLogger.get();
    parentLogger.reset();

    // exit() runs the static destructors, which must not wait for the parent's worker.
    auto end = Testing::runInChild([] { return 0; }, 10s);
    EXPECT_TRUE(end.exitedWith(0)) << end.describe() << " (in exit())";

    if (Testing::underThreadSanitizer()) {
        Testing::skipUnderThreadSanitizer("logging in the forked child, which needs a thread of its own");
    } else {
        end = Testing::runInChild(
            [&] {
                logger.start();
                log.writeIfLogging("child line");
                auto own = sharedOrvoLogger();
                // 2 means the child has no logger, or still the parent's.
                if (!own || own.get() == parentAddress) return 2;
                own->waitUntilWritten();
                return 0;
            },
            10s);
        EXPECT_TRUE(end.exitedWith(0)) << end.describe();
        // The child's line reaches the shared logs directory through the child's own logger.
        EXPECT_NE(allLogs(logs).find("Probe#probe() child line\n"), std::string::npos);
    }

    // The shell lists the descriptors it inherited: no log file among them.
    end = Testing::runInChild(
        [] {
            ::execl("/bin/sh", "sh", "-c", "ls -l /proc/$$/fd | grep -q log_ && exit 3; exit 0", nullptr);
            // Reached only when execl fails. The shell itself exits 3 when a descriptor to a log_
            // file crossed the exec.
            return 4;
        },
        10s);
    EXPECT_TRUE(end.exitedWith(0)) << end.describe();
}

// A line whose site found logging on, still being built when logging is switched off, never reaches the file:
// off means off for every line not handed over yet. (A printer's queued read wrote its error line after the
// switch was off and the logger had written everything.)
TEST(LoggingService, ALineStillOnItsWayWhenLoggingIsSwitchedOffIsNotWritten) {
    TemporaryDirectory dir;
    auto& logger = Prelix10Logger::shared();
    const bool wasLogging = logger.isLogging();
    logger.start();
    // Points the shared file logger at this test's directory, so only this test's lines are
    // searched. The last line points it back.
    moveOrvoLog((dir.path() / "logs").string(), "");
    const auto fileLogger = sharedOrvoLogger();
    ASSERT_TRUE(fileLogger);
    const int site = 0;
    const Log log(&site, "Probe", "probe()", __LINE__);
    std::promise<void> checked, switchedOff;
    auto onItsWay = checked.get_future();
    std::thread late([&log, &checked, off = switchedOff.get_future()]() mutable {
        // The builder signals that the site found logging on, then blocks until the switch is off,
        // so its message is finished only after stop.
        log.writeIfLogging([&] {
            checked.set_value();
            off.wait();
            return std::string("built while the switch went off");
        });
    });
    // The timeout turns a site that never calls the builder into a failed check instead of a hang.
    const bool found = onItsWay.wait_for(10s) == std::future_status::ready;
    log.writeIfLogging("before the switch");
    logger.stop();
    // Released only after stop, so the built message meets a switched-off logger.
    switchedOff.set_value();
    late.join();
    ASSERT_TRUE(found) << "the site never found logging on";
    fileLogger->waitUntilWritten();
    const std::string all = allLogs(dir.path() / "logs");
    EXPECT_NE(all.find("Probe#probe() before the switch\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("built while the switch went off"), std::string::npos) << all;
    // Restores the switch the test found, for the tests that follow.
    logger.setIsLogging(wasLogging);
    moveOrvoLog((*PrivateFileManager::location() / "logs").string(), "");
}

TEST(LoggingService, ARelativeLogDirectoryIsFixedWhenSet) {
    TemporaryDirectory dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    // Set while the temporary directory is the current one. Going back at once shows that the
    // logger kept the absolute path, not the relative text.
    moveOrvoLog("relative-logs", "H");
    fs::current_path(previous);
    const auto fileLogger = sharedOrvoLogger();
    ASSERT_TRUE(fileLogger);
    EXPECT_EQ(fileLogger->directory(), (dir.path() / "relative-logs").string());
    fileLogger->log("here");
    fileLogger->waitUntilWritten();
    EXPECT_NE(allLogs(dir.path() / "relative-logs").find(": here\n"), std::string::npos);
    moveOrvoLog((*PrivateFileManager::location() / "logs").string(), "");
}

// Directories 0700 and files 0600 from their creation, whatever the umask; the store is not widened either.
TEST(PrivateFiles, AreTheUsersAloneWhateverTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        TemporaryDirectory dir;
        // Held for the whole round, so the directories, the log file and the record below are all
        // made under this mask.
        const ScopedUmask scoped(mask);
        const fs::path outer = dir.path() / "data";
        const fs::path privateDirectory = outer / "prelix10";
        PrivateFileManager::setPrivateDirectory(privateDirectory);
        EXPECT_EQ(PrivateFileManager::getPrivateDirectory(), privateDirectory);
        // outer is made as a parent of the private directory and must be 0700 too.
        EXPECT_EQ(modeOf(outer), 0700u);
        EXPECT_EQ(modeOf(privateDirectory), 0700u);
        {
            PinnedClock clock;
            OrvoLogger logger((privateDirectory / "logs").string(), options(1000, clock));
            logger.log("receipt");
            logger.waitUntilWritten();
            EXPECT_EQ(modeOf(privateDirectory / "logs"), 0700u);
            ASSERT_EQ(logger.listFiles().size(), 1u);
            EXPECT_EQ(modeOf(privateDirectory / "logs" / logger.listFiles()[0]), 0600u);
        }
        OrvoConnectionIdentifier record;
        record.specifiedIdentifier = "printer";
        // The connection identifier record is saved into the private directory as kFileName, and
        // its mode is checked like the log file's.
        OrvoConnectionIdentifierManager::save(record);
        EXPECT_EQ(modeOf(privateDirectory / OrvoConnectionIdentifierManager::kFileName), 0600u);
    }
    PrivateFileManager::setPrivateDirectory(Prelix10Test::processPrivateDirectory());
}

TEST(OrvoLogger, PlantedLinksAndOtherUsersFilesAreLeftAlone) {
    TemporaryDirectory dir;
    TemporaryDirectory elsewhere;
    PinnedClock clock;
    const fs::path victim = elsewhere.path() / "victim";
    writeFile(victim, "precious\n");
    // A link in place of the newest log file, and one at the very name the next file would get.
    fs::create_symlink(victim, dir.path() / OrvoLogger::fileName(clock.at(-1000)));
    // This link takes the name that a file opened at the pinned instant would get.
    fs::create_symlink(victim, dir.path() / OrvoLogger::fileName(clock.at()));
    const bool root = ::geteuid() == 0;
    const std::string foreign = OrvoLogger::fileName(clock.at(-2000));
    if (root) {
        writeFile(dir.path() / foreign, "theirs\n");
        // As root only, a log-named file owned by another user, which the logger must leave as it
        // is.
        ASSERT_EQ(::chown((dir.path() / foreign).c_str(), 65534, 65534), 0);
    }
    {
        OrvoLogger logger(dir.string(), options(1000, clock));
        // Neither link nor the foreign file is listed as a log file.
        EXPECT_TRUE(logger.listFiles().empty());
        logger.log("mine");
        logger.waitUntilWritten();
        const auto files = logger.listFiles();
        ASSERT_EQ(files.size(), 1u);
        // The pinned instant's name is taken by the link, so the new file gets the next
        // millisecond's name and is a regular file.
        EXPECT_EQ(files[0], OrvoLogger::fileName(clock.at(1)));
        EXPECT_EQ(fs::symlink_status(dir.path() / files[0]).type(), fs::file_type::regular);
        EXPECT_NE(readFile(dir.path() / files[0]).find(": mine\n"), std::string::npos);
    }
    EXPECT_EQ(readFile(victim), "precious\n");
    if (root) {
        EXPECT_EQ(readFile(dir.path() / foreign), "theirs\n");
    }
}

TEST(OrvoLogger, EveryMessageIsOneLine) {
    struct Case {
        std::string message;
        std::string written;
    };
    // CR, LF, tab, other control bytes, DEL and NUL become \r, \n, \t or \xHH. Bytes above 0x7F,
    // here UTF-8, pass unchanged, so no message can start a line of its own.
    const Case cases[] = {
        {"printer\r\n2024/01/02 03:04:05.678: Thread: forged",
         "printer\\r\\n2024/01/02 03:04:05.678: Thread: forged"},
        {std::string("a\tb\x01\x1B[2J\x7F", 9) + "\xC3\xA9", "a\\tb\\x01\\x1B[2J\\x7F\xC3\xA9"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"plain text", "plain text"},
    };
    TemporaryDirectory dir;
    PinnedClock clock;
    {
        OrvoLogger logger(dir.string(), options(100000, clock));
        for (const auto& c : cases) logger.log(c.message);
        logger.waitUntilWritten();
    }
    const auto lines = linesOf(allLogs(dir.path()));
    // One line per message: no escaped newline split any of them.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], OrvoLogger::formatLine(clock.at(), cases[i].written));
}

// A write that fails (here past the file-size limit, as a full disk would) leaves no part of a line and
// does not silence the logger: once writes succeed again, the held lines and the new ones arrive whole, in
// order, and any line given up for a newer one (when the room left took only part) is counted.
TEST(OrvoLogger, AFailedWriteCutsNoLineAndLoggingResumes) {
    TemporaryDirectory dir;
    const auto end = Testing::runInChild(
        [&] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            rlimit tight = limit;
            // A line is 25 bytes of stamp, 47 of message and a newline, 73 in all, so only four
            // whole lines fit in 300 bytes.
            tight.rlim_cur = 300;
            if (::setrlimit(RLIMIT_FSIZE, &tight) != 0) return 2;
            PinnedClock clock;
            OrvoLogger logger(dir.string(), options(100000, clock));
            for (int i = 0; i < 10; ++i) logger.log("line " + std::to_string(i) + " " + std::string(40, 'x'));
            logger.waitUntilWritten();
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
            logger.log("after");
            logger.waitUntilWritten();
            return 0;
        },
        20s);
    ASSERT_TRUE(end.exitedWith(0)) << end.describe();
    const std::string all = allLogs(dir.path());
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), '\n');
    const auto lines = linesOf(all);
    // A fresh PinnedClock starts at the same instant as the child's, so this stamp begins every
    // line.
    const std::string stamp = OrvoLogger::formatLine(PinnedClock().at(), "");
    const std::regex marker(R"(\((\d+) log lines? (?:was|were) lost\))");
    std::size_t counted = 0;
    int previous = -1;
    for (const auto& line : lines) {
        ASSERT_EQ(line.rfind(stamp, 0), 0u) << line;
        const std::string message = line.substr(stamp.size());
        std::smatch count;
        if (std::regex_match(message, count, marker)) {
            counted += std::stoul(count[1]);
            continue;
        }
        // Each kept line counts once, "after" included, so kept and counted lines must add up to
        // the 11 logged.
        ++counted;
        if (message == "after") continue;
        // substr(5) skips "line ", and stoi stops at the space after the number.
        const int n = std::stoi(message.substr(5));
        EXPECT_EQ(message, "line " + std::to_string(n) + " " + std::string(40, 'x'));
        EXPECT_GT(n, previous);
        previous = n;
    }
    EXPECT_EQ(counted, 11u) << all;
    EXPECT_EQ(lines.back(), stamp + "after");
}

// A newest file the user cannot write does not silence the logger: the lines go to a new file.
TEST(OrvoLogger, AnUnwritableNewestFileGivesWayToANewOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to act as an unprivileged user, whom file modes bind";
    TemporaryDirectory dir;
    PinnedClock clock;
    const std::string newest = OrvoLogger::fileName(clock.at(-1000));
    writeFile(dir.path() / newest, "old\n");
    // Mode 0400 and owned by another user, while that user owns the directory. Once the child
    // switches to that user, it cannot write the newest file but can make a new one there.
    ASSERT_EQ(::chmod((dir.path() / newest).c_str(), 0400), 0);
    ASSERT_EQ(::chown((dir.path() / newest).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    const auto end = Testing::runInChild(
        [&] {
            if (::seteuid(65534) != 0) return 2;
            std::size_t files = 0;
            {
                OrvoLogger logger(dir.string(), options(100000, clock));
                logger.log("still logging");
                logger.waitUntilWritten();
                files = logger.listFiles().size();
            }
            // Back to root before exit, where the leak checker needs it.
            if (::seteuid(0) != 0) return 4;
            // Two files: the old unwritable one and the new one that took the line.
            return files == 2 ? 0 : 3;
        },
        20s);
    ASSERT_FALSE(end.timedOut) << end.describe();
    EXPECT_TRUE(end.exitedWith(0)) << end.describe();
    // The unwritable file is left as it was.
    EXPECT_EQ(readFile(dir.path() / newest), "old\n");
    EXPECT_NE(allLogs(dir.path()).find(": still logging\n"), std::string::npos);
}
