#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "prelix10/builder/VelmarCommandBuilder.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "support/ErrorOf.hpp"
#include "support/Eventually.hpp"
#include "support/Hex.hpp"
#include "support/PrintOutcome.hpp"
#include "support/VirtualLanPrinterTest.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace Prelix10::VelmarCommand;
using namespace std::chrono_literals;

namespace {

std::size_t threadCount() {
    std::size_t n = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (auto* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++n;
        ::closedir(dir);
    }
    return n;
}

std::string receiptDocument() {
    VelmarCommandBuilder root;
    PrinterBuilder printer;
    printer.styleAlignment(Printer::Alignment::Center)
        .actionPrintText("Corner Cafe\n")
        .actionCut(Printer::CutType::Partial);
    DocumentBuilder document;
    document.addPrinter(printer);
    root.addDocument(document);
    return root.getCommands();
}

class OrvoPrinterTest : public VirtualLanPrinterTest {
  protected:
    void SetUp() override { startPrinter({}, {}, /*withSpooler=*/false); }
    // A printer object of the test's own (several may be made), not opened, with 5 s to open.
    std::shared_ptr<OrvoPrinter> makePrinter() {
        VirtualLanPrinterTest::makePrinter();
        return std::exchange(printer, nullptr);
    }
};

}  // namespace

TEST_F(OrvoPrinterTest, EveryOperationButOpenAndCloseNeedsAnOpenPrinter) {
    auto printer = makePrinter();
    const std::vector<std::function<void()>> operations = {
        [&] { printer->print(receiptDocument()).get(); },
        [&] { printer->print(ByteBlock{0x41}).get(); },
        [&] { printer->write(ByteBlock{0x41}, 1000).get(); },
        [&] { printer->read(10).get(); },
        [&] { printer->getStatus().get(); },
    };
    for (const auto& operation : operations) {
        auto error = errorOf(operation);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::invalidOperation);
        EXPECT_EQ(error->message(), "Not opened.");
        EXPECT_EQ(error->errorCode(), Prelix10ErrorCode::none);
    }
    printer->close().get();  // closing a closed printer only completes
    EXPECT_EQ(engine->captureSize(PrinterChannel::data), 0u);
}

TEST_F(OrvoPrinterTest, OnePrintRequestEndToEndInBothForms) {
    auto printer = makePrinter();
    // Completion form.
    auto opened = completionError([&](auto done) { printer->open(std::move(done)); });
    ASSERT_EQ(opened.wait_for(20s), std::future_status::ready) << "the open never completed";
    const auto openError = opened.get();
    ASSERT_FALSE(openError) << openError->description();
    EXPECT_TRUE(printer->isOpened());
    EXPECT_EQ(printer->informationRecord()->model, OrvoPrinterModel::Ginor_6);
    EXPECT_EQ(printer->informationRecord()->emulation, OrvoPrinterEmulation::kestrin);
    EXPECT_FALSE(printer->informationRecord()->modelDetectionInformation->isEstimated());

    auto printed = completionError([&](auto done) { printer->print(receiptDocument(), std::move(done)); });
    ASSERT_EQ(printed.wait_for(20s), std::future_status::ready) << "the print never completed";
    const auto printError = printed.get();
    ASSERT_FALSE(printError) << printError->description();
    const std::string received = hex(engine->printedData());
    EXPECT_NE(received.find(hex(ByteBlock{'C', 'o', 'r', 'n', 'e', 'r', ' ', 'C', 'a', 'f', 'e'})),
              std::string::npos)
        << received;
    EXPECT_GE(engine->etbMarkerCount(), 1u);

    std::promise<std::shared_ptr<const OrvoPrinterStatus>> statusPromise;
    printer->getStatus([&](std::shared_ptr<const OrvoPrinterStatus> status, std::optional<Prelix10Error>) {
        statusPromise.set_value(status);
    });
    auto status = statusPromise.get_future().get();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->hasError());

    // Awaitable form.
    engine->update([](PrinterState& s) { s.paperNearEmpty = true; });
    printer->print(receiptDocument()).get();
    EXPECT_TRUE(printer->getStatus().get()->paperNearEmpty());
    auto again = errorOf([&] { printer->open().get(); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message(), "Already Opened.");
    printer->close().get();
    EXPECT_FALSE(printer->isOpened());
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 0u);
}

