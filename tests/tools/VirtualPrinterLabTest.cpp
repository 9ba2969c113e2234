// The virtual printer tool as a lab for a service that drives printers: several printers with their own
// identities side by side, faults acted out while a host is connected, and a spooler that prints. Each
// test runs the tool as a user does and reaches it through the library over LAN on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VirtualPrinterProcess.hpp"
#include "prelix10/builder/VelmarCommandBuilder.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/OwedRepliesTesting.hpp"
#include "support/ErrorOf.hpp"
#include "support/LoopbackLan.hpp"
#include "support/Receipt.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace Prelix10::VelmarCommand;
using namespace std::chrono_literals;

namespace {

// Repeats the step (a request to the printer) until it says done, a bounded number of times.
template <typename Step>
bool repeatUntil(Step step, int times = 200) {
    for (int i = 0; i < times; ++i) {
        if (step()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The printer information reply (ESC GS ) I 1) read raw from the print connection at host:port, up to its
// LF NUL end (bounded): the text inside the status block that carries it.
std::string informationReply(const std::string& host, unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::uint8_t request[] = {0x1B, 0x1D, 0x29, 0x49, 0x01, 0x00, 0x31};
        if (::send(fd, request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request)) {
            for (int i = 0; i < 500 && reply.find(std::string("\n\0", 2)) == std::string::npos; ++i) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                char block[512];
                const ssize_t n = ::recv(fd, block, sizeof block, 0);
                if (n <= 0) break;
                reply.append(block, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    return reply;
}

// The paper events the printer's monitor reports.
class PaperEvents : public PrinterDelegate {
  public:
    void printerIsPaperEmpty(OrvoPrinter&) override { note("empty"); }
    void printerIsPaperReady(OrvoPrinter&) override { note("ready"); }
    bool waitFor(const std::string& event) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] {
            for (const auto& e : events_)
                if (e == event) return true;
            return false;
        });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

  private:
    void note(const char* event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// One tool on 127.0.0.1 with discovery, and the LAN layer pointed at it.
class VirtualPrinterLab : public ::testing::Test {
  protected:
    void start(std::vector<std::string> arguments) {
        arguments.push_back("--discovery-port");
        arguments.push_back("0");
        std::string failure;
        tool = VirtualPrinterProcess::start(arguments, failure);
        ASSERT_TRUE(tool) << failure;
        lan = std::make_unique<LoopbackLan>(tool->data, tool->status, tool->discovery);
        printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
        printer->setOpenTimeout(10000);
        const auto error = errorOf([&] { printer->open().get(); });
        ASSERT_FALSE(error) << error->description();
    }
    void TearDown() override {
        if (printer) printer->close().get();
        printer.reset();
        lan.reset();
    }
    // The summary the tool writes on exit.
    std::string stopTool() {
        if (printer) printer->close().get();
        EXPECT_EQ(tool->stop(), 0) << tool->err();
        return tool->out();
    }

    std::unique_ptr<VirtualPrinterProcess> tool;
    std::unique_ptr<LoopbackLan> lan;
    std::shared_ptr<OrvoPrinter> printer;
};

}  // namespace

// Three tools on 127.0.0.2 to 127.0.0.4, on the same port numbers, each with its own MAC address and
// serial number: one process opens all three by address, each answers as itself, and each prints its
// own job. (Every instance reported the same identity on 127.0.0.1, so one process could reach only one.)
TEST(VirtualPrinterFleetTool, ThreePrintersOnTheirOwnAddressesOpenAndPrintFromOneProcess) {
    struct Identity {
        std::string host, mac, serial;
    };
    const std::vector<Identity> identities = {{"127.0.0.2", "00:11:62:0A:00:02", "LAB-0002"},
                                              {"127.0.0.3", "00:11:62:0A:00:03", "LAB-0003"},
                                              {"127.0.0.4", "00:11:62:0A:00:04", "LAB-0004"}};
    std::vector<std::unique_ptr<VirtualPrinterProcess>> tools;
    std::string failure;
    // The first one picks free ports on its address; the others take the same numbers on theirs, which some
    // other socket may hold: then all start again.
    for (int attempt = 0; attempt < 5 && tools.size() < identities.size(); ++attempt) {
        tools.clear();
        for (const auto& id : identities) {
            std::vector<std::string> arguments = {"--host", id.host, "--mac", id.mac, "--serial", id.serial};
            if (tools.empty()) {
                arguments.insert(arguments.end(), {"--discovery-port", "0"});
            } else {
                arguments.insert(arguments.end(),
                                 {"--data-port", std::to_string(tools.front()->data), "--status-port",
                                  std::to_string(tools.front()->status), "--discovery-port",
                                  std::to_string(tools.front()->discovery)});
            }
            auto tool = VirtualPrinterProcess::start(arguments, failure);
            if (!tool) break;
            tools.push_back(std::move(tool));
        }
    }
    ASSERT_EQ(tools.size(), identities.size()) << failure;
    const LoopbackLan lan(tools.front()->data, tools.front()->status, tools.front()->discovery);

    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    for (const auto& id : identities) {
        printers.push_back(OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, id.host, false)));
        printers.back()->setOpenTimeout(10000);
    }
    std::vector<std::future<void>> opens;
    for (const auto& printer : printers) opens.push_back(printer->open());
    for (std::size_t i = 0; i < printers.size(); ++i) {
        SCOPED_TRACE(identities[i].host);
        const auto error = errorOf([&] { opens[i].get(); });
        ASSERT_FALSE(error) << error->description();
    }
    // Discovery asked at each address answers with that printer's identity, and so does its information
    // reply on the print connection.
    for (const auto& id : identities) {
        SCOPED_TRACE(id.host);
        std::shared_ptr<OrvoPrinter> found;
        const auto error = errorOf(
            [&] { found = std::make_shared<LANOrvoDeviceDiscoveryManager>()->findDevice({id.host}, 5000); });
        ASSERT_FALSE(error) << error->description();
        const auto information = found->information();
        ASSERT_TRUE(information);
        const auto lan = information->detail().lan;
        EXPECT_EQ(lan->ipAddress, id.host);
        std::string bare = id.mac;  // the library's form: hex digits without separators
        std::erase(bare, ':');
        EXPECT_EQ(lan->macAddress, bare);
        EXPECT_EQ(lan->uniqueId, "vp-" + id.serial);
        const auto reserved = information->reserved();
        const auto serial = reserved.find("productSerialNumber");
        ASSERT_NE(serial, reserved.end());
        EXPECT_EQ(std::get<std::string>(serial->second), id.serial);
        const std::string reply = informationReply(id.host, tools.front()->data);
        EXPECT_NE(reply.find("LaNmA=" + id.mac + ",PrSrN=" + id.serial + "\n"), std::string::npos) << reply;
    }
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const auto error =
            errorOf([&] { printers[i]->print(receipt("Table " + std::to_string(i) + "\n")).get(); });
        EXPECT_FALSE(error) << identities[i].host << ": " << error->description();
    }
    for (const auto& printer : printers) printer->close().get();
    for (std::size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(identities[i].host);
        EXPECT_EQ(tools[i]->stop(), 0) << tools[i]->err();
        EXPECT_NE(tools[i]->out().find("open \"" + identities[i].host + "\""), std::string::npos)
            << tools[i]->out();
        EXPECT_NE(tools[i]->out().find(", 1 jobs counted"), std::string::npos) << tools[i]->out();
    }
}

// The paper runs out while the host is connected: the monitor reports it, and the next print is refused
// with the status that shows it; paper back, the printer prints again.
TEST_F(VirtualPrinterLab, PaperRunningOutWhileConnectedIsReportedAndRefusesTheNextPrint) {
    start({});
    auto events = std::make_shared<PaperEvents>();
    printer->setPrinterDelegate(events);
    ASSERT_TRUE(tool->send("paper empty\n"));
    ASSERT_TRUE(events->waitFor("empty"));
    const auto refused = errorOf([&] { printer->print(receipt("Table 1\n")).get(); });
    ASSERT_TRUE(refused) << "printed without paper";
    EXPECT_EQ(refused->message(), "Device has error.");
    ASSERT_TRUE(refused->status());
    EXPECT_TRUE(refused->status()->paperEmpty());

    events->clear();  // the monitor's first report may have been "ready"
    ASSERT_TRUE(tool->send("paper ok\n"));
    ASSERT_TRUE(events->waitFor("ready"));
    const auto error = errorOf([&] { printer->print(receipt("Table 2\n")).get(); });
    EXPECT_FALSE(error) << error->description();
    EXPECT_NE(stopTool().find(", 1 jobs counted"), std::string::npos) << tool->out();
}

// A printer that goes silent while connected: status requests time out until it speaks again. The answers it
// never gave stay owed until they are given up with the connection (shortened here from a minute); the
// printer is then opened again and answers its own requests.
TEST_F(VirtualPrinterLab, APrinterThatGoesSilentTimesOutUntilItSpeaksAgain) {
    OwedRepliesTesting::setLifetime(2s);
    struct RestoreLifetime {
        ~RestoreLifetime() { OwedRepliesTesting::reset(); }
    } restoreLifetime;
    start({});
    printer->setGetStatusTimeout(500);
    ASSERT_TRUE(tool->send("silent on\n"));
    std::optional<Prelix10Error> silence;
    ASSERT_TRUE(repeatUntil(
        [&] { return (silence = errorOf([&] { printer->getStatus().get(); })).has_value(); }, 40));
    EXPECT_EQ(silence->message(), "Request timed out.") << silence->description();
    ASSERT_TRUE(tool->send("silent off\n"));
    EXPECT_TRUE(repeatUntil(
        [&] {
            if (!printer->isOpened() && errorOf([&] { printer->open().get(); })) return false;
            return !errorOf([&] { printer->getStatus().get(); });
        },
        40));
}

// A spooled job is printed and reported so: it waits while the paper is out, then prints once paper is
// back, and the job's data is what the printer put on paper. (The spooler kept every job "accepted".)
TEST_F(VirtualPrinterLab, ASpooledJobWaitsForPaperThenReachesItsPrintedState) {
    start({"--spooler"});
    ASSERT_TRUE(tool->send("paper empty\n"));
    ASSERT_TRUE(repeatUntil([&] { return printer->getStatus().get()->paperEmpty(); }));
    const std::int64_t jobId =
        printer->print(receipt("Spooled table\n"), OrvoSpoolJobSettings(false, 60, "")).get();
    SpoolJobState state = SpoolJobState::unknown;
    ASSERT_TRUE(repeatUntil([&] {
        state = printer->getSpoolJobStatus(jobId).get().jobState();
        return state != SpoolJobState::accepted;
    }));
    EXPECT_EQ(state, SpoolJobState::waitingPrinterReady);

    ASSERT_TRUE(tool->send("paper ok\n"));
    ASSERT_TRUE(repeatUntil([&] {
        state = printer->getSpoolJobStatus(jobId).get().jobState();
        return state == SpoolJobState::printSucceeded;
    })) << static_cast<int>(state);
    const auto list = printer->getSpoolJobStatusList(10).get();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].jobState(), SpoolJobState::printSucceeded);
    const std::string summary = stopTool();
    EXPECT_NE(summary.find(", 1 jobs counted"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("printed 0 bytes"), std::string::npos) << summary;
}

