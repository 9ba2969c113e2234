// Spooler and configuration requests over loopback TCP, through the LAN printer port of the maker's
// emulations, against the virtual printer's spooler and configuration store.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "../transport/LoopbackFixture.hpp"
#include "prelix10/control/OrvoPrinterControl.hpp"
#include "prelix10/transport/OrvoLANPrinterPort.hpp"
#include "support/CaptureWait.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// The job bytes sent by every print request; SpoolPrintReturnsTheJobIdAndTheJobCanBeAskedFor
// compares the spooler's stored copy with them in hex, so any byte sequence here must survive the
// round trip unchanged.
const ByteBlock kJob = bytesFromHex("1B 40 48 65 6C 6C 6F 0A 1B 64 03");
const OrvoSpoolJobSettingsAdditionalInfo kHost{"", "", "", "shop app", "terminal 3", "Linux", "127.0.0.1"};

// Each test gets a virtual spooler on the loopback engine, an opened LAN port on the server's data
// port, and a control with the feature flags that the all-false control in
// ModelsWithoutTheFeatureSendNothing lacks.
class SpoolConfigTest : public LoopbackFixture {
  protected:
    // The spooler is attached before the port opens, so it is in place for the first request. The
    // capture is cleared last, so each test starts with an empty data capture.
    void SetUp() override {
        LoopbackFixture::SetUp();
        spooler = std::make_unique<VirtualPrinterSpooler>(*engine);
        // Global port numbers now point at this server's ports. TearDown resets them to an empty
        // set so they never carry over into the next test.
        NetworkPortSettings::setPorts(LanPortNumbers{server->dataPort(), server->statusPort(), 22222});
        auto tcp = std::make_shared<TCPPort>("127.0.0.1", server->dataPort());
        tcp->setNicInformation(record());
        port = std::make_shared<OrvoLANPrinterPort>(tcp, false);
        port->setEmulation(OrvoPrinterEmulation::kestrin);
        port->open(3000);
        control = std::make_unique<OrvoPrinterControl>(port, true, true, false);
        // The open's last write may still be on its way: a capture cleared before it lands would catch it.
        EXPECT_TRUE(waitUntilCaptured(*engine, PrinterChannel::data, kAutomaticStatusOffHex));
        // The capture is cleared only after the open's last write has arrived.
        // ArgumentsOutOfRangeAreRefusedBeforeAnythingIsSent and ModelsWithoutTheFeatureSendNothing
        // rely on this capture staying empty.
        engine->clearCapture();
    }
    // Teardown runs in reverse of SetUp: the control goes before its port closes, then the global
    // ports are reset, then the loopback server is torn down.
    void TearDown() override {
        control.reset();
        port->close();
        NetworkPortSettings::setPorts(LanPortNumbers{});
        LoopbackFixture::TearDown();
    }

    std::unique_ptr<VirtualPrinterSpooler> spooler;
    std::shared_ptr<OrvoLANPrinterPort> port;
    std::unique_ptr<OrvoPrinterControl> control;
};

// Kind, message and code are checked together. Cases that expect success leave this
// value-initialized and never read it.
struct ExpectedError {
    Prelix10ErrorKind kind;
    Prelix10ErrorMessage message;
    Prelix10ErrorCode code;
};

// A normal return is a test failure. A Prelix10Error is checked field by field, and its message is
// compared with the description text of the expected message. Any other exception type passes
// through to gtest.
void expectError(const std::function<void()>& call, const ExpectedError& expected) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const Prelix10Error& error) {
        EXPECT_EQ(error.kind(), expected.kind) << error.description();
        EXPECT_EQ(error.message(), ErrorMessages::description(expected.message)) << error.description();
        EXPECT_EQ(error.errorCode(), expected.code) << error.description();
    }
}

}  // namespace

