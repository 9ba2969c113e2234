// The spooler and configuration operations through the C interface, against the virtual printer's spooler
// and configuration store.
#include <gtest/gtest.h>

#include <cstddef>

#include "CApiTestSupport.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// A command document with nothing in it: a job of no bytes.
const char* const kEmptyDocument = R"({"title":"VelmarCommand","version":"1.0.0","contents":[]})";

// Collects what the status callbacks report, one vector entry per job in arrival order, so a test
// can compare whole vectors at once.
struct Jobs {
    Report report;
    std::vector<std::int64_t> ids;
    std::vector<int> states;
    std::vector<std::string> notes, hostIps;
    std::vector<std::size_t> sizes;
    // Set only by onList: whether the library passed a job array pointer at all, checked apart
    // from the count.
    bool nonNullList = false;
    void add(const prelix10_spool_job_status& job) {
        ids.push_back(job.job_id);
        sizes.push_back(job.job_settings.size);
        states.push_back(job.job_state);
        notes.emplace_back(job.job_settings.note);
        hostIps.emplace_back(job.host_ip_address);
    }
    // The error is recorded and the job copied before finish(), so a test that returns from wait()
    // finds every field already filled in. A null job with an error leaves the vectors empty.
    static void onJob(void* c, const prelix10_spool_job_status* job, const prelix10_error* error) {
        auto* self = static_cast<Jobs*>(c);
        self->report.record(error);
        if (job != nullptr) self->add(*job);
        self->report.finish();
    }
    static void onList(void* c, const prelix10_spool_job_status* jobs, size_t count,
                       const prelix10_error* error) {
        auto* self = static_cast<Jobs*>(c);
        self->report.record(error);
        // With a count of zero the loop adds nothing, so an empty answer shows as no ids;
        // nonNullList still tells a null array from an empty one.
        self->nonNullList = jobs != nullptr;
        for (size_t i = 0; i < count; ++i) self->add(jobs[i]);
        self->report.finish();
    }
};

class PrinterSpoolFace : public VirtualPrinterFixture {
  protected:
    void SetUp() override {
        VirtualPrinterFixture::SetUp();
        spooler = std::make_unique<VirtualPrinterSpooler>(*engine);
    }
    // The fixture's teardown runs first, while the spooler still exists; the spooler is destroyed
    // only afterwards.
    void TearDown() override {
        VirtualPrinterFixture::TearDown();
        spooler.reset();
    }
    std::unique_ptr<VirtualPrinterSpooler> spooler;
};

}  // namespace