// A spool print to a printer whose spooler is off is refused at once as "spooler disabled", and so are the
// job status requests. (The request went unanswered until the caller's timeout.)
TEST_F(VirtualPrinterLab, ASpoolPrintWithTheSpoolerOffIsRefusedAsSpoolerDisabled) {
    start({});
    printer->setPrintTimeout(20000);
    const auto refused =
        errorOf([&] { printer->print(receipt("Table 3\n"), OrvoSpoolJobSettings(false, 0, "")).get(); });
    ASSERT_TRUE(refused) << "spooled without a spooler";
    EXPECT_EQ(refused->message(), "Spooler is disabled.") << refused->description();
    EXPECT_EQ(refused->errorCode(), Prelix10ErrorCode::spoolerIsDisabled);
    EXPECT_EQ(refused->kind(), Prelix10ErrorKind::unprintable);
    const auto status = errorOf([&] { printer->getSpoolJobStatus(1).get(); });
    ASSERT_TRUE(status);
    EXPECT_EQ(status->errorCode(), Prelix10ErrorCode::spoolerIsDisabled) << status->description();

    // Switched on while connected, the spooler takes the next job.
    ASSERT_TRUE(tool->send("spooler on\n"));
    EXPECT_TRUE(repeatUntil([&] {
        return !errorOf(
            [&] { printer->print(receipt("Table 3\n"), OrvoSpoolJobSettings(false, 0, "")).get(); });
    }));
}

