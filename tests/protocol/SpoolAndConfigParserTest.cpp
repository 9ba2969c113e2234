// Spooler and configuration requests and reply parsers, as hex cases.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/protocol/ControlInternalFileCommand.hpp"
#include "prelix10/protocol/OrvoConfigReplyParsers.hpp"
#include "prelix10/protocol/OrvoReplyFrame.hpp"
#include "prelix10/protocol/SpoolCommand.hpp"
#include "prelix10/protocol/SpoolReplyParsers.hpp"
#include "support/Hex.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;

namespace {

// One table row. name labels the SCOPED_TRACE and is passed to the check so it can choose its
// expectations. bytes is hex text for bytesFromHex, and state is the result parse must report.
struct Case {
    const char* name;
    const char* bytes;
    CommandParserState state;
};

// Each case gets a fresh parser from make, so no state carries over between rows. check, when
// given, runs only on rows that reach complete, so needMoreData and invalid rows test nothing but
// their state and indexes.
template <typename Parser>
void runCases(const std::vector<Case>& cases, const std::function<Parser()>& make,
              const std::function<void(const char*, const Parser&)>& check = nullptr) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parser parser = make();
        // A copy sized exactly, so that a read past the reply is seen by the sanitizers.
        const ByteBlock bytes = bytesFromHex(c.bytes);
        const auto exact = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        // The parser keeps the fields it decoded, which check later reads from the same object.
        const CommandParserResult result = parser.parse(ByteView(exact.get(), bytes.size()));
        EXPECT_EQ(result.state, c.state);
        // Every row, complete ones included, expects -1 for both indexes, so these parsers report
        // no frame position in their result.
        EXPECT_EQ(result.lowerIndex, -1);
        EXPECT_EQ(result.upperIndex, -1);
        if (check && result.state == CommandParserState::complete) check(c.name, parser);
    }
}

std::string info(const std::string& note) {
    OrvoSpoolJobSettingsAdditionalInfo host{"", "", "", "app", "model", "os", "10.0.0.2"};
    return SpoolCommand::Kestrin::additionalInfoText(OrvoSpoolJobSettings(false, 0, note), host);
}

}  // namespace

// The status request is the four-byte prefix, a four-byte little-endian length of 3, function 0x31
// and the job number in two little-endian bytes, so 258 = 0x0102 goes out as 02 01. The list
// request uses function 0x32 with a clamped count: 5000 becomes 2000 (D0 07) and -1 becomes 0.
TEST(SpoolCommand, RequestBytes) {
    struct {
        const char* name;
        ByteBlock request;
        const char* expected;
    } cases[] = {
        {"status of job 258", SpoolCommand::Kestrin::getSpoolJobStatus(258), "1B1D2920030000003102 01"},
        {"status of job 65535", SpoolCommand::Kestrin::getSpoolJobStatus(65535), "1B1D292003000000 31 FFFF"},
        {"list of 5", SpoolCommand::Kestrin::getSpoolJobStatusList(5), "1B1D292003000000 32 0500"},
        {"list of 5000 is sent as 2000", SpoolCommand::Kestrin::getSpoolJobStatusList(5000),
         "1B1D292003000000 32 D007"},
        {"list of -1 is sent as 0", SpoolCommand::Kestrin::getSpoolJobStatusList(-1),
         "1B1D292003000000 32 0000"},
    };
    // Comparing hex text instead of byte blocks makes a failure print readable bytes.
    for (const auto& c : cases) EXPECT_EQ(hex(c.request), hex(bytesFromHex(c.expected))) << c.name;
    // Job numbers must fit the two-byte field, so 65536 and -1 throw Prelix10Error rather than
    // being framed.
    EXPECT_THROW(SpoolCommand::Kestrin::getSpoolJobStatus(65536), Prelix10Error);
    EXPECT_THROW(SpoolCommand::Kestrin::getSpoolJobStatus(-1), Prelix10Error);
}

