// Every print's fate under seeded random schedules, checked against the virtual printer's own record. A
// schedule mixes the ports (LAN in each of its three status modes, the accessory, Bluetooth LE), the
// delegates, the application's own reads, prints of each form (bytes, command document, spool), batches
// queued at once, replies that come on time, late, never, twice or garbled, and the printer's faults (paper
// out, cover open, a stall, a freeze, a kill, a restart) at any moment of a job. After each print:
// - SUCCESS only when the printer printed that job exactly once (a spool print: the spooler holds it once);
// - "not sent" only when no byte of that job reached the printer;
// - every outcome by its timeout and half a second, counted from the call;
// - every error a message of the README's tables ("When a print fails: is the receipt on paper?") under
//   the fate it has there;
// and no operation hangs. Each job carries a text of its own, so that the printer's record names it.
//
// The suite runs a fixed set of seeds; scripts/fates runs DISABLED_Explore with other seeds for longer
// (PRELIX10_FATES_SECONDS, PRELIX10_FATES_SEED, PRELIX10_FATES_FIRST_SEED, PRELIX10_FATES_SEED_STEP).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "prelix10/core/ThreadStart.hpp"
#include "prelix10/core/TimeKeepingThread.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/setting/OrvoPrinterSetting.hpp"
#include "support/AbsentPrinters.hpp"
#include "support/BluetoothPrinter.hpp"
#include "support/ChildProcess.hpp"
#include "support/InheritedPrinter.hpp"
#include "support/LoopbackLan.hpp"
#include "support/Receipt.hpp"
#include "support/SimulatedAccessory.hpp"
#include "support/SimulatedBle.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

// The includes of the README's service example, which the check runs as written.
#include "ServiceExampleIncludes.inc"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------------------
// The README's tables: which messages a failed print may give, under which fate.

struct ReadmeFates {
    std::vector<std::string> notSent;
    std::vector<std::string> mayBeOnPaper;
    // A spool print's own: the spooler's refusals (not sent), and a request that went unanswered or
    // unread (may be on paper).
    std::vector<std::string> spoolNotSent;
    std::vector<std::string> spoolMayBeOnPaper;

    static bool matches(const std::string& entry, const std::string& message) {
        if (entry.find("...") == std::string::npos) return entry == message;
        // "Unexpected state at line ... of ....": each "..." stands for some text.
        std::string pattern;
        for (std::size_t i = 0; i < entry.size();) {
            if (entry.compare(i, 3, "...") == 0) {
                pattern += ".+";
                i += 3;
                continue;
            }
            const char c = entry[i++];
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
            pattern += c;
        }
        return std::regex_match(message, std::regex(pattern));
    }
    static bool anyMatches(const std::vector<std::string>& entries, const std::string& message) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const std::string& entry) { return matches(entry, message); });
    }
    bool allows(const std::string& message, PrintJobFate fate, bool spool) const {
        if (fate == PrintJobFate::notSent) {
            if (anyMatches(notSent, message)) return true;
            // The spooler's refusals, of which the README names two and "...".
            return spool && (anyMatches(spoolNotSent, message) || message.rfind("Spooler ", 0) == 0);
        }
        if (fate == PrintJobFate::mayBeOnPaper) {
            if (anyMatches(mayBeOnPaper, message)) return true;
            return spool && anyMatches(spoolMayBeOnPaper, message);
        }
        return false;
    }
};

std::vector<std::string> quotedIn(const std::string& text) {
    std::vector<std::string> found;
    const std::regex quoted("\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

ReadmeFates readReadme() {
    ReadmeFates fates;
    std::ifstream in(std::string(PRELIX10_SOURCE_DIR) + "/README.md");
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string>* table = nullptr;
    bool inRows = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Nothing of the job was sent (not sent):", 0) == 0) {
            table = &fates.notSent;
            inRows = false;
            continue;
        }
        if (line.rfind("The job may be on paper (may be on paper):", 0) == 0) {
            table = &fates.mayBeOnPaper;
            inRows = false;
            continue;
        }
        if (!table) continue;
        if (line.rfind("|", 0) != 0) {
            if (inRows) table = nullptr;  // the table ended
            continue;
        }
        inRows = true;
        const std::size_t end = line.find('|', 1);
        if (end == std::string::npos) continue;
        for (const auto& message : quotedIn(line.substr(1, end - 1))) table->push_back(message);
    }
    std::smatch match;
    if (std::regex_search(text, match, std::regex("spooler refuses the job \\(([^)]*)\\)")))
        fates.spoolNotSent = quotedIn(match[1].str());
    if (std::regex_search(text, match, std::regex("could not be read \\(([^)]*)\\)")))
        fates.spoolMayBeOnPaper = quotedIn(match[1].str());
    return fates;
}

// ---------------------------------------------------------------------------------------------------------
// A schedule, made from its seed alone.

enum class Port { lan, accessory, bluetoothLE };
enum class StatusMode { statusPort, printConnection, automatic };
enum class Form { bytes, document, spool };
enum class EventKind {
    paperOut,
    coverOpen,
    stall,
    freeze,
    kill,
    restart,
    slowReplies,
    drop,
    loseReply,
    slowPrint
};
// statusAfterChange: the paper's near-end sensor changes and the status is read at once (after a read whose
// reply comes past its timeout, when the schedule's replies are late): the read must tell the change.
enum class ReadKind { status, information, configuration, statusAfterChange };

const char* name(Port port) {
    switch (port) {
        case Port::lan:
            return "lan";
        case Port::accessory:
            return "accessory";
        case Port::bluetoothLE:
            return "bluetooth-le";
    }
    return "?";
}
const char* name(StatusMode mode) {
    switch (mode) {
        case StatusMode::statusPort:
            return "status-port";
        case StatusMode::printConnection:
            return "print-connection";
        case StatusMode::automatic:
            return "automatic";
    }
    return "?";
}
const char* name(Form form) {
    switch (form) {
        case Form::bytes:
            return "bytes";
        case Form::document:
            return "document";
        case Form::spool:
            return "spool";
    }
    return "?";
}
const char* name(EventKind kind) {
    switch (kind) {
        case EventKind::paperOut:
            return "paper-out";
        case EventKind::coverOpen:
            return "cover-open";
        case EventKind::stall:
            return "stall";
        case EventKind::freeze:
            return "freeze";
        case EventKind::kill:
            return "kill";
        case EventKind::restart:
            return "restart";
        case EventKind::slowReplies:
            return "slow-replies";
        case EventKind::drop:
            return "drop";
        case EventKind::loseReply:
            return "lose-reply";
        case EventKind::slowPrint:
            return "slow-print";
    }
    return "?";
}
const char* name(ReadKind kind) {
    switch (kind) {
        case ReadKind::status:
            return "status";
        case ReadKind::information:
            return "information";
        case ReadKind::configuration:
            return "configuration";
        case ReadKind::statusAfterChange:
            return "status-after-change";
    }
    return "?";
}

// Delegates, as bits.
constexpr unsigned kPrinterDelegate = 1, kDrawerDelegate = 2, kInputDelegate = 4, kDisplayDelegate = 8;

struct PrintStep {
    std::vector<Form> forms;   // more than one: a batch, queued at once
    std::vector<int> fillers;  // text after each job's own text, in bytes
    int gapMs = 0;             // the pause before the step
};
struct Event {
    int atMs = 0;
    EventKind kind = EventKind::paperOut;
    int forMs = 0;    // until the printer is itself again
    int delayMs = 0;  // slow replies: each reply and status this late
};
struct Read {
    int atMs = 0;
    ReadKind kind = ReadKind::status;
};
// A fault that begins a while after a step's prints were called, so that it meets a print under way: a
// silence (freeze) of 1 s, 2 s or 10 s, a stall that begins mid-job (the printer takes afterBytes more
// bytes, then stops reading), a restart (times of them, forMs apart, within two seconds), the print
// connection dropped, status replies lost (times of them), or a printer slow to print (its jobs counted
// forMs late). One set up before the step's prints are called (beforeCall) meets them from their start: a
// print connection stalled before the step's preamble is read, a job counted late.
struct AnchoredEvent {
    int step = 0;
    int afterMs = 0;
    EventKind kind = EventKind::freeze;
    int forMs = 0;
    int afterBytes = 0;
    int times = 1;
    bool beforeCall = false;
};

struct Schedule {
    std::uint64_t seed = 0;
    Port port = Port::lan;
    StatusMode mode = StatusMode::printConnection;
    unsigned delegates = 0;
    int printTimeoutMs = 2500;
    int statusTimeoutMs = 3000;
    int configurationTimeoutMs = 3000;
    int printDelayMs = 0;
    int replyDelayMs = 0;  // every reply and status this late, all along
    // Of each thousand replies, this many take a fault; a late one comes up to lateMaxMs late.
    int faultPerMille = 0;
    int lateMaxMs = 0;
    std::vector<PrintStep> steps;
    std::vector<Event> events;
    std::vector<Read> reads;
    std::vector<AnchoredEvent> anchored;
    // How the printer counts the jobs it took but has not printed (printers differ): its counter clear keeps
    // them; a job interrupted by the cover or the paper is counted never, at once or late once it clears.
    bool clearKeepsTakenJobs = false;
    // LAN: a second host prints to the same printer (two tills, one kitchen printer), a job every so often.
    bool secondHost = false;
    VirtualPrinterConfig::InterruptedJobCount interruptedJobCount =
        VirtualPrinterConfig::InterruptedJobCount::never;
    int interruptedCountDelayMs = 0;
    // Moments at which the process forks a child that prints to and closes the printer it inherited.
    std::vector<int> forksAtMs;
    // The printer sends a status block unasked on its print connection this often (0: never), whatever its
    // status mode.
    int unaskedEveryMs = 0;
    // Other hosts' jobs the printer takes just before the steps of these indexes are called, and how long
    // those jobs take to print.
    std::vector<int> foreignJobsBeforeSteps;
    int foreignJobPrintMs = 0;
    // Before a statusAfterChange read, a status read whose replies come this much past its timeout (0: none).
    int lateReplyProbeMs = 0;

