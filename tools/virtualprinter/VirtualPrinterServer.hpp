#pragma once

// The TCP front end of the virtual printer: a data port and a status port on 127.0.0.1 (0 picks an
// ephemeral port, reported by dataPort()/statusPort()), one thread per accepted connection, and the
// connection-level fault knobs.
//
// Two hosts printing to one printer: two servers on the same engine, each on its own loopback address
// (127.0.0.1 and 127.0.0.2), are two doors to one printer; each host opens its own address, and the jobs of
// both are counted by the one end-of-job counter, cleared by either host's preamble.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "virtualprinter/VirtualPrinterEngine.hpp"

namespace Prelix10::Testing {

struct ConnectionFaults {
    bool refuse = false;                         // no listener: connects are refused
    bool acceptThenClose = false;                // accept, then close at once
    bool silent = false;                         // accept and read, never answer
    std::optional<std::size_t> stallAfterBytes;  // stop reading after this many bytes (the window fills)
    // Stop reading after taking this many more bytes, counted on each connection from the moment these
    // faults were set (a stall that begins mid-job: the printer took part of the job, then its buffers
    // fill and the rest waits in the host's).
    std::optional<std::size_t> stallAfterMoreBytes;
    // Read nothing of the connection until this many status requests (ESC ACK SOH) wait in it unread,
    // counted on each connection from the moment these faults were set, then read on as before: a printer
    // busy with something else until the host has asked again.
    std::optional<std::size_t> holdUntilStatusRequests;
    std::optional<std::size_t> closeAfterBytes;  // drop the connection after this many bytes
    // Drop the connection once it has carried an ETB marker, after the automatic status then due.
    bool closeAfterEndOfJobMarker = false;
    bool floodOnConnect = false;  // send 64 KiB of bytes that are no status block, once
    // A board whose automatic status never stops: status blocks carrying an extension item, sent for as long
    // as the connection is open, as fast as it takes them (the kernel's buffers stay full).
    bool floodStatusBlocks = false;
    // The same flood of plain status blocks (no extension item): a board that reports its status without
    // pause, whatever it is told (switching its automatic status off included).
    bool floodPlainStatusBlocks = false;
    std::chrono::milliseconds slowReadDelay{0};  // pause between reads of at most slowReadChunk bytes
    std::size_t slowReadChunk = 1024;
};

// Fault knobs made by a change of the defaults: makeFaults([](auto& f) { f.refuse = true; }).
template <typename Change>
ConnectionFaults makeFaults(Change change) {
    ConnectionFaults faults;
    change(faults);
    return faults;
}

class VirtualPrinterServer {
  public:
    // address: the loopback address to listen on, host order (127.0.0.N for many printers in one namespace).
    explicit VirtualPrinterServer(VirtualPrinterEngine& engine, std::uint16_t dataPort = 0,
                                  std::uint16_t statusPort = 0, std::uint32_t address = 0x7F000001);
    ~VirtualPrinterServer();
    VirtualPrinterServer(const VirtualPrinterServer&) = delete;
    VirtualPrinterServer& operator=(const VirtualPrinterServer&) = delete;

    std::uint16_t dataPort() const { return dataPort_; }
    std::uint16_t statusPort() const { return statusPort_; }

    // Fault knobs per channel, in effect once this returns (a connection's next read takes them); refuse
    // closes or reopens the listener on the same port, which stays the server's meanwhile.
    void setFaults(PrinterChannel channel, const ConnectionFaults& faults);
    ConnectionFaults faults(PrinterChannel channel);
    // The same with the number of the setFaults call that set them.
    std::pair<ConnectionFaults, std::uint64_t> versionedFaults(PrinterChannel channel);

    // Connections accepted so far per channel.
    std::size_t acceptedCount(PrinterChannel channel);
    // Times a status block flood found its connection full (the host's side holds all it can).
    std::uint64_t floodStallCount() const { return floodStalls_.load(); }
    // Closes every open connection (the printer drops its links).
    void dropConnections();
    // Resets every open connection: no orderly end of the stream, the host's next send meets ECONNRESET.
    void resetConnections();
    void stop();

  private:
    struct Listener {
        explicit Listener(PrinterChannel c) : channel(c) {}
        PrinterChannel channel;
        std::uint16_t port = 0;
        // Bound to the port for the server's whole life and never listening: while the listener is closed
        // (refusing) connects are refused and the number stays the server's, so that no socket of another
        // process (a printer of a test beside it, a host's own end of a connection) takes it meanwhile.
        int reserve = -1;
        std::atomic<int> fd{-1};
        std::thread thread;
        std::atomic<std::size_t> accepted{0};
    };
    struct Connection {
        std::atomic<int> fd{-1};
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        std::atomic<bool> reset{false};  // ends with a reset rather than an orderly end
        std::thread thread;
    };

    void reservePort(Listener& listener);
    void openListener(Listener& listener);
    void closeListener(Listener& listener);
    void acceptLoop(Listener& listener);
    void serve(std::shared_ptr<Connection> connection, PrinterChannel channel);
    void endConnections(bool reset);

    VirtualPrinterEngine& engine_;
    Listener data_{PrinterChannel::data};
    Listener status_{PrinterChannel::status};
    std::uint32_t address_ = 0x7F000001;
    std::uint16_t dataPort_ = 0;
    std::uint16_t statusPort_ = 0;
    std::mutex mutex_;
    // Counts the setFaults calls, so that a connection knows from which byte a stallAfterMoreBytes counts.
    std::uint64_t faultsVersion_ = 0;
    // Held shared by each connection from its look at the faults through the bytes it read, and exclusive by
    // setFaults: once setFaults returns, no connection reads under the faults it replaced.
    std::shared_mutex readGate_;
    ConnectionFaults dataFaults_;
    ConnectionFaults statusFaults_;
    std::list<std::shared_ptr<Connection>> connections_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> floodStalls_{0};
};

}  // namespace Prelix10::Testing
