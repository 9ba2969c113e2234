#pragma once

// The next job after one whose end-of-job marker was written but never seen counted, on a printer whose
// counter clear keeps the jobs it has taken but not printed: what the tests of each status mode and each link
// run alike.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <future>

#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/Eventually.hpp"
#include "support/PrintOutcome.hpp"
#include "virtualprinter/VirtualPrinterEngine.hpp"

namespace Prelix10::Testing {

// Print A times out while the printer holds it; B follows, and A is counted once B's marker has reached the
// printer (or, should B wait for A's count as it must, after a while). B is reported printed only once the
// printer printed it. The engine keeps the jobs its counter clear finds taken. With reconnect, the printer
// object is closed and opened again between A and B: the printer keeps A whatever became of the connection
// that carried it, and B goes on a new connection.
enum class BetweenJobs { sameConnection, reconnect };

inline void printAfterAJobNeverSeenCounted(OrvoPrinter& printer, VirtualPrinterEngine& engine,
                                           BetweenJobs between = BetweenJobs::sameConnection) {
    using namespace std::chrono_literals;
    engine.setPrintingHeld(true);
    printer.setPrintTimeout(2000);
    auto first = printAsync(printer, "Ticket A\n");
    ASSERT_EQ(first.wait_for(40s), std::future_status::ready) << "print A never completed";
    const auto a = first.get();
    ASSERT_TRUE(a) << "print A reported printed before the printer counted it";
    EXPECT_EQ(a->jobFate(), PrintJobFate::mayBeOnPaper) << a->description();
    if (between == BetweenJobs::reconnect) {
        printer.close().get();
        printer.open().get();
    }

    printer.setPrintTimeout(6000);
    engine.setPrintDelay(1500ms);  // B, once taken, is printed some time after A
    const std::size_t markers = engine.etbMarkerCount();
    auto second = printAsync(printer, "Ticket B\n");
    eventually([&] { return engine.etbMarkerCount() > markers; }, 3s);
    engine.setPrintingHeld(false);
    ASSERT_EQ(second.wait_for(40s), std::future_status::ready) << "print B never completed";
    expectTrueOutcome(engine, second.get(), "Ticket B", "print B reported printed on print A's count");
}

// Print A takes 10 s to print and is told "may be on paper" at its 2 s timeout; the printer object is closed
// and opened again (as a service does after such an outcome) and B follows at once. The printer, still
// printing A, shows itself ready all the while and counts A once it is done, after B's counter clear had
// B not waited for it; B takes 4 s to print. B is reported printed only once the printer printed it.
inline void printAfterALongJobAcrossAReconnect(OrvoPrinter& printer, VirtualPrinterEngine& engine) {
    using namespace std::chrono_literals;
    engine.setPrintDelay(10000ms);
    printer.setPrintTimeout(2000);
    auto first = printAsync(printer, "Ticket A\n");
    ASSERT_EQ(first.wait_for(40s), std::future_status::ready) << "print A never completed";
    const auto a = first.get();
    ASSERT_TRUE(a) << "print A reported printed before the printer counted it";
    EXPECT_EQ(a->jobFate(), PrintJobFate::mayBeOnPaper) << a->description();
    printer.close().get();
    printer.open().get();

    engine.setPrintDelay(4000ms);
    printer.setPrintTimeout(20000);
    auto second = printAsync(printer, "Ticket B\n");
    ASSERT_EQ(second.wait_for(60s), std::future_status::ready) << "print B never completed";
    const auto b = second.get();
    expectTrueOutcome(engine, b, "Ticket B", "print B reported printed on print A's count");
    EXPECT_FALSE(b) << "print B, given the time, failed: " << b->description();
}

}  // namespace Prelix10::Testing