    int printCount() const {
        int count = 0;
        for (const auto& step : steps) count += static_cast<int>(step.forms.size());
        return count;
    }
    void describeLaterDraws(std::ostringstream& out) const {
        if (clearKeepsTakenJobs) out << " clear-keeps-taken-jobs";
        if (secondHost) out << " second-host";
        using Count = VirtualPrinterConfig::InterruptedJobCount;
        if (interruptedJobCount == Count::atOnce) out << " interrupted-jobs=at-once";
        if (interruptedJobCount == Count::late)
            out << " interrupted-jobs=late:" << interruptedCountDelayMs << "ms";
        if (unaskedEveryMs > 0) out << " unasked-status-every=" << unaskedEveryMs << "ms";
        if (lateReplyProbeMs > 0) out << " late-reply-before-change=" << lateReplyProbeMs << "ms";
        if (!foreignJobsBeforeSteps.empty()) {
            out << " foreign-jobs=[" << foreignJobPrintMs << "ms before steps";
            for (const int step : foreignJobsBeforeSteps) out << " " << step;
            out << "]";
        }
        if (anchored.empty()) return;
        out << " anchored=[";
        const char* separator = "";
        for (const auto& event : anchored) {
            out << separator << "step " << event.step;
            if (event.beforeCall) {
                out << " before";
            } else {
                out << " +" << event.afterMs << "ms";
            }
            out << " " << name(event.kind);
            if (event.kind == EventKind::stall) out << " after " << event.afterBytes << " bytes";
            if (event.times > 1) out << " x" << event.times;
            out << " " << event.forMs << "ms";
            separator = ", ";
        }
        out << "]";
    }
    std::string describe() const {
        std::ostringstream out;
        out << "port=" << name(port) << " status=" << name(mode) << " delegates=";
        if (delegates == 0) out << "none";
        const char* separator = "";
        for (const auto& [bit, label] :
             {std::pair{kPrinterDelegate, "printer"}, std::pair{kDrawerDelegate, "drawer"},
              std::pair{kInputDelegate, "input"}, std::pair{kDisplayDelegate, "display"}}) {
            if (delegates & bit) {
                out << separator << label;
                separator = "+";
            }
        }
        out << " timeouts=print:" << printTimeoutMs << ",status:" << statusTimeoutMs
            << ",configuration:" << configurationTimeoutMs << " print-delay=" << printDelayMs
            << " reply-delay=" << replyDelayMs << " reply-faults=" << faultPerMille
            << "/1000(late<=" << lateMaxMs << "ms) prints=[";
        separator = "";
        for (const auto& step : steps) {
            out << separator << "+" << step.gapMs << "ms ";
            if (step.forms.size() > 1) out << "batch(";
            for (std::size_t i = 0; i < step.forms.size(); ++i)
                out << (i ? "," : "") << name(step.forms[i]) << ":" << step.fillers[i];
            if (step.forms.size() > 1) out << ")";
            separator = " ";
        }
        out << "] events=[";
        separator = "";
        for (const auto& event : events) {
            out << separator << event.atMs << "ms " << name(event.kind);
            if (event.kind == EventKind::slowReplies) out << ":" << event.delayMs << "ms";
            out << " " << event.forMs << "ms";
            separator = ", ";
        }
        out << "] reads=[";
        separator = "";
        for (const auto& read : reads) {
            out << separator << read.atMs << "ms " << name(read.kind);
            separator = ", ";
        }
        out << "]";
        describeLaterDraws(out);
        if (!forksAtMs.empty()) {
            out << " forks=[";
            separator = "";
            for (const int at : forksAtMs) {
                out << separator << at << "ms";
                separator = ", ";
            }
            out << "]";
        }
        return out.str();
    }
};

// Draws of their own stream, so that the schedule of a seed keeps what the draws above made of it: jobs
// larger than a socket buffer (a write that can end part-way), stalls that begin mid-job, and silences of
// 1 s and 10 s while a print runs.
void drawLongWritesAndAnchoredFaults(Schedule& s) {
    std::mt19937_64 random(s.seed ^ 0x2545F4914F6CDD1DULL);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto chance = [&](int percent) { return pick(0, 99) < percent; };
    // Longer than what the connection holds: over the accessory its chunks; over Bluetooth LE a write goes
    // in acknowledged chunks of 512 bytes, so long jobs stay shorter there.
    // Over LAN a job as bytes (a raster image, say) is longer than the host's send buffer can grow to (4 MiB)
    // and the printer's receive buffer; a command document stays shorter, since its text is compiled
    // within the print's time.
    auto longJob = [&](Form form) {
        switch (s.port) {
            case Port::lan:
                if (form != Form::bytes) return pick(48 * 1024, 192 * 1024);
                return pick(4608 * 1024, 6 * 1024 * 1024);
            case Port::accessory:
                return pick(48 * 1024, 192 * 1024);
            case Port::bluetoothLE:
                return pick(16 * 1024, 48 * 1024);
        }
        return 0;
    };
    for (auto& step : s.steps) {
        for (std::size_t i = 0; i < step.fillers.size(); ++i)
            if (chance(10)) step.fillers[i] = longJob(step.forms[i]);
    }
    s.clearKeepsTakenJobs = chance(25);
    s.secondHost = s.port == Port::lan && chance(15);
    using Count = VirtualPrinterConfig::InterruptedJobCount;
    const int count = pick(0, 2);
    s.interruptedJobCount = count == 0 ? Count::never : count == 1 ? Count::atOnce : Count::late;
    if (s.interruptedJobCount == Count::late) s.interruptedCountDelayMs = pick(200, 8000);
    const int anchored = chance(50) ? pick(1, 2) : 0;
    for (int i = 0; i < anchored; ++i) {
        AnchoredEvent event;
        event.step = pick(0, static_cast<int>(s.steps.size()) - 1);
        if (chance(50)) {
            event.kind = EventKind::freeze;
            event.afterMs = pick(0, 300);
            event.forMs = chance(50) ? 1000 : 10000;
        } else {
            // The step's first job is long, and the printer stops taking bytes somewhere inside it.
            event.kind = EventKind::stall;
            auto& step = s.steps[static_cast<std::size_t>(event.step)];
            auto& filler = step.fillers.front();
            filler = std::max(filler, longJob(step.forms.front()));
            event.afterBytes = pick(64, std::min(filler, 32 * 1024));
            event.forMs = pick(s.printTimeoutMs / 2, s.printTimeoutMs * 2);
        }
        s.anchored.push_back(event);
    }
}

// The forks of a schedule, drawn apart from the rest (the schedules of the earlier seeds stay as they were).
void drawForks(Schedule& s, int estimateMs) {
    std::mt19937_64 random(s.seed ^ 0xF0F0C4117DULL);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const int forks = pick(0, 2);
    for (int i = 0; i < forks; ++i) s.forksAtMs.push_back(pick(0, estimateMs));
    std::sort(s.forksAtMs.begin(), s.forksAtMs.end());
}

// The faults that make a status stale or give a job's count to another job, drawn apart from the rest (the
// schedules of the draws above stay as they were): status blocks the printer sends unasked; restarts, once
// or several times, and drops of the print connection with a ticket in flight; a status request lost
// mid-job; a job counted late (longer to print than its print waits) with the next one behind it; a block
// lost with a job's count; another host's job taken just before a step whose preamble waits in a stalled
// print connection; and, for a poll that gives way, replies late.
void drawStaleStatusFaults(Schedule& s) {
    std::mt19937_64 random(s.seed ^ 0x57A1E5747A7D5ULL);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto chance = [&](int percent) { return pick(0, 99) < percent; };
    const int last = static_cast<int>(s.steps.size()) - 1;
    // A third of the schedules is made for one of these faults (on a printer where it can happen), so that
    // each is met within a minute or two of new seeds.
    enum class Focus { none, pollGaveWay, preambleStalled, countLate, lateReply, countResumedLate };
    const int focusDraw = pick(0, 14);
    const Focus focus = focusDraw < 5 ? static_cast<Focus>(focusDraw + 1) : Focus::none;
    if (focus == Focus::preambleStalled || focus == Focus::countLate) {
        s.port = Port::lan;
        s.mode = focus == Focus::preambleStalled ? StatusMode::statusPort : StatusMode::automatic;
        s.secondHost = false;
        s.clearKeepsTakenJobs = focus == Focus::countLate;
    }
    if (focus == Focus::pollGaveWay || focus == Focus::lateReply) {
        if (s.port == Port::lan) s.mode = StatusMode::printConnection;
        if (s.mode == StatusMode::statusPort) s.mode = StatusMode::printConnection;
        if (focus == Focus::pollGaveWay && s.delegates == 0) s.delegates = kPrinterDelegate;
    }
    if (focus == Focus::countResumedLate) s.clearKeepsTakenJobs = true;
    const bool automaticLan = s.port == Port::lan && s.mode == StatusMode::automatic;
    auto add = [&](EventKind kind, int afterMs, int forMs, int times = 1) {
        AnchoredEvent event;
        event.step = pick(0, last);
        event.kind = kind;
        event.afterMs = afterMs;
        event.forMs = forMs;
        event.times = times;
        s.anchored.push_back(event);
        return &s.anchored.back();
    };
    if (chance(20)) s.unaskedEveryMs = pick(100, 1500);
    if (chance(15)) add(EventKind::restart, pick(0, 400), pick(0, 300), chance(40) ? pick(2, 4) : 1);
    if (chance(15)) add(EventKind::drop, pick(0, 400), 0);
    if (chance(s.mode == StatusMode::statusPort ? 35 : 15))
        add(EventKind::loseReply, pick(0, 600), 0, pick(1, 2));
    // A job counted late, the next one called right behind it: its count must not be taken for the next
    // job's (a printer whose counter clear keeps the jobs it took counts it after the next job's clear).
    if (focus == Focus::countResumedLate) {
        // A job counted late whose connection drops once it is written: its count is carried to the next
        // connection, where the printer shows itself ready before it counts the job.
        AnchoredEvent* slow = add(EventKind::slowPrint, 0, s.printTimeoutMs + pick(300, 3000));
        slow->beforeCall = true;
        AnchoredEvent drop;
        drop.step = slow->step;
        drop.kind = EventKind::drop;
        drop.afterMs = pick(200, 800);
        s.anchored.push_back(drop);
    }
    for (int i = 0; i < (automaticLan ? 2 : 1); ++i) {
        if (!chance(focus == Focus::countLate ? 100 : automaticLan ? 70 : 20)) continue;
        add(EventKind::slowPrint, 0, s.printTimeoutMs + pick(300, 3000))->beforeCall = true;
        if (chance(automaticLan ? 80 : 50)) s.clearKeepsTakenJobs = true;
        s.steps[static_cast<std::size_t>(std::min(last, s.anchored.back().step + 1))].gapMs = pick(0, 100);
    }
    // The block that shows a job's count lost: the printer is silent as the job ends.
    if (automaticLan && chance(25)) add(EventKind::freeze, pick(0, 800), 2000);
    // A poll (the delegates') that gave way to a print while the printer's replies come late.
    if (s.delegates != 0 && s.mode != StatusMode::statusPort &&
        chance(focus == Focus::pollGaveWay ? 100 : 40)) {
        s.faultPerMille = std::max(s.faultPerMille, pick(1, 4) * 100);
        s.replyDelayMs = std::max(s.replyDelayMs, pick(100, 600));
    }
    // The status read right after a change, at times after a read whose reply came past its timeout (the
    // printer's replies late, s.lateReplyProbeMs beyond the status timeout).
    if (!(s.port == Port::lan && s.mode == StatusMode::automatic) &&
        (focus == Focus::pollGaveWay || focus == Focus::lateReply || chance(60))) {
        const int probes = focus == Focus::none ? pick(2, 4) : pick(4, 8);
        for (int i = 0; i < probes; ++i) s.reads.push_back(Read{pick(0, 6000), ReadKind::statusAfterChange});
        std::sort(s.reads.begin(), s.reads.end(),
                  [](const Read& a, const Read& b) { return a.atMs < b.atMs; });
        if (focus == Focus::lateReply || (focus != Focus::pollGaveWay && chance(80)))
            s.lateReplyProbeMs = pick(200, 1500);
    }
    // Over LAN with the status read apart from the job (the status port, or the print connection), another
    // host's job taken just before a step; its preamble then waits in a stalled print connection while that
    // job is counted. (A printer whose counter clear drops the jobs it took: one that keeps them would count
    // the other host's job after this host's clear, which no host can tell from its own.)
    if (s.port == Port::lan && s.mode != StatusMode::automatic && !s.clearKeepsTakenJobs &&
        chance(s.mode == StatusMode::statusPort ? 80 : 20)) {
        s.foreignJobPrintMs = pick(200, 1500);
        const int jobs = focus == Focus::preambleStalled ? pick(2, 4) : pick(1, 3);
        for (int i = 0; i < jobs; ++i) {
            const int step = pick(0, last);
            if (std::find(s.foreignJobsBeforeSteps.begin(), s.foreignJobsBeforeSteps.end(), step) !=
                s.foreignJobsBeforeSteps.end())
                continue;
            s.foreignJobsBeforeSteps.push_back(step);
            const bool stalledThere = std::any_of(
                s.anchored.begin(), s.anchored.end(),
                [&](const AnchoredEvent& e) { return e.kind == EventKind::stall && e.step == step; });
            if (chance(85) && !stalledThere) {
                AnchoredEvent stall;
                stall.step = step;
                stall.kind = EventKind::stall;
                stall.beforeCall = true;
                stall.forMs = s.foreignJobPrintMs + pick(200, s.printTimeoutMs);
                s.anchored.push_back(stall);
            }
        }
    }
}

