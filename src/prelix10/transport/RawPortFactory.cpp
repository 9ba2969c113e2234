/*
 * Builds a new raw port for an interface type, identifier and target, choosing the concrete class
 * by the pair of interface and target. Only a LAN printer receives the sub-identifiers and the
 * data port number from the network settings. Any other pair raises an argument error instead of
 * returning null.
 */
#include "prelix10/transport/RawPortFactory.hpp"

#include "prelix10/core/Log.hpp"
#include "prelix10/transport/BluetoothLEPort.hpp"
#include "prelix10/transport/EAAccessoryPort.hpp"
#include "prelix10/transport/NetworkPort.hpp"
#include "prelix10/transport/NetworkPortSettings.hpp"

namespace Prelix10 {

std::shared_ptr<RawPort> RawPortFactory::create(InterfaceType interfaceType, const std::string& identifier,
                                                RawPortTargetType targetType,
                                                std::optional<std::vector<std::string>> subIdentifiers) {
    if (targetType == RawPortTargetType::printer && interfaceType == InterfaceType::lan) {
        // subIdentifiers is taken by value, so it is moved into the port rather than copied.
        return std::make_shared<TCPPort>(identifier, NetworkPortSettings::ports().data,
                                         std::move(subIdentifiers));
    }
    if (targetType == RawPortTargetType::printer && interfaceType == InterfaceType::usb) {
        return std::make_shared<USBPort>(identifier);
    }
    if (targetType == RawPortTargetType::printer && interfaceType == InterfaceType::bluetooth) {
        return std::make_shared<BluetoothPort>(identifier);
    }
    // Bluetooth LE is the only interface accepted for a setting device; LAN, USB or Bluetooth with
    // settingDevice fall through to the error.
    if (interfaceType == InterfaceType::bluetoothLE) {
        if (targetType == RawPortTargetType::printer)
            return std::make_shared<BluetoothLEPrintPort>(identifier);
        return std::make_shared<BluetoothLESettingPort>(identifier);
    }
    // Raised, not returned, so callers never receive a null port from this function.
    raiseError(Log(nullptr, "RawPortFactory", "create(interfaceType:identifier:targetType:subIdentifiers:)",
                   __LINE__),
               Prelix10Error(Prelix10ErrorKind::argument, Prelix10ErrorMessage::notSupportedInterface));
}

}  // namespace Prelix10
