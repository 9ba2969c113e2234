#pragma once

// A call's completion form as a future a test waits on (bounded), and what the virtual printer's record says
// of a job: how the tests of a print's outcome start a print and check it.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "virtualprinter/VirtualPrinterEngine.hpp"

namespace Prelix10::Testing {

// The error a call reports to its completion, or none, as a future. start makes the call, handing it the
// completion it is given; a completion that reports more than an error (a spool print's job id) is passed
// as its own lambda, which calls the one given.
template <typename Start>
std::future<std::optional<Prelix10Error>> completionError(Start&& start) {
    auto done = std::make_shared<std::promise<std::optional<Prelix10Error>>>();
    auto future = done->get_future();
    start([done](std::optional<Prelix10Error> error) { done->set_value(std::move(error)); });
    return future;
}

// A print of job's bytes: its error, or none when it printed.
inline std::future<std::optional<Prelix10Error>> printAsync(OrvoPrinter& printer, const std::string& job) {
    return completionError(
        [&](auto completion) { printer.print(ByteBlock(job.begin(), job.end()), std::move(completion)); });
}

// Whether the printer printed exactly one job holding text.
inline bool printedOnce(VirtualPrinterEngine& engine, const std::string& text) {
    std::size_t count = 0;
    for (const auto& printed : engine.printedJobs())
        if (std::string(printed.begin(), printed.end()).find(text) != std::string::npos) ++count;
    return count == 1;
}

// A print's outcome tells the truth: reported printed only when the printer printed its job (the one holding
// text) exactly once (else the failure says falselyPrinted), and failed with a fate.
inline void expectTrueOutcome(VirtualPrinterEngine& engine, const std::optional<Prelix10Error>& outcome,
                              const std::string& text, const std::string& falselyPrinted) {
    if (!outcome) {
        EXPECT_TRUE(printedOnce(engine, text)) << falselyPrinted;
    } else {
        EXPECT_NE(outcome->jobFate(), PrintJobFate::none) << outcome->description();
    }
}

}  // namespace Prelix10::Testing