// PRELIX10_FATES_EARLIER_DRAWS=1 (or a suite seed written "N:earlier") makes a seed's schedule as the
// generator drew it before drawStaleStatusFaults: the seeds held to catch the faults put back before it keep
// their schedules.
std::atomic<bool> earlierDrawsForSeed{false};
bool earlierDraws() {
    if (earlierDrawsForSeed.load()) return true;
    const char* value = std::getenv("PRELIX10_FATES_EARLIER_DRAWS");
    return value && std::string(value) == "1";
}

Schedule makeSchedule(std::uint64_t seed) {
    std::mt19937_64 random(seed ^ 0x5DEECE66DULL);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto chance = [&](int percent) { return pick(0, 99) < percent; };
    auto oneOf = [&](std::initializer_list<int> values) {
        return *(values.begin() + pick(0, static_cast<int>(values.size()) - 1));
    };
    Schedule s;
    s.seed = seed;
    const int port = pick(0, 3);  // LAN twice as often: it has three status modes
    s.port = port <= 1 ? Port::lan : port == 2 ? Port::accessory : Port::bluetoothLE;
    // Over the accessory and Bluetooth LE the host asks for its status on the print connection; the
    // printer may still start with its automatic status on, until the host switches it off.
    s.mode = s.port == Port::lan ? static_cast<StatusMode>(pick(0, 2))
                                 : (chance(50) ? StatusMode::automatic : StatusMode::printConnection);
    const int delegates = pick(0, 5);
    s.delegates = delegates == 0 ? 0u : delegates == 5 ? 15u : 1u << (delegates - 1);
    s.printTimeoutMs = oneOf({1500, 2500, 2500, 4000});
    s.statusTimeoutMs = oneOf({1000, 3000});
    s.configurationTimeoutMs = oneOf({1000, 3000});
    s.printDelayMs = oneOf({0, 0, 100, 500, 1500, 2500});
    s.replyDelayMs = chance(40) ? oneOf({300, 1000, 1000, 2000}) : 0;
    s.faultPerMille = oneOf({0, 0, 30, 100, 250});
    s.lateMaxMs = s.printTimeoutMs * 6 / 5;
    const int steps = pick(3, 9);
    int estimateMs = 0;
    for (int i = 0; i < steps; ++i) {
        PrintStep step;
        const int count = chance(20) ? pick(2, 4) : 1;
        for (int j = 0; j < count; ++j) {
            step.forms.push_back(chance(20) ? Form::spool : chance(50) ? Form::bytes : Form::document);
            step.fillers.push_back(chance(70) ? pick(0, 200) : pick(200, 6000));
        }
        step.gapMs = pick(0, 300);
        estimateMs += step.gapMs + count * (s.printDelayMs + 400);
        s.steps.push_back(std::move(step));
    }
    estimateMs = std::max(estimateMs, 1500);
    const int events = pick(0, 6);
    for (int i = 0; i < events; ++i) {
        Event event;
        event.atMs = pick(0, estimateMs);
        event.kind = static_cast<EventKind>(pick(0, 6));
        event.forMs = event.kind == EventKind::restart ? pick(0, 300) : pick(100, s.printTimeoutMs * 3 / 2);
        if (event.kind == EventKind::slowReplies) event.delayMs = pick(100, s.printTimeoutMs * 6 / 5);
        s.events.push_back(event);
    }
    std::sort(s.events.begin(), s.events.end(),
              [](const Event& a, const Event& b) { return a.atMs < b.atMs; });
    const int reads = pick(0, 4);
    for (int i = 0; i < reads; ++i)
        s.reads.push_back(Read{pick(0, estimateMs), static_cast<ReadKind>(pick(0, 2))});
    std::sort(s.reads.begin(), s.reads.end(), [](const Read& a, const Read& b) { return a.atMs < b.atMs; });
    drawLongWritesAndAnchoredFaults(s);
    drawForks(s, estimateMs);
    if (!earlierDraws()) drawStaleStatusFaults(s);
    return s;
}

// The fault of reply number n: drawn from the seed and n alone.
ReplyFault replyFault(std::uint64_t seed, int perMille, int lateMaxMs, std::uint64_t n) {
    std::uint64_t h = seed * 0x9E3779B97F4A7C15ULL + (n + 1) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 29;
    ReplyFault fault;
    if (static_cast<int>(h % 1000) >= perMille) return fault;
    switch ((h >> 12) % 4) {
        case 0:
            fault.kind = ReplyFault::Kind::late;
            fault.delay = std::chrono::milliseconds(
                static_cast<int>((h >> 20) % static_cast<std::uint64_t>(lateMaxMs + 1)));
            break;
        case 1:
            fault.kind = ReplyFault::Kind::drop;
            break;
        case 2:
            fault.kind = ReplyFault::Kind::twice;
            break;
        default:
            fault.kind = ReplyFault::Kind::garble;
            break;
    }
    return fault;
}

// ---------------------------------------------------------------------------------------------------------
// The printer of a schedule, on its port, with its faults.

struct QuietPrinterDelegate : PrinterDelegate {};
struct QuietDrawerDelegate : DrawerDelegate {};
struct QuietInputDelegate : InputDeviceDelegate {};
struct QuietDisplayDelegate : DisplayDelegate {};

