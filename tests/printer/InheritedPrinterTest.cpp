// A process forks while its threads are inside one of its printers: a print under way on the printer's
// queue and a delegate event under way on the monitor's thread. The child has neither thread; what it does
// with its copy of the printer must neither wait for them nor touch what is the parent's or its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "prelix10/builder/VelmarCommandBuilder.hpp"
#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/ChildProcess.hpp"
#include "support/Eventually.hpp"
#include "support/LoopbackLan.hpp"
#include "support/QuietThreads.hpp"
#include "support/Receipt.hpp"
#include "support/ThreadSanitizer.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace Prelix10::VelmarCommand;
using namespace std::chrono_literals;

namespace {

// Forks once the other threads wait, runs body in the child and ends it with _exit and the body's result;
// -1 when the child did not end within the bound (it is killed then), else its exit status.
int runInChild(const std::function<int()>& body) {
    waitUntilOtherThreadsWait(2s);
    // Forked from a threaded process: the child ends with _exit, without the exit handlers.
    const auto end = Testing::runInChild(body, 30s, false);
    if (!end.forked) return -2;
    return end.exited ? end.status : -1;
}

// Its first event waits until the test lets it go.
class HeldEvent : public PrinterDelegate {
  public:
    void printerIsReady(OrvoPrinter&) override {
        std::unique_lock guard(mutex_);
        if (entered_) return;
        entered_ = true;
        changed_.notify_all();
        changed_.wait_for(guard, 60s, [&] { return released_; });
    }
    bool waitEntered() {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, 10s, [&] { return entered_; });
    }
    void release() {
        std::lock_guard guard(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

class InheritedPrinter : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.configure([](VirtualPrinterConfig& c) { c.countsEtb = false; });
        lan = std::make_unique<LoopbackLan>(server.dataPort(), server.statusPort(), responder.port());
        printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
        printer->setOpenTimeout(5000);
        ASSERT_NO_THROW(printer->open().get());
        // The open's last command (automatic status off) asks for no reply: the printer may take it after the
        // open has returned, and a test that clears the capture must not see it arrive afterwards.
        ASSERT_TRUE(eventually([&] { return engine.captureSize(PrinterChannel::data) >= 4; }, 10s));
    }
    void TearDown() override {
        if (printer) printer->close().get();
    }

    VirtualPrinterEngine engine;
    VirtualPrinterServer server{engine};
    VirtualPrinterDiscovery responder{std::vector<DiscoveryIdentity>{DiscoveryIdentity{}}};
    std::unique_ptr<LoopbackLan> lan;
    std::shared_ptr<OrvoPrinter> printer;
};

struct OwnFile {
    int fd;
    dev_t device;
    ino_t inode;
};

int highestOpenDescriptor() {
    int highest = -1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
    return highest;
}

}  // namespace

// The print holds the printer's operation lock and the event runs, both on threads the child does not have:
// the child's close reports all the same (and its release returns), and the parent's print still ends as
// printed once the printer reports it.
TEST_F(InheritedPrinter, AChildClosesAPrinterWhosePrintAndEventWereRunningAtTheFork) {
    auto delegate = std::make_shared<HeldEvent>();
    printer->setPrinterDelegate(delegate);
    ASSERT_TRUE(delegate->waitEntered());
    auto printed = printer->print(receipt("printed across a fork\n"));
    // The job is sent and the printer has not counted it: the print waits on the printer, holding the lock.
    ASSERT_TRUE(eventually([&] { return engine.etbMarkerCount() >= 1; }, 10s));

    const int status = runInChild([&] {
        std::promise<void> closed;
        printer->close([&closed] { closed.set_value(); });
        if (closed.get_future().wait_for(10s) != std::future_status::ready) return 1;
        printer.reset();
        return 0;
    });
    EXPECT_NE(status, -1) << "the child's close never reported";
    if (Testing::underThreadSanitizer()) {
        // The sanitizer's runtime ends a child of a threaded process that starts a thread, as the close does.
        Testing::skipUnderThreadSanitizer("the status of a child that closes the printer");
    } else {
        EXPECT_EQ(status, 0);
    }

    delegate->release();
    engine.update([](PrinterState& s) { s.etbCounter = 1; });
    ASSERT_EQ(printed.wait_for(30s), std::future_status::ready);
    EXPECT_NO_THROW(printed.get());
    EXPECT_TRUE(printer->isOpened());
}

