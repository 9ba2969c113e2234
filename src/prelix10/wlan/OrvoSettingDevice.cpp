/*
 * Wraps one device opened for setting behind asynchronous calls. Each operation is posted by
 * enqueue to the object's serial queue, where its body runs under lock_, turns any thrown error
 * into a Prelix10Error and hands the outcome to the completion. The future forms wrap the same
 * calls and turn the completion's error into the future's exception. internalOpen works in a fixed
 * order (register the raw port, open it, identify the model through getPrinterSpec, build the
 * setting port) and sets port_, information_ and isOpened_ only after every step has succeeded.
 * Fields that other threads read sit behind fieldsMutex_, which is separate from the operation
 * lock.
 */
#include "prelix10/wlan/OrvoSettingDevice.hpp"

#include <exception>

#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/Deadline.hpp"
#include "prelix10/core/ForcedUnwind.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"
#include "prelix10/discovery/BluetoothLEOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/model/ModelDetection.hpp"
#include "prelix10/model/PrinterSpec.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/printer/BluetoothLEPrinterSpecDetector.hpp"
#include "prelix10/transport/BluetoothLEPort.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "prelix10/transport/RawPortFactory.hpp"
#include "prelix10/transport/SettingDevicePort.hpp"

namespace Prelix10 {

namespace {

// Converts the stopwatch's elapsed time into the milliseconds still left of timeout, so that each
// later step gets only what the earlier steps left over.
std::int64_t remaining(std::int64_t timeout, const Stopwatch& stopwatch) {
    return Deadline::remaining(timeout, static_cast<std::int64_t>(stopwatch.elapsedMilliseconds()));
}

// Turns a completion-taking call into a future. The promise is shared because the completion is a
// copyable std::function that runs later on the queue. An error is stored as the future's
// exception, so get() rethrows the Prelix10Error.
std::future<void> awaitError(const std::function<void(OrvoSettingDevice::Completion)>& start) {
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    start([promise](std::optional<Prelix10Error> error) {
        if (error)
            promise->set_exception(std::make_exception_ptr(*error));
        else
            promise->set_value();
    });
    return future;
}

}  // namespace

// Only valid inside a catch block, because the bare throw rethrows the exception being handled. A
// Prelix10Error is returned as it is, and any other exception becomes the unknown error.
Prelix10Error Internal::currentSettingError() {
    try {
        throw;
    } catch (const Prelix10Error& error) {
        return error;
    } catch (...) {
        // A forced unwind must keep unwinding, so it is rethrown instead of being turned into an
        // error value.
        if (isForcedUnwind()) throw;
        return Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
    }
}

std::shared_ptr<OrvoSettingDevice> OrvoSettingDevice::create(OrvoConnectionSettings connectionSettings) {
    return create(std::nullopt, std::move(connectionSettings));
}

std::shared_ptr<OrvoSettingDevice> OrvoSettingDevice::create(
    std::optional<PrinterInformationRecord> information, OrvoConnectionSettings connectionSettings) {
    // Built with new because the constructor is protected and std::make_shared cannot reach it.
    // The object must be owned by a shared_ptr from the start, since enqueue calls
    // shared_from_this.
    return std::shared_ptr<OrvoSettingDevice>(
        new OrvoSettingDevice(std::move(information), std::move(connectionSettings)));
}

OrvoSettingDevice::OrvoSettingDevice(std::optional<PrinterInformationRecord> information,
                                     OrvoConnectionSettings connectionSettings)
    : information_(std::move(information)),
      connectionSettings_(std::move(connectionSettings)),
      processQueue_(std::make_unique<SerialQueue>("Prelix10.OrvoSettingDevice")) {
    // Installed in the constructor so the lookup and the model detector are in place before any
    // open needs them.
    BluetoothLEOrvoDeviceDiscoveryManager::installDeviceLookup();
    ModelDetection::installBluetoothLEModelDetector();
}

OrvoSettingDevice::~OrvoSettingDevice() {
    // Queued operations hold the object alive, so nothing runs on the queue any more: close directly.
    if (isOpened()) internalClose();
}

std::optional<OrvoPrinterInformation> OrvoSettingDevice::information() const {
    const auto record = informationRecord();
    if (!record) return std::nullopt;
    return record->toOrvoPrinterInformation();
}

std::optional<PrinterInformationRecord> OrvoSettingDevice::informationRecord() const {
    // fieldsMutex_ guards only the readable fields. It is never held across an operation, so
    // getters do not wait for an open in progress.
    std::lock_guard guard(fieldsMutex_);
    return information_;
}

void OrvoSettingDevice::setInformation(std::optional<PrinterInformationRecord> information) {
    std::lock_guard guard(fieldsMutex_);
    information_ = std::move(information);
}

OrvoConnectionSettings OrvoSettingDevice::connectionSettings() const {
    // connectionSettings_ is const after construction, so it is returned without a lock.
    return connectionSettings_;
}

int OrvoSettingDevice::openTimeout() const {
    std::lock_guard guard(fieldsMutex_);
    return openTimeout_;
}
void OrvoSettingDevice::setOpenTimeout(int milliseconds) {
    std::lock_guard guard(fieldsMutex_);
    openTimeout_ = milliseconds;
}
int OrvoSettingDevice::communicationTimeout() const {
    std::lock_guard guard(fieldsMutex_);
    return communicationTimeout_;
}
void OrvoSettingDevice::setCommunicationTimeout(int milliseconds) {
    std::lock_guard guard(fieldsMutex_);
    communicationTimeout_ = milliseconds;
}

int OrvoSettingDevice::bleRssi() const {
    std::lock_guard guard(fieldsMutex_);
    // Returns kNoRssi both when there is no record and when the record has no Bluetooth LE
    // advertisement.
    if (!information_ || !information_->bluetoothLEInformation) return kNoRssi;
    return information_->bluetoothLEInformation->rssi;
}

bool OrvoSettingDevice::isOpened() const {
    std::lock_guard guard(fieldsMutex_);
    return isOpened_;
}

// The information and isOpened are read under separate locks, so the two values can come from
// different moments.
std::string OrvoSettingDevice::description() const {
    const auto info = informationRecord();
    return "information : " + (info ? info->description() : std::string("nil")) +
           ", connectionSettings : " + connectionSettings_.description() +
           ", isOpened : " + (isOpened() ? "true" : "false");
}

void OrvoSettingDevice::enqueue(
    const char* name, bool requireOpen,
    std::function<void(OrvoSettingDevice& self, std::optional<Prelix10Error> stateError, const Log& log)>
        body) {
    // The lambda captures a strong reference, which keeps the object alive until the body has run,
    // even if the caller drops its last reference first.
    auto self = shared_from_this();
    processQueue_->async([self, name, requireOpen, body = std::move(body)] {
        std::lock_guard guard(self->lock_);
        const Log log(self.get(), name, __LINE__);
        std::optional<Prelix10Error> stateError;
        // The body still runs when the object is closed. It receives the state error and must
        // report it through its completion itself.
        if (requireOpen && !self->isOpened()) {
            stateError = notOpened();
            log.writeIfLogging("Error - " + stateError->description());
        }
        body(*self, stateError, log);
    });
}

void OrvoSettingDevice::open(Completion completion) {
    // This log is written on the caller's thread when the call is made, before the work is queued.
    Log(this, "openImpl(completion:)", __LINE__).writeIfLogging([&] {
        return Util::describeParameters({connectionSettings_.description()});
    });
    enqueue("openImpl(completion:)", false,
            [completion = std::move(completion)](OrvoSettingDevice& self, std::optional<Prelix10Error>,
                                                 const Log& log) {
                // A second open fails with alreadyOpened instead of registering the device again.
                if (self.isOpened()) {
                    const auto error = Prelix10Error(Prelix10ErrorKind::invalidOperation,
                                                     Prelix10ErrorMessage::alreadyOpened);
                    log.writeIfLogging("Error - " + error.description());
                    completion(error);
                    return;
                }
                std::optional<Prelix10Error> failure;
                try {
                    // The timeout is read when the body runs, not when open was called, so a
                    // setOpenTimeout made in between takes effect.
                    self.internalOpen(self.openTimeout());
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = Internal::currentSettingError();
                }
                // The completion is called after the try block. If it were called inside, an
                // exception thrown by the completion would be caught and the completion would be
                // called a second time.
                if (failure) return completion(std::move(failure));
                completion(std::nullopt);
            });
}

void OrvoSettingDevice::close(std::function<void()> completion) {
    Log(this, "closeImpl(completion:)", __LINE__).writeIfLogging("");
    enqueue("closeImpl(completion:)", false,
            [completion = std::move(completion)](OrvoSettingDevice& self, std::optional<Prelix10Error>,
                                                 const Log&) {
                // Close never reports an error: a closed object is left as it is, and the
                // completion is optional.
                if (self.isOpened()) self.internalClose();
                if (completion) completion();
            });
}

void OrvoSettingDevice::write(ByteBlock data, int timeout, Completion completion) {
    enqueue("writeImpl(data:timeout:completion:)", true,
            [data = std::move(data), timeout, completion = std::move(completion)](
                OrvoSettingDevice& self, std::optional<Prelix10Error> stateError, const Log&) {
                // The timeout passed by the caller goes straight to the port.
                if (stateError) return completion(stateError);
                std::optional<Prelix10Error> failure;
                try {
                    self.internalWrite(data, timeout);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = Internal::currentSettingError();
                }
                if (failure) return completion(std::move(failure));
                completion(std::nullopt);
            });
}

void OrvoSettingDevice::read(int size, ReadCompletion completion) {
    enqueue("readImpl(size:completion:)", true,
            [size, completion = std::move(completion)](OrvoSettingDevice& self,
                                                       std::optional<Prelix10Error> stateError, const Log&) {
                // The completion receives either bytes or an error, never both.
                if (stateError) return completion(std::nullopt, stateError);
                std::optional<ByteBlock> bytes;
                std::optional<Prelix10Error> failure;
                try {
                    bytes = self.internalRead(size);
                } catch (...) {
                    if (isForcedUnwind()) throw;
                    failure = Internal::currentSettingError();
                }
                if (failure) return completion(std::nullopt, std::move(failure));
                completion(std::move(bytes), std::nullopt);
            });
}

std::future<void> OrvoSettingDevice::open() {
    // Capturing this is sound because the lambda runs synchronously inside awaitError, and enqueue
    // takes its own strong reference.
    return awaitError([this](Completion c) { open(std::move(c)); });
}

std::future<void> OrvoSettingDevice::close() {
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    close([promise] { promise->set_value(); });
    return future;
}

std::future<void> OrvoSettingDevice::write(ByteBlock data, int timeout) {
    // data is captured by reference. This holds because awaitError calls the lambda, and through
    // it the move into write, before this function returns.
    return awaitError(
        [this, &data, timeout](Completion c) { write(std::move(data), timeout, std::move(c)); });
}

std::future<ByteBlock> OrvoSettingDevice::read(int size) {
    auto promise = std::make_shared<std::promise<ByteBlock>>();
    auto future = promise->get_future();
    read(size, [promise](std::optional<ByteBlock> bytes, std::optional<Prelix10Error> error) {
        // A read that ends with neither bytes nor an error still fails the future, with the
        // unknown error, so get() never returns an empty block.
        if (error)
            promise->set_exception(std::make_exception_ptr(*error));
        else if (bytes)
            promise->set_value(std::move(*bytes));
        else
            promise->set_exception(std::make_exception_ptr(
                Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError)));
    });
    return future;
}