// The print request body is function 0x30, the retry flag, the timeout in two little-endian bytes
// (60 = 3C 00), the text length in two little-endian bytes, the JSON text, and then the print data
// unchanged.
TEST(SpoolCommand, PrintRequestCarriesSettingsInfoAndData) {
    const ByteBlock data = bytesFromHex("41 42 43 0A");
    OrvoSpoolJobSettingsAdditionalInfo host{"", "", "", "app", "model", "os", "10.0.0.2"};
    const ByteBlock request =
        SpoolCommand::Kestrin::printSpool(data, OrvoSpoolJobSettings(true, 60, "n"), host);
    // info("n") must equal the text printSpool embeds because it uses the same host and note.
    // Retry and timeout differ between the two but never appear in the text.
    const std::string text = info("n");
    EXPECT_EQ(text,
              "{\n\t\"title\": \"OrvoSpoolJobSettingsAdditionalInfo\",\n\t\"version\": "
              "\"1.0.0\",\n\t\"note\": \"n\",\n"
              "\t\"app_info\": \"app\",\n\t\"host_model\": \"model\",\n\t\"host_OS\": "
              "\"os\",\n\t\"host_IP\": \"10.0.0.2\"\n}");
    // The length counts everything after the eight header bytes: 6 fixed bytes (function, retry,
    // two timeout bytes, two text-length bytes), plus the text and the 4 data bytes.
    const std::size_t n = 6 + text.size() + data.size();
    // Only the low bytes of the frame length and the text length are computed. The zeros above
    // them hold because the text here is well under 256 bytes.
    ByteBlock expected{0x1B,
                       0x1D,
                       0x29,
                       0x20,
                       static_cast<std::uint8_t>(n),
                       static_cast<std::uint8_t>(n >> 8),
                       0,
                       0,
                       0x30,
                       0x01,
                       0x3C,
                       0x00,
                       static_cast<std::uint8_t>(text.size()),
                       0x00};
    expected.insert(expected.end(), text.begin(), text.end());
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(hex(request), hex(expected));
}