TEST_F(OrvoPrinterTest, TheSameDeviceOpensOnceInTheProcess) {
    auto first = makePrinter();
    first->open().get();
    auto second = makePrinter();
    auto error = errorOf([&] { second->open().get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::inUse);
    EXPECT_EQ(error->message(), "The device is in use by another object of this process.");
    first->close().get();
    second->open().get();
    second->close().get();
}

// A service that makes a printer object per round (open, a ticket, close, let the object go) opens the next
// round's object at once, while the last object's close still waits behind its ticket: the open waits for
// that close within its own timeout, as for any close under way, and both tickets print. (40 of 60 such
// opens failed "The device is in use by another object of this process." after a few milliseconds.)
TEST_F(OrvoPrinterTest, AnOpenRightAfterTheLastObjectWentWaitsForItsClose) {
    auto printer = makePrinter();
    printer->open().get();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto printed =
            completionError([&](auto done) { printer->print(receiptDocument(), std::move(done)); });
        printer->close([] {});
        printer = makePrinter();
        const auto error = errorOf([&] { printer->open().get(); });
        ASSERT_FALSE(error) << error->description();
        ASSERT_EQ(printed.wait_for(20s), std::future_status::ready) << "the ticket never completed";
        const auto printError = printed.get();
        EXPECT_FALSE(printError) << printError->description();
        EXPECT_EQ(engine->jobsPrinted(), static_cast<std::size_t>(round) + 1);
    }
    printer->close().get();
}

// Discovery makes a printer object for every reply: an object nobody opened must cost no thread.
TEST_F(OrvoPrinterTest, PrinterObjectsNobodyOpenedCostNoThread) {
    (void)makePrinter();  // the first object installs the process's lookups
    const std::size_t before = threadCount();
    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    for (int i = 0; i < 200; ++i) printers.push_back(makePrinter());
    // No more: a pool worker left idle by earlier work may end meanwhile.
    EXPECT_LE(threadCount(), before);
    printers.clear();
    EXPECT_LE(threadCount(), before);
}

TEST_F(OrvoPrinterTest, CloseReleasesEverythingAndLeavesNoThread) {
    // Let the pool threads of earlier work wind down first, then count.
    {
        auto warm = makePrinter();
        warm->open().get();
        warm->close().get();
    }
    std::this_thread::sleep_for(6s);
    const std::size_t before = threadCount();
    {
        auto printer = makePrinter();
        printer->open().get();
        printer->print(receiptDocument()).get();
        printer->close().get();
        EXPECT_EQ(OrvoDeviceManager::registeredCount(), 0u);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (threadCount() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_LE(threadCount(), before);
}

TEST_F(OrvoPrinterTest, ErrorsWhenThePrinterIsAbsentRefusesOrTimesOut) {
    // Absent: nobody answers the lookup.
    responder->setSilent(true);
    auto printer = makePrinter();
    printer->setOpenTimeout(800);
    auto absent = errorOf([&] { printer->open().get(); });
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->kind(), Prelix10ErrorKind::notFound) << absent->description();
    EXPECT_EQ(absent->message(), "Device not found.");
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 0u);

    // Refuses: the printer answers the lookup but takes no connection.
    responder->setSilent(false);
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.refuse = true; }));
    printer->setOpenTimeout(2000);
    auto refused = errorOf([&] { printer->open().get(); });
    ASSERT_TRUE(refused);
    // A printer whose port refuses every connection is taken as held by another host.
    EXPECT_EQ(refused->kind(), Prelix10ErrorKind::inUse) << refused->description();
    EXPECT_EQ(refused->message(), "The device is in use by another host.");
    EXPECT_FALSE(printer->isOpened());
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 0u);

    // Times out: the printer never reports the job as printed.
    server->setFaults(PrinterChannel::data, ConnectionFaults{});
    printer->setOpenTimeout(5000);
    printer->open().get();
    engine->configure([](VirtualPrinterConfig& c) { c.countsEtb = false; });
    printer->setPrintTimeout(700);
    auto timedOut = errorOf([&] { printer->print(receiptDocument()).get(); });
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->kind(), Prelix10ErrorKind::unprintable);
    EXPECT_EQ(timedOut->message(), "Print timed out.");
    EXPECT_EQ(timedOut->errorCode(), Prelix10ErrorCode::printingTimeout);
    EXPECT_TRUE(printer->isOpened());  // a failed print leaves the connection open
    printer->close().get();
}

