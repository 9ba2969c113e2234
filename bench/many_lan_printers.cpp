// Many LAN printers in one process: opens 10, 50 and 200 printer ports, each against a virtual printer of
// its own on 127.0.0.N, and reports for each count the time until all are open, the threads and memory each
// open printer costs, the wake-ups a second of the process while every printer is open and idle, and the
// jobs a second through all of them. The virtual printers run in a child process, so that only the
// library's threads are counted here.
//
// Two more run whole printer objects, opened by address (each open looks its printer up by discovery):
// 20 and 50 printers opened at once with a status delegate set, and the threads they hold once idle (the
// monitor's short passes must not keep the pool's surplus workers alive); and a burst of opens larger than
// the pool's bound, most of them of addresses where no printer answers, with how many of the printers that
// do answer open. The last keeps 20 open printers printing while 600 opens of absent printers wait, under a
// task limit (RLIMIT_NPROC) of 100, and reports the jobs a second they complete meanwhile; and while 100 wait
// under tight limits of 10, 7 and 5 tasks, how far past its timeout the latest absent open ended and the
// longest time a printer went without completing a job, before the absent opens and while they waited.
// The pace benchmark counts the jobs printed back to back in 10 s by printers of the status-port model, one
// printer alone and 20 with delegates, without a task limit and under two.
//
// Everything runs in a private network namespace with only loopback up (made at start, before any thread):
// nothing reaches a real network. Where no namespace can be made, every benchmark is skipped.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "prelix10/control/OrvoPrinterControl.hpp"
#include "prelix10/core/PrivateFileManager.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/transport/OrvoLANPrinterPort.hpp"
#include "support/Hex.hpp"
#include "support/ThreadCount.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterEngine.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;

