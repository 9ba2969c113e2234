// What a caller of the file logger pays per line while the worker writes, with a small log directory and
// with one crowded by 20,000 other files (the worker lists the directory only at a rollover, and writes
// without holding the callers' lock).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "prelix10/core/OrvoLogger.hpp"

using namespace Prelix10;

namespace {

// state.range(0): other files in the log directory.
void BM_LogCall(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "prelix10-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::filesystem::path directory = pattern;
    const std::filesystem::path logs = directory / "logs";
    std::filesystem::create_directory(logs);
    for (std::int64_t i = 0; i < state.range(0); ++i) std::ofstream(logs / ("other-" + std::to_string(i)));
    {
        OrvoLogger logger(logs.string());
        const std::string message(120, 'm');
        for (auto _ : state) logger.log(message);
        logger.waitUntilWritten();
    }
    std::error_code error;
    std::filesystem::remove_all(directory, error);
}
BENCHMARK(BM_LogCall)->Arg(0)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
