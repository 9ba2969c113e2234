/*
 * These tests check the library's text and byte helpers against fixed inputs: MAC and IPv4 address
 * checks, MAC normalization, splitting byte blocks into pieces, byte prefixes, little-endian
 * integer encoding and decoding, and the reflective description text built by PropertyDescription
 * and OrvoConnectionSettings. Byte results are compared as uppercase hex strings made by the local
 * helper, so an expected value reads in memory order.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "prelix10/core/ByteUtil.hpp"
#include "prelix10/core/FormatConverter.hpp"
#include "prelix10/core/InterfaceType.hpp"
#include "prelix10/core/OrvoConnectionSettings.hpp"
#include "prelix10/core/PropertyDescription.hpp"

using namespace Prelix10;

namespace {
// Writes each byte as two uppercase hex digits, high nibble first: a byte of 0x3C becomes "3C",
// and {0x0A, 0xFF} becomes "0AFF".
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}
}  // namespace

TEST(Formatting, MacAddresses) {
    // Any mix of '-' and ':' separators, or none, is accepted, and letter case does not matter;
    // normalizing drops the separators and uppercases the letters.
    for (const char* text : {"12-34-56-78-9A-BC", "123456789abc", "12:34-56:78-9a:bc", "12:34:56:78:9a:bc"}) {
        EXPECT_TRUE(FormatChecker::isMacAddress(text)) << text;
        EXPECT_EQ(FormatConverter::normalizeMacAddress(text), "123456789ABC") << text;
    }
    // Wrong digit counts, empty groups, a trailing separator, a non-hex letter and the empty
    // string are all rejected.
    for (const char* text : {"123456789AB", "12:34:56:78:9a:bc:de", "aa:bb:cc:dd:ee", "192.168.0.1", "",
                             "12::34:56:78:9a:bc", "12:34:56:78:9a:bc:", "12:34:56:78:9a:bg"}) {
        EXPECT_FALSE(FormatChecker::isMacAddress(text)) << text;
        // Text that is not a MAC address comes back from normalizing unchanged.
        EXPECT_EQ(FormatConverter::normalizeMacAddress(text), text) << text;
    }
}

TEST(Formatting, IPv4Addresses) {
    for (const char* text : {"192.168.0.1", "0.0.0.0", "255.255.255.255", "10.1.2.30"})
        EXPECT_TRUE(FormatChecker::isIPv4Address(text)) << text;
    // Leading zeros in a part, parts above 255, more or fewer than four parts, empty parts,
    // letters and surrounding spaces are all rejected.
    for (const char* text : {"192.168.00.1", "256.1.1.1", "1.2.3", "1.2.3.4.", "1.2.3.4.5", "1..2.3",
                             "a.b.c.d", "01.2.3.4", "1.2.3.1000", "", " 1.2.3.4"})
        EXPECT_FALSE(FormatChecker::isIPv4Address(text)) << text;
}

TEST(Formatting, ChunksAndPrefixes) {
    std::vector<std::uint8_t> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Ten bytes in pieces of four give 4, 4 and 2 bytes; the last piece holds the remainder.
    auto pieces = Util::chunked(ten, 4);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(hex(pieces[0]), "00010203");
    EXPECT_EQ(hex(pieces[2]), "0809");
    EXPECT_EQ(Util::chunked(std::span(ten).first(8), 4).size(), 2u);
    EXPECT_TRUE(Util::chunked({}, 4).empty());
    // A piece size below 1 does not loop: the block comes back whole.
    for (int n : {0, -3}) {
        auto whole = Util::chunked(ten, n);
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_EQ(whole[0], ten);
    }
    const std::vector<std::uint8_t> prefix{0, 1};
    EXPECT_TRUE(Util::hasBytePrefix(ten, prefix));
    // An empty prefix matches any block, and a prefix longer than the block never matches.
    EXPECT_TRUE(Util::hasBytePrefix(ten, {}));
    EXPECT_FALSE(Util::hasBytePrefix(prefix, ten));
    EXPECT_FALSE(Util::hasBytePrefix(std::span(ten).subspan(1), prefix));
}

TEST(Formatting, LittleEndianIntegers) {
    // 70000 is 0x11170; only the low 16 bits, 0x1170, are kept, and they are written low byte
    // first as 70 11.
    EXPECT_EQ(hex(Util::littleEndianBytes16(70000)), "7011");
    // A negative value encodes as zero bytes rather than as its two's-complement pattern.
    EXPECT_EQ(hex(Util::littleEndianBytes16(-5)), "0000");
    EXPECT_EQ(hex(Util::littleEndianBytes32(16909060)), "04030201");
    EXPECT_EQ(hex(Util::littleEndianBytes32(0x1FFFFFFFFLL)), "FFFFFFFF");
    // Fewer than four bytes decode to 0, and bytes past the fourth are ignored.
    EXPECT_EQ(Util::littleEndianUInt32(std::vector<std::uint8_t>{1, 2, 3}), 0u);
    EXPECT_EQ(Util::littleEndianUInt32(std::vector<std::uint8_t>{0x10, 0, 0, 0, 0xFF}), 16u);
    EXPECT_EQ(Util::littleEndianUInt32(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}), 0xFFFFFFFFu);
}

TEST(Formatting, ReflectiveDescription) {
    // Entries added under an empty name leave no text at all.
    EXPECT_EQ(PropertyDescription().add("", 1).add("", true).text(), "");
    std::optional<std::string> text = "abc";
    std::optional<std::string> none;
    std::optional<std::vector<std::uint8_t>> bytes = std::vector<std::uint8_t>{0x0A, 0xFF};
    std::optional<InterfaceType> type = InterfaceType::bluetooth;
    std::map<std::string, std::optional<bool>> dictionary{{"a", true}, {"b", std::nullopt}};
    // Set optionals print as Optional(...), empty ones as nil, byte vectors as bracketed hex, enum
    // values as their numbers, and maps as bracketed "key : value" pairs.
    EXPECT_EQ(PropertyDescription()
                  .add("text", text)
                  .add("none", none)
                  .add("bytes", bytes)
                  .add("type", type)
                  .add("count", 12)
                  .add("dictionary", dictionary)
                  .add("empty", std::map<std::string, int>{})
                  .text(),
              "text : Optional(\"abc\"), none : nil, bytes : [0A, FF], type : Optional(2), count : 12, "
              "dictionary : [a : Optional(true), b : nil], empty : []");

    OrvoConnectionSettings settings(InterfaceType::lan, "abc", false);
    EXPECT_EQ(settings.description(), "interfaceType : 4, identifier : abc, autoSwitchInterface : false");
}

TEST(ConnectionSettings, StoresItsArgumentsUnchanged) {
    OrvoConnectionSettings settings(InterfaceType::usb, "", true);
    EXPECT_EQ(settings.identifier(), "");
    EXPECT_EQ(settings.interfaceType(), InterfaceType::usb);
    EXPECT_TRUE(settings.autoSwitchInterface());
    settings.setIdentifier(OrvoConnectionSettings::FIRST_FOUND_DEVICE());
    settings.setInterfaceType(InterfaceType::bluetoothLE);
    EXPECT_EQ(settings.identifier(), "FirstFoundDevice__DefinedByOrvo");
    EXPECT_TRUE(settings.autoSwitchInterface());
    EXPECT_EQ(OrvoConnectionSettings::FIRST_FOUND_DEVICE(), OrvoConnectionSettings::FIRST_FOUND_DEVICE());
}
