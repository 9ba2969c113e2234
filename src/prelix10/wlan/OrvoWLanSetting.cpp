/*
 * Drives the wireless LAN setting of an Orvo setting device through a WLanSettingControl that
 * internalOpen builds over the open port. Each public operation passes communicationTimeout to an
 * Impl step, which logs the call and enqueues a job. The job receives any state error the queue
 * reports, calls the matching virtual internal step, and that step forwards to the control.
 * Exceptions from the step become a Prelix10Error for the completion, except a forced unwind,
 * which propagates. The future forms wrap the callback forms with a shared promise. An open must
 * come first: until then the control is null and each internal step reports an unexpected state.
 */
#include "prelix10/wlan/OrvoWLanSetting.hpp"

#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/wlan/WLanSettingControl.hpp"

namespace Prelix10 {

namespace {

// Used by the future forms when a completion hands in neither a value nor an error, so the future
// still gets an outcome.
Prelix10Error unknownError() {
    return Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
}

}  // namespace

// Delegates with no information record, so serviceStatus gives nothing while informationRecord()
// stays empty.
std::shared_ptr<OrvoWLanSetting> OrvoWLanSetting::create(OrvoConnectionSettings connectionSettings) {
    return create(std::nullopt, std::move(connectionSettings));
}

std::shared_ptr<OrvoWLanSetting> OrvoWLanSetting::create(std::optional<PrinterInformationRecord> information,
                                                         OrvoConnectionSettings connectionSettings) {
    // The constructor is protected, so std::make_shared cannot reach it; the object is built with
    // new and handed straight to the shared_ptr.
    return std::shared_ptr<OrvoWLanSetting>(
        new OrvoWLanSetting(std::move(information), std::move(connectionSettings)));
}

std::shared_ptr<OrvoWLanSetting> OrvoWLanSetting::create(const OrvoSettingDevice& orvoSettingDevice) {
    return create(orvoSettingDevice.informationRecord(), orvoSettingDevice.connectionSettings());
}

std::optional<WLanSettingServiceStatus> OrvoWLanSetting::serviceStatus() const {
    // Empty when the record, its Bluetooth LE part or the capability flag is missing; e.g.
    // capWLanSettingService false gives nullopt whatever status is stored.
    const auto record = informationRecord();
    if (!record || !record->bluetoothLEInformation ||
        !record->bluetoothLEInformation->capWLanSettingService) {
        return std::nullopt;
    }
    return record->bluetoothLEInformation->wLanSettingServiceStatus;
}

void OrvoWLanSetting::internalOpen(std::int64_t timeout) {
    // The base open runs first so that port() and informationRecord() reflect this open. Only then
    // are they checked and a fresh control bound to the port, replacing any control from an
    // earlier open.
    OrvoSettingDevice::internalOpen(timeout);
    if (!port() || !informationRecord())
        raiseUnexpectedState(Log(this, "internalOpen(timeout:)", __LINE__), 26);
    // The same control serves every device; the model is not consulted.
    wlanSettingControl_ = std::make_shared<Lupek599WLanSettingControl>(port());
}

void OrvoWLanSetting::initSettingImpl(std::int64_t timeout, Completion completion) {
    Log(this, "initSettingImpl(timeout:completion:)", __LINE__).writeIfLogging("");
    enqueue("initSettingImpl(timeout:completion:)", true,
            [timeout, completion = std::move(completion)](
                OrvoSettingDevice& device, std::optional<Prelix10Error> stateError, const Log&) {
                // When the queue reports a state error, the step is skipped and that error alone
                // reaches the completion.
                if (stateError) return completion(stateError);
                std::optional<Prelix10Error> failure;
                try {
                    // The cast assumes the device handed to the job is this OrvoWLanSetting; it
                    // reaches the protected virtual step, so a subclass override is what runs.
                    static_cast<OrvoWLanSetting&>(device).internalInitSetting(timeout);
                } catch (...) {
                    // A forced unwind is rethrown untouched so it keeps unwinding instead of being
                    // reported as a setting error. Every other exception, of any type, is turned
                    // into a Prelix10Error by Internal::currentSettingError.
                    if (isForcedUnwind()) throw;
                    failure = Internal::currentSettingError();
                }
                // Apart from a forced unwind, the completion is called exactly once per job: with
                // the state error, with the failure, or with no error.
                if (failure) return completion(std::move(failure));
                completion(std::nullopt);
            });
}

void OrvoWLanSetting::loadCurrentInfoImpl(std::int64_t timeout, InfoCompletion completion) {
    Log(this, "loadCurrentInfoImpl(timeout:completion:)", __LINE__).writeIfLogging("");
    enqueue("loadCurrentInfoImpl(timeout:completion:)", true,
            [timeout, completion = std::move(completion)](
                OrvoSettingDevice& device, std::optional<Prelix10Error> stateError, const Log&) {
                // The info completion takes both slots: nothing and the error on failure, the info
                // and nothing on success.
                if (stateError) return completion(std::nullopt, stateError);
                std::optional<CurrentWLanInfo> info;
                std::optional<Prelix10Error> failure;
                try {
                    // info is filled only when the internal step returns, so a thrown error leaves
                    // it empty.
                    info.emplace(static_cast<OrvoWLanSetting&>(device).internalLoadCurrentInfo(timeout));
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = Internal::currentSettingError();
                }
                if (failure) return completion(std::nullopt, std::move(failure));
                completion(std::move(info), std::nullopt);
            });
}

void OrvoWLanSetting::setupConnectionImpl(APInfo apInfo, std::int64_t timeout, Completion completion) {
    // The description shows the pass phrase masked.
    Log(this, "setupConnectionImpl(apInfo:timeout:completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters({apInfo.description()});
    });
    // apInfo is moved into the job so it outlives this call and is still there when the queue runs
    // the job.
    enqueue("setupConnectionImpl(apInfo:timeout:completion:)", true,
            [apInfo = std::move(apInfo), timeout, completion = std::move(completion)](
                OrvoSettingDevice& device, std::optional<Prelix10Error> stateError, const Log&) {
                if (stateError) return completion(stateError);
                std::optional<Prelix10Error> failure;
                try {
                    static_cast<OrvoWLanSetting&>(device).internalSetupConnection(apInfo, timeout);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = Internal::currentSettingError();
                }
                if (failure) return completion(std::move(failure));
                completion(std::nullopt);
            });
}

