/*
 * Checks the AT command layer of the wireless setting module: the bytes each Lupek599 builder and
 * each reply parser's requestCommands produce, and how ATReply and the parsers judge replies.
 * Tests feed whole reply buffers to parse, which returns needMoreData, complete or invalid and
 * fills fields such as ssid, mode, rssi or foundAPInfoList. The helper rules behind the parsers
 * (set-reply judgement, strict decimal numbers, counting and dropping user-perceived characters)
 * are also called directly. Most cases are tables, each row pairing an input with its expected
 * outcome.
 */
#include <gtest/gtest.h>

#include <string>

#include "prelix10/wlan/ATCommand.hpp"
#include "prelix10/wlan/ATReplyParsers.hpp"
#include "support/Hex.hpp"

namespace Prelix10::Testing {
namespace {

// Copies the string's raw bytes with no encoding step, so escaped bytes that are not valid UTF-8
// reach the parsers unchanged.
ByteBlock bytes(const std::string& text) {
    return ByteBlock(text.begin(), text.end());
}

using L = ATCommand::Lupek599;

// Each builder row is checked byte for byte against hex text; builders with different enum values
// are listed side by side so a shifted mapping shows up as one wrong digit.
TEST(ATCommand, RequestBytes) {
    struct Case {
        ByteBlock request;
        const char* hexBytes;
    };
    const Case cases[] = {
        {L::createChangeTargetModeCommand(WLanMode::infrastructure), "41545750524F463D310D"},
        {L::createChangeTargetModeCommand(WLanMode::unknown), "41545750524F463D300D"},
        {L::createChangeTargetModeCommand(WLanMode::accessPoint), "41545750524F463D320D"},
        {L::createApplySettingCommand(), "4154575345543D310D"},
        {L::createSetSsidCommand("shop"), "415457535349443D73686F700D"},
        {L::createSetSsidCommand("caf\xC3\xA9"), "415457535349443D636166C3A90D"},
        {L::createSetPasswordCommand(""), "416C2D9670560CA3"},
        {L::createSetPasswordCommand("12345678"), "41545750534B3D31323334353637380D"},
        {L::createSetSecurityTypeCommand(WLanSecurityType::open), "415457534543 3D300D"},
        {L::createSetSecurityTypeCommand(WLanSecurityType::wpa3SAE), "4154575345433D330D"},
        {L::createSetSecurityTypeCommand(WLanSecurityType::automatic), "4154575345433D31300D"},
    };
    // Both sides go through hex, so the built command and the bytes parsed from the expected text
    // are compared in the same printed form and a failure reads as a byte dump.
    for (const auto& c : cases) EXPECT_EQ(hex(c.request), hex(bytesFromHex(c.hexBytes)));
    // Ten bytes matches the twenty hex digits of that command's row in the table.
    EXPECT_EQ(L::createChangeTargetModeCommand(WLanMode::infrastructure).size(), 10u);
    // Every expected request here ends in a carriage return, whether given as text or as hex.
    EXPECT_EQ(hex(GetSsidParser().requestCommands()), hex(bytes("ATWSSID?\r")));
    EXPECT_EQ(hex(GetSecurityTypeParser().requestCommands()), hex(bytes("ATWSEC?\r")));
    EXPECT_EQ(hex(CurrentWirelessStatusParser().requestCommands()), "4154570D");
    EXPECT_EQ(hex(ConnectionDiagnosisParser().requestCommands()), hex(bytes("ATWINSPECT\r")));
    EXPECT_EQ(hex(ScanNearbyAccessPointParser().requestCommands()), hex(bytes("ATWS\r")));
    // SetPasswordParser puts its constructor argument straight after the equals sign, so the
    // request carries the password text as given.
    EXPECT_EQ(hex(SetPasswordParser("pw").requestCommands()), hex(bytes("ATWPSK=pw\r")));
}

// The table pins judgeSetReply: only a reply ending in the exact "\r\nOK\r\n" is complete and only
// one ending in "\r\nERROR\r\n" is invalid. Anything else stays needMoreData so the caller keeps
// reading, including lowercase ok, a missing final newline, a longer error line or bytes that are
// not UTF-8. An echoed command before the terminator does not matter.
TEST(ATReply, SetReplyRule) {
    struct Case {
        ByteBlock reply;
        CommandParserState state;
    };
    const Case cases[] = {
        {bytes("OK\r\n"), CommandParserState::needMoreData},  // under 6 bytes
        {bytes("\r\nOK\r\n"), CommandParserState::complete},
        {bytes("ATWSSID=x\r\nOK\r\n"), CommandParserState::complete},
        {bytes("\r\nOK\r\n\r\nERROR\r\n"), CommandParserState::invalid},
        {bytes("\r\nERROR\r\n"), CommandParserState::invalid},
        {bytes("\r\nOK\r"), CommandParserState::needMoreData},
        {bytes("\r\nok\r\n"), CommandParserState::needMoreData},
        {bytes("\xFF\r\nOK\r\n"), CommandParserState::needMoreData},  // not UTF-8
        {bytes("\r\nERROR (SCAN TIMEOUT)\r\n"), CommandParserState::needMoreData},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ATReply::judgeSetReply(c.reply).state, c.state) << hex(c.reply);
        // No row makes judgeSetReply report a position; lowerIndex stays -1 throughout.
        EXPECT_EQ(ATReply::judgeSetReply(c.reply).lowerIndex, -1);
        // SetSsidParser must agree with judgeSetReply on every row, so set parsers follow the same
        // terminator rule.
        EXPECT_EQ(SetSsidParser("x").parse(c.reply).state, c.state);
    }
}

// parseNumber takes at most one sign followed only by ASCII digits, within the int64 range. For
// example, "9223372036854775808" is one past INT64_MAX and yields nullopt, while its negative
// reaches INT64_MIN exactly. Leading zeros are allowed, as "007" gives 7. Spaces, a lone sign, a
// doubled sign or a trailing letter give nullopt.
TEST(ATReply, NumberRule) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"6", 6},
        {"+6", 6},
        {"-58", -58},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"6a", std::nullopt},
        {" 6", std::nullopt},
        {"6 ", std::nullopt},
        {"--6", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
    };
    // The text goes into the failure message so the failing row is named.
    for (const auto& [text, value] : cases) EXPECT_EQ(ATReply::parseNumber(text), value) << text;
}

