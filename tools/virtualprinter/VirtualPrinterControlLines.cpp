// Included by its own directory's path, so that the fuzz target can build this file on its own.
#include "VirtualPrinterControlLines.hpp"

#include <charconv>
#include <vector>

namespace Prelix10::Testing {

// The limits quoted here match what parseControlLine enforces: 60000 for reply-delay and 3600000
// for the other two delays.
const char* const kControlLinesHelp =
    "While it runs, each line on standard input changes the printer (a bad line is reported on standard\n"
    "error and skipped):\n"
    "  paper ok|near-empty|empty   the paper roll as its sensors see it; while it is empty jobs that\n"
    "                              arrive are not printed nor counted, and spooled jobs wait\n"
    "  cover open|close            the cover; while it is open jobs are not printed\n"
    "  silent on|off               take everything and answer nothing (no replies, no status)\n"
    "  print-delay MS              time to print a job from its end (0 to 3600000)\n"
    "  reply-delay MS              hold every reply and status this long (0 to 60000)\n"
    "  spooler on|off              switch the spooler on or off\n"
    "  clear-keeps-jobs on|off     the counter clear keeps the jobs taken but not yet printed (they are\n"
    "                              counted after it) or drops them from the count\n"
    "  interrupted-jobs never|at-once|late\n"
    "                              a job whose end came with the cover open or the paper out is never\n"
    "                              counted, counted once the fault clears, or interrupted-delay after\n"
    "  interrupted-delay MS        (0 to 3600000)\n"
    "With automatic status on, each change is reported to the connected host at once. The end of standard\n"
    "input leaves the printer running; one started in the background of a terminal reads no lines.\n";

namespace {

// Splits on spaces and tabs only, and runs of blanks yield no empty words, so "  paper   ok "
// gives two words; any other byte, including a stray CR, stays inside a word.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) out.push_back(line.substr(start, at - start));
    }
    return out;
}

// A word as it may be quoted on one line: printable ASCII, cut short.
std::string quoted(std::string_view word) {
    std::string out = "'";
    // At most 40 bytes are quoted, and control or non-ASCII bytes become '?', so an error stays
    // one printable line; a 50-byte word gives its first 40 characters followed by "...".
    for (std::size_t i = 0; i < word.size() && i < 40; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    if (word.size() > 40) out += "...";
    return out + "'";
}

// The match is exact and case-sensitive; any other word gives nullopt, which the caller reports as
// a bad value.
std::optional<bool> onOff(std::string_view word, std::string_view on, std::string_view off) {
    if (word == on) return true;
    if (word == off) return false;
    return std::nullopt;
}

}  // namespace