PrinterInformationRecord OrvoSettingDevice::getPrinterSpec(const std::shared_ptr<RawPort>& port,
                                                           std::int64_t timeout) {
    Stopwatch stopwatch;
    stopwatch.start();
    // Starts from what discovery handed over. When both the model and the emulation are already
    // known, the port is not queried at all.
    PrinterInformationRecord information = informationRecord().value_or(PrinterInformationRecord());
    if (information.model != OrvoPrinterModel::unknown &&
        information.emulation != OrvoPrinterEmulation::unknown) {
        return information;
    }
    auto ble = std::dynamic_pointer_cast<BluetoothLEPort>(port);
    // Model detection works only on a Bluetooth LE port, so any other port kind is raised as an
    // unexpected state.
    if (!ble) raiseUnexpectedState(Log(nullptr, "PrinterSpecDetectorFactory", "create(port:)", __LINE__), 14);
    auto [detection, emulation] = BluetoothLEPrinterSpecDetector(port).detect(remaining(timeout, stopwatch));
    // The device counts as unsupported when detection yields nothing, or when either the model or
    // the emulation is unknown.
    if (!detection || detection->model() == OrvoPrinterModel::unknown ||
        emulation == OrvoPrinterEmulation::unknown) {
        raiseError(Log(this, "getPrinterSpec(port:timeout:)", __LINE__), unsupportedModel());
    }
    information.modelDetectionInformation = detection;
    information.model = detection->model();
    information.emulation = emulation;
    // A device opened by its identifier alone learns its advertisement from the lookup.
    if (!information.bluetoothLEInformation) information.bluetoothLEInformation = ble->information();
    // The address is filled from the advertisement only when the identifier lacks one, and only
    // when there is an advertisement to take it from.
    if (!information.connectionIdentifier.bluetoothLeAddress && information.bluetoothLEInformation) {
        information.connectionIdentifier.bluetoothLeAddress = information.bluetoothLEInformation->address;
    }
    return information;
}