namespace {

constexpr std::uint16_t kDataPort = 9100;
constexpr std::uint16_t kStatusPort = 4100;
constexpr std::uint32_t kFirstAddress = 0x7F000002;  // 127.0.0.2
const ByteBlock kJob = bytesFromHex("1B 40 48 65 6C 6C 6F 2C 20 70 72 69 6E 74 65 72 0A 1B 64 03");

bool inPrivateNetwork = false;

bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A network namespace of this process's own with loopback up; false when none can be made.
bool enterPrivateNetwork() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(uid == 0 ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    if (uid != 0) {
        writeFile("/proc/self/setgroups", "deny");
        if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

double residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Context switches of every thread of the process so far: each wake-up of a sleeping thread is one.
long long contextSwitches() {
    long long total = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    ::closedir(dir);
    return total;
}

// Which model the virtual printers say they are: one whose status is read over the print connection, or one
// whose status is read over the status port (a connection of its own for each read).
enum class StatusRead { printConnection, statusPort };

// A child process serving `count` virtual printers on 127.0.0.2 onwards, and a discovery responder on
// 127.0.0.1 that answers for all of them (each request after replyDelay, as over a real network); it ends
// when `hold` closes.
class PrinterProcess {
  public:
    explicit PrinterProcess(int count, std::chrono::milliseconds replyDelay = std::chrono::milliseconds(0),
                            StatusRead model = StatusRead::printConnection) {
        int ready[2], hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            int code = 0;
            try {
                std::vector<DiscoveryIdentity> identities;
                for (int i = 0; i < count; ++i) {
                    const std::uint32_t address = kFirstAddress + static_cast<std::uint32_t>(i);
                    DiscoveryIdentity identity;
                    identity.ipAddress = {127, static_cast<std::uint8_t>((address >> 16) & 0xFF),
                                          static_cast<std::uint8_t>((address >> 8) & 0xFF),
                                          static_cast<std::uint8_t>(address & 0xFF)};
                    identity.macAddress = {0x00,
                                           0x11,
                                           0x62,
                                           0x00,
                                           static_cast<std::uint8_t>((i >> 8) & 0xFF),
                                           static_cast<std::uint8_t>(i & 0xFF)};
                    identity.productSerialNumber = "VP" + std::to_string(1000000 + i);
                    identity.uniqueId = "vp-unique-" + std::to_string(i);
                    if (model == StatusRead::statusPort) {
                        identity.deviceModel = "Ginor75 (ORV-001)";
                        identity.nameDetail = "Ginor75";
                    }
                    identities.push_back(identity);
                }
                VirtualPrinterDiscovery discovery(identities);
                discovery.setReplyDelay(replyDelay);
                std::vector<std::unique_ptr<VirtualPrinterEngine>> engines;
                std::vector<std::unique_ptr<VirtualPrinterServer>> servers;
                for (int i = 0; i < count; ++i) {
                    engines.push_back(std::make_unique<VirtualPrinterEngine>(VirtualPrinterConfig{}));
                    servers.push_back(std::make_unique<VirtualPrinterServer>(
                        *engines.back(), kDataPort, kStatusPort,
                        kFirstAddress + static_cast<std::uint32_t>(i)));
                }
                const std::uint16_t discoveryPort = discovery.port();
                if (::write(ready[1], &discoveryPort, sizeof discoveryPort) != sizeof discoveryPort) code = 1;
                char byte;
                while (code == 0 && ::read(hold[0], &byte, 1) > 0) {
                }
                servers.clear();
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        ready_ =
            pid_ > 0 && ::read(ready[0], &discoveryPort_, sizeof discoveryPort_) == sizeof discoveryPort_;
        ::close(ready[0]);
        hold_ = hold[1];
    }
    ~PrinterProcess() {
        if (hold_ >= 0) ::close(hold_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }
    std::uint16_t discoveryPort() const { return discoveryPort_; }

  private:
    pid_t pid_ = -1;
    std::uint16_t discoveryPort_ = 0;
    int hold_ = -1;
    bool ready_ = false;
};

std::string addressText(int index) {
    const std::uint32_t address = kFirstAddress + static_cast<std::uint32_t>(index);
    return "127." + std::to_string((address >> 16) & 0xFF) + "." + std::to_string((address >> 8) & 0xFF) +
           "." + std::to_string(address & 0xFF);
}

// Skips the benchmark where no private network could be made: nothing of it may reach a real network.
bool skippedWithoutPrivateNetwork(benchmark::State& state) {
    if (!inPrivateNetwork) state.SkipWithError("no private network namespace can be made here");
    return !inPrivateNetwork;
}

// What the benchmarks of whole printer objects run against: `count` virtual printers served by a child
// process, which the opens find through discovery on loopback (replies `replyDelay` late) for as long as
// this lives. Not ready, and the benchmark skipped, when there is no private network or the printers did not
// start.
class ServedPrinters {
  public:
    ServedPrinters(benchmark::State& state, int count,
                   std::chrono::milliseconds replyDelay = std::chrono::milliseconds(0),
                   StatusRead model = StatusRead::printConnection) {
        if (skippedWithoutPrivateNetwork(state)) return;
        process_.emplace(count, replyDelay, model);
        if (!process_->ready()) {
            state.SkipWithError("the virtual printers did not start");
            return;
        }
        LANOrvoDeviceDiscoveryManager::useLoopback(
            LanPortNumbers{kDataPort, kStatusPort, process_->discoveryPort()});
        ready_ = true;
    }
    ~ServedPrinters() {
        if (ready_) LANOrvoDeviceDiscoveryManager::useSystemNetworks();
    }
    ServedPrinters(const ServedPrinters&) = delete;
    ServedPrinters& operator=(const ServedPrinters&) = delete;
    bool ready() const { return ready_; }

  private:
    std::optional<PrinterProcess> process_;
    bool ready_ = false;
};

// The most threads of this process seen at the samples, less the measuring thread: the printers run in the
// child process, so the rest are the library's.
class PeakThreads {
  public:
    void sample() { peak_ = std::max(peak_, threadsOfThisProcess()); }
    std::function<void()> sampler() {
        return [this] { sample(); };
    }
    double library() const { return peak_ - 1; }

  private:
    int peak_ = 0;
};

void BM_ManyOpenPrinters(benchmark::State& state) {
    if (skippedWithoutPrivateNetwork(state)) return;
    const int count = static_cast<int>(state.range(0));
    PrinterProcess printers(count);
    if (!printers.ready()) {
        state.SkipWithError("the virtual printers did not start");
        return;
    }
    NetworkPortSettings::setPorts(LanPortNumbers{kDataPort, kStatusPort, 22222});
    NetworkPortSettings::setAvailabilityCheck([] { return true; });
    for (auto _ : state) {
        const int threadsBefore = threadsOfThisProcess();
        const double memoryBefore = residentKiB();
        std::vector<std::shared_ptr<OrvoLANPrinterPort>> ports;
        try {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                auto tcp = std::make_shared<TCPPort>(addressText(i), kDataPort);
                char mac[18];
                std::snprintf(mac, sizeof mac, "00:11:62:00:%02X:%02X", (i >> 8) & 0xFF, i & 0xFF);
                tcp->setNicInformation(NetworkCardRecord{addressText(i), mac, "IFBD-HE07"});
                auto port = std::make_shared<OrvoLANPrinterPort>(tcp, false);
                port->setEmulation(OrvoPrinterEmulation::kestrin);
                port->open(5000);
                ports.push_back(std::move(port));
            }
            const double openSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const int threadsOpen = threadsOfThisProcess() - threadsBefore;
            const double memoryOpen = residentKiB() - memoryBefore;

            // Idle: every printer open, nothing asked of it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const long long switchesBefore = contextSwitches();
            const auto idleStart = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const double idleSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
            // The measuring thread's own sleep is one wake-up; the rest are the library's.
            const double wakeups = static_cast<double>(contextSwitches() - switchesBefore - 1) / idleSeconds;

            const auto jobsStart = std::chrono::steady_clock::now();
            for (auto& port : ports) {
                OrvoPrinterControl control(port, false, false, false);
                control.printLegacy(kJob, 10000);
            }
            const double jobSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - jobsStart).count();

            state.counters["open_all_ms"] = 1000.0 * openSeconds;
            state.counters["threads_per_printer"] = static_cast<double>(threadsOpen) / count;
            state.counters["kib_per_printer"] = memoryOpen / count;
            state.counters["idle_wakeups_per_s"] = wakeups;
            state.counters["jobs_per_s"] = static_cast<double>(count) / jobSeconds;
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
        for (auto& port : ports) port->close();
    }
    NetworkPortSettings::setAvailabilityCheck(nullptr);
    NetworkPortSettings::setPorts(LanPortNumbers{});
}

std::string absentAddressText(int index) {
    // 127.0.1.0 onwards: no printer there, and none answers discovery for it.
    return "127.0." + std::to_string(1 + index / 250) + "." + std::to_string(index % 250 + 1);
}

// Counts completions and lets the caller wait for all of them (bounded).
class Completions {
  public:
    void done(bool ok) {
        std::lock_guard lock(mutex_);
        ++ended_;
        if (ok) ++succeeded_;
        changed_.notify_all();
    }
    bool waitFor(int count, std::chrono::seconds limit, const std::function<void()>& whileWaiting = {}) {
        std::unique_lock lock(mutex_);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (ended_ < count) {
            if (changed_.wait_until(
                    lock, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) ==
                    std::cv_status::timeout &&
                std::chrono::steady_clock::now() >= end)
                return false;
            if (whileWaiting) {
                lock.unlock();
                whileWaiting();
                lock.lock();
            }
        }
        return true;
    }
    int succeeded() {
        std::lock_guard lock(mutex_);
        return succeeded_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int ended_ = 0;
    int succeeded_ = 0;
};

struct QuietDelegate : PrinterDelegate {
    std::atomic<int> events{0};
    void printerIsReady(OrvoPrinter&) override { ++events; }
    void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error&) override { ++events; }
};

// Printers by address; each open looks its printer up through the loopback discovery first.
std::vector<std::shared_ptr<OrvoPrinter>> makePrinters(int reachable, int absent, int openTimeout) {
    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    for (int i = 0; i < reachable + absent; ++i) {
        const auto address = i < reachable ? addressText(i) : absentAddressText(i - reachable);
        auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, address, false));
        printer->setOpenTimeout(openTimeout);
        printers.push_back(std::move(printer));
    }
    return printers;
}

void closeAll(std::vector<std::shared_ptr<OrvoPrinter>>& printers) {
    Completions closed;
    for (auto& printer : printers) printer->close([&closed] { closed.done(true); });
    closed.waitFor(static_cast<int>(printers.size()), std::chrono::seconds(60));
    printers.clear();
}

// N printers opened at once with a status delegate: the time until all are open, the threads they hold
// once idle (the pool's surplus workers have had their idle time to end; the aim is at most N + 8 in all),
// and the jobs a second through all of them.
void BM_IdlePrintersWithADelegate(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const ServedPrinters served(state, count);
    if (!served.ready()) return;
    auto delegate = std::make_shared<QuietDelegate>();
    for (auto _ : state) {
        auto printers = makePrinters(count, 0, 10000);
        for (auto& printer : printers) printer->setPrinterDelegate(delegate);
        Completions opened;
        const auto start = std::chrono::steady_clock::now();
        for (auto& printer : printers)
            printer->open([&opened](std::optional<Prelix10Error> error) { opened.done(!error); });
        PeakThreads threads;
        opened.waitFor(count, std::chrono::seconds(120), threads.sampler());
        const double openSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Longer than a pool worker's idle time: what is left is what idle open printers hold.
        std::this_thread::sleep_for(std::chrono::seconds(8));
        // Every thread but this one is the library's (the printers run in the child process).
        const int threadsIdle = threadsOfThisProcess() - 1;

        Completions printed;
        const auto jobsStart = std::chrono::steady_clock::now();
        for (auto& printer : printers)
            printer->print(kJob, [&printed](std::optional<Prelix10Error> error) { printed.done(!error); });
        printed.waitFor(count, std::chrono::seconds(60));
        const double jobSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - jobsStart).count();

        state.counters["opened"] = opened.succeeded();
        state.counters["open_all_ms"] = 1000.0 * openSeconds;
        state.counters["peak_threads"] = threads.library();
        state.counters["idle_threads"] = threadsIdle;
        state.counters["idle_threads_beyond_printers"] = threadsIdle - count;
        state.counters["printed"] = printed.succeeded();
        state.counters["jobs_per_s"] = static_cast<double>(printed.succeeded()) / jobSeconds;
        closeAll(printers);
    }
}

// More opens at once than the pool has threads (GlobalQueue::kMaxThreads): 20 printers that answer among
// addresses where none does. Every printer that answers must open; the absent ones fail within their open
// timeout.
void BM_OpenBurstBeyondThePoolBound(benchmark::State& state) {
    constexpr int kReachable = 20;
    const int total = static_cast<int>(state.range(0));
    const ServedPrinters served(state, kReachable);
    if (!served.ready()) return;
    for (auto _ : state) {
        auto printers = makePrinters(kReachable, total - kReachable, 5000);
        Completions reachable;
        Completions absent;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < total; ++i) {
            auto& done = i < kReachable ? reachable : absent;
            printers[static_cast<std::size_t>(i)]->open(
                [&done](std::optional<Prelix10Error> error) { done.done(!error); });
        }
        PeakThreads threads;
        reachable.waitFor(kReachable, std::chrono::seconds(120), threads.sampler());
        const double reachableSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        absent.waitFor(total - kReachable, std::chrono::seconds(120), threads.sampler());
        const double allSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.counters["reachable_opened"] = reachable.succeeded();
        state.counters["absent_opened"] = absent.succeeded();
        state.counters["reachable_open_ms"] = 1000.0 * reachableSeconds;
        state.counters["all_done_ms"] = 1000.0 * allSeconds;
        state.counters["peak_threads"] = threads.library();
        closeAll(printers);
    }
}

