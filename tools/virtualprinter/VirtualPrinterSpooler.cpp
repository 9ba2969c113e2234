/*
 * Answers spooler and configuration requests that reach it through the engine's request handler,
 * and moves stored jobs through their states from the engine's tick handler. Both paths take
 * mutex_ and call advanceLocked first, so every answer reports job states brought up to now. A
 * request is the three prefix bytes, a kind byte, a four-byte little-endian body length and the
 * body, and framed builds replies in the same shape. The silent, late and replacement faults are
 * applied in handle after the reply is built, so they act alike on spooler and configuration
 * answers.
 */
#include "virtualprinter/VirtualPrinterSpooler.hpp"

#include <algorithm>

namespace Prelix10::Testing {

namespace {

// Appends the low `bytes` bytes of value, low byte first: put(out, 0x1234, 2) appends 0x34 then
// 0x12, and any higher bytes are dropped.
void put(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads `bytes` bytes little-endian starting at offset; the caller must first check that they lie
// within `in`.
std::uint64_t get(std::span<const std::uint8_t> in, std::size_t offset, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(in[offset + static_cast<std::size_t>(i)]) << (8 * i);
    return value;
}

// A reply frame is the prefix, the kind or area byte, the body length in four little-endian bytes,
// then the body, so a 5-byte body gives a 13-byte frame.
Bytes framed(std::uint8_t fourth, const Bytes& body) {
    Bytes out{0x1B, 0x1D, 0x29, fourth};
    put(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// One job record is id (2), state (1), elapsed seconds (4), interface (1), retry flag (1), timeout
// (2), text length (2) and then the text, which is 13 bytes plus the text; the job's print data is
// never part of it.
void putRecord(Bytes& out, const StoredSpoolJob& job) {
    put(out, job.jobId, 2);
    out.push_back(job.stateCode);
    put(out, job.elapsedTime, 4);
    out.push_back(job.interfaceCode);
    out.push_back(job.retry ? 0x01 : 0x00);
    put(out, job.timeout, 2);
    put(out, job.additionalInfo.size(), 2);
    out.insert(out.end(), job.additionalInfo.begin(), job.additionalInfo.end());
}

}  // namespace

VirtualPrinterSpooler::VirtualPrinterSpooler(VirtualPrinterEngine& engine) : engine_(engine) {
    // Both configuration areas start with "{}", so a get is answered with a document even before
    // any has been set.
    documents_[0x23] = "{}";
    documents_[0x3B] = "{}";
    // The engine may outlive the spooler (sessions must not): its handlers then do nothing.
    engine.addRequestHandler([this, alive = alive_](std::span<const std::uint8_t> bytes) {
        return alive->load() ? handle(bytes) : RequestMatch{};
    });
    engine.addTickHandler([this, alive = alive_] {
        if (!alive->load()) return;
        std::lock_guard lock(mutex_);
        advanceLocked();
    });
}

VirtualPrinterSpooler::~VirtualPrinterSpooler() {
    alive_->store(false);
}

void VirtualPrinterSpooler::advanceLocked() {
    if (!printsJobs_ || !enabled_) return;  // a spooler switched off holds its jobs as they are
    using namespace SpoolStateCode;
    const auto now = std::chrono::steady_clock::now();
    const bool ready = engine_.readyToPrintFromHandler();
    bool aheadInLine = false;  // a job before this one is still to be printed
    for (auto& [id, job] : jobs_) {
        // A job put in through storeJob has no clock, so its acceptance time becomes the first
        // pass that sees it.
        auto& clock = clocks_.try_emplace(id, JobClock{now, std::nullopt}).first->second;
        const bool open =
            job.stateCode == accepted || job.stateCode == waitingPrinterReady || job.stateCode == printing;
        // Finished and failed jobs are skipped, so they keep their state and their last elapsed
        // time.
        if (!open) continue;
        job.elapsedTime = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::seconds>(now - clock.acceptedAt).count());
        if (job.stateCode == printing) {
            if (!ready) {
                // The paper ran out or the cover opened while it printed.
                job.stateCode = job.retry ? waitingPrinterReady : failedByPrinterError;
                // A job that will retry keeps its place in line, so no later job can start before
                // it; a job that failed frees the line.
                aheadInLine = aheadInLine || job.retry;
                continue;
            }
            // Within the print delay the job holds the line and is put on paper on a later pass.
            if (now - *clock.printingSince < engine_.printDelayFromHandler()) {
                aheadInLine = true;
                continue;
            }
            engine_.printJobFromHandler(job.data);
            job.stateCode = printSucceeded;
            continue;
        }
        // The timeout counts from acceptance, time spent printing included, and it is checked
        // before the line, so a job queued behind another can time out while it waits.
        const bool timedOut = job.timeout > 0 && now - clock.acceptedAt >= std::chrono::seconds(job.timeout);
        if (timedOut) {
            // A job that had begun printing once (and waits to print again) fails by timeout.
            job.stateCode = clock.printingSince ? failedByTimeout : failedByTimeoutBeforePrinting;
            continue;
        }
        // Only one job prints at a time: the first open job in id order takes the line, and every
        // later job stays as it is on this pass.
        if (aheadInLine) continue;
        aheadInLine = true;
        if (!ready) {
            job.stateCode = waitingPrinterReady;
            continue;
        }
        job.stateCode = printing;
        clock.printingSince = now;
        // With no print delay the job prints at once and frees the line, so the next job can start
        // in the same pass; two accepted jobs on a ready printer both end printed after a single
        // tick.
        if (engine_.printDelayFromHandler().count() == 0) {
            engine_.printJobFromHandler(job.data);
            job.stateCode = printSucceeded;
            aheadInLine = false;
        }
    }
}

RequestMatch VirtualPrinterSpooler::handle(std::span<const std::uint8_t> bytes) {
    RequestMatch match;
    static const std::uint8_t prefix[3] = {0x1B, 0x1D, 0x29};
    // Only as many prefix bytes as have arrived are compared, so a buffer holding just the first
    // prefix byte asks for more instead of being declined.
    const std::size_t common = std::min<std::size_t>(bytes.size(), 3);
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(common), prefix)) return match;
    if (bytes.size() < 4) {
        match.kind = RequestMatch::Kind::needMore;
        return match;
    }
    const std::uint8_t kind = bytes[3];
    // Only the spooler kind and the two configuration areas are taken; any other kind returns the
    // match untouched.
    if (kind != 0x20 && kind != 0x23 && kind != 0x3B) return match;
    if (bytes.size() < 8) {
        match.kind = RequestMatch::Kind::needMore;
        return match;
    }
    const std::uint64_t count = get(bytes, 4, 4);
    // At least 8 bytes are present here, so the subtraction cannot wrap; a body length of 10 needs
    // 18 bytes in all.
    if (bytes.size() - 8 < count) {
        match.kind = RequestMatch::Kind::needMore;
        return match;
    }
    const auto body = bytes.subspan(8, static_cast<std::size_t>(count));
    std::lock_guard lock(mutex_);
    advanceLocked();
    ++requests_;
    match.kind = RequestMatch::Kind::handled;
    // The request is consumed and counted even when its reply comes out empty (unknown function,
    // short body), and such a request is never answered.
    match.consumed = 8 + static_cast<std::size_t>(count);
    Bytes reply = kind == 0x20 ? spoolerReply(body) : configurationReply(kind, body);
    // A replacement is used once, in place of whatever reply was built.
    if (nextReply_) {
        reply = std::move(*nextReply_);
        nextReply_.reset();
    }
    // With late on, request A gets an empty reply and its answer is held; request B then gets A's
    // answer, and B's answer is held.
    if (late_) {
        // The held answer first, and this one held in its place.
        std::swap(reply, held_);
    } else if (!held_.empty()) {
        // A printer that has caught up still sends the answer it held, ahead of this one.
        reply.insert(reply.begin(), held_.begin(), held_.end());
        held_.clear();
    }
    // Silence drops only what would be sent now; the held answer and the request count change just
    // as they would without it.
    if (!silent_) match.reply = std::move(reply);
    return match;
}

Bytes VirtualPrinterSpooler::spoolerReply(std::span<const std::uint8_t> body) {
    // Every malformed or unknown spooler function yields an empty reply.
    if (body.empty()) return {};
    Bytes out{body[0]};
    switch (body[0]) {
        case 0x30: {  // spool print: retry, timeout, J, text, data
            // The fixed part is function, retry flag, two-byte timeout and two-byte text length;
            // the whole text must be present, and what follows it is print data, which may be
            // empty.
            if (body.size() < 6) return {};
            const auto textLength = static_cast<std::size_t>(get(body, 4, 2));
            if (body.size() - 6 < textLength) return {};
            // A refusal or a disabled spooler answers with job id 0, result 0x01 and the refusal
            // number, or 3 when no number is set; nothing is stored and no id is used up.
            if (refusal_ || !enabled_) {
                put(out, 0, 2);
                out.push_back(0x01);
                out.push_back(refusal_.value_or(3));
                return framed(0x20, out);
            }
            StoredSpoolJob job;
            // Ids are 16-bit, so nextJobId_ wraps past 0xFFFF, and a job whose id is already
            // stored is overwritten.
            job.jobId = nextJobId_++;
            job.retry = body[1] == 0x01;
            job.timeout = static_cast<std::uint16_t>(get(body, 2, 2));
            job.additionalInfo.assign(body.begin() + 6,
                                      body.begin() + 6 + static_cast<std::ptrdiff_t>(textLength));
            job.data.assign(body.begin() + 6 + static_cast<std::ptrdiff_t>(textLength), body.end());
            jobs_[job.jobId] = job;
            // The clock starts at acceptance, so both elapsed time and the timeout count from
            // here.
            clocks_[job.jobId] = JobClock{std::chrono::steady_clock::now(), std::nullopt};
            put(out, job.jobId, 2);
            out.push_back(0x00);
            out.push_back(0x00);
            return framed(0x20, out);
        }
        case 0x31: {  // job status of one id
            if (body.size() < 3) return {};
            const auto id = static_cast<std::uint16_t>(get(body, 1, 2));
            put(out, id, 2);
            const auto found = jobs_.find(id);
            // A disabled spooler answers 0x02 whether or not the id exists; an unknown id answers
            // 0x01; a found job gets 0x00 followed by its record.
            if (!enabled_) {
                out.push_back(0x02);
            } else if (found == jobs_.end()) {
                out.push_back(0x01);
            } else {
                out.push_back(0x00);
                Bytes record;
                putRecord(record, found->second);
                out.insert(out.end(), record.begin() + 2, record.end());  // the id is already in front
            }
            return framed(0x20, out);
        }
        case 0x32: {  // job status list of up to size jobs
            if (body.size() < 3) return {};
            // The requested count is capped at 2000; a disabled spooler lists no records and
            // answers with result 0x01.
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(get(body, 1, 2), 2000));
            const std::size_t n = enabled_ ? std::min(size, jobs_.size()) : 0;
            put(out, n, 2);
            out.push_back(enabled_ ? 0x00 : 0x01);
            std::size_t written = 0;
            for (const auto& [id, job] : jobs_) {
                // n records are written in id order: asking for 5 with 3 stored gives 3, and
                // asking for 2 gives the two lowest ids.
                if (written++ == n) break;
                putRecord(out, job);
            }
            return framed(0x20, out);
        }
        default:
            return {};
    }
}