// The ids follow on from the one that was set: 42, then 43 for the next job. The five requests
// are: print, status, print, list of 2000, and list of 0.
TEST_F(SpoolConfigTest, SpoolPrintReturnsTheJobIdAndTheJobCanBeAskedFor) {
    spooler->setNextJobId(42);
    EXPECT_EQ(control->printSpool(kJob, OrvoSpoolJobSettings(true, 60, "table \"7\""), kHost, 3000), 42);
    const auto jobs = spooler->jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(hex(jobs[0].data), hex(kJob));
    EXPECT_TRUE(jobs[0].retry);
    EXPECT_EQ(jobs[0].timeout, 60);
    // The note's embedded quotes must survive being escaped into the additional info JSON and
    // parsed back.
    const auto sent = nlohmann::json::parse(jobs[0].additionalInfo);
    EXPECT_EQ(sent["note"], "table \"7\"");
    EXPECT_EQ(sent["host_model"], "terminal 3");

    const OrvoSpoolJobStatus status = control->getSpoolJobStatus(42, 3000);
    EXPECT_EQ(status.jobId(), 42);
    EXPECT_EQ(status.jobState(), SpoolJobState::accepted);
    EXPECT_EQ(status.jobReceivedInterface(), SpoolJobReceivedInterface::lan);
    EXPECT_EQ(status.jobSettings(), OrvoSpoolJobSettings(true, 60, "table \"7\""));
    EXPECT_EQ(status.appInfo(), "shop app");
    EXPECT_EQ(status.hostIpAddress(), "127.0.0.1");

    EXPECT_EQ(control->printSpool(kJob, OrvoSpoolJobSettings(false, 0, ""), kHost, 3000), 43);
    const auto list = control->getSpoolJobStatusList(2000, 3000);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].jobId(), 43);
    // A list request for zero entries is sent but returns nothing, even with two jobs stored.
    EXPECT_EQ(control->getSpoolJobStatusList(0, 3000).size(), 0u);
    // Each request was written once, and none of them asked for a status block.
    EXPECT_EQ(spooler->requestCount(), 5u);
    EXPECT_EQ(engine->statusRequestCount(PrinterChannel::data), 0u);
}

// Refusal numbers 3, 2 and 1 each map to their own error. Both 0 and 4 fall through to
// unknownError, and no refused job is ever stored.
TEST_F(SpoolConfigTest, RefusalsAndSpoolerStatesMapToTheirErrors) {
    const struct {
        std::uint8_t number;
        ExpectedError error;
    } refusals[] = {
        {3,
         {Prelix10ErrorKind::unprintable, Prelix10ErrorMessage::spoolerIsDisabled,
          Prelix10ErrorCode::spoolerIsDisabled}},
        {2,
         {Prelix10ErrorKind::unprintable, Prelix10ErrorMessage::spoolerBufferIsNotEnough,
          Prelix10ErrorCode::spoolerBufferIsNotEnough}},
        {1,
         {Prelix10ErrorKind::argument, Prelix10ErrorMessage::badResponseFromDevice, Prelix10ErrorCode::none}},
        {0, {Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError, Prelix10ErrorCode::none}},
        {4, {Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError, Prelix10ErrorCode::none}},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(static_cast<int>(r.number));
        spooler->setRefusalNumber(r.number);
        expectError([&] { control->printSpool(kJob, OrvoSpoolJobSettings(false, 0, ""), kHost, 3000); },
                    r.error);
    }
    EXPECT_TRUE(spooler->jobs().empty());

    // With the spooler enabled, an unknown id gives jobIdNotExist. Once it is disabled, the same
    // call gives invalidOperation, whereas print refusal 3 gave unprintable for the same message.
    expectError([&] { control->getSpoolJobStatus(9, 3000); },
                {Prelix10ErrorKind::argument, Prelix10ErrorMessage::jobIdNotExist,
                 Prelix10ErrorCode::spoolerJobIdNotExists});
    spooler->setSpoolerEnabled(false);
    const ExpectedError disabled{Prelix10ErrorKind::invalidOperation, Prelix10ErrorMessage::spoolerIsDisabled,
                                 Prelix10ErrorCode::spoolerIsDisabled};
    expectError([&] { control->getSpoolJobStatus(9, 3000); }, disabled);
    expectError([&] { control->getSpoolJobStatusList(5, 3000); }, disabled);
}