// When each open of a batch ended, from one start, and how.
class TimedOpens {
  public:
    explicit TimedOpens(std::size_t count) : ended_(count), ok_(count, false) {}
    void start(std::vector<std::shared_ptr<OrvoPrinter>>& printers, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            printers[i]->open([this, i](std::optional<Prelix10Error> error) {
                ended_[i] = std::chrono::steady_clock::now();
                ok_[i] = !error;
                done_.done(!error);
            });
        }
    }
    Completions& completions() { return done_; }
    // The latest end among [from, to), in milliseconds after `since`.
    double latestMs(std::size_t from, std::size_t to, std::chrono::steady_clock::time_point since) const {
        double latest = 0;
        for (std::size_t i = from; i < to; ++i)
            latest = std::max(latest, std::chrono::duration<double, std::milli>(ended_[i] - since).count());
        return latest;
    }
    int succeeded(std::size_t from, std::size_t to) const {
        return static_cast<int>(
            std::count(ok_.begin() + static_cast<long>(from), ok_.begin() + static_cast<long>(to), true));
    }

  private:
    std::vector<std::chrono::steady_clock::time_point> ended_;
    std::vector<bool> ok_;
    Completions done_;
};

// 600 opens at once, 580 of absent printers first, then 20 printers that answer, their discovery replies
// 30 ms late. The aim: all 20 open, the last within 1.5 s; every absent open ends within its timeout (5 s)
// plus 0.5 s; fewer than 100 threads at the peak. (With the opens waiting in a line of their own, their time
// there taken off their lookup, the 20 ended "Device not found." at 5.2 s.) Measured in a RelWithDebInfo
// build on a loaded 8-core machine: 20 of 20, the last at 0.16 s, the absent ones 0.04 s beyond their
// timeout. The burst above (20 reachable first among 600): the reachable ones open by 0.12 s, 63 threads at
// the peak; the open behind 130 long absent ones: 0.1 s; 600 closes of waiting opens: the slowest 1 ms.
void BM_ReachableOpensBehindAbsentOnes(benchmark::State& state) {
    constexpr int kReachable = 20;
    constexpr int kAbsentTimeout = 5000;
    const int absentCount = static_cast<int>(state.range(0));
    const ServedPrinters served(state, kReachable, std::chrono::milliseconds(30));
    if (!served.ready()) return;
    for (auto _ : state) {
        // The absent ones first: makePrinters puts the reachable ones first.
        auto made = makePrinters(kReachable, absentCount, kAbsentTimeout);
        std::vector<std::shared_ptr<OrvoPrinter>> printers(made.begin() + kReachable, made.end());
        printers.insert(printers.end(), made.begin(), made.begin() + kReachable);
        const auto total = printers.size();
        const auto absentEnd = static_cast<std::size_t>(absentCount);
        TimedOpens opens(total);
        const auto start = std::chrono::steady_clock::now();
        opens.start(printers, 0, total);
        PeakThreads threads;
        opens.completions().waitFor(static_cast<int>(total), std::chrono::seconds(120), threads.sampler());
        state.counters["reachable_opened"] = opens.succeeded(absentEnd, total);
        state.counters["last_reachable_open_ms"] = opens.latestMs(absentEnd, total, start);
        state.counters["absent_opened"] = opens.succeeded(0, absentEnd);
        state.counters["absent_latest_beyond_timeout_ms"] =
            opens.latestMs(0, absentEnd, start) - kAbsentTimeout;
        state.counters["peak_threads"] = threads.library();
        closeAll(printers);
    }
}

