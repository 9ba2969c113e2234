// The C face of the library as a whole: version macros and number, the names and constants of its values,
// the log settings, and the return from loopback to the system's networks.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "prelix10/capi/prelix10.h"
#include "prelix10/core/LibraryVersion.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/NetworkInformation.hpp"
#include "prelix10/core/OrvoLogger.hpp"
#include "prelix10/core/OrvoPrinterEmulation.hpp"
#include "prelix10/core/OrvoPrinterModel.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/SpoolJobState.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/protocol/SpoolJobTypes.hpp"
#include "prelix10/transport/NetworkPortSettings.hpp"

namespace fs = std::filesystem;
using namespace Prelix10;

namespace {

// The kind code of a failed call's record (released here), or -1 when the call reported none.
template <typename Call>
int failureCode(Call&& call) {
    // Returns the record's kind code only when the call both returned PRELIX10_FAILED and filled
    // the record. Otherwise it returns a marker: -1 for success with no record, -2 for a failure
    // without a record, and -3 for a record that came with another result. A caller comparing the
    // result against one kind code therefore also catches a missing record or a wrong return
    // value.
    prelix10_error* error = nullptr;
    const int result = call(&error);
    // With no record, a reported failure (-2) and any other result (-1) are kept apart, so a
    // silent failure never looks like success.
    if (error == nullptr) return result == PRELIX10_FAILED ? -2 : -1;
    const int code = error->code;
    // The record is released here, so the caller only ever holds an int and owns nothing.
    prelix10_error_release(error);
    return result == PRELIX10_FAILED ? code : -3;
}

// Makes a fresh, uniquely named directory under the system temp path and deletes it, with
// everything under it, when the object goes out of scope. The constructor throws if the directory
// cannot be made.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        // mkdtemp rewrites the trailing six X's in place, so the pattern must end in them and be
        // passed as a writable buffer; std::string::data() is non-const from C++17.
        std::string pattern = (fs::temp_directory_path() / "prelix10-libraryface-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        // Holds the name mkdtemp filled in, which is the directory it actually created.
        path_ = pattern;
    }
    ~ScratchDirectory() {
        // Uses the error_code overload, so a failed removal is ignored instead of throwing out of
        // a destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Joins the text of every entry directly in the directory, in directory_iterator order, which is
// unspecified. Callers therefore only search the result or compare its length.
std::string contentsOf(const fs::path& directory) {
    std::string all;
    // A directory that does not exist yet yields an empty string instead of making
    // directory_iterator throw.
    if (!fs::is_directory(directory)) return all;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        all += text.str();
    }
    return all;
}

}  // namespace

TEST(LibraryFace, VersionMacrosMatchTheLibrary) {
    // The number packs the version as major<<16 | minor<<8 | patch; for example, 1.2.3 gives 65536
    // + 512 + 3 = 66051. The packing stays unambiguous only while minor and patch are below 256.
    static_assert(PRELIX10_VERSION_NUM ==
                  ((PRELIX10_VERSION_MAJOR << 16) | (PRELIX10_VERSION_MINOR << 8) | PRELIX10_VERSION_PATCH));
    EXPECT_EQ(prelix10_version_number(), PRELIX10_VERSION_NUM);
    // Builds the dotted "major.minor.patch" form from the three macros, so the string macro cannot
    // drift from the numbers.
    const std::string parts = std::to_string(PRELIX10_VERSION_MAJOR) + "." +
                              std::to_string(PRELIX10_VERSION_MINOR) + "." +
                              std::to_string(PRELIX10_VERSION_PATCH);
    EXPECT_EQ(parts, PRELIX10_VERSION_STRING);
    EXPECT_EQ(std::string(prelix10_version()), PRELIX10_VERSION_STRING);
    // The project version the build passes to the tests, and the one the library reports.
    EXPECT_EQ(std::string(PRELIX10_VERSION), PRELIX10_VERSION_STRING);
    // The C++ side must report the same text as the C function and the macros.
    EXPECT_EQ(libraryVersion(), PRELIX10_VERSION_STRING);
}