class Rig {
  public:
    explicit Rig(const Schedule& s) : schedule_(s) {
        VirtualPrinterConfig config;
        config.automaticStatus = s.mode == StatusMode::automatic;
        config.printDelay = std::chrono::milliseconds(s.printDelayMs);
        config.replyDelay = std::chrono::milliseconds(s.replyDelayMs);
        if (s.port != Port::lan) config.replyFraming = ReplyFraming::plain;
        engine = std::make_shared<VirtualPrinterEngine>(config);
        spooler = std::make_unique<VirtualPrinterSpooler>(*engine);
        if (s.port == Port::lan) {
            server = std::make_unique<VirtualPrinterServer>(*engine);
            dataPort_ = server->dataPort();
            statusPort_ = server->statusPort();
            DiscoveryIdentity identity;
            if (s.mode == StatusMode::statusPort) {
                identity.deviceModel = "Telva75 (ORV-001)";  // reads its status on the status port
                identity.nameDetail = "Telva75";
            } else if (s.mode == StatusMode::automatic) {
                identity.boardName = "Ubrek-EF91/92";
            }
            std::vector<DiscoveryIdentity> identities{identity};
            if (s.secondHost) {
                // The same printer as the second host finds it: another door to the same engine.
                try {
                    secondServer_ = std::make_unique<VirtualPrinterServer>(*engine, dataPort_, statusPort_,
                                                                           kSecondHostAddress);
                    identity.ipAddress = {127, 0, 0, 2};
                    identity.macAddress = {0x00, 0x11, 0x62, 0xAA, 0xBB, 0xCD};
                    identities.push_back(identity);
                } catch (const std::runtime_error&) {
                    secondServer_.reset();  // the port is taken there: this schedule has one host
                }
            }
            responder = std::make_unique<VirtualPrinterDiscovery>(identities);
            lan = std::make_unique<LoopbackLan>(dataPort_, statusPort_, responder->port());
            printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
            if (secondServer_) {
                secondPrinter =
                    OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.2", false));
                secondPrinter->setOpenTimeout(3000);
                secondPrinter->setPrintTimeout(s.printTimeoutMs);
                secondPrinter->setGetStatusTimeout(s.statusTimeoutMs);
            }
        } else {
            bluetooth = installSimulatedBluetooth();
            if (s.port == Port::accessory) {
                accessory = addAccessoryPrinter(*bluetooth.manager, engine);
                printer = makeBluetoothPrinter(InterfaceType::bluetooth);
            } else {
                peripheral = addBlePrinter(*bluetooth.central, engine);
                printer = makeBluetoothPrinter(InterfaceType::bluetoothLE);
            }
        }
        printer->setOpenTimeout(3000);
        printer->setPrintTimeout(s.printTimeoutMs);
        printer->setGetStatusTimeout(s.statusTimeoutMs);
        printer->setOrvoConfigurationTimeout(s.configurationTimeoutMs);
        if (s.delegates & kPrinterDelegate) printer->setPrinterDelegate(printerDelegate_);
        if (s.delegates & kDrawerDelegate) printer->setDrawerDelegate(drawerDelegate_);
        if (s.delegates & kInputDelegate) printer->setInputDeviceDelegate(inputDelegate_);
        if (s.delegates & kDisplayDelegate) printer->setDisplayDelegate(displayDelegate_);
        engine->setClearKeepsTakenJobs(s.clearKeepsTakenJobs);
        engine->setInterruptedJobCount(s.interruptedJobCount,
                                       std::chrono::milliseconds(s.interruptedCountDelayMs));
        if (s.faultPerMille > 0 || needsLostReplies(s)) {
            const auto seed = s.seed;
            const int perMille = s.faultPerMille, lateMax = s.lateMaxMs;
            engine->setReplyFaultPlan([seed, perMille, lateMax, lose = repliesToLose_](std::uint64_t n) {
                // A reply lost on purpose (an anchored fault) comes first.
                for (int left = lose->load(); left > 0; left = lose->load()) {
                    if (lose->compare_exchange_weak(left, left - 1))
                        return ReplyFault{ReplyFault::Kind::drop, {}};
                }
                return perMille > 0 ? replyFault(seed, perMille, lateMax, n) : ReplyFault{};
            });
        }
    }
    static bool needsLostReplies(const Schedule& s) {
        return std::any_of(s.anchored.begin(), s.anchored.end(),
                           [](const AnchoredEvent& e) { return e.kind == EventKind::loseReply; });
    }
    ~Rig() {
        printer.reset();
        secondPrinter.reset();
        if (schedule_.port == Port::lan) {
            lan.reset();
            responder.reset();
            server.reset();
            secondServer_.reset();
        } else {
            if (peripheral) peripheral->dropLink();
            uninstallSimulatedBluetooth();
        }
        spooler.reset();
        engine.reset();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // A fault begins (on) or ends (off).
    // A stall with afterBytes: the printer takes that many more bytes first (a stall that begins mid-job).
    void apply(EventKind kind, bool on, int delayMs = 0, int afterBytes = 0) {
        switch (kind) {
            case EventKind::drop:
                // The print connection ends under the job; the printer keeps what it took.
                if (!on || killed_) break;
                if (server) {
                    server->dropConnections();
                } else if (accessory) {
                    bluetooth.manager->reconnectAccessory(accessory);
                } else if (peripheral) {
                    peripheral->dropLink();
                }
                break;
            case EventKind::loseReply:
                if (on) repliesToLose_->fetch_add(1);
                break;
            case EventKind::slowPrint:
                engine->setPrintDelay(std::chrono::milliseconds(on ? delayMs : schedule_.printDelayMs));
                break;
            case EventKind::slowReplies:
                engine->setReplyDelay(std::chrono::milliseconds(on ? delayMs : schedule_.replyDelayMs));
                break;
            case EventKind::paperOut:
                engine->setPaper(on ? PaperLevel::empty : PaperLevel::ok);
                break;
            case EventKind::coverOpen:
                engine->setCoverOpen(on);
                break;
            case EventKind::freeze:
                engine->setSilent(on);
                break;
            case EventKind::stall:
                // The printer stops taking bytes (its buffers fill), then takes them again.
                if (server) {
                    ConnectionFaults faults;
                    if (on && afterBytes > 0) {
                        faults.stallAfterMoreBytes = static_cast<std::size_t>(afterBytes);
                    } else if (on) {
                        faults.stallAfterBytes = 0;
                    }
                    server->setFaults(PrinterChannel::data, faults);
                } else if (accessory) {
                    SimulatedAccessoryFaults faults;
                    faults.noSpace = on && afterBytes == 0;
                    if (on && afterBytes > 0) faults.noSpaceAfterBytes = static_cast<std::size_t>(afterBytes);
                    accessory->setFaults(faults);
                } else if (peripheral) {
                    SimulatedBleFaults faults;
                    faults.busy = on;
                    faults.neverAcknowledgeWrite = on;
                    peripheral->setFaults(faults);
                }
                break;
            case EventKind::kill:
            case EventKind::restart:
                if (on) {
                    kill();
                } else {
                    comeBack();
                }
                break;
        }
    }
    // Every fault ends: the printer is itself again.
    void heal() {
        engine->setReplyFaultPlan(nullptr);
        for (const auto kind : {EventKind::paperOut, EventKind::coverOpen, EventKind::freeze,
                                EventKind::stall, EventKind::slowReplies, EventKind::slowPrint})
            apply(kind, false);
        if (killed_) comeBack();
    }
    // Another host's job (its own counter clear, its text, its end-of-job marker), taken at once and printed
    // printMs later.
    void foreignJob(const std::string& text, int printMs) {
        if (killed_) return;
        Bytes job{0x1B, 0x1E, 0x45, 0x00};
        job.insert(job.end(), text.begin(), text.end());
        job.push_back(0x17);
        engine->setPrintDelay(std::chrono::milliseconds(printMs));
        engine->openSession(PrinterChannel::data)->receive(job);
        engine->setPrintDelay(std::chrono::milliseconds(schedule_.printDelayMs));
    }

    std::shared_ptr<VirtualPrinterEngine> engine;
    std::unique_ptr<VirtualPrinterSpooler> spooler;
    std::shared_ptr<OrvoPrinter> printer;
    // The second host's printer object (a LAN schedule with a second host), or none.
    std::shared_ptr<OrvoPrinter> secondPrinter;

  private:
    static constexpr std::uint32_t kSecondHostAddress = 0x7F000002;  // 127.0.0.2
    std::unique_ptr<VirtualPrinterServer> secondServer_;
    // Switched off: its connections end and it answers nothing, not even discovery.
    void kill() {
        if (killed_) return;
        killed_ = true;
        if (server) {
            responder->setSilent(true);
            server.reset();
            if (secondServer_) secondServer_.reset();
        } else if (accessory) {
            accessory->disconnect();
        } else if (peripheral) {
            SimulatedBleFaults faults;
            faults.neverConnect = true;
            peripheral->setFaults(faults);
            peripheral->dropLink();
        }
    }
    // Switched on again: what it had not printed is lost, and it starts afresh.
    void comeBack() {
        if (!killed_) return;
        killed_ = false;
        engine->restart();
        if (schedule_.port == Port::lan) {
            server = std::make_unique<VirtualPrinterServer>(*engine, dataPort_, statusPort_);
            if (schedule_.secondHost) {
                try {
                    secondServer_ = std::make_unique<VirtualPrinterServer>(*engine, dataPort_, statusPort_,
                                                                           kSecondHostAddress);
                } catch (const std::runtime_error&) {
                    // Its port was taken meanwhile: the second host finds no printer from now on.
                }
            }
            responder->setSilent(false);
        } else if (accessory) {
            accessory->reconnect();
        } else if (peripheral) {
            peripheral->setFaults(SimulatedBleFaults{});
        }
    }

    const Schedule schedule_;
    std::unique_ptr<VirtualPrinterServer> server;
    std::unique_ptr<VirtualPrinterDiscovery> responder;
    std::unique_ptr<LoopbackLan> lan;
    std::uint16_t dataPort_ = 0, statusPort_ = 0;
    SimulatedBluetooth bluetooth;
    std::shared_ptr<SimulatedAccessory> accessory;
    std::shared_ptr<SimulatedBlePeripheral> peripheral;
    bool killed_ = false;
    // Replies the fault plan is still to lose on purpose.
    std::shared_ptr<std::atomic<int>> repliesToLose_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QuietPrinterDelegate> printerDelegate_ = std::make_shared<QuietPrinterDelegate>();
    std::shared_ptr<QuietDrawerDelegate> drawerDelegate_ = std::make_shared<QuietDrawerDelegate>();
    std::shared_ptr<QuietInputDelegate> inputDelegate_ = std::make_shared<QuietInputDelegate>();
    std::shared_ptr<QuietDisplayDelegate> displayDelegate_ = std::make_shared<QuietDisplayDelegate>();
};

// ---------------------------------------------------------------------------------------------------------
// One schedule's run.

// Every completion of the schedule's printer: it must be the only one of its printer running, and run on no
// thread the library keeps time with (the timer's, the reactor's, a monitor's pass). Some take a while (a
// journal write), and some open another printer, one that is not there, and wait for it (allowed: it is
// another object). Some call another printer with a completion and wait for its report, as the C interface
// and the Python package wait; that report may wait in turn for a third printer's, and so on. Each such
// report must come by its operation's timeout and half a second, on no thread that keeps time. The process
// may be at its task limit meanwhile: once the printer first opened, the library has room for no more
// threads, or one, two or three. Drawn from the seed alone, apart from the schedule's own draws.
struct CompletionHabits {
    int blockMs = 0;            // each completion takes this long
    int otherOpenPerMille = 0;  // of each thousand completions, this many open another printer
    static constexpr int kOtherOpenTimeoutMs = 300;
    int waitPerMille = 0;  // of each thousand completions, this many wait for another printer's report
    int depth = 0;         // a report waited for waits for another's in turn, this deep at most
    int room = -1;         // threads the library may still start once the printer opened (-1: no limit)
    bool lan = false;      // other printers may be opened (looked for on loopback, as this one is)

    static CompletionHabits draw(std::uint64_t seed, Port port) {
        std::mt19937_64 random(seed ^ 0xC0C0A1E5ULL);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        CompletionHabits habits;
        habits.blockMs = pick(0, 2) == 0 ? 0 : pick(1, 3) * 20;
        // Another LAN printer is looked for on loopback, as the schedule's own LAN printer is.
        habits.otherOpenPerMille = port == Port::lan && pick(0, 2) == 0 ? 300 : 0;
        // Their own stream: the habits above stay what they were for each seed.
        std::mt19937_64 more(seed ^ 0x7A5C1D3EB0A7ULL);
        auto pickMore = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(more);
        };
        if (pickMore(0, 2) == 0) {
            habits.waitPerMille = pickMore(1, 4) * 100;
            habits.depth = pickMore(1, 4);
        }
        habits.room = pickMore(0, 2) == 0 ? pickMore(0, 3) : -1;
        habits.lan = port == Port::lan;
        return habits;
    }
    std::string describe() const {
        return "completions: " + std::to_string(blockMs) + " ms, other opens " +
               std::to_string(otherOpenPerMille) + "/1000, waits " + std::to_string(waitPerMille) +
               "/1000 up to " + std::to_string(depth) + " deep, room " +
               (room < 0 ? std::string("unlimited") : std::to_string(room) + " threads");
    }
};

struct CompletionWatch {
    std::uint64_t seed = 0;
    CompletionHabits habits;
    std::atomic<int> running{0};
    std::atomic<std::uint64_t> count{0};
    std::mutex mutex;
    std::vector<std::string> wrong;
    // The end of the last completion, and the start of the run of completions, each begun as the one
    // before it ended, that it closed.
    Clock::time_point lastEnded, chainBegan;
    static constexpr auto kBackToBack = 100ms;