// A printer that answers, opened with a 5 s timeout behind 130 opens of absent printers with 20 s each. The
// aim: open within 2 s (it waited for the absent opens' whole 20 s in their line). Then every absent printer
// is closed: the aim is each close reporting within 1 s.
void BM_ReachableOpenBehindLongAbsentOnes(benchmark::State& state) {
    const int absentCount = static_cast<int>(state.range(0));
    const ServedPrinters served(state, 1, std::chrono::milliseconds(30));
    if (!served.ready()) return;
    for (auto _ : state) {
        auto printers = makePrinters(0, absentCount, 20000);
        auto reachable = makePrinters(1, 0, 5000);
        printers.push_back(reachable.front());
        TimedOpens opens(printers.size());
        const auto start = std::chrono::steady_clock::now();
        opens.start(printers, 0, printers.size());
        Completions& all = opens.completions();
        // The reachable one is the only one to end before the closes.
        all.waitFor(1, std::chrono::seconds(60));
        state.counters["reachable_opened"] = opens.succeeded(printers.size() - 1, printers.size());
        state.counters["reachable_open_ms"] = opens.latestMs(printers.size() - 1, printers.size(), start);
        const auto closing = std::chrono::steady_clock::now();
        closeAll(printers);
        state.counters["all_closed_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closing).count();
        all.waitFor(absentCount + 1, std::chrono::seconds(60));
    }
}

// 600 opens of absent printers, every printer closed 0.3 s later. The aim: each close reports within 1 s
// (each waited for its open's whole lookup: 4.7 s).
void BM_ClosingPrintersWhoseOpensWait(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const ServedPrinters served(state, 1);
    if (!served.ready()) return;
    for (auto _ : state) {
        auto printers = makePrinters(0, count, 20000);
        TimedOpens opens(printers.size());
        opens.start(printers, 0, printers.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::chrono::steady_clock::time_point> asked(printers.size()), reported(printers.size());
        Completions closed;
        for (std::size_t i = 0; i < printers.size(); ++i) {
            asked[i] = std::chrono::steady_clock::now();
            printers[i]->close([&reported, &closed, i] {
                reported[i] = std::chrono::steady_clock::now();
                closed.done(true);
            });
        }
        closed.waitFor(count, std::chrono::seconds(60));
        double slowest = 0;
        for (std::size_t i = 0; i < printers.size(); ++i)
            slowest =
                std::max(slowest, std::chrono::duration<double, std::milli>(reported[i] - asked[i]).count());
        opens.completions().waitFor(count, std::chrono::seconds(60));
        state.counters["slowest_close_ms"] = slowest;
        state.counters["opens_ended"] = count - opens.succeeded(0, printers.size());
        printers.clear();
    }
}

// Opens every printer at once and waits for them (bounded); returns how many opened.
int openAll(const std::vector<std::shared_ptr<OrvoPrinter>>& printers) {
    Completions opened;
    for (auto& printer : printers)
        printer->open([&opened](std::optional<Prelix10Error> error) { opened.done(!error); });
    opened.waitFor(static_cast<int>(printers.size()), std::chrono::seconds(60));
    return opened.succeeded();
}

// Each open printer of `printers` prints one job after another, the next asked from the last one's
// completion, until stop(); a printer whose print fails stops there.
class BackToBackPrints {
  public:
    explicit BackToBackPrints(const std::vector<std::shared_ptr<OrvoPrinter>>& printers)
        : state_(std::make_shared<State>()) {
        state_->printers = printers;
        state_->done.assign(printers.size(), 0);
        state_->last.assign(printers.size(), std::chrono::steady_clock::now());
        for (std::size_t i = 0; i < printers.size(); ++i) {
            if (!printers[i]->isOpened()) continue;
            ++printing_;
            printNext(state_, i);
        }
    }
    ~BackToBackPrints() { stop(); }
    BackToBackPrints(const BackToBackPrints&) = delete;
    BackToBackPrints& operator=(const BackToBackPrints&) = delete;

    // Jobs each printer has printed so far.
    std::vector<int> done() {
        std::lock_guard lock(state_->mutex);
        return state_->done;
    }
    int failed() {
        std::lock_guard lock(state_->mutex);
        return state_->failed;
    }
    // Jobs that took longer than kSlowJob from the last one's completion to their own.
    int slow() {
        std::lock_guard lock(state_->mutex);
        return state_->slow;
    }
    static constexpr auto kSlowJob = std::chrono::milliseconds(50);
    // The longest time a printer went without completing a job since the last call (the time since each
    // printer's last completion included).
    double takeLongestGapMs() {
        std::lock_guard lock(state_->mutex);
        const auto now = std::chrono::steady_clock::now();
        for (const auto at : state_->last) state_->longestGap = std::max(state_->longestGap, now - at);
        return std::chrono::duration<double, std::milli>(std::exchange(state_->longestGap, {})).count();
    }
    // Asks no more jobs and waits (bounded) for the last of each printer.
    void stop() {
        std::unique_lock lock(state_->mutex);
        state_->stop = true;
        state_->changed.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return state_->stopped == printing_; });
    }

  private:
    struct State {
        std::vector<std::shared_ptr<OrvoPrinter>> printers;
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<int> done;
        // The last completion of each printer, and the longest time between two of one printer.
        std::vector<std::chrono::steady_clock::time_point> last;
        std::chrono::steady_clock::duration longestGap{};
        int failed = 0;
        int slow = 0;
        bool stop = false;
        int stopped = 0;
    };

    static void printNext(const std::shared_ptr<State>& state, std::size_t index) {
        state->printers[index]->print(kJob, [state, index](std::optional<Prelix10Error> error) {
            {
                std::lock_guard lock(state->mutex);
                const auto now = std::chrono::steady_clock::now();
                state->longestGap = std::max(state->longestGap, now - state->last[index]);
                if (now - state->last[index] > kSlowJob) ++state->slow;
                state->last[index] = now;
                if (error) ++state->failed;
                if (!error) ++state->done[index];
                if (error || state->stop) {
                    ++state->stopped;
                    state->changed.notify_all();
                    return;
                }
            }
            printNext(state, index);
        });
    }

    std::shared_ptr<State> state_;
    int printing_ = 0;
};

