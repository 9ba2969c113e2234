#include "prelix10/model/ModelDetection.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/model/PrinterSpec.hpp"
#include "prelix10/protocol/DiscoveryParser.hpp"
#include "prelix10/transport/BluetoothLEPortSettings.hpp"

namespace Prelix10 {

namespace {

// Which of a model's name patterns a detection reads.
enum class PatternKind { firmwareName, deviceModel, exModelName, accessoryModelNumber, peripheralName };
constexpr std::size_t kPatternKinds = 5;

std::optional<ModelNamePattern> patternOf(const PrinterSpec& spec, PatternKind kind) {
    switch (kind) {
        case PatternKind::firmwareName:
            return spec.firmwareNamePattern;
        case PatternKind::deviceModel:
            return spec.deviceModelPattern;
        case PatternKind::exModelName:
            return spec.exModelNamePattern;
        case PatternKind::accessoryModelNumber:
            return spec.accessoryModelNumberPattern;
        case PatternKind::peripheralName:
            return spec.peripheralNamePattern;
    }
    return std::nullopt;
}

// None for an empty pattern or one ICU does not take: such a pattern finds nothing.
std::unique_ptr<const icu::RegexPattern> compile(const std::string& pattern) {
    if (pattern.empty()) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, status));
    if (U_FAILURE(status)) return nullptr;
    return compiled;
}

bool search(const icu::RegexPattern* compiled, const icu::UnicodeString& input) {
    if (!compiled) return false;
    UErrorCode status = U_ZERO_ERROR;
    // A compiled pattern is only read: threads make matchers of it at once.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

struct CompiledPair {
    std::unique_ptr<const icu::RegexPattern> strict;
    std::unique_ptr<const icu::RegexPattern> fallback;
};

struct CompiledRow {
    OrvoPrinterModel model;
    std::array<std::optional<CompiledPair>, kPatternKinds> pairs;
};

// Every pattern of the model table, compiled once and then only read, with no lock.
using CompiledTable = std::vector<CompiledRow>;

std::atomic<const CompiledTable*> compiledTable{nullptr};
// Held across the one compile, and by fork(): a child never starts from a compile (and ICU's own set-up under
// it) that a thread of the parent was in the middle of. The model table is built under it (its build lock is
// taken after it).
constinit std::mutex compileMutex;

const CompiledTable& compiled() {
    if (const auto* table = compiledTable.load(std::memory_order_acquire)) return *table;
    std::lock_guard guard(compileMutex);
    if (const auto* table = compiledTable.load(std::memory_order_acquire)) return *table;
    // Never destroyed: detection runs on worker threads, which may still run at exit.
    auto* table = new CompiledTable();
    for (const auto& [model, spec] : PrinterSpecTable::specTable()) {
        CompiledRow row{model, {}};
        for (std::size_t kind = 0; kind < kPatternKinds; ++kind) {
            const auto pair = patternOf(spec, static_cast<PatternKind>(kind));
            if (!pair) continue;
            row.pairs[kind] =
                CompiledPair{compile(pair->strict), pair->fallback ? compile(*pair->fallback) : nullptr};
        }
        table->push_back(std::move(row));
    }
    compiledTable.store(table, std::memory_order_release);
    return *table;
}

// Takes the locks a compile or a build of the model table holds, allocating nothing: a table not built yet is
// built by the first detection after the fork, in the parent or the child.
void waitForCompileBeforeFork() noexcept {
    compileMutex.lock();
    PrinterSpecTable::holdBuildForFork();
}

void releaseCompileAfterFork() noexcept {
    PrinterSpecTable::releaseBuildAfterFork();
    compileMutex.unlock();
}

// Installed at load. A compile holds the discovery sockets' lock's holders back (a reply is read under a
// socket's lock), so it stands after them (ForkRank).
[[maybe_unused]] const bool kForkHandlers =
    (ForkHandlers::install(ForkRank::modelTables, waitForCompileBeforeFork, releaseCompileAfterFork,
                           releaseCompileAfterFork),
     true);

std::shared_ptr<ModelDetectionInformation> detect(const std::optional<std::string>& text, PatternKind kind) {
    auto result = ModelDetectionInformation::make(OrvoPrinterModel::unknown, false, false);
    if (!text) return result;
    const auto index = static_cast<std::size_t>(kind);
    const auto& table = compiled();
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(*text);
    for (const auto& row : table) {
        const auto& pair = row.pairs[index];
        if (pair && search(pair->strict.get(), input))
            return ModelDetectionInformation::make(row.model, false, false);
    }
    for (const auto& row : table) {
        const auto& pair = row.pairs[index];
        if (pair && search(pair->fallback.get(), input))
            return ModelDetectionInformation::make(row.model, false, true);
    }
    return result;
}

}  // namespace

bool ModelDetection::searchPattern(const std::string& pattern, const std::string& text) {
    const auto compiledPattern = compile(pattern);
    return search(compiledPattern.get(), icu::UnicodeString::fromUTF8(text));
}

std::shared_ptr<ModelDetectionInformation> ModelDetection::detectModelFromFirmwareName(
    const std::string& firmwareName) {
    return detect(firmwareName, PatternKind::firmwareName);
}

std::shared_ptr<ModelDetectionInformation> ModelDetection::detectModelFromDeviceModel(
    const OrvoNICInformation& record) {
    return detect(record.deviceModel, PatternKind::deviceModel);
}

std::shared_ptr<ModelDetectionInformation> ModelDetection::detectModelFromExModelName(
    const OrvoNICInformation& record) {
    return detect(record.nameDetail, PatternKind::exModelName);
}

std::shared_ptr<ModelDetectionInformation> ModelDetection::detectModelFromAccessoryModelNumber(
    const std::string& number) {
    return detect(number, PatternKind::accessoryModelNumber);
}

std::shared_ptr<ModelDetectionInformation> ModelDetection::detectModelFromPeripheralName(
    const std::string& name) {
    return detect(name, PatternKind::peripheralName);
}

void ModelDetection::installBluetoothLEModelDetector() {
    static std::once_flag once;
    std::call_once(once, [] {
        BluetoothLEPortSettings::setModelDetector(
            [](const std::string& modelName) { return detectModelFromPeripheralName(modelName)->model(); });
    });
}

}  // namespace Prelix10
