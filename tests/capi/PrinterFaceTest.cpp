// The printer through the C interface, end to end against the virtual printer on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "CApiTestSupport.hpp"
#include "support/Eventually.hpp"
#include "support/Hex.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// std::search compares the printed bytes with the needle's characters one by one. An empty needle
// would match at the start and give true.
bool contains(const Bytes& haystack, const std::string& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class PrinterFace : public VirtualPrinterFixture {};

}  // namespace

// This is the happy path through one handle: open, identify, print a command and raw bytes, read
// the status, close.
TEST_F(PrinterFace, OpensPrintsReadsTheStatusAndCloses) {
    prelix10_printer* printer = makePrinter();
    open(printer);
    int opened = 0, model = 0;
    EXPECT_EQ(prelix10_printer_is_opened(printer, &opened, nullptr), PRELIX10_OK);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(prelix10_printer_get_model(printer, &model, nullptr), PRELIX10_OK);
    // A model of 0 would mean the open did not learn the model from the virtual printer.
    EXPECT_NE(model, 0);

    Report printed;
    ASSERT_EQ(prelix10_printer_print_command(printer, receipt("Corner Cafe\n").c_str(), Report::onError,
                                             &printed, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(printed.wait());
    EXPECT_FALSE(printed.hadError) << printed.message;
    // printedData is what the virtual printer received, so this checks that the receipt text
    // reached the device and not only that the completion reported success.
    EXPECT_TRUE(contains(engine->printedData(), "Corner Cafe"));

    const std::uint8_t raw[] = {'R', 'a', 'w', '\n'};
    Report rawPrinted;
    ASSERT_EQ(prelix10_printer_print_raw(printer, raw, sizeof raw, Report::onError, &rawPrinted, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(rawPrinted.wait());
    EXPECT_FALSE(rawPrinted.hadError) << rawPrinted.message;
    // Raw bytes are checked byte for byte, trailing newline included.
    EXPECT_TRUE(contains(engine->printedData(), "Raw\n"));

    // A healthy virtual printer must report a status with no error, cover closed and paper
    // present.
    Report status;
    ASSERT_EQ(prelix10_printer_read_status(printer, Report::onStatus, &status, nullptr), PRELIX10_OK);
    ASSERT_TRUE(status.wait());
    EXPECT_FALSE(status.hadError) << status.message;
    ASSERT_TRUE(status.hadStatus);
    EXPECT_EQ(status.flags.has_error, 0);
    EXPECT_EQ(status.flags.cover_open, 0);
    EXPECT_EQ(status.flags.paper_empty, 0);

    close(printer);
    // After a close the handle is still valid: is_opened succeeds and reports 0. Only a release
    // makes the call itself fail, as the later tests show.
    EXPECT_EQ(prelix10_printer_is_opened(printer, &opened, nullptr), PRELIX10_OK);
    EXPECT_EQ(opened, 0);
    prelix10_printer_release(printer);
}

TEST_F(PrinterFace, ErrorsReachTheCompletionAsRecords) {
    prelix10_printer* printer = makePrinter();
    // Not opened: an invalid operation without a detail code, through every kind of completion.
    Report print, read, status, job, configuration;
    // Five operations with five completion shapes are queued on a printer that is not opened.
    // Queuing succeeds; the failure arrives later in each completion.
    ASSERT_EQ(prelix10_printer_print_command(printer, "{}", Report::onError, &print, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_read(printer, 4, Report::onBytes, &read, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_read_status(printer, Report::onStatus, &status, nullptr), PRELIX10_OK);
    // The settings struct is filled in order, with its size first, as the other struct-based calls
    // here also require.
    const prelix10_spool_job_settings settings{sizeof(prelix10_spool_job_settings), 1, 60, nullptr};
    ASSERT_EQ(prelix10_printer_spool_print(printer, "{}", &settings, Report::onInt, &job, nullptr),
              PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_read_configuration(printer, nullptr, Report::onText, &configuration, nullptr),
              PRELIX10_OK);
    // Each completion must run exactly once, with only an error and the same domain, code, message
    // and no detail code.
    for (Report* report : {&print, &read, &status, &job, &configuration}) {
        ASSERT_TRUE(report->wait());
        EXPECT_EQ(report->calls, 1);
        EXPECT_TRUE(report->hadError);
        EXPECT_EQ(report->domain, "Prelix10.PRELIX10Error");
        EXPECT_EQ(report->code, PRELIX10_ERROR_INVALID_OPERATION);
        EXPECT_EQ(report->message, "Not opened.");
        EXPECT_EQ(report->detailCode, 0);
    }
    // An error completion gives no result alongside it: no bytes, no status, a job value left at
    // the Report's -1, and no configuration text.
    EXPECT_FALSE(read.hadBytes);
    EXPECT_FALSE(status.hadStatus);
    EXPECT_EQ(job.value, -1);
    EXPECT_FALSE(configuration.text);

    // An open printer with its cover open: the error carries the detail code and the status it saw.
    engine->update([](PrinterState& s) { s.coverOpen = true; });
    // The printer opens with its cover already open, so the print below must be refused as
    // unprintable.
    open(printer);
    struct Unprintable {
        Report report;
        bool statusCoverOpen = false;
        prelix10_error* copy = nullptr;
    } unprintable;
    // The status lent with the error is read inside the completion, while it is valid, and the
    // error is copied so the test can check it after the completion returns.
    auto onUnprintable = [](void* context, const prelix10_error* error) {
        auto* self = static_cast<Unprintable*>(context);
        prelix10_status_flags flags{};
        if (error != nullptr && error->status != nullptr &&
            prelix10_status_get_flags(error->status, &flags, nullptr) == PRELIX10_OK) {
            self->statusCoverOpen = flags.cover_open == 1;
        }
        self->copy = prelix10_error_copy(error);
        self->report.onError(&self->report, error);
    };
    ASSERT_EQ(prelix10_printer_print_command(printer, receipt("never\n").c_str(), onUnprintable, &unprintable,
                                             nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(unprintable.report.wait());
    ASSERT_TRUE(unprintable.report.hadError);
    EXPECT_EQ(unprintable.report.code, PRELIX10_ERROR_UNPRINTABLE) << unprintable.report.message;
    EXPECT_NE(unprintable.report.detailCode, 0);
    EXPECT_TRUE(unprintable.statusCoverOpen);
    // An error with both a detail code and a status lists exactly those two keys, detail code
    // first.
    EXPECT_EQ(unprintable.report.keys,
              (std::vector<std::string>{PRELIX10_ERROR_DETAIL_ERROR_CODE_KEY, PRELIX10_ERROR_STATUS_KEY}));
    // The copy outlives the completion, its status included; the borrowed status cannot be released by it.
    ASSERT_NE(unprintable.copy, nullptr);
    EXPECT_EQ(unprintable.copy->detail_code, unprintable.report.detailCode);
    ASSERT_NE(unprintable.copy->status, nullptr);
    // If this release of the copy's status freed it, the flags read on the next line would fail.
    // Reading cover_open as 1 afterwards shows the status still belongs to the copy.
    prelix10_status_release(const_cast<prelix10_status*>(unprintable.copy->status));
    prelix10_status_flags flags{};
    EXPECT_EQ(prelix10_status_get_flags(unprintable.copy->status, &flags, nullptr), PRELIX10_OK);
    EXPECT_EQ(flags.cover_open, 1);
    // Releasing the copy is what frees its status.
    prelix10_error_release(unprintable.copy);
    close(printer);
    prelix10_printer_release(printer);
}

TEST_F(PrinterFace, BorrowedResultsAreValidOnlyDuringTheCompletion) {
    prelix10_printer* printer = makePrinter();
    open(printer);
    struct Kept {
        Report report;
        const prelix10_status* status = nullptr;
        const prelix10_error* error = nullptr;
    } kept;
    // The pointers are kept past the completion on purpose, and finish is called by hand because
    // no Report handler is used.
    auto onStatus = [](void* context, const prelix10_status* status, const prelix10_error* error) {
        auto* self = static_cast<Kept*>(context);
        self->status = status;
        self->error = error;
        self->report.finish();
    };
    ASSERT_EQ(prelix10_printer_read_status(printer, onStatus, &kept, nullptr), PRELIX10_OK);
    ASSERT_TRUE(kept.report.wait());
    ASSERT_NE(kept.status, nullptr);
    // The queue is serial: once the close has reported, the status completion has returned.
    close(printer);
    // After the completion the lent status is gone: using it is an argument error, not a dangling read.
    prelix10_status_flags flags{};
    prelix10_error* error = nullptr;
    // The stale pointer is recognised as no longer lent: the call fails with an argument error
    // instead of reading freed memory.
    EXPECT_EQ(prelix10_status_get_flags(kept.status, &flags, &error), PRELIX10_FAILED);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT);
    prelix10_error_release(error);
    prelix10_printer_release(printer);
}

// Completions run on the printer's queue and may queue more work on the same handle, or release
// it, without deadlocking.
TEST_F(PrinterFace, ACompletionMayCloseOrReleaseItsOwnPrinterAndStartAnotherOperation) {
    struct Chain {
        prelix10_printer* printer;
        Report closed;
        Report statusAfterClose;
    } chain{makePrinter(), {}, {}};
    open(chain.printer);
    // From the print's completion: close, and then ask for the status, which finds the printer closed.
    auto onPrinted = [](void* context, const prelix10_error*) {
        auto* self = static_cast<Chain*>(context);
        // The close and the status read are queued from inside the print's completion, in that
        // order, so the read runs after the close and finds the printer closed.
        prelix10_printer_close(self->printer, Report::onVoid, &self->closed, nullptr);
        prelix10_printer_read_status(self->printer, Report::onStatus, &self->statusAfterClose, nullptr);
    };
    ASSERT_EQ(prelix10_printer_print_command(chain.printer, receipt("Chained\n").c_str(), onPrinted, &chain,
                                             nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(chain.closed.wait());
    ASSERT_TRUE(chain.statusAfterClose.wait());
    EXPECT_EQ(chain.statusAfterClose.message, "Not opened.");

    // From the open's completion: release the handle. The printer goes once its queue is done.
    struct Releaser {
        prelix10_printer* printer;
        Report report;
    } releaser{chain.printer, {}};
    // The error is recorded before the release, and finish comes after it, so the test only checks
    // is_opened once the handle has really been released.
    auto onOpened = [](void* context, const prelix10_error* error) {
        auto* self = static_cast<Releaser*>(context);
        self->report.record(error);
        prelix10_printer_release(self->printer);
        self->report.finish();
    };
    ASSERT_EQ(prelix10_printer_open(chain.printer, onOpened, &releaser, nullptr), PRELIX10_OK);
    ASSERT_TRUE(releaser.report.wait());
    EXPECT_FALSE(releaser.report.hadError) << releaser.report.message;
    int opened = 0;
    // A released handle is no longer usable: the query fails instead of reporting open or closed.
    EXPECT_EQ(prelix10_printer_is_opened(chain.printer, &opened, nullptr), PRELIX10_FAILED);
    // The released printer closed its connection: a new printer opens the same device.
    prelix10_printer* again = makePrinter();
    // Up to 50 tries, 100 ms apart (about 5 s in all), give the virtual printer time to notice the
    // old connection has closed before the new open is accepted.
    for (int attempt = 0; attempt < 50; ++attempt) {
        Report reopened;
        ASSERT_EQ(prelix10_printer_open(again, Report::onError, &reopened, nullptr), PRELIX10_OK);
        ASSERT_TRUE(reopened.wait());
        if (!reopened.hadError) break;
        std::this_thread::sleep_for(100ms);
    }
    // If every attempt failed, the loop ends quietly and this check is what reports it.
    EXPECT_EQ(prelix10_printer_is_opened(again, &opened, nullptr), PRELIX10_OK);
    EXPECT_EQ(opened, 1);
    close(again);
    prelix10_printer_release(again);
}

// (No close is queued: a close ends an open that still waits for its printer, which would fail the print.)
TEST_F(PrinterFace, ReleasingWhileOperationsAreQueuedStillRunsTheirCompletions) {
    prelix10_printer* printer = makePrinter();
    Report opened, printed;
    ASSERT_EQ(prelix10_printer_open(printer, Report::onError, &opened, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_print_command(printer, receipt("Queued\n").c_str(), Report::onError, &printed,
                                             nullptr),
              PRELIX10_OK);
    // The handle is released while the open and the print are still queued. Both are expected to
    // run and complete normally, because the queue keeps the printer alive until its work is done.
    prelix10_printer_release(printer);
    ASSERT_TRUE(opened.wait());
    ASSERT_TRUE(printed.wait());
    EXPECT_FALSE(opened.hadError) << opened.message;
    EXPECT_FALSE(printed.hadError) << printed.message;
    EXPECT_TRUE(contains(engine->printedData(), "Queued"));
}

TEST_F(PrinterFace, PropertiesReadBackAndTheReadOfAnEmptyBlockIsNotNull) {
    prelix10_printer* printer = makePrinter();
    const struct {
        prelix10_printer_timeout which;
        int byDefault;
    } timeouts[] = {{PRELIX10_TIMEOUT_GET_STATUS, 5000},
                    {PRELIX10_TIMEOUT_PRINT, 30000},
                    {PRELIX10_TIMEOUT_CONFIGURATION, 90000}};
    // Each timeout must start at its default (5000, 30000 and 90000 ms) and then read back the
    // 1234 written to it, showing the three are stored separately.
    for (const auto& t : timeouts) {
        int value = 0;
        EXPECT_EQ(prelix10_printer_get_timeout(printer, t.which, &value, nullptr), PRELIX10_OK);
        EXPECT_EQ(value, t.byDefault);
        EXPECT_EQ(prelix10_printer_set_timeout(printer, t.which, 1234, nullptr), PRELIX10_OK);
        EXPECT_EQ(prelix10_printer_get_timeout(printer, t.which, &value, nullptr), PRELIX10_OK);
        EXPECT_EQ(value, 1234);
    }
    // The out-pointer is preset to a non-null value, so reading back nullptr proves the call wrote
    // it, rather than leaving it as it was.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(prelix10_printer_get_template(printer, &text, nullptr), PRELIX10_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(prelix10_printer_set_template(printer, "{\"t\":1}", nullptr), PRELIX10_OK);
    EXPECT_EQ(prelix10_printer_get_template(printer, &text, nullptr), PRELIX10_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "{\"t\":1}");
    prelix10_string_release(text);
    // Setting NULL clears the template again.
    EXPECT_EQ(prelix10_printer_set_template(printer, nullptr, nullptr), PRELIX10_OK);
    char* identifier = nullptr;
    prelix10_printer_get_identifier(printer, &identifier, nullptr);
    EXPECT_STREQ(identifier, "127.0.0.1");
    prelix10_string_release(identifier);
    int type = 0;
    EXPECT_EQ(prelix10_printer_get_interface_type(printer, &type, nullptr), PRELIX10_OK);
    EXPECT_EQ(type, PRELIX10_INTERFACE_LAN);

    open(printer);
    Report read;
    // A read of 0 bytes may fail, but if it succeeds its completion must still get a block, just
    // an empty one.
    ASSERT_EQ(prelix10_printer_read(printer, 0, Report::onBytes, &read, nullptr), PRELIX10_OK);
    ASSERT_TRUE(read.wait());
    if (!read.hadError) {
        EXPECT_TRUE(read.hadBytes);
        EXPECT_TRUE(read.bytes.empty());
    }
    close(printer);
    prelix10_printer_release(printer);
}

TEST_F(PrinterFace, ConnectionSettingsInformationAndErrorDetailAsJson) {
    prelix10_printer* printer = nullptr;
    // This printer starts at an address with nothing on it, and with auto-switch on, which the
    // next call reads back as 1.
    prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.2", 1, &printer, nullptr);
    int autoSwitch = -1;
    ASSERT_EQ(prelix10_printer_get_auto_switch_interface(printer, &autoSwitch, nullptr), PRELIX10_OK);
    EXPECT_EQ(autoSwitch, 1);
    // The same non-null preset is used here, to show the JSON pointer is really set to nullptr.
    char* json = reinterpret_cast<char*>(1);
    ASSERT_EQ(prelix10_printer_get_information_json(printer, &json, nullptr), PRELIX10_OK);
    EXPECT_EQ(json, nullptr) << "nothing is known before discovery or an open";

    // Pointed at the virtual printer instead, without auto-switch.
    ASSERT_EQ(
        prelix10_printer_set_connection_settings(printer, PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, nullptr),
        PRELIX10_OK);
    prelix10_error* error = nullptr;
    EXPECT_EQ(prelix10_printer_set_connection_settings(printer, 99, "127.0.0.1", 0, &error), PRELIX10_FAILED);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT);
    prelix10_error_release(error);
    char* identifier = nullptr;
    prelix10_printer_get_identifier(printer, &identifier, nullptr);
    ASSERT_NE(identifier, nullptr);
    EXPECT_STREQ(identifier, "127.0.0.1");
    prelix10_string_release(identifier);
    ASSERT_EQ(prelix10_printer_get_auto_switch_interface(printer, &autoSwitch, nullptr), PRELIX10_OK);
    EXPECT_EQ(autoSwitch, 0);

    // The open timeout is raised to 5000 ms before the open.
    prelix10_printer_set_timeout(printer, PRELIX10_TIMEOUT_OPEN, 5000, nullptr);
    open(printer);
    ASSERT_EQ(prelix10_printer_get_information_json(printer, &json, nullptr), PRELIX10_OK);
    ASSERT_NE(json, nullptr);
    const auto information = nlohmann::json::parse(json);
    prelix10_string_release(json);
    int model = 0;
    prelix10_printer_get_model(printer, &model, nullptr);
    // The model in the information JSON must match the one the getter reports for the same opened
    // printer.
    EXPECT_EQ(information.at("model"), model);
    EXPECT_TRUE(information.at("lan").contains("ipAddress"));
    for (const char* key : {"emulation", "bluetooth", "bluetoothLE", "usb", "reserved"}) {
        EXPECT_TRUE(information.contains(key)) << key;
    }

    // With auto-switch off, no auto-switch open was tried, so the detail JSON holds that key with
    // a null value.
    ASSERT_EQ(prelix10_printer_get_error_detail_json(printer, &json, nullptr), PRELIX10_OK);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(nlohmann::json::parse(json),
              nlohmann::json::parse(R"({"autoSwitchInterfaceOpenErrors":null})"));
    prelix10_string_release(json);
    close(printer);
    prelix10_printer_release(printer);
}

// A printer handle released while its open waits for a printer that does not answer: the open reports "Open
// failed." at once, and nothing of it runs on the released printer (the sanitizers watch). (The open held
// the printer until its whole lookup had run.)
TEST_F(PrinterFace, ReleasingAPrinterWhoseOpenWaitsEndsTheOpen) {
    prelix10_printer* printer = nullptr;
    // Nothing answers at this loopback address, so the open can only wait.
    ASSERT_EQ(prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.1.0.1", 0, &printer, nullptr),
              PRELIX10_OK);
    // The 20000 ms open timeout is longer than the 10 s the test waits below, so an "Open failed."
    // within that time can only come from the release and not from the timeout.
    prelix10_printer_set_timeout(printer, PRELIX10_TIMEOUT_OPEN, 20000, nullptr);
    // The responder's request count is taken first; a higher count later shows this open's lookup
    // has reached the network.
    const auto askedBefore = responder->requestCount();
    // The Report is on the heap: if the open never completes, it is left for its late completion
    // instead of being destroyed under it.
    auto* opened = new Report();
    ASSERT_EQ(prelix10_printer_open(printer, Report::onError, opened, nullptr), PRELIX10_OK);
    // The lookup is under way once the network has its request. (The reactor's count of watched sockets
    // told it before the lookups shared their socket, which an earlier test may have opened already.)
    ASSERT_TRUE(eventually([&] { return responder->requestCount() > askedBefore; }, 10s));
    // The handle is released while the open is still waiting for an answer.
    prelix10_printer_release(printer);
    if (!opened->wait(10s))
        FAIL() << "the released printer's open is still pending";  // left to its completion
    EXPECT_TRUE(opened->hadError);
    EXPECT_EQ(opened->message, "Open failed.");
    delete opened;
}
