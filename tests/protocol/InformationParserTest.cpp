/*
 * Unit tests for the information and accessory reply parsers, fed hex frames directly with no
 * port. Each table row gives the input bytes, the expected state, the inclusive range of the
 * matched frame and an optional check of the decoded fields. Request bytes, the length limit of
 * the availability request and the firmware parser's edge cases are checked outside the tables.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/model/ModelDetection.hpp"
#include "prelix10/protocol/AccessoryReplyParsers.hpp"
#include "prelix10/protocol/FirmwareInformationParser.hpp"
#include "prelix10/protocol/InformationReplyParsers.hpp"
#include "support/Hex.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;

namespace {

const CommandParserState kComplete = CommandParserState::complete;
const CommandParserState kInvalid = CommandParserState::invalid;
const CommandParserState kMore = CommandParserState::needMoreData;

// Hex of an ASCII text, for building frames in the tables.
std::string textHex(const std::string& text) {
    return hex(ByteBlock(text.begin(), text.end()));
}

// Frame heads as hex. The information and mounted heads match their parsers' requests, the mounted
// one without its two trailing zero bytes. Every text frame ends in LF NUL, which the matched
// range includes.
const std::string kInformationHeader = "1B1D2949010031";
const std::string kMountedHeader = "1B1D2949030033";
// The firmware reply head differs from the firmware request, 1B232A0A00.
const std::string kFirmwareHeader = "1B232A2C";
const std::string kEnd = "0A00";

// One table row. The bytes are hex and may contain spaces. Lower and upper are the inclusive
// indices of the matched frame, and both are -1 in every row whose state is need-more-data or
// invalid. If check is set, it inspects the parser after parsing.
template <typename Parser>
struct ParseCase {
    std::string name;
    std::string bytes;
    CommandParserState state;
    std::int64_t lower;
    std::int64_t upper;
    std::function<void(const Parser&)> check{};
};

template <typename Parser>
void runCases(const std::vector<ParseCase<Parser>>& cases, const std::function<Parser()>& make) {
    for (const auto& c : cases) {
        // The trace names the row and its bytes, so a failure points straight at the input.
        SCOPED_TRACE(c.name + " [" + c.bytes + "]");
        // make builds a fresh parser for each row, so decoded values from one row never reach the
        // next.
        Parser parser = make();
        const CommandParserResult result = parser.parse(bytesFromHex(c.bytes));
        EXPECT_EQ(static_cast<int>(result.state), static_cast<int>(c.state));
        EXPECT_EQ(result.lowerIndex, c.lower);
        EXPECT_EQ(result.upperIndex, c.upper);
        if (c.check) c.check(parser);
    }
}

using Info = PrinterInformationParser;
using Mounted = MountedInterfaceInformationParser;
using Available = CommandAvailableInformationParser;
using Firmware = OrvoFirmwareInformationParser;

// Folds three outcomes into one optional. It gives "<no dictionary>" when no reply was decoded,
// "<absent>" when the key is missing, and otherwise the stored value. That value may itself be
// std::nullopt for an item whose value was rejected.
std::optional<std::string> item(const Info& p, PrinterInformationType type) {
    const auto& dictionary = p.printerInformationDictionary();
    if (!dictionary) return "<no dictionary>";
    const auto it = dictionary->find(type);
    if (it == dictionary->end()) return "<absent>";
    return it->second;
}

// The firmware parser with the library's model detection, the same one the loopback exchange test
// builds.
Firmware firmwareParser() {
    return Firmware(&ModelDetection::detectModelFromFirmwareName);
}

}  // namespace

TEST(InformationRequestTest, RequestBytes) {
    EXPECT_EQ(hex(PrinterInformationParser().requestCommands()), "1B1D2949010031");
    // The mounted-interface request is its head followed by two zero bytes.
    EXPECT_EQ(hex(MountedInterfaceInformationParser().requestCommands()),
              "1B1D2949030033"
              "0000");
    // The length field is little-endian and counts the three bytes 7F 00 00 plus the command: 3 +
    // 2 = 5 here, and 3 for the empty command below.
    EXPECT_EQ(hex(Available({0x1B, 0x40}).requestCommands()),
              "1B1D29490500"
              "7F0000"
              "1B40");
    EXPECT_EQ(hex(Available({}).requestCommands()),
              "1B1D29490300"
              "7F0000");
    // The longest command fills the 16-bit length; a longer one is refused, never truncated.
    EXPECT_EQ(
        hex(Available(ByteBlock(Available::kMaximumCommandLength, 0x20)).requestCommands()).substr(0, 18),
        "1B1D2949FFFF7F0000");
    // Since the length counts three bytes beyond the command, FFFF in the head above means
    // kMaximumCommandLength is 0xFFFF - 3. One byte more must throw an argument error from the
    // constructor.
    try {
        Available parser(ByteBlock(Available::kMaximumCommandLength + 1, 0x20));
        ADD_FAILURE() << "a command too long for the length field was accepted";
    } catch (const Prelix10Error& error) {
        EXPECT_EQ(error.kind(), Prelix10ErrorKind::argument);
    }
    // The firmware request ends in LF NUL like the replies; the three accessory requests are four
    // bytes each.
    EXPECT_EQ(hex(firmwareParser().requestCommands()), "1B232A0A00");
    EXPECT_EQ(hex(DisplayStatusParser().requestCommands()), "1B1E4241");
    EXPECT_EQ(hex(InputDeviceStatusParser().requestCommands()), "1B1E4231");
    EXPECT_EQ(hex(InputDeviceStoredDataParser().requestCommands()), "1B1D4232");
}

TEST(InformationParserTest, PrinterInformation) {
    using T = PrinterInformationType;
    // 41 bytes: seven of head, 32 of text and two of LF NUL, so the range is 0 to 40; four leading
    // bytes shift it to 4 to 44.
    const std::string example = kInformationHeader + textHex("LaNmA=0a:1b:2c:3d:4e:5f,PrSrN=X1") + kEnd;
    // In the non-UTF-8 row the first frame takes 7 + 2 + 2 = 11 bytes, so the second runs from 11
    // to 26. A mounted-interface frame never matches, and the parser keeps waiting rather than
    // calling it invalid.
    runCases<Info>(
        {
            {"empty", "", kMore, -1, -1,
             [](const Info& p) { EXPECT_FALSE(p.printerInformationDictionary()); }},
            {"address and serial", example, kComplete, 0, 40,
             [](const Info& p) {
                 // The address is upper-cased and stripped of its colons.
                 EXPECT_EQ(item(p, T::macAddress), "0A1B2C3D4E5F");
                 EXPECT_EQ(item(p, T::productSerialNumber), "X1");
                 EXPECT_EQ(p.printerInformationDictionary()->size(), 2u);
             }},
            {"leading garbage", "FF 00 1B 1D " + example, kComplete, 4, 44,
             [](const Info& p) { EXPECT_EQ(item(p, T::productSerialNumber), "X1"); }},
            {"terminator not yet here", kInformationHeader + textHex("PrSrN=X1") + "0A", kMore, -1, -1,
             [](const Info& p) { EXPECT_FALSE(p.printerInformationDictionary()); }},
            {"bad address, empty serial",
             kInformationHeader + textHex("BtAdS=12345,UsSrN=,BleAdS=0A1B2C-3D:4E5F") + kEnd, kComplete, 0,
             48,
             [](const Info& p) {
                 // A rejected address and an empty serial are kept differently: the address key
                 // stays with no value, while the empty serial is kept as an empty string. The BLE
                 // address is accepted with a dash and a colon in one value.
                 EXPECT_EQ(item(p, T::bluetoothAddress), std::nullopt);
                 EXPECT_EQ(item(p, T::usbSerialNumber), "");
                 EXPECT_EQ(item(p, T::bluetoothLEAddress), "0A1B2C3D4E5F");
                 EXPECT_EQ(item(p, T::macAddress), "<absent>");
             }},
            {"addresses that are not six pairs",
             kInformationHeader +
                 textHex("LaNmA=0a:1b:2c:3d:4e:5f:,WLanMac=0a1b2c3d4e5f60,BtAdS=0a::1b2c3d4e5f") + kEnd,
             kComplete, 0, 76,
             [](const Info& p) {
                 // A trailing colon, seven pairs and an empty pair each leave the key present with
                 // no value rather than dropping it.
                 EXPECT_EQ(item(p, T::macAddress), std::nullopt);
                 EXPECT_EQ(item(p, T::wlanMacAddress), std::nullopt);
                 EXPECT_EQ(item(p, T::bluetoothAddress), std::nullopt);
             }},
            {"later item wins, unknown and empty items skipped",
             kInformationHeader + textHex(",PrSrN=A,,Foo=1,PrSrN=B,") + kEnd, kComplete, 0, 32,
             [](const Info& p) {
                 // Empty items and the unknown Foo are skipped, and the later PrSrN replaces the
                 // earlier one, leaving one entry; the text is 24 bytes, so the range ends at 32.
                 EXPECT_EQ(item(p, T::productSerialNumber), "B");
                 EXPECT_EQ(p.printerInformationDictionary()->size(), 1u);
             }},
            {"empty text", kInformationHeader + kEnd, kComplete, 0, 8,
             [](const Info& p) { EXPECT_TRUE(p.printerInformationDictionary()->empty()); }},
            {"frame that is not UTF-8 is skipped",
             kInformationHeader + "C0AF" + kEnd + kInformationHeader + textHex("PrSrN=Z") + kEnd, kComplete,
             11, 26, [](const Info& p) { EXPECT_EQ(item(p, T::productSerialNumber), "Z"); }},
            {"UTF-8 serial", kInformationHeader + textHex("PrSrN=") + "C3A9" + kEnd, kComplete, 0, 16,
             [](const Info& p) { EXPECT_EQ(item(p, T::productSerialNumber), "\xC3\xA9"); }},
            {"mounted-interface reply is not an information reply",
             kMountedHeader + "0000" + textHex("BT") + kEnd, kMore, -1, -1},
        },
        [] { return Info(); });
}

TEST(InformationParserTest, MountedInterfaces) {
    // Each frame is head, two unexamined bytes, comma-separated names, then LF NUL: the names row
    // is 7 + 2 + 23 + 2 = 34 bytes, range 0 to 33. Unknown names such as XYZ and names in the
    // wrong case set nothing. A frame with a non-ASCII byte is skipped, and the next frame is
    // matched at 13.
    runCases<Mounted>(
        {
            {"empty", "", kMore, -1, -1},
            {"names", kMountedHeader + "0000" + textHex("ETHERNET,USB-B,BT-I,XYZ") + kEnd, kComplete, 0, 33,
             [](const Mounted& p) {
                 MountedInterfaces expected;
                 // BT-I is the name that sets hasBluetooth in this row.
                 expected.hasEthernet = expected.hasUSB_B = expected.hasBluetooth = true;
                 EXPECT_EQ(p.mountedInterfaces(), expected);
             }},
            {"names are case-sensitive", "00" + kMountedHeader + "0000" + textHex("bt,Wlan") + kEnd,
             kComplete, 1, 18,
             [](const Mounted& p) { EXPECT_EQ(p.mountedInterfaces(), MountedInterfaces()); }},
            {"every name",
             kMountedHeader + "0000" +
                 textHex("BT-I,BT,BLE,ETHERNET,USB-A,USB-B,USB-C,USB-C-I,USB-C-CDC,WLAN") + kEnd,
             kComplete, 0, 71,
             [](const Mounted& p) {
                 const auto& m = p.mountedInterfaces();
                 EXPECT_TRUE(m.hasBluetooth && m.hasBluetoothNoMFi && m.hasBle && m.hasEthernet &&
                             m.hasUSB_A && m.hasUSB_B && m.hasUSB_C && m.hasUSB_C_I && m.hasUSB_C_CDC &&
                             m.hasWlan);
             }},
            // The LF of the terminator is the second of the two bytes that are not examined: no names.
            {"terminator inside the skipped bytes", kMountedHeader + "00" + kEnd, kComplete, 0, 9,
             [](const Mounted& p) { EXPECT_EQ(p.mountedInterfaces(), MountedInterfaces()); }},
            {"terminator not yet here", kMountedHeader + "0000" + textHex("BLE"), kMore, -1, -1},
            {"frame that is not ASCII is skipped",
             kMountedHeader + "0000" + "C3A9" + kEnd + kMountedHeader + "0000" + textHex("BLE") + kEnd,
             kComplete, 13, 26, [](const Mounted& p) { EXPECT_TRUE(p.mountedInterfaces().hasBle); }},
        },
        [] { return Mounted(); });
}

TEST(InformationParserTest, CommandAvailability) {
    // The command is ESC @ (2 bytes): pL must be at least 5; the frame ends at offset 4 + pL.
    const auto availableIs = [](std::optional<bool> expected) {
        return [expected](const Available& p) { EXPECT_EQ(p.available(), expected); };
    };
    // Here pL 0500 is 5, giving a ten-byte frame from 0 to 9, and only the result bytes 00 and FF
    // mean not available. With pL 7 the frame starting at 1 ends at 1 + 4 + 7 = 12, leaving the
    // final BB outside. A pL below 5 halts the search with need-more-data instead of skipping to
    // the good frame after it. An echo of another command is skipped, and the frame at 10 is
    // matched.
    runCases<Available>(
        {
            {"empty", "", kMore, -1, -1, availableIs(std::nullopt)},
            {"available", "1B1D2949 0500 7F 1B40 01", kComplete, 0, 9, availableIs(true)},
            {"any other result byte is available", "1B1D2949 0500 7F 1B40 02", kComplete, 0, 9,
             availableIs(true)},
            {"00 is not available", "1B1D2949 0500 7F 1B40 00", kComplete, 0, 9, availableIs(false)},
            {"FF is not available", "1B1D2949 0500 7F 1B40 FF", kComplete, 0, 9, availableIs(false)},
            {"the range covers the rest the length gives", "AA 1B1D2949 0700 7F 1B40 01 EEEE BB", kComplete,
             1, 12, availableIs(true)},
            {"waits for the rest the length gives", "1B1D2949 0700 7F 1B40 01 EE", kMore, -1, -1,
             availableIs(std::nullopt)},
            {"a length too short stops the search", "1B1D2949 0400 7F 1B40 1B1D2949 0500 7F 1B40 01", kMore,
             -1, -1, availableIs(std::nullopt)},
            {"another command's echo is skipped", "1B1D2949 0500 7F 1B41 01 1B1D2949 0500 7F 1B40 00",
             kComplete, 10, 19, availableIs(false)},
            {"no 7F after the length", "1B1D2949 0500 7E 1B40 01", kMore, -1, -1},
        },
        [] {
            return Available({0x1B, 0x40});
        });
}

TEST(InformationParserTest, FirmwareInformation) {
    const auto versionIs = [](OrvoPrinterModel model, std::string version) {
        return [model, version](const Firmware& p) {
            ASSERT_TRUE(p.internalInformation());
            EXPECT_EQ(p.internalInformation()->model(), model);
            EXPECT_EQ(p.internalVersion(), version);
        };
    };
    const auto untouched = [](const Firmware& p) {
        EXPECT_FALSE(p.internalInformation());
        EXPECT_FALSE(p.internalVersion());
    };
    // "Kelto59KKVer1.0" is 15 bytes, so 4 + 15 + 2 = 21 and the range is 0 to 20; the version is
    // what follows Ver, spaces kept. Ver twice or missing, an unknown model and an empty text all
    // give invalid and leave both values unset. For the dalix399 texts the expected versions drop
    // X3KR and X3J1, but only X3 before K1.
    runCases<Firmware>(
        {
            {"empty", "", kMore, -1, -1, untouched},
            // The frame covers LF NUL, so that nothing of the reply stays in a receive buffer.
            {"version after Ver", kFirmwareHeader + textHex("Kelto59KKVer1.0") + kEnd, kComplete, 0, 20,
             versionIs(OrvoPrinterModel::kelto59KK, "1.0")},
            {"leading bytes are skipped", "00 1B 23" + kFirmwareHeader + textHex("Kelto59KKVer 2 ") + kEnd,
             kComplete, 3, 23, versionIs(OrvoPrinterModel::kelto59KK, " 2 ")},
            {"terminator not yet here", kFirmwareHeader + textHex("Kelto59KKVer1.0") + "0A", kMore, -1, -1,
             untouched},
            {"Ver twice", kFirmwareHeader + textHex("Kelto59KKVer1Ver2") + kEnd, kInvalid, -1, -1, untouched},
            {"no Ver", kFirmwareHeader + textHex("Kelto59KK 1.0") + kEnd, kInvalid, -1, -1, untouched},
            {"unknown model", kFirmwareHeader + textHex("Nothing Ver1.0") + kEnd, kInvalid, -1, -1,
             untouched},
            {"empty text", kFirmwareHeader + kEnd, kInvalid, -1, -1, untouched},
            {"dalix KR", kFirmwareHeader + textHex("X3KR1.2") + kEnd, kComplete, 0, 12,
             versionIs(OrvoPrinterModel::dalix399, "1.2")},
            {"dalix J1", kFirmwareHeader + textHex("X3J1A") + kEnd, kComplete, 0, 10,
             versionIs(OrvoPrinterModel::dalix399, "A")},
            {"dalix K1", kFirmwareHeader + textHex("X3K11.0") + kEnd, kComplete, 0, 12,
             versionIs(OrvoPrinterModel::dalix399, "K11.0")},
            {"frame that is not ASCII is skipped",
             kFirmwareHeader + "C3A9" + kEnd + kFirmwareHeader + textHex("X3KR9") + kEnd, kComplete, 8, 18,
             versionIs(OrvoPrinterModel::dalix399, "9")},
        },
        &firmwareParser);
}

TEST(InformationParserTest, FirmwareParserEdges) {
    // A text shorter than the two characters a dalix399 version drops.
    Firmware shortText([](const std::string&) {
        // This detector ignores the text and always answers dalix399, so the one-character text
        // reaches the version step. That gives 4 + 1 + 2 = 7 bytes, range 0 to 6, and an empty
        // version rather than a failure.
        return ModelDetectionInformation::make(OrvoPrinterModel::dalix399, false, false);
    });
    EXPECT_EQ(shortText.parse(bytesFromHex(kFirmwareHeader + textHex("X") + kEnd)),
              CommandParserResult::complete(0, 6));
    EXPECT_EQ(shortText.internalVersion(), "");

    // An invalid reply leaves the last decoded values as they were.
    Firmware parser = firmwareParser();
    ASSERT_EQ(parser.parse(bytesFromHex(kFirmwareHeader + textHex("X3KR1") + kEnd)).state, kComplete);
    EXPECT_EQ(parser.parse(bytesFromHex(kFirmwareHeader + textHex("Nothing") + kEnd)).state, kInvalid);
    EXPECT_EQ(parser.internalVersion(), "1");

    // A detector that fails or finds nothing makes the reply invalid.
    Firmware failing([](const std::string&) -> std::shared_ptr<ModelDetectionInformation> {
        throw std::runtime_error("x");
    });
    // The runtime_error thrown by the detector does not leave parse; it comes back as an invalid
    // state.
    EXPECT_EQ(failing.parse(bytesFromHex(kFirmwareHeader + textHex("Kelto59KKVer1") + kEnd)).state, kInvalid);
    // A null detector is accepted at construction, and the same valid text then parses as invalid.
    Firmware none(nullptr);
    EXPECT_EQ(none.parse(bytesFromHex(kFirmwareHeader + textHex("Kelto59KKVer1") + kEnd)).state, kInvalid);

    // The base parser alone sends nothing and accepts nothing.
    FirmwareInformationParser base;
    EXPECT_TRUE(base.requestCommands().empty());
    // Even a well-formed reply is invalid for the base parser. So is empty input, where the other
    // parsers ask for more data.
    EXPECT_EQ(base.parse(bytesFromHex(kFirmwareHeader + textHex("Kelto59KKVer1") + kEnd)),
              CommandParserResult::invalid());
    EXPECT_EQ(base.parse({}), CommandParserResult::invalid());
}

TEST(InformationParserTest, AccessoryStatus) {
    const auto statusIs = [](std::optional<bool> stored, std::optional<bool> connected) {
        return [stored, connected](const AccessoryStatusParser& p) {
            EXPECT_EQ(p.existsStoredData(), stored);
            EXPECT_EQ(p.isConnected(), connected);
        };
    };
    // The display and input-device heads differ only in their last byte, 41 against 31, and
    // neither parser matches the other's reply. The status byte follows the four-byte head, so a
    // frame is five bytes. In these rows 01 means data stored, 02 means connected and 03 means
    // both.
    const std::vector<ParseCase<DisplayStatusParser>> display = {
        {"empty", "", kMore, -1, -1, statusIs(std::nullopt, std::nullopt)},
        {"stored and connected", "00 1B1E4241 03", kComplete, 1, 5, statusIs(true, true)},
        {"nothing", "1B1E4241 00", kComplete, 0, 4, statusIs(false, false)},
        {"four bytes", "1B1E4241", kMore, -1, -1},
        {"an input-device reply", "1B1E4231 03", kMore, -1, -1, statusIs(std::nullopt, std::nullopt)},
    };
    runCases<DisplayStatusParser>(display, [] { return DisplayStatusParser(); });
    const std::vector<ParseCase<InputDeviceStatusParser>> input = {
        {"empty", "", kMore, -1, -1},
        {"connected, nothing stored", "1B1E4231 02", kComplete, 0, 4, statusIs(false, true)},
        {"a display reply, then its own", "1B1E4241 03 1B1E4231 01", kComplete, 5, 9, statusIs(true, false)},
    };
    runCases<InputDeviceStatusParser>(input, [] { return InputDeviceStatusParser(); });
}

TEST(InformationParserTest, InputDeviceStoredData) {
    using Stored = InputDeviceStoredDataParser;
    const auto dataIs = [](std::optional<std::string> expected) {
        return [expected](const Stored& p) {
            EXPECT_EQ(p.storedData() ? std::optional(hex(*p.storedData())) : std::nullopt, expected);
        };
    };
    // 0x8000 data bytes are written as 2 * 0x8000 hex characters; with the six-byte head, the
    // frame ends at 5 + 0x8000.
    const std::string large = "1B1D4232 8000" + std::string(2 * 0x8000, 'A');
    // Here the length is two bytes, big-endian, after the four-byte head: 0003 is 3, so three data
    // bytes give 4 + 2 + 3 = 9 bytes, range 0 to 8. 0000 yields an empty block, not an unset one.
    // FFFF followed by only two bytes waits for more.
    runCases<Stored>(
        {
            {"empty", "", kMore, -1, -1, dataIs(std::nullopt)},
            {"three bytes", "1B1D4232 0003 414243", kComplete, 0, 8, dataIs("414243")},
            {"two of three bytes", "1B1D4232 0003 4142", kMore, -1, -1, dataIs(std::nullopt)},
            {"nothing stored", "FF 1B1D4232 0000", kComplete, 1, 6, dataIs("")},
            // Lengths of 0x8000 and more are lengths, not negative numbers.
            {"length 0x8000", large, kComplete, 0, 5 + 0x8000,
             [](const Stored& p) { EXPECT_EQ(p.storedData()->size(), 0x8000u); }},
            {"length FFFF with few bytes", "1B1D4232 FFFF 4142", kMore, -1, -1, dataIs(std::nullopt)},
        },
        [] { return Stored(); });
}