// An idle printer with a delegate: its monitor's poll holds the operation lock while it waits for the
// printer's answer, on the monitor's thread, which the child does not have either.
TEST_F(InheritedPrinter, AChildClosesAPrinterWhoseMonitorWasPollingAtTheFork) {
    auto delegate = std::make_shared<PrinterDelegate>();
    printer->setPrinterDelegate(delegate);
    engine.configure([](VirtualPrinterConfig& c) { c.truncateRepliesTo = 0; });
    const auto asked = engine.statusRequestCount();
    ASSERT_TRUE(eventually([&] { return engine.statusRequestCount() > asked; }, 10s));

    const int status = runInChild([&] {
        std::promise<void> closed;
        printer->close([&closed] { closed.set_value(); });
        return closed.get_future().wait_for(10s) == std::future_status::ready ? 0 : 1;
    });
    EXPECT_NE(status, -1) << "the child's close never reported";
    if (Testing::underThreadSanitizer()) {
        Testing::skipUnderThreadSanitizer("the status of a child that closes the printer");
    } else {
        EXPECT_EQ(status, 0);
    }
    engine.configure([](VirtualPrinterConfig& c) { c.truncateRepliesTo.reset(); });
}

// A daemonised child closes every descriptor from 3 on and opens files of its own, which take the numbers
// of the printer's connections; releasing its copy of the printer leaves them open.
TEST_F(InheritedPrinter, ADaemonisedChildReleasingItKeepsItsOwnFiles) {
    const int highest = highestOpenDescriptor();
    ASSERT_GE(highest, 3);
    const int status = runInChild([&] {
        if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
            for (int fd = 3; fd <= highest; ++fd) ::close(fd);
        }
        std::vector<OwnFile> files;
        for (int fd = -1; fd < highest;) {
            fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            struct stat info {};
            if (fd < 0 || ::fstat(fd, &info) != 0) return 2;
            files.push_back({fd, info.st_dev, info.st_ino});
        }
        printer.reset();
        for (const auto& file : files) {
            struct stat info {};
            if (::fstat(file.fd, &info) != 0 || info.st_dev != file.device || info.st_ino != file.inode)
                return 1;
        }
        return 0;
    });
    if (Testing::underThreadSanitizer()) {
        Testing::skipUnderThreadSanitizer("the status of a child that releases the printer");
    } else {
        EXPECT_EQ(status, 0) << (status == 1 ? "a file of the child's own was closed" : "");
    }
    engine.clearCapture();
    engine.configure([](VirtualPrinterConfig& c) { c.countsEtb = true; });
    EXPECT_NO_THROW(printer->print(receipt("after the child\n")).get());
}