TEST(LibraryFace, ErrorKindNamesAreTheKindsOfTheRecordCodes) {
    const std::vector<std::pair<int, Prelix10ErrorKind>> kinds = {
        {PRELIX10_ERROR_UNKNOWN, Prelix10ErrorKind::unknown},
        {PRELIX10_ERROR_ARGUMENT, Prelix10ErrorKind::argument},
        {PRELIX10_ERROR_BAD_RESPONSE, Prelix10ErrorKind::badResponse},
        {PRELIX10_ERROR_COMMUNICATION, Prelix10ErrorKind::communication},
        {PRELIX10_ERROR_ILLEGAL_DEVICE_STATE, Prelix10ErrorKind::illegalDeviceState},
        {PRELIX10_ERROR_IN_USE, Prelix10ErrorKind::inUse},
        {PRELIX10_ERROR_INVALID_OPERATION, Prelix10ErrorKind::invalidOperation},
        {PRELIX10_ERROR_NOT_FOUND, Prelix10ErrorKind::notFound},
        {PRELIX10_ERROR_UNPRINTABLE, Prelix10ErrorKind::unprintable},
        {PRELIX10_ERROR_UNSUPPORTED_MODEL, Prelix10ErrorKind::unsupportedModel},
        {PRELIX10_ERROR_UNSUPPORTED_OS_VERSION, Prelix10ErrorKind::unsupportedOSVersion},
        {PRELIX10_ERROR_AUTHENTICATION, Prelix10ErrorKind::authentication},
        {PRELIX10_ERROR_SERVER_COMMUNICATION, Prelix10ErrorKind::serverCommunication},
    };
    // The table must have one pair per kind up to serverCommunication. With 13 pairs listed, a
    // kind added after serverCommunication, or a renumbering, fails here before the loop runs.
    ASSERT_EQ(kinds.size(), static_cast<std::size_t>(Prelix10ErrorKind::serverCommunication) + 1);
    for (const auto& [code, kind] : kinds) {
        // Each C constant must equal the platform code of an error built with that kind; the
        // message "x" does not matter.
        EXPECT_EQ(code, Prelix10Error(kind, "x").platformCode()) << ErrorKinds::caseName(kind);
        const char* name = prelix10_error_kind_name(code);
        ASSERT_NE(name, nullptr) << code;
        EXPECT_EQ(std::string(name), ErrorKinds::caseName(kind));
        // Comparing the pointers, not the text, shows that the name is static storage the caller
        // never releases.
        EXPECT_EQ(prelix10_error_kind_name(code), name) << "the same static text each time";
    }
    EXPECT_STREQ(prelix10_error_kind_name(PRELIX10_ERROR_BAD_RESPONSE), "badResponse");
    // 13 is the first value past the 13 kinds, -1 is just below them, and INT32_MIN is the
    // extreme; none of them has a name.
    for (const int outside : {-1, 13, 1000, INT32_MIN}) EXPECT_EQ(prelix10_error_kind_name(outside), nullptr);

    // The code of a record the face returns names its kind.
    prelix10_error* error = nullptr;
    // Level 7 is refused as an argument error. It is used here only to get a real record from the
    // face.
    ASSERT_EQ(prelix10_log_set_level(7, &error), PRELIX10_FAILED);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(prelix10_error_kind_name(error->code), "argument");
    // An argument error carries no detail, so its detail code names "none".
    EXPECT_STREQ(prelix10_error_detail_name(error->detail_code), "none");
    prelix10_error_release(error);
}

