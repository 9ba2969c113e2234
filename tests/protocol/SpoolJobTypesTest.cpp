/*
 * Checks the spool job value types directly, without frames or parsers. OrvoSpoolJobSettings
 * clamps its timeout, SpoolUtil maps printer codes to job states and received interfaces, and
 * OrvoSpoolJobSettingsAdditionalInfo writes a fixed-layout JSON text that decode reads back. An
 * OrvoSpoolJobStatus takes a copy of its Builder.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "prelix10/protocol/SpoolJobTypes.hpp"

using namespace Prelix10;

// Timeouts are clamped to 0..3600 inclusive, so even INT64_MIN comes back as 0 and INT64_MAX as
// 3600.
TEST(OrvoSpoolJobSettings, TimeoutIsClampedToItsRange) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {-5, 0}, {INT64_MIN, 0}, {0, 0}, {1, 1}, {3600, 3600}, {3601, 3600}, {INT64_MAX, 3600}};
    for (const auto& [given, kept] : cases)
        EXPECT_EQ(OrvoSpoolJobSettings(true, given, "n").timeout(), kept) << given;
    // description joins the three settings as "key : value" pairs separated by ", ", and writes
    // the boolean as true or false.
    EXPECT_EQ(OrvoSpoolJobSettings(true, 7, "n").description(),
              "isRetryEnabled : true, timeout : 7, note : n");
}

// Interface codes 0 to 4 and 10 to 12 have names, while 5, 9, 13, -1 and INT64_MAX fall back to
// unknown. State codes 0, 10 and -1 also read as unknown.
TEST(SpoolUtil, PrinterCodesMapOntoStatesAndInterfaces) {
    const std::pair<std::int64_t, const char*> interfaces[] = {
        {-1, "unknown"},       {0, "usbPrinterClass"}, {1, "usbAOA"},
        {2, "usbiAP"},         {3, "bluetooth"},       {4, "lan"},
        {5, "unknown"},        {9, "unknown"},         {10, "cloudKestrin"},
        {11, "webKestrin"},    {12, "qvtd"},           {13, "unknown"},
        {INT64_MAX, "unknown"}};
    for (const auto& [code, name] : interfaces)
        EXPECT_EQ(describeEnumeration(SpoolUtil::jobReceivedInterface(code)), name) << code;

    const std::pair<std::int64_t, const char*> states[] = {
        {-1, "unknown"}, {0, "unknown"},        {1, "accepted"},
        {3, "printing"}, {6, "printSucceeded"}, {9, "printFailedByPowerOff"},
        {10, "unknown"}};
    for (const auto& [code, name] : states)
        EXPECT_EQ(describeEnumeration(SpoolUtil::jobState(code)), name) << code;

    // The interface's own raw values, as distinct from the printer's codes.
    EXPECT_EQ(SpoolJobReceivedInterfaces::fromRawValue(8), SpoolJobReceivedInterface::qvtd);
    EXPECT_EQ(SpoolJobReceivedInterfaces::fromRawValue(0), SpoolJobReceivedInterface::unknown);
    // fromRawValue returns an empty optional for a value with no enumerator, such as 9 or -1,
    // while 0 maps to unknown itself. qvtd's raw value 8 differs from the printer code 12 that
    // jobReceivedInterface maps to it.
    EXPECT_FALSE(SpoolJobReceivedInterfaces::fromRawValue(9));
    EXPECT_FALSE(SpoolJobReceivedInterfaces::fromRawValue(-1));
}

// The text is tab-indented with one key per line in a fixed order, no comma after the last pair
// and no newline after the closing brace. Title and version are written even for a
// default-constructed value.
TEST(OrvoSpoolJobSettingsAdditionalInfo, TextHasFixedLinesAndOrder) {
    const OrvoSpoolJobSettingsAdditionalInfo initial;
    EXPECT_EQ(initial.jsonText(),
              "{\n"
              "\t\"title\": \"OrvoSpoolJobSettingsAdditionalInfo\",\n"
              "\t\"version\": \"1.0.0\",\n"
              "\t\"note\": \"\",\n"
              "\t\"app_info\": \"\",\n"
              "\t\"host_model\": \"\",\n"
              "\t\"host_OS\": \"\",\n"
              "\t\"host_IP\": \"\"\n"
              "}");
    // decode must return a value equal to the original, so the round trip keeps even all-empty
    // members.
    EXPECT_EQ(OrvoSpoolJobSettingsAdditionalInfo::decode(initial.jsonText()), initial);
}

// host_model holds "tab\tnul" (7 bytes), an embedded NUL and 0x1F. Quotes, backslashes and every
// control character below 0x20 must therefore be escaped for the text to parse as strict JSON and
// decode back unchanged.
TEST(OrvoSpoolJobSettingsAdditionalInfo, TextIsStrictJsonWhateverTheValuesHold) {
    OrvoSpoolJobSettingsAdditionalInfo info;
    info.note = "say \"hi\"";
    info.app_info = "C:\\app";
    info.host_model = std::string("tab\tnul", 7) + '\0' + "\x1F";
    info.host_OS = "Linux6.1";
    info.host_IP = "127.0.0.1";
    const auto text = info.jsonText();
    EXPECT_NE(text.find("\t\"note\": \"say \\\"hi\\\"\",\n"), std::string::npos) << text;
    ASSERT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
    EXPECT_EQ(OrvoSpoolJobSettingsAdditionalInfo::decode(text), info);
    // Values without such characters are written as they are.
    EXPECT_NE(text.find("\t\"host_OS\": \"Linux6.1\",\n"), std::string::npos);

    // decode yields no value when the keys after title and version are missing, rather than
    // filling in defaults.
    EXPECT_FALSE(OrvoSpoolJobSettingsAdditionalInfo::decode(R"({"title":"t","version":"1"})"));
}

// A default Builder gives job 0, an unknown state and interface, and settings of retry off,
// timeout 0 and an empty note.
TEST(OrvoSpoolJobStatus, BuilderStartsEmptyAndStatusCopiesIt) {
    OrvoSpoolJobStatus::Builder builder;
    const OrvoSpoolJobStatus empty(builder);
    EXPECT_EQ(empty.jobId(), 0);
    EXPECT_EQ(empty.jobState(), SpoolJobState::unknown);
    EXPECT_EQ(empty.jobReceivedInterface(), SpoolJobReceivedInterface::unknown);
    EXPECT_EQ(empty.jobSettings(), OrvoSpoolJobSettings(false, 0, ""));

    builder.jobId = 12;
    builder.jobState = SpoolJobState::printing;
    builder.elapsedTime = 30;
    builder.jobReceivedInterface = SpoolJobReceivedInterface::lan;
    builder.appInfo = "app";
    builder.hostModel = "model";
    builder.hostOS = "os";
    builder.hostIpAddress = "127.0.0.1";
    builder.jobSettings = OrvoSpoolJobSettings(true, 60, "n");
    const OrvoSpoolJobStatus status(builder);
    builder.jobId = 99;  // the status is a copy
    EXPECT_EQ(status.jobId(), 12);
    // The status description nests the settings' own description after "jobSettings : ", with no
    // brackets around it.
    EXPECT_EQ(status.description(),
              "jobId : 12, jobState : printing, elapsedTime : 30, jobReceivedInterface : lan, appInfo : app, "
              "hostModel : model, hostOS : os, hostIpAddress : 127.0.0.1, "
              "jobSettings : isRetryEnabled : true, timeout : 60, note : n");
}