// An idle open printer: no thread of the parent is inside it at the fork, but its connection is still the
// parent's. The child's print is refused at once with nothing sent (its print timeout would otherwise run out
// long after the bound of the child's wait), nothing of it reaches the printer, and the parent prints on.
TEST_F(InheritedPrinter, AChildsPrintOnAnIdleInheritedPrinterIsRefusedWithNothingSent) {
    engine.configure([](VirtualPrinterConfig& c) { c.countsEtb = true; });
    printer->setPrintTimeout(120000);
    engine.clearCapture();
    const int status = runInChild([&] {
        std::promise<std::optional<Prelix10Error>> reported;
        printer->print(receipt("from the child\n"),
                       [&reported](std::optional<Prelix10Error> error) { reported.set_value(error); });
        auto future = reported.get_future();
        if (future.wait_for(10s) != std::future_status::ready) return 1;
        const auto error = future.get();
        if (!error) return 2;
        if (error->kind() != Prelix10ErrorKind::invalidOperation || error->message() != "Invalid operation.")
            return 3;
        if (error->jobFate() != PrintJobFate::notSent) return 4;
        // Its close still reports, and drops only the child's copies.
        std::promise<void> closed;
        printer->close([&closed] { closed.set_value(); });
        return closed.get_future().wait_for(10s) == std::future_status::ready ? 0 : 5;
    });
    if (Testing::underThreadSanitizer()) {
        // The sanitizer's runtime ends a child of a threaded process that starts a thread, as the print does;
        // what reaches the printer is still checked.
        Testing::skipUnderThreadSanitizer("the status of a child that prints");
    } else {
        EXPECT_EQ(status, 0) << "1: the print did not report, 2: it printed, 3: another error, 4: another "
                                "fate, 5: the close did not report";
    }
    EXPECT_EQ(engine.captureSize(PrinterChannel::data), 0u);
    EXPECT_EQ(engine.captureSize(PrinterChannel::status), 0u);

    EXPECT_NO_THROW(printer->print(receipt("after the child\n")).get());
    EXPECT_TRUE(printer->isOpened());
    const auto printed = engine.printedData();
    const std::string text(printed.begin(), printed.end());
    EXPECT_NE(text.find("after the child"), std::string::npos);
    EXPECT_EQ(text.find("from the child"), std::string::npos);
}

// A child forked from inside a completion of the printer (the parent's print reported) prints on it and waits
// for its completion there: it is told "Invalid operation." (the connection is the parent's), however long
// the parent's completion that it forked from goes on. (The child's completion waited for that one to return,
// as the printer's completions run one at a time: it never came.)
TEST_F(InheritedPrinter, AChildForkedInsideACompletionGetsTheCompletionsOfItsOwnCalls) {
    engine.configure([](VirtualPrinterConfig& c) { c.countsEtb = true; });
    std::promise<int> childStatus;
    auto status = childStatus.get_future();
    printer->print(receipt("before the fork\n"), [&](std::optional<Prelix10Error>) {
        childStatus.set_value(runInChild([&] {
            std::promise<std::optional<Prelix10Error>> reported;
            printer->print(receipt("from the child\n"),
                           [&reported](std::optional<Prelix10Error> error) { reported.set_value(error); });
            auto future = reported.get_future();
            if (future.wait_for(10s) != std::future_status::ready) return 1;
            const auto error = future.get();
            return error && error->message() == "Invalid operation." ? 0 : 2;
        }));
    });
    ASSERT_EQ(status.wait_for(60s), std::future_status::ready) << "the parent's completion never returned";
    if (Testing::underThreadSanitizer()) {
        Testing::skipUnderThreadSanitizer("the status of a child that prints");
    } else {
        EXPECT_EQ(status.get(), 0) << "1: the child's print never reported, 2: another outcome";
    }
    EXPECT_NO_THROW(printer->print(receipt("after the child\n")).get());
}

// The same in a child at its task limit (it can start no thread): the print is still refused "Invalid
// operation.", which needs no thread. (It ended "No thread could be started.", as if a later try could work.)
TEST_F(InheritedPrinter, AChildThatCanStartNoThreadIsStillRefusedAsInvalid) {
    engine.configure([](VirtualPrinterConfig& c) { c.countsEtb = true; });
    const int status = runInChild([&] {
        ThreadStart::failAfterForTesting(0);
        std::promise<std::optional<Prelix10Error>> reported;
        printer->print(receipt("from the child\n"),
                       [&reported](std::optional<Prelix10Error> error) { reported.set_value(error); });
        auto future = reported.get_future();
        if (future.wait_for(10s) != std::future_status::ready) return 1;
        const auto error = future.get();
        if (!error || error->message() != "Invalid operation.") return 2;
        return error->jobFate() == PrintJobFate::notSent ? 0 : 3;
    });
    if (Testing::underThreadSanitizer()) {
        Testing::skipUnderThreadSanitizer("the status of a child that prints");
    } else {
        EXPECT_EQ(status, 0) << "1: the print did not report, 2: another outcome, 3: another fate";
    }
    EXPECT_NO_THROW(printer->print(receipt("after the child\n")).get());
}
