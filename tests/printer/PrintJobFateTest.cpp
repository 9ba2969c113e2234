// The job's fate a print's error tells, end to end: the printer object over loopback TCP against the
// virtual printer, which fails the job before it, while it prints, or after it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "prelix10/builder/VelmarCommandBuilder.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/PrintOutcome.hpp"
#include "support/Receipt.hpp"
#include "support/VirtualLanPrinterTest.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace Prelix10::VelmarCommand;
using namespace std::chrono_literals;

namespace {

enum class Print { command, raw, spool };

class PrintJobFateTest : public VirtualLanPrinterTest {
  protected:
    void SetUp() override {
        VirtualLanPrinterTest::SetUp();
        makePrinter();
    }
    // The print's error, or none when it succeeded.
    std::optional<Prelix10Error> print(Print kind, const std::string& document) {
        auto future = completionError([&](auto done) {
            switch (kind) {
                case Print::command:
                    printer->print(document, std::move(done));
                    break;
                case Print::raw:
                    printer->print(ByteBlock(document.begin(), document.end()), std::move(done));
                    break;
                case Print::spool:
                    printer->print(document, OrvoSpoolJobSettings(false, 60, ""),
                                   [done](std::int64_t, std::optional<Prelix10Error> error) { done(error); });
                    break;
            }
        });
        // Every print ends within its budget (at most 3 s here) and a little more.
        if (future.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "the print never completed";
            return std::nullopt;
        }
        return future.get();
    }
    // Waits (bounded) until the printer holds the job's end-of-job marker: the whole job has gone.
    bool waitForTheWholeJob() {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (engine->etbMarkerCount() == 0) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

}  // namespace

TEST_F(PrintJobFateTest, EveryPrintErrorTellsWhetherTheJobMayBeOnPaper) {
    using Self = PrintJobFateTest;
    struct Case {
        const char* name;
        bool open;
        // After the open, before the print.
        std::function<void(Self&)> arrange;
        // Once the printer holds the whole job (the print is running): the printer's own doing meanwhile.
        std::function<void(Self&)> whilePrinting;
        Print kind;
        std::string document;
        const char* message;
        PrintJobFate fate;
        // The job reached the printer: its text is in what the printer took as print data.
        bool reached;
    };
    const std::string text = "Corner Cafe\n";
    const Case cases[] = {
        {"not opened", false, nullptr, nullptr, Print::command, receipt(text), "Not opened.",
         PrintJobFate::notSent, false},
        {"paper empty before the job", true,
         [](Self& t) { t.engine->update([](PrinterState& s) { s.paperEmpty = true; }); }, nullptr,
         Print::command, receipt(text), "Device has error.", PrintJobFate::notSent, false},
        {"template that cannot be filled", true,
         [](Self& t) { t.printer->setPrintTemplate(receipt("${price%q}\n")); }, nullptr, Print::command,
         R"({"price":1})", "Number format specifier is out of specification.", PrintJobFate::notSent, false},
        {"no command document", true, nullptr, nullptr, Print::command, "{ not a document",
         "JSON format error.", PrintJobFate::notSent, false},
        // The printer never ends the job, so the budget runs out whatever the pace; it is long enough for
        // the begin check on a loaded machine, which would otherwise end the print before the job is sent.
        {"the job never counted: print timed out", true,
         [](Self& t) {
             t.engine->configure([](VirtualPrinterConfig& c) { c.countsEtb = false; });
             t.printer->setPrintTimeout(3000);
         },
         nullptr, Print::raw, text, "Print timed out.", PrintJobFate::mayBeOnPaper, true},
        {"cover opened while the job prints", true,
         [](Self& t) { t.engine->configure([](VirtualPrinterConfig& c) { c.printDelay = 60000ms; }); },
         [](Self& t) { t.engine->update([](PrinterState& s) { s.coverOpen = true; }); }, Print::raw, text,
         "Device has error.", PrintJobFate::mayBeOnPaper, true},
        {"printer killed after the whole job", true,
         [](Self& t) { t.engine->configure([](VirtualPrinterConfig& c) { c.printDelay = 60000ms; }); },
         [](Self& t) {
             t.server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.refuse = true; }));
             t.server->setFaults(PrinterChannel::status, makeFaults([](auto& f) { f.refuse = true; }));
             t.server->dropConnections();
         },
         Print::raw, text, "Connection lost while waiting for the print to finish.",
         PrintJobFate::mayBeOnPaper, true},
        {"spooler refuses the job", true, [](Self& t) { t.spooler->setSpoolerEnabled(false); }, nullptr,
         Print::spool, receipt(text), "Spooler is disabled.", PrintJobFate::notSent, false},
        {"spooler takes the job and never answers", true,
         [](Self& t) {
             t.spooler->setSilent(true);
             t.printer->setPrintTimeout(3000);
         },
         nullptr, Print::spool, receipt(text), "Request timed out.", PrintJobFate::mayBeOnPaper, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.open) printer->open().get();
        if (c.arrange) c.arrange(*this);
        std::optional<Prelix10Error> error;
        if (c.whilePrinting) {
            auto printing = std::async(std::launch::async, [&] { return print(c.kind, c.document); });
            ASSERT_TRUE(waitForTheWholeJob());
            c.whilePrinting(*this);
            error = printing.get();
        } else {
            error = print(c.kind, c.document);
        }
        ASSERT_TRUE(error) << "the print succeeded";
        EXPECT_EQ(error->message(), c.message) << error->description();
        EXPECT_EQ(static_cast<int>(error->jobFate()), static_cast<int>(c.fate)) << error->description();
        const Bytes printed = engine->printedData();
        const bool reached =
            std::search(printed.begin(), printed.end(), text.begin(), text.end() - 1) != printed.end();
        if (c.kind != Print::spool) {
            EXPECT_EQ(reached, c.reached);
        }
    }
}

// Only a print's error has a fate: the same printer's other operations fail as before.
TEST_F(PrintJobFateTest, OtherOperationsErrorsHaveNoFate) {
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { printer->getStatus().get(); }, [&] { printer->write(ByteBlock{0x41}, 1000).get(); }}) {
        try {
            operation();
            ADD_FAILURE() << "a closed printer did the operation";
        } catch (const Prelix10Error& error) {
            EXPECT_EQ(error.message(), "Not opened.");
            EXPECT_EQ(error.jobFate(), PrintJobFate::none);
        }
    }
}
