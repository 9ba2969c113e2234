/*
 * Checks for and installs printer firmware from the cloud service for one connected printer. Each
 * public call posts its body to the printer's operation queue through post(); when posting is
 * refused, the call fails with a not-opened error on the global queue. The future-returning forms
 * wrap the completion forms in a promise. Bodies run precheck and then either
 * internalCheckVersions or internalUpdate. internalCheckVersions reads the running version, works
 * out the detailed model and asks the service for the newest version. internalUpdate runs the
 * check if needed, downloads the image, hands it to the chosen FirmwareUpdater and confirms the
 * version the printer then reports. Fields touched from several threads sit behind fieldsMutex_.
 */
#include "prelix10/setting/OrvoPrinterSetting.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "prelix10/control/PrinterControl.hpp"
#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/NetworkInformation.hpp"
#include "prelix10/core/OrvoPrinterStatus.hpp"
#include "prelix10/core/PrinterInformationType.hpp"
#include "prelix10/core/PrivateFileManager.hpp"
#include "prelix10/model/ModelDetection.hpp"
#include "prelix10/model/PrinterSpec.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/protocol/FirmwareInformationParser.hpp"
#include "prelix10/protocol/InformationReplyParsers.hpp"
#include "prelix10/setting/CloudFirmwareFunction.hpp"
#include "prelix10/setting/FirmwareUpdateLog.hpp"
#include "prelix10/setting/FirmwareUpdater.hpp"
#include "prelix10/transport/PortUtil.hpp"
#include "prelix10/transport/PrinterPort.hpp"

