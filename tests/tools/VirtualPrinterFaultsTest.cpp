// Faults acted out on the engine while a host is connected, seen from the wire: what the printer sends
// back and what it puts on paper.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "virtualprinter/VirtualPrinterEngine.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

const Bytes kStatusRequest = {0x1B, 0x06, 0x01};

Bytes text(const char* s) {
    return Bytes(s, s + std::char_traits<char>::length(s));
}

// Status byte 5 of a status block: bit 3 paper empty, bit 2 near empty.
std::uint8_t paperByte(const Bytes& block) {
    return block.size() > 5 ? block[5] : 0xFF;
}

// Polls the session until it sends something (bounded).
Bytes pollUntilSent(PrinterSession& session) {
    for (int i = 0; i < 500; ++i) {
        Bytes out = session.poll();
        if (!out.empty()) return out;
        std::this_thread::sleep_for(2ms);
    }
    return {};
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// What a connect to the port meets: 0 when it connects, else its errno.
int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const int result =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// What a bind of another socket to the port meets: 0 when it binds, else its errno.
int bindTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const int result =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

}  // namespace

// A port that refuses keeps its number: connects are refused, no other socket takes the number meanwhile,
// and the port listens on it again. (The listener let the number go while it refused: a test running beside
// it had the kernel pick that number for a printer of its own, and a status read that should have met a
// refusal read that printer's status.)
TEST(VirtualPrinterServerFaults, ARefusingPortKeepsItsNumber) {
    VirtualPrinterEngine engine;
    VirtualPrinterServer server(engine);
    for (const PrinterChannel channel : {PrinterChannel::data, PrinterChannel::status}) {
        SCOPED_TRACE(channel == PrinterChannel::data ? "data" : "status");
        const std::uint16_t port = channel == PrinterChannel::data ? server.dataPort() : server.statusPort();
        EXPECT_EQ(bindTo(port), EADDRINUSE);
        server.setFaults(channel, makeFaults([](auto& f) { f.refuse = true; }));
        EXPECT_EQ(connectTo(port), ECONNREFUSED);
        EXPECT_EQ(bindTo(port), EADDRINUSE) << "the refusing port's number was free to take";
        const std::size_t accepted = server.acceptedCount(channel);
        server.setFaults(channel, ConnectionFaults{});
        EXPECT_EQ(connectTo(port), 0);
        for (int i = 0; i < 500 && server.acceptedCount(channel) == accepted; ++i)
            std::this_thread::sleep_for(2ms);
        EXPECT_EQ(server.acceptedCount(channel), accepted + 1);
    }
}

// Paper changes while connected: a board with automatic status reports each change once; a job that
// arrives while the paper is out is neither printed nor counted, and one that arrives after paper is back
// is.
TEST(VirtualPrinterFaults, PaperChangesAreReportedAndAJobWithoutPaperIsNotPrinted) {
    VirtualPrinterConfig config;
    config.automaticStatus = true;
    VirtualPrinterEngine engine(config);
    auto session = engine.openSession(PrinterChannel::data);
    EXPECT_EQ(paperByte(session->poll()), 0x00);  // the greeting
    EXPECT_TRUE(session->poll().empty());

    engine.setPaper(PaperLevel::nearEmpty);
    EXPECT_EQ(paperByte(session->poll()), 0x04);
    engine.setPaper(PaperLevel::empty);
    EXPECT_EQ(paperByte(session->poll()), 0x08);
    engine.setPaper(PaperLevel::empty);  // no change, no report
    EXPECT_TRUE(session->poll().empty());

    session->receive(text("Lost\x17"));
    EXPECT_TRUE(engine.paperOutput().empty());
    EXPECT_EQ(engine.jobsPrinted(), 0u);

    engine.setPaper(PaperLevel::ok);
    EXPECT_EQ(paperByte(session->poll()), 0x00);
    EXPECT_EQ(engine.jobsPrinted(), 0u);  // the lost job stays lost
    session->receive(text("Kept\x17"));
    EXPECT_EQ(engine.paperOutput(), text("Kept"));
    EXPECT_EQ(engine.jobsPrinted(), 1u);

    // A cover opened while connected is reported, and stops printing likewise.
    engine.setCoverOpen(true);
    const Bytes cover = session->poll();
    ASSERT_GT(cover.size(), 2u);
    EXPECT_EQ(cover[2] & 0x20, 0x20);
    session->receive(text("Shut\x17"));
    EXPECT_EQ(engine.paperOutput(), text("Kept"));
    EXPECT_EQ(engine.jobsPrinted(), 1u);
}

// A printer that goes silent takes requests and answers none, then reports its current status once it
// speaks again; a slow one answers each request only after its delay.
TEST(VirtualPrinterFaults, SilentAndSlowPrintersAnswerAsTheyShould) {
    VirtualPrinterConfig config;
    config.automaticStatus = true;
    VirtualPrinterEngine engine(config);
    auto session = engine.openSession(PrinterChannel::data);
    auto status = engine.openSession(PrinterChannel::status);
    session->poll();

    engine.setSilent(true);
    EXPECT_TRUE(session->receive(kStatusRequest).empty());
    Bytes statusRequest(51, 0x00);
    statusRequest[0] = 0x32;
    EXPECT_TRUE(status->receive(statusRequest).empty());
    engine.setPaper(PaperLevel::empty);
    EXPECT_TRUE(session->poll().empty());
    EXPECT_EQ(engine.statusRequestCount(), 2u);  // taken, not answered

    engine.setSilent(false);
    EXPECT_EQ(paperByte(session->poll()), 0x08);  // the status it held back, as it is now
    EXPECT_FALSE(status->receive(statusRequest).empty());

    engine.setReplyDelay(50ms);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(session->receive(kStatusRequest).empty());
    const Bytes late = pollUntilSent(*session);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 50ms);
    EXPECT_EQ(paperByte(late), 0x08);
    engine.setReplyDelay(0ms);
    EXPECT_FALSE(session->receive(kStatusRequest).empty());
}

