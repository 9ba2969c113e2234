/*
 * Sends one HTTPS request through libcurl and turns the outcome into an HttpsResponse. perform
 * refuses non-https URLs, sets up a fresh easy handle (verification on, no redirects, HTTP/1.1)
 * and drives it through a private multi handle in runTransfer. A Transfer record is shared by the
 * body, header and progress callbacks and by the loop. It carries the body cap, the cancel flag
 * and the idle clock, and records which of them stopped the transfer. Header lines go to
 * noteFramingHeader, which tracks Content-Length and chunked framing for the latest status block.
 * On any failure the body is dropped and the failure kind is chosen from those flags and the
 * libcurl code.
 */
#include "prelix10/platform/linux/CurlHttpsTransport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace Prelix10 {

namespace {

// curl_global_init runs once per process, however many transports are built, before any easy
// handle is created.
void globalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per-request state that perform keeps on its stack and passes by pointer to every callback and to
// runTransfer, so it lives exactly as long as that call. lastMoved starts at -1, so the first byte
// count read after the connection is up always counts as activity.
struct Transfer {
    CURL* easy;
    HttpsResponse* response;
    std::vector<std::uint8_t>* body;
    std::size_t maxBodyBytes;
    bool tooLarge = false;
    const std::atomic<bool>* cancelled;
    bool wasCancelled = false;
    std::chrono::milliseconds idleTimeout;
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t lastMoved = -1;
    bool idleExpired = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // The body never exceeds the cap, so the subtraction cannot wrap.
    if (length > transfer->maxBodyBytes - transfer->body->size()) {
        // Returning less than was offered makes libcurl end the transfer with a write error, and
        // perform maps that to tooLarge through this flag. Example: cap 1000, 900 bytes held, 200
        // offered; 200 > 100, so the transfer stops and nothing of that chunk is kept.
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body->insert(transfer->body->end(), data, data + length);
    return length;
}

// True when the transfer must end now: cancelled, or silent for the idle time-out.
bool shouldStop(Transfer* transfer, curl_off_t downloaded, curl_off_t uploaded) {
    // Cancellation is checked first, so it takes effect even before the connection is up, and
    // perform ranks wasCancelled above every other failure kind.
    if (transfer->cancelled && transfer->cancelled->load()) {
        transfer->wasCancelled = true;
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    // Until the TLS session stands, the connect time-out rules; silence counts only from then on.
    curl_off_t connected = 0;
    if (curl_easy_getinfo(transfer->easy, CURLINFO_APPCONNECT_TIME_T, &connected) != CURLE_OK ||
        connected <= 0) {
        // Holding lastActivity at now while unconnected makes the idle window start when the TLS
        // session is ready, not when the request started.
        transfer->lastActivity = now;
        return false;
    }
    const curl_off_t moved = downloaded + uploaded;
    // Any change in the combined byte count restarts the clock. Example: with idleTimeout 30000 ms
    // and the count stuck at 4096 from t=10 s, the first check at or after t=40 s stops the
    // transfer.
    if (moved != transfer->lastMoved) {
        transfer->lastMoved = moved;
        transfer->lastActivity = now;
    } else if (now - transfer->lastActivity >= transfer->idleTimeout) {
        transfer->idleExpired = true;
        return true;
    }
    return false;
}

// Hands each header line to the framing note.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    noteFramingHeader(std::string_view(data, length), *transfer->response);
    return length;
}

// A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK. The two total-size
// arguments are ignored.
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    return shouldStop(static_cast<Transfer*>(user), downloaded, uploaded) ? 1 : 0;
}

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Runs the transfer on this thread, waking at least every 50 ms to look at the cancel flag and the idle
// clock: libcurl's own loop may sleep a second between progress calls.
CURLcode runTransfer(CURL* easy, Transfer& transfer) {
    // A private multi handle per call drives the single easy handle, so the loop sets its own wake
    // interval. The easy handle is detached before returning, and the deleter cleans up the multi
    // handle.
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode code = CURLE_OK;
    bool finished = false;
    for (;;) {
        int running = 0;
        // A multi-level error carries no per-transfer code, so it is reported as a receive error.
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_RECV_ERROR;
            break;
        }
        int queued = 0;
        // Drains every queued message; a DONE message carries the easy handle's final result code.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                finished = true;
            }
        }
        // If running drops to 0 without a DONE message, code stays CURLE_OK.
        if (finished || running == 0) break;
        curl_off_t downloaded = 0;
        curl_off_t uploaded = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        // Makes the same check as onProgress, here too because the progress callback may not run
        // during long waits.
        if (shouldStop(&transfer, downloaded, uploaded)) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits at most 50 ms for socket activity, which bounds how late a cancel or an idle
        // expiry is noticed.
        if (curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr) != CURLM_OK) {
            code = CURLE_RECV_ERROR;
            break;
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return code;
}

// Fits a duration into libcurl's long option: zero or negative becomes 1 ms, and anything over one
// day becomes 86400000. Example: 0 gives 1, and 90000000 gives 86400000.
long clampMilliseconds(std::chrono::milliseconds value) {
    return static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(value.count(), 1, 24L * 3600 * 1000));
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