namespace Prelix10 {

namespace {

// Runs of digits compare as numbers, everything else character by character.
int compareNumerically(const std::string& a, const std::string& b) {
    // Example: "1.10" against "1.9" matches "1" and ".", then the runs "10" and "9" differ in
    // length, so 1 is returned. "007" and "7" compare equal because leading zeros are skipped,
    // keeping at least one digit.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // Once zeros are stripped, the longer run is the larger number, so lengths decide
            // before any digit is compared and no run is ever converted to an integer.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one string runs out first with everything equal so far, it sorts first: "1.0" is below
    // "1.0.1".
    if (i == a.size() && j == b.size()) return 0;
    return i == a.size() ? -1 : 1;
}

// Maps each failed service result to a server-communication error. Network errors, and any value
// not listed, become could-not-connect.
Prelix10Error cloudError(CloudFirmwareFunction::Result result) {
    using R = CloudFirmwareFunction::Result;
    switch (result) {
        case R::communicationError:
            return Prelix10Error(Prelix10ErrorKind::serverCommunication, Prelix10ErrorMessage::serverUrlError,
                                 Prelix10ErrorCode::serverUrlError);
        case R::requestError:
            return Prelix10Error(Prelix10ErrorKind::serverCommunication,
                                 Prelix10ErrorMessage::serverRequestParameterError,
                                 Prelix10ErrorCode::serverRequestParameterError);
        case R::authenticationError:
            return Prelix10Error(Prelix10ErrorKind::serverCommunication,
                                 Prelix10ErrorMessage::serverAuthenticationError,
                                 Prelix10ErrorCode::serverAuthenticationError);
        case R::networkError:
        case R::success:
        default:
            return Prelix10Error(Prelix10ErrorKind::serverCommunication,
                                 Prelix10ErrorMessage::couldNotConnectToServer,
                                 Prelix10ErrorCode::couldNotConnectToServer);
    }
}

// The service is reached over any usable interface, IPv4 (as the printer searches use) or IPv6 other than
// link-local, which cannot leave its own link.
bool hasServiceRoute() {
    // Any IPv4 interface from listIPv4Interfaces is enough. Otherwise an IPv6 entry must be up,
    // not loopback, and have a non-empty address whose first four characters, lowercased, are not
    // fe80. An interface list that cannot be produced gives false.
    if (!NetworkInformation::listIPv4Interfaces().empty()) return true;
    const auto entries = NetworkInformation::interfaces();
    if (!entries) return false;
    return std::any_of(entries->begin(), entries->end(), [](const InterfaceAddressEntry& entry) {
        if (!entry.isIPv6 || !entry.isUp || entry.isLoopback || entry.address.empty()) return false;
        std::string start = entry.address.substr(0, 4);
        std::transform(start.begin(), start.end(), start.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return start != "fe80";
    });
}

Prelix10Error invalidOnOwnQueue() {
    return Prelix10Error(Prelix10ErrorKind::invalidOperation, std::string("Invalid operation."));
}

// Returns a future that already holds the error, so callers of the future-returning forms see it
// on get() and nothing is posted.
template <typename T>
std::future<T> failedFuture(const Prelix10Error& error) {
    std::promise<T> promise;
    promise.set_exception(std::make_exception_ptr(error));
    return promise.get_future();
}

// Models without a spec entry, or whose spec has no capability, get null and are treated as not
// updatable.
std::shared_ptr<const FirmwareUpdateCapability> capabilityOf(OrvoPrinterModel model) {
    const auto spec = PrinterSpecTable::findSpec(model);
    return spec ? spec->firmwareUpdateCapability : nullptr;
}

}  // namespace

std::string describeEnumeration(FirmwareUpdateStep step) {
    return step == FirmwareUpdateStep::download ? "downloading" : "transmitting";
}

std::shared_ptr<OrvoPrinterSettingFirmware> OrvoPrinterSettingFirmware::create(
    std::shared_ptr<PrinterPort> port, OrvoPrinterInformation information,
    std::shared_ptr<PrinterControl> printerControl, OperationPoster post, QueueCheck isOnQueue,
    LinkLost linkLost) {
    // This model is refused with an unsupported-model error before any object is built.
    if (information.model == OrvoPrinterModel::harlo599ROP) {
        throw Prelix10Error(Prelix10ErrorKind::unsupportedModel, std::string());
    }
    return std::shared_ptr<OrvoPrinterSettingFirmware>(
        new OrvoPrinterSettingFirmware(std::move(port), std::move(information), std::move(printerControl),
                                       std::move(post), std::move(isOnQueue), std::move(linkLost)));
}

OrvoPrinterSettingFirmware::OrvoPrinterSettingFirmware(std::shared_ptr<PrinterPort> port,
                                                       OrvoPrinterInformation information,
                                                       std::shared_ptr<PrinterControl> printerControl,
                                                       OperationPoster post, QueueCheck isOnQueue,
                                                       LinkLost linkLost)
    : port_(std::move(port)),
      information_(std::move(information)),
      printerControl_(std::move(printerControl)),
      post_(std::move(post)),
      isOnQueue_(std::move(isOnQueue)),
      linkLost_(std::move(linkLost)) {
    // The updater is chosen once, here. OrvoConfigFirmwareUpdater is used when the capability asks
    // for a configuration-document update, and VozFirmwareUpdater otherwise. That includes models
    // without a capability, but precheck(true) keeps those from reaching the update path.
    const auto capability = capabilityOf(information_.model);
    isUpdatable_ = capability != nullptr;
    if (capability && capability->updateWithOrvoConfig) {
        firmwareUpdater_ = std::make_unique<OrvoConfigFirmwareUpdater>(port_, printerControl_);
    } else {
        firmwareUpdater_ = std::make_unique<VozFirmwareUpdater>(port_, printerControl_);
    }
}

// Only sets the cancellation flag that cloud calls were given by address; nothing here waits for
// them to stop.
OrvoPrinterSettingFirmware::~OrvoPrinterSettingFirmware() {
    cancelTransfers();
}

void OrvoPrinterSettingFirmware::cancelTransfers() {
    cancelled_.store(true);
}

std::string OrvoPrinterSettingFirmware::currentVersion() const {
    std::lock_guard guard(fieldsMutex_);
    return currentVersion_;
}

void OrvoPrinterSettingFirmware::setCurrentVersion(std::string version) {
    std::lock_guard guard(fieldsMutex_);
    currentVersion_ = std::move(version);
}

std::optional<std::string> OrvoPrinterSettingFirmware::latestVersion() const {
    std::lock_guard guard(fieldsMutex_);
    return latestVersion_;
}

void OrvoPrinterSettingFirmware::setLatestVersion(std::optional<std::string> version) {
    std::lock_guard guard(fieldsMutex_);
    latestVersion_ = std::move(version);
}

std::weak_ptr<FirmwareUpdateDelegate> OrvoPrinterSettingFirmware::updateDelegate() const {
    std::lock_guard guard(fieldsMutex_);
    return updateDelegate_;
}

void OrvoPrinterSettingFirmware::setUpdateDelegate(std::weak_ptr<FirmwareUpdateDelegate> delegate) {
    std::lock_guard guard(fieldsMutex_);
    updateDelegate_ = std::move(delegate);
}

PrinterModelDetail OrvoPrinterSettingFirmware::detailModel() const {
    std::lock_guard guard(fieldsMutex_);
    return detailModel_;
}

// The queued body captures self, so the object outlives queued work even if every other owner lets
// go. An empty post_, or one returning false, counts as a refusal, and refuse then receives
// notOpened() on the global queue. Exactly one of body and refuse runs for each call.
void OrvoPrinterSettingFirmware::post(const char* name, std::function<void()> body,
                                      std::function<void(const Prelix10Error&)> refuse) {
    Log(this, name, __LINE__).writeIfLogging("");
    auto self = shared_from_this();
    const bool queued = post_ && post_([self, body = std::move(body)] { body(); });
    if (queued) return;
    // The printer object is gone, and its queue with it: the call still returns at once and completes once.
    GlobalQueue::async([self, name, refuse = std::move(refuse)] {
        const auto error = notOpened();
        Log(self.get(), name, __LINE__).writeIfLogging("Error - " + error.description());
        refuse(error);
    });
}

// Returns the error rather than raising it. Cloud-bound calls check, in order, that the model is
// updatable, that the interfaces can be listed and that some route exists. Every call then needs a
// connected port, and a dropped link triggers linkLost_ before not-opened is returned.
std::optional<Prelix10Error> OrvoPrinterSettingFirmware::precheck(bool needsCloud) const {
    if (needsCloud) {
        if (!isUpdatable_) return unsupportedModel();
        bool routed = false;
        try {
            routed = hasServiceRoute();
        } catch (const Prelix10Error& error) {
            return error;  // the interfaces could not be read (no descriptor left)
        }
        if (!routed) {
            return Prelix10Error(Prelix10ErrorKind::illegalDeviceState,
                                 Prelix10ErrorMessage::networkUnavailable,
                                 Prelix10ErrorCode::networkUnavailable);
        }
    }
    if (!port_ || !port_->isConnected()) {
        closeIfLinkLost();
        return notOpened();
    }
    return std::nullopt;
}

// linkLost_ runs only when a port exists and reports itself disconnected; a missing port or an
// empty callback does nothing.
void OrvoPrinterSettingFirmware::closeIfLinkLost() const {
    if (port_ && !port_->isConnected() && linkLost_) linkLost_();
}

void OrvoPrinterSettingFirmware::getCurrentVersion(VersionCompletion completion) {
    // The completion sits in a shared_ptr so the body and the refuse path can share one copy, of
    // which post() runs exactly one.
    auto shared = std::make_shared<VersionCompletion>(std::move(completion));
    post(
        "getCurrentVersionImpl(completion:)",
        [this, shared] {
            const Log log(this, "getCurrentVersionImpl(completion:)", __LINE__);
            if (const auto error = precheck(false)) {
                log.writeIfLogging("Error - " + error->description());
                return (*shared)(std::nullopt, error);
            }
            std::string version;
            std::optional<Prelix10Error> failure;
            try {
                version = retrieveCurrentVersion();
            } catch (...) {
                if (isForcedUnwind()) throw;
                failure = currentError();
            }
            if (failure) return (*shared)(std::nullopt, std::move(failure));
            // The cached version changes only on success; a failed read leaves the previous value
            // in place.
            setCurrentVersion(version);
            (*shared)(version, std::nullopt);
        },
        [shared](const Prelix10Error& error) { (*shared)(std::nullopt, error); });
}

void OrvoPrinterSettingFirmware::checkVersions(Completion completion) {
    auto shared = std::make_shared<Completion>(std::move(completion));
    post(
        "checkVersionsImpl(completion:)",
        [this, shared] {
            const Log log(this, "checkVersionsImpl(completion:)", __LINE__);
            if (const auto error = precheck(true)) {
                log.writeIfLogging("Error - " + error->description());
                return (*shared)(error);
            }
            std::optional<Prelix10Error> failure;
            try {
                internalCheckVersions();
            } catch (...) {
                if (isForcedUnwind()) throw;
                failure = currentError();
            }
            if (failure) return (*shared)(std::move(failure));
            (*shared)(std::nullopt);
        },
        [shared](const Prelix10Error& error) { (*shared)(error); });
}

void OrvoPrinterSettingFirmware::update(Completion completion) {
    auto shared = std::make_shared<Completion>(std::move(completion));
    post(
        "updateImpl(completion:)",
        [this, shared] {
            const Log log(this, "updateImpl(completion:)", __LINE__);
            if (const auto error = precheck(true)) {
                log.writeIfLogging("Error - " + error->description());
                return (*shared)(error);
            }
            std::optional<Prelix10Error> failure;
            try {
                internalUpdate();
            } catch (...) {
                if (isForcedUnwind()) throw;
                failure = currentError();
            }
            // Outside the handler: the delegate's event and the completion may end their thread.
            if (failure) {
                // A link that dropped under the transfer leaves the printer closed, as it is in fact.
                closeIfLinkLost();
                // The delegate's error event is sent before the completion runs.
                firmwareUpdateError(*failure);
                return (*shared)(std::move(failure));
            }
            // Transmit-complete is sent only after internalUpdate has matched the printer's
            // reported version against the expected one.
            firmwareUpdateTransmitComplete();
            (*shared)(std::nullopt);
        },
        [shared](const Prelix10Error& error) { (*shared)(error); });
}

std::future<std::string> OrvoPrinterSettingFirmware::getCurrentVersion() {
    // Called from the object's own queue, this body would be queued behind a caller waiting on it,
    // so the future fails at once with an invalid-operation error.
    if (isOnOwnQueue()) return failedFuture<std::string>(invalidOnOwnQueue());
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    getCurrentVersion([promise](std::optional<std::string> version, std::optional<Prelix10Error> error) {
        // A result with neither version nor error still settles the promise, as an unknown error,
        // so get() never waits forever on it.
        if (error)
            promise->set_exception(std::make_exception_ptr(*error));
        else if (version)
            promise->set_value(*version);
        else
            promise->set_exception(std::make_exception_ptr(
                Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError)));
    });
    return future;
}

std::future<void> OrvoPrinterSettingFirmware::checkVersions() {
    if (isOnOwnQueue()) return failedFuture<void>(invalidOnOwnQueue());
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    checkVersions([promise](std::optional<Prelix10Error> error) {
        if (error)
            promise->set_exception(std::make_exception_ptr(*error));
        else
            promise->set_value();
    });
    return future;
}

std::future<void> OrvoPrinterSettingFirmware::update() {
    if (isOnOwnQueue()) return failedFuture<void>(invalidOnOwnQueue());
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    update([promise](std::optional<Prelix10Error> error) {
        if (error)
            promise->set_exception(std::make_exception_ptr(*error));
        else
            promise->set_value();
    });
    return future;
}

// The done flag is cleared first, so a failure at any step makes the next update check again. The
// order is required: the detail model reads the version just stored, and the cloud query uses the
// detail model.
void OrvoPrinterSettingFirmware::internalCheckVersions() {
    const Log log(this, "internalCheckVersions()", __LINE__);
    {
        std::lock_guard guard(fieldsMutex_);
        isCheckVersionsDone_ = false;
    }
    const std::string version = retrieveCurrentVersion();
    setCurrentVersion(version);
    // The version is stored even when empty, and then rejected as a bad response.
    if (version.empty()) {
        raiseError(
            log, Prelix10Error(Prelix10ErrorKind::badResponse, Prelix10ErrorMessage::badResponseFromDevice));
    }
    const PrinterModelDetail detail = retrieveDetailModel();
    {
        std::lock_guard guard(fieldsMutex_);
        detailModel_ = detail;
    }
    if (detail == PrinterModelDetail::none) raiseError(log, unsupportedModel());
    setLatestVersion(fetchLatestFirmwareVersion());
    std::lock_guard guard(fieldsMutex_);
    isCheckVersionsDone_ = true;
}

std::string OrvoPrinterSettingFirmware::retrieveCurrentVersion() {
    OrvoFirmwareInformationParser parser(
        [](const std::string& text) { return ModelDetection::detectModelFromFirmwareName(text); });
    // An answer without an internal version yields an empty string. internalCheckVersions rejects
    // it, while internalUpdate keeps the old cached version and reports a mismatch.
    PortUtil::retrieveInformationImpl(*port_, parser, kRetrieveInfoTimeout, true);
    return parser.internalVersion().value_or(std::string());
}

PrinterModelDetail OrvoPrinterSettingFirmware::retrieveDetailModel() {
    const auto capability = capabilityOf(information_.model);
    std::optional<MountedInterfaces> mounted;
    if (capability && capability->needDetailModel) {
        // Example: a Rovan reporting "0.9" compares below "1.0" and is taken as rovan59 without
        // asking the printer for its mounted interfaces.
        if (information_.model == OrvoPrinterModel::Rovan &&
            compareNumerically(currentVersion(), "1.0") < 0) {
            return PrinterModelDetail::rovan59;
        }
        MountedInterfaceInformationParser parser;
        PortUtil::retrieveInformationImpl(*port_, parser, kRetrieveInfoTimeout, true);
        mounted = parser.mountedInterfaces();
    }
    // Without needDetailModel, the lookup gets default mounted interfaces, so the model alone
    // decides.
    return PrinterModelDetails::lookup(information_.model, mounted.value_or(MountedInterfaces()));
}

std::string OrvoPrinterSettingFirmware::fetchLatestFirmwareVersion() {
    const Log log(this, "fetchLatestFirmwareVersion()", __LINE__);
    // The cancellation flag is passed by address, so a later cancelTransfers changes the value
    // this request was given.
    const auto [result, list] = CloudFirmwareFunction::fetchFirmwareInfo(
        PrinterModelDetails::rawValue(detailModel()), CloudFirmwareFunction::configuration(), &cancelled_);
    if (result != CloudFirmwareFunction::Result::success) raiseError(log, cloudError(result));
    // The service lists the newest firmware first; later entries are not looked at.
    if (list.empty()) raiseUnexpectedState(log, 261);
    return list.front().mainVersion;
}

ByteBlock OrvoPrinterSettingFirmware::fetchFirmwareData() {
    const Log log(this, "fetchFirmwareData()", __LINE__);
    auto [result, data] = CloudFirmwareFunction::fetchFirmwareData(
        PrinterModelDetails::rawValue(detailModel()), CloudFirmwareFunction::configuration(), &cancelled_);
    if (result != CloudFirmwareFunction::Result::success) raiseError(log, cloudError(result));
    // A missing image and an empty one both stop here, so the updaters never receive zero bytes
    // from this path.
    if (!data || data->empty()) raiseUnexpectedState(log, 292);
    return std::move(*data);
}

FirmwareUpdateLog OrvoPrinterSettingFirmware::makeFirmwareUpdateLog() {
    // The connected interface is filled only when the status and its internal detail both carry
    // one. The serial stays empty when the information reply lacks it.
    const auto status = port_->getStatus(kRetrieveInfoTimeout);
    std::optional<int> connectedInterface;
    if (status && status->detailInternal() && status->detailInternal()->connectedInterface()) {
        connectedInterface = static_cast<int>(*status->detailInternal()->connectedInterface());
    }
    PrinterInformationParser parser;
    PortUtil::retrieveInformationImpl(*port_, parser, kRetrieveInfoTimeout, true);
    std::string serial;
    if (const auto& dictionary = parser.printerInformationDictionary()) {
        const auto found = dictionary->find(PrinterInformationType::productSerialNumber);
        if (found != dictionary->end() && found->second) serial = *found->second;
    }
    std::string model = PrinterModelDetails::rawValue(detailModel());
    return FirmwareUpdateLog(PrinterInfo(std::move(model), connectedInterface, currentVersion(),
                                         latestVersion().value_or(std::string()), std::move(serial)));
}

// internalCheckVersions runs only when no complete check is recorded, so an update right after
// checkVersions reuses its versions and detail model.
void OrvoPrinterSettingFirmware::internalUpdate() {
    const Log log(this, "internalUpdate()", __LINE__);
    bool checked;
    {
        std::lock_guard guard(fieldsMutex_);
        checked = isCheckVersionsDone_;
    }
    if (!checked) internalCheckVersions();
    // makeFirmwareUpdateLog itself queries the printer, so its errors can still end the update
    // even though the service's answer is ignored.
    if (Prelix10DiagInfoUpload::shared().isEnabled()) {
        // The upload is a courtesy to the service: its answer does not matter.
        (void)CloudFirmwareFunction::postClientInfo(makeFirmwareUpdateLog(),
                                                    CloudFirmwareFunction::configuration(), &cancelled_);
    }
    // The delegate hears download before the image is fetched and transmit before it is written.
    firmwareUpdateProgress(FirmwareUpdateStep::download);
    const ByteBlock data = fetchFirmwareData();
    firmwareUpdateProgress(FirmwareUpdateStep::transmit);
    firmwareUpdater_->update(data);
    // A transfer that ends without an error does not prove the printer took the image: only the version
    // it reports afterwards does.
    const std::string reported = retrieveCurrentVersion();
    if (!reported.empty()) setCurrentVersion(reported);
    // Example: expected "2.1" while the printer reports "2.0" or nothing. An empty report is not
    // stored, the done flag is cleared, and a bad-response error naming both versions is raised.
    const auto expected = latestVersion();
    if (!expected || reported != *expected) {
        {
            // The next update checks the versions again rather than trusting those of this one.
            std::lock_guard guard(fieldsMutex_);
            isCheckVersionsDone_ = false;
        }
        // The transfer went through but the printer runs another firmware than the one sent: its own
        // error, so that it is not taken for a broken link.
        raiseError(log, Prelix10Error(Prelix10ErrorKind::badResponse,
                                      "Firmware version mismatch: expected \"" + expected.value_or("") +
                                          "\", the printer reports \"" + reported + "\"."));
    }
}

// The delegate is copied out under fieldsMutex_ and called after the lock is released, so the lock
// is not held during the call. A delegate that is gone gets nothing.
void OrvoPrinterSettingFirmware::firmwareUpdateProgress(FirmwareUpdateStep step) {
    Log(this, "firmwareUpdateProgress(step:)", __LINE__).writeIfLogging([&] {
        return describeEnumeration(step);
    });
    if (auto delegate = updateDelegate().lock()) {
        try {
            delegate->firmwareUpdateProgress(*this, step);
        } catch (...) {
            if (isForcedUnwind()) throw;
            // A delegate's failure is its own; the update goes on.
        }
    }
}

// Delivered like firmwareUpdateProgress: a released delegate gets nothing, and its exceptions,
// other than a forced unwind, are swallowed.
void OrvoPrinterSettingFirmware::firmwareUpdateTransmitComplete() {
    Log(this, "firmwareUpdateTransmitComplete()", __LINE__).writeIfLogging("");
    if (auto delegate = updateDelegate().lock()) {
        try {
            delegate->firmwareUpdateTransmitComplete(*this);
        } catch (...) {
            if (isForcedUnwind()) throw;
        }
    }
}

// Delivered like the other events, so a delegate that throws cannot replace the update's own
// error.
void OrvoPrinterSettingFirmware::firmwareUpdateError(const Prelix10Error& error) {
    Log(this, "firmwareUpdateError(error:)", __LINE__).writeIfLogging([&] { return error.description(); });
    if (auto delegate = updateDelegate().lock()) {
        try {
            delegate->firmwareUpdate(*this, error);
        } catch (...) {
            if (isForcedUnwind()) throw;
        }
    }
}

}  // namespace Prelix10