TEST(LibraryFace, DetailCodeConstantsAndNamesCoverEveryCode) {
    const std::vector<std::pair<int, Prelix10ErrorCode>> codes = {
        {PRELIX10_ERROR_DETAIL_NONE, Prelix10ErrorCode::none},
        {PRELIX10_ERROR_DETAIL_DEVICE_HAS_ERROR, Prelix10ErrorCode::deviceHasError},
        {PRELIX10_ERROR_DETAIL_PRINTER_HOLDING_PAPER, Prelix10ErrorCode::printerHoldingPaper},
        {PRELIX10_ERROR_DETAIL_PRINTING_TIMEOUT, Prelix10ErrorCode::printingTimeout},
        {PRELIX10_ERROR_DETAIL_BLUETOOTH_UNAVAILABLE, Prelix10ErrorCode::bluetoothUnavailable},
        {PRELIX10_ERROR_DETAIL_NETWORK_UNAVAILABLE, Prelix10ErrorCode::networkUnavailable},
        {PRELIX10_ERROR_DETAIL_BLUETOOTH_LE_DEVICE_IS_NOT_PAIRED,
         Prelix10ErrorCode::bluetoothLeDeviceIsNotPaired},
        {PRELIX10_ERROR_DETAIL_SPOOLER_IS_DISABLED, Prelix10ErrorCode::spoolerIsDisabled},
        {PRELIX10_ERROR_DETAIL_SPOOLER_BUFFER_IS_NOT_ENOUGH, Prelix10ErrorCode::spoolerBufferIsNotEnough},
        {PRELIX10_ERROR_DETAIL_SPOOLER_JOB_ID_NOT_EXISTS, Prelix10ErrorCode::spoolerJobIdNotExists},
        {PRELIX10_ERROR_DETAIL_INVALID_PASSWORD, Prelix10ErrorCode::invalidPassword},
        {PRELIX10_ERROR_DETAIL_NEED_TO_CHANGE_PASSWORD, Prelix10ErrorCode::needToChangePassword},
        {PRELIX10_ERROR_DETAIL_JSON_FORMAT_ERROR, Prelix10ErrorCode::jsonFormatError},
        {PRELIX10_ERROR_DETAIL_ORVO_CONFIGURATION_FORMAT_ERROR,
         Prelix10ErrorCode::orvoConfigurationFormatError},
        {PRELIX10_ERROR_DETAIL_ORVO_CONFIGURATION_PARAMETER_ERROR,
         Prelix10ErrorCode::orvoConfigurationParameterError},
        {PRELIX10_ERROR_DETAIL_ORVO_CONFIGURATION_SPECIFIED_FILE_ERROR,
         Prelix10ErrorCode::orvoConfigurationSpecifiedFileError},
        {PRELIX10_ERROR_DETAIL_INVALID_TEMPLATE, Prelix10ErrorCode::invalidTemplate},
        {PRELIX10_ERROR_DETAIL_COULD_NOT_CONNECT_TO_SERVER, Prelix10ErrorCode::couldNotConnectToServer},
        {PRELIX10_ERROR_DETAIL_SERVER_URL_ERROR, Prelix10ErrorCode::serverUrlError},
        {PRELIX10_ERROR_DETAIL_SERVER_REQUEST_PARAMETER_ERROR,
         Prelix10ErrorCode::serverRequestParameterError},
        {PRELIX10_ERROR_DETAIL_SERVER_AUTHENTICATION_ERROR, Prelix10ErrorCode::serverAuthenticationError},
    };
    // Catches a Prelix10ErrorCode case that has no C constant in the table, since allCases lists
    // every case the C++ side has.
    EXPECT_EQ(codes.size(), ErrorCodes::allCases().size()) << "a detail code without a C constant";
    for (const auto& [constant, code] : codes) {
        // Each C constant must be the raw enum value, so the face can pass codes through without a
        // lookup table.
        EXPECT_EQ(constant, static_cast<int>(code)) << ErrorCodes::description(code);
        const char* name = prelix10_error_detail_name(constant);
        ASSERT_NE(name, nullptr) << constant;
        EXPECT_EQ(std::string(name), ErrorCodes::description(code));
    }
    // Pins one raw number to its name, so a shift of the constants and the enum together, which
    // the pairwise loop would not notice, still fails.
    EXPECT_STREQ(prelix10_error_detail_name(2003), "bluetoothLeDeviceIsNotPaired");
    // 2002 sits just below the named 2003, and 1003 and 1 have no name either, so the detail codes
    // are not one contiguous run; a lookup must reject the gaps.
    for (const int outside : {-1, 1, 1003, 2002, 9000})
        EXPECT_EQ(prelix10_error_detail_name(outside), nullptr);
}