ControlLine parseControlLine(std::string_view line) {
    ControlLine result;
    const auto w = words(line);
    // words never yields an empty word, so w[0][0] is in range; a first word that merely starts
    // with # marks a comment. The result then has neither a command nor an error.
    if (w.empty() || w[0][0] == '#') return result;
    // The result's command is set only at the very end, so every failure returns an error with no
    // command.
    auto fail = [&](std::string text) {
        result.error = std::move(text);
        return result;
    };
    const std::string_view name = w[0];
    ControlCommand command;
    if (name == "paper") {
        command.kind = ControlCommand::Kind::paper;
        if (w.size() < 2) return fail("paper takes ok, near-empty or empty");
        if (w[1] == "ok")
            command.paper = ControlCommand::Paper::ok;
        else if (w[1] == "near-empty")
            command.paper = ControlCommand::Paper::nearEmpty;
        else if (w[1] == "empty")
            command.paper = ControlCommand::Paper::empty;
        else
            return fail("paper takes ok, near-empty or empty, not " + quoted(w[1]));
    } else if (name == "interrupted-jobs") {
        command.kind = ControlCommand::Kind::interruptedJobs;
        if (w.size() < 2) return fail("interrupted-jobs takes never, at-once or late");
        if (w[1] == "never")
            command.interrupted = ControlCommand::Interrupted::never;
        else if (w[1] == "at-once")
            command.interrupted = ControlCommand::Interrupted::atOnce;
        else if (w[1] == "late")
            command.interrupted = ControlCommand::Interrupted::late;
        else
            return fail("interrupted-jobs takes never, at-once or late, not " + quoted(w[1]));
    } else if (name == "cover" || name == "silent" || name == "spooler" || name == "clear-keeps-jobs") {
        const bool cover = name == "cover";
        command.kind = cover               ? ControlCommand::Kind::cover
                       : name == "silent"  ? ControlCommand::Kind::silent
                       : name == "spooler" ? ControlCommand::Kind::spooler
                                           : ControlCommand::Kind::clearKeepsJobs;
        // Only cover uses open and close, with open meaning true; the other three use on and off.
        const char* choices = cover ? "open or close" : "on or off";
        if (w.size() < 2) return fail(std::string(name) + " takes " + choices);
        const auto value = cover ? onOff(w[1], "open", "close") : onOff(w[1], "on", "off");
        if (!value) return fail(std::string(name) + " takes " + choices + ", not " + quoted(w[1]));
        command.on = *value;
    } else if (name == "print-delay" || name == "reply-delay" || name == "interrupted-delay") {
        const bool print = name == "print-delay";
        command.kind = print                   ? ControlCommand::Kind::printDelay
                       : name == "reply-delay" ? ControlCommand::Kind::replyDelay
                                               : ControlCommand::Kind::interruptedDelay;
        // reply-delay is capped at 60000 ms; print-delay and interrupted-delay are capped at
        // 3600000 ms.
        const unsigned long limit = name == "reply-delay" ? 60000 : 3600000;
        const std::string range =
            std::string(name) + " takes milliseconds from 0 to " + std::to_string(limit);
        if (w.size() < 2) return fail(range);
        unsigned long value = 0;
        const auto* first = w[1].data();
        const auto* last = first + w[1].size();
        // from_chars takes no sign and must consume the whole word: "12ms" stops at 'm', so end !=
        // last and the word is refused; a number too big for unsigned long sets
        // result_out_of_range.
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc{} || end != last || value > limit)
            return fail(range + ", not " + quoted(w[1]));
        command.delay = std::chrono::milliseconds(static_cast<long long>(value));
    } else {
        return fail("unknown command " + quoted(name));
    }
    // Extra words are checked only after the value passed, so a line with both a bad value and an
    // extra word reports the bad value.
    if (w.size() > 2)
        return fail(std::string(name) + " takes one value; " + quoted(w[2]) + " is one too many");
    result.command = command;
    return result;
}

// Input may arrive in pieces of any size; a partial line waits in line_ between calls.
void ControlLineReader::feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n') {
            endLine();
            continue;
        }
        // Once a line is marked too long, everything up to its LF is dropped, and the line is
        // reported once when that LF comes.
        if (tooLong_) continue;
        // Up to kMaxLine bytes are kept, and a CR before the LF counts toward them: 256 bytes then
        // LF is taken, but the 257th byte marks the line too long.
        if (line_.size() >= kMaxLine) {
            tooLong_ = true;
            line_.clear();
            continue;
        }
        line_.push_back(c);
    }
}

void ControlLineReader::finish() {
    // An empty unterminated tail is not a line, so input ending in LF gives no extra empty line; a
    // too-long tail is still reported.
    if (!line_.empty() || tooLong_) endLine();
}

void ControlLineReader::endLine() {
    // Only a single trailing CR is removed, which turns a CR LF ending into a plain line.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    // Numbers start at 1 and count every line, including blank, comment and too-long ones, so
    // messages match the line numbers of the input.
    onLine_(++number_, line_, tooLong_);
    line_.clear();
    tooLong_ = false;
}

ReadLine readControlLine(std::size_t number, std::string_view line, bool tooLong) {
    ReadLine read;
    const std::string where = "line " + std::to_string(number) + ": ";
    // A too-long line is never parsed, since the reader already dropped its content.
    if (tooLong) {
        read.message =
            where + "longer than " + std::to_string(ControlLineReader::kMaxLine) + " bytes, skipped";
        return read;
    }
    ControlLine parsed = parseControlLine(line);
    // The parser's error carries no number, so "line N: " is added in front of it here.
    if (!parsed.error.empty())
        read.message = where + parsed.error + " (see --help)";
    else
        read.command = parsed.command;
    return read;
}

}  // namespace Prelix10::Testing