    void note(const std::string& what) {
        std::lock_guard lock(mutex);
        wrong.push_back(what);
    }
    // Runs a completion's own work (its report to the schedule comes last, told the time the completion
    // began) within the checks and habits. One that began as the one before it ended waited for the habits
    // of those before it: it is told the time the first of them began, so that what the habits held is not
    // taken for the library's lateness.
    static void run(const std::shared_ptr<CompletionWatch>& self, const char* what,
                    const std::function<void(Clock::time_point)>& work) {
        auto began = Clock::now();
        {
            std::lock_guard lock(self->mutex);
            if (began - self->lastEnded < kBackToBack) {
                began = self->chainBegan;
            } else {
                self->chainBegan = began;
            }
        }
        if (self->running.fetch_add(1) != 0)
            self->note(std::string("a completion (") + what + ") ran while another of its printer ran");
        if (TimeKeepingThread::isCurrent())
            self->note(std::string("a completion (") + what +
                       ") ran on a thread the library keeps time with");
        const std::uint64_t n = self->count.fetch_add(1);
        if (self->habits.blockMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(self->habits.blockMs));
        if (static_cast<int>((self->seed * 31 + n * 0x9E3779B9ULL) % 1000) < self->habits.otherOpenPerMille)
            self->openAnotherPrinter(what, static_cast<int>(n));
        if (static_cast<int>((self->seed * 17 + n * 0x85EBCA6BULL) % 1000) < self->habits.waitPerMille)
            waitForAnotherPrinter(self, what, n, 1 + static_cast<int>(n % self->habits.depth));
        self->running.fetch_sub(1);
        work(began);
        std::lock_guard lock(self->mutex);
        self->lastEnded = Clock::now();
    }
    // Once the printer first opened: the task limit, if the seed drew one; lifted as the schedule ends.
    void limitTasks() const {
        if (habits.room >= 0) ThreadStart::limitTasksForTesting(habits.room);
    }
    static void liftTaskLimit() { ThreadStart::limitTasksForTesting(-1); }
    // Calls another printer (an open of one that is not there, over LAN only, or a print on one never opened)
    // with a completion, and waits for its report as the C interface and the Python package wait; the report
    // waits for another printer's in turn while depth lasts.
    static constexpr int kOtherTimeoutMs = 300;
    static void waitForAnotherPrinter(const std::shared_ptr<CompletionWatch>& self, const char* what,
                                      std::uint64_t n, int depth) {
        const bool open = self->habits.lan && (n / 7 + static_cast<std::uint64_t>(depth)) % 2 == 0;
        auto other = OrvoPrinter::create(
            OrvoConnectionSettings(InterfaceType::lan, absentAddress(static_cast<int>(n % 200)), false));
        other->setOpenTimeout(kOtherTimeoutMs);
        other->setPrintTimeout(kOtherTimeoutMs);
        const std::string call = std::string("another printer's ") + (open ? "open" : "print") + " (" +
                                 std::to_string(depth) + " deep, from a completion (" + what + "))";
        auto reported = std::make_shared<std::promise<void>>();
        auto done = reported->get_future();
        const auto calledAt = Clock::now();
        auto report = [self, reported, call, calledAt, n, depth](const std::optional<Prelix10Error>&) {
            const auto late = Clock::now() - calledAt - std::chrono::milliseconds(kOtherTimeoutMs);
            if (late > 500ms) {
                self->note(
                    call + " reported " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(late).count()) +
                    " ms past its timeout of " + std::to_string(kOtherTimeoutMs) + " ms");
            }
            if (TimeKeepingThread::isCurrent()) self->note(call + " reported on a thread that keeps time");
            if (depth > 1) waitForAnotherPrinter(self, "of another printer", n + 1, depth - 1);
            reported->set_value();
        };
        if (open) {
            other->open(report);
        } else {
            other->print(ByteBlock{0x0a}, report);
        }
        // Past its deadline, and those of the reports its own report waits for: it never came.
        if (done.wait_for(depth * (std::chrono::milliseconds(kOtherTimeoutMs) + 1500ms)) !=
            std::future_status::ready)
            self->note(call + " never reported");
    }
    void openAnotherPrinter(const char* what, int n) {
        auto other =
            OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, absentAddress(n % 200), false));
        other->setOpenTimeout(CompletionHabits::kOtherOpenTimeoutMs);
        auto opened = other->open();
        if (opened.wait_for(std::chrono::milliseconds(CompletionHabits::kOtherOpenTimeoutMs) + 1500ms) !=
            std::future_status::ready)
            note(std::string("a completion (") + what +
                 ") waited for another printer's open, which never reported");
    }
};

// The end of one operation, told by its completion.
struct Pending {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::optional<Prelix10Error> error;
    Clock::time_point endedAt;
    // When the report came: endedAt may be earlier, the time a run of completions it waited behind began.
    Clock::time_point reportedAt;
    std::shared_ptr<const OrvoPrinterStatus> status;  // a status read's

    void finish(std::optional<Prelix10Error> e, std::optional<Clock::time_point> at = std::nullopt,
                std::shared_ptr<const OrvoPrinterStatus> read = nullptr) {
        std::lock_guard lock(mutex);
        status = std::move(read);
        error = std::move(e);
        reportedAt = Clock::now();
        endedAt = at.value_or(reportedAt);
        done = true;
        changed.notify_all();
    }
    bool waitUntil(Clock::time_point limit) {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, limit, [&] { return done; });
    }
};

struct PrintRecord {
    int number = 0;
    Form form = Form::bytes;
    std::string tag;
    std::string text;  // the job's own text, which SUCCESS finds whole on the printer's paper
    // Printed by the second host of a shared printer, whose fates say less (see checkFate).
    bool secondHost = false;
    Clock::time_point calledAt;
    std::shared_ptr<Pending> pending = std::make_shared<Pending>();
};

struct RunResult {
    int prints = 0;
    std::vector<std::string> wrong;  // one line each: what went wrong
    // Prints ended "may be on paper" of which nothing reached the printer (a figure: the fate holds).
    int mayBeOnPaperUnsent = 0;
    // From the call of the ticket printed once the schedule healed to its end, if there was one.
    std::optional<long long> recoveryMs;
};

// Past this much beyond an operation's own timeout, it is taken as hung.
constexpr auto kHangSlack = 30s;

// The README's service example as it stands.
std::optional<Prelix10Error> printTicketAsTheReadmeDoes(OrvoPrinter& printer, const std::string& ticket) {
#include "ServiceExampleBody.inc"
    return printTicket(printer, ticket);
}

// The service's ticket once the schedule healed: PRELIX10_FATES_RECOVERY=1 holds it to the bound (a wrong
// fate past it), 0 prints none; unset, as kRecoveryBoundByDefault says: held to the bound (in the suite too),
// or printed and its time reported, but not held to it (the suite then prints none).
enum class RecoveryCheck { off, measured, enforced };
constexpr bool kRecoveryBoundByDefault = false;
// The suite's seeds marked ":recovery" hold their ticket to the bound whatever the environment says.
std::atomic<bool> recoveryEnforcedForSeed{false};
RecoveryCheck recoveryCheck() {
    if (recoveryEnforcedForSeed.load()) return RecoveryCheck::enforced;
    const char* value = std::getenv("PRELIX10_FATES_RECOVERY");
    if (!value || !*value) return kRecoveryBoundByDefault ? RecoveryCheck::enforced : RecoveryCheck::measured;
    return std::string(value) == "0" ? RecoveryCheck::off : RecoveryCheck::enforced;
}
// The monitor's poll (10 s) and two seconds.
constexpr long long kRecoveryBoundMs = 12000;

class FateRun {
  public:
    FateRun(const Schedule& schedule, const ReadmeFates& readme) : s_(schedule), readme_(readme) {
        watch_->seed = schedule.seed;
        watch_->habits = CompletionHabits::draw(schedule.seed, schedule.port);
    }

    RunResult run() {
        rig_ = std::make_unique<Rig>(s_);
        start_ = Clock::now();
        std::thread events([this] { runEvents(); });
        std::thread reads([this] { runReads(); });
        std::vector<std::thread> anchored;
        for (const auto& event : s_.anchored) anchored.emplace_back([this, &event] { runAnchored(event); });
        std::thread secondHost;
        if (rig_->secondPrinter) secondHost = std::thread([this] { runSecondHost(); });
        std::thread forks([this] { runForks(); });
        std::thread unasked([this] { runUnaskedStatus(); });
        for (const auto& step : s_.steps) {
            if (hung_) break;
            sleepUntil(Clock::now() + std::chrono::milliseconds(step.gapMs));
            ensureOpen();
            beforeStep(static_cast<int>(&step - s_.steps.data()));
            if (&step == &s_.steps.front()) watch_->limitTasks();
            std::vector<std::shared_ptr<PrintRecord>> batch;
            for (std::size_t i = 0; i < step.forms.size(); ++i)
                batch.push_back(print(step.forms[i], step.fillers[i]));
            markStepCalled();
            for (const auto& record : batch) {
                if (!hung_) awaitAndCheck(*record);
            }
        }
        CompletionWatch::liftTaskLimit();
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        events.join();
        reads.join();
        for (auto& thread : anchored) thread.join();
        if (secondHost.joinable()) secondHost.join();
        records_.insert(records_.end(), secondRecords_.begin(), secondRecords_.end());
        forks.join();
        unasked.join();
        if (!hung_) finish();
        RunResult result;
        result.prints = static_cast<int>(records_.size());
        result.wrong = wrong_;
        {
            std::lock_guard lock(watch_->mutex);
            for (const auto& what : watch_->wrong)
                result.wrong.push_back(what + " (" + watch_->habits.describe() + ")");
        }
        if (hung_) {
            // The objects under way cannot be ended: the run stops here, after telling what hung.
            std::fprintf(stderr, "fates: wrong: seed %llu: %s: %s\n",
                         static_cast<unsigned long long>(s_.seed), s_.describe().c_str(),
                         wrong_.empty() ? "hang" : wrong_.back().c_str());
            std::fflush(stderr);
            std::_Exit(3);
        }
        result.mayBeOnPaperUnsent = mayBeOnPaperUnsent();
        result.recoveryMs = recoveryMs_;
        rig_.reset();
        return result;
    }