// Each note must still yield parseable JSON. The notes hold a quote and a backslash, control
// characters with an embedded NUL, a malformed UTF-8 pair and a valid three-byte sequence. The
// 15-byte constructor keeps the terminator after the 14 visible characters as that NUL.
TEST(SpoolCommand, AdditionalInfoIsValidJsonWhateverTheNoteHolds) {
    for (const std::string& note : {std::string("quote \" and \\ back"), std::string("tab\tnl\ncr\r nul", 15),
                                    std::string("bad utf-8 \xC3\x28 \xFF"), std::string("ok \xE2\x82\xAC")}) {
        // With allow_exceptions set to false, nlohmann returns a discarded value on a parse error
        // instead of throwing, which is what the assert inspects.
        const auto parsed = nlohmann::json::parse(info(note), nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << info(note);
        EXPECT_EQ(parsed["app_info"], "app");
        // Read back as the printer would report it: every field survives.
        const auto decoded = OrvoSpoolJobSettingsAdditionalInfo::decode(info(note));
        ASSERT_TRUE(decoded.has_value());
        if (note.starts_with("bad")) continue;  // invalid UTF-8 is replaced, not kept
        // Every other note, NUL and control characters included, must come back byte for byte.
        EXPECT_EQ(decoded->note, note);
    }
}

// A 65536-byte app_info cannot fit the two-byte text length, whose maximum is 65535, so printSpool
// must throw with kind argument. ADD_FAILURE catches the case where it frames the request anyway,
// and any other exception type escapes and fails the test.
TEST(SpoolCommand, AdditionalInfoTooLongForItsLengthIsRefused) {
    OrvoSpoolJobSettingsAdditionalInfo host;
    host.app_info = std::string(65536, 'a');
    try {
        SpoolCommand::Kestrin::printSpool({0x41}, OrvoSpoolJobSettings(false, 0, ""), host);
        ADD_FAILURE() << "a 64 KiB text was framed";
    } catch (const Prelix10Error& error) {
        EXPECT_EQ(error.kind(), Prelix10ErrorKind::argument);
    }
}

// A print reply body is exactly 5 bytes: function 0x30, the job number in two little-endian bytes,
// a result byte and an error number. Bytes before the prefix are skipped, and a body length of 0
// or 4 or a wrong function is invalid. A length of 2^32-1 keeps the parser waiting instead of
// refusing the reply.
TEST(SpoolPrintParser, Replies) {
    runCases<SpoolPrintParser>(
        {
            {"empty", "", CommandParserState::needMoreData},
            {"header only", "1B1D2920 05000000", CommandParserState::needMoreData},
            {"body still arriving", "1B1D2920 05000000 30 05", CommandParserState::needMoreData},
            {"accepted, job 5", "1B1D2920 05000000 30 0500 00 00", CommandParserState::complete},
            {"after stray bytes", "00 FF 1B 1B1D2920 05000000 30 0500 00 00", CommandParserState::complete},
            {"refused, number 3", "1B1D2920 05000000 30 0000 01 03", CommandParserState::complete},
            {"wrong function", "1B1D2920 05000000 31 0500 00 00", CommandParserState::invalid},
            {"body of 4", "1B1D2920 04000000 30 0500 00", CommandParserState::invalid},
            {"length 0", "1B1D2920 00000000", CommandParserState::invalid},
            {"length 2^32-1", "1B1D2920 FFFFFFFF 30 0500 00 00", CommandParserState::needMoreData},
            {"noise only", "00112233445566778899", CommandParserState::needMoreData},
        },
        [] { return SpoolPrintParser(); },
        [](const char* name, const SpoolPrintParser& p) {
            // The refused row carries job 0, result 01 and error 3. Every other complete row is
            // job 5, accepted, with error 0.
            if (std::string(name) == "refused, number 3") {
                EXPECT_FALSE(p.isAccepted());
                EXPECT_EQ(p.errorNumber(), 3);
            } else {
                EXPECT_TRUE(p.isAccepted());
                EXPECT_EQ(p.jobId(), 5);
                EXPECT_EQ(p.errorNumber(), 0);
            }
        });
}

// "exists" has 0x11 = 17 body bytes: function, job (2), result, state, elapsed (4), interface,
// retry, timeout (2), text length (2) and the 2-byte text. Results 01 and 02 end the body right
// after the result byte. A record cut short, or a text length of 0xFF that runs past the body, is
// invalid.
TEST(SpoolJobStatusParser, Replies) {
    // Job 7: state 12, elapsed 0x01020304, interface 4, retry, timeout 7200 (1C20), text "{}".
    runCases<SpoolJobStatusParser>(
        {
            {"exists", "1B1D2920 11000000 31 0700 00 0C 04030201 04 01 201C 0200 7B7D",
             CommandParserState::complete},
            {"no such job", "1B1D2920 04000000 31 0700 01", CommandParserState::complete},
            {"spooler disabled", "1B1D2920 04000000 31 0700 02", CommandParserState::complete},
            {"exists, body too short for its record", "1B1D2920 08000000 31 0700 00 0C 040302",
             CommandParserState::invalid},
            {"exists, text longer than the body",
             "1B1D2920 11000000 31 0700 00 0C 04030201 04 01 201C FF00 7B7D", CommandParserState::invalid},
            {"no result byte", "1B1D2920 03000000 31 0700", CommandParserState::invalid},
            {"length 0", "1B1D2920 00000000", CommandParserState::invalid},
            {"wrong function", "1B1D2920 04000000 30 0700 01", CommandParserState::invalid},
        },
        [] { return SpoolJobStatusParser(); },
        [](const char* name, const SpoolJobStatusParser& p) {
            const std::string n = name;
            // Only result 02 marks the spooler disabled.
            EXPECT_EQ(p.isSpoolerEnabled(), n != "spooler disabled");
            EXPECT_EQ(p.jobExists(), n == "exists");
            // Only result 00 yields an existing job with its status record.
            ASSERT_EQ(p.orvoSpoolJobStatus().has_value(), n == "exists");
            if (n != "exists") return;
            const auto& s = *p.orvoSpoolJobStatus();
            EXPECT_EQ(s.jobId(), 7);
            // State code 12 has no named state, so it reads back as unknown.
            EXPECT_EQ(s.jobState(), SpoolJobState::unknown);
            EXPECT_EQ(s.elapsedTime(), 0x01020304);
            EXPECT_EQ(s.jobReceivedInterface(), SpoolJobReceivedInterface::lan);
            EXPECT_TRUE(s.jobSettings().isRetryEnabled());
            // The 7200 seconds on the wire come back as 3600, the upper bound OrvoSpoolJobSettings
            // clamps to.
            EXPECT_EQ(s.jobSettings().timeout(), 3600);
            EXPECT_EQ(s.appInfo(), "");  // "{}" lacks the keys: the default info
        });
}

// Builds a two-record list reply whose second record carries a real info("hello") text, so note
// and host address are checked after a full decode.
TEST(SpoolJobStatusListParser, Replies) {
    const std::string text = info("hello");
    const std::string textHex = hex(ByteBlock(text.begin(), text.end()));
    // Four hex digits plus the terminator. The low byte is printed first because the text length
    // is little-endian.
    char length[5];
    std::snprintf(length, sizeof length, "%02X%02X", static_cast<unsigned>(text.size() & 0xFF),
                  static_cast<unsigned>(text.size() >> 8));
    // The second record is job 2, state 6, elapsed 10, interface 00, retry off and timeout 60 (3C
    // 00), followed by the text length and the text. Its fixed part is 13 bytes.
    const std::string record2 = "0200 06 0A000000 00 00 3C00 " + std::string(length) + textHex;
    // The body length is 4 for the function, two-byte count and result, plus 15 for the first
    // record (13 fixed bytes and "{}"), plus 13 and the text for the second record.
    const std::size_t bodyLength = 4 + 15 + 13 + text.size();
    // Eight hex digits plus the terminator. The upper two length bytes are written as zero, which
    // holds while the body stays below 65536 bytes.
    char bodyLengthHex[9];
    std::snprintf(bodyLengthHex, sizeof bodyLengthHex, "%02X%02X0000",
                  static_cast<unsigned>(bodyLength & 0xFF), static_cast<unsigned>(bodyLength >> 8));
    // The first record is job 1, state 1, elapsed 0, interface 0x0C, retry off, timeout 0 and the
    // text "{}".
    const std::string two = "1B1D2920 " + std::string(bodyLengthHex) +
                            " 32 0200 00 0100 01 00000000 0C 00 0000 0200 7B7D " + record2;
    // In a list reply, result 01 means the spooler is disabled, unlike the single-status reply
    // where that is 02. A count the body cannot hold is invalid: 2 records announced in 17 bytes,
    // which fit one record with an empty text. The "two records" row points into two, which lives
    // until the test ends.
    runCases<SpoolJobStatusListParser>(
        {
            {"two records", two.c_str(), CommandParserState::complete},
            {"empty and enabled", "1B1D2920 04000000 32 0000 00", CommandParserState::complete},
            {"disabled", "1B1D2920 04000000 32 0300 01", CommandParserState::complete},
            {"records past the body", "1B1D2920 11000000 32 0200 00 0100 01 00000000 0C 00 0000 0000",
             CommandParserState::invalid},
            {"no result byte", "1B1D2920 03000000 32 0000", CommandParserState::invalid},
            {"length 0", "1B1D2920 00000000", CommandParserState::invalid},
        },
        [] { return SpoolJobStatusListParser(); },
        [](const char* name, const SpoolJobStatusListParser& p) {
            const std::string n = name;
            EXPECT_EQ(p.isSpoolerEnabled(), n != "disabled");
            // Rows other than "two records" must report an empty list, whether their count field
            // said 0 or 3.
            if (n != "two records") {
                EXPECT_TRUE(p.orvoSpoolJobStatusList().empty());
                return;
            }
            ASSERT_EQ(p.orvoSpoolJobStatusList().size(), 2u);
            const auto& first = p.orvoSpoolJobStatusList()[0];
            EXPECT_EQ(first.jobId(), 1);
            EXPECT_EQ(first.jobState(), SpoolJobState::accepted);
            // Interface 0x0C reads as qvtd and 00 as usbPrinterClass, matching SpoolUtil's printer
            // codes.
            EXPECT_EQ(first.jobReceivedInterface(), SpoolJobReceivedInterface::qvtd);
            const auto& second = p.orvoSpoolJobStatusList()[1];
            EXPECT_EQ(second.jobId(), 2);
            EXPECT_EQ(second.jobState(), SpoolJobState::printSucceeded);
            EXPECT_EQ(second.elapsedTime(), 10);
            EXPECT_EQ(second.jobReceivedInterface(), SpoolJobReceivedInterface::usbPrinterClass);
            EXPECT_EQ(second.jobSettings().timeout(), 60);
            EXPECT_EQ(second.jobSettings().note(), "hello");
            EXPECT_EQ(second.hostIpAddress(), "10.0.0.2");
        });
}

// Configuration set replies use their own prefix and a body of exactly 3 bytes: function 0x30, a
// result where 00 means success, and a detail byte. A body of 2 or the get function is invalid. A
// partial body, a 2^32-1 length or the factory prefix leaves the parser waiting.
TEST(SetOrvoConfigParser, Replies) {
    runCases<SetOrvoConfigParser>(
        {
            {"success, applied", "1B1D2923 03000000 30 00 00", CommandParserState::complete},
            {"failure, detail 10", "1B1D2923 03000000 30 01 0A", CommandParserState::complete},
            {"payload of 2", "1B1D2923 02000000 30 00", CommandParserState::invalid},
            {"length 0", "1B1D2923 00000000", CommandParserState::invalid},
            {"get function", "1B1D2923 03000000 31 00 00", CommandParserState::invalid},
            {"payload still due", "1B1D2923 03000000 30 00", CommandParserState::needMoreData},
            {"length 2^32-1", "1B1D2923 FFFFFFFF 30 00 00", CommandParserState::needMoreData},
            {"factory header", "1B1D293B 03000000 30 00 00", CommandParserState::needMoreData},
        },
        [] { return SetOrvoConfigParser(); },
        [](const char* name, const SetOrvoConfigParser& p) {
            const bool success = std::string(name) == "success, applied";
            EXPECT_EQ(p.isSuccess(), success);
            EXPECT_EQ(p.detail(), success ? 0 : 10);
        });
    // Before any parse, the parser reports failure with detail 0xFF.
    SetOrvoConfigParser parser;
    EXPECT_FALSE(parser.isSuccess());
    EXPECT_EQ(parser.detail(), 0xFF);
}

// The area given at construction picks the prefix the parser accepts. A reply with the other
// area's prefix is passed over rather than refused, so the parser reports needMoreData. The body
// is function 0x31 followed by a document that must be complete, valid UTF-8, and a length of 1
// gives an empty document.
TEST(GetOrvoConfigParser, Replies) {
    const std::vector<Case> user{
        {"braces", "1B1D2923 03000000 31 7B7D", CommandParserState::complete},
        {"factory reply to a user request", "1B1D293B 03000000 31 7B7D", CommandParserState::needMoreData},
        {"length 0", "1B1D2923 00000000", CommandParserState::invalid},
        {"length 1, empty document", "1B1D2923 01000000 31", CommandParserState::complete},
        {"set function", "1B1D2923 03000000 30 7B7D", CommandParserState::invalid},
        {"not UTF-8", "1B1D2923 03000000 31 C328", CommandParserState::invalid},
        {"truncated UTF-8", "1B1D2923 03000000 31 41E2", CommandParserState::invalid},
        {"document still due", "1B1D2923 05000000 31 7B7D", CommandParserState::needMoreData},
        {"length 2^32-1", "1B1D2923 FFFFFFFF 31 7B7D", CommandParserState::needMoreData},
    };
    runCases<GetOrvoConfigParser>(
        user, [] { return GetOrvoConfigParser({}, OrvoConfigArea::user); },
        [](const char* name, const GetOrvoConfigParser& p) {
            // Only "braces" carries a document. The "length 1, empty document" row completes with
            // an empty string.
            EXPECT_EQ(p.orvoConfig(), std::string(name) == "braces" ? "{}" : "");
        });
    // The check ignores the name because only the "factory" row completes, and its three UTF-8
    // bytes must come back unchanged.
    runCases<GetOrvoConfigParser>(
        {{"factory", "1B1D293B 04000000 31 E282AC", CommandParserState::complete},
         {"user reply to a factory request", "1B1D2923 03000000 31 7B7D", CommandParserState::needMoreData}},
        [] { return GetOrvoConfigParser({}, OrvoConfigArea::factory); },
        [](const char*, const GetOrvoConfigParser& p) { EXPECT_EQ(p.orvoConfig(), "\xE2\x82\xAC"); });
}

// findFirst gives the first frame's start and one-past-end offsets, so a 13-byte print reply spans
// 0..13, and after two noise bytes a 9-byte frame spans 2..11. answers holds only for a frame
// matching the spoolPrint request's prefix and function. A list reply (0x32), a set reply and a
// frame with no body do not answer it.
TEST(OrvoReplyFrame, FindsTheFirstFrameAndWhatItAnswers) {
    struct FrameCase {
        const char* name;
        const char* bytes;
        std::optional<std::pair<std::size_t, std::size_t>> frame;  // start, end
        bool whole;
        bool answersSpoolPrint;
    };
    const FrameCase cases[] = {
        {"spool print reply", "1B1D2920 05000000 30 0100 00 00", std::pair{0u, 13u}, true, true},
        {"noise first, bytes after", "00 41 1B1D2920 01000000 30 FF", std::pair{2u, 11u}, true, true},
        {"job list reply", "1B1D2920 01000000 32", std::pair{0u, 9u}, true, false},
        {"configuration set reply", "1B1D2923 03000000 30 00 00", std::pair{0u, 11u}, true, false},
        {"no body", "1B1D2920 00000000", std::pair{0u, 8u}, true, false},
        {"body still due", "1B1D2920 05000000 30 01", std::nullopt, true, false},
        {"header still due", "1B1D2920 0500", std::nullopt, true, false},
        {"another request's frame", "1B1D2949 01000000 31", std::nullopt, true, false},
        // A printer sends one frame after another: a frame announcing more than came before the next one
        // began, or more than any printer sends, is garbled, and ends where the next begins or with its
        // function.
        {"a frame that announces more than it carries", "1B1D2920 10000000 30 1B1D2920 01000000 30",
         std::pair{0u, 9u}, false, true},
        {"a length no reply has", "1B1D2920 FFFFFFFF 30 7B7D 1B1D2920 01000000 30", std::pair{0u, 11u}, false,
         true},
        {"a length no reply has, nothing after it", "1B1D2920 FFFFFFFF 30 7B7D", std::pair{0u, 9u}, false,
         true},
        {"a length no reply has, function still due", "1B1D2920 FFFFFFFF", std::nullopt, false, false},
    };
    // The request the frames are checked against: function 0x30 with a 6-byte body.
    const ByteBlock spoolPrint = bytesFromHex("1B1D2920 06000000 30 00 0000 0000");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteBlock bytes = bytesFromHex(c.bytes);
        // In the garbled rows, a length of 0x10 that runs into the next prefix ends at that prefix
        // (offset 9). A 2^32-1 length ends at the next prefix if one follows (offset 11), or
        // otherwise just after the function (offset 9). With the function not yet received, no
        // frame is reported at all.
        const auto frame = OrvoReplyFrame::findFirst(bytes);
        ASSERT_EQ(frame.has_value(), c.frame.has_value());
        if (!frame) continue;
        EXPECT_EQ(frame->start, c.frame->first);
        EXPECT_EQ(frame->end, c.frame->second);
        EXPECT_EQ(frame->whole, c.whole);
        EXPECT_EQ(OrvoReplyFrame::answers(spoolPrint, bytes, *frame), c.answersSpoolPrint);
        // Whenever a frame answers the request, answerBegins on the same bytes must also hold.
        // When it does not answer, answerBegins is left unchecked.
        EXPECT_TRUE(OrvoReplyFrame::answerBegins(spoolPrint, bytes) || !c.answersSpoolPrint);
    }
}