TEST(LibraryFace, ModelAndEmulationConstantsAreTheFaceValues) {
    const std::vector<std::pair<int, OrvoPrinterModel>> models = {
        {PRELIX10_MODEL_UNKNOWN, OrvoPrinterModel::unknown},
        {PRELIX10_MODEL_HARLO219KK, OrvoPrinterModel::harlo219KK},
        {PRELIX10_MODEL_HARLO399KK, OrvoPrinterModel::harlo399KK},
        {PRELIX10_MODEL_HARLO499KK, OrvoPrinterModel::harlo499KK},
        {PRELIX10_MODEL_ZUNEL59, OrvoPrinterModel::zunel59},
        {PRELIX10_MODEL_HARLO599ROP, OrvoPrinterModel::harlo599ROP},
        {PRELIX10_MODEL_HARLO599KKKY, OrvoPrinterModel::harlo599KKKY},
        {PRELIX10_MODEL_HARLO599KKKROP, OrvoPrinterModel::harlo599KKKROP},
        {PRELIX10_MODEL_HARLO599KKKJK, OrvoPrinterModel::harlo599KKKJK},
        {PRELIX10_MODEL_HARLO599KKKH, OrvoPrinterModel::harlo599KKKH},
        {PRELIX10_MODEL_HARLO599KZ_XW, OrvoPrinterModel::harlo599KZ_XW},
        {PRELIX10_MODEL_HARLO599KZ, OrvoPrinterModel::harlo599KZ},
        {PRELIX10_MODEL_ROVAN, OrvoPrinterModel::Rovan},
        {PRELIX10_MODEL_TELVA_7, OrvoPrinterModel::Telva_7},
        {PRELIX10_MODEL_TELVA_6, OrvoPrinterModel::Telva_6},
        {PRELIX10_MODEL_GINOR_7, OrvoPrinterModel::Ginor_7},
        {PRELIX10_MODEL_GINOR_6, OrvoPrinterModel::Ginor_6},
        {PRELIX10_MODEL_WEXAL_X759K, OrvoPrinterModel::wexal_X759k},
        {PRELIX10_MODEL_WEXAL_X769K, OrvoPrinterModel::wexal_X769k},
        {PRELIX10_MODEL_WEXAL_D699K, OrvoPrinterModel::wexal_D699k},
        {PRELIX10_MODEL_WEXAL_D899K, OrvoPrinterModel::wexal_D899k},
        {PRELIX10_MODEL_WEXAL_R799, OrvoPrinterModel::wexal_R799},
        {PRELIX10_MODEL_WEXAL_R699, OrvoPrinterModel::wexal_R699},
        {PRELIX10_MODEL_KELTO59KK, OrvoPrinterModel::kelto59KK},
        {PRELIX10_MODEL_KELTO59, OrvoPrinterModel::kelto59},
        {PRELIX10_MODEL_HARLO986, OrvoPrinterModel::harlo986},
        {PRELIX10_MODEL_DALIX399, OrvoPrinterModel::dalix399},
        {PRELIX10_MODEL_VORNE199, OrvoPrinterModel::vorne199},
        {PRELIX10_MODEL_FENUR_QEL, OrvoPrinterModel::Fenur_Qel},
    };
    // Catches an OrvoPrinterModel case missing from the 29 pairs listed.
    EXPECT_EQ(models.size(), PrinterModels::allCases().size()) << "a model without a C constant";
    for (const auto& [constant, model] : models) {
        // The C constant must equal rawValue, not the enum's position, for every model.
        EXPECT_EQ(constant, PrinterModels::rawValue(model)) << PrinterModels::description(model);
        const char* name = prelix10_model_name(constant);
        ASSERT_NE(name, nullptr) << constant;
        EXPECT_EQ(std::string(name), PrinterModels::description(model));
    }
    // 29 equals the number of listed models; it and -1 and 100 must have no name.
    for (const int outside : {-1, 29, 100}) EXPECT_EQ(prelix10_model_name(outside), nullptr);

    const std::vector<std::pair<int, OrvoPrinterEmulation>> emulations = {
        {PRELIX10_EMULATION_UNKNOWN, OrvoPrinterEmulation::unknown},
        {PRELIX10_EMULATION_ORVO_LINE, OrvoPrinterEmulation::orvoLine},
        {PRELIX10_EMULATION_ORVO_DOT, OrvoPrinterEmulation::orvoDot},
        {PRELIX10_EMULATION_ORVO_GRAPHIC, OrvoPrinterEmulation::orvoGraphic},
        {PRELIX10_EMULATION_KESTRIN, OrvoPrinterEmulation::kestrin},
        {PRELIX10_EMULATION_ESC_POS, OrvoPrinterEmulation::escPos},
        {PRELIX10_EMULATION_ESC_POS_MOBILE, OrvoPrinterEmulation::escPosMobile},
    };
    // Emulations are checked without allCases: the raw value equal to the table size (7) must not
    // convert. So a new emulation numbered right after the listed ones shows up here.
    EXPECT_FALSE(PrinterEmulations::fromRawValue(static_cast<int>(emulations.size())))
        << "an emulation without a C constant";
    for (const auto& [constant, emulation] : emulations) {
        EXPECT_EQ(constant, PrinterEmulations::rawValue(emulation));
        const char* name = prelix10_emulation_name(constant);
        ASSERT_NE(name, nullptr) << constant;
        EXPECT_EQ(std::string(name), PrinterEmulations::description(emulation));
    }
    // -1 and 7 lie just outside the listed emulation values and must have no name.
    for (const int outside : {-1, 7}) EXPECT_EQ(prelix10_emulation_name(outside), nullptr);

    // What the face gives for a printer nothing is known of yet.
    prelix10_printer* printer = nullptr;
    // The printer is only created, never opened, so nothing has been learned about it and its
    // model and emulation keep their starting values.
    ASSERT_EQ(prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &printer, nullptr),
              PRELIX10_OK);
    ASSERT_NE(printer, nullptr);
    int model = -1, emulation = -1;
    ASSERT_EQ(prelix10_printer_get_model(printer, &model, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_get_emulation(printer, &emulation, nullptr), PRELIX10_OK);
    EXPECT_EQ(model, PRELIX10_MODEL_UNKNOWN);
    EXPECT_EQ(emulation, PRELIX10_EMULATION_UNKNOWN);
    // Unlike prelix10_model_name, this call hands back a string the caller must free with
    // prelix10_string_release.
    char* modelName = nullptr;
    ASSERT_EQ(prelix10_printer_get_model_name(printer, &modelName, nullptr), PRELIX10_OK);
    ASSERT_NE(modelName, nullptr);
    // The name given for an unknown printer is the same text as the static name of the unknown
    // model constant.
    EXPECT_STREQ(modelName, prelix10_model_name(model));
    prelix10_string_release(modelName);
    prelix10_printer_release(printer);
}