void OrvoSettingDevice::internalOpen(std::int64_t timeout) {
    const Log log(this, "internalOpen(timeout:)", __LINE__);
    Stopwatch whole;
    whole.start();
    // budget is fixed at the start, and registration plus the raw open must fit within it. For
    // example, with a timeout of 10000 where registration takes 2000, the raw open gets about
    // 8000. The later steps measure against the whole stopwatch instead.
    const std::int64_t budget = remaining(timeout, whole);
    Stopwatch registration;
    registration.start();
    auto rawPort = RawPortFactory::create(connectionSettings_.interfaceType(),
                                          connectionSettings_.identifier(), RawPortTargetType::settingDevice);
    OrvoDeviceManager::registerPort(rawPort, remaining(budget, registration));
    try {
        rawPort->open(remaining(budget, registration));
    } catch (...) {
        // When the raw open fails, the port was never opened, so only the registration is
        // released.
        OrvoDeviceManager::releasePort(rawPort.get());
        throw;
    }
    try {
        // From here on, any failure must also close the raw port, which the catch below does.
        auto information = getPrinterSpec(rawPort, remaining(timeout, whole));
        log.writeIfLogging([&] { return "information - " + information.description(); });
        const auto spec = PrinterSpecTable::findSpec(information.model);
        if (!spec || !spec->supportPortOpen) raiseError(log, unsupportedModel());
        auto settingPort = SettingDevicePortFactory::create(rawPort);
        settingPort->initialize(remaining(timeout, whole));
        // The setting port and the opened state are set only after identification and
        // initialisation have both succeeded, so a failed open leaves the object closed.
        port_ = std::move(settingPort);
        std::lock_guard fields(fieldsMutex_);
        information_ = std::move(information);
        isOpened_ = true;
    } catch (...) {
        // Undoes both the open and the registration before the error reaches the operation body.
        rawPort->close();
        OrvoDeviceManager::releasePort(rawPort.get());
        throw;
    }
}

void OrvoSettingDevice::internalClose() {
    if (port_) {
        // The port is closed before its registration is released. isOpened_ is cleared below even
        // when there was no port.
        port_->close();
        OrvoDeviceManager::releasePort(&port_->rawPort());
    }
    std::lock_guard fields(fieldsMutex_);
    isOpened_ = false;
}

ByteBlock OrvoSettingDevice::internalRead(std::int64_t size) {
    // Reading without a setting port is raised as an unexpected state. In normal use this cannot
    // happen, because the body already checked isOpened.
    if (!port_) raiseUnexpectedState(Log(this, "internalRead(size:)", __LINE__), 203);
    // One read call on the port, asked for size bytes.
    return port_->readOnce(size);
}

void OrvoSettingDevice::internalWrite(const ByteBlock& data, std::int64_t timeout) {
    if (!port_) raiseUnexpectedState(Log(this, "internalWrite(data:timeout:)", __LINE__), 213);
    port_->write(data, timeout);
}

}  // namespace Prelix10