// A dropped printer's close runs behind its queue: the device is given back once it has run, and another
// object opens it then.
TEST_F(OrvoPrinterTest, DestroyingAnOpenPrinterReleasesTheDevice) {
    const auto registeredBefore = OrvoDeviceManager::registeredCount();
    {
        auto printer = makePrinter();
        printer->open().get();
        ASSERT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore + 1);
    }
    ASSERT_TRUE(eventually([&] { return OrvoDeviceManager::registeredCount() == registeredBefore; }, 10000ms))
        << "the dropped printer never gave its device back";
    auto next = makePrinter();
    next->open().get();
    next->close().get();
}

TEST_F(OrvoPrinterTest, APrinterFoundByDiscoveryOpensWithoutDetection) {
    auto manager = std::make_shared<LANOrvoDeviceDiscoveryManager>();
    auto found = manager->findDevice({"00:11:62:aa:bb:cc"}, 3000);
    // The lookup ends on the first reply; its second request may still be on its way to the responder.
    ASSERT_TRUE(eventually([&] { return responder->requestCount() >= 2; }))
        << "the lookup's second request never reached the responder";
    const auto requestsBefore = responder->requestCount();
    found->open().get();
    EXPECT_EQ(found->informationRecord()->model, OrvoPrinterModel::Ginor_6);
    // Only the lookup of the MAC address asked the network; no detection round followed it.
    EXPECT_LE(responder->requestCount() - requestsBefore, 2u);
    found->print(ByteBlock{'h', 'i', '\n'}).get();
    EXPECT_NE(hex(engine->printedData()).find("68690A"), std::string::npos);
    found->close().get();
}

TEST_F(OrvoPrinterTest, ModelsThatMayNotBeOpenedAreRefusedAndReleased) {
    struct Case {
        const char* deviceModel;
        const char* why;
    };
    const Case cases[] = {
        {"Zunel59 (ORV_T-001)", "the model's record forbids opening"},
        {"Unheard Of (XYZ-001)", "no model is detected"},
    };
    for (const auto& c : cases) {
        DiscoveryIdentity id;
        id.deviceModel = c.deviceModel;
        responder.reset();
        responder = std::make_unique<VirtualPrinterDiscovery>(std::vector<DiscoveryIdentity>{id});
        lan.reset();
        lan = std::make_unique<LoopbackLan>(server->dataPort(), server->statusPort(), responder->port());
        auto printer = makePrinter();
        auto error = errorOf([&] { printer->open().get(); });
        ASSERT_TRUE(error) << c.why;
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::unsupportedModel) << c.why;
        EXPECT_EQ(error->message(), "Not supported model.") << c.why;
        EXPECT_FALSE(printer->isOpened());
        EXPECT_EQ(OrvoDeviceManager::registeredCount(), 0u) << c.why;
    }
}

