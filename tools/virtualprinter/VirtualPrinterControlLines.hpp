#pragma once

// Lines that change a running virtual printer, as a person at the printer would: paper, cover, a printer
// that goes silent or slows down, the spooler switched on or off. The tool reads them from its standard
// input; tests may call the engine's methods directly. One command a line, words separated by blanks:
//
//   paper ok | paper near-empty | paper empty
//   cover open | cover close
//   silent on | silent off
//   print-delay MS          (0 to 3600000)
//   reply-delay MS          (0 to 60000)
//   spooler on | spooler off
//   clear-keeps-jobs on | clear-keeps-jobs off
//   interrupted-jobs never | interrupted-jobs at-once | interrupted-jobs late
//   interrupted-delay MS    (0 to 3600000)
//
// Blank lines and lines starting with # are skipped.
//
// The grammar and the line reader stand on the standard library alone (the fuzz target builds them without
// the engine); applying a command is VirtualPrinterControlApply.cpp.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Prelix10::Testing {

class VirtualPrinterEngine;
class VirtualPrinterSpooler;

struct ControlCommand {
    enum class Kind {
        paper,
        cover,
        silent,
        printDelay,
        replyDelay,
        spooler,
        clearKeepsJobs,
        interruptedJobs,
        interruptedDelay
    } kind = Kind::paper;
    enum class Paper { ok, nearEmpty, empty } paper = Paper::ok;
    enum class Interrupted { never, atOnce, late } interrupted = Interrupted::never;
    bool on = false;  // cover open, silent on, spooler on, clear-keeps-jobs on
    std::chrono::milliseconds delay{0};
};

// A line's command, or the reason it is none; neither for a blank line or a comment.
struct ControlLine {
    std::optional<ControlCommand> command;
    std::string error;  // one line of text, without the line number
};

ControlLine parseControlLine(std::string_view line);

// Applies a command to the printer (and its spooler, which may be absent). Returns an error text for a
// command that the printer cannot take, else empty.
std::string applyControlCommand(const ControlCommand& command, VirtualPrinterEngine& engine,
                                VirtualPrinterSpooler* spooler);

// The text of the grammar, for --help.
extern const char* const kControlLinesHelp;

// Cuts a byte stream into lines (LF or CR LF) and hands each to the callback with its number. A line longer
// than kMaxLine bytes is reported as too long and skipped whole.
class ControlLineReader {
  public:
    static constexpr std::size_t kMaxLine = 256;
    using OnLine = std::function<void(std::size_t number, std::string_view line, bool tooLong)>;

    explicit ControlLineReader(OnLine onLine) : onLine_(std::move(onLine)) {}
    void feed(std::string_view bytes);
    // The end of input: a last line without its LF is taken.
    void finish();

  private:
    void endLine();

    OnLine onLine_;
    std::string line_;
    bool tooLong_ = false;
    std::size_t number_ = 0;
};

// What one line read means: its command, or the message for standard error ("line N: ..."); neither for a
// blank line or a comment.
struct ReadLine {
    std::optional<ControlCommand> command;
    std::string message;
};
ReadLine readControlLine(std::size_t number, std::string_view line, bool tooLong);

// Parses and applies one line; returns the message for standard error ("line N: ..."), or empty.
std::string runControlLine(std::size_t number, std::string_view line, bool tooLong,
                           VirtualPrinterEngine& engine, VirtualPrinterSpooler* spooler);

}  // namespace Prelix10::Testing