// Bad lines on standard input are reported on standard error, one line each with its number, and the
// printer goes on: a good line after them still takes effect.
TEST_F(VirtualPrinterLab, BadControlLinesAreReportedAndSkipped) {
    start({});
    const std::string longLine(300, 'x');
    ASSERT_TRUE(
        tool->send("bogus\npaper sideways\nprint-delay -5\nreply-delay 99999999999999999999\ncover\n" +
                   longLine + "\n\x01\xff\n# a note\n\ncover open\n"));
    for (const char* message :
         {"line 1: unknown command 'bogus'", "line 2: paper takes ok, near-empty or empty, not 'sideways'",
          "line 3: print-delay takes milliseconds", "line 4: reply-delay takes milliseconds",
          "line 5: cover takes", "line 6: longer than 256 bytes",
          "line 7: unknown command '?"
          "?'"})
        EXPECT_TRUE(tool->waitForError(message)) << message << "\n" << tool->err();
    EXPECT_TRUE(repeatUntil([&] { return printer->getStatus().get()->coverOpen(); }));
    const std::string summary = stopTool();
    EXPECT_EQ(tool->err().find("line 8"), std::string::npos) << tool->err();
    EXPECT_EQ(tool->err().find("line 10"), std::string::npos) << tool->err();
    EXPECT_NE(summary.find("jobs counted"), std::string::npos) << summary;
}