TEST(LibraryFace, SpoolJobConstantsAreTheRawValues) {
    const std::vector<std::pair<int, SpoolJobState>> states = {
        {PRELIX10_JOB_STATE_UNKNOWN, SpoolJobState::unknown},
        {PRELIX10_JOB_STATE_ACCEPTED, SpoolJobState::accepted},
        {PRELIX10_JOB_STATE_PRINT_FAILED_BY_TIMEOUT_BEFORE_PRINTING,
         SpoolJobState::printFailedByTimeoutBeforePrinting},
        {PRELIX10_JOB_STATE_PRINTING, SpoolJobState::printing},
        {PRELIX10_JOB_STATE_WAITING_PAPER_TAKEN, SpoolJobState::waitingPaperTaken},
        {PRELIX10_JOB_STATE_WAITING_PRINTER_READY, SpoolJobState::waitingPrinterReady},
        {PRELIX10_JOB_STATE_PRINT_SUCCEEDED, SpoolJobState::printSucceeded},
        {PRELIX10_JOB_STATE_PRINT_FAILED_BY_PRINTER_ERROR, SpoolJobState::printFailedByPrinterError},
        {PRELIX10_JOB_STATE_PRINT_FAILED_BY_TIMEOUT, SpoolJobState::printFailedByTimeout},
        {PRELIX10_JOB_STATE_PRINT_FAILED_BY_POWER_OFF, SpoolJobState::printFailedByPowerOff},
    };
    // Catches a job state missing from the table; the raw values are then compared one by one.
    EXPECT_EQ(states.size(), SpoolJobStates::allCases().size());
    for (const auto& [constant, state] : states) EXPECT_EQ(constant, static_cast<int>(state));

    const std::vector<std::pair<int, SpoolJobReceivedInterface>> interfaces = {
        {PRELIX10_JOB_RECEIVED_INTERFACE_UNKNOWN, SpoolJobReceivedInterface::unknown},
        {PRELIX10_JOB_RECEIVED_INTERFACE_USB_PRINTER_CLASS, SpoolJobReceivedInterface::usbPrinterClass},
        {PRELIX10_JOB_RECEIVED_INTERFACE_USB_AOA, SpoolJobReceivedInterface::usbAOA},
        {PRELIX10_JOB_RECEIVED_INTERFACE_USB_IAP, SpoolJobReceivedInterface::usbiAP},
        {PRELIX10_JOB_RECEIVED_INTERFACE_BLUETOOTH, SpoolJobReceivedInterface::bluetooth},
        {PRELIX10_JOB_RECEIVED_INTERFACE_LAN, SpoolJobReceivedInterface::lan},
        {PRELIX10_JOB_RECEIVED_INTERFACE_CLOUD_KESTRIN, SpoolJobReceivedInterface::cloudKestrin},
        {PRELIX10_JOB_RECEIVED_INTERFACE_WEB_KESTRIN, SpoolJobReceivedInterface::webKestrin},
        {PRELIX10_JOB_RECEIVED_INTERFACE_QVTD, SpoolJobReceivedInterface::qvtd},
    };
    // Same check as for emulations: with 9 interfaces listed, raw value 9 must not convert, so an
    // interface added right after them is caught.
    EXPECT_FALSE(SpoolJobReceivedInterfaces::fromRawValue(static_cast<std::int64_t>(interfaces.size())));
    for (const auto& [constant, value] : interfaces) EXPECT_EQ(constant, static_cast<int>(value));
}

