#pragma once

// A virtual printer of the maker's emulations, written from the printer's side of the wire: it takes the
// bytes a host sends, answers the status requests it understands, counts end-of-job markers and keeps a
// capture of everything it received. It knows nothing of transports: front ends (TCP here; accessory,
// Bluetooth LE or a spooler later) open sessions on it and move bytes in and out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Prelix10::Testing {

using Bytes = std::vector<std::uint8_t>;

// Which connection of the printer a session stands for.
enum class PrinterChannel {
    data,    // the print connection (TCP 9100, an accessory stream, the BLE print service)
    status,  // the LAN side connection for status requests (TCP 9101)
};

// How replies to requests other than the status request travel back.
enum class ReplyFraming {
    plain,         // as they are (accessory, Bluetooth LE, raw reads)
    asbExtension,  // inside automatic status block extension ":B" items (the maker's LAN boards)
};

// The command set the printer speaks. The maker's emulations answer with status blocks; ESC/POS answers the
// status port with the four-byte automatic status and keeps an end-of-job counter driven by ESC GS ETX
// commands; mobile ESC/POS answers DLE EOT 4 and the ESC FS NAK handshake on its one connection (and takes
// the maker's status request ESC ACK SOH without an answer).
enum class PrinterDialect { orvo, escPos, escPosMobile };

// The printer's state as the status block reports it. Edited through VirtualPrinterEngine::update().
struct PrinterState {
    bool coverOpen = false;
    bool paperEmpty = false;
    bool paperNearEmpty = false;
    bool paperPresent = false;  // paper held at the exit ("holding paper")
    bool drawerSignal = false;
    bool errorForced = false;  // the error bit, whatever the cause
    bool externalDevice12NotReady = false;
    bool externalDevice34NotReady = false;
    bool externalDeviceConnected[4] = {false, false, false, false};  // devices 1 to 4 (status byte 14)
    int etbCounter = 0;                                              // 0 to 31
    // The code of the interface the host is connected by (status byte 11, packed like the ETB counter);
    // none leaves the byte 0.
    std::optional<int> connectedInterface;
};

struct VirtualPrinterConfig {
    // Status block length n (header 1). 16 reports every field, 9 only bytes up to 8; below 8 there is no
    // ETB counter byte.
    int statusBlockLength = 16;
    int statusVersion = 3;
    // The board sends automatic status blocks by itself (right after connect and on every change) until
    // a host switches them off with ESC RS a 0.
    bool automaticStatus = false;
    ReplyFraming replyFraming = ReplyFraming::asbExtension;
    // Time between receiving an ETB marker and counting it (the printing of the data before it).
    std::chrono::milliseconds printDelay{0};
    // False: the printer never reports a job as printed (ETB markers are not counted).
    bool countsEtb = true;
    // A change the printer's state takes in the same step as it counts a job (the cover opened, or the paper
    // run out, the instant the job is done): the first status that shows the job counted shows it too.
    std::function<void(PrinterState&)> whenJobCounted;
    // After this many print-data bytes the paper runs out (the job stops printing).
    std::optional<std::size_t> paperEmptyAfterDataBytes;
    // Status replies are replaced by bytes that are no status block.
    bool garbageReplies = false;
    // Status replies are cut short to this many bytes.
    std::optional<std::size_t> truncateRepliesTo;
    // Printer information text for ESC GS ) I 1.
    std::string informationText = "LaNmA=00:11:62:AA:BB:CC,PrSrN=VP0000001";
    // Interface names for ESC GS ) I 3, joined by ",".
    std::string mountedInterfacesText = "ETHERNET,USB-B";
    // Commands that ESC GS ) I 7F reports as available; every other command is reported unavailable.
    std::vector<Bytes> availableCommands;
    // Firmware text for ESC # * LF NUL: a name the model table knows and "Ver" once.
    std::string firmwareText = "Kelto59KKVer1.0";
    // Status bytes of the customer display and the input device (bit 0 data stored, bit 1 connected), and
    // the data the input device holds.
    std::uint8_t displayStatus = 0x02;
    std::uint8_t inputDeviceStatus = 0x03;
    Bytes inputDeviceStoredData = {0x31, 0x32, 0x33};
    // The most reply bytes one status block extension item carries; longer replies take more blocks.
    std::size_t replyItemLimit = 0x7000;