// The answers owed by a connection: what the printer sends in pieces, what reaches the next reader, and
// what lay outside every frame while one was owed (where a status read looks for its reply).
TEST(OrvoOwedReplies, HandOnOnlyWhatFollowsTheOwedAnswers) {
    // Each row owes its requests, feeds the pieces in order, and compares what receive handed on
    // and what it set aside with released and outside. stillOwed is how many requests remain
    // unanswered at the end.
    struct OwedCase {
        const char* name;
        std::vector<const char*> owed;    // the requests, oldest first
        std::vector<const char*> pieces;  // as they arrive
        const char* released;             // everything handed on
        std::size_t stillOwed;
        const char* outside = "";  // never a byte of a frame
    };
    // The requests are written only up to their function byte.
    const char* print = "1B1D2920 06000000 30";
    const char* status = "1B1D2920 03000000 31";
    const char* configGet = "1B1D2923 01000000 31";
    // The rows show the rules. An answer matching the oldest owed request is swallowed and what
    // follows is handed on, while noise before it goes to outside. A frame of another shape clears
    // what is owed and is handed on with what follows it. A garbled answer is swallowed up to the
    // next prefix. A trailing partial prefix is held back, neither released nor outside.
    const OwedCase cases[] = {
        {"late answer, then the next",
         {print},
         {"1B1D2920 05000000 30 0100 00 00", "1B1D2920 05000000 30 0200 00 00"},
         "1B1D2920 05000000 30 0200 00 00",
         0},
        {"answer in pieces with noise",
         {print},
         {"FF 1B1D", "2920 0500", "0000 30 0100 00", "00 41"},
         "41",
         0,
         "FF"},
        {"two owed, in order", {print, status}, {"1B1D2920 01000000 30 1B1D2920 01000000 31 AA"}, "AA", 0},
        {"another shape answers past the owed one",
         {print},
         {"1B1D2923 01000000 31 AA"},
         "1B1D2923 01000000 31 AA",
         0},
        {"noise ahead of a frame of another shape",
         {print},
         {"AB 1B1D2923 01000000 31"},
         "1B1D2923 01000000 31",
         0,
         "AB"},
        {"nothing comes", {print}, {"41 42 43 1B1D"}, "", 1, "414243"},
        {"a garbled answer announcing more is taken, the next answer is handed on",
         {configGet},
         {"1B1D2923 45000000 31 7B7D", "1B1D2923 03000000 31 7B7D"},
         "1B1D2923 03000000 31 7B7D",
         0},
        {"a garbled answer of no possible length",
         {configGet},
         {"1B1D2923 FFFFFFFF 31 7B7D 1B1D2923 03000000 31 7B7D"},
         "1B1D2923 03000000 31 7B7D",
         0},
    };
    // One fixed time point serves every row, so expiry depends only on the offsets passed to
    // expired.
    const auto now = OrvoOwedReplies::Clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrvoOwedReplies owed;
        for (const char* request : c.owed) owed.owe(bytesFromHex(request), {}, now);
        ByteBlock released;
        ByteBlock outside;
        for (const char* piece : c.pieces) {
            // receive returns the bytes that may go on to the next reader, and appends bytes lying
            // outside every frame to outside while a request is owed.
            const ByteBlock out = owed.receive(bytesFromHex(piece), now, &outside);
            released.insert(released.end(), out.begin(), out.end());
        }
        EXPECT_EQ(hex(released), hex(bytesFromHex(c.released)));
        EXPECT_EQ(hex(outside), hex(bytesFromHex(c.outside)));
        EXPECT_EQ(owed.owedCount(), c.stillOwed);
        // With a 60-second limit, a check 61 seconds later expires only if some request is still
        // owed, and a check 59 seconds later never expires.
        EXPECT_EQ(owed.expired(now + std::chrono::seconds(61), std::chrono::seconds(60)), c.stillOwed > 0);
        EXPECT_FALSE(owed.expired(now + std::chrono::seconds(59), std::chrono::seconds(60)));
    }
}