// Switches the log on into a directory of the test's own, lets a call log, and finds its line there; puts
// the level and the directory back afterwards.
TEST(LibraryFace, LogLevelAndDirectoryReachTheFileLogger) {
    // The level and directory are read first and restored at the end, because these settings stay
    // in force after the test.
    int before = -1;
    ASSERT_EQ(prelix10_log_get_level(&before, nullptr), PRELIX10_OK);
    char* previous = nullptr;
    ASSERT_EQ(prelix10_log_get_directory(&previous, nullptr), PRELIX10_OK);
    // An unset directory comes back as null and is kept as nullopt, so the end of the test knows
    // there is nothing to restore.
    const std::optional<std::string> previousDirectory =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    // The copy is taken before the release, since the C string is no longer used after it.
    prelix10_string_release(previous);

    ScratchDirectory scratch;
    const fs::path logs = scratch.path() / "nested" / "logs";
    // The path goes two levels below the scratch directory, which do not exist yet. The next check
    // shows that setting the directory creates every missing level.
    ASSERT_EQ(prelix10_log_set_directory(logs.c_str(), nullptr), PRELIX10_OK);
    EXPECT_TRUE(fs::is_directory(logs));
    char* now = nullptr;
    ASSERT_EQ(prelix10_log_get_directory(&now, nullptr), PRELIX10_OK);
    ASSERT_NE(now, nullptr);
    // The directory reads back exactly as it was set.
    EXPECT_EQ(std::string(now), logs.string());
    prelix10_string_release(now);

    // The log is turned up to its widest level, so the read call below is certain to be logged.
    ASSERT_EQ(prelix10_log_set_level(PRELIX10_LOG_LEVEL_ALL, nullptr), PRELIX10_OK);
    int level = -1;
    ASSERT_EQ(prelix10_log_get_level(&level, nullptr), PRELIX10_OK);
    EXPECT_EQ(level, PRELIX10_LOG_LEVEL_ALL);

    // A read of a printer that was never opened logs its call, then fails without touching a network.
    prelix10_printer* printer = nullptr;
    ASSERT_EQ(prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &printer, nullptr),
              PRELIX10_OK);
    ASSERT_NE(printer, nullptr);
    // With no completion passed, the call only has to return PRELIX10_OK; whatever result the
    // printer gives later is not observed here.
    ASSERT_EQ(prelix10_printer_read(printer, 16, nullptr, nullptr, nullptr), PRELIX10_OK);
    prelix10_printer_release(printer);
    // The log is switched off before the file is read, so the first contents and the later length
    // check start from the same point.
    ASSERT_EQ(prelix10_log_set_level(PRELIX10_LOG_LEVEL_OFF, nullptr), PRELIX10_OK);
    ASSERT_NE(sharedOrvoLogger(), nullptr);
    // The test waits for the logger to finish writing before reading the files, so the lines
    // queued by the read call are on disk when contentsOf runs.
    sharedOrvoLogger()->waitUntilWritten();
    const std::string text = contentsOf(logs);
    // The logged line names the internal read method, which shows that a C call reached the file
    // logger.
    EXPECT_NE(text.find("OrvoPrinter#readImpl(size:completion:)"), std::string::npos) << text;
    // The shared logger's header must also appear in the file.
    EXPECT_NE(text.find(Prelix10Logger::shared().header()), std::string::npos)
        << "the file starts with the header";

    // Off again: nothing more is written.
    const std::size_t length = text.size();
    // The same create and read with the level off must add nothing to the files.
    ASSERT_EQ(prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &printer, nullptr),
              PRELIX10_OK);
    ASSERT_EQ(prelix10_printer_read(printer, 16, nullptr, nullptr, nullptr), PRELIX10_OK);
    prelix10_printer_release(printer);
    sharedOrvoLogger()->waitUntilWritten();
    const std::string after = contentsOf(logs);
    // Only the new tail is printed on failure. The min guards against a file that shrank, where
    // substr would throw for a start past the end.
    EXPECT_EQ(after.size(), length) << "written while off: " << after.substr(std::min(length, after.size()));

    // Only a previously set directory is put back; an unset one cannot be restored through this
    // call, because an empty path is refused.
    if (previousDirectory) {
        EXPECT_EQ(prelix10_log_set_directory(previousDirectory->c_str(), nullptr), PRELIX10_OK);
    }
    // The level is restored last, after the directory.
    EXPECT_EQ(prelix10_log_set_level(before, nullptr), PRELIX10_OK);
}