  private:
    void sleepUntil(Clock::time_point when) {
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, when, [&] { return stopping_; });
    }
    void note(const std::string& what) {
        std::lock_guard lock(mutex_);
        wrong_.push_back(what);
    }
    // Waits for an operation; one that has not ended long after its timeout is a hang.
    bool await(Pending& pending, Clock::time_point calledAt, int timeoutMs, const std::string& what) {
        if (pending.waitUntil(calledAt + std::chrono::milliseconds(timeoutMs) + kHangSlack)) return true;
        note(what + " never ended (hang)");
        hung_ = true;
        return false;
    }

    void runEvents() {
        // Each fault begins at its time and ends after its length, whatever the others do meanwhile (an
        // end of one kind ends every fault of that kind).
        struct Step {
            int atMs;
            const Event* event;
            bool on;
        };
        std::vector<Step> steps;
        for (const auto& event : s_.events) {
            steps.push_back({event.atMs, &event, true});
            steps.push_back({event.atMs + event.forMs, &event, false});
        }
        std::stable_sort(steps.begin(), steps.end(),
                         [](const Step& a, const Step& b) { return a.atMs < b.atMs; });
        for (const auto& step : steps) {
            sleepUntil(start_ + std::chrono::milliseconds(step.atMs));
            if (stopped()) return;
            applyFault(step.event->kind, step.on, step.event->delayMs);
        }
    }
    // Faults begin and end from more than one thread: one at a time.
    void applyFault(EventKind kind, bool on, int delayMs = 0, int afterBytes = 0) {
        std::lock_guard lock(faultMutex_);
        rig_->apply(kind, on, delayMs, afterBytes);
    }
    void markStepCalled() {
        {
            std::lock_guard lock(mutex_);
            stepsCalledAt_.push_back(Clock::now());
        }
        wake_.notify_all();
    }
    // What is set up just before a step's prints are called: another host's job, and the faults anchored
    // before the call (their end comes with runAnchored).
    void beforeStep(int step) {
        for (const auto& event : s_.anchored) {
            if (!event.beforeCall || event.step != step) continue;
            // A slow print: the step's jobs are counted forMs after their marker.
            applyFault(event.kind, true, event.forMs, 0);
        }
        if (std::find(s_.foreignJobsBeforeSteps.begin(), s_.foreignJobsBeforeSteps.end(), step) !=
            s_.foreignJobsBeforeSteps.end()) {
            std::lock_guard lock(faultMutex_);
            rig_->foreignJob("FOREIGN" + std::to_string(s_.seed) + " another host's job\n",
                             s_.foreignJobPrintMs);
        }
    }
    // The printer's status blocks sent unasked on its print connection.
    void runUnaskedStatus() {
        if (s_.unaskedEveryMs <= 0) return;
        for (auto next = start_;;) {
            next += std::chrono::milliseconds(s_.unaskedEveryMs);
            sleepUntil(next);
            if (stopped()) return;
            rig_->engine->sendStatusUnasked();
        }
    }
    // A fault anchored to a step: it begins a while after that step's prints were called.
    void runAnchored(const AnchoredEvent& event) {
        Clock::time_point calledAt;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] {
                return stopping_ || stepsCalledAt_.size() > static_cast<std::size_t>(event.step);
            });
            if (stopping_) return;
            calledAt = stepsCalledAt_[static_cast<std::size_t>(event.step)];
        }
        if (event.beforeCall) {
            // Begun before the call: it ends forMs after it (a slow print once the markers of the step and of
            // the next are written, within the time of their prints: the next job is counted after this one).
            const int forMs = event.kind == EventKind::slowPrint ? 2 * s_.printTimeoutMs + 500 : event.forMs;
            sleepUntil(calledAt + std::chrono::milliseconds(forMs));
            if (stopped()) return;
            applyFault(event.kind, false);
            return;
        }
        auto begin = calledAt + std::chrono::milliseconds(event.afterMs);
        for (int time = 0; time < event.times; ++time) {
            sleepUntil(begin);
            if (stopped()) return;
            applyFault(event.kind, true, 0, event.afterBytes);
            if (event.kind == EventKind::drop || event.kind == EventKind::loseReply) {
                begin += std::chrono::milliseconds(pickGap(event, time));
                continue;
            }
            sleepUntil(begin + std::chrono::milliseconds(event.forMs));
            if (stopped()) return;  // the schedule's heal ends it
            applyFault(event.kind, false);
            // Several restarts: the next within two seconds of the first.
            begin += std::chrono::milliseconds(event.forMs + pickGap(event, time));
        }
    }
    // The pause between the repeats of an anchored fault, from the schedule's seed alone.
    int pickGap(const AnchoredEvent& event, int time) const {
        return static_cast<int>((s_.seed * 0x9E3779B97F4A7C15ULL +
                                 static_cast<std::uint64_t>(event.step) * 131 +
                                 static_cast<std::uint64_t>(time) * 7919) %
                                (2000 / std::max(1, event.times)));
    }

    // The second host of a shared printer: a few small tickets of its own, by the same rule as the first.
    void runSecondHost() {
        std::mt19937_64 random(s_.seed ^ 0x853C49E6748FEA9BULL);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        auto& printer = *rig_->secondPrinter;
        const int count = pick(1, 4);
        for (int i = 0; i < count && !hung_ && !stopped(); ++i) {
            sleepUntil(Clock::now() + std::chrono::milliseconds(pick(100, 1500)));
            if (!printer.isOpened()) {
                auto opened = std::make_shared<Pending>();
                const auto calledAt = Clock::now();
                printer.open([opened](std::optional<Prelix10Error> error) { opened->finish(error); });
                if (!await(*opened, calledAt, queueBoundMs(), "the second host's open")) return;
            }
            auto record = std::make_shared<PrintRecord>();
            record->number = i + 1;
            record->secondHost = true;
            record->tag = "FATE" + std::to_string(s_.seed) + "H" + std::to_string(record->number) + "Q";
            record->text = record->tag + " second host\n";
            auto pending = record->pending;
            record->calledAt = Clock::now();
            printer.print(receipt(record->text),
                          [pending](std::optional<Prelix10Error> error) { pending->finish(error); });
            secondRecords_.push_back(record);
            if (!await(*pending, record->calledAt, queueBoundMs(), label(*record))) return;
            checkFate(*record, "at its end");
        }
        // The second host is done with the printer.
        auto closed = std::make_shared<Pending>();
        const auto calledAt = Clock::now();
        printer.close([closed] { closed->finish(std::nullopt); });
        await(*closed, calledAt, queueBoundMs(), "the second host's close");
    }

    void runReads() {
        for (const auto& read : s_.reads) {
            sleepUntil(start_ + std::chrono::milliseconds(read.atMs));
            if (stopped()) return;
            if (read.kind == ReadKind::statusAfterChange) {
                readAfterChange();
                continue;
            }
            auto pending = std::make_shared<Pending>();
            const auto calledAt = Clock::now();
            int timeoutMs = 0;
            switch (read.kind) {
                case ReadKind::statusAfterChange:
                    break;
                case ReadKind::status:
                    timeoutMs = s_.statusTimeoutMs;
                    rig_->printer->getStatus(
                        [pending, watch = watch_](std::shared_ptr<const OrvoPrinterStatus> status,
                                                  std::optional<Prelix10Error> error) {
                            CompletionWatch::run(watch, "status", [&](Clock::time_point at) {
                                pending->finish(error, at, status);
                            });
                        });
                    break;
                case ReadKind::information:
                    timeoutMs = s_.statusTimeoutMs;
                    // The printer's setting object is there once an open has found the printer's model.
                    if (const auto setting = rig_->printer->setting(); setting && setting->firmware()) {
                        setting->firmware()->getCurrentVersion(
                            [pending](std::optional<std::string>, std::optional<Prelix10Error> error) {
                                pending->finish(error);
                            });
                    } else {
                        rig_->printer->getStatus(
                            [pending](std::shared_ptr<const OrvoPrinterStatus>,
                                      std::optional<Prelix10Error> error) { pending->finish(error); });
                    }
                    break;
                case ReadKind::configuration:
                    timeoutMs = s_.configurationTimeoutMs;
                    rig_->printer->getOrvoConfiguration(
                        std::nullopt, [pending, watch = watch_](std::optional<std::string>,
                                                                std::optional<Prelix10Error> error) {
                            CompletionWatch::run(watch, "configuration",
                                                 [&](Clock::time_point at) { pending->finish(error, at); });
                        });
                    break;
            }
            // Reads queue with the prints: each may wait behind every print and read before it.
            std::lock_guard lock(mutex_);
            reads_.push_back({pending, calledAt, timeoutMs, name(read.kind)});
        }
    }
    bool stopped() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }
    // A status read whose reply may come past its timeout (the printer's replies late), then a change of the
    // paper's near-end sensor, then a status read at once: the second read must tell the change (checked
    // with the others, checkStatusReadsFresh), never take the first read's late reply, nor a poll's, for its
    // own.
    void readAfterChange() {
        auto getStatus = [this](const std::shared_ptr<Pending>& pending) {
            rig_->printer->getStatus(
                [pending, watch = watch_](std::shared_ptr<const OrvoPrinterStatus> status,
                                          std::optional<Prelix10Error> error) {
                    CompletionWatch::run(watch, "status",
                                         [&](Clock::time_point at) { pending->finish(error, at, status); });
                });
        };
        if (s_.lateReplyProbeMs > 0) {
            applyFault(EventKind::slowReplies, true, s_.statusTimeoutMs + s_.lateReplyProbeMs);
            auto first = std::make_shared<Pending>();
            const auto calledAt = Clock::now();
            getStatus(first);
            const bool ended = await(*first, calledAt, queueBoundMs(), "a status read");
            applyFault(EventKind::slowReplies, false);
            if (!ended) return;
        }
        if (stopped()) return;
        {
            std::lock_guard lock(faultMutex_);
            rig_->engine->update([](PrinterState& state) { state.paperNearEmpty = !state.paperNearEmpty; });
        }
        auto pending = std::make_shared<Pending>();
        const auto calledAt = Clock::now();
        getStatus(pending);
        std::lock_guard lock(mutex_);
        reads_.push_back({pending, calledAt, s_.statusTimeoutMs, name(ReadKind::status)});
    }

    // A child forked at each of the schedule's moments prints to the printer it inherited and closes it: the
    // print fails at once (within a second, nothing sent; "Invalid operation." when the printer was open at
    // the fork) and the close reports at once. Its job's text never reaches the printer (checked at the end).
    void runForks() {
        for (std::size_t i = 0; i < s_.forksAtMs.size(); ++i) {
            sleepUntil(start_ + std::chrono::milliseconds(s_.forksAtMs[i]));
            if (stopped()) return;
            forkOnInheritedPrinter(static_cast<int>(i));
        }
    }
    void forkOnInheritedPrinter(int number) {
        const std::string tag = childJobTag(number);
        auto& printer = *rig_->printer;
        const auto end = runInChild(
            [&] { return printAndCloseInherited(printer, receipt(tag), printer.isOpened()); }, 20s, false);
        if (std::getenv("PRELIX10_FATES_VERBOSE")) {
            std::fprintf(stderr, "fates: seed %llu: fork %d: the child %s\n",
                         static_cast<unsigned long long>(s_.seed), number, end.describe().c_str());
        }
        if (end.exitedWith(asItShould)) return;
        note("fork " + std::to_string(number) +
             ": the child, on the printer it inherited: " + describeInheritedPrinterEnd(end));
    }
    std::string childJobTag(int number) const {
        return "fate-" + std::to_string(s_.seed) + "-forked-child-" + std::to_string(number);
    }
    // No job of a forked child reached the printer.
    void checkForkedChildrenSentNothing() {
        if (s_.forksAtMs.empty() || s_.port != Port::lan) return;  // elsewhere the child's printer is a copy
        const auto data = rig_->engine->printedData();
        const std::string printed(data.begin(), data.end());
        for (std::size_t i = 0; i < s_.forksAtMs.size(); ++i)
            if (printed.find(childJobTag(static_cast<int>(i))) != std::string::npos)
                note("fork " + std::to_string(i) + ": the child's job reached the printer");
    }

    // The application's rule: a printer no longer open is opened again before the next ticket.
    void ensureOpen() {
        if (rig_->printer->isOpened()) return;
        auto pending = std::make_shared<Pending>();
        const auto calledAt = Clock::now();
        rig_->printer->open([pending, watch = watch_](std::optional<Prelix10Error> error) {
            CompletionWatch::run(watch, "open", [&](Clock::time_point at) { pending->finish(error, at); });
        });
        await(*pending, calledAt, queueBoundMs(), "an open");
    }
    // An operation may wait behind everything queued before it: a bound for any of them.
    int queueBoundMs() const {
        return 3000 + s_.printCount() * s_.printTimeoutMs +
               static_cast<int>(s_.reads.size()) * std::max(s_.statusTimeoutMs, s_.configurationTimeoutMs);
    }

    std::shared_ptr<PrintRecord> print(Form form, int filler) {
        auto record = std::make_shared<PrintRecord>();
        record->number = static_cast<int>(records_.size()) + 1;
        record->form = form;
        record->tag = "FATE" + std::to_string(s_.seed) + "J" + std::to_string(record->number) + "Q";
        std::string text = record->tag + " ";
        for (int i = 0; i < filler; ++i) text += static_cast<char>('a' + (i * 7 + record->number) % 26);
        text += "\n";
        record->text = text;
        records_.push_back(record);
        auto pending = record->pending;
        record->calledAt = Clock::now();
        switch (form) {
            case Form::bytes:
                rig_->printer->print(ByteBlock(text.begin(), text.end()),
                                     [pending, watch = watch_](std::optional<Prelix10Error> error) {
                                         CompletionWatch::run(watch, "print", [&](Clock::time_point at) {
                                             pending->finish(error, at);
                                         });
                                     });
                break;
            case Form::document:
                rig_->printer->print(
                    receipt(text), [pending, watch = watch_](std::optional<Prelix10Error> error) {
                        CompletionWatch::run(watch, "print",
                                             [&](Clock::time_point at) { pending->finish(error, at); });
                    });
                break;
            case Form::spool:
                rig_->printer->print(
                    receipt(text), OrvoSpoolJobSettings(false, 60, ""),
                    [pending, watch = watch_](std::int64_t, std::optional<Prelix10Error> error) {
                        CompletionWatch::run(watch, "spool print",
                                             [&](Clock::time_point at) { pending->finish(error, at); });
                    });
                break;
        }
        return record;
    }

    std::string label(const PrintRecord& record) const {
        return std::string(record.secondHost ? "the second host's print " : "print ") +
               std::to_string(record.number) + " (" + name(record.form) + ", " + record.tag + ")";
    }
    std::size_t timesPrinted(const std::string& tag) {
        std::size_t count = 0;
        for (const auto& job : rig_->engine->printedJobs())
            if (std::search(job.begin(), job.end(), tag.begin(), tag.end()) != job.end()) ++count;
        return count;
    }
    std::size_t timesSpooled(const std::string& tag) {
        std::size_t count = 0;
        for (const auto& job : rig_->spooler->jobs())
            if (job.additionalInfo.find(tag) != std::string::npos ||
                std::search(job.data.begin(), job.data.end(), tag.begin(), tag.end()) != job.data.end()) {
                ++count;
            }
        return count;
    }
    // The printed job that carries the record's tag has all of the record's text on paper.
    bool wholeOnPaper(const PrintRecord& record) {
        const auto jobs = rig_->engine->printedJobs();
        const auto paper = rig_->engine->printedJobsOnPaper();
        for (std::size_t i = 0; i < jobs.size() && i < paper.size(); ++i) {
            if (std::search(jobs[i].begin(), jobs[i].end(), record.tag.begin(), record.tag.end()) ==
                jobs[i].end())
                continue;
            return std::search(paper[i].begin(), paper[i].end(), record.text.begin(), record.text.end()) !=
                   paper[i].end();
        }
        return false;
    }
    bool reached(const std::string& tag) {
        const Bytes received = rig_->engine->capture(PrinterChannel::data);
        return std::search(received.begin(), received.end(), tag.begin(), tag.end()) != received.end();
    }
    static std::string outcome(const PrintRecord& record) {
        if (!record.pending->error) return "SUCCESS";
        const auto& error = *record.pending->error;
        const char* fate = error.jobFate() == PrintJobFate::notSent        ? "not sent"
                           : error.jobFate() == PrintJobFate::mayBeOnPaper ? "may be on paper"
                                                                           : "no fate";
        return "\"" + error.message() + "\" (" + fate + ")";
    }

    void awaitAndCheck(PrintRecord& record) {
        if (!await(*record.pending, record.calledAt, queueBoundMs(), label(record))) return;
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(record.pending->endedAt - record.calledAt)
                .count();
        if (tookMs > s_.printTimeoutMs + 500) {
            note(label(record) + " ended " + outcome(record) + " after " + std::to_string(tookMs) +
                 " ms, past its timeout of " + std::to_string(s_.printTimeoutMs) + " ms and half a second");
        }
        checkFate(record, "at its end");
        if (std::getenv("PRELIX10_FATES_VERBOSE")) {
            const auto at = [&](Clock::time_point t) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(t - start_).count();
            };
            std::fprintf(stderr, "fates: seed %llu: %s called at %lld ms, ended %s at %lld ms\n",
                         static_cast<unsigned long long>(s_.seed), label(record).c_str(),
                         static_cast<long long>(at(record.calledAt)), outcome(record).c_str(),
                         static_cast<long long>(at(record.pending->endedAt)));
        }
    }
    // The rules that hold at any time after the print ended.
    void checkFate(const PrintRecord& record, const char* when) {
        const std::string what = label(record) + " ended " + outcome(record) + " " + when + ": ";
        const bool spool = record.form == Form::spool;
        // Counted, the printer had the job: a SUCCESS for a job it had not received is never true, on a
        // printer shared by hosts too.
        if (!record.pending->error && !spool && !reached(record.tag))
            note(what + "none of it had reached the printer");
        if (!record.pending->error && rig_->secondPrinter && !spool) {
            // On a printer shared by hosts the end-of-job counter counts both hosts' jobs and either host's
            // job start clears it: there SUCCESS means the printer printed a job after this one started, not
            // for certain this one (the README says so). Each host's SUCCESS is held to a job printed at most
            // once; "not sent" stays whole.
            if (timesPrinted(record.tag) > 1) note(what + "the printer printed it more than once");
            return;
        }
        if (!record.pending->error) {
            const std::size_t times = spool ? timesSpooled(record.tag) : timesPrinted(record.tag);
            if (times != 1) {
                note(what + "the printer " + (spool ? "spooled" : "printed") + " it " +
                     std::to_string(times) + " times");
            } else if (!spool && !wholeOnPaper(record)) {
                note(what + "the printer counted it, but its text is not whole on the paper");
            }
            return;
        }
        const auto& error = *record.pending->error;
        // At a task limit a print may find no thread: the README says so, and that nothing was sent.
        const bool noThread = watch_->habits.room >= 0 && error.message() == "No thread could be started." &&
                              error.jobFate() == PrintJobFate::notSent;
        if (!noThread && !readme_.allows(error.message(), error.jobFate(), spool))
            note(what + "no message of the README's table of its fate (" + error.description() + ")");
        // A spooler that refuses the job took its request and stored nothing: that is not sent too.
        const bool refusedBySpooler = spool && error.message().rfind("Spooler ", 0) == 0;
        if (error.jobFate() == PrintJobFate::notSent && !refusedBySpooler && reached(record.tag))
            note(what + "bytes of the job reached the printer");
        if (!spool && timesPrinted(record.tag) > 1) note(what + "the printer printed it more than once");
        if (spool && timesSpooled(record.tag) > 1) note(what + "the spooler holds it more than once");
    }

    void finish() {
        {
            std::lock_guard lock(faultMutex_);
            rig_->heal();
        }
        // Every read ends too (each by its own bound).
        std::vector<ReadRecord> reads;
        {
            std::lock_guard lock(mutex_);
            reads = reads_;
        }
        for (auto& read : reads) {
            if (std::getenv("PRELIX10_FATES_VERBOSE") && read.pending->waitUntil(Clock::now() + kHangSlack)) {
                const auto at = [&](Clock::time_point t) {
                    return static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(t - start_).count());
                };
                std::fprintf(stderr, "fates: seed %llu: a %s read called at %lld ms, ended %s at %lld ms\n",
                             static_cast<unsigned long long>(s_.seed), read.what, at(read.calledAt),
                             read.pending->error ? read.pending->error->message().c_str() : "SUCCESS",
                             at(read.pending->endedAt));
            }
            if (!await(*read.pending, read.calledAt, queueBoundMs(), std::string("a ") + read.what + " read"))
                return;
        }
        checkStatusReadsFresh(reads);
        if (recoveryCheck() != RecoveryCheck::off) printRecoveryTicket();
        auto closed = std::make_shared<Pending>();
        const auto calledAt = Clock::now();
        rig_->printer->close([closed, watch = watch_] {
            CompletionWatch::run(watch, "close",
                                 [&](Clock::time_point at) { closed->finish(std::nullopt, at); });
        });
        if (!await(*closed, calledAt, queueBoundMs(), "the close")) return;
        // The jobs the printer still holds and can print are printed; then the record is final.
        const auto printedBy = Clock::now() + std::chrono::milliseconds(s_.printDelayMs) + kHangSlack;
        while (rig_->engine->hasJobsToPrint()) {
            if (Clock::now() >= printedBy) {
                note("the printer still held jobs to print " + std::to_string(s_.printDelayMs) +
                     " ms after the close, and the hang slack after that");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const auto& record : records_) checkFate(*record, "after the schedule");
        checkForkedChildrenSentNothing();
    }

    struct ReadRecord {
        std::shared_ptr<Pending> pending;
        Clock::time_point calledAt;
        int timeoutMs;
        const char* what;
    };

    // A status read tells the printer's word after it was called, never an earlier one (a reply owed to an
    // earlier request, or that came after its request timed out): the status it returned is one the printer
    // gave between the read's call and its end. Where the host reads each status by asking (not a LAN board
    // that sends its status by itself, whose newest block may rightly be older than the read).
    void checkStatusReadsFresh(const std::vector<ReadRecord>& reads) {
        if (s_.port == Port::lan && s_.mode == StatusMode::automatic) return;
        const auto given = rig_->engine->givenStatuses();
        for (const auto& read : reads) {
            std::shared_ptr<const OrvoPrinterStatus> status;
            Clock::time_point endedAt;
            {
                std::lock_guard lock(read.pending->mutex);
                status = read.pending->status;
                endedAt = read.pending->reportedAt;
            }
            if (!status || read.pending->error) continue;
            const int counter = static_cast<int>(status->detailInternal()->etbCounter().value_or(-1));
            const bool fresh = std::any_of(given.begin(), given.end(), [&](const auto& g) {
                return g.at >= read.calledAt && g.at <= endedAt && g.coverOpen == status->coverOpen() &&
                       g.paperEmpty == status->paperEmpty() && g.paperNearEmpty == status->paperNearEmpty() &&
                       (counter < 0 || g.etbCounter == counter);
            });
            if (fresh) continue;
            const auto at = [&](Clock::time_point t) {
                return std::to_string(
                    std::chrono::duration_cast<std::chrono::milliseconds>(t - start_).count());
            };
            note(std::string("a status read called at ") + at(read.calledAt) + " ms, ended at " +
                 at(endedAt) + " ms, returned a status the printer did not give meanwhile (cover " +
                 (status->coverOpen() ? "open" : "closed") + ", paper " +
                 (status->paperEmpty()       ? "out"
                  : status->paperNearEmpty() ? "near its end"
                                             : "in") +
                 ", counter " + std::to_string(counter) + ")");
        }
    }

    int mayBeOnPaperUnsent() {
        int count = 0;
        for (const auto& record : records_) {
            if (record->pending->done && record->pending->error &&
                record->pending->error->jobFate() == PrintJobFate::mayBeOnPaper && !reached(record->tag))
                ++count;
        }
        return count;
    }

    // Once every fault has cleared (the printer answers again, its cover is closed, it is no longer frozen
    // or stalled, the restarted printer listens), a service printing by the README's rule prints its next
    // ticket within the monitor's poll and two seconds, and gives nothing up: the printer answered through
    // the ticket's whole time. The ticket is called once the application's reads have ended, and runs
    // alone.
    void printRecoveryTicket() {
        auto record = std::make_shared<PrintRecord>();
        record->number = static_cast<int>(records_.size()) + 1;
        record->form = Form::document;
        record->tag = "FATE" + std::to_string(s_.seed) + "R" + std::to_string(record->number) + "Q";
        record->text = record->tag + " recovery\n";
        records_.push_back(record);
        record->calledAt = Clock::now();
        const auto ticket = receipt(record->text);
        auto pending = record->pending;
        auto printer = rig_->printer;
        // The README's example, run on a thread of its own so that a hang is told as one.
        std::thread service(
            [pending, printer, ticket] { pending->finish(printTicketAsTheReadmeDoes(*printer, ticket)); });
        const bool ended =
            await(*pending, record->calledAt, 60000, label(*record) + ", the service's ticket");
        if (!ended) {
            service.detach();  // the run ends at once: the hang is told
            return;
        }
        service.join();
        const long long tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(pending->endedAt - record->calledAt)
                .count();
        recoveryMs_ = tookMs;
        if (recoveryCheck() != RecoveryCheck::enforced) return;
        if (pending->error) {
            note(label(*record) + ", the service's ticket once the printer was itself again, gave up " +
                 outcome(*record) + " after " + std::to_string(tookMs) + " ms");
        } else if (tookMs > kRecoveryBoundMs) {
            note(label(*record) + ", the service's ticket once the printer was itself again, printed after " +
                 std::to_string(tookMs) + " ms, past " + std::to_string(kRecoveryBoundMs) + " ms");
        }
    }

    const Schedule s_;
    const ReadmeFates& readme_;
    // Held by the completions too: a completion may still be leaving as the run ends.
    const std::shared_ptr<CompletionWatch> watch_ = std::make_shared<CompletionWatch>();
    std::unique_ptr<Rig> rig_;
    Clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> hung_{false};
    std::vector<std::shared_ptr<PrintRecord>> records_;
    std::vector<ReadRecord> reads_;
    std::mutex faultMutex_;
    std::vector<Clock::time_point> stepsCalledAt_;
    std::vector<std::shared_ptr<PrintRecord>> secondRecords_;  // the second host's thread's, until it ends
    std::optional<long long> recoveryMs_;
    std::vector<std::string> wrong_;
};

