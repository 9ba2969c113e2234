// Answers owed by the connection, end to end over loopback TCP against the virtual printer: a spooler or
// configuration answer that comes after its request gave up is kept for whoever reads the connection next
// (the monitor, a status read, the next request), a connection whose owed answers were given up is ended
// rather than trusted, and a garbled answer never swallows the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/OwedRepliesTesting.hpp"
#include "support/ErrorOf.hpp"
#include "support/Eventually.hpp"
#include "support/Hex.hpp"
#include "support/Receipt.hpp"
#include "support/VirtualLanPrinterTest.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

struct LifetimeReset {
    ~LifetimeReset() { OwedRepliesTesting::reset(); }
};

class OwedReplyTest : public VirtualLanPrinterTest {
  protected:
    void SetUp() override {
        VirtualLanPrinterTest::SetUp();
        makePrinter();
        printer->open().get();
    }
    std::pair<std::int64_t, std::optional<Prelix10Error>> spoolPrint(const std::string& text) {
        std::promise<std::pair<std::int64_t, std::optional<Prelix10Error>>> done;
        printer->print(receipt(text), OrvoSpoolJobSettings(false, 0, ""),
                       [&](std::int64_t jobId, std::optional<Prelix10Error> error) {
                           done.set_value({jobId, error});
                       });
        return done.get_future().get();
    }
};

// Who else reads the print connection while a spool print's answer is late.
enum class OtherReader { none, printerDelegate, displayDelegate, inputDeviceDelegate, applicationStatusRead };

struct OtherReaderCase {
    const char* name;
    OtherReader reader;
};

class LateAnswerWithOtherReadersTest : public OwedReplyTest,
                                       public ::testing::WithParamInterface<OtherReaderCase> {};

struct QuietPrinterDelegate : PrinterDelegate {};
struct QuietDisplayDelegate : DisplayDelegate {};
struct QuietInputDeviceDelegate : InputDeviceDelegate {};

}  // namespace