TEST(LibraryFace, LogSettingsRefuseBadArguments) {
    ScratchDirectory scratch;
    const fs::path file = scratch.path() / "file";
    // A regular file is created so that a directory beneath it cannot be made; the "path under a
    // file" case relies on this.
    std::ofstream(file) << "x";
    const std::string underFile = (file / "logs").string();
    char* before = nullptr;
    ASSERT_EQ(prelix10_log_get_directory(&before, nullptr), PRELIX10_OK);
    int levelBefore = -1;
    ASSERT_EQ(prelix10_log_get_level(&levelBefore, nullptr), PRELIX10_OK);

    // Each case takes the error out-parameter, so failureCode can tell a refused call with a
    // record from one without.
    const std::vector<std::pair<const char*, std::function<int(prelix10_error**)>>> cases = {
        {"level 2", [](prelix10_error** e) { return prelix10_log_set_level(2, e); }},
        {"level -1", [](prelix10_error** e) { return prelix10_log_set_level(-1, e); }},
        {"NULL level out", [](prelix10_error** e) { return prelix10_log_get_level(nullptr, e); }},
        {"NULL path", [](prelix10_error** e) { return prelix10_log_set_directory(nullptr, e); }},
        {"empty path", [](prelix10_error** e) { return prelix10_log_set_directory("", e); }},
        {"path under a file",
         [&](prelix10_error** e) { return prelix10_log_set_directory(underFile.c_str(), e); }},
        {"NULL path out", [](prelix10_error** e) { return prelix10_log_get_directory(nullptr, e); }},
    };
    // Every case must return PRELIX10_FAILED with an argument record. failureCode's markers (-1,
    // -2, -3) fail this check as well.
    for (const auto& [name, call] : cases) EXPECT_EQ(failureCode(call), PRELIX10_ERROR_ARGUMENT) << name;

    // A refused setting changes nothing.
    char* after = nullptr;
    ASSERT_EQ(prelix10_log_get_directory(&after, nullptr), PRELIX10_OK);
    // The directory must be unset both times or set both times; only when it is set both times is
    // the text compared.
    EXPECT_EQ(before == nullptr, after == nullptr);
    if (before && after) {
        EXPECT_STREQ(before, after);
    }
    prelix10_string_release(before);
    prelix10_string_release(after);
    int levelAfter = -1;
    ASSERT_EQ(prelix10_log_get_level(&levelAfter, nullptr), PRELIX10_OK);
    // None of the refused level values may have replaced the saved level.
    EXPECT_EQ(levelAfter, levelBefore);
}