void OrvoWLanSetting::fetchNearbyAccessPointInfoImpl(std::int64_t timeout, ScanCompletion completion) {
    Log(this, "fetchNearbyAccessPointInfoImpl(timeout:completion:)", __LINE__).writeIfLogging("");
    enqueue("fetchNearbyAccessPointInfoImpl(timeout:completion:)", true,
            [timeout, completion = std::move(completion)](
                OrvoSettingDevice& device, std::optional<Prelix10Error> stateError, const Log&) {
                if (stateError) return completion(std::nullopt, stateError);
                std::optional<std::vector<FoundAPInfo>> found;
                std::optional<Prelix10Error> failure;
                try {
                    found = static_cast<OrvoWLanSetting&>(device).internalFetchNearbyAccessPointInfo(timeout);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = Internal::currentSettingError();
                }
                if (failure) return completion(std::nullopt, std::move(failure));
                completion(std::move(found), std::nullopt);
            });
}

void OrvoWLanSetting::internalInitSetting(std::int64_t timeout) {
    // Each internal step guards against a control that no open has set. The steps are virtual, so
    // a subclass can replace one while the Impl job stays the same.
    if (!wlanSettingControl_) raiseUnexpectedState(Log(this, "internalInitSetting(timeout:)", __LINE__), 120);
    wlanSettingControl_->initSetting(timeout);
}

CurrentWLanInfo OrvoWLanSetting::internalLoadCurrentInfo(std::int64_t timeout) {
    if (!wlanSettingControl_)
        raiseUnexpectedState(Log(this, "internalLoadCurrentInfo(timeout:)", __LINE__), 130);
    return wlanSettingControl_->loadCurrentInfo(timeout);
}