// The spooler prints one job at a time: a job whose paper runs out while it prints fails, or with retry on
// waits and prints again once paper is back; a job kept waiting past its timeout fails before printing.
TEST(VirtualPrinterFaults, SpooledJobsMoveThroughTheirStatesAsThePrinterAllows) {
    VirtualPrinterEngine engine;
    VirtualPrinterSpooler spooler(engine);
    spooler.setPrintsJobs(true);
    engine.setPrintDelay(std::chrono::hours(1));  // a job printing stays printing until the test moves on
    StoredSpoolJob plain, retried, brief;
    plain.jobId = 1;
    plain.data = text("plain");
    retried.jobId = 2;
    retried.retry = true;
    retried.data = text("retried");
    brief.jobId = 3;
    brief.timeout = 1;
    brief.data = text("brief");
    for (const auto& job : {plain, retried, brief}) spooler.storeJob(job);
    auto states = [&] {
        engine.tick();
        std::vector<int> codes;
        for (const auto& job : spooler.jobs()) codes.push_back(job.stateCode);
        return codes;
    };
    using namespace SpoolStateCode;
    EXPECT_EQ(states(), (std::vector<int>{printing, accepted, accepted}));
    engine.setPaper(PaperLevel::empty);
    EXPECT_EQ(states(), (std::vector<int>{failedByPrinterError, waitingPrinterReady, accepted}));
    engine.setPaper(PaperLevel::ok);
    EXPECT_EQ(states(), (std::vector<int>{failedByPrinterError, printing, accepted}));
    engine.setPaper(PaperLevel::empty);
    EXPECT_EQ(states(), (std::vector<int>{failedByPrinterError, waitingPrinterReady, accepted}));

    // The third job, behind the second, runs out of time (bounded wait on its state).
    for (int i = 0; i < 300 && states()[2] == accepted; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(states()[2], failedByTimeoutBeforePrinting);
    EXPECT_GE(spooler.jobs()[2].elapsedTime, 1u);

    engine.setPrintDelay(0ms);
    engine.setPaper(PaperLevel::ok);
    EXPECT_EQ(states(),
              (std::vector<int>{failedByPrinterError, printSucceeded, failedByTimeoutBeforePrinting}));
    EXPECT_EQ(engine.paperOutput(), text("retried"));
    EXPECT_EQ(engine.jobsPrinted(), 1u);
}

// How a printer counts the jobs it has taken but not printed, as printers differ: the counter clear of the
// next job's preamble drops them from the count or keeps them (counted after the clear); a job interrupted
// by the cover is counted never, the moment the cover closes, or some time after.
TEST(VirtualPrinterFaults, JobsTakenButNotPrintedAreCountedAsTheVariantSays) {
    const Bytes clear = {0x1B, 0x1E, 0x45, 0x00};
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "clear keeps jobs" : "clear drops jobs");
        VirtualPrinterEngine engine;
        engine.setClearKeepsTakenJobs(keeps);
        auto session = engine.openSession(PrinterChannel::data);
        engine.setPrintingHeld(true);
        session->receive(text("A\x17"));
        session->receive(clear);
        EXPECT_EQ(engine.state().etbCounter, 0);
        engine.setPrintingHeld(false);
        EXPECT_EQ(engine.state().etbCounter, keeps ? 1 : 0);
        EXPECT_EQ(engine.printedJobs().size(), keeps ? 1u : 0u);
    }
    using Count = VirtualPrinterConfig::InterruptedJobCount;
    for (const Count count : {Count::never, Count::atOnce, Count::late}) {
        SCOPED_TRACE(static_cast<int>(count));
        VirtualPrinterEngine engine;
        engine.setInterruptedJobCount(count, 1000ms);
        auto session = engine.openSession(PrinterChannel::data);
        engine.setCoverOpen(true);
        session->receive(text("A\x17"));
        EXPECT_EQ(engine.state().etbCounter, 0);
        const auto closed = std::chrono::steady_clock::now();
        engine.setCoverOpen(false);
        session->receive(text("B\x17"));  // a job behind it is counted after it
        if (count == Count::never) {
            EXPECT_EQ(engine.printedJobs(), std::vector<Bytes>{text("B")});
            continue;
        }
        if (count == Count::late) {
            EXPECT_EQ(engine.state().etbCounter, 0);
        }
        while (engine.state().etbCounter < 2 && std::chrono::steady_clock::now() - closed < 5s)
            std::this_thread::sleep_for(5ms);
        if (count == Count::late) {
            EXPECT_GE(std::chrono::steady_clock::now() - closed, 1000ms);
        }
        EXPECT_EQ(engine.printedJobs(), (std::vector<Bytes>{text("A"), text("B")}));
    }
}

// Two hosts printing to one printer: the counter is the printer's, so each host's session sees the other's
// jobs counted and its preamble's clear.
TEST(VirtualPrinterFaults, TwoHostsShareThePrintersCounter) {
    VirtualPrinterEngine engine;
    auto first = engine.openSession(PrinterChannel::data);
    auto second = engine.openSession(PrinterChannel::data);
    first->receive(Bytes{0x1B, 0x1E, 0x45, 0x00});
    second->receive(text("other\x17"));
    EXPECT_EQ(engine.state().etbCounter, 1);  // what the first host's end check would read
    first->receive(text("mine\x17"));
    EXPECT_EQ(engine.state().etbCounter, 2);
    EXPECT_EQ(engine.printedJobs(), (std::vector<Bytes>{text("other"), text("mine")}));
}