// Only settings are compared: no discovery runs, so nothing is sent on a real interface.
TEST(LibraryFace, SystemNetworksUndoLoopback) {
    // A default-constructed LanPortNumbers holds the defaults checked below: 9100 for data, 9101
    // for status and 22222 for discovery.
    const LanPortNumbers defaults;
    // Besides the ports, of which data is checked as 41000, loopback mode sets the loopback
    // targets and replaces the interface list with a single entry named "en-loopback".
    ASSERT_EQ(prelix10_lan_use_loopback(41000, 41001, 41002, nullptr), PRELIX10_OK);
    EXPECT_EQ(NetworkPortSettings::ports().data, 41000);
    EXPECT_EQ(LANOrvoDeviceDiscoveryManager::loopbackTargets(),
              std::make_optional(std::make_pair(std::string("127.0.0.1"), std::string("127.0.0.254"))));
    const auto faked = NetworkInformation::interfaces();
    ASSERT_TRUE(faked && faked->size() == 1);
    EXPECT_EQ(faked->front().name, "en-loopback");

    // This one call must undo all of loopback mode: the ports, the broadcast override, the
    // loopback targets and the faked interface list.
    ASSERT_EQ(prelix10_lan_use_system_networks(nullptr), PRELIX10_OK);
    const LanPortNumbers ports = NetworkPortSettings::ports();
    EXPECT_EQ(ports.data, defaults.data);
    EXPECT_EQ(ports.status, defaults.status);
    EXPECT_EQ(ports.discovery, defaults.discovery);
    EXPECT_EQ(defaults.data, 9100);
    EXPECT_EQ(defaults.status, 9101);
    EXPECT_EQ(defaults.discovery, 22222);
    EXPECT_EQ(LANOrvoDeviceDiscoveryManager::broadcastTargetOverride(), std::nullopt);
    EXPECT_EQ(LANOrvoDeviceDiscoveryManager::loopbackTargets(), std::nullopt);
    // The list is the system's own again.
    const auto listed = NetworkInformation::interfaces();
    const auto system = NetworkInformation::systemInterfaces();
    // The system may report no list at all, so presence is compared first and entries only when a
    // list exists.
    ASSERT_EQ(listed.has_value(), system.has_value());
    if (listed) {
        ASSERT_EQ(listed->size(), system->size());
        // Names are compared in order against systemInterfaces, and none may be the faked loopback
        // entry.
        for (std::size_t i = 0; i < listed->size(); ++i) EXPECT_EQ((*listed)[i].name, (*system)[i].name);
        for (const auto& entry : *listed) EXPECT_NE(entry.name, "en-loopback");
    }
    // Twice is as once.
    EXPECT_EQ(prelix10_lan_use_system_networks(nullptr), PRELIX10_OK);
    // A second call on settings that are already the system's own leaves them unchanged.
    EXPECT_EQ(NetworkPortSettings::ports().data, defaults.data);
}
