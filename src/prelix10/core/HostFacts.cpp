/*
 * Answers questions about the host from os-release, uname, DMI, the environment and time-zone
 * files. Values the application sets win over these defaults. The header facts keep the
 * application identifier in their own slot. The report facts share one override record, and each
 * getter checks its field there before falling back. Shared objects are allocated once and never
 * freed, so they stay usable while the process exits.
 */
#include "prelix10/core/HostFacts.hpp"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "prelix10/core/LeafLock.hpp"
#include "prelix10/core/LibraryVersion.hpp"

namespace Prelix10 {

namespace {

// Reads only the first of the two files that opens. It stops after 200 lines and skips lines over
// 1024 characters and those starting with '#'. A later key overwrites an earlier one. Quotes go
// only when both ends match: NAME="Debian GNU/Linux" gives Debian GNU/Linux.
std::map<std::string, std::string> readOsRelease() {
    std::map<std::string, std::string> values;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        if (!in) continue;
        std::string line;
        for (int count = 0; count < 200 && std::getline(in, line); ++count) {
            if (line.size() > 1024) continue;
            const auto equals = line.find('=');
            if (equals == std::string::npos || line[0] == '#') continue;
            std::string value = line.substr(equals + 1);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            values[line.substr(0, equals)] = value;
        }
        // The fallback file is read only when /etc/os-release cannot be opened.
        break;
    }
    return values;
}

const std::map<std::string, std::string>& osRelease() {
    // Read once, on first use; the function-local static makes that initialisation thread-safe.
    static const auto& values = *new std::map<std::string, std::string>(readOsRelease());
    return values;
}

// Captureless lambdas convert to this function pointer; a failing uname gives "" whatever the
// field.
std::string unameField(std::string (*pick)(const utsname&)) {
    utsname name{};
    if (::uname(&name) != 0) return "";
    return pick(name);
}

LeafLock& appMutex() {
    // constinit makes the lock ready before any dynamic initialiser could call
    // applicationIdentifier.
    static constinit LeafLock m;
    return m;
}
std::optional<std::string>& appSlot() {
    static auto& slot = *new std::optional<std::string>();
    return slot;
}

}  // namespace

std::string HostFacts::systemName() {
    const auto& values = osRelease();
    if (auto it = values.find("NAME"); it != values.end() && !it->second.empty()) return it->second;
    return unameField([](const utsname& n) { return std::string(n.sysname); });
}

std::string HostFacts::systemVersion() {
    const auto& values = osRelease();
    if (auto it = values.find("VERSION_ID"); it != values.end() && !it->second.empty()) return it->second;
    return unameField([](const utsname& n) { return std::string(n.release); });
}

std::string HostFacts::machine() {
    return unameField([](const utsname& n) { return std::string(n.machine); });
}

std::optional<std::string> HostFacts::applicationIdentifier() {
    {
        std::lock_guard guard(appMutex());
        // Only the slot is read under the lock; the program name is process state that needs none.
        if (appSlot()) return appSlot();
    }
    // program_invocation_short_name is the GNU C library's program name without its directory; an
    // empty one gives nullopt.
    if (program_invocation_short_name && *program_invocation_short_name)
        return std::string(program_invocation_short_name);
    return std::nullopt;
}

void HostFacts::setApplicationIdentifier(std::optional<std::string> identifier) {
    std::lock_guard guard(appMutex());
    appSlot() = std::move(identifier);
}

std::optional<std::string> HostFacts::libraryVersion() {
    return Prelix10::libraryVersion();
}

namespace {

// One leaf lock guards all six fields; a field holding nullopt means the Linux default applies.
struct HostOverrides {
    LeafLock mutex;
    std::optional<std::string> displayName;
    std::optional<std::string> bundleName;
    std::optional<std::string> deviceModel;
    std::optional<std::string> language;
    std::optional<std::string> timeZone;
    std::optional<std::string> operatingSystem;
};

HostOverrides& overrides() {
    static auto& values = *new HostOverrides();
    return values;
}

// The pointer to member picks the field, so one read and one write helper serve every setting; the
// copy returned outlives the lock.
std::optional<std::string> readOverride(std::optional<std::string> HostOverrides::*field) {
    auto& values = overrides();
    std::lock_guard guard(values.mutex);
    return values.*field;
}

void writeOverride(std::optional<std::string> HostOverrides::*field, std::optional<std::string> value) {
    auto& values = overrides();
    std::lock_guard guard(values.mutex);
    values.*field = std::move(value);
}

// The first line of a small system file, trimmed; "" when it cannot be read.
std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    // A line longer than 256 characters counts as unreadable; "  ThinkPad X1\r" gives "ThinkPad
    // X1".
    if (!in || !std::getline(in, line) || line.size() > 256) return "";
    const auto begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    const auto end = line.find_last_not_of(" \t\r");
    return line.substr(begin, end - begin + 1);
}

// The last "zoneinfo/" counts: "/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin", and a
// path without it gives "".
std::string afterZoneinfo(const std::string& path) {
    const std::string marker = "zoneinfo/";
    const auto at = path.rfind(marker);
    return at == std::string::npos ? "" : path.substr(at + marker.size());
}

}  // namespace