Bytes VirtualPrinterSpooler::configurationReply(std::uint8_t area, std::span<const std::uint8_t> body) {
    if (body.empty()) return {};
    // Only area 0x23 accepts a set, and a set sent to 0x3B gets the empty reply. The document is
    // stored only when setResult_ is 0x00, but the reply carries setResult_ and setDetail_ either
    // way.
    if (body[0] == 0x30 && area == 0x23) {  // set: the document follows
        if (setResult_ == 0x00) documents_[area].assign(body.begin() + 1, body.end());
        return framed(0x23, Bytes{0x30, setResult_, setDetail_});
    }
    if (body[0] == 0x31) {  // get: the password follows
        lastPassword_.assign(body.begin() + 1, body.end());
        // handle only passes the two areas the constructor filled, so this lookup finds an
        // existing document.
        const std::string& text = documents_[area];
        Bytes reply{0x31};
        reply.insert(reply.end(), text.begin(), text.end());
        return framed(area, reply);
    }
    return {};
}

void VirtualPrinterSpooler::setSpoolerEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

void VirtualPrinterSpooler::setPrintsJobs(bool prints) {
    std::lock_guard lock(mutex_);
    printsJobs_ = prints;
}

void VirtualPrinterSpooler::setRefusalNumber(std::optional<std::uint8_t> number) {
    std::lock_guard lock(mutex_);
    refusal_ = number;
}

