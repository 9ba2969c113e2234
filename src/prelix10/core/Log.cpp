#include "prelix10/core/Log.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "prelix10/core/ForkHandlers.hpp"
#include "prelix10/core/HostFacts.hpp"
#include "prelix10/core/OrvoLogger.hpp"
#include "prelix10/core/PrivateFileManager.hpp"

namespace Prelix10 {

namespace {
std::atomic<Prelix10Logger::Setup> setupHook{nullptr};
std::atomic<Prelix10Logger*> forkSafeInstance{nullptr};

// The file logger in the "logs" directory of the private directory, headed by the logger's header. Without
// a private directory there is no file logger and lines are dropped. Must not log.
void startFileLogger(const std::string& header) {
    if (OrvoLoggerWrapper::sink() && sharedOrvoLogger()) {
        // A directory was set already: the default one is not even made.
        OrvoLoggerWrapper::setHeader(header);
        return;
    }
    const auto directory = PrivateFileManager::privateDirectoryIfAvailable();
    if (!directory) return;
    if (!OrvoLoggerWrapper::sink()) OrvoLoggerWrapper::setSink(std::make_shared<OrvoLoggerSink>());
    OrvoLoggerWrapper::initialize((*directory / "logs").string());
    OrvoLoggerWrapper::setHeader(header);
}

// The logging service's state is never destroyed: a library thread may still log while the process exits,
// after exit's wait for the library's threads has ended, when objects of static storage duration go.
// Constant-initialised, so that fork's prepare step takes it without making it.
constinit std::mutex sinkMutex;
std::mutex& wrapperMutex() {
    return sinkMutex;
}

// Lines on their way to the sink, counted by the period of the switch they began in: switching logging off
// ends the period and waits for the lines counted in it, any of which may have found logging on. A line goes
// only if logging is still on as it is handed over, so once logging is switched off no line reaches the file
// logger that was not there already, whenever its site found the switch on. No lock is held while a line is
// handed over: a sink may wait for a lock of its own, which a fork handler of the application may hold while
// the library's handlers run. Constant-initialised and never destroyed, as the sink's lock.
struct Handover {
    std::atomic<unsigned> period{0};
    std::atomic<int> lines[2]{};
};
constinit Handover handover;
// Switches are made one at a time, each waiting for the lines of the period it ends.
constinit std::mutex switchMutex;

// Counts a line in the period open when it was counted, until it is handed over.
class LineOnItsWay {
  public:
    LineOnItsWay() {
        for (;;) {
            period_ = handover.period.load();
            handover.lines[period_ & 1].fetch_add(1);
            if (handover.period.load() == period_) return;
            leave();  // counted in a period that just ended: counted again in the open one
        }
    }
    ~LineOnItsWay() { leave(); }
    LineOnItsWay(const LineOnItsWay&) = delete;
    LineOnItsWay& operator=(const LineOnItsWay&) = delete;

  private:
    void leave() {
        std::atomic<int>& lines = handover.lines[period_ & 1];
        if (lines.fetch_sub(1) == 1) lines.notify_all();
    }
    unsigned period_ = 0;
};

// A child has only the thread that forked: no line of the parent's threads is on its way there, and no
// switch waits for one.
void resetHandoverInChild() noexcept {
    handover.lines[0].store(0);
    handover.lines[1].store(0);
    new (&switchMutex) std::mutex();
}
}  // namespace

// No lock of the logging service may be held by a thread that a forked child does not have: the sink's lock,
// then the logger's header lock (the logger is made known to fork under the sink's lock).
const bool Prelix10Logger::forkHandlers_ = [] {
    ForkHandlers::install(
        ForkRank::log,
        []() noexcept {
            sinkMutex.lock();
            Prelix10Logger::lockBeforeFork();
        },
        []() noexcept {
            Prelix10Logger::unlockAfterFork();
            sinkMutex.unlock();
        },
        []() noexcept {
            Prelix10Logger::unlockAfterFork();
            sinkMutex.unlock();
            resetHandoverInChild();
        });
    return true;
}();

std::mutex& OrvoLoggerWrapper::mutex() {
    return wrapperMutex();
}

std::shared_ptr<LogSink>& OrvoLoggerWrapper::sinkSlot() {
    static auto* const slot = new std::shared_ptr<LogSink>();  // never destroyed, as the mutex
    return *slot;
}

void OrvoLoggerWrapper::setSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(mutex());
    sinkSlot() = std::move(sink);
}

std::shared_ptr<LogSink> OrvoLoggerWrapper::sink() {
    std::lock_guard lock(mutex());
    return sinkSlot();
}

void OrvoLoggerWrapper::initialize(const std::string& directory) {
    if (auto s = sink()) s->initialize(directory);
}

void OrvoLoggerWrapper::setHeader(const std::string& header) {
    if (auto s = sink()) s->setHeader(header);
}

void OrvoLoggerWrapper::logWithMessage(const std::string& message) {
    if (auto s = sink()) s->log(message);
}

void Prelix10Logger::setSetupHook(Setup hook) {
    setupHook.store(hook);
}

