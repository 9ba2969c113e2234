/*
 * Talks to the Lupek599 wireless module over a SettingDevicePort with AT commands. Every operation
 * starts one stopwatch and runs a fixed sequence of request/reply exchanges against it, so the
 * timeout bounds the whole sequence rather than each exchange. exchange writes a request, then
 * polls the port. It strips any echo of the request and hands the rest to a judge or parser until
 * that reports complete or invalid, or time runs out. setupConnection checks its APInfo before any
 * exchange, and its password exchange conceals both the request and the replies. The base control
 * reports an unexpected state for every operation.
 */
#include "prelix10/wlan/WLanSettingControl.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <thread>

#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/transport/SettingDevicePort.hpp"
#include "prelix10/wlan/ATCommand.hpp"
#include "prelix10/wlan/ATReplyParsers.hpp"

namespace Prelix10 {

namespace {

// Raised by checkInputAPInfo for each APInfo rule broken.
Prelix10Error outOfSpecification() {
    return Prelix10Error(Prelix10ErrorKind::argument,
                         Prelix10ErrorMessage::specifiedArgumentValueIsOutOfSpecification);
}

// Any C0 control or DEL is refused, not only line breaks and NUL: no real SSID needs one, and a backspace
// could rewrite the command on a module that edits its input line.
bool holdsControl(const std::string& text) {
    // Reading each byte as unsigned char keeps UTF-8 bytes of 0x80 and up from counting as
    // controls. Only 0x00 to 0x1F and 0x7F match; e.g. "\t" does, "é" does not.
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        // ASCII bytes stand alone and need no continuation.
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Leads 0xC0 and 0xC1 are left out, since they can only start an overlong two-byte form.
        // Continuation bytes 0x80 to 0xBF and leads 0xF5 and up fall to the refusal below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07u;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails; e.g. a lone 0xC3 as the last byte.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            // Each continuation adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            value = (value << 6) | (next & 0x3Fu);
        }
        // Catches what the lead ranges let through: E0 80 80 decodes to 0, below 0x800; F4 90 80
        // 80 decodes to 0x110000; ED A0 80 decodes to the surrogate 0xD800.
        if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
            (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool isHexDigits(const std::string& text) {
    for (const unsigned char c : text) {
        // The unsigned char keeps std::isxdigit defined for bytes above 0x7F; an empty text counts
        // as all hex digits.
        if (!std::isxdigit(c)) return false;
    }
    return true;
}

// A module with echo on (ATE1) sends each request line back before its reply: those bytes are no part of the
// reply. Gives how many leading bytes of the reply so far are that echo, or nothing while they could still
// be.
std::optional<std::size_t> echoLength(ByteView reply, const ByteBlock& request) {
    // With request "AT\r" (3 bytes): an empty reply or "A" gives nothing yet, "AT\r\r\nOK" gives
    // 3, and "OK" gives 0 because it already differs.
    const auto common = std::min(reply.size(), request.size());
    if (!std::equal(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(common), request.begin()))
        return 0;
    // A matching but shorter reply could still grow into the full echo, so judging waits.
    if (reply.size() < request.size()) return std::nullopt;
    return request.size();
}

// Switches the port's concealment of received bytes on for one exchange, and off however it ends.
class ConcealedReplies {
  public:
    // With on false, no port is kept and both constructor and destructor do nothing; copying is
    // deleted so the switch-off cannot run twice.
    ConcealedReplies(SettingDevicePort& port, bool on) : port_(on ? &port : nullptr) {
        if (port_) port_->setConcealsReplies(true);
    }
    ~ConcealedReplies() {
        if (port_) port_->setConcealsReplies(false);
    }
    ConcealedReplies(const ConcealedReplies&) = delete;
    ConcealedReplies& operator=(const ConcealedReplies&) = delete;

  private:
    SettingDevicePort* port_;
};

// An 802.11 SSID is at most 32 bytes.
constexpr std::size_t kMaximumSsidBytes = 32;

}  // namespace

// Each base operation reports an unexpected state instead of talking to a module.
void BaseWLanSettingControl::initSetting(std::int64_t) {
    raiseUnexpectedState(Log(this, "initSetting(timeout:)", __LINE__), 20);
}
CurrentWLanInfo BaseWLanSettingControl::loadCurrentInfo(std::int64_t) {
    raiseUnexpectedState(Log(this, "loadCurrentInfo(timeout:)", __LINE__), 24);
}
void BaseWLanSettingControl::setupConnection(const APInfo&, std::int64_t) {
    raiseUnexpectedState(Log(this, "setupConnection(apInfo:timeout:)", __LINE__), 28);
}
std::vector<FoundAPInfo> BaseWLanSettingControl::fetchNearbyAccessPointInfo(std::int64_t) {
    raiseUnexpectedState(Log(this, "fetchNearbyAccessPointInfo(timeout:)", __LINE__), 32);
}

void Lupek599WLanSettingControl::exchange(const Log& log, const ByteBlock& request, const Judge& judge,
                                          std::chrono::milliseconds pollInterval, const Stopwatch& stopwatch,
                                          std::int64_t timeout, Secrecy secrecy) {
    ByteBlock reply;
    // The write gets whatever remains of the operation's budget after earlier exchanges on the
    // same stopwatch.
    const auto left = Deadline::remaining(timeout, elapsedWhole(stopwatch));
    // Built before the write so replies are concealed from the first byte read, and switched back
    // off however the exchange ends, a raised error included.
    const ConcealedReplies concealed(port(), secrecy == Secrecy::concealed);
    if (secrecy == Secrecy::concealed)
        port().writeConcealed(request, left);
    else
        port().write(request, left);
    for (;;) {
        // Each read appends to the whole reply, and the judge sees everything after the echo each
        // time, not only the new piece.
        const auto piece = port().readOnce(kReadSize);
        reply.insert(reply.end(), piece.begin(), piece.end());
        const auto echo = echoLength(reply, request);
        // While the echo is still possible, the judge is not called and the loop treats the reply
        // as needing more data.
        const auto result =
            echo ? judge(ByteView(reply).subspan(*echo)) : CommandParserResult::needMoreData();
        if (result.state == CommandParserState::complete) return;
        if (result.state == CommandParserState::invalid) {
            raiseError(log, Prelix10Error(Prelix10ErrorKind::badResponse,
                                          Prelix10ErrorMessage::badResponseFromDevice));
        }
        // Checked after judging, so a reply completed by the last read still succeeds. The limit
        // is measured on the whole operation's stopwatch, not on this exchange alone.
        if (elapsedWhole(stopwatch) >= timeout) {
            raiseError(
                log, Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut));
        }
        // Sleeps between reads so the port is polled every pollInterval rather than in a busy
        // loop.
        std::this_thread::sleep_for(pollInterval);
    }
}

void Lupek599WLanSettingControl::exchange(const Log& log, CommandParser& parser,
                                          std::chrono::milliseconds pollInterval, const Stopwatch& stopwatch,
                                          std::int64_t timeout) {
    // The parser supplies the request and judges the reply by reference, so what it parses stays
    // in the parser for the caller to read afterwards.
    exchange(
        log, parser.requestCommands(), [&parser](ByteView data) { return parser.parse(data); }, pollInterval,
        stopwatch, timeout);
}

void Lupek599WLanSettingControl::initSetting(std::int64_t timeout) {
    const Log log(this, "initSetting(timeout:)", __LINE__);
    Stopwatch stopwatch;
    stopwatch.start();
    // Stale bytes are dropped first so they are not taken as the reply to the mode command.
    port().clearReadBuffer();
    // Sends the mode command with WLanMode::unknown, then the apply command, each needing a set
    // reply judged complete; the apply is written only after the mode reply.
    exchange(log, ATCommand::Lupek599::createChangeTargetModeCommand(WLanMode::unknown),
             ATReply::judgeSetReply, kPollInterval, stopwatch, timeout);
    exchange(log, ATCommand::Lupek599::createApplySettingCommand(), ATReply::judgeSetReply, kPollInterval,
             stopwatch, timeout);
}

CurrentWLanInfo Lupek599WLanSettingControl::loadCurrentInfo(std::int64_t timeout) {
    const Log log(this, "loadCurrentInfo(timeout:)", __LINE__);
    Stopwatch stopwatch;
    stopwatch.start();
    port().clearReadBuffer();
    // Four queries in a fixed order, each with its own parser and all on one stopwatch; each query
    // is written only after the previous one's reply is complete.
    CurrentWirelessStatusParser status;
    exchange(log, status, kPollInterval, stopwatch, timeout);
    ConnectionDiagnosisParser diagnosis;
    exchange(log, diagnosis, kPollInterval, stopwatch, timeout);
    GetSecurityTypeParser security;
    exchange(log, security, kPollInterval, stopwatch, timeout);
    GetSsidParser ssid;
    exchange(log, ssid, kPollInterval, stopwatch, timeout);
    // The SSID of the status reply is not used: the SSID query's is the one set.
    return CurrentWLanInfo(ssid.ssid, status.mode, status.channel, status.bssid, security.securityType,
                           diagnosis.rssi, diagnosis.isPassedSsid, diagnosis.isPassedSecurityType,
                           diagnosis.isPassedSecurityKey);
}

void Lupek599WLanSettingControl::checkInputAPInfo(const APInfo& apInfo) {
    const Log log(nullptr, "Lupek599WLanSettingControl", "checkInputAPInfo(apInfo:)", __LINE__);
    // fail raises the out-of-specification error for the first rule broken, in the order checked
    // below.
    const auto fail = [&] { raiseError(log, outOfSpecification()); };
    // Only the named modes: any other value would be sent as a raw byte of the mode command.
    if (apInfo.wlanMode != WLanMode::infrastructure && apInfo.wlanMode != WLanMode::accessPoint) fail();
    // unknown never passes, whatever bytes it was read from.
    if (apInfo.securityType == WLanSecurityType::unknown) fail();
    if (apInfo.ssid.empty()) fail();
    // Access point mode refuses automatic security; infrastructure accepts it.
    if (apInfo.wlanMode == WLanMode::accessPoint && apInfo.securityType == WLanSecurityType::automatic)
        fail();
    // The SSID limit is in bytes, so 11 three-byte UTF-8 characters (33 bytes) exceed it.
    if (apInfo.ssid.size() > kMaximumSsidBytes) fail();
    if (!isUtf8(apInfo.ssid) || !isUtf8(apInfo.password)) fail();
    if (holdsControl(apInfo.ssid) || holdsControl(apInfo.password)) fail();
    // An open network must have an empty password and skips the length rules.
    if (apInfo.securityType == WLanSecurityType::open) {
        if (!apInfo.password.empty()) fail();
        return;
    }
    // A pass phrase of 8 to 63 characters, or a key of exactly 64 hex digits.
    if (apInfo.password.size() == 64 && isHexDigits(apInfo.password)) return;
    // Exactly 64 hex digits pass without a length count, while 64 other characters go on and fail
    // as more than 63. The length is the count from ATReply::characterCount rather than size();
    // e.g. "abcdefg" (7) fails and "abcdefgh" (8) passes.
    const auto length = ATReply::characterCount(apInfo.password);
    if (length < 8 || length > 63) fail();
}

void Lupek599WLanSettingControl::setupConnection(const APInfo& apInfo, std::int64_t timeout) {
    const Log log(this, "setupConnection(apInfo:timeout:)", __LINE__);
    // Checked before the read buffer is cleared or any command is written.
    checkInputAPInfo(apInfo);
    port().clearReadBuffer();
    Stopwatch stopwatch;
    stopwatch.start();
    const auto judge = ATReply::judgeSetReply;
    // Mode, SSID, security type and password are set in that order, each needing a set reply
    // judged complete. The apply command comes last, only after all four.
    exchange(log, ATCommand::Lupek599::createChangeTargetModeCommand(apInfo.wlanMode), judge, kPollInterval,
             stopwatch, timeout);
    exchange(log, ATCommand::Lupek599::createSetSsidCommand(apInfo.ssid), judge, kPollInterval, stopwatch,
             timeout);
    exchange(log, ATCommand::Lupek599::createSetSecurityTypeCommand(apInfo.securityType), judge,
             kPollInterval, stopwatch, timeout);
    // The pass phrase never reaches the log, not even as the bytes of its request.
    exchange(log, ATCommand::Lupek599::createSetPasswordCommand(apInfo.password), judge, kPollInterval,
             stopwatch, timeout, Secrecy::concealed);
    exchange(log, ATCommand::Lupek599::createApplySettingCommand(), judge, kPollInterval, stopwatch, timeout);
}

std::vector<FoundAPInfo> Lupek599WLanSettingControl::fetchNearbyAccessPointInfo(std::int64_t timeout) {
    const Log log(this, "fetchNearbyAccessPointInfo(timeout:)", __LINE__);
    Stopwatch stopwatch;
    stopwatch.start();
    // The scan polls at kScanPollInterval instead of kPollInterval and returns the list the parser
    // built from the reply.
    ScanNearbyAccessPointParser parser;
    exchange(log, parser, kScanPollInterval, stopwatch, timeout);
    return parser.foundAPInfoList;
}

}  // namespace Prelix10