    PrinterDialect dialect = PrinterDialect::orvo;
    // ESC/POS: false keeps the counter where it is when ESC GS ETX 2 asks to clear it.
    bool clearsEtbCounter = true;
    // ESC/POS: the counter reply goes out in two pieces (4 bytes, then the rest) this far apart.
    std::optional<std::chrono::milliseconds> splitEtbReplyDelay;
    // ESC/POS: bytes sent on the print connection ahead of each counter reply (noise).
    Bytes noiseBeforeEtbReply;
    // Mobile ESC/POS: the handshake byte, and a status byte that replaces the encoded one.
    std::uint8_t mobileHandshakeByte = 0x26;
    std::optional<std::uint8_t> mobileStatusByte;
    // The input device's status request goes unanswered (its stored data is still sent).
    bool inputDeviceStatusSilent = false;

    // The printer takes what it is sent and answers nothing on any connection: replies are dropped, and
    // automatic status waits (the current one goes out once it speaks again).
    bool silent = false;
    // Every reply and every automatic status goes out this long after it became due.
    std::chrono::milliseconds replyDelay{0};

    // What the end-of-job counter clear (ESC RS E, ESC/POS ESC GS ETX 2) does to jobs taken but not yet
    // printed: false drops them from the count (they are never counted); true keeps them, so a job taken
    // before the clear is counted after it, as if it were a job that came behind it.
    bool clearKeepsTakenJobs = false;
    // What becomes of a job interrupted by the cover opened or the paper run out (its end-of-job marker came
    // while the fault stood): never counted, counted the moment the fault clears, or counted
    // interruptedCountDelay after the fault clears. Its data is printed when it is counted.
    enum class InterruptedJobCount { never, atOnce, late } interruptedJobCount = InterruptedJobCount::never;
    std::chrono::milliseconds interruptedCountDelay{5000};
};

// How much paper the printer has, as its sensors report it.
enum class PaperLevel { ok, nearEmpty, empty };

// What becomes of one reply of the printer (a status reply, or the answer to any other request) on its way
// out: it goes as it is, late, not at all, twice, or garbled (a status block filled with bytes that are no
// status block; any other answer cut to half its length).
struct ReplyFault {
    enum class Kind { none, late, drop, twice, garble } kind = Kind::none;
    std::chrono::milliseconds delay{0};  // for late: on top of the reply delay
};
// Decides the fault of each reply, given its number (0 for the printer's first reply, counted over every
// session). Runs under the engine's lock.
using ReplyFaultPlan = std::function<ReplyFault(std::uint64_t replyNumber)>;

// The four-byte ESC/POS automatic status and the one-byte mobile ESC/POS status as the printer encodes them.
Bytes encodeEscPosStatus(const PrinterState& state);
std::uint8_t encodeEscPosMobileStatus(const PrinterState& state);

// A status block as the printer encodes it (header, status bytes, optional extension).
Bytes encodeStatusBlock(const PrinterState& state, int blockLength, int version,
                        const Bytes* extensionItem = nullptr);
// Reply bytes wrapped in one or more status blocks with ":B" extension items (each item below 0x8000 bytes).
Bytes wrapInStatusBlocks(const PrinterState& state, int blockLength, int version,
                         std::span<const std::uint8_t> reply);
// The same with at most itemLimit reply bytes in each block.
Bytes wrapInStatusBlocks(const PrinterState& state, int blockLength, int version,
                         std::span<const std::uint8_t> reply, std::size_t itemLimit);

class VirtualPrinterEngine;

// One connection's worth of parsing state. Bytes are processed strictly in order.
class PrinterSession {
  public:
    ~PrinterSession();
    PrinterSession(const PrinterSession&) = delete;
    PrinterSession& operator=(const PrinterSession&) = delete;
    PrinterChannel channel() const { return channel_; }
    // Feeds received bytes; returns what the printer answers at once.
    Bytes receive(std::span<const std::uint8_t> bytes);
    // Unsolicited output due now (automatic status after a change); call every few milliseconds.
    Bytes poll();

