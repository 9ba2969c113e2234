// Runs the virtual printer on a loopback address until interrupted (or for --seconds), then writes what it
// received. Lines on standard input change it while it runs (paper, cover, silence, delays, spooler).
// A stand-in printer for developing against the library without a device; --help lists the options.
//
// The first line of standard output gives the ports in use ("data D status S" and, with discovery,
// "discovery Q"); the lines after it tell a client how to reach the printer, and the last line, written
// on exit, counts what was received. A bad argument or a port that cannot be bound gives one line on
// standard error and exit status 2 (1 for a capture that cannot be written), with nothing on standard output.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "ToolCommon.hpp"
#include "virtualprinter/VirtualPrinterControlLines.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterEngine.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

using namespace Prelix10::Testing;

namespace {

// Prefixes the control-line messages written to standard error and is passed to ToolCommon::run
// and versionLine.
constexpr const char* kTool = "prelix10-virtual-printer";

// A discovery reply carries the data port in a field that holds only values below this.
constexpr unsigned kAnnounceablePortLimit = 32768;

// --help writes this text followed by kControlLinesHelp, the help for the lines read on standard
// input.
const char* const kHelp =
    "usage: prelix10-virtual-printer [OPTION]...\n"
    "Runs a virtual printer on a loopback address until interrupted, then prints what it received.\n"
    "\n"
    "  --host ADDRESS       the loopback address to listen on, in 127.0.0.0/8 (default 127.0.0.1)\n"
    "  --mac MAC            the MAC address it reports, six hex pairs joined by ':' (default\n"
    "                       00:11:62:AA:BB:CC)\n"
    "  --serial TEXT        the serial number it reports, 1 to 32 letters, digits, '.', '-' or '_'\n"
    "                       (default VP0000001)\n"
    "  --data-port N        TCP port for print data (default 0)\n"
    "  --status-port N      TCP port for status requests (default 0)\n"
    "  --discovery-port N   also answer LAN discovery on this UDP port (default: no discovery)\n"
    "  --automatic-status   send status blocks unasked until the host switches them off (default off)\n"
    "  --print-delay MS     milliseconds between receiving a job's end and counting it printed (default 0)\n"
    "  --cover-open         start with the cover open (default closed)\n"
    "  --paper-empty        start with no paper (default paper loaded)\n"
    "  --spooler            switch the spooler on: spooled jobs are printed in turn and move through their\n"
    "                       states (default off: a spool print is refused as \"spooler disabled\")\n"
    "  --seconds S          stop after S seconds (default: run until SIGINT or SIGTERM)\n"
    "  --capture FILE       write every byte received on the data port to FILE on exit\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Port 0 picks a free port. With --discovery-port the data port must be below 32768, the largest a\n"
    "discovery reply can announce: a data port of 0 is then picked below 32768, a larger one is refused.\n"
    "The first output line gives the ports in use (\"data D status S [discovery Q]\"), the next lines how a\n"
    "client reaches the printer, and the last line, on exit, what was received and printed.\n"
    "\n"
    "Several printers run side by side on the same ports, each on its own --host with its own --mac and\n"
    "--serial; a program opens each by its address.\n"
    "\n";

// Written by the signal handler and polled by the main loop; being atomic, the handler's store is
// safely seen by the loop.
std::atomic<bool> stopRequested{false};

// A loopback address other than the network's and the broadcast address, in host order.
std::uint32_t parseHost(const std::string& text) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        throw ToolCommon::ToolFailure{"--host " + ToolCommon::shown(text) +
                                      " is not an IPv4 address such as 127.0.0.2"};
    const std::uint32_t host = ntohl(address.s_addr);
    if ((host >> 24) != 127)
        throw ToolCommon::ToolFailure{"--host " + text +
                                      " is not a loopback address: the virtual printer listens only on "
                                      "127.0.0.0/8, such as 127.0.0.2"};
    if (host == 0x7F000000 || host == 0x7FFFFFFF)
        throw ToolCommon::ToolFailure{"--host " + text +
                                      " is the loopback network's own or broadcast address; give one such as "
                                      "127.0.0.2"};
    return host;
}

