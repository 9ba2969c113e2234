/*
 * Bluetooth LE printer port hooks: initialising switches the printer's automatic status off, a
 * status read goes through the shared status request, and a wait for incoming bytes simply sleeps.
 */
#include "prelix10/transport/OrvoBluetoothLEPrinterPort.hpp"

#include "prelix10/transport/OrvoAutomaticStatus.hpp"
#include "prelix10/transport/OrvoStatusRequest.hpp"
#include "prelix10/transport/PollingSleep.hpp"

namespace Prelix10 {

void OrvoBluetoothLEPrinterPort::internalInitialize(std::int64_t timeout) {
    OrvoAutomaticStatus::disable(*this, timeout);
}

std::shared_ptr<const OrvoPrinterStatus> OrvoBluetoothLEPrinterPort::internalGetStatus(std::int64_t timeout) {
    return OrvoStatusRequest::read(*this, emulation(), timeout, this, "OrvoBluetoothLEPrinterPort");
}

// Sleeps the whole maxWait whatever arrives, so a waiter never wakes sooner than that.
void OrvoBluetoothLEPrinterPort::waitForIncomingBytes(std::chrono::milliseconds maxWait) {
    PollingSleep::sleepFor(maxWait);
}

}  // namespace Prelix10
