/*
 * Forwards setting-device calls to the wrapped raw port. initialize and readOnce refuse to act
 * unless the object is also a BaseSettingDevicePortProtocol. The factory builds only the Bluetooth
 * LE variant, which carries that marker. Concealment of log output is switched on the raw port
 * only when it is a Bluetooth LE port.
 */
#include "prelix10/transport/SettingDevicePort.hpp"

#include "prelix10/core/Log.hpp"
#include "prelix10/transport/BluetoothLEPort.hpp"

namespace Prelix10 {

void BaseSettingDevicePort::initialize(std::int64_t) {
    // The timeout is unused; the marker check is all initialize does.
    if (!adoptsProtocol())
        raiseUnexpectedState(Log(nullptr, "BaseSettingDevicePort", "initialize(timeout:)", __LINE__), 28);
}

void BaseSettingDevicePort::close() {
    // Without the marker close does nothing instead of raising.
    if (adoptsProtocol()) rawPort_->close();
}

ByteBlock BaseSettingDevicePort::readOnce(std::int64_t size) {
    if (!adoptsProtocol())
        raiseUnexpectedState(Log(nullptr, "BaseSettingDevicePort", "readOnce(size:)", __LINE__), 57);
    return rawPort_->readOnce(size);
}

void BaseSettingDevicePort::writeConcealed(const ByteBlock& data, std::int64_t timeout) {
    auto* ble = dynamic_cast<BluetoothLEPort*>(rawPort_.get());
    // Other transports have no concealment switch, so the data is written with normal logging.
    if (!ble) {
        rawPort_->write(data, timeout);
        return;
    }
    ble->setConcealsWrites(true);
    try {
        rawPort_->write(data, timeout);
    } catch (...) {
        // Switched back off before rethrowing, so a failed write does not leave later writes
        // hidden from the log.
        ble->setConcealsWrites(false);
        throw;
    }
    ble->setConcealsWrites(false);
}

void BaseSettingDevicePort::setConcealsReplies(bool conceal) {
    // For any other transport this call does nothing.
    if (auto* ble = dynamic_cast<BluetoothLEPort*>(rawPort_.get())) ble->setConcealsReads(conceal);
}

std::shared_ptr<SettingDevicePort> SettingDevicePortFactory::create(std::shared_ptr<RawPort> port) {
    // A null port fails this test and reaches the error.
    if (port && dynamic_cast<BluetoothLEPort*>(port.get())) {
        return std::make_shared<OrvoBluetoothLESettingDevicePort>(std::move(port));
    }
    raiseUnexpectedState(Log(nullptr, "SettingDevicePortFactory", "create(port:)", __LINE__), 8);
}

}  // namespace Prelix10
