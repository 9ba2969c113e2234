/*
 * Turns a command document, or field data merged into a template, into the byte stream for one
 * printer model and emulation. parse resolves the model to the compiler's model name and the
 * emulation to its name, then expands the template through the wrapper when one is given. It hands
 * the result to compile, which runs the wrapper's parser and takes out its bytes. Every failure is
 * raised as a Prelix10Error, and each unexpected state carries one line number in its message and
 * another in its log entry.
 */
#include "prelix10/compiler/VelmarCommandParser.hpp"

#include <map>

#include "prelix10/compiler/VelmarCommandParserWrapper.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/PrinterSpecConstants.hpp"

namespace Prelix10 {

namespace {

// These names appear in every log entry and unexpected-state message raised from this file.
const char* const kTypeName = "VelmarCommandParser";
const char* const kMethodName = "parse(data:template:model:emulation:)";

// Raises the unexpected-state error of line, logged at logLine while logging is on.
[[noreturn]] void raiseUnexpected(const void* sender, int line, int logLine) {
    // line goes into the error message and logLine into the log; the callers pass pairs one apart,
    // such as 21 and 22.
    raiseError(Log(sender, kTypeName, kMethodName, logLine),
               Prelix10Error(Prelix10ErrorKind::unknown, makeUnexpectedStateMessage(kTypeName, line)));
}

}  // namespace

std::optional<std::string> VelmarCommandParser::emulationName(OrvoPrinterEmulation emulation) {
    // A heap map that is never freed, so it outlives static destruction; its keys are the integer
    // values of the emulation enumeration.
    static const auto& names = *new std::map<int, std::string>{
        {0, "Unknown"}, {1, "OrvoLine"}, {2, "OrvoDot"},     {3, "OrvoGraphic"},
        {4, "Kestrin"}, {5, "EscPos"},   {6, "EscPosMobile"}};
    // A cast value with no entry, such as 7, gives no name, and parse then raises the
    // unexpected-state error.
    const auto found = names.find(static_cast<int>(emulation));
    if (found == names.end()) return std::nullopt;
    return found->second;
}

std::vector<std::uint8_t> VelmarCommandParser::parse(const std::string& data,
                                                     const std::optional<std::string>& templateText,
                                                     OrvoPrinterModel model, OrvoPrinterEmulation emulation) {
    const std::optional<CompilerModelSpec> spec = PrinterSpecConstants::findCompilerModelSpec(model);
    // The model is checked before the emulation, so when both are bad the model's error is the one
    // raised.
    if (!spec || !spec->velmarCommandParserModelName) raiseUnexpected(this, 21, 22);
    const std::string modelName = *spec->velmarCommandParserModelName;

    const auto emulationText = emulationName(emulation);
    if (!emulationText) raiseUnexpected(this, 27, 28);

    // Without a template, the data itself is compiled as the command document.
    if (!templateText) return compile(data, *emulationText, modelName);

    // Each id starts at -1. The wrapper reports a template error by setting errorTypeId, and that
    // check comes before the expanded text is used.
    std::int32_t errorTypeId = -1;
    std::int32_t errorCode = -1;
    std::int32_t errorMessageId = -1;
    const auto expanded = VelmarCommandParserWrapper::replaceWithTemplate(*templateText, data, &errorTypeId,
                                                                          &errorCode, &errorMessageId);
    if (errorTypeId != -1)
        raiseError(Log(this, kTypeName, kMethodName, 47),
                   Prelix10ErrorThrower::makeError(errorTypeId, errorCode, errorMessageId));
    // An empty result with no error id is a state the wrapper is not expected to produce, so it is
    // reported as unexpected.
    if (!expanded) raiseUnexpected(this, 52, 53);
    return compile(*expanded, *emulationText, modelName);
}

std::vector<std::uint8_t> VelmarCommandParser::compile(const std::string& command,
                                                       const std::string& emulationName,
                                                       const std::string& modelName) {
    auto result = VelmarCommandParserWrapper::parseWithCommand(command, emulationName, modelName);
    // Only invalid JSON becomes an argument error; any other status that yields no bytes falls
    // through to the unexpected-state check below.
    if (result.status == ::VelmarCommandParser::ParseStatus::invalidJson)
        raiseError(Log(this, kTypeName, kMethodName, 64),
                   Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::jsonFormatError,
                                 Prelix10ErrorCode::jsonFormatError));
    if (!result.bytes) raiseUnexpected(this, 67, 68);
    // The bytes are moved out of the result instead of copied.
    return std::move(*result.bytes);
}

namespace {
// Made at load, not on first use: a child of fork() must never find one half made by a thread of its parent
// (a thread it does not have), as it would wait for it for ever.
[[maybe_unused]] const bool kTablesMadeAtLoad =
    ((void)VelmarCommandParser::emulationName(OrvoPrinterEmulation::unknown), true);
}  // namespace

}  // namespace Prelix10
