#include "prelix10/control/PrinterControl.hpp"
#include "prelix10/core/CommonErrors.hpp"
#include "prelix10/core/Log.hpp"
#include "prelix10/core/Stopwatch.hpp"

namespace Prelix10 {

void BasePrinterControl::printLegacy(const ByteBlock& data, std::int64_t timeout) {
    Log log(this, "printLegacy(data:timeout:)", __LINE__);
    // The job's fate as the frame goes: nothing of it can reach the printer before its first byte is
    // handed to the port; from then on, the end check included, part or all of it may be on paper.
    PrintJobFate fate = PrintJobFate::notSent;
    try {
        auto* checks = dynamic_cast<BasePrinterControlProtocol*>(this);
        if (!checks) raiseUnexpectedState(log, 56);
        Stopwatch watch;
        watch.start();
        auto elapsed = [&] { return static_cast<std::int64_t>(watch.elapsedMilliseconds()); };
        checks->beginCheck(*port_, timeout - elapsed());
        // A connection already seen ended takes no byte of the job: the port refuses the write before any.
        if (port_->isConnected()) fate = PrintJobFate::mayBeOnPaper;
        try {
            port_->write(data, timeout - elapsed());
        } catch (const Prelix10Error& error) {
            if (elapsed() > timeout) {
                raiseError(log,
                           Prelix10Error(Prelix10ErrorKind::unprintable, Prelix10ErrorMessage::printTimedOut,
                                         Prelix10ErrorCode::printingTimeout));
            }
            // A connection lost under the job: part of it may have reached the printer, so the outcome is a
            // communication error, never the "Not opened." of a port the begin check has just used.
            if (!port_->isConnected())
                raiseError(
                    log, Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::writeFailed));
            raiseError(log, error);
        }
        fate = PrintJobFate::mayBeOnPaper;
        checks->endCheck(*port_, timeout - elapsed());
    } catch (...) {
        // currentError() rethrows the unwinding that ends a thread.
        throw currentError().withJobFate(fate);
    }
}

void BasePrinterControl::checkAvailableSpoolPrint() {
    if (!isSpoolPrintSupported_) {
        raiseError(
            Log(this, "checkAvailableSpoolPrint()", __LINE__),
            Prelix10Error(Prelix10ErrorKind::unsupportedModel, Prelix10ErrorMessage::notSupportedModel));
    }
}

void BasePrinterControl::checkAvailableOrvoConfig() {
    if (!isOrvoConfigSupported_) {
        raiseError(
            Log(this, "checkAvailableOrvoConfig()", __LINE__),
            Prelix10Error(Prelix10ErrorKind::unsupportedModel, Prelix10ErrorMessage::notSupportedModel));
    }
}

std::int64_t BasePrinterControl::printSpool(const ByteBlock&, const OrvoSpoolJobSettings&,
                                            const OrvoSpoolJobSettingsAdditionalInfo&, std::int64_t) {
    checkAvailableSpoolPrint();
    raiseUnexpectedState(Log(this, "printSpool(data:orvoSpoolJobSettings:additionalInfo:timeout:)", __LINE__),
                         66);
}

OrvoSpoolJobStatus BasePrinterControl::getSpoolJobStatus(std::int64_t, std::int64_t) {
    checkAvailableSpoolPrint();
    raiseUnexpectedState(Log(this, "getSpoolJobStatus(jobId:timeout:)", __LINE__), 75);
}

std::vector<OrvoSpoolJobStatus> BasePrinterControl::getSpoolJobStatusList(std::int64_t, std::int64_t) {
    checkAvailableSpoolPrint();
    raiseUnexpectedState(Log(this, "getSpoolJobStatusList(size:timeout:)", __LINE__), 84);
}

OrvoConfigurationSetResult BasePrinterControl::setOrvoConfig(const std::string&, std::int64_t) {
    checkAvailableOrvoConfig();
    raiseUnexpectedState(Log(this, "setOrvoConfig(orvoConfig:timeout:)", __LINE__), 93);
}

std::string BasePrinterControl::getOrvoConfig(OrvoConfigArea, const std::optional<std::string>&,
                                              std::int64_t) {
    checkAvailableOrvoConfig();
    raiseUnexpectedState(Log(this, "getOrvoConfig(area:password:timeout:)", __LINE__), 102);
}

}  // namespace Prelix10