void VirtualPrinterSpooler::storeJob(const StoredSpoolJob& job) {
    std::lock_guard lock(mutex_);
    jobs_[job.jobId] = job;
    clocks_.erase(job.jobId);  // its time starts when the spooler next looks
}

std::vector<StoredSpoolJob> VirtualPrinterSpooler::jobs() {
    std::lock_guard lock(mutex_);
    std::vector<StoredSpoolJob> out;
    // Copies of the jobs, in id order.
    for (const auto& [id, job] : jobs_) out.push_back(job);
    return out;
}

void VirtualPrinterSpooler::setNextJobId(std::uint16_t id) {
    std::lock_guard lock(mutex_);
    nextJobId_ = id;
}

void VirtualPrinterSpooler::setDocument(std::uint8_t area, std::string document) {
    std::lock_guard lock(mutex_);
    documents_[area] = std::move(document);
}

std::string VirtualPrinterSpooler::document(std::uint8_t area) {
    std::lock_guard lock(mutex_);
    // operator[] adds an area that was never set, with empty text, and returns that empty text.
    return documents_[area];
}

void VirtualPrinterSpooler::setSetReply(std::uint8_t result, std::uint8_t detail) {
    std::lock_guard lock(mutex_);
    setResult_ = result;
    setDetail_ = detail;
}

std::string VirtualPrinterSpooler::lastPassword() {
    std::lock_guard lock(mutex_);
    return lastPassword_;
}

void VirtualPrinterSpooler::setRepliesOneRequestLate(bool late) {
    std::lock_guard lock(mutex_);
    late_ = late;
}

void VirtualPrinterSpooler::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void VirtualPrinterSpooler::replaceNextReply(Bytes reply) {
    std::lock_guard lock(mutex_);
    nextReply_ = std::move(reply);
}

std::size_t VirtualPrinterSpooler::requestCount() {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace Prelix10::Testing
