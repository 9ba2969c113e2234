#pragma once

// What a forked child may do with a printer object it inherited: a printer open at the fork is its parent's,
// so the child's print fails at once with nothing sent, refused as "Invalid operation.", and its close
// reports at once and leaves the child's copy closed. Run in the child (runInChild); its exit status says
// what it found.

#include <chrono>
#include <future>
#include <string>

#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/ChildProcess.hpp"

namespace Prelix10::Testing {

// What the child found, as its exit status.
enum InheritedPrinterEnd : int {
    asItShould = 0,
    printDidNotReport = 10,
    printSucceeded = 11,
    printNotSaidNotSent = 12,
    printNotRefusedAsInvalid = 13,
    closeDidNotReport = 14,
    closeFailed = 15,
    stillOpenAfterClose = 16,
};

// In the child: prints job to the inherited printer, then closes it, each to report within a second of its
// call. openAtFork: the printer was open when the child was forked (and so is its parent's); a printer that
// was not need only fail its print as nothing sent and report its close.
inline int printAndCloseInherited(OrvoPrinter& printer, const std::string& job, bool openAtFork) {
    using namespace std::chrono_literals;
    auto printed = printer.print(job);
    if (printed.wait_for(1s) != std::future_status::ready) return printDidNotReport;
    try {
        printed.get();
        return printSucceeded;
    } catch (const Prelix10Error& error) {
        if (error.jobFate() != PrintJobFate::notSent) return printNotSaidNotSent;
        if (openAtFork &&
            (error.kind() != Prelix10ErrorKind::invalidOperation || error.message() != "Invalid operation."))
            return printNotRefusedAsInvalid;
    }
    auto closed = printer.close();
    if (closed.wait_for(1s) != std::future_status::ready) return closeDidNotReport;
    if (!openAtFork) return asItShould;
    try {
        closed.get();
    } catch (const Prelix10Error&) {
        return closeFailed;
    }
    return printer.isOpened() ? stillOpenAfterClose : asItShould;
}

// What the child's end says of the inherited printer, for a failure message.
inline std::string describeInheritedPrinterEnd(const ChildEnd& end) {
    std::string what;
    switch (end.exited ? end.status : -1) {
        case asItShould:
            what = "all as it should";
            break;
        case printDidNotReport:
            what = "its print did not report within 1 s";
            break;
        case printSucceeded:
            what = "its print succeeded";
            break;
        case printNotSaidNotSent:
            what = "its print's error did not say not sent";
            break;
        case printNotRefusedAsInvalid:
            what = "its print was not refused with \"Invalid operation.\"";
            break;
        case closeDidNotReport:
            what = "its close did not report within 1 s";
            break;
        case closeFailed:
            what = "its close failed";
            break;
        case stillOpenAfterClose:
            what = "its printer was still open after its close";
            break;
        default:
            what = "it did not end as it should";
            break;
    }
    return what + " (" + end.describe() + ")";
}

}  // namespace Prelix10::Testing