// A printer whose answers come 3 s late for a while: spool print A gives up after 1 s; its answer then comes
// while the monitor polls (or the application reads the status) on the same connection. The prints after it,
// answered on time, are each told their own job id.
TEST_P(LateAnswerWithOtherReadersTest, EveryLaterSpoolPrintIsToldItsOwnJobId) {
    const auto reader = GetParam().reader;
    const auto printerDelegate = std::make_shared<QuietPrinterDelegate>();
    const auto displayDelegate = std::make_shared<QuietDisplayDelegate>();
    const auto inputDeviceDelegate = std::make_shared<QuietInputDeviceDelegate>();
    // Requests of the monitor's polls the printer has answered: status requests on the print connection, or
    // display and input-device requests.
    std::function<std::size_t()> polls = [] { return std::size_t{0}; };
    if (reader == OtherReader::printerDelegate) {
        printer->setPrinterDelegate(printerDelegate);
        polls = [&] { return engine->statusRequestCount(PrinterChannel::data); };
    } else if (reader == OtherReader::displayDelegate) {
        printer->setDisplayDelegate(displayDelegate);
        polls = [&] { return engine->accessoryRequestCount(); };
    } else if (reader == OtherReader::inputDeviceDelegate) {
        printer->setInputDeviceDelegate(inputDeviceDelegate);
        polls = [&] { return engine->accessoryRequestCount(); };
    }

    engine->setReplyDelay(3000ms);
    printer->setPrintTimeout(1000);
    const auto [firstId, first] = spoolPrint("Ticket A\n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message(), "Request timed out.") << first->description();
    EXPECT_EQ(first->jobFate(), PrintJobFate::mayBeOnPaper);
    engine->setReplyDelay(0ms);
    if (reader == OtherReader::applicationStatusRead) {
        // Asked while A's answer is still on its way: the status comes behind it.
        ASSERT_GT(engine->heldBackOutputCount(), 0u) << "A's answer came before the status read";
        EXPECT_TRUE(printer->getStatus().get());
    }
    // A's answer has gone out, and the monitor has polled twice since.
    ASSERT_TRUE(eventually([&] { return engine->heldBackOutputCount() == 0; }, 20s));
    const std::size_t pollsBefore = polls();
    if (reader != OtherReader::none && reader != OtherReader::applicationStatusRead) {
        ASSERT_TRUE(eventually([&] { return polls() >= pollsBefore + 2; }, 20s));
    }

    printer->setPrintTimeout(5000);
    for (const std::int64_t expected : {2, 3, 4}) {
        const auto [jobId, error] = spoolPrint("Ticket " + std::to_string(expected) + "\n");
        EXPECT_FALSE(error) << "job " << expected << ": " << error->description();
        EXPECT_EQ(jobId, expected);
    }
    EXPECT_EQ(spooler->jobs().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, LateAnswerWithOtherReadersTest,
    ::testing::Values(OtherReaderCase{"NoOtherReader", OtherReader::none},
                      OtherReaderCase{"PrinterDelegate", OtherReader::printerDelegate},
                      OtherReaderCase{"DisplayDelegate", OtherReader::displayDelegate},
                      OtherReaderCase{"InputDeviceDelegate", OtherReader::inputDeviceDelegate},
                      OtherReaderCase{"ApplicationStatusRead", OtherReader::applicationStatusRead}),
    [](const auto& info) { return std::string(info.param.name); });

// Owed answers given up (here at once; a minute by default) leave nothing after them to be trusted: the next
// spool print is not sent, the connection is ended, and the printer opened again answers for itself. A's
// refusal, arriving later still, is never taken for the next job's.
TEST_F(OwedReplyTest, AfterOwedAnswersAreGivenUpNoJobIsToldAnotherJobsRefusal) {
    LifetimeReset reset;
    spooler->setRefusalNumber(3);
    // A's budget is long enough for it to be written on any machine; its answer comes later still.
    engine->setReplyDelay(10000ms);
    printer->setPrintTimeout(3000);
    const auto [firstId, first] = spoolPrint("Ticket A\n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message(), "Request timed out.") << first->description();
    spooler->setRefusalNumber(std::nullopt);
    engine->setReplyDelay(0ms);
    OwedRepliesTesting::setLifetime(0ms);

    printer->setPrintTimeout(10000);
    const auto [secondId, second] = spoolPrint("Ticket B\n");
    EXPECT_EQ(secondId, -1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind(), Prelix10ErrorKind::communication) << second->description();
    EXPECT_EQ(second->message(), "Connection lost.") << second->description();
    // Not sent is the truth: the printer never took B.
    EXPECT_EQ(second->jobFate(), PrintJobFate::notSent);
    EXPECT_TRUE(spooler->jobs().empty());
    EXPECT_FALSE(printer->isOpened());

    OwedRepliesTesting::reset();
    printer->open().get();
    const auto [thirdId, third] = spoolPrint("Ticket C\n");
    EXPECT_FALSE(third) << third->description();
    ASSERT_EQ(spooler->jobs().size(), 1u);
    EXPECT_EQ(thirdId, spooler->jobs()[0].jobId);
}

namespace {

struct GarbledAnswerCase {
    const char* name;
    bool configuration;  // a configuration get, else a spool job status
    const char* reply;   // what the printer answers the first request with
};

class GarbledAnswerTest : public OwedReplyTest, public ::testing::WithParamInterface<GarbledAnswerCase> {};

}  // namespace

// The first request's answer announces more than it carries: it fails, and the next request of its kind,
// answered correctly, reads its own answer.
TEST_P(GarbledAnswerTest, TheNextRequestReadsItsOwnAnswer) {
    const auto& c = GetParam();
    spooler->setDocument(0x23, R"({"version":"1"})");
    StoredSpoolJob seven;
    seven.jobId = 7;
    spooler->storeJob(seven);
    printer->setOrvoConfigurationTimeout(800);
    printer->setGetStatusTimeout(800);
    spooler->replaceNextReply(bytesFromHex(c.reply));
    if (c.configuration) {
        EXPECT_TRUE(errorOf([&] { printer->getOrvoConfiguration(std::nullopt).get(); }));
    } else {
        EXPECT_TRUE(errorOf([&] { printer->getSpoolJobStatus(7).get(); }));
    }
    printer->setOrvoConfigurationTimeout(5000);
    printer->setGetStatusTimeout(5000);
    if (c.configuration) {
        std::string document;
        const auto error = errorOf([&] { document = printer->getOrvoConfiguration(std::nullopt).get(); });
        EXPECT_FALSE(error) << error->description();
        EXPECT_EQ(document, R"({"version":"1"})");
    } else {
        std::optional<OrvoSpoolJobStatus> status;
        const auto error = errorOf([&] { status = printer->getSpoolJobStatus(7).get(); });
        EXPECT_FALSE(error) << error->description();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->jobId(), 7);
    }
    EXPECT_TRUE(printer->isOpened());
}

INSTANTIATE_TEST_SUITE_P(Replies, GarbledAnswerTest,
                         ::testing::Values(
                             // The document "{}" (3 bytes with the function) announced as 67.
                             GarbledAnswerCase{"ConfigurationLongerBy64", true, "1B1D2923 43000000 31 7B7D"},
                             GarbledAnswerCase{"ConfigurationOfLengthFFFFFFFF", true,
                                               "1B1D2923 FFFFFFFF 31 7B7D"},
                             // Job 7, accepted, no settings text: 15 bytes announced as 79.
                             GarbledAnswerCase{"JobStatusLongerBy64", false,
                                               "1B1D2920 4F000000 31 0700 00 01 00000000 04 00 0000 0000"},
                             GarbledAnswerCase{"JobStatusOfLengthFFFFFFFF", false,
                                               "1B1D2920 FFFFFFFF 31 0700 00 01 00000000 04 00 0000 0000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The printer never sends spool print A's answer; B to G follow, each answered at once. B's answer pays A's
// debt, so B's own never comes: B, timed out behind an owed answer, ends the connection ("Request timed
// out.", and B may be on paper: it is). Opened again by the README's rule, C to G are each told their own
// job.
TEST_F(OwedReplyTest, ARequestTimedOutBehindAnOwedAnswerEndsTheConnection) {
    spooler->replaceNextReply({});
    printer->setPrintTimeout(1000);
    const auto [firstId, first] = spoolPrint("Ticket A\n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message(), "Request timed out.") << first->description();
    EXPECT_EQ(first->jobFate(), PrintJobFate::mayBeOnPaper);

    const auto [secondId, second] = spoolPrint("Ticket B\n");
    ASSERT_TRUE(second) << "B was told a job id while A's answer was owed";
    EXPECT_EQ(second->message(), "Request timed out.") << second->description();
    EXPECT_EQ(second->jobFate(), PrintJobFate::mayBeOnPaper);
    EXPECT_FALSE(printer->isOpened());

    for (const char* ticket : {"C", "D", "E", "F", "G"}) {
        if (!printer->isOpened()) printer->open().get();
        const auto [jobId, error] = spoolPrint(std::string("Ticket ") + ticket + "\n");
        EXPECT_FALSE(error) << ticket << ": " << error->description();
        ASSERT_FALSE(spooler->jobs().empty());
        EXPECT_EQ(jobId, spooler->jobs().back().jobId) << ticket;
    }
    EXPECT_EQ(spooler->jobs().size(), 7u);
}

// A printer that sends one answer twice: spool print A is refused (the spooler is off) and gives up before
// the refusal comes, twice over, 2 s late; the spooler is switched on and spool print B follows. The copy of
// A's refusal behind the owed one is no answer to B: B is told its own job id, and the printer holds B once.
// (B was told "Spooler is disabled." with nothing sent, and a service following the README printed it twice.)
TEST_F(OwedReplyTest, AnAnswerSentTwiceIsNeverTakenForTheNextRequestsAnswer) {
    spooler->setRefusalNumber(3);
    engine->setReplyDelay(2000ms);
    const std::uint64_t answerOfA = engine->replyCount();
    engine->setReplyFaultPlan([answerOfA](std::uint64_t number) {
        return number == answerOfA ? ReplyFault{ReplyFault::Kind::twice, 0ms} : ReplyFault{};
    });
    printer->setPrintTimeout(1000);
    const auto [firstId, first] = spoolPrint("Ticket A\n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message(), "Request timed out.") << first->description();
    spooler->setRefusalNumber(std::nullopt);
    engine->setReplyDelay(0ms);

    printer->setPrintTimeout(5000);
    const auto [secondId, second] = spoolPrint("Ticket B\n");
    ASSERT_FALSE(second) << second->description()
                         << (second->jobFate() == PrintJobFate::notSent
                                 ? " (not sent, though the printer took B)"
                                 : "");
    EXPECT_EQ(secondId, 1);
    ASSERT_EQ(spooler->jobs().size(), 1u);
}
