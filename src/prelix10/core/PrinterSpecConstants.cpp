#include "prelix10/core/PrinterSpecConstants.hpp"

#include <atomic>

namespace Prelix10 {

namespace {

using Row = PrinterSpecConstants::Row;

// A table keeps the one it replaced: tables are never destroyed (worker threads may read one while another is
// installed, or while the process exits), and each stays reachable.
struct Table {
    std::vector<Row> rows;
    const Table* replaced = nullptr;
};

// The table in use; none until first read or replaced.
std::atomic<const Table*> installed{nullptr};

const Table* libraryTable() {
    using M = OrvoPrinterModel;
    return new Table{{
        {M::harlo599KZ_XW, {"Harlo599KZ_XW"}},
        {M::harlo599KZ, {"Harlo599KZ"}},
        {M::harlo219KK, {"Harlo219KK"}},
        {M::harlo399KK, {"Harlo399KK"}},
        {M::harlo499KK, {"Harlo499KK"}},
        {M::harlo599ROP, {"Harlo599ROP"}},
        {M::harlo599KKKY, {"Harlo599KKKY"}},
        {M::harlo599KKKROP, {"Harlo599KKKROP"}},
        {M::harlo599KKKJK, {"Harlo599KKKJK"}},
        {M::harlo599KKKH, {"Harlo599KKKH"}},
        {M::Rovan, {"Rovan"}},
        {M::Telva_7, {"Telva_7"}},
        {M::Telva_6, {"Telva_6"}},
        {M::Ginor_7, {"Ginor_7"}},
        {M::Ginor_6, {"Ginor_6"}},
        {M::wexal_X759k, {"Wexal_X759k"}},
        {M::wexal_X769k, {"Wexal_X769k"}},
        {M::wexal_D699k, {"Wexal_D699k"}},
        {M::wexal_D899k, {"Wexal_D899k"}},
        {M::wexal_R799, {"Wexal_R799"}},
        {M::wexal_R699, {"Wexal_R699"}},
        {M::kelto59KK, {"Kelto59KK"}},
        {M::dalix399, {"Dalix399"}},
        {M::Fenur_Qel, {"Fenur_Qel"}},
        {M::zunel59, {"Zunel59"}},
        {M::kelto59, {"Kelto59"}},
        {M::harlo986, {"Harlo986"}},
        {M::vorne199, {"Vorne199"}},
    }};
}

}  // namespace

const std::vector<PrinterSpecConstants::Row>& PrinterSpecConstants::compilerModelTable() {
    const Table* current = installed.load(std::memory_order_acquire);
    if (current) return current->rows;
    // Built outside any lock: of two first readers, the one that installs second drops its copy.
    const Table* built = libraryTable();
    if (installed.compare_exchange_strong(current, built, std::memory_order_acq_rel)) return built->rows;
    delete built;
    return current->rows;
}

void PrinterSpecConstants::replaceCompilerModelTable(std::vector<Row> rows) {
    auto* table = new Table{std::move(rows)};
    const Table* current = installed.load(std::memory_order_acquire);
    do {
        table->replaced = current;
    } while (!installed.compare_exchange_weak(current, table, std::memory_order_acq_rel));
}

std::optional<CompilerModelSpec> PrinterSpecConstants::findCompilerModelSpec(OrvoPrinterModel model) {
    for (const auto& row : compilerModelTable())
        if (row.first == model) return row.second;
    return std::nullopt;
}

}  // namespace Prelix10