TEST(ATReply, QueryReplies) {
    {
        GetSsidParser p;
        // A value line alone is not enough; a query reply is complete only once its terminator
        // arrives.
        EXPECT_EQ(p.parse(bytes("\r\nssid = shop\r\n")).state, CommandParserState::needMoreData);
        // Unlike the set rule, where ERROR made the reply invalid, this parser keeps waiting after
        // ERROR.
        EXPECT_EQ(p.parse(bytes("\r\nssid = shop\r\n\r\nERROR\r\n")).state, CommandParserState::needMoreData);
        EXPECT_EQ(p.parse(bytes("\r\nssid = shop\r\n\r\nOK\r\n")).state, CommandParserState::complete);
        EXPECT_EQ(p.ssid, "shop");
        GetSsidParser tight;
        // The separator must be " = " with its spaces: "ssid=shop" still completes but leaves ssid
        // empty.
        EXPECT_EQ(tight.parse(bytes("\r\nssid=shop\r\n\r\nOK\r\n")).state, CommandParserState::complete);
        EXPECT_EQ(tight.ssid, "");
        GetSsidParser twice;  // more than one separator: the line is ignored
        twice.parse(bytes("\r\nssid = a = b\r\n\r\nOK\r\n"));
        EXPECT_EQ(twice.ssid, "");
        GetSsidParser undecodable;
        // A value that is not valid UTF-8 is dropped while the reply still completes.
        EXPECT_EQ(undecodable.parse(bytes("\r\nssid = \xFF\r\n\r\nOK\r\n")).state,
                  CommandParserState::complete);
        EXPECT_EQ(undecodable.ssid, "");
    }
    {
        // Security names map only on exact, case-sensitive matches; "wpa2-psk" gives unknown.
        const std::pair<const char*, WLanSecurityType> cases[] = {
            {"OPEN", WLanSecurityType::open},
            {"WPA-PSK", WLanSecurityType::wpaPersonal},
            {"WPA2-PSK", WLanSecurityType::wpa2Personal},
            {"WPA3-SAE", WLanSecurityType::wpa3SAE},
            {"AUTO", WLanSecurityType::automatic},
            {"wpa2-psk", WLanSecurityType::unknown},
        };
        for (const auto& [value, type] : cases) {
            GetSecurityTypeParser p;
            EXPECT_EQ(p.parse(bytes(std::string("\r\nSecurity = ") + value + "\r\n\r\nOK\r\n")).state,
                      CommandParserState::complete);
            EXPECT_EQ(p.securityType, type) << value;
        }
        GetSecurityTypeParser missing;
        // Unlike GetSsidParser, this parser makes the reply invalid when its Security line is
        // absent or empty, even though OK ends it.
        EXPECT_EQ(missing.parse(bytes("\r\nssid = x\r\n\r\nOK\r\n")).state, CommandParserState::invalid);
        GetSecurityTypeParser empty;
        EXPECT_EQ(empty.parse(bytes("\r\nSecurity = \r\n\r\nOK\r\n")).state, CommandParserState::invalid);
    }
    {
        // Both "uAP" and "AP" mean access point; matching is case-sensitive, and lowercase or
        // empty text gives unknown.
        const std::pair<const char*, WLanMode> modes[] = {{"uAP", WLanMode::accessPoint},
                                                          {"AP", WLanMode::accessPoint},
                                                          {"Station", WLanMode::infrastructure},
                                                          {"station", WLanMode::unknown},
                                                          {"", WLanMode::unknown}};
        for (const auto& [value, mode] : modes) {
            CurrentWirelessStatusParser p;
            // Whatever the mode text, the other lines in the same reply are still parsed, as the
            // checks below show for each row.
            p.parse(bytes(std::string("\r\nMode = ") + value +
                          "\r\nChannel = 11\r\nBssid = 00:0A\r\nssid = s\r\n\r\nOK\r\n"));
            EXPECT_EQ(p.mode, mode) << value;
            EXPECT_EQ(p.channel, 11);
            EXPECT_EQ(p.bssid, "00:0A");
            EXPECT_EQ(p.ssid, "s");
        }
        CurrentWirelessStatusParser letter;
        letter.parse(bytes("\r\nChannel = 6a\r\n\r\nOK\r\n"));
        // A channel that fails number parsing leaves channel at 0.
        EXPECT_EQ(letter.channel, 0);
        CurrentWirelessStatusParser huge;
        huge.parse(bytes("\r\nChannel = 99999999999\r\n\r\nOK\r\n"));
        // 99999999999 is within parseNumber's int64 range, yet channel still stays 0.
        EXPECT_EQ(huge.channel, 0);
    }
    {
        // The RSSI value loses its last four user-perceived characters and the rest is parsed,
        // with -127 when that fails. For example, "-58 dBm" drops " dBm" and gives -58, and
        // "-7xdBm" drops "xdBm" and gives -7, so the suffix text itself is never checked. "-58"
        // has only three characters, so nothing is left and the result is -127.
        const std::pair<const char*, int> rssis[] = {
            {"-58 dBm", -58},
            {"-58", -127},
            {"abc dBm", -127},
            {"dBm", -127},
            {"-7xdBm", -7},
            {"", -127},
            // Four user-perceived characters come off, however many bytes they take.
            {"-40\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", -40}};
        for (const auto& [value, rssi] : rssis) {
            ConnectionDiagnosisParser p;
            EXPECT_EQ(p.parse(bytes(std::string("\r\nSSID: pass\r\nRSSI: ") + value +
                                    "\r\nSecurity Type: fail\r\nSecurity key: pass\r\n\r\nOK\r\n"))
                          .state,
                      CommandParserState::complete);
            EXPECT_EQ(p.rssi, rssi) << value;
            // Each check line reads "pass" as true and "fail" as false.
            EXPECT_TRUE(p.isPassedSsid);
            EXPECT_FALSE(p.isPassedSecurityType);
            EXPECT_TRUE(p.isPassedSecurityKey);
        }
    }
}