std::string HostFacts::applicationDisplayName() {
    // A set value wins even when it is "", since only nullopt falls back.
    if (auto name = readOverride(&HostOverrides::displayName)) return *name;
    return applicationBundleName().value_or("");
}

void HostFacts::setApplicationDisplayName(std::optional<std::string> name) {
    writeOverride(&HostOverrides::displayName, std::move(name));
}

std::optional<std::string> HostFacts::applicationBundleName() {
    if (auto name = readOverride(&HostOverrides::bundleName)) return name;
    if (program_invocation_short_name && *program_invocation_short_name)
        return std::string(program_invocation_short_name);
    return std::nullopt;
}

void HostFacts::setApplicationBundleName(std::optional<std::string> name) {
    writeOverride(&HostOverrides::bundleName, std::move(name));
}

std::string HostFacts::deviceModel() {
    if (auto model = readOverride(&HostOverrides::deviceModel)) return *model;
    // An empty or unreadable DMI name falls back to uname's machine type.
    std::string product = firstLine("/sys/class/dmi/id/product_name");
    return product.empty() ? machine() : product;
}

void HostFacts::setDeviceModel(std::optional<std::string> model) {
    writeOverride(&HostOverrides::deviceModel, std::move(model));
}

std::string HostFacts::operatingSystem() {
    if (auto system = readOverride(&HostOverrides::operatingSystem)) return *system;
    return unameField([](const utsname& n) { return std::string(n.sysname) + n.release; });
}

void HostFacts::setOperatingSystem(std::optional<std::string> nameAndVersion) {
    writeOverride(&HostOverrides::operatingSystem, std::move(nameAndVersion));
}

std::string HostFacts::languageCode(std::string_view localeText) {
    // With no separator, npos keeps the whole text. "en_US.UTF-8" gives "en", and "C.UTF-8" gives
    // "C", which is then refused.
    const auto end = localeText.find_first_of("-_.@");
    const std::string_view code = localeText.substr(0, end);
    if (code == "C" || code == "POSIX") return "";
    return std::string(code);
}

std::string HostFacts::preferredLanguage() {
    // A set tag is cut like the environment, so "zh-Hant-TW" gives "zh".
    if (auto tag = readOverride(&HostOverrides::language)) return languageCode(*tag);
    // The first variable with a non-empty first entry wins: LANGUAGE=":fr" has an empty first
    // entry, so LC_ALL is tried next.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string_view text(value);
        // LANGUAGE is a list of preferences separated by colons; the first one counts.
        text = text.substr(0, text.find(':'));
        if (!text.empty()) return languageCode(text);
    }
    return "";
}

void HostFacts::setPreferredLanguage(std::optional<std::string> tag) {
    writeOverride(&HostOverrides::language, std::move(tag));
}

std::string HostFacts::timeZoneIdentifier() {
    if (auto zone = readOverride(&HostOverrides::timeZone)) return *zone;
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        // A leading ':' is dropped. TZ=":/usr/share/zoneinfo/Asia/Tokyo" gives "Asia/Tokyo", while
        // an absolute path without zoneinfo/ falls through to /etc/timezone.
        std::string text(*tz == ':' ? tz + 1 : tz);
        if (!text.empty() && text.front() == '/') text = afterZoneinfo(text);
        if (!text.empty()) return text;
    }
    if (std::string zone = firstLine("/etc/timezone"); !zone.empty()) return zone;
    std::error_code error;
    // The error_code overload reports a missing file or a non-link without throwing, leaving
    // "UTC".
    const auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        if (std::string zone = afterZoneinfo(target.string()); !zone.empty()) return zone;
    }
    return "UTC";
}

void HostFacts::setTimeZoneIdentifier(std::optional<std::string> identifier) {
    writeOverride(&HostOverrides::timeZone, std::move(identifier));
}

DeviceFacts HostFacts::deviceFacts() {
    DeviceFacts facts;
    facts.applicationName = applicationDisplayName();
    facts.deviceModel = deviceModel();
    facts.operatingSystem = operatingSystem();
    facts.preferredLanguage = preferredLanguage();
    facts.timeZoneIdentifier = timeZoneIdentifier();
    // Each fact is fetched by its own getter and lock; a missing library version becomes "".
    facts.libraryVersion = libraryVersion().value_or("");
    return facts;
}

// Leaves the application identifier alone, since it lives in its own slot under its own lock.
void HostFacts::resetDeviceFacts() {
    auto& values = overrides();
    std::lock_guard guard(values.mutex);
    values.displayName.reset();
    values.bundleName.reset();
    values.deviceModel.reset();
    values.language.reset();
    values.timeZone.reset();
    values.operatingSystem.reset();
}

// The OS name and version may come from os-release, while the machine always comes from uname.
std::string HostFacts::logHeader() {
    return "- OS: " + systemName() + " " + systemVersion() + "\n- Device: " + machine() +
           "\n- App: " + applicationIdentifier().value_or("(nil)") +
           "\n- Prelix10 Version: " + libraryVersion().value_or("(nil)") + "\n";
}

}  // namespace Prelix10
