#include "prelix10/model/ModelDetection.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <array>
#include <atomic>
#include <cstdlib>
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

// The detections reading the shared table now, and whether the process is exiting. The table lives while a
// library thread may read it: detection runs on worker threads, which may still run as the process exits.
// Its last reader, or the exit step once none reads it, frees it at exit, so that a leak check sees nothing
// of it (ICU's strings point past the start of their buffers, which a check can only call possibly lost).
// A detection that starts once the process is exiting reads a table of its own.
std::atomic<int> tableReaders{0};
std::atomic<bool> tableRetired{false};

std::unique_ptr<CompiledTable> compileTable() {
    auto table = std::make_unique<CompiledTable>();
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
    return table;
}

// Frees the shared table once, whoever comes last: the exit step or the last reader after it.
void freeRetiredTable() noexcept {
    delete compiledTable.exchange(nullptr, std::memory_order_acq_rel);
}

void retireTableAtExit() noexcept {
    tableRetired.store(true);
    if (tableReaders.load() == 0) freeRetiredTable();
}

const CompiledTable& compiled() {
    if (const auto* table = compiledTable.load(std::memory_order_acquire)) return *table;
    std::lock_guard guard(compileMutex);
    if (const auto* table = compiledTable.load(std::memory_order_acquire)) return *table;
    auto* table = compileTable().release();
    // The exit step comes with the table (made once in a process), as the exit steps of the library's
    // threads come with them; a process that cannot register it keeps the table.
    std::atexit(retireTableAtExit);
    compiledTable.store(table, std::memory_order_release);
    return *table;
}

// One detection's read of the model table: the shared one, or a table of its own once the process is
// exiting. The reader counts before it looks whether the table was retired, and the exit step retires it
// before it counts the readers (both sequentially consistent): either the reader sees it retired, or the
// exit step sees the reader, and then the last reader frees the table.
class TableRead {
  public:
    TableRead() {
        tableReaders.fetch_add(1);
        try {
            if (tableRetired.load()) {
                own_ = compileTable();
                table_ = own_.get();
            } else {
                table_ = &compiled();
            }
        } catch (...) {
            leave();
            throw;
        }
    }
    ~TableRead() { leave(); }
    TableRead(const TableRead&) = delete;
    TableRead& operator=(const TableRead&) = delete;

    const CompiledTable& table() const { return *table_; }

  private:
    static void leave() noexcept {
        if (tableReaders.fetch_sub(1) == 1 && tableRetired.load()) freeRetiredTable();
    }

    std::unique_ptr<CompiledTable> own_;
    const CompiledTable* table_ = nullptr;
};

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

// The child has only the thread that forked, which was reading no table: the parent's readers are not its.
void releaseCompileInChild() noexcept {
    tableReaders.store(0);
    releaseCompileAfterFork();
}

// Installed at load. A compile holds the discovery sockets' lock's holders back (a reply is read under a
// socket's lock), so it stands after them (ForkRank).
[[maybe_unused]] const bool kForkHandlers =
    (ForkHandlers::install(ForkRank::modelTables, waitForCompileBeforeFork, releaseCompileAfterFork,
                           releaseCompileInChild),
     true);

std::shared_ptr<ModelDetectionInformation> detect(const std::optional<std::string>& text, PatternKind kind) {
    auto result = ModelDetectionInformation::make(OrvoPrinterModel::unknown, false, false);
    if (!text) return result;
    const auto index = static_cast<std::size_t>(kind);
    const TableRead read;
    const auto& table = read.table();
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