  private:
    friend class VirtualPrinterEngine;
    PrinterSession(VirtualPrinterEngine& engine, PrinterChannel channel)
        : engine_(engine), channel_(channel) {}
    VirtualPrinterEngine& engine_;
    PrinterChannel channel_;
    Bytes pending_;
    std::uint64_t lastAutomaticStatusVersion_ = 0;
    bool greeted_ = false;
    // Between ESC * r A and ESC * r B, where "b" starts a raster row.
    bool rasterMode_ = false;
    // ESC/POS counter requests not answered yet (the reply waits until the counted data is printed), and
    // reply pieces held back until their time.
    std::size_t etbReportsWaiting_ = 0;
    std::vector<std::pair<std::chrono::steady_clock::time_point, Bytes>> delayed_;
    // Output held back by a reply delay, in order, with the time each piece is due.
    std::deque<std::pair<std::chrono::steady_clock::time_point, Bytes>> slowed_;
    // A reply of the bytes being processed is late by this much: the output they make waits for it.
    std::chrono::milliseconds lateBy_{0};
    // The print data of the job under way on this connection (since its last end-of-job marker), and the
    // part of it that went on paper.
    Bytes jobData_;
    Bytes jobPaper_;
    // Part of that job's print data came while the paper was out or the cover open: the job was interrupted.
    bool jobInterrupted_ = false;
    // Bytes: the output released now, after the silence and delay knobs.
    Bytes releaseLocked(Bytes out);
};

// Extension point for requests beyond the status exchange (spooler, configuration, files, ...).
// Given the unprocessed bytes from a control byte on, a handler answers handled (with the count it consumed
// and the reply), notMine, or needMore when the bytes are a prefix of its request.
struct RequestMatch {
    enum class Kind { notMine, needMore, handled } kind = Kind::notMine;
    std::size_t consumed = 0;
    Bytes reply;  // plain reply; the engine applies the session's framing
};
using RequestHandler = std::function<RequestMatch(std::span<const std::uint8_t> bytes)>;

class VirtualPrinterEngine {
  public:
    explicit VirtualPrinterEngine(VirtualPrinterConfig config = {});

    std::unique_ptr<PrinterSession> openSession(PrinterChannel channel);

    // State access; every change is reported by the next automatic status.
    PrinterState state();
    void update(const std::function<void(PrinterState&)>& change);
    VirtualPrinterConfig config();
    void configure(const std::function<void(VirtualPrinterConfig&)>& change);
    bool automaticStatusEnabled();

    void addRequestHandler(RequestHandler handler);
    // A handler asked first at every position of the print connection, printable bytes included: for
    // transfers whose body is not made of commands (files, firmware images).
    void addPriorityRequestHandler(RequestHandler handler);
    // For handlers only, which run under the engine's lock: changes the configuration at once.
    void configureFromHandler(const std::function<void(VirtualPrinterConfig&)>& change) { change(config_); }

    // Everything received per channel, in order, and the bytes taken as print data: text and every command
    // of the job with its parameters and data, but not the status, counter and mode requests the printer
    // answers or obeys, nor the NUL and end-of-job bytes between commands.
    Bytes capture(PrinterChannel channel);
    std::size_t captureSize(PrinterChannel channel);
    Bytes printedData();
    void clearCapture();
    // Counters a test can assert on: status requests answered (on both channels, or on one), ETB markers.
    std::size_t statusRequestCount();
    std::size_t statusRequestCount(PrinterChannel channel);
    std::size_t etbMarkerCount();

    // Stored data of the input device (a scanned barcode), handed out once each, in order, by the next
    // stored-data requests; while none is queued, the configured inputDeviceStoredData answers.
    void queueStoredData(Bytes data);
    std::size_t queuedStoredDataCount();
    // Whether a job the printer has taken is still to be counted, and will be (no empty paper, no hold).
    bool hasJobsToPrint();
    // Accessory requests answered: display status, input-device status and stored data.
    std::size_t accessoryRequestCount();

