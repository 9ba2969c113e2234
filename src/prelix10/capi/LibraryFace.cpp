// The C face of what belongs to the library as a whole: its version, the names of its values, its log and
// the LAN layer's choice of networks.

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "prelix10/capi/CApiSupport.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/OrvoLogger.hpp"
#include "prelix10/core/OrvoPrinterEmulation.hpp"
#include "prelix10/core/OrvoPrinterModel.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/PrivateFileManager.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"

using namespace Prelix10;
using namespace Prelix10::CApi;

namespace {

// Names by value, made once from the C++ enumerations, so that a name handed out is static text.
using NameTable = std::unordered_map<int, std::string>;

const char* lookup(const NameTable& table, int value) noexcept {
    const auto found = table.find(value);
    return found == table.end() ? nullptr : found->second.c_str();
}

const NameTable& kindNames() {
    static const auto& table = *new NameTable([] {
        NameTable names;
        for (int raw = 0; raw <= static_cast<int>(Prelix10ErrorKind::serverCommunication); ++raw) {
            const auto kind = static_cast<Prelix10ErrorKind>(raw);
            names.emplace(ErrorKinds::platformCode(kind), ErrorKinds::caseName(kind));
        }
        return names;
    }());
    return table;
}

const NameTable& detailNames() {
    static const auto& table = *new NameTable([] {
        NameTable names;
        for (const auto code : ErrorCodes::allCases())
            names.emplace(static_cast<int>(code), ErrorCodes::description(code));
        return names;
    }());
    return table;
}

const NameTable& modelNames() {
    static const auto& table = *new NameTable([] {
        NameTable names;
        for (const auto model : PrinterModels::allCases())
            names.emplace(PrinterModels::rawValue(model), PrinterModels::description(model));
        return names;
    }());
    return table;
}

const NameTable& emulationNames() {
    static const auto& table = *new NameTable([] {
        NameTable names;
        // The emulations are numbered from 0 without gaps.
        for (int raw = 0;; ++raw) {
            const auto emulation = PrinterEmulations::fromRawValue(raw);
            if (!emulation) break;
            names.emplace(raw, PrinterEmulations::description(*emulation));
        }
        return names;
    }());
    return table;
}

}  // namespace

extern "C" {

// The number of the headers the library was built with, which are generated from the same project version
// as the text prelix10_version gives.
int prelix10_version_number(void) {
    return PRELIX10_VERSION_NUM;
}

const char* prelix10_error_kind_name(int code) {
    try {
        return lookup(kindNames(), code);
    } catch (...) {
        return nullptr;
    }
}

const char* prelix10_error_detail_name(int detail) {
    try {
        return lookup(detailNames(), detail);
    } catch (...) {
        return nullptr;
    }
}

const char* prelix10_model_name(int model) {
    try {
        return lookup(modelNames(), model);
    } catch (...) {
        return nullptr;
    }
}

const char* prelix10_emulation_name(int emulation) {
    try {
        return lookup(emulationNames(), emulation);
    } catch (...) {
        return nullptr;
    }
}

int prelix10_log_set_level(int level, prelix10_error** error) {
    return guarded(error, [&] {
        if (level != PRELIX10_LOG_LEVEL_OFF && level != PRELIX10_LOG_LEVEL_ALL) {
            throw argumentError("Invalid argument: level " + std::to_string(level) + " is no log level.");
        }
        Prelix10Logger::shared().setIsLogging(level == PRELIX10_LOG_LEVEL_ALL);
    });
}

int prelix10_log_get_level(int* level, prelix10_error** error) {
    return guarded(error, [&] {
        required(level, "level") =
            Prelix10Logger::shared().isLogging() ? PRELIX10_LOG_LEVEL_ALL : PRELIX10_LOG_LEVEL_OFF;
    });
}

int prelix10_log_set_directory(const char* path, prelix10_error** error) {
    return guarded(error, [&] {
        const std::string text = textFrom(path, "path");
        if (text.empty()) throw argumentError("Invalid argument: path is empty.");
        const std::filesystem::path directory(text);
        if (!PrivateFileManager::makePrivateDirectories(directory)) {
            throw argumentError("Invalid argument: path " + text + " cannot be made a directory.");
        }
        // The logger's own set-up runs first, so that it cannot later put the default directory back.
        Prelix10Logger& logger = Prelix10Logger::shared();
        if (!OrvoLoggerWrapper::sink()) OrvoLoggerWrapper::setSink(std::make_shared<OrvoLoggerSink>());
        moveOrvoLog(text, logger.header());
    });
}

int prelix10_log_get_directory(char** path, prelix10_error** error) {
    return guarded(error, [&] {
        char*& out = required(path, "path");
        out = nullptr;
        Prelix10Logger::shared();
        if (const auto logger = sharedOrvoLogger()) out = ownedText(logger->directory());
    });
}

int prelix10_lan_use_system_networks(prelix10_error** error) {
    return guarded(error, [] { LANOrvoDeviceDiscoveryManager::useSystemNetworks(); });
}

}  // extern "C"
