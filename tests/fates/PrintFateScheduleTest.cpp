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

#include "prelix10/platform/AccessoryManager.hpp"
#include "prelix10/platform/BleCentral.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/setting/OrvoPrinterSetting.hpp"
#include "prelix10/transport/BluetoothLEPortSettings.hpp"
#include "prelix10/transport/CentralManagerControl.hpp"
#include "prelix10/transport/EAAccessoryPortSettings.hpp"
#include "support/LoopbackLan.hpp"
#include "support/Receipt.hpp"
#include "support/SimulatedAccessory.hpp"
#include "support/SimulatedBle.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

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
enum class EventKind { paperOut, coverOpen, stall, freeze, kill, restart, slowReplies };
enum class ReadKind { status, information, configuration };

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

    int printCount() const {
        int count = 0;
        for (const auto& step : steps) count += static_cast<int>(step.forms.size());
        return count;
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
        return out.str();
    }
};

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
            responder = std::make_unique<VirtualPrinterDiscovery>(std::vector<DiscoveryIdentity>{identity});
            lan = std::make_unique<LoopbackLan>(dataPort_, statusPort_, responder->port());
            printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
        } else {
            BluetoothLEPortSettings::setDeviceLookup(nullptr);
            manager = std::make_shared<SimulatedAccessoryManager>();
            AccessoryBackend::install(manager);
            central = SimulatedBleCentral::make();
            BleBackend::install(central);
            PrinterInformationRecord information;
            information.model = OrvoPrinterModel::Ginor_7;
            information.emulation = OrvoPrinterEmulation::kestrin;
            if (s.port == Port::accessory) {
                accessory = SimulatedAccessory::make(SimulatedAccessoryConfig{}, engine);
                manager->addAccessory(accessory);
                printer = OrvoPrinter::create(
                    OrvoConnectionSettings(InterfaceType::bluetooth, "00:11:62:AA:BB:CC", false),
                    information);
            } else {
                central->setAdvertisingInterval(5ms);
                SimulatedBlePeripheralConfig config;
                config.name = "Ginor-7 BLE";
                config.localName = config.name;
                config.manufacturerData = advertisedPrintOnly(config.address, config.name);
                peripheral = SimulatedBlePeripheral::make(config, engine);
                central->addPeripheral(peripheral);
                printer = OrvoPrinter::create(
                    OrvoConnectionSettings(InterfaceType::bluetoothLE, "00:11:62:AA:BB:CC", false),
                    information);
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
        if (s.faultPerMille > 0) {
            const auto seed = s.seed;
            const int perMille = s.faultPerMille, lateMax = s.lateMaxMs;
            engine->setReplyFaultPlan([seed, perMille, lateMax](std::uint64_t n) {
                return replyFault(seed, perMille, lateMax, n);
            });
        }
    }
    ~Rig() {
        printer.reset();
        if (schedule_.port == Port::lan) {
            lan.reset();
            responder.reset();
            server.reset();
        } else {
            if (peripheral) peripheral->dropLink();
            EAAccessoryPortSettings::setAccessoryLookup(nullptr);
            AccessoryBackend::install(nullptr);
            BleBackend::install(nullptr);
            CentralManagerControl::shared().centralManager();
        }
        spooler.reset();
        engine.reset();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // A fault begins (on) or ends (off).
    void apply(EventKind kind, bool on, int delayMs = 0) {
        switch (kind) {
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
                    server->setFaults(
                        PrinterChannel::data,
                        on ? makeFaults([](auto& f) { f.stallAfterBytes = 0; }) : ConnectionFaults{});
                } else if (accessory) {
                    SimulatedAccessoryFaults faults;
                    faults.noSpace = on;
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
                                EventKind::stall, EventKind::slowReplies})
            apply(kind, false);
        if (killed_) comeBack();
    }

    std::shared_ptr<VirtualPrinterEngine> engine;
    std::unique_ptr<VirtualPrinterSpooler> spooler;
    std::shared_ptr<OrvoPrinter> printer;

  private:
    // Switched off: its connections end and it answers nothing, not even discovery.
    void kill() {
        if (killed_) return;
        killed_ = true;
        if (server) {
            responder->setSilent(true);
            server.reset();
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
    std::shared_ptr<SimulatedAccessoryManager> manager;
    std::shared_ptr<SimulatedAccessory> accessory;
    std::shared_ptr<SimulatedBleCentral> central;
    std::shared_ptr<SimulatedBlePeripheral> peripheral;
    bool killed_ = false;
    std::shared_ptr<QuietPrinterDelegate> printerDelegate_ = std::make_shared<QuietPrinterDelegate>();
    std::shared_ptr<QuietDrawerDelegate> drawerDelegate_ = std::make_shared<QuietDrawerDelegate>();
    std::shared_ptr<QuietInputDelegate> inputDelegate_ = std::make_shared<QuietInputDelegate>();
    std::shared_ptr<QuietDisplayDelegate> displayDelegate_ = std::make_shared<QuietDisplayDelegate>();
};

// ---------------------------------------------------------------------------------------------------------
// One schedule's run.

// The end of one operation, told by its completion.
struct Pending {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::optional<Prelix10Error> error;
    Clock::time_point endedAt;

    void finish(std::optional<Prelix10Error> e) {
        std::lock_guard lock(mutex);
        error = std::move(e);
        endedAt = Clock::now();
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
    Clock::time_point calledAt;
    std::shared_ptr<Pending> pending = std::make_shared<Pending>();
};

struct RunResult {
    int prints = 0;
    std::vector<std::string> wrong;  // one line each: what went wrong
};

// Past this much beyond an operation's own timeout, it is taken as hung.
constexpr auto kHangSlack = 30s;

class FateRun {
  public:
    FateRun(const Schedule& schedule, const ReadmeFates& readme) : s_(schedule), readme_(readme) {}

    RunResult run() {
        rig_ = std::make_unique<Rig>(s_);
        start_ = Clock::now();
        std::thread events([this] { runEvents(); });
        std::thread reads([this] { runReads(); });
        for (const auto& step : s_.steps) {
            if (hung_) break;
            sleepUntil(Clock::now() + std::chrono::milliseconds(step.gapMs));
            ensureOpen();
            std::vector<std::shared_ptr<PrintRecord>> batch;
            for (std::size_t i = 0; i < step.forms.size(); ++i)
                batch.push_back(print(step.forms[i], step.fillers[i]));
            for (const auto& record : batch) {
                if (!hung_) awaitAndCheck(*record);
            }
        }
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        events.join();
        reads.join();
        if (!hung_) finish();
        RunResult result;
        result.prints = static_cast<int>(records_.size());
        result.wrong = wrong_;
        if (hung_) {
            // The objects under way cannot be ended: the run stops here, after telling what hung.
            std::fprintf(stderr, "fates: wrong: seed %llu: %s: %s\n",
                         static_cast<unsigned long long>(s_.seed), s_.describe().c_str(),
                         wrong_.empty() ? "hang" : wrong_.back().c_str());
            std::fflush(stderr);
            std::_Exit(3);
        }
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
            rig_->apply(step.event->kind, step.on, step.event->delayMs);
        }
    }
    void runReads() {
        for (const auto& read : s_.reads) {
            sleepUntil(start_ + std::chrono::milliseconds(read.atMs));
            if (stopped()) return;
            auto pending = std::make_shared<Pending>();
            const auto calledAt = Clock::now();
            int timeoutMs = 0;
            switch (read.kind) {
                case ReadKind::status:
                    timeoutMs = s_.statusTimeoutMs;
                    rig_->printer->getStatus(
                        [pending](std::shared_ptr<const OrvoPrinterStatus>,
                                  std::optional<Prelix10Error> error) { pending->finish(error); });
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
                        std::nullopt,
                        [pending](std::optional<std::string>, std::optional<Prelix10Error> error) {
                            pending->finish(error);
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

    // The application's rule: a printer no longer open is opened again before the next ticket.
    void ensureOpen() {
        if (rig_->printer->isOpened()) return;
        auto pending = std::make_shared<Pending>();
        const auto calledAt = Clock::now();
        rig_->printer->open([pending](std::optional<Prelix10Error> error) { pending->finish(error); });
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
        records_.push_back(record);
        auto pending = record->pending;
        record->calledAt = Clock::now();
        switch (form) {
            case Form::bytes:
                rig_->printer->print(
                    ByteBlock(text.begin(), text.end()),
                    [pending](std::optional<Prelix10Error> error) { pending->finish(error); });
                break;
            case Form::document:
                rig_->printer->print(
                    receipt(text), [pending](std::optional<Prelix10Error> error) { pending->finish(error); });
                break;
            case Form::spool:
                rig_->printer->print(
                    receipt(text), OrvoSpoolJobSettings(false, 60, ""),
                    [pending](std::int64_t, std::optional<Prelix10Error> error) { pending->finish(error); });
                break;
        }
        return record;
    }

    std::string label(const PrintRecord& record) const {
        return std::string("print ") + std::to_string(record.number) + " (" + name(record.form) + ", " +
               record.tag + ")";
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
        if (!record.pending->error) {
            const std::size_t times = spool ? timesSpooled(record.tag) : timesPrinted(record.tag);
            if (times != 1) {
                note(what + "the printer " + (spool ? "spooled" : "printed") + " it " +
                     std::to_string(times) + " times");
            }
            return;
        }
        const auto& error = *record.pending->error;
        if (!readme_.allows(error.message(), error.jobFate(), spool))
            note(what + "no message of the README's table of its fate (" + error.description() + ")");
        // A spooler that refuses the job took its request and stored nothing: that is not sent too.
        const bool refusedBySpooler = spool && error.message().rfind("Spooler ", 0) == 0;
        if (error.jobFate() == PrintJobFate::notSent && !refusedBySpooler && reached(record.tag))
            note(what + "bytes of the job reached the printer");
        if (!spool && timesPrinted(record.tag) > 1) note(what + "the printer printed it more than once");
        if (spool && timesSpooled(record.tag) > 1) note(what + "the spooler holds it more than once");
    }

    void finish() {
        rig_->heal();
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
        auto closed = std::make_shared<Pending>();
        const auto calledAt = Clock::now();
        rig_->printer->close([closed] { closed->finish(std::nullopt); });
        if (!await(*closed, calledAt, queueBoundMs(), "the close")) return;
        // The jobs the printer still holds print by now; then the record is final.
        std::this_thread::sleep_for(std::chrono::milliseconds(s_.printDelayMs + 200));
        for (const auto& record : records_) checkFate(*record, "after the schedule");
    }

    struct ReadRecord {
        std::shared_ptr<Pending> pending;
        Clock::time_point calledAt;
        int timeoutMs;
        const char* what;
    };

    const Schedule s_;
    const ReadmeFates& readme_;
    std::unique_ptr<Rig> rig_;
    Clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> hung_{false};
    std::vector<std::shared_ptr<PrintRecord>> records_;
    std::vector<ReadRecord> reads_;
    std::vector<std::string> wrong_;
};

// ---------------------------------------------------------------------------------------------------------

struct Tally {
    int prints = 0;
    int schedules = 0;
    int wrong = 0;
};

// Runs one schedule; each wrong fate goes to standard error with its seed and schedule, to be run again
// alone.
void runSeed(std::uint64_t seed, const ReadmeFates& readme, Tally& tally) {
    const Schedule schedule = makeSchedule(seed);
    std::fprintf(stderr, "fates: starting seed %llu: %s\n", static_cast<unsigned long long>(seed),
                 schedule.describe().c_str());
    const RunResult result = FateRun(schedule, readme).run();
    tally.prints += result.prints;
    ++tally.schedules;
    for (const auto& what : result.wrong) {
        ++tally.wrong;
        std::fprintf(stderr, "fates: wrong: seed %llu: %s: %s\n", static_cast<unsigned long long>(seed),
                     schedule.describe().c_str(), what.c_str());
    }
    std::fprintf(stderr, "fates: ran seed %llu: %d prints, %zu wrong\n",
                 static_cast<unsigned long long>(seed), result.prints, result.wrong.size());
    std::fflush(stderr);
}

std::optional<std::uint64_t> environmentNumber(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::strtoull(value, nullptr, 10);
}

// The seeds the suite runs: about a minute under the sanitizers.
constexpr std::uint64_t kSuiteSeeds[] = {16, 6, 12, 14, 10};

}  // namespace

TEST(PrintFates, TheSuiteSeedsGiveEveryPrintItsTrueFate) {
    const ReadmeFates readme = readReadme();
    ASSERT_FALSE(readme.notSent.empty()) << "the README has no table of errors with nothing sent";
    ASSERT_FALSE(readme.mayBeOnPaper.empty()) << "the README has no table of errors that may be on paper";
    Tally tally;
    for (const auto seed : kSuiteSeeds) runSeed(seed, readme, tally);
    std::fprintf(stderr, "fates: %d prints in %d schedules, %d wrong\n", tally.prints, tally.schedules,
                 tally.wrong);
    EXPECT_EQ(tally.wrong, 0) << "each wrong fate is written above with its seed and schedule";
}

// The check run for longer with other seeds (scripts/fates): PRELIX10_FATES_SEED runs that one schedule;
// otherwise schedules from PRELIX10_FATES_FIRST_SEED on, PRELIX10_FATES_SEED_STEP apart, until
// PRELIX10_FATES_SECONDS have passed.
TEST(PrintFates, DISABLED_Explore) {
    const ReadmeFates readme = readReadme();
    ASSERT_FALSE(readme.notSent.empty() || readme.mayBeOnPaper.empty()) << "the README's tables are missing";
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
    std::fprintf(stderr, "fates: %d prints in %d schedules, %d wrong\n", tally.prints, tally.schedules,
                 tally.wrong);
    EXPECT_EQ(tally.wrong, 0);
}