    // Bytes the printer sends on its print connection exactly as given (a damaged or hand-made frame),
    // ahead of any automatic status due at the same time.
    void sendRaw(const Bytes& bytes);
    // A status block of the printer's state now, sent on its print connection unasked (a board that sends
    // one now and then whatever its automatic status is set to).
    void sendStatusUnasked();
    // A status the printer gave (a reply, a block sent by itself), as the state was when it gave it.
    struct GivenStatus {
        std::chrono::steady_clock::time_point at;
        bool coverOpen = false;
        bool paperEmpty = false;
        bool paperNearEmpty = false;
        int etbCounter = 0;
    };
    // The statuses the printer gave, oldest first (the last kGivenStatusesKept).
    static constexpr std::size_t kGivenStatusesKept = 16384;
    std::vector<GivenStatus> givenStatuses();

    // What happens to the printer while it is connected, as a person or the paper roll would make it
    // happen. Each change is reported by the next automatic status (at once, on a board that sends them).
    // While the paper is out or the cover is open, print data and end-of-job markers that arrive are
    // neither printed nor counted; a job counted before waits for the paper and is counted once it is back.
    // A job part of whose data came while the paper was out or the cover open is an interrupted job even
    // when its end-of-job marker comes after the fault cleared: it is counted as interruptedJobCount says,
    // and put on paper whole when it is.
    void setPaper(PaperLevel level);
    void setCoverOpen(bool open);
    // The printer goes silent (takes bytes, answers nothing) or speaks again.
    void setSilent(bool silent);
    // Replies and automatic status go out this long after they are due (0: at once). Output held back goes
    // out in order: what is due later waits behind it.
    void setReplyDelay(std::chrono::milliseconds delay);
    // Pieces of output the open sessions still hold back for the reply delay.
    std::size_t heldBackOutputCount();
    // Time from receiving a job's end to having printed it.
    void setPrintDelay(std::chrono::milliseconds delay);
    // The printer stalls mid-job (the status shows nothing of it): jobs received are not counted while it
    // is held, and those whose print delay has passed are counted at once when it goes on.
    void setPrintingHeld(bool held);
    // The fault each reply takes from now on (none: every reply goes as it is).
    void setReplyFaultPlan(ReplyFaultPlan plan);
    // Replies the printer made so far (faulted ones included).
    std::uint64_t replyCount();
    // How the printer counts jobs taken but not printed (see VirtualPrinterConfig).
    void setClearKeepsTakenJobs(bool keeps);
    void setInterruptedJobCount(VirtualPrinterConfig::InterruptedJobCount count,
                                std::chrono::milliseconds delay = std::chrono::milliseconds{5000});
    // The printer is switched off and on again: the jobs it had taken but not printed yet are lost, its
    // end-of-job counter starts at 0 and its automatic status is as configured. (Its connections are the
    // front end's to end.)
    void restart();
    // The printer's own record of the jobs it printed: the print data of each job, in the order they were
    // counted (an end-of-job marker counted once its data was printed), and of each spooled job printed.
    std::vector<Bytes> printedJobs();
    // Of each job in printedJobs(), in the same order, the part of its print data that went on paper (none
    // of what arrived while the paper was out or the cover open).
    std::vector<Bytes> printedJobsOnPaper();
    // Lets time pass for the parts that change by themselves (jobs being printed, the spooler's jobs)
    // while no connection is open.
    void tick();

    // What went on paper: print data that arrived while paper was in and the cover closed, and the data
    // of spooled jobs the spooler printed. printedData() above is everything taken as print data.
    Bytes paperOutput();
    // Jobs printed: end-of-job markers counted once their data was printed, and spooled jobs printed.
    std::size_t jobsPrinted();