// In a child of fork(): takes a user id of its own and RLIMIT_NPROC `taskLimit` (root is not held to it).
bool limitTasksOfThisChild(rlim_t taskLimit) {
    const uid_t uid = 1000000 + static_cast<uid_t>(::getpid());
    if (const auto directory = PrivateFileManager::privateDirectoryIfAvailable())
        (void)::chown(directory->c_str(), uid, uid);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
        return false;
    const rlimit limit{taskLimit, taskLimit};
    return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// Runs `work` in a child of fork() and hands back what it returned; false when the child did not report.
template <typename Result, typename Work>
bool runInChild(Work&& work, Result& result) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const Result made = work();
        const bool written = ::write(channel[1], &made, sizeof made) == sizeof made;
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    const bool got = child > 0 && ::read(channel[0], &result, sizeof result) == sizeof result;
    ::close(channel[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return got;
}

// What the task-limited child reports to the benchmark.
struct LimitedBurstResult {
    double opened = 0;
    double jobsPerSecond = 0;
    double jobsPerSecondSlowestPrinter = 0;
    double absentAllDoneMs = 0;
    double absentNotFound = 0;
    double absentLatestPastTimeoutMs = 0;
    double longestJobGapMs = 0;
    double longestJobGapBeforeMs = 0;
};

// In a child of its own user id under RLIMIT_NPROC `taskLimit` (root is not held to it): 20 printers opened,
// each printing one job after another (a second of it measured first), then the opens of absent printers;
// for five seconds after they were asked for, the jobs the printers complete, and when every absent open
// has ended and how far past its timeout the latest did.
LimitedBurstResult runLimitedBurst(int reachableCount, int absentCount, rlim_t taskLimit) {
    static constexpr auto kAbsentTimeout = std::chrono::milliseconds(5000);
    LimitedBurstResult result;
    if (!limitTasksOfThisChild(taskLimit)) return result;

    auto printers = makePrinters(reachableCount, 0, 5000);
    auto absent = makePrinters(0, absentCount, static_cast<int>(kAbsentTimeout.count()));
    result.opened = openAll(printers);

    BackToBackPrints jobs(printers);
    // A second of printing alone, for the longest gap between jobs with nothing else going on.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    result.longestJobGapBeforeMs = jobs.takeLongestGapMs();

    Completions absentDone;
    std::atomic<int> notFound{0};
    std::mutex lateness;
    std::chrono::steady_clock::duration latestPast{};
    const auto start = std::chrono::steady_clock::now();
    const std::vector<int> before = jobs.done();
    for (auto& printer : absent) {
        const auto asked = std::chrono::steady_clock::now();
        printer->open([&absentDone, &notFound, &lateness, &latestPast,
                       asked](std::optional<Prelix10Error> error) {
            {
                std::lock_guard lock(lateness);
                latestPast = std::max(latestPast, std::chrono::steady_clock::now() - asked - kAbsentTimeout);
            }
            if (error && error->kind() == Prelix10ErrorKind::notFound) ++notFound;
            absentDone.done(!error);
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    {
        const std::vector<int> after = jobs.done();
        int total = 0;
        int slowest = -1;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const int count = after[i] - before[i];
            total += count;
            if (printers[i]->isOpened() && (slowest < 0 || count < slowest)) slowest = count;
        }
        result.jobsPerSecond = total / seconds;
        result.jobsPerSecondSlowestPrinter = std::max(slowest, 0) / seconds;
    }
    absentDone.waitFor(absentCount, std::chrono::seconds(120));
    result.absentAllDoneMs =
        1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.longestJobGapMs = jobs.takeLongestGapMs();
    result.absentNotFound = notFound.load();
    {
        std::lock_guard lock(lateness);
        result.absentLatestPastTimeoutMs = std::chrono::duration<double, std::milli>(latestPast).count();
    }
    jobs.stop();
    closeAll(printers);
    return result;
}

void BM_PrintingWhileAbsentOpensWaitUnderATaskLimit(benchmark::State& state) {
    if (::geteuid() != 0) {
        state.SkipWithError("a task limit needs root to set");
        return;
    }
    constexpr int kReachable = 20;
    const int absentCount = static_cast<int>(state.range(0));
    const auto taskLimit = static_cast<rlim_t>(state.range(1));
    // The child that runs the burst finds them as this process does.
    const ServedPrinters served(state, kReachable);
    if (!served.ready()) return;
    for (auto _ : state) {
        LimitedBurstResult result;
        if (!runInChild([&] { return runLimitedBurst(kReachable, absentCount, taskLimit); }, result)) {
            state.SkipWithError("the task-limited child did not report");
            break;
        }
        state.counters["reachable_opened"] = result.opened;
        state.counters["jobs_per_s"] = result.jobsPerSecond;
        state.counters["jobs_per_s_slowest_printer"] = result.jobsPerSecondSlowestPrinter;
        state.counters["absent_not_found"] = result.absentNotFound;
        state.counters["absent_all_done_ms"] = result.absentAllDoneMs;
        state.counters["absent_latest_past_timeout_ms"] = result.absentLatestPastTimeoutMs;
        state.counters["longest_job_gap_ms"] = result.longestJobGapMs;
        state.counters["longest_job_gap_before_ms"] = result.longestJobGapBeforeMs;
    }
}

// What a printing child reports to the benchmark.
struct PaceResult {
    double opened = 0;
    double jobs = 0;
    double failed = 0;
    double slowestPrinterJobs = 0;
    double longestJobGapMs = 0;
    double slowJobs = 0;
};

// In a child (under RLIMIT_NPROC `taskLimit` and a user id of its own, when one is given): `count` printers
// of the status-port model opened, each with a status delegate when `withDelegates`, then each printing one
// job after another; the jobs completed in the ten seconds after the first.
PaceResult runPrintPace(int count, bool withDelegates, rlim_t taskLimit) {
    PaceResult result;
    if (taskLimit > 0 && !limitTasksOfThisChild(taskLimit)) return result;
    auto printers = makePrinters(count, 0, 10000);
    auto delegate = std::make_shared<QuietDelegate>();
    if (withDelegates)
        for (auto& printer : printers) printer->setPrinterDelegate(delegate);
    result.opened = openAll(printers);

    BackToBackPrints jobs(printers);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::vector<int> before = jobs.done();
    const int slowBefore = jobs.slow();
    jobs.takeLongestGapMs();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const std::vector<int> after = jobs.done();
    result.slowJobs = jobs.slow() - slowBefore;
    result.longestJobGapMs = jobs.takeLongestGapMs();
    int slowest = -1;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const int printed = after[i] - before[i];
        result.jobs += printed;
        if (slowest < 0 || printed < slowest) slowest = printed;
    }
    result.slowestPrinterJobs = std::max(slowest, 0);
    jobs.stop();
    result.failed = jobs.failed();
    closeAll(printers);
    return result;
}

// Jobs printed in 10 s, back to back, by printers of the status-port model answering at once: one printer
// without a delegate, and 20 printers with delegates; without a task limit, and under RLIMIT_NPROC limits of
// 10 (the library's share of it leaves it room for five threads) and of 5 (room for none beyond the one
// worker the pool always tries). Under a limit the child takes a user id of its own (root is not held to
// one), so those need root. The aims: one printer at least 1,500 jobs; under a limit at least 80% of the
// pace without one; no print fails.
//
// Measured in a RelWithDebInfo build on a loaded 8-core machine (load 10-15), two runs each of the build
// before and after the ready loop's pause began to end on the printer's answer and the task counts began to
// be kept (jobs in 10 s; no print failed in any run):
//   case                               before          after
//   1 printer                          2,023  1,723    1,125  2,012
//   20 printers, delegates             19,104 20,151   16,071 19,484
//   1 printer, limit 10                1,029    602    1,997  2,614
//   20 printers, delegates, limit 10   1,912  1,448    3,519  4,621
//   1 printer, limit 5                   715  1,757    2,297  2,067
//   20 printers, delegates, limit 5      546  1,108    1,263  1,062
// Every job over 50 ms of one printer is a 100 ms pause of a ready or end check whose status-port read was
// answered before the printer had read the preamble or the end-of-job marker: after the change only the end
// check's are left (it polls the status port, and nothing on the print connection tells when the printer read
// the marker); the 1,125 run had 86 of them. The 20 printers under a limit are held to the few workers the
// limit leaves: a printer waits seconds for its turn.
void BM_PrintPace(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool withDelegates = state.range(1) != 0;
    const auto taskLimit = static_cast<rlim_t>(state.range(2));
    if (taskLimit > 0 && ::geteuid() != 0) {
        state.SkipWithError("a task limit needs root to set");
        return;
    }
    const ServedPrinters served(state, count, std::chrono::milliseconds(0), StatusRead::statusPort);
    if (!served.ready()) return;
    for (auto _ : state) {
        PaceResult result;
        if (!runInChild([&] { return runPrintPace(count, withDelegates, taskLimit); }, result)) {
            state.SkipWithError("the printing child did not report");
            break;
        }
        state.counters["opened"] = result.opened;
        state.counters["jobs_in_10s"] = result.jobs;
        state.counters["failed"] = result.failed;
        state.counters["slowest_printer_jobs_in_10s"] = result.slowestPrinterJobs;
        state.counters["longest_job_gap_ms"] = result.longestJobGapMs;
        state.counters["jobs_over_50ms"] = result.slowJobs;
    }
}

}  // namespace

// First, while the process has no thread of the library yet: its child starts with none.
// Args: absent opens, task limit.
BENCHMARK(BM_PrintingWhileAbsentOpensWaitUnderATaskLimit)
    ->Args({600, 100})
    ->Args({100, 10})
    ->Args({100, 7})
    ->Args({100, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Args: printers, with delegates (0 or 1), task limit (0: none).
BENCHMARK(BM_PrintPace)
    ->Args({1, 0, 0})
    ->Args({20, 1, 0})
    ->Args({1, 0, 10})
    ->Args({20, 1, 10})
    ->Args({1, 0, 5})
    ->Args({20, 1, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_IdlePrintersWithADelegate)
    ->Arg(20)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_OpenBurstBeyondThePoolBound)
    ->Arg(static_cast<int>(GlobalQueue::kMaxThreads) + 88)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ReachableOpensBehindAbsentOnes)
    ->Arg(580)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ReachableOpenBehindLongAbsentOnes)
    ->Arg(130)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ClosingPrintersWhoseOpensWait)
    ->Arg(600)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ManyOpenPrinters)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    // Before any thread: a process with threads cannot enter a new user namespace.
    inPrivateNetwork = enterPrivateNetwork();
    if (!inPrivateNetwork) std::fprintf(stderr, "cannot make a private network namespace: skipping\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
