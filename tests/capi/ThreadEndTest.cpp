// A callback whose thread is ended inside it (pthread_exit, as an interpreter does to a foreign thread while
// it finalises) unwinds through the library to the thread's start: the process goes on, and a program that
// ends while a callback runs exits cleanly. Each case runs in a child process that must exit with 0 within
// its own bound.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "CApiMakers.hpp"
#include "CApiTestSupport.hpp"

using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// The child gives up (and so fails the case) rather than hang.
constexpr unsigned kChildBoundSeconds = 30;

std::atomic<int> endedThreads{0};
std::atomic<bool> finalising{false};

void endThreadOnError(void*, const prelix10_error*) {
    endedThreads.fetch_add(1);
    pthread_exit(nullptr);
}

void endThreadOnStatus(void*, const prelix10_status*, const prelix10_error*) {
    endedThreads.fetch_add(1);
    pthread_exit(nullptr);
}

void endThreadOnEvent(void*, prelix10_printer*) {
    if (endedThreads.fetch_add(1) == 0) pthread_exit(nullptr);
}

// Blocks, as a callback waiting for an interpreter's lock does, until the program is finalising; then its
// thread is ended.
void endThreadWhenFinalising(void*, const prelix10_error*) {
    endedThreads.fetch_add(1);
    while (!finalising.load()) std::this_thread::sleep_for(1ms);
    pthread_exit(nullptr);
}

bool waitForEndedThreads(int count) {
    for (int i = 0; i < 2000 && endedThreads.load() < count; ++i) std::this_thread::sleep_for(5ms);
    return endedThreads.load() >= count;
}

// A call made after the threads ended still completes: the library is whole.
bool libraryStillAnswers() {
    prelix10_printer* printer = newPrinter();
    Report report;
    const bool started =
        prelix10_printer_read_status(printer, Report::onStatus, &report, nullptr) == PRELIX10_OK;
    const bool answered = started && report.wait(10s);
    prelix10_printer_release(printer);
    return answered && report.hadError;
}

class ThreadEnd : public VirtualPrinterFixture {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        VirtualPrinterFixture::SetUp();
    }
};

}  // namespace

TEST_F(ThreadEnd, ACompletionThatEndsItsThreadLeavesTheProcessRunning) {
    EXPECT_EXIT(
        {
            alarm(kChildBoundSeconds);
            // Unopened: each completes at once with an error, on its printer's own thread.
            prelix10_printer* first = newPrinter();
            prelix10_printer_read_status(first, endThreadOnStatus, nullptr, nullptr);
            if (!waitForEndedThreads(1)) std::_Exit(3);
            prelix10_printer* second = newPrinter();
            prelix10_printer_print_command(second, "{}", endThreadOnError, nullptr, nullptr);
            if (!waitForEndedThreads(2)) std::_Exit(4);
            // The printer whose completion ended its thread goes on with its next operation.
            Report again;
            prelix10_printer_read_status(first, Report::onStatus, &again, nullptr);
            if (!again.wait(10s)) std::_Exit(6);
            prelix10_printer_release(first);
            prelix10_printer_release(second);
            std::exit(libraryStillAnswers() ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

// Error completions that the printer reports from the failure of the operation itself (not from a state
// check made before it): an open of a printer that another handle holds, and prints of a text that is no
// command document, with the plain and the spool completion.
TEST_F(ThreadEnd, AnErrorCompletionThatEndsItsThreadLeavesTheProcessRunning) {
    EXPECT_EXIT(
        {
            alarm(kChildBoundSeconds);
            prelix10_printer* holder = makePrinter();
            Report opened;
            prelix10_printer_open(holder, Report::onError, &opened, nullptr);
            if (!opened.wait(10s) || opened.hadError) std::_Exit(3);
            prelix10_printer* second = makePrinter();
            prelix10_printer_open(second, endThreadOnError, nullptr, nullptr);
            if (!waitForEndedThreads(1)) std::_Exit(4);
            prelix10_printer_print_command(holder, "no command document", endThreadOnError, nullptr, nullptr);
            if (!waitForEndedThreads(2)) std::_Exit(5);
            prelix10_spool_job_settings settings{};
            settings.size = sizeof settings;
            prelix10_printer_spool_print(
                holder, "no command document", &settings,
                [](void*, int64_t, const prelix10_error*) {
                    endedThreads.fetch_add(1);
                    pthread_exit(nullptr);
                },
                nullptr, nullptr);
            if (!waitForEndedThreads(3)) std::_Exit(6);
            // Both printers go on with their next operations.
            Report status;
            prelix10_printer_read_status(holder, Report::onStatus, &status, nullptr);
            if (!status.wait(10s) || status.hadError) std::_Exit(7);
            Report refused;
            prelix10_printer_open(second, Report::onError, &refused, nullptr);
            if (!refused.wait(10s) || !refused.hadError) std::_Exit(8);
            Report closed;
            prelix10_printer_close(holder, Report::onVoid, &closed, nullptr);
            if (!closed.wait(10s)) std::_Exit(9);
            prelix10_printer_release(holder);
            prelix10_printer_release(second);
            const bool answers = libraryStillAnswers();
            // The child's exit never reaches TearDown: it ends the virtual printer it used itself.
            server.reset();
            std::exit(answers ? 0 : 10);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ThreadEnd, ADelegateEventThatEndsItsThreadLeavesTheProcessRunning) {
    EXPECT_EXIT(
        {
            alarm(kChildBoundSeconds);
            prelix10_printer* printer = makePrinter();
            prelix10_printer_delegate table{};
            table.size = sizeof table;
            table.printer_is_ready = endThreadOnEvent;
            prelix10_printer_set_printer_delegate(printer, &table, nullptr);
            Report opened;
            prelix10_printer_open(printer, Report::onError, &opened, nullptr);
            if (!opened.wait(10s) || opened.hadError) std::_Exit(3);
            if (!waitForEndedThreads(1)) std::_Exit(4);
            // The delegate can be cleared and the printer closed after the event's thread ended.
            if (prelix10_printer_set_printer_delegate(printer, nullptr, nullptr) != PRELIX10_OK)
                std::_Exit(5);
            Report closed;
            prelix10_printer_close(printer, Report::onVoid, &closed, nullptr);
            if (!closed.wait(10s)) std::_Exit(6);
            prelix10_printer_release(printer);
            const bool answers = libraryStillAnswers();
            // The child's exit never reaches TearDown: it ends the virtual printer it used (and that
            // printer's connection threads) itself.
            server.reset();
            std::exit(answers ? 0 : 7);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ThreadEnd, AProgramThatEndsWhileACallbackRunsExitsCleanly) {
    EXPECT_EXIT(
        {
            alarm(kChildBoundSeconds);
            prelix10_printer* printer = newPrinter();
            prelix10_printer_print_command(printer, "{}", endThreadWhenFinalising, nullptr, nullptr);
            // A second operation queued behind the blocked one is still pending at exit.
            static Report pending;
            prelix10_printer_print_command(printer, "{}", Report::onError, &pending, nullptr);
            if (!waitForEndedThreads(1)) std::_Exit(3);
            finalising.store(true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