    // For handlers only, which run under the engine's lock.
    bool readyToPrintFromHandler() const;
    std::chrono::milliseconds printDelayFromHandler() const { return config_.printDelay; }
    // Status requests answered so far on one channel.
    std::size_t statusRequestCountFromHandler(PrinterChannel channel) const {
        const auto found = statusRequests_.find(channel);
        return found == statusRequests_.end() ? 0 : found->second;
    }
    // Puts a job's data on paper (the paper may run out on the way) and counts the job printed.
    void printJobFromHandler(std::span<const std::uint8_t> data);
    // Called under the engine's lock whenever the engine lets time pass (each receive, poll and state read).
    void addTickHandler(std::function<void()> handler);

  private:
    friend class PrinterSession;
    using Clock = std::chrono::steady_clock;

    Bytes processLocked(PrinterSession& session, std::span<const std::uint8_t> bytes);
    // Processes one command at the front of the bytes; returns the count consumed, 0 when more are needed.
    std::size_t stepDataLocked(std::span<const std::uint8_t> bytes, PrinterSession& session, Bytes& out);
    std::size_t stepStatusLocked(std::span<const std::uint8_t> bytes, PrinterSession& session, Bytes& out);
    // The ESC/POS and mobile ESC/POS commands; 0 when more bytes are needed, npos when the bytes are not one.
    std::size_t stepEscPosLocked(std::span<const std::uint8_t> bytes, PrinterSession& session, Bytes& out);
    // Sends the counter replies that are due and the held-back pieces whose time has come.
    void flushEscPosLocked(PrinterSession& session, Bytes& out);
    void settleLocked();
    void changedLocked() { ++stateVersion_; }
    Bytes statusBlockLocked();
    Bytes statusReplyLocked();
    Bytes frameReplyLocked(const PrinterSession& session, std::span<const std::uint8_t> reply);
    void takePrintDataLocked(std::uint8_t byte);
    // The replies to the information, mounted-interface, command-availability, firmware and accessory
    // requests.
    void addPeripheryHandlers();

    std::mutex mutex_;
    VirtualPrinterConfig config_;
    PrinterState state_;
    bool automaticStatus_;
    std::uint64_t stateVersion_ = 1;
    std::vector<Clock::time_point> pendingEtb_;
    bool printingHeld_ = false;
    // The print data of each job in pendingEtb_, in the same order.
    std::deque<Bytes> pendingJobs_;
    // Jobs interrupted by a fault (cover open, paper out) that the printer counts once it clears, in order.
    std::deque<Bytes> interruptedJobs_;
    // Clears the counter as ESC RS E does (jobs taken but not printed dropped or kept, as configured).
    void clearCounterLocked();
    // Moves interrupted jobs to the print queue once the fault that stopped them has cleared.
    void resumeInterruptedLocked();
    std::vector<Bytes> printedJobs_;
    // What of each job in pendingJobs_ and printedJobs_ went on paper.
    std::deque<Bytes> pendingPaper_;
    std::vector<Bytes> printedPaper_;
    ReplyFaultPlan replyFaultPlan_;
    std::uint64_t replies_ = 0;
    // The session whose bytes are being processed (its job takes the print data), or none.
    PrinterSession* activeSession_ = nullptr;
    // A reply, with the fault the plan gives it applied (for the session that sends it).
    Bytes faultReplyLocked(PrinterSession& session, Bytes reply, bool isStatus);
    // An end-of-job marker taken on the session: the job is printed later unless `counted` is false.
    void endJobLocked(PrinterSession& session, bool counted);
    std::size_t printedCount_ = 0;
    std::map<PrinterChannel, Bytes> capture_;
    Bytes printed_;
    std::map<PrinterChannel, std::size_t> statusRequests_;
    std::size_t etbMarkers_ = 0;
    Bytes rawOutput_;
    std::deque<GivenStatus> givenStatuses_;
    std::vector<RequestHandler> handlers_;
    std::vector<RequestHandler> priorityHandlers_;
    std::deque<Bytes> queuedStoredData_;
    std::size_t accessoryRequests_ = 0;
    Bytes paper_;
    std::size_t jobsPrinted_ = 0;
    std::size_t heldBack_ = 0;
    std::vector<std::function<void()>> tickHandlers_;
    bool inTick_ = false;
};

}  // namespace Prelix10::Testing