// The limits are: job id 0 to 65535, list count 0 to 2000, and a password of at most 31 characters
// for both areas.
TEST_F(SpoolConfigTest, ArgumentsOutOfRangeAreRefusedBeforeAnythingIsSent) {
    const ExpectedError outOfRange{Prelix10ErrorKind::argument,
                                   Prelix10ErrorMessage::specifiedArgumentValueIsOutOfSpecification,
                                   Prelix10ErrorCode::none};
    std::string thirtyTwo;
    // A password of 32 two-byte characters is refused, as is 32 'p'. Its substr(2) has 31
    // characters in 62 bytes and is accepted, so the limit counts characters, not bytes.
    for (int i = 0; i < 32; ++i) thirtyTwo += "\xC3\xA9";  // 32 characters, 64 bytes
    const std::function<void()> refused[] = {
        [&] { control->getSpoolJobStatus(65536, 1000); },
        [&] { control->getSpoolJobStatus(-1, 1000); },
        [&] { control->getSpoolJobStatusList(2001, 1000); },
        [&] { control->getSpoolJobStatusList(-1, 1000); },
        [&] { control->getOrvoConfig(OrvoConfigArea::user, std::string(32, 'p'), 1000); },
        [&] { control->getOrvoConfig(OrvoConfigArea::factory, thirtyTwo, 1000); },
    };
    for (const auto& call : refused) expectError(call, outOfRange);
    // This gives any wrongly sent request time to reach the engine before the capture is read as
    // empty.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(hex(engine->capture(PrinterChannel::data)), "");

    // The limits themselves are sent.
    spooler->storeJob(StoredSpoolJob{65535, 6, 0, 4, false, 0, "", {}});
    EXPECT_EQ(control->getSpoolJobStatus(65535, 3000).jobId(), 65535);
    EXPECT_EQ(control->getSpoolJobStatusList(2000, 3000).size(), 1u);
    control->getOrvoConfig(OrvoConfigArea::user, thirtyTwo.substr(2), 3000);
    EXPECT_EQ(spooler->lastPassword(), thirtyTwo.substr(2));
    // A missing password reaches the spooler as an empty one.
    control->getOrvoConfig(OrvoConfigArea::user, std::nullopt, 3000);
    EXPECT_EQ(spooler->lastPassword(), "");
}

// For result 0, detail 0 means applied and detail 1 means accepted, and any other detail is
// unknown. For result 1, details 5 to 8, 10 and 11 each map to a specific error, and detail 0 is
// unknown. Result 0xFF is unknown whatever the detail.
TEST_F(SpoolConfigTest, ConfigurationSetDetailMapping) {
    const struct {
        std::uint8_t result;
        std::uint8_t detail;
        std::optional<OrvoConfigurationSetResult> outcome;
        ExpectedError error;
    } cases[] = {
        {0x00, 0, OrvoConfigurationSetResult::applied, {}},
        {0x00, 1, OrvoConfigurationSetResult::accepted, {}},
        {0x00,
         2,
         std::nullopt,
         {Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError, Prelix10ErrorCode::none}},
        {0x01,
         5,
         std::nullopt,
         {Prelix10ErrorKind::argument, Prelix10ErrorMessage::orvoConfigFormatError,
          Prelix10ErrorCode::orvoConfigurationFormatError}},
        {0x01,
         6,
         std::nullopt,
         {Prelix10ErrorKind::argument, Prelix10ErrorMessage::jsonFormatError,
          Prelix10ErrorCode::jsonFormatError}},
        {0x01,
         7,
         std::nullopt,
         {Prelix10ErrorKind::argument, Prelix10ErrorMessage::orvoConfigParameterError,
          Prelix10ErrorCode::orvoConfigurationParameterError}},
        {0x01,
         8,
         std::nullopt,
         {Prelix10ErrorKind::argument, Prelix10ErrorMessage::orvoConfigSpecifiedFileError,
          Prelix10ErrorCode::orvoConfigurationSpecifiedFileError}},
        {0x01,
         10,
         std::nullopt,
         {Prelix10ErrorKind::authentication, Prelix10ErrorMessage::invalidPassword,
          Prelix10ErrorCode::invalidPassword}},
        {0x01,
         11,
         std::nullopt,
         {Prelix10ErrorKind::authentication, Prelix10ErrorMessage::needToChangePassword,
          Prelix10ErrorCode::needToChangePassword}},
        {0x01,
         0,
         std::nullopt,
         {Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError, Prelix10ErrorCode::none}},
        {0xFF,
         9,
         std::nullopt,
         {Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError, Prelix10ErrorCode::none}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.result) + "/" + std::to_string(c.detail));
        spooler->setSetReply(c.result, c.detail);
        if (c.outcome) {
            EXPECT_EQ(control->setOrvoConfig("{\"a\":1}", 3000), *c.outcome);
        } else {
            expectError([&] { control->setOrvoConfig("{\"a\":1}", 3000); }, c.error);
        }
    }
    // User-area reads come from key 0x23, which holds the body that was sent, even though the last
    // cases were errors.
    EXPECT_EQ(spooler->document(0x23), "{\"a\":1}");
}