TEST_F(PrinterSpoolFace, SpoolPrintGivesTheJobIdAndTheJobComesBackWithItsSettings) {
    prelix10_printer* printer = makePrinter();
    open(printer);
    // The spooler hands out 7 as the next id, so the id the print reports can be checked against a
    // known number and then used to look the job up.
    spooler->setNextJobId(7);
    Report printed;
    // The size is the full struct size, so every field, the note included, is read.
    const prelix10_spool_job_settings settings{sizeof(prelix10_spool_job_settings), 1, 120, "table 4"};
    ASSERT_EQ(
        prelix10_printer_spool_print(printer, kEmptyDocument, &settings, Report::onInt, &printed, nullptr),
        PRELIX10_OK);
    ASSERT_TRUE(printed.wait());
    ASSERT_FALSE(printed.hadError) << printed.message;
    EXPECT_EQ(printed.value, 7);

    Jobs one;
    ASSERT_EQ(prelix10_printer_read_spool_job_status(printer, 7, Jobs::onJob, &one, nullptr), PRELIX10_OK);
    ASSERT_TRUE(one.report.wait());
    ASSERT_FALSE(one.report.hadError) << one.report.message;
    EXPECT_EQ(one.ids, std::vector<std::int64_t>{7});
    EXPECT_EQ(one.states, std::vector<int>{1});  // accepted
    EXPECT_EQ(one.notes, std::vector<std::string>{"table 4"});
    EXPECT_EQ(one.hostIps, std::vector<std::string>{"127.0.0.1"});

    Jobs list;
    ASSERT_EQ(prelix10_printer_read_spool_job_status_list(printer, 10, Jobs::onList, &list, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(list.report.wait());
    ASSERT_FALSE(list.report.hadError) << list.report.message;
    EXPECT_TRUE(list.nonNullList);
    // Only job 7 has been spooled, so the list holds that single id.
    EXPECT_EQ(list.ids, std::vector<std::int64_t>{7});
    close(printer);
    prelix10_printer_release(printer);
}

TEST_F(PrinterSpoolFace, JobSettingsPastTheirSizeAreTheDefaultsAndASizeOfZeroIsRefused) {
    prelix10_printer* printer = makePrinter();
    open(printer);
    spooler->setNextJobId(9);
    // Built against a header that ended before note: the note the struct holds here is not read.
    prelix10_spool_job_settings settings{sizeof(prelix10_spool_job_settings), 1, 120, "not read"};
    // The size ends where note begins, so the call reads only the fields before note and takes
    // note at its default.
    settings.size = offsetof(prelix10_spool_job_settings, note);
    Report printed;
    ASSERT_EQ(
        prelix10_printer_spool_print(printer, kEmptyDocument, &settings, Report::onInt, &printed, nullptr),
        PRELIX10_OK);
    ASSERT_TRUE(printed.wait());
    ASSERT_FALSE(printed.hadError) << printed.message;
    Jobs one;
    ASSERT_EQ(prelix10_printer_read_spool_job_status(printer, 9, Jobs::onJob, &one, nullptr), PRELIX10_OK);
    ASSERT_TRUE(one.report.wait());
    ASSERT_FALSE(one.report.hadError) << one.report.message;
    // The note lying past the given size comes back as its default, an empty string.
    EXPECT_EQ(one.notes, std::vector<std::string>{""});
    // The job's settings report the full struct size, not the shorter size the caller gave.
    EXPECT_EQ(one.sizes, std::vector<std::size_t>{sizeof(prelix10_spool_job_settings)});

    // A size of zero is refused on the call itself: PRELIX10_FAILED is returned and the error
    // record is filled in, which the caller must release.
    settings.size = 0;
    prelix10_error* error = nullptr;
    Report refused;
    EXPECT_EQ(
        prelix10_printer_spool_print(printer, kEmptyDocument, &settings, Report::onInt, &refused, &error),
        PRELIX10_FAILED);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT);
    EXPECT_NE(std::string(error->message).find("prelix10_spool_job_settings.size"), std::string::npos)
        << error->message;
    prelix10_error_release(error);
    // The callback of a refused call is never run; 200 ms without a finish shows it.
    EXPECT_FALSE(refused.wait(200ms));
    close(printer);
    prelix10_printer_release(printer);
}

TEST_F(PrinterSpoolFace, ConfigurationIsReadWithOrWithoutPasswordAndWritten) {
    const std::string current = R"({"title":"orvo_configuration","version":"1.0"})";
    const std::string defaults = R"({"title":"orvo_configuration","version":"0.9"})";
    // Two documents are stored under two keys; the reads below show that the plain configuration
    // read gets the first and the default read gets the second.
    spooler->setDocument(0x23, current);
    spooler->setDocument(0x3B, defaults);
    prelix10_printer* printer = makePrinter();
    // The timeout is set before open; its return value is not checked.
    prelix10_printer_set_timeout(printer, PRELIX10_TIMEOUT_CONFIGURATION, 5000, nullptr);
    open(printer);

    Report withPassword, withoutPassword, byDefault, written;
    ASSERT_EQ(prelix10_printer_read_configuration(printer, "s3cret", Report::onText, &withPassword, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(withPassword.wait());
    EXPECT_EQ(withPassword.text, current);
    // The spooler keeps the last password it received, so the test can see that the given password
    // is passed through unchanged.
    EXPECT_EQ(spooler->lastPassword(), "s3cret");
    ASSERT_EQ(
        prelix10_printer_read_configuration(printer, nullptr, Report::onText, &withoutPassword, nullptr),
        PRELIX10_OK);
    ASSERT_TRUE(withoutPassword.wait());
    EXPECT_EQ(withoutPassword.text, current);
    // A null password reaches the spooler as an empty string, and the read still succeeds.
    EXPECT_EQ(spooler->lastPassword(), "");
    ASSERT_EQ(prelix10_printer_read_default_configuration(printer, Report::onText, &byDefault, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(byDefault.wait());
    EXPECT_EQ(byDefault.text, defaults);

    const std::string updated = R"({"title":"orvo_configuration","version":"1.1"})";
    // Primes the spooler's reply to the next set, which the write then reports as its value.
    spooler->setSetReply(0x00, 1);
    ASSERT_EQ(
        prelix10_printer_write_configuration(printer, updated.c_str(), Report::onInt, &written, nullptr),
        PRELIX10_OK);
    ASSERT_TRUE(written.wait());
    EXPECT_FALSE(written.hadError) << written.message;
    EXPECT_EQ(written.value, 1);  // accepted
    close(printer);
    prelix10_printer_release(printer);
}
