// The job's fate of a print's error, through the C interface, end to end against the virtual printer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "CApiTestSupport.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;

namespace {

// What a completion saw of its error: the fate in the borrowed record and in a copy made from it.
struct FateReport {
    // The nested Report is handed the same error once both fates are read, so its wait and message
    // tell the test when this completion has run and what it said.
    Report report;
    // Both fate fields start at -1, a value the test never expects, so a completion that got a
    // null error, or a copy that came back null, shows up as a mismatch instead of passing
    // silently.
    int jobFate = -1;
    int copiedJobFate = -1;

    // The job fate is read twice, once from the borrowed record and once from a copy made of it,
    // to show that the copy keeps the fate. The Report is told last, so both fields are written
    // before the test is woken.
    static void onError(void* context, const prelix10_error* error) {
        auto* self = static_cast<FateReport*>(context);
        if (error != nullptr) {
            self->jobFate = error->job_fate;
            // The copy lives only long enough to read its fate and is released in the same call,
            // so nothing outlives the completion.
            prelix10_error* copy = prelix10_error_copy(error);
            if (copy != nullptr) self->copiedJobFate = copy->job_fate;
            prelix10_error_release(copy);
        }
        self->report.onError(&self->report, error);
    }
    // This adapts the status completion's signature to onError; the status itself is ignored
    // because only the error's fate matters here.
    static void onStatus(void* context, const prelix10_status*, const prelix10_error* error) {
        onError(context, error);
    }
};

class PrintJobFateFace : public VirtualPrinterFixture {};

}  // namespace