Prelix10Logger& Prelix10Logger::shared() {
    static Prelix10Logger* instance = [] {
        auto* logger = new Prelix10Logger();  // lives until the process ends
        {
            std::lock_guard lock(sinkMutex);
            forkSafeInstance.store(logger);
        }
        if (auto hook = setupHook.load()) {
            logger->usesSetupHook_ = true;
            hook(*logger);
        } else {
            logger->header_ = HostFacts::logHeader();
        }
        return logger;
    }();
    return *instance;
}

void Prelix10Logger::lockBeforeFork() noexcept {
    if (auto* logger = forkSafeInstance.load()) logger->headerMutex_.lock();
}

void Prelix10Logger::unlockAfterFork() noexcept {
    if (auto* logger = forkSafeInstance.load()) logger->headerMutex_.unlock();
}

void Prelix10Logger::setIsLogging(bool on) {
    if (on) startFileLoggerOnce();
    std::lock_guard serial(switchMutex);
    isLogging_.store(on);
    if (on) return;
    // Every line that may have found logging on was counted in the period that ends here.
    std::atomic<int>& lines = handover.lines[handover.period.fetch_add(1) & 1];
    for (int left = lines.load(); left != 0; left = lines.load()) lines.wait(left);
}

void Prelix10Logger::startFileLoggerOnce() {
    if (usesSetupHook_ || fileLoggerStarted_.exchange(true)) return;
    startFileLogger(header());
}

std::string Prelix10Logger::header() const {
    std::lock_guard lock(headerMutex_);
    return header_;
}

void Prelix10Logger::setHeaderText(const std::string& header) {
    {
        std::lock_guard lock(headerMutex_);
        header_ = header;
    }
    OrvoLoggerWrapper::setHeader(header);
}

void Prelix10Logger::appendWithHeader(const std::string& text) {
    std::string whole;
    {
        std::lock_guard lock(headerMutex_);
        header_ += text + "\n";
        whole = header_;
    }
    OrvoLoggerWrapper::setHeader(whole);
}

std::string currentThreadDescription() {
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    const long tid = static_cast<long>(::syscall(SYS_gettid));
    const bool isMain = tid == static_cast<long>(::getpid());
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "<Thread: %ld>{number = %ld, name = %s}", tid, tid,
                  isMain ? "main" : (name[0] ? name : "(null)"));
    return buffer;
}

std::string Log::formatLine(const std::string& message) const {
    char address[24];
    std::snprintf(address, sizeof(address), "0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(sender_)));
    return "Thread: " + currentThreadDescription() + ", [" + address + "], " + className_ + "#" +
           methodName_ + " " + message;
}

void Log::write(const std::string& message) const {
    const std::string line = formatLine(message);
    const Prelix10Logger& logger = Prelix10Logger::shared();
    const LineOnItsWay counted;
    if (logger.isLogging()) OrvoLoggerWrapper::logWithMessage(line);
}

void Log::writeIfLogging(const std::string& message) const {
    if (loggingIsOn()) write(message);
}

bool Log::loggingIsOn() {
    return Prelix10Logger::shared().isLogging();
}

void raiseError(const Log& log, Prelix10Error error) {
    if (Prelix10Logger::shared().isLogging()) log.write("Error - " + Util::describe(error));
    throw error;
}

void raiseUnexpectedState(const Log& log, int line) {
    raiseError(log,
               Prelix10Error(Prelix10ErrorKind::unknown, makeUnexpectedStateMessage(log.className(), line)));
}

namespace Util {
std::string describe(std::uint8_t byte) {
    char buffer[3];
    std::snprintf(buffer, sizeof(buffer), "%02X", byte);
    return buffer;
}
std::string describe(std::span<const std::uint8_t> bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += describe(bytes[i]);
    }
    return out + "]";
}
namespace {
std::atomic<std::size_t> byteBlocksDescribed{0};
}
std::string describeBytes(std::span<const std::uint8_t> bytes) {
    byteBlocksDescribed.fetch_add(1, std::memory_order_relaxed);
    const std::size_t shown = std::min(bytes.size(), kLogBytePrefix);
    std::string out;
    out.reserve(shown * 4 + 40);
    out += '[';
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) out += ", ";
        out += describe(bytes[i]);
    }
    if (shown < bytes.size()) out += shown ? ", ..." : "...";
    out += "] (" + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte)" : " bytes)");
    return out;
}
std::string describeDocument(std::string_view document) {
    return "(" + std::to_string(document.size()) + (document.size() == 1 ? " byte)" : " bytes)");
}
std::size_t describedByteBlocks() {
    return byteBlocksDescribed.load(std::memory_order_relaxed);
}
std::string describe(const Prelix10Error& error) {
    return error.description();
}
std::string describe(const std::string& text) {
    return text;
}
std::string describe(bool value) {
    return value ? "true" : "false";
}
std::string describeParameters(const std::vector<std::string>& describedValues) {
    if (describedValues.empty()) return "";
    std::string out = "Parameter - ";
    for (std::size_t i = 0; i < describedValues.size(); ++i) {
        if (i) out += ", ";
        out += describedValues[i];
    }
    return out;
}
}  // namespace Util

}  // namespace Prelix10
