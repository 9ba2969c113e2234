// prelix10-compile --emulation NAME --model MODELNAME [--template FILE] DOC
//
// Compiles a command document (DOC, a file or "-" for standard input) and writes the bytes to
// standard output; --help describes the options, --list-emulations and --list-models the names.
// Compilation errors go to standard error with their kind, code and message on one line, the exit
// status is 1, and nothing is written to standard output. Bad arguments (an unknown emulation or model,
// a document or template that is no command document, JSON or not) and files that cannot be read, are no
// regular files or are larger than 256 MiB (standard input too) exit with status 2.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ToolCommon.hpp"
#include "prelix10/command/PrinterModelFactory.hpp"
#include "prelix10/compiler/VelmarCommandParser.hpp"
#include "prelix10/compiler/VelmarCommandParserWrapper.hpp"
#include "prelix10/core/OrvoPrinterEmulation.hpp"
#include "prelix10/core/OrvoPrinterModel.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/PrinterSpecConstants.hpp"
#include "prelix10/model/PrinterSpec.hpp"

using namespace Prelix10;

namespace {

constexpr const char* kTool = "prelix10-compile";
const char* const kUsage = "usage: prelix10-compile --emulation NAME --model MODELNAME [--template FILE] DOC";

const char* const kHelp =
    "usage: prelix10-compile --emulation NAME --model MODELNAME [--template FILE] DOC\n"
    "Compiles a command document and writes the printer bytes to standard output.\n"
    "\n"
    "  --emulation NAME   the printer's emulation, such as escPos or EscPos (required; see "
    "--list-emulations)\n"
    "  --model MODELNAME  the printer's model, such as harlo599KZ, Harlo599KZ or the name discovery "
    "reports,\n"
    "                     such as Ginor65 (required; see --list-models)\n"
    "  --template FILE    DOC is field data that fills the template in FILE (default: DOC is the document)\n"
    "  DOC                the command document, a file or - for standard input\n"
    "                     (FILE and DOC: regular files or standard input of at most 268435456 bytes, 256 "
    "MiB)\n"
    "  --list-emulations  list the emulation names and exit\n"
    "  --list-models      list the model names and exit\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 with the bytes on standard output; 1 when the document does not compile (kind, code and\n"
    "message on standard error); 2 for a bad argument, an unknown name, a document or template that is no\n"
    "command document, or a file that cannot be read, is no regular file or is larger than 256 MiB.\n";

// Builds the failure thrown for bad arguments, with exit status 2 to keep them apart from
// compilation failures, which use 1; usage("missing arguments") gives "missing arguments (usage:
// prelix10-compile ...)".
ToolCommon::ToolFailure usage(const std::string& why) {
    return {why + " (" + kUsage + ")", 2};
}

// The compiler core's emulation names, which reach the display emulation too.
const char* const kCompilerEmulations[] = {"Kestrin",    "OrvoLine", "OrvoGraphic", "OrvoDot",
                                           "OrvoYalme1", "EscPos",   "EscPosMobile"};

// Tries each emulation with raw values 1 to 6 and matches the name against either its description
// or the compiler core's name for it. The first match wins. For any other name it returns nullopt,
// and main then looks the name up in kCompilerEmulations.
std::optional<OrvoPrinterEmulation> publicEmulation(const std::string& name) {
    for (int raw = 1; raw <= 6; ++raw) {
        const auto emulation = *PrinterEmulations::fromRawValue(raw);
        if (name == PrinterEmulations::description(emulation) ||
            name == Prelix10::VelmarCommandParser::emulationName(emulation))
            return emulation;
    }
    return std::nullopt;
}

// Resolves a model name in three passes, in this order: the public description (never unknown),
// the compiler core's model name, then the spec table's device and accessory patterns. The first
// pass that matches decides the model.
std::optional<OrvoPrinterModel> publicModel(const std::string& name) {
    for (auto model : PrinterModels::allCases())
        if (model != OrvoPrinterModel::unknown && name == PrinterModels::description(model)) return model;
    // Building the model table also fills the compiler's model names, so it comes first.
    const auto& specs = PrinterSpecTable::specTable();
    // The table's name is an optional, so an entry without a compiler model name never equals the
    // given name.
    for (const auto& [model, spec] : PrinterSpecConstants::compilerModelTable())
        if (spec.velmarCommandParserModelName == name) return model;
    // The names discovery and the accessory layer report ("Ginor65", "Ginor65 (ORV-001)").
    for (const auto& [model, spec] : specs) {
        // Both patterns of a spec are tried, and a spec that has neither is passed over.
        for (const auto& pattern : {spec.deviceModelPattern, spec.accessoryModelNumberPattern}) {
            if (!pattern) continue;
            try {
                // regex_search matches anywhere in the name, so a reported name with extra text
                // around it can still match. The regex is built on every call, and a pattern that
                // does not compile throws regex_error, which is swallowed so that spec simply
                // fails to match.
                if (std::regex_search(name, std::regex(pattern->strict))) return model;
            } catch (const std::regex_error&) {
            }
        }
    }
    // nullopt makes main fall back to compilerModelName, which asks the core's factory.
    return std::nullopt;
}

// Whether a compiler model name is one the core knows (models the public enumeration does not reach).
bool compilerModelName(const std::string& name) {
    // A name counts as known when the factory maps it to any model other than Unknown.
    return PrinterCommandBuilder::PrinterModelFactory(name).create() !=
           PrinterCommandBuilder::PrinterModel::Unknown;
}

// Prints one line per emulation with raw values 1 to 6: the description, then the core's name
// after a space when the core has one. After those come the core names that publicEmulation does
// not resolve, which only the name-based compiler path in main accepts.
int listEmulations() {
    for (int raw = 1; raw <= 6; ++raw) {
        const auto emulation = *PrinterEmulations::fromRawValue(raw);
        // The core name is optional, and value_or("") keeps a valid string for printf when it is
        // absent.
        const auto coreName = Prelix10::VelmarCommandParser::emulationName(emulation);
        std::printf("%s%s%s\n", PrinterEmulations::description(emulation).c_str(), coreName ? " " : "",
                    coreName.value_or("").c_str());
    }
    for (const char* name : kCompilerEmulations)
        if (!publicEmulation(name)) std::printf("%s\n", name);
    return 0;
}

// Prints each public model except unknown, adding the compiler-core name when it differs from the
// description. After those come the factory names that no compilerModelTable entry carries.
int listModels() {
    // Called only for its side effect: building the spec table fills in the compiler model names
    // read below.
    PrinterSpecTable::specTable();
    for (auto model : PrinterModels::allCases()) {
        if (model == OrvoPrinterModel::unknown) continue;
        std::string line = PrinterModels::description(model);
        // When a model has several table entries, each differing name is appended to its line.
        for (const auto& [tableModel, spec] : PrinterSpecConstants::compilerModelTable())
            if (tableModel == model && spec.velmarCommandParserModelName &&
                *spec.velmarCommandParserModelName != line)
                line += " " + *spec.velmarCommandParserModelName;
        std::printf("%s\n", line.c_str());
    }
    // Models the compiler core knows beyond the public enumeration, which compile without a template only.
    for (const auto& name : PrinterCommandBuilder::PrinterModelFactory::names()) {
        bool listed = false;
        // Once a table entry carries the factory name, listed stays true, so the name is not
        // printed a second time.
        for (const auto& [tableModel, spec] : PrinterSpecConstants::compilerModelTable())
            listed = listed || spec.velmarCommandParserModelName == name;
        if (!listed) std::printf("%s\n", name.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The body returns the exit status. Failures leave it as a thrown ToolFailure that carries its
    // own message and status.
    return ToolCommon::run(kTool, [&]() -> int {
        std::string emulationName, modelName, documentPath;
        std::optional<std::string> templatePath;
        // Arguments are handled in order. --help, --version and the list options return at once,
        // so arguments after them are never examined. A repeated --emulation, --model or
        // --template keeps its last value.
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Consumes the next argument as the option's value; when there is none it throws, for
            // example "--model needs a name".
            auto value = [&](const char* what) {
                if (i + 1 >= argc) throw usage(arg + " needs " + what);
                return std::string(argv[++i]);
            };
            if (arg == "--help") {
                std::fputs(kHelp, stdout);
                return 0;
            } else if (arg == "--version") {
                std::printf("%s\n", ToolCommon::versionLine(kTool).c_str());
                return 0;
            } else if (arg == "--list-emulations") {
                return listEmulations();
            } else if (arg == "--list-models") {
                return listModels();
            } else if (arg == "--emulation") {
                emulationName = value("a name");
            } else if (arg == "--model") {
                modelName = value("a name");
            } else if (arg == "--template") {
                templatePath = value("a file");
            } else if (arg.size() > 1 && arg[0] == '-') {
                throw usage("unknown option " + arg);
            } else if (!documentPath.empty()) {
                throw usage("more than one document given");
            } else {
                documentPath = arg;
            }
        }
        if (emulationName.empty() || modelName.empty() || documentPath.empty())
            throw usage("missing arguments");

        // An emulation is accepted when publicEmulation resolves it or when it appears verbatim in
        // kCompilerEmulations. Only the first case gives the enum value that the full parser path
        // needs.
        const auto emulation = publicEmulation(emulationName);
        if (!emulation && std::find(std::begin(kCompilerEmulations), std::end(kCompilerEmulations),
                                    emulationName) == std::end(kCompilerEmulations))
            throw usage("unknown emulation " + ToolCommon::shown(emulationName) +
                        "; --list-emulations shows the names");
        // A model is accepted likewise, either by publicModel or by the core's factory.
        const auto model = publicModel(modelName);
        if (!model && !compilerModelName(modelName))
            throw usage("unknown model " + ToolCommon::shown(modelName) + "; --list-models shows the names");

        const std::string document = ToolCommon::readAll(documentPath);
        std::optional<std::string> templateText;
        // Only one of the two texts is checked as a command document. With a template, DOC holds
        // field data, so the template is checked in its place.
        if (templatePath) {
            templateText = ToolCommon::readAll(*templatePath);
            ToolCommon::checkCommandDocument("the template " + *templatePath, *templateText);
        } else {
            ToolCommon::checkCommandDocument(documentPath == "-" ? "standard input" : documentPath, document);
        }

        std::vector<std::uint8_t> bytes;
        try {
            // There are three paths. With both names resolved, the full parser runs with the
            // optional template. With a name unresolved and no template, the core compiles by
            // name. With a name unresolved and a template given, it is a usage error with status
            // 2.
            if (emulation && model) {
                bytes = Prelix10::VelmarCommandParser().parse(document, templateText, *model, *emulation);
            } else if (!templateText) {
                // Names the public enumerations do not reach (the display emulation "OrvoYalme1", models
                // such as "Pundo5_7GG") go to the compiler core as given.
                std::string coreModelName = modelName;
                // A model that publicModel resolved is passed to the core under its table name;
                // when several entries match, the last one wins.
                if (model) {
                    for (const auto& [tableModel, spec] : PrinterSpecConstants::compilerModelTable())
                        if (tableModel == *model && spec.velmarCommandParserModelName)
                            coreModelName = *spec.velmarCommandParserModelName;
                }
                auto result =
                    VelmarCommandParserWrapper::parseWithCommand(document, emulationName, coreModelName);
                // Invalid JSON is turned into a Prelix10Error so that the catch below reports it
                // in the same format, with status 1.
                if (result.status == ::VelmarCommandParser::ParseStatus::invalidJson)
                    throw Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::jsonFormatError,
                                        Prelix10ErrorCode::jsonFormatError);
                // A result without bytes is reported in the kind, code and message layout used by
                // the catch below.
                if (!result.bytes)
                    throw ToolCommon::ToolFailure{"kind=unknown code=none message=Compilation gave no bytes.",
                                                  1};
                bytes = std::move(*result.bytes);
            } else {
                throw usage("templates need an emulation and a model of the printer object");
            }
        } catch (const Prelix10Error& error) {
            // The line reads "kind=K code=D(N) message=M", where N is the numeric value of the
            // error code.
            throw ToolCommon::ToolFailure{"kind=" + ErrorKinds::caseName(error.kind()) +
                                              " code=" + ErrorCodes::description(error.errorCode()) + "(" +
                                              std::to_string(static_cast<int>(error.errorCode())) +
                                              ") message=" + error.message(),
                                          1};
        }
        // Empty output writes nothing but is still flushed. A short write counts as a failure with
        // status 1.
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
            throw ToolCommon::ToolFailure{"cannot write the bytes to standard output", 1};
        // Buffered bytes can fail to go out only when flushed, so the flush result is checked
        // separately.
        if (std::fflush(stdout) != 0)
            throw ToolCommon::ToolFailure{"cannot write the bytes to standard output", 1};
        return 0;
    });
}