// Six hex pairs joined by ':', a unicast address that is not all zeros.
Bytes parseMac(const std::string& text) {
    // One failure is built up front and thrown for every format problem found below.
    const ToolCommon::ToolFailure bad{"--mac " + ToolCommon::shown(text) +
                                      " is not a MAC address of six hex pairs joined by ':', such as "
                                      "00:11:62:AA:BB:01"};
    // 17 characters is six two-digit pairs plus five colons.
    if (text.size() != 17) throw bad;
    Bytes mac;
    for (std::size_t i = 0; i < 6; ++i) {
        // Each pair starts at i*3, so the colons must sit at offsets 2, 5, 8, 11 and 14.
        if (i > 0 && text[i * 3 - 1] != ':') throw bad;
        unsigned value = 0;
        const char* first = text.data() + i * 3;
        // Parses exactly two characters in base 16. The end check rejects a pair in which only the
        // first character is a hex digit, such as "0G".
        const auto [end, error] = std::from_chars(first, first + 2, value, 16);
        if (error != std::errc{} || end != first + 2) throw bad;
        mac.push_back(static_cast<std::uint8_t>(value));
    }
    // The low bit of the first octet marks a group address, so 01:00:5E:00:00:01 is refused.
    if (mac[0] & 0x01)
        throw ToolCommon::ToolFailure{"--mac " + text +
                                      " is a group (multicast) address, which no printer has"};
    if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; }))
        throw ToolCommon::ToolFailure{"--mac " + text + " is all zeros, which no printer has"};
    return mac;
}

std::string parseSerial(const std::string& text) {
    // The cast to unsigned char keeps isalnum defined for bytes above 127.
    const bool good = !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
    if (!good)
        throw ToolCommon::ToolFailure{"--serial takes 1 to 32 letters, digits, '.', '-' or '_', not " +
                                      ToolCommon::shown(text)};
    return text;
}

// Formats each byte as two uppercase hex digits joined by ':'; the default address gives
// "00:11:62:AA:BB:CC".
std::string macText(const Bytes& mac) {
    std::string out;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", mac[i]);
        out += pair;
    }
    return out;
}

std::string dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}
// Only stores the flag, which the loop notices on its next pass.
void onSignal(int) {
    stopRequested.store(true);
}

