/*
 * These tests check HostFacts::deviceFacts against the Linux host and the process environment, and
 * check that the application's overrides replace each fact until resetDeviceFacts restores the
 * defaults. EnvironmentScope changes environment variables for a single test, puts back the values
 * they had before, and resets the device facts, so neither environment changes nor overrides carry
 * into the next test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <string>

#include "prelix10/core/HostFacts.hpp"
#include "prelix10/core/LibraryVersion.hpp"

using namespace Prelix10;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvironmentScope {
  public:
    void set(const char* name, const char* value) {
        // Only the first change to a name records its old value, so later sets in the same test
        // cannot overwrite what must be restored.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentScope() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // Overrides set through the HostFacts setters would otherwise outlive the test that made
        // them.
        HostFacts::resetDeviceFacts();
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

std::string firstLineOf(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace

TEST(DeviceFacts, LinuxDefaults) {
    EnvironmentScope environment;
    HostFacts::resetDeviceFacts();
    utsname name{};
    ASSERT_EQ(::uname(&name), 0);
    const auto facts = HostFacts::deviceFacts();
    EXPECT_EQ(facts.applicationName, program_invocation_short_name);
    const std::string product = firstLineOf("/sys/class/dmi/id/product_name");
    // The model is the firmware's product name when that file gives one, else the machine field
    // from uname.
    EXPECT_EQ(facts.deviceModel, product.empty() ? std::string(name.machine) : product);
    // System name and release are joined with no separator.
    EXPECT_EQ(facts.operatingSystem, std::string(name.sysname) + name.release);
    EXPECT_EQ(facts.libraryVersion, libraryVersion());
    EXPECT_FALSE(facts.libraryVersion.empty());
}

TEST(DeviceFacts, LanguageAndTimeZoneComeFromTheEnvironmentInOrder) {
    EnvironmentScope environment;
    const struct {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"de_DE:fr", "it_IT.UTF-8", "es_ES", "pt_BR", "de"},
        {nullptr, "it_IT.UTF-8", "es_ES", "pt_BR", "it"},
        {"", "", "es_ES@euro", "pt_BR", "es"},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "C", ""},
        {nullptr, nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    // The variables are read in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG; an empty or unset
    // one is skipped, and only the language code before '_', '.', '@' or ':' is kept. "C", "POSIX"
    // or nothing at all give "".
    for (const auto& c : cases) {
        environment.set("LANGUAGE", c.language);
        environment.set("LC_ALL", c.all);
        environment.set("LC_MESSAGES", c.messages);
        environment.set("LANG", c.lang);
        // Facts are read again on each call, so each case sees the variables just set without a
        // reset in between.
        EXPECT_EQ(HostFacts::deviceFacts().preferredLanguage, c.expected) << c.expected;
    }
    environment.set("TZ", "Europe/Berlin");
    EXPECT_EQ(HostFacts::deviceFacts().timeZoneIdentifier, "Europe/Berlin");
    // A TZ value that begins with ':' and gives a zoneinfo path yields the zone name after that
    // directory.
    environment.set("TZ", ":/usr/share/zoneinfo/Asia/Tokyo");
    EXPECT_EQ(HostFacts::deviceFacts().timeZoneIdentifier, "Asia/Tokyo");
    environment.set("TZ", nullptr);
    // With TZ unset the zone still comes from the host, so it is not empty.
    EXPECT_FALSE(HostFacts::deviceFacts().timeZoneIdentifier.empty());
}

TEST(DeviceFacts, TheApplicationOverridesEachFactAndResetRestoresTheDefaults) {
    EnvironmentScope environment;
    const auto defaults = HostFacts::deviceFacts();
    HostFacts::setApplicationBundleName(std::string("till"));
    EXPECT_EQ(HostFacts::deviceFacts().applicationName, "till");  // no display name: the bundle name
    HostFacts::setApplicationDisplayName(std::string("Corner Till"));
    HostFacts::setDeviceModel(std::string("Kiosk 7"));
    HostFacts::setOperatingSystem(std::string("Linux6.1.0"));
    HostFacts::setPreferredLanguage(std::string("zh-Hant-TW"));
    HostFacts::setTimeZoneIdentifier(std::string("Asia/Taipei"));
    const auto set = HostFacts::deviceFacts();
    EXPECT_EQ(set.applicationName, "Corner Till");
    EXPECT_EQ(set.deviceModel, "Kiosk 7");
    EXPECT_EQ(set.operatingSystem, "Linux6.1.0");
    // A full language tag set by the application is reduced to its first subtag, "zh".
    EXPECT_EQ(set.preferredLanguage, "zh");
    EXPECT_EQ(set.timeZoneIdentifier, "Asia/Taipei");
    EXPECT_EQ(set.libraryVersion, defaults.libraryVersion);

    HostFacts::setApplicationDisplayName(std::string());  // an empty name set is kept, not replaced
    EXPECT_EQ(HostFacts::deviceFacts().applicationName, "");
    HostFacts::resetDeviceFacts();
    EXPECT_EQ(HostFacts::deviceFacts(), defaults);
}
