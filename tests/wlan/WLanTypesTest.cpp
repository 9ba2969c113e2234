/*
 * Checks the WLAN value types on their own: the raw bytes of modes and security types, the status
 * flags taken from an advertised byte, and the text descriptions of the three information types.
 * Modes map the single ASCII digits '0' to '2' and give none for anything else. Security types
 * compare whole byte sequences, so any sequence that matches no case, the empty one included,
 * becomes unknown instead of failing.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "prelix10/core/WLanSettingServiceStatus.hpp"
#include "prelix10/wlan/APInfo.hpp"
#include "prelix10/wlan/CurrentWLanInfo.hpp"
#include "prelix10/wlan/FoundAPInfo.hpp"
#include "prelix10/wlan/WLanMode.hpp"
#include "prelix10/wlan/WLanSecurityType.hpp"

namespace Prelix10 {
namespace {

TEST(WLanMode, RawValues) {
    // 0x30 to 0x32 are the digits '0' to '2'; 0x33 and 0x00 have no mode.
    EXPECT_EQ(WLanModes::fromRawValue(0x30), WLanMode::unknown);
    EXPECT_EQ(WLanModes::fromRawValue(0x31), WLanMode::infrastructure);
    EXPECT_EQ(WLanModes::fromRawValue(0x32), WLanMode::accessPoint);
    EXPECT_EQ(WLanModes::fromRawValue(0x33), std::nullopt);
    EXPECT_EQ(WLanModes::fromRawValue(0x00), std::nullopt);
    EXPECT_EQ(WLanModes::description(WLanMode::accessPoint), "accessPoint");
    EXPECT_EQ(WLanModes::rawValue(WLanMode::infrastructure), 0x31);
}

TEST(WLanSecurityType, RawValuesCompareByteForByte) {
    using T = WLanSecurityType;
    auto of = [](std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> v(bytes);
        return T::fromRawValue(v);
    };
    // '1','0' is automatic while '1' alone is wpaPersonal, so the whole sequence must match, not
    // just a prefix.
    EXPECT_EQ(of({'1', '0'}).value(), T::Case::automatic);
    EXPECT_EQ(of({'1'}).value(), T::Case::wpaPersonal);
    EXPECT_EQ(of({'3'}).value(), T::Case::wpa3SAE);
    // Bytes that match no case give unknown, not nullopt.
    EXPECT_EQ(of({0x00}).value(), T::Case::unknown);
    EXPECT_EQ(of({}).value(), T::Case::unknown);
    EXPECT_EQ(of({'0', '1'}).value(), T::Case::unknown);
    EXPECT_EQ(of({'4'}).value(), T::Case::unknown);
    // unknown's raw value is a single 0x00, which reads back as unknown.
    EXPECT_EQ(T::unknown.rawValue(), std::vector<std::uint8_t>{0x00});
    EXPECT_EQ(T::automatic.rawValue(), (std::vector<std::uint8_t>{0x31, 0x30}));
    EXPECT_EQ(T::automatic.description(), "auto");
    EXPECT_EQ(T::wpa2Personal.description(), "wpa2Personal");
    EXPECT_EQ(T::open, T(T::Case::open));
    EXPECT_NE(T::open, T::wpaPersonal);
    std::unordered_set<T> set(T::allCases().begin(), T::allCases().end());
    // All six cases are distinct and hash apart, so the set keeps all six.
    EXPECT_EQ(set.size(), 6u);
}

TEST(WLanSettingServiceStatus, FlagsFromTheLowNibble) {
    // Only the low nibble counts: 0x2B & 0x0F is 0x0B, which has bit 2 clear. Since 0x04 alone
    // sets only the second flag, the second flag is the one that is false.
    EXPECT_EQ(WLanSettingServiceStatus::fromFlags(0x2B & 0x0F),
              WLanSettingServiceStatus(true, false, true, true));
    EXPECT_EQ(WLanSettingServiceStatus::fromFlags(0x04), WLanSettingServiceStatus(false, true, false, false));
}

TEST(WLanInfo, DescriptionsListPropertiesInOrder) {
    const APInfo ap(WLanMode::infrastructure, "shop", WLanSecurityType::wpa2Personal, "secret");
    EXPECT_EQ(ap.description(),
              "wlanMode : infrastructure, ssid : shop, securityType : wpa2Personal, password : ***");
    const FoundAPInfo found("cafe", "00:11:22:33:44:55", 6, -40, "WPA2");
    EXPECT_EQ(found.description(),
              "ssid : cafe, bssid : 00:11:22:33:44:55, channel : 6, rssi : -40, security : WPA2");
    // The arguments are positional: ssid, mode, channel, bssid, security, rssi, then the three
    // isPassed flags, in the same order as the description.
    const CurrentWLanInfo current("a", WLanMode::accessPoint, 11, "b", WLanSecurityType::automatic, -60, true,
                                  false, true);
    EXPECT_EQ(current.description(),
              "ssid : a, mode : accessPoint, channel : 11, bssid : b, securityType : auto, rssi : -60, "
              "isPassedSsid : "
              "true, isPassedSecurityType : false, isPassedSecurityKey : true");
}

}  // namespace
}  // namespace Prelix10