// A free TCP port of the address below the announceable limit, or 0 when none was found.
std::uint16_t freeAnnounceablePort(std::uint32_t host) {
    // Picks random candidates in 20000 to 32767 and tests each by binding a socket and closing it
    // again. The port is therefore free only at the moment of the test, not reserved for the
    // server.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<unsigned> pick(20000, kAnnounceablePortLimit - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto candidate = static_cast<std::uint16_t>(pick(random));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // If no socket can be created, the search ends at once with 0 instead of using up its
        // attempts.
        if (fd < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(candidate);
        address.sin_addr.s_addr = htonl(host);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        // The first candidate that binds is returned; after 200 failed binds the result is 0,
        // which main reports as an error.
        if (bound) return candidate;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return ToolCommon::run(kTool, [&]() -> int {
        std::uint16_t dataPort = 0, statusPort = 0;
        VirtualPrinterConfig config;
        PrinterState initial;
        // -1 means no time limit; the loop applies the limit only when seconds is 0 or more.
        double seconds = -1;
        std::string capturePath;
        std::optional<std::uint16_t> discoveryPort;
        bool spooler = false;
        std::uint32_t host = 0x7F000001;
        Bytes mac = {0x00, 0x11, 0x62, 0xAA, 0xBB, 0xCC};
        std::string serial = "VP0000001";
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            auto value = [&]() {
                if (i + 1 >= argc) throw ToolCommon::ToolFailure{"missing value for " + arg};
                return std::string(argv[++i]);
            };
            // Parses the next argument as a port from 0 to 65535, where 0 lets the server pick
            // one.
            auto port = [&]() {
                return static_cast<std::uint16_t>(ToolCommon::parseUnsigned(arg, value(), 65535));
            };
            if (arg == "--help") {
                std::fputs(kHelp, stdout);
                std::fputs(kControlLinesHelp, stdout);
                return 0;
            } else if (arg == "--version") {
                std::printf("%s\n", ToolCommon::versionLine(kTool).c_str());
                return 0;
            } else if (arg == "--data-port")
                dataPort = port();
            else if (arg == "--status-port")
                statusPort = port();
            else if (arg == "--automatic-status")
                config.automaticStatus = true;
            else if (arg == "--print-delay")
                config.printDelay =
                    std::chrono::milliseconds(ToolCommon::parseUnsigned(arg, value(), 3600000));
            else if (arg == "--cover-open")
                initial.coverOpen = true;
            else if (arg == "--paper-empty")
                initial.paperEmpty = true;
            else if (arg == "--seconds")
                seconds = ToolCommon::parseSeconds(arg, value());
            else if (arg == "--capture")
                capturePath = value();
            else if (arg == "--discovery-port")
                discoveryPort = port();
            else if (arg == "--spooler")
                spooler = true;
            else if (arg == "--host")
                host = parseHost(value());
            else if (arg == "--mac")
                mac = parseMac(value());
            else if (arg == "--serial")
                serial = parseSerial(value());
            else
                throw ToolCommon::ToolFailure{"unknown option " + arg + " (see --help)"};
        }
        // With discovery on, the data port is settled here rather than left to the server. The
        // port the reply announces is then known to be below the limit before the server starts.
        if (discoveryPort) {
            if (dataPort >= kAnnounceablePortLimit)
                throw ToolCommon::ToolFailure{
                    "--data-port " + std::to_string(dataPort) +
                    " cannot be announced by discovery, which carries only ports below " +
                    std::to_string(kAnnounceablePortLimit) + "; give a lower port or 0"};
            if (dataPort == 0) {
                dataPort = freeAnnounceablePort(host);
                if (dataPort == 0)
                    throw ToolCommon::ToolFailure{"cannot find a free data port below " +
                                                  std::to_string(kAnnounceablePortLimit) + " on " +
                                                  dotted(host)};
            }
        }
        // The capture file is opened before the printer starts, so a bad path fails before any output.
        std::ofstream capture;
        // Opening with trunc empties an existing file now, even though the bytes are written only
        // at exit.
        if (!capturePath.empty()) {
            capture.open(capturePath, std::ios::binary | std::ios::trunc);
            if (!capture)
                throw ToolCommon::ToolFailure{"cannot write " + capturePath + ": " + std::strerror(errno)};
        }
        // The handlers only set stopRequested, so the program ends through the normal shutdown
        // below and the count line and capture are still written.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // Started in the background of a terminal, the printer must not be stopped for reading the terminal:
        // the read fails instead, and the printer reads no control lines.
        std::signal(SIGTTIN, SIG_IGN);

        // With the defaults this gives "LaNmA=00:11:62:AA:BB:CC,PrSrN=VP0000001".
        config.informationText = "LaNmA=" + macText(mac) + ",PrSrN=" + serial;
        VirtualPrinterEngine engine(config);
        // Replaces the engine's whole state with the cover and paper flags parsed from the
        // options.
        engine.update([&](PrinterState& s) { s = initial; });
        // Made before the server, so it outlives every session the server opens on the engine. A printer
        // whose spooler is off still answers spool requests: it refuses them as "spooler disabled".
        VirtualPrinterSpooler spoolerStore(engine);
        spoolerStore.setSpoolerEnabled(spooler);
        spoolerStore.setPrintsJobs(true);
        std::unique_ptr<VirtualPrinterServer> server;
        std::unique_ptr<VirtualPrinterDiscovery> discovery;
        try {
            // Any exception from the server's constructor becomes a ToolFailure with the
            // exception's message and the default status.
            server = std::make_unique<VirtualPrinterServer>(engine, dataPort, statusPort, host);
        } catch (const std::exception& error) {
            throw ToolCommon::ToolFailure{error.what()};
        }
        const std::string address = dotted(host);
        if (discoveryPort) {
            try {
                DiscoveryIdentity identity;
                // Announces the port the server actually bound, not the value given on the command
                // line.
                identity.usedPort = server->dataPort();
                identity.macAddress = mac;
                identity.ipAddress = {static_cast<std::uint8_t>(host >> 24),
                                      static_cast<std::uint8_t>(host >> 16),
                                      static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)};
                identity.productSerialNumber = serial;
                identity.uniqueId = "vp-" + serial;
                discovery = std::make_unique<VirtualPrinterDiscovery>(
                    std::vector<DiscoveryIdentity>{identity}, *discoveryPort, host);
            } catch (const std::exception&) {
                // The double closes its socket after the failed bind, which leaves errno as bind set it.
                const int error = errno;
                // The server is already listening, so it is stopped before the failure leaves
                // main.
                server->stop();
                throw ToolCommon::ToolFailure{
                    "cannot listen on " + address + " UDP port " + std::to_string(*discoveryPort) +
                    " (discovery): " + std::strerror(error) + " (errno " + std::to_string(error) + ")"};
            }
        }
        // The ports are read back from the server, so a port given as 0 is printed as the one that
        // was chosen.
        const unsigned d = server->dataPort(), s = server->statusPort();
        if (discovery) {
            const unsigned q = discovery->port();
            std::printf("data %u status %u discovery %u\n", d, s, q);
            std::printf(
                "reach it from C++ with LANOrvoDeviceDiscoveryManager::useLoopback({%u, %u, %u}) and open "
                "\"%s\" over LAN\n",
                d, s, q, address.c_str());
            std::printf("reach it from C with prelix10_lan_use_loopback(%u, %u, %u, &error)\n", d, s, q);
            std::printf("reach it with the examples by --data-port %u --status-port %u --discovery-port %u\n",
                        d, s, q);
        } else {
            std::printf("data %u status %u\n", d, s);
            std::printf(
                "discovery is off: an open over LAN finds this printer only with --discovery-port, such as "
                "--discovery-port 0\n");
        }
        // Flushed so that a program reading the output through a pipe gets the port line while the
        // printer is running, not only at exit.
        std::fflush(stdout);

        // Standard input is read when poll says it has something (so a read never blocks the loop); its end
        // leaves the printer running.
        bool inputOpen = true;
        // Each line read goes to runControlLine. A non-empty reply goes to standard error, which
        // keeps standard output to the opening lines and the final count.
        ControlLineReader lines([&](std::size_t number, std::string_view line, bool tooLong) {
            const std::string message = runControlLine(number, line, tooLong, engine, &spoolerStore);
            if (!message.empty()) std::fprintf(stderr, "%s: %s\n", kTool, message.c_str());
        });
        const auto start = std::chrono::steady_clock::now();
        while (!stopRequested.load()) {
            // The time limit is checked once per pass, so --seconds 0 stops before the first tick.
            if (seconds >= 0 &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
                break;
            // The engine is ticked once per pass, about every 20 ms when nothing arrives.
            engine.tick();
            pollfd input{STDIN_FILENO, POLLIN, 0};
            // poll waits up to 20 ms. A timeout or poll error skips the read. Once input has
            // ended, the sleep keeps the loop at the same pace without polling.
            if (!inputOpen || ::poll(&input, 1, 20) <= 0) {
                if (!inputOpen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            char block[1024];
            // poll reported data, so this read does not block; it takes at most 1024 bytes per
            // pass.
            const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
            if (n > 0) {
                lines.feed(std::string_view(block, static_cast<std::size_t>(n)));
            } else if (n == 0 || errno != EINTR) {
                lines.finish();
                inputOpen = false;
            }
        }
        // Discovery and the server are stopped before the capture is read, so the counts and the
        // capture file cover the same bytes.
        if (discovery) discovery->stop();
        server->stop();
        const Bytes received = engine.capture(PrinterChannel::data);
        const Bytes printed = engine.paperOutput();
        std::printf("received %zu bytes, printed %zu bytes, %zu jobs counted\n", received.size(),
                    printed.size(), engine.jobsPrinted());
        // The count line is already on standard output at this point, so a failed capture write
        // still gives status 1.
        if (capture.is_open()) {
            capture.write(reinterpret_cast<const char*>(received.data()),
                          static_cast<std::streamsize>(received.size()));
            capture.close();
            if (!capture) throw ToolCommon::ToolFailure{"cannot write " + capturePath, 1};
        }
        return 0;
    });
}