TEST_F(SpoolConfigTest, ALargeDocumentOverManyStatusBlocksComesBackIntact) {
    // A limit of 500 items per reply makes a document of over 40 KiB span many status blocks.
    engine->configure([](VirtualPrinterConfig& c) { c.replyItemLimit = 500; });
    std::string document = "{\"items\":[";
    // Entries are appended until the document reaches 40 KiB. Each entry carries two- and
    // three-byte UTF-8 characters, so block boundaries can fall inside a character and reassembly
    // must still be exact.
    for (int i = 0; document.size() < 40 * 1024; ++i)
        document += (i ? ",\"" : "\"") + std::to_string(i) + " caf\xC3\xA9 \xE2\x82\xAC\"";
    document += "]}";
    spooler->setDocument(0x23, document);
    spooler->setDocument(0x3B, "{\"area\":\"factory\"}");
    EXPECT_EQ(control->getOrvoConfig(OrvoConfigArea::user, std::nullopt, 5000), document);
    EXPECT_EQ(control->getOrvoConfig(OrvoConfigArea::factory, std::string("secret"), 3000),
              "{\"area\":\"factory\"}");
}

// A silent spooler never answers, so the timeout alone ends each call.
TEST_F(SpoolConfigTest, ASilentPrinterTimesOutNearTheDeadline) {
    spooler->setSilent(true);
    const ExpectedError timedOut{Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut,
                                 Prelix10ErrorCode::none};
    const auto took = timed([&] { expectError([&] { control->getSpoolJobStatus(1, 300); }, timedOut); });
    // The call may not end before its 300 ms deadline, and it must end short of 1500 ms.
    EXPECT_GE(took, 300ms);
    // Well short of a second try's worth of waiting, with room for a loaded machine.
    EXPECT_LT(took, 1500ms);
    EXPECT_EQ(ErrorMessages::description(Prelix10ErrorMessage::requestTimedOut), "Request timed out.");
    expectError([&] { control->getOrvoConfig(OrvoConfigArea::user, std::nullopt, 100); }, timedOut);
    // The request went out once per call, never again while waiting. The second one may still be on its
    // way to the printer when its short wait ends, so the count is read once the printer has it.
    const auto until = std::chrono::steady_clock::now() + 10s;
    // The loop waits up to 10 s for the second request to arrive, then 50 ms more so that any
    // resend would be counted.
    while (spooler->requestCount() < 2u && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(spooler->requestCount(), 2u);
}

// The server drops the connection 100 ms into a 10 s wait. The call must fail within 2 s with a
// communication error other than a timeout.
TEST_F(SpoolConfigTest, ADroppedConnectionFailsAtOnce) {
    spooler->setSilent(true);
    std::thread drop([&] {
        std::this_thread::sleep_for(100ms);
        server->dropConnections();
    });
    // Timed around the failing call itself: the error is what ends it.
    const auto took = timed([&] {
        try {
            control->getSpoolJobStatusList(5, 10000);
            ADD_FAILURE() << "no error";
        } catch (const Prelix10Error& error) {
            EXPECT_EQ(error.kind(), Prelix10ErrorKind::communication) << error.description();
            EXPECT_NE(error.message(), "Request timed out.");
        }
    });
    // The dropping thread is joined before the timing is checked, so no thread outlives the test.
    drop.join();
    EXPECT_LT(took, 2000ms);
}

// Each replaced reply stands in for the spooler's next answer. Every malformed frame, whether for
// printing, reading or setting, must map to badResponse without breaking the connection.
TEST_F(SpoolConfigTest, GarbageRepliesAreBadResponses) {
    const Bytes garbage[] = {
        bytesFromHex("1B1D2920 05000000 39 0100 00 00"),  // spooler frame for no request
        bytesFromHex("1B1D2920 00000000"),                // no body at all
    };
    EXPECT_EQ(ErrorMessages::description(Prelix10ErrorMessage::badResponseFromDevice),
              "Bad response from device.");
    const ExpectedError bad{Prelix10ErrorKind::badResponse, Prelix10ErrorMessage::badResponseFromDevice,
                            Prelix10ErrorCode::none};
    for (const auto& reply : garbage) {
        spooler->replaceNextReply(reply);
        expectError([&] { control->printSpool(kJob, OrvoSpoolJobSettings(false, 0, ""), kHost, 3000); }, bad);
    }
    spooler->replaceNextReply(bytesFromHex("1B1D2923 00000000"));
    expectError([&] { control->getOrvoConfig(OrvoConfigArea::user, std::nullopt, 3000); }, bad);
    spooler->replaceNextReply(bytesFromHex("1B1D2923 03000000 31 C328"));
    expectError([&] { control->getOrvoConfig(OrvoConfigArea::user, std::nullopt, 3000); }, bad);
    spooler->replaceNextReply(bytesFromHex("1B1D2923 02000000 30 00"));
    expectError([&] { control->setOrvoConfig("{}", 3000); }, bad);
    // The connection still serves the next request.
    EXPECT_EQ(control->getOrvoConfig(OrvoConfigArea::user, std::nullopt, 3000), "{}");
}

// After a reply that announces bytes which never arrive times out at 200 ms, the next requests
// must still get their own replies rather than being read as the missing bytes.
TEST_F(SpoolConfigTest, AReplyAnnouncingMoreThanCanArriveDoesNotStallLaterReplies) {
    spooler->replaceNextReply(bytesFromHex("1B1D2920 FFFFFFFF 31 0100 00"));
    expectError(
        [&] { control->getSpoolJobStatus(1, 200); },
        {Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut, Prelix10ErrorCode::none});
    spooler->setNextJobId(7);
    EXPECT_EQ(control->printSpool(kJob, OrvoSpoolJobSettings(false, 0, ""), kHost, 3000), 7);
    EXPECT_EQ(control->getSpoolJobStatus(7, 3000).jobId(), 7);
}

// This control shares the fixture's open port but has all three flags false. All five requests
// fail as unsupportedModel, and after 50 ms the data capture is still empty.
TEST_F(SpoolConfigTest, ModelsWithoutTheFeatureSendNothing) {
    OrvoPrinterControl plain(port, false, false, false);
    const ExpectedError unsupported{Prelix10ErrorKind::unsupportedModel,
                                    Prelix10ErrorMessage::notSupportedModel, Prelix10ErrorCode::none};
    expectError([&] { plain.printSpool(kJob, OrvoSpoolJobSettings(false, 0, ""), kHost, 1000); },
                unsupported);
    expectError([&] { plain.getSpoolJobStatus(1, 1000); }, unsupported);
    expectError([&] { plain.getSpoolJobStatusList(1, 1000); }, unsupported);
    expectError([&] { plain.setOrvoConfig("{}", 1000); }, unsupported);
    expectError([&] { plain.getOrvoConfig(OrvoConfigArea::user, std::nullopt, 1000); }, unsupported);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(hex(engine->capture(PrinterChannel::data)), "");
}