// ---------------------------------------------------------------------------------------------------------

struct Tally {
    int prints = 0;
    int schedules = 0;
    int wrong = 0;
    int mayBeOnPaperUnsent = 0;
    long long longestRecoveryMs = -1;
    std::uint64_t longestRecoverySeed = 0;

    // The figures after the count of wrong fates, on the last line.
    std::string figures() const {
        std::string text = "; " + std::to_string(mayBeOnPaperUnsent) +
                           " \"may be on paper\" with nothing of their job at the printer";
        if (longestRecoveryMs >= 0) {
            text += "; longest recovery " + std::to_string(longestRecoveryMs) + " ms (seed " +
                    std::to_string(longestRecoverySeed) + ")";
        }
        return text;
    }
};

// Runs one schedule; each wrong fate goes to standard error with its seed and schedule, to be run again
// alone.
void runSeed(std::uint64_t seed, const ReadmeFates& readme, Tally& tally) {
    const Schedule schedule = makeSchedule(seed);
    std::fprintf(stderr, "fates: starting seed %llu: %s; %s\n", static_cast<unsigned long long>(seed),
                 schedule.describe().c_str(), CompletionHabits::draw(seed, schedule.port).describe().c_str());
    const RunResult result = FateRun(schedule, readme).run();
    tally.prints += result.prints;
    ++tally.schedules;
    for (const auto& what : result.wrong) {
        ++tally.wrong;
        std::fprintf(stderr, "fates: wrong: seed %llu: %s: %s\n", static_cast<unsigned long long>(seed),
                     schedule.describe().c_str(), what.c_str());
    }
    tally.mayBeOnPaperUnsent += result.mayBeOnPaperUnsent;
    if (result.recoveryMs && *result.recoveryMs > tally.longestRecoveryMs) {
        tally.longestRecoveryMs = *result.recoveryMs;
        tally.longestRecoverySeed = seed;
    }
    std::fprintf(stderr,
                 "fates: ran seed %llu: %d prints, %zu wrong, %d unsent may be on paper, recovery %lld ms\n",
                 static_cast<unsigned long long>(seed), result.prints, result.wrong.size(),
                 result.mayBeOnPaperUnsent, result.recoveryMs.value_or(-1));
    std::fflush(stderr);
}