// The scan parser finishes on OK or on "ERROR (SCAN TIMEOUT)" but keeps waiting after a plain
// ERROR. Its entries are cut by key count, not by blank lines or by the ssid key.
TEST(ATReply, ScanBlocks) {
    const std::string first =
        "ssid = one\r\nbssid = 00:01\r\nchannel = 1\r\nindicator = -40\r\nsecurity = WPA2-PSK\r\n";
    const std::string second =
        "ssid = two\r\nbssid = 00:02\r\nchannel = 6\r\nindicator = -70\r\nsecurity = OPEN\r\n";
    {
        ScanNearbyAccessPointParser p;
        EXPECT_EQ(p.parse(bytes("\r\n" + first + second)).state, CommandParserState::needMoreData);
        EXPECT_EQ(p.parse(bytes("\r\n" + first + second + "\r\nERROR\r\n")).state,
                  CommandParserState::needMoreData);
        EXPECT_EQ(p.parse(bytes("\r\n" + first + second + "\r\nERROR (SCAN TIMEOUT)\r\n")).state,
                  CommandParserState::complete);
        // Both blocks became entries, in the order received.
        ASSERT_EQ(p.foundAPInfoList.size(), 2u);
        EXPECT_EQ(p.foundAPInfoList[0].description(),
                  "ssid : one, bssid : 00:01, channel : 1, rssi : -40, security : WPA2-PSK");
        EXPECT_EQ(p.foundAPInfoList[1].ssid, "two");
        EXPECT_EQ(p.foundAPInfoList[1].channel, 6);
    }
    {
        // The first block lacks its indicator: the second block's lines replace the repeated keys, its
        // indicator closes one entry, and its own security line is left over.
        std::string lacking = first;
        // Removing the indicator leaves four keys in the first block. The second block's ssid,
        // bssid and channel overwrite those values without adding keys, and its indicator makes
        // the fifth key. The entry closes with the second block's values and the first block's
        // security.
        lacking.erase(lacking.find("indicator"), std::string("indicator = -40\r\n").size());
        ScanNearbyAccessPointParser p;
        EXPECT_EQ(p.parse(bytes("\r\n" + lacking + second + "\r\nOK\r\n")).state,
                  CommandParserState::complete);
        ASSERT_EQ(p.foundAPInfoList.size(), 1u);
        EXPECT_EQ(p.foundAPInfoList[0].description(),
                  "ssid : two, bssid : 00:02, channel : 6, rssi : -70, security : WPA2-PSK");
    }
    {
        // Any five keys close an entry; the named ones missing take their fallbacks.
        ScanNearbyAccessPointParser p;
        // "channel = x" fails number parsing, so channel falls back to 0; rssi falls back to -127
        // and the missing strings stay empty.
        p.parse(bytes("\r\na = 1\r\nb = 2\r\nc = 3\r\nd = 4\r\nchannel = x\r\n\r\nOK\r\n"));
        ASSERT_EQ(p.foundAPInfoList.size(), 1u);
        EXPECT_EQ(p.foundAPInfoList[0].description(),
                  "ssid : , bssid : , channel : 0, rssi : -127, security : ");
    }
    ScanNearbyAccessPointParser empty;
    // A bare OK completes the scan with no entries.
    EXPECT_EQ(empty.parse(bytes("\r\nOK\r\n")).state, CommandParserState::complete);
    EXPECT_TRUE(empty.foundAPInfoList.empty());
}

// Counting is by user-perceived character rather than by byte or code point, so joined sequences
// and combining marks count once.
TEST(ATReply, CharactersAreUserPerceived) {
    EXPECT_EQ(ATReply::characterCount("abc"), 3u);
    EXPECT_EQ(ATReply::characterCount("\xE6\x97\xA5\xE6\x9C\xAC"), 2u);  // two CJK characters, six bytes
    // A family emoji: five code points joined, one character.
    EXPECT_EQ(
        ATReply::characterCount("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"),
        1u);
    EXPECT_EQ(ATReply::characterCount("e\xCC\x81"), 1u);  // e with a combining accent
    // "-5e\xCC\x81xyz" has six characters ('-', '5', e with its accent, 'x', 'y', 'z'), so
    // dropping four leaves "-5" and the accent goes with its base letter.
    EXPECT_EQ(ATReply::dropLastCharacters("-5e\xCC\x81xyz", 4), "-5");
}

}  // namespace
}  // namespace Prelix10::Testing
