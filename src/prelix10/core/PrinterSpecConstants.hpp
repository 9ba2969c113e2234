#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "prelix10/core/OrvoPrinterModel.hpp"

namespace Prelix10 {

// What the compile call needs of a model's record: the name the command compiler knows it by.
struct CompilerModelSpec {
    std::optional<std::string> velmarCommandParserModelName;
};

// The process-wide table of compiler model names. The table starts with the library's own rows; the
// printer object's full model table may install its rows in their place with replaceCompilerModelTable.
// It is read without a lock: a table, once installed, never changes nor goes, so a thread forked away in
// the middle of a read holds nothing a child could wait for.
class PrinterSpecConstants {
  public:
    using Row = std::pair<OrvoPrinterModel, CompilerModelSpec>;

    // The rows in table order, valid for the life of the process.
    static const std::vector<Row>& compilerModelTable();
    // Installs rows in place of the current ones (which stay readable for whoever holds them).
    static void replaceCompilerModelTable(std::vector<Row> rows);

    // The first row whose model equals model, copied; none without a row.
    static std::optional<CompilerModelSpec> findCompilerModelSpec(OrvoPrinterModel model);
};

}  // namespace Prelix10