// The reply is a five-byte prefix, six zero bytes and a state byte, where 01 means receiving and
// 00 means not. Any other state is invalid, 11 bytes wait for the twelfth, and leading noise is
// skipped.
TEST(ControlInternalFileCommandParser, Replies) {
    runCases<ControlInternalFileCommandParser>(
        {
            {"receiving", "1B1D5D4631 000000000000 01", CommandParserState::complete},
            {"not receiving", "1B1D5D4631 000000000000 00", CommandParserState::complete},
            {"state 02", "1B1D5D4631 000000000000 02", CommandParserState::invalid},
            {"first 11 bytes", "1B1D5D4631 000000000000", CommandParserState::needMoreData},
            {"after noise", "FF FF 1B1D5D4631 000000000000 01", CommandParserState::complete},
        },
        [] {
            // Every parser starts at not-receiving, so the receiving rows show that parse itself
            // set the flag.
            ControlInternalFileCommandParser p;
            p.setReceivingData(false);
            return p;
        },
        [](const char* name, const ControlInternalFileCommandParser& p) {
            // "after noise" also carries 01, so only "not receiving" expects false.
            EXPECT_EQ(p.isReceivingData(), std::string(name) != "not receiving");
        });
}

// Send data is the five-byte prefix, the name length in two little-endian bytes, the name, the
// data length in four little-endian bytes and the data. So name "a" with two data bytes gives 0100
// 61 02000000 4142.
TEST(ControlInternalFileCommand, SendData) {
    EXPECT_EQ(hex(ControlInternalFileCommand::Orvo::createSendData("a", {0x41, 0x42})),
              "1B1D5D463101006102000000"
              "4142");
    EXPECT_EQ(hex(ControlInternalFileCommand::Orvo::createSendData("", {})),
              "1B1D5D46310000"
              "00000000");
    // A non-ASCII name is refused with kind unknown, whereas a name too long for the two-byte
    // length field is refused with kind argument.
    try {
        ControlInternalFileCommand::Orvo::createSendData("caf\xC3\xA9", {});
        ADD_FAILURE() << "a name that is not ASCII was sent";
    } catch (const Prelix10Error& error) {
        EXPECT_EQ(error.kind(), Prelix10ErrorKind::unknown);
    }
    try {
        ControlInternalFileCommand::Orvo::createSendData(std::string(65536, 'f'), {});
        ADD_FAILURE() << "a name too long for its length field was sent";
    } catch (const Prelix10Error& error) {
        EXPECT_EQ(error.kind(), Prelix10ErrorKind::argument);
    }
}

// A user-area get without a password is the prefix, length 1 and function 0x31. A factory-area get
// uses another prefix and appends the password bytes, giving length 3. A set sends function 0x30
// and the document, length 3 for "{}".
TEST(OrvoConfigCommand, RequestBytes) {
    EXPECT_EQ(hex(OrvoConfigCommand::Orvo::createGetCommand(OrvoConfigArea::user, std::nullopt)),
              "1B1D29230100000031");
    EXPECT_EQ(hex(OrvoConfigCommand::Orvo::createGetCommand(OrvoConfigArea::factory, std::string("pw"))),
              "1B1D293B03000000"
              "317077");
    EXPECT_EQ(hex(OrvoConfigCommand::Orvo::createSetCommand("{}")),
              "1B1D292303000000"
              "307B7D");
}