// Not opened: nothing sent. A printer that never counts the job: the print times out with the whole job
// written, and may be on paper. Another operation's error has no fate.
TEST_F(PrintJobFateFace, APrintErrorTellsTheJobsFateInTheCompletionsRecordAndItsCopy) {
    prelix10_printer* printer = makePrinter();
    FateReport notOpened, status;
    // The printer has never been opened, so the print fails in its completion with "Not opened."
    // and the fate says nothing was sent.
    ASSERT_EQ(prelix10_printer_print_command(printer, receipt("never\n").c_str(), FateReport::onError,
                                             &notOpened, nullptr),
              PRELIX10_OK);
    // A status read fails on the same closed printer, but it is not a print, so its error is
    // expected to carry no fate at all.
    ASSERT_EQ(prelix10_printer_read_status(printer, FateReport::onStatus, &status, nullptr), PRELIX10_OK);
    ASSERT_TRUE(notOpened.report.wait());
    ASSERT_TRUE(status.report.wait());
    EXPECT_EQ(notOpened.report.message, "Not opened.");
    EXPECT_EQ(notOpened.jobFate, PRELIX10_JOB_NOT_SENT);
    EXPECT_EQ(notOpened.copiedJobFate, PRELIX10_JOB_NOT_SENT);
    EXPECT_EQ(status.report.message, "Not opened.");
    EXPECT_EQ(status.jobFate, PRELIX10_JOB_FATE_NONE);

    open(printer);
    // With the job never counted, the print cannot be confirmed and can only end by its timeout.
    engine->configure([](VirtualPrinterConfig& c) { c.countsEtb = false; });
    // 700 ms instead of the 30000 ms print default keeps the wait short, and it is still long
    // enough for the four raw bytes to be written, which is why the fate is "may be on paper"
    // rather than "not sent".
    ASSERT_EQ(prelix10_printer_set_timeout(printer, PRELIX10_TIMEOUT_PRINT, 700, nullptr), PRELIX10_OK);
    FateReport timedOut;
    const std::uint8_t raw[] = {'R', 'a', 'w', '\n'};
    ASSERT_EQ(prelix10_printer_print_raw(printer, raw, sizeof raw, FateReport::onError, &timedOut, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(timedOut.report.wait());
    EXPECT_EQ(timedOut.report.message, "Print timed out.");
    EXPECT_EQ(timedOut.jobFate, PRELIX10_JOB_MAY_BE_ON_PAPER);
    EXPECT_EQ(timedOut.copiedJobFate, PRELIX10_JOB_MAY_BE_ON_PAPER);
    close(printer);
    prelix10_printer_release(printer);
}

// A print call that refuses its own handle or arguments has sent nothing, and says so; another call's
// refusal has no fate.
TEST(PrintJobFateArguments, APrintCallsOwnArgumentErrorIsNotSent) {
    // The handle is created but never opened: every case below fails while its arguments are
    // checked, before any connection is needed. The 0 turns off auto-switch, as the later
    // connection-settings test shows.
    prelix10_printer* printer = nullptr;
    ASSERT_EQ(prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &printer, nullptr),
              PRELIX10_OK);
    const std::uint8_t raw[] = {'R', 'a', 'w', '\n'};
    const char* const command = "{}";
    // The settings are valid, with only size set, so that in the spool cases only the NULL under
    // test is wrong.
    prelix10_spool_job_settings settings{};
    settings.size = sizeof settings;
    // These no-op completions only fill the callback slots; each case fails on its arguments.
    auto none = [](void*, const prelix10_error*) {};
    auto noJob = [](void*, std::int64_t, const prelix10_error*) {};
    // Each case names itself for the trace, makes one call that writes its error through the
    // out-parameter, and gives the fate that error must carry.
    struct Case {
        const char* name;
        std::function<int(prelix10_error**)> call;
        int fate;
    } cases[] = {
        {"print_raw, NULL printer",
         [&](prelix10_error** e) {
             return prelix10_printer_print_raw(nullptr, raw, sizeof raw, none, nullptr, e);
         },
         PRELIX10_JOB_NOT_SENT},
        {"print_raw, NULL data",
         [&](prelix10_error** e) {
             // The data pointer is NULL while the length stays 4, so only the pointer is wrong.
             return prelix10_printer_print_raw(printer, nullptr, 4, none, nullptr, e);
         },
         PRELIX10_JOB_NOT_SENT},
        {"print_command, NULL printer",
         [&](prelix10_error** e) {
             return prelix10_printer_print_command(nullptr, command, none, nullptr, e);
         },
         PRELIX10_JOB_NOT_SENT},
        {"print_command, NULL command",
         [&](prelix10_error** e) {
             return prelix10_printer_print_command(printer, nullptr, none, nullptr, e);
         },
         PRELIX10_JOB_NOT_SENT},
        {"spool_print, NULL printer",
         [&](prelix10_error** e) {
             return prelix10_printer_spool_print(nullptr, command, &settings, noJob, nullptr, e);
         },
         PRELIX10_JOB_NOT_SENT},
        {"spool_print, NULL command",
         [&](prelix10_error** e) {
             return prelix10_printer_spool_print(printer, nullptr, &settings, noJob, nullptr, e);
         },
         PRELIX10_JOB_NOT_SENT},
        {"spool_print, NULL settings",
         [&](prelix10_error** e) {
             return prelix10_printer_spool_print(printer, command, nullptr, noJob, nullptr, e);
         },
         PRELIX10_JOB_NOT_SENT},
        {"open, NULL printer",
         [&](prelix10_error** e) { return prelix10_printer_open(nullptr, none, nullptr, e); },
         PRELIX10_JOB_FATE_NONE},
    };
    // The call is expected to fail synchronously with an error that the caller owns and must
    // release. The fate is "not sent" for each print, spool print included, and "none" for the
    // open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prelix10_error* error = nullptr;
        // This is EXPECT rather than ASSERT, so the error record is still checked and released
        // even if the return code differs.
        EXPECT_EQ(c.call(&error), PRELIX10_FAILED);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->job_fate, c.fate);
        prelix10_error_release(error);
    }
    prelix10_printer_release(printer);
}