namespace {
// Only the text is lowered, so prefix must already be lowercase for a match.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// Strips leading blanks, and trailing blanks and line ends, because libcurl passes header lines
// with their CRLF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// Each status line starts afresh, so an interim reply's headers do not count for the final one.
void noteFramingHeader(std::string_view line, HttpsResponse& response) {
    if (startsWithNoCase(line, "http/")) {
        response.declaredLength.reset();
        response.chunked = false;
    } else if (startsWithNoCase(line, "content-length:")) {
        // 15 is the length of "content-length:". The value must be all digits; otherwise
        // declaredLength keeps what it had.
        const std::string_view value = trimmed(line.substr(15));
        std::uint64_t parsed = 0;
        bool valid = !value.empty();
        for (const char c : value) {
            // The guard stops before parsed * 10 + 9 could pass UINT64_MAX: once parsed exceeds
            // 1844674407370955160, any further digit marks the value invalid.
            if (c < '0' || c > '9' || parsed > (UINT64_MAX - 9) / 10) {
                valid = false;
                break;
            }
            parsed = parsed * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (valid) response.declaredLength = parsed;
    } else if (startsWithNoCase(line, "transfer-encoding:")) {
        // 18 is the length of "transfer-encoding:". Lowercasing lets both "Chunked" and "gzip,
        // CHUNKED" set chunked.
        std::string value(trimmed(line.substr(18)));
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Chunked is always the last coding when present.
        response.chunked = value.size() >= 7 && value.compare(value.size() - 7, 7, "chunked") == 0;
    }
}

// Ensures libcurl's global setup has run before perform creates any handle.
CurlHttpsTransport::CurlHttpsTransport() {
    globalInitOnce();
}

HttpsResponse CurlHttpsTransport::perform(const HttpsRequest& request, const HttpsOptions& options,
                                          const std::atomic<bool>* cancelled) {
    HttpsResponse response;
    if (request.url.rfind("https://", 0) != 0) {
        response.failureText = "only https addresses are accepted";
        return response;
    }
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        response.failureText = "could not create a transfer";
        return response;
    }
    CURL* easy = handle.get();
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        // curl_slist_append returns the list head (new on the first append), or null with the old
        // list left intact. Ownership moves by releasing the old pointer and adopting the returned
        // one, so an early return frees what was built.
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (!appended) {
            response.failureText = "could not build the headers";
            return response;
        }
        (void)headers.release();
        headers.reset(appended);
    }
    // Without this libcurl would add "Expect: 100-continue" to larger bodies and wait for it.
    if (curl_slist* appended = curl_slist_append(headers.get(), "Expect:")) {
        (void)headers.release();
        // If this append fails, the request goes out without the empty Expect header instead of
        // failing.
        headers.reset(appended);
    }

    // Positional aggregate init. The fields after lastActivity keep their defaults: lastMoved -1
    // and idleExpired false.
    Transfer transfer{easy,
                      &response,
                      &response.body,
                      options.maxBodyBytes,
                      false,
                      cancelled,
                      false,
                      options.idleTimeout,
                      std::chrono::steady_clock::now()};

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Limiting protocols to https, together with not following redirects, keeps the transfer on
    // the https URL checked above.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Peer certificate and host name are both checked; caFile, when given, replaces the default CA
    // bundle.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
    // Keeps libcurl from using signals for its time-outs, since the transfer runs on whatever
    // thread calls perform.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Each request opens a new connection and leaves none behind for reuse.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, clampMilliseconds(options.connectTimeout));
    // libcurl's own low-speed check works in whole seconds: it holds the throughput floor over the idle
    // window, while onProgress catches plain silence more finely.
    const long idleSeconds = std::max<long>(1, (clampMilliseconds(options.idleTimeout) + 999) / 1000);
    // Example: idleTimeout 2500 ms gives idleSeconds 3. A minimumBytesPerSecond of 0 is raised to
    // 1, so 3 s below 1 byte/s ends with CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                     static_cast<long>(std::clamp<std::size_t>(options.minimumBytesPerSecond, 1, 1u << 30)));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    // libcurl calls no progress function unless this is 0, so onProgress depends on it.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    // A declared length over the cap fails before any of the body is read.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::uint64_t>(options.maxBodyBytes, INT64_MAX)));
    // The header list is owned by this function's scope and stays alive until runTransfer has
    // returned.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        // libcurl reads the body through this pointer, so request.body must not change during the
        // transfer. The explicit size sends bytes after any zero byte as well.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }

    const CURLcode code = runTransfer(easy, transfer);
    // Any HTTP status, 4xx and 5xx included, counts as success here; callers read status.
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.failure = HttpsFailure::none;
        response.status = status;
        return response;
    }
    // A partial body is discarded and its memory released.
    response.body.clear();
    response.body.shrink_to_fit();
    // Checks run in order: cancel, then time-out (idle, or libcurl's connect and low-speed
    // limits), then size, then everything else.
    if (transfer.wasCancelled) {
        response.failure = HttpsFailure::cancelled;
    } else if (transfer.idleExpired || code == CURLE_OPERATION_TIMEDOUT) {
        response.failure = HttpsFailure::timedOut;
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response.failure = HttpsFailure::tooLarge;
    } else {
        response.failure = HttpsFailure::transport;
    }
    // Framing read from the headers of a failed transfer is cleared so it is not taken for a
    // complete reply.
    response.declaredLength.reset();
    response.chunked = false;
    // libcurl's own text names the host and port; the code alone says what failed.
    response.failureText = "curl code " + std::to_string(static_cast<int>(code));
    return response;
}

// Hands the transport out through its HttpsTransport interface.
std::shared_ptr<HttpsTransport> makeCurlHttpsTransport() {
    return std::make_shared<CurlHttpsTransport>();
}

}  // namespace Prelix10