void OrvoWLanSetting::internalSetupConnection(const APInfo& apInfo, std::int64_t timeout) {
    if (!wlanSettingControl_)
        raiseUnexpectedState(Log(this, "internalSetupConnection(apInfo:timeout:)", __LINE__), 140);
    wlanSettingControl_->setupConnection(apInfo, timeout);
}

std::vector<FoundAPInfo> OrvoWLanSetting::internalFetchNearbyAccessPointInfo(std::int64_t timeout) {
    if (!wlanSettingControl_) {
        raiseUnexpectedState(Log(this, "internalFetchNearbyAccessPointInfo(timeout:)", __LINE__), 150);
    }
    return wlanSettingControl_->fetchNearbyAccessPointInfo(timeout);
}

void OrvoWLanSetting::initSetting(Completion completion) {
    // Each callback form only supplies communicationTimeout to its Impl step; all queueing and
    // error mapping happen there.
    initSettingImpl(communicationTimeout(), std::move(completion));
}
void OrvoWLanSetting::loadCurrentInfo(InfoCompletion completion) {
    loadCurrentInfoImpl(communicationTimeout(), std::move(completion));
}
void OrvoWLanSetting::setupConnection(APInfo apInfo, Completion completion) {
    setupConnectionImpl(std::move(apInfo), communicationTimeout(), std::move(completion));
}
void OrvoWLanSetting::fetchNearbyAccessPointInfo(ScanCompletion completion) {
    fetchNearbyAccessPointInfoImpl(communicationTimeout(), std::move(completion));
}

std::future<void> OrvoWLanSetting::initSetting() {
    // std::function needs a copyable callable and std::promise is move-only, so the promise is
    // shared through a shared_ptr captured by the completion.
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    initSetting([promise](std::optional<Prelix10Error> error) {
        if (error)
            promise->set_exception(std::make_exception_ptr(*error));
        else
            promise->set_value();
    });
    // The future is returned before the job runs; it becomes ready when the queued completion sets
    // it.
    return future;
}

std::future<void> OrvoWLanSetting::setupConnection(APInfo apInfo) {
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    setupConnection(std::move(apInfo), [promise](std::optional<Prelix10Error> error) {
        if (error)
            promise->set_exception(std::make_exception_ptr(*error));
        else
            promise->set_value();
    });
    return future;
}

std::future<CurrentWLanInfo> OrvoWLanSetting::loadCurrentInfo() {
    auto promise = std::make_shared<std::promise<CurrentWLanInfo>>();
    auto future = promise->get_future();
    loadCurrentInfo([promise](std::optional<CurrentWLanInfo> info, std::optional<Prelix10Error> error) {
        // An error wins over any info. With neither, unknownError is stored so the future always
        // gets a value or an exception; e.g. (nullopt, nullopt) gives an unknown-kind error.
        if (error)
            promise->set_exception(std::make_exception_ptr(*error));
        else if (info)
            promise->set_value(std::move(*info));
        else
            promise->set_exception(std::make_exception_ptr(unknownError()));
    });
    return future;
}

std::future<std::vector<FoundAPInfo>> OrvoWLanSetting::fetchNearbyAccessPointInfo() {
    auto promise = std::make_shared<std::promise<std::vector<FoundAPInfo>>>();
    auto future = promise->get_future();
    fetchNearbyAccessPointInfo(
        [promise](std::optional<std::vector<FoundAPInfo>> found, std::optional<Prelix10Error> error) {
            // Same three-way outcome as loadCurrentInfo; an empty vector with no error is a value,
            // not a failure.
            if (error)
                promise->set_exception(std::make_exception_ptr(*error));
            else if (found)
                promise->set_value(std::move(*found));
            else
                promise->set_exception(std::make_exception_ptr(unknownError()));
        });
    return future;
}

}  // namespace Prelix10