TEST_F(OrvoPrinterTest, CompileErrorsEndThePrintAndKeepThePrinterOpen) {
    auto printer = makePrinter();
    printer->open().get();
    const auto before = engine->captureSize(PrinterChannel::data);
    auto error = errorOf([&] { printer->print(std::string("{ not a document")).get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode(), Prelix10ErrorCode::jsonFormatError) << error->description();
    EXPECT_EQ(engine->captureSize(PrinterChannel::data), before);
    EXPECT_TRUE(printer->isOpened());
    // A changed timeout applies to the operations that start after it.
    printer->setPrintTimeout(5000);
    printer->print(receiptDocument()).get();
    printer->close().get();
}

// A text that is no command document would compile to nothing; both print calls refuse it as an
// argument error and send nothing.
TEST_F(OrvoPrinterTest, TextsThatAreNoCommandDocumentAreRefusedBeforeSending) {
    auto printer = makePrinter();
    printer->open().get();
    const auto before = engine->captureSize(PrinterChannel::data);
    for (const std::string text : {"{}", R"({"a":1})", "[]", R"("text")", "", R"({"title":"VelmarCommand"})",
                                   R"({"title":"Other","version":"1.0","contents":[]})",
                                   R"({"title":"VelmarCommand","contents":[],"title":"Other"})"}) {
        SCOPED_TRACE(text);
        const auto printed = errorOf([&] { printer->print(text).get(); });
        ASSERT_TRUE(printed);
        EXPECT_EQ(printed->kind(), Prelix10ErrorKind::argument);
        EXPECT_EQ(printed->errorCode(), Prelix10ErrorCode::jsonFormatError) << printed->description();
        const auto spooled = errorOf([&] { printer->print(text, OrvoSpoolJobSettings(false, 0, "")).get(); });
        ASSERT_TRUE(spooled);
        EXPECT_EQ(spooled->kind(), Prelix10ErrorKind::argument);
        EXPECT_EQ(spooled->errorCode(), Prelix10ErrorCode::jsonFormatError) << spooled->description();
    }
    EXPECT_EQ(engine->captureSize(PrinterChannel::data), before);
    printer->close().get();
}

TEST_F(OrvoPrinterTest, APrinterThatNeverAnswersTimesTheStatusOut) {
    server->setFaults(PrinterChannel::data, makeFaults([](auto& f) { f.silent = true; }));
    server->setFaults(PrinterChannel::status, makeFaults([](auto& f) { f.silent = true; }));
    auto printer = makePrinter();
    printer->open().get();
    printer->setGetStatusTimeout(600);
    const auto start = std::chrono::steady_clock::now();
    auto error = errorOf([&] { printer->getStatus().get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication) << error->description();
    EXPECT_EQ(error->message(), "Request timed out.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // Its reply, should it come, would be taken for the next request's: the connection ends with the read.
    EXPECT_FALSE(printer->isOpened());
    printer->close().get();
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 0u);
}

namespace {

class CountingSink : public LogSink {
  public:
    void initialize(const std::string&) override {}
    void setHeader(const std::string&) override {}
    void log(const std::string& line) override {
        std::lock_guard guard(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> linesContaining(const std::string& text) {
        std::lock_guard guard(mutex);
        std::vector<std::string> out;
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(OrvoPrinterTest, LargeBlocksCostTheCallerNothingAndAreLoggedBounded) {
    auto& logger = Prelix10Logger::shared();
    auto previousSink = OrvoLoggerWrapper::sink();
    auto sink = std::make_shared<CountingSink>();
    OrvoLoggerWrapper::setSink(sink);
    auto printer = makePrinter();
    const ByteBlock block(6 * 1024 * 1024, 0x41);

    // Logging off: the public calls describe nothing and log nothing; the queued bodies report "Not opened.".
    logger.stop();
    const auto describedBefore = Util::describedByteBlocks();
    auto rawPrinted = printer->print(block);
    auto written = printer->write(block, 1000);
    EXPECT_EQ(Util::describedByteBlocks(), describedBefore);
    EXPECT_EQ(errorOf([&] { rawPrinted.get(); })->message(), "Not opened.");
    EXPECT_EQ(errorOf([&] { written.get(); })->message(), "Not opened.");
    EXPECT_TRUE(sink->linesContaining("Impl(").empty());

    // Logging on: each call logs one line with the block's length and its first bytes only.
    logger.start();
    printer->print(block, [](std::optional<Prelix10Error>) {});
    printer->write(block, 1000, [](std::optional<Prelix10Error>) {});
    printer->close().get();
    logger.stop();
    OrvoLoggerWrapper::setSink(previousSink);
    for (const char* site : {"printImpl(raw:completion:) ", "writeImpl(data:timeout:completion:) "}) {
        const auto lines = sink->linesContaining(site);
        ASSERT_EQ(lines.size(), 2u) << site;  // the call's parameters, then the state error
        EXPECT_LT(lines[0].size(), 400u) << site;
        EXPECT_NE(lines[0].find("Parameter - [41, 41, "), std::string::npos) << lines[0].substr(0, 400);
        EXPECT_NE(lines[0].find("...] (6291456 bytes)"), std::string::npos) << lines[0].substr(0, 400);
    }
}

// A print's document reaches the log by its size only: no customer name, no card number, one short line.
TEST_F(OrvoPrinterTest, ADocumentIsLoggedByItsSize) {
    auto& logger = Prelix10Logger::shared();
    auto previousSink = OrvoLoggerWrapper::sink();
    auto sink = std::make_shared<CountingSink>();
    OrvoLoggerWrapper::setSink(sink);
    auto printer = makePrinter();
    std::string document = "{\n  \"Printer\": [{\"Text\": \"Customer: Jane Roe, card 4111111111111111\"}]";
    document += std::string(200000, ' ') + "}";
    logger.start();
    printer->print(document, [](std::optional<Prelix10Error>) {});
    printer->print(document, OrvoSpoolJobSettings(false, 0, ""),
                   [](std::int64_t, std::optional<Prelix10Error>) {});
    printer->close().get();
    logger.stop();
    OrvoLoggerWrapper::setSink(previousSink);
    const auto lines = sink->linesContaining("printImpl(command:");
    ASSERT_GE(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("4111"), std::string::npos) << line.substr(0, 300);
        EXPECT_EQ(line.find("Jane"), std::string::npos) << line.substr(0, 300);
        EXPECT_LT(line.size(), 600u);
    }
    EXPECT_NE(lines[0].find("Parameter - (" + std::to_string(document.size()) + " bytes)"), std::string::npos)
        << lines[0];
}

// Process exit right after a printer was dropped inside its own completion: the last reference goes on the
// printer's queue, which closes the connection and releases the device while the main thread exits. The
// child must end by itself (an alarm kills it otherwise) and cleanly (a sanitizer report changes its exit
// code).
TEST_F(OrvoPrinterTest, ProcessExitsRightAfterAPrinterIsDroppedInItsCompletion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The virtual printer goes during exit, after the library's own exit work: its threads are
            // joined.
            static auto* fixture = this;
            std::atexit([] {
                fixture->server.reset();
                fixture->responder.reset();
            });
            auto holder = std::make_shared<std::shared_ptr<OrvoPrinter>>(makePrinter());
            (*holder)->open().get();
            std::promise<void> completed;
            (*holder)->print(ByteBlock{'h', 'i', '\n'}, [holder, &completed](std::optional<Prelix10Error>) {
                holder->reset();  // the app's last reference
                completed.set_value();
            });
            holder.reset();
            completed.get_future().get();
            ::alarm(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OrvoPrinterTest, AnEscPosPrinterOpensOverTheLanAndPrints) {
    engine->configure([](VirtualPrinterConfig& c) {
        c.dialect = PrinterDialect::escPos;
        c.replyFraming = ReplyFraming::plain;
    });
    lan.reset();
    responder.reset();
    DiscoveryIdentity identity;
    identity.deviceCommandSet = "ESC/POS";
    identity.deviceModel = "Kelto59 (ESP-001)";
    identity.nameDetail = "Kelto59";
    responder = std::make_unique<VirtualPrinterDiscovery>(std::vector<DiscoveryIdentity>{identity});
    lan = std::make_unique<LoopbackLan>(server->dataPort(), server->statusPort(), responder->port());

    auto printer = makePrinter();
    auto openError = errorOf([&] { printer->open().get(); });
    ASSERT_FALSE(openError) << openError->description();
    EXPECT_EQ(printer->informationRecord()->emulation, OrvoPrinterEmulation::escPos);
    printer->print(receiptDocument()).get();
    EXPECT_EQ(engine->state().etbCounter, 1);
    const std::string received = hex(engine->printedData());
    EXPECT_NE(received.find(hex(ByteBlock{'C', 'o', 'r', 'n', 'e', 'r', ' ', 'C', 'a', 'f', 'e'})),
              std::string::npos)
        << received;
    EXPECT_FALSE(printer->getStatus().get()->hasError());
    printer->close().get();
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), 0u);
}