std::optional<std::uint64_t> environmentNumber(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::strtoull(value, nullptr, 10);
}

// The seeds the suite runs (tests/fates/seeds, which scripts/mutants holds to list every mutation's seeds):
// a LAN printer in each status mode, the accessory, Bluetooth LE, and the seeds that catch the mutations.
struct SuiteSeed {
    std::uint64_t seed = 0;
    bool recovery = false;  // written "N:recovery": its ticket once healed is held to the bound
    bool earlier = false;   // written "N:earlier": its schedule as drawn before drawStaleStatusFaults
};

std::vector<SuiteSeed> suiteSeeds() {
    std::vector<SuiteSeed> seeds;
    std::ifstream in(std::string(PRELIX10_SOURCE_DIR) + "/tests/fates/seeds");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word) {
            const auto colon = word.find(':');
            SuiteSeed entry;
            entry.seed = std::stoull(word.substr(0, colon));
            const std::string tags = colon == std::string::npos ? "" : word.substr(colon) + ":";
            entry.recovery = tags.find(":recovery:") != std::string::npos;
            entry.earlier = tags.find(":earlier:") != std::string::npos;
            seeds.push_back(entry);
        }
    }
    return seeds;
}

}  // namespace

TEST(PrintFates, TheSuiteSeedsGiveEveryPrintItsTrueFate) {
    const ReadmeFates readme = readReadme();
    ASSERT_FALSE(readme.notSent.empty()) << "the README has no table of errors with nothing sent";
    ASSERT_FALSE(readme.mayBeOnPaper.empty()) << "the README has no table of errors that may be on paper";
    // The service's ticket once a schedule healed waits out today's status debts (up to a minute): the suite
    // prints it only when PRELIX10_FATES_RECOVERY asks.
    if (!std::getenv("PRELIX10_FATES_RECOVERY") && !kRecoveryBoundByDefault)
        setenv("PRELIX10_FATES_RECOVERY", "0", 0);
    const auto seeds = suiteSeeds();
    ASSERT_FALSE(seeds.empty()) << "no seed in tests/fates/seeds";
    Tally tally;
    for (const auto& entry : seeds) {
        recoveryEnforcedForSeed.store(entry.recovery);
        earlierDrawsForSeed.store(entry.earlier);
        runSeed(entry.seed, readme, tally);
        recoveryEnforcedForSeed.store(false);
        earlierDrawsForSeed.store(false);
    }
    std::fprintf(stderr, "fates: %d prints in %d schedules, %d wrong%s\n", tally.prints, tally.schedules,
                 tally.wrong, tally.figures().c_str());
    EXPECT_EQ(tally.wrong, 0) << "each wrong fate is written above with its seed and schedule";
}

// The check run for longer with other seeds (scripts/fates): PRELIX10_FATES_SEED runs that one schedule;
// otherwise schedules from PRELIX10_FATES_FIRST_SEED on, PRELIX10_FATES_SEED_STEP apart, until
// PRELIX10_FATES_SECONDS have passed. PRELIX10_FATES_LIST=N only prints the schedules of N seeds.
TEST(PrintFates, DISABLED_Explore) {
    const ReadmeFates readme = readReadme();
    ASSERT_FALSE(readme.notSent.empty() || readme.mayBeOnPaper.empty()) << "the README's tables are missing";
    if (const auto count = environmentNumber("PRELIX10_FATES_LIST")) {
        // Only the schedules, from PRELIX10_FATES_FIRST_SEED on: to find the seeds of a kind of schedule.
        const std::uint64_t first = environmentNumber("PRELIX10_FATES_FIRST_SEED").value_or(1000);
        for (std::uint64_t seed = first; seed < first + *count; ++seed)
            std::printf("%llu: %s\n", static_cast<unsigned long long>(seed),
                        makeSchedule(seed).describe().c_str());
        return;
    }
    Tally tally;
    if (const auto seed = environmentNumber("PRELIX10_FATES_SEED")) {
        runSeed(*seed, readme, tally);
    } else {
        const auto seconds = environmentNumber("PRELIX10_FATES_SECONDS").value_or(60);
        const auto step =
            std::max<std::uint64_t>(1, environmentNumber("PRELIX10_FATES_SEED_STEP").value_or(1));
        std::uint64_t next = environmentNumber("PRELIX10_FATES_FIRST_SEED").value_or(1000);
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until) {
            runSeed(next, readme, tally);
            next += step;
        }
    }
    std::fprintf(stderr, "fates: %d prints in %d schedules, %d wrong%s\n", tally.prints, tally.schedules,
                 tally.wrong, tally.figures().c_str());
    EXPECT_EQ(tally.wrong, 0);
}
