/*
 * Turns a parsed control command into calls on the virtual printer's engine or its spooler, and
 * joins that with line parsing so one input line is read, applied and reported in one step.
 * runControlLine first lets readControlLine turn the raw line into a command or a message; only a
 * command reaches applyControlCommand, whose refusal text then gets the line number in front.
 * Engine settings take effect at once. The spooler pointer may be null, and a spooler command
 * without one is refused rather than ignored.
 */
#include "virtualprinter/VirtualPrinterControlLines.hpp"
#include "virtualprinter/VirtualPrinterEngine.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

namespace Prelix10::Testing {

std::string applyControlCommand(const ControlCommand& command, VirtualPrinterEngine& engine,
                                VirtualPrinterSpooler* spooler) {
    switch (command.kind) {
        case ControlCommand::Kind::paper:
            // The parser's paper values map one to one onto PaperLevel; anything that is neither
            // empty nor near-empty becomes ok.
            engine.setPaper(command.paper == ControlCommand::Paper::empty       ? PaperLevel::empty
                            : command.paper == ControlCommand::Paper::nearEmpty ? PaperLevel::nearEmpty
                                                                                : PaperLevel::ok);
            break;
        case ControlCommand::Kind::cover:
            engine.setCoverOpen(command.on);
            break;
        case ControlCommand::Kind::silent:
            engine.setSilent(command.on);
            break;
        case ControlCommand::Kind::printDelay:
            engine.setPrintDelay(command.delay);
            break;
        case ControlCommand::Kind::replyDelay:
            engine.setReplyDelay(command.delay);
            break;
        case ControlCommand::Kind::clearKeepsJobs:
            engine.setClearKeepsTakenJobs(command.on);
            break;
        case ControlCommand::Kind::interruptedJobs:
            // Changing the mode passes the engine's current interruptedCountDelay back in, so a
            // delay set earlier survives a mode switch.
            engine.setInterruptedJobCount(command.interrupted == ControlCommand::Interrupted::never
                                              ? VirtualPrinterConfig::InterruptedJobCount::never
                                          : command.interrupted == ControlCommand::Interrupted::atOnce
                                              ? VirtualPrinterConfig::InterruptedJobCount::atOnce
                                              : VirtualPrinterConfig::InterruptedJobCount::late,
                                          engine.config().interruptedCountDelay);
            break;
        case ControlCommand::Kind::interruptedDelay:
            // A new delay keeps the current mode in the same way, because the engine takes mode
            // and delay together in one call.
            engine.setInterruptedJobCount(engine.config().interruptedJobCount, command.delay);
            break;
        case ControlCommand::Kind::spooler:
            // Nothing is changed here; the text goes back so the caller can report the line.
            if (spooler == nullptr) return "this printer has no spooler";
            spooler->setSpoolerEnabled(command.on);
            break;
    }
    // Empty means the command was taken.
    return {};
}

std::string runControlLine(std::size_t number, std::string_view line, bool tooLong,
                           VirtualPrinterEngine& engine, VirtualPrinterSpooler* spooler) {
    const ReadLine read = readControlLine(number, line, tooLong);
    // A blank line or a comment has neither a command nor a message, so it returns empty too; a
    // parse error returns the message that already carries "line N: ".
    if (!read.command) return read.message;
    const std::string refused = applyControlCommand(*read.command, engine, spooler);
    return refused.empty() ? std::string() : "line " + std::to_string(number) + ": " + refused;
}

}  // namespace Prelix10::Testing
