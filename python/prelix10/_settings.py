"""Settings: a printer's firmware (versions, the cloud service's check, the update), setting devices and the
wireless LAN setup over them."""
from __future__ import annotations

import ctypes as _ctypes
import os as _os
from typing import Any, Callable, Dict, List, Optional, Union

from . import _capi
from ._arguments import _flag, _int, _text
from ._enums import FirmwareUpdateStep, Interface, WLanMode, WLanSecurityType
from ._errors import Prelix10Error
from ._library import _call, _get, _int_out, _l, _optional, _owned_text, _text_out
from ._operations import Callback, _Connection, _Handle, _live, _run, _set_table

__all__ = ["PrinterSetting", "Firmware", "SettingDevice", "WLanSetting", "firmware_cloud_set_service_url",
           "firmware_cloud_get_service_url", "firmware_cloud_set_ca_file"]


class PrinterSetting(_Handle):
    """What an open printer offers beyond printing: its firmware. Outlives the Printer."""
    _release = "printer_setting_release"

    def __init__(self, handle: int, queue: Any = None):
        super().__init__(handle)
        if queue is not None:
            self._queue = queue  # its reports run on the printer's queue

    def firmware(self) -> Optional["Firmware"]:
        """The Firmware object, or None for a model that has none."""
        out = _ctypes.c_void_p()
        _call(_l().printer_setting_get_firmware, self.handle, _ctypes.byref(out))
        return Firmware(out.value, self._queue) if out.value else None


class Firmware(_Handle):
    """A printer's firmware: its versions, the check against the cloud service and the update. Its reports
    and update events run on the printer's queue."""
    _release = "printer_setting_firmware_release"

    def __init__(self, handle: int, queue: Any = None):
        super().__init__(handle)
        if queue is not None:
            self._queue = queue
        self._tables: Dict[str, Any] = {}
        _live.add(self)

    def _released(self) -> None:
        self._tables = {}

    def _quiet_down(self) -> None:
        if self._tables and self._handle:
            _call(_l().printer_setting_firmware_set_update_delegate, self._handle, None)

    @property
    def current_version(self) -> Optional[str]:
        """The version the printer last reported ("" before any read)."""
        return _text_out(_l().printer_setting_firmware_get_current_version, self.handle)

    @property
    def latest_version(self) -> Optional[str]:
        """The newest version the cloud service knows; None before a version check."""
        return _text_out(_l().printer_setting_firmware_get_latest_version, self.handle)

    @property
    def is_updatable(self) -> bool:
        """True when the model takes firmware updates."""
        return bool(_int_out(_l().printer_setting_firmware_is_updatable, self.handle))

    def _run(self, shape: str, name: str, *args: Any, callback: Optional[Callback],
             timeout: Optional[float]) -> Any:
        return _run(shape, getattr(_l(), name), self.handle, *args, callback=callback, timeout=timeout,
                    queue=self._queue)

    def read_current_version(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> str:
        """Asks the printer for the version it runs (current_version is what was last read)."""
        return self._run("string", "printer_setting_firmware_read_current_version", callback=callback,
                         timeout=timeout)

    def check_versions(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Reads the current version and asks the cloud service for the latest (see the two properties)."""
        return self._run("done", "printer_setting_firmware_check_versions", callback=callback, timeout=timeout)

    def update(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Downloads the newest firmware and installs it; the steps go to the update events. Succeeds only once
        the printer reports the new version."""
        return self._run("done", "printer_setting_firmware_update", callback=callback, timeout=timeout)

    def set_update_delegate(self, on_progress: Optional[Callable[["Firmware", FirmwareUpdateStep], Any]] = None,
                            on_transmit_complete: Optional[Callable[["Firmware"], Any]] = None,
                            on_error: Optional[Callable[["Firmware", Optional[Prelix10Error]], Any]] = None) -> None:
        """The update events, each called with this Firmware first: on_progress(firmware, step) as a step
        (FirmwareUpdateStep) begins, on_transmit_complete(firmware) once the printer has the new firmware,
        on_error(firmware, error) when the update failed. They run on the printer's queue. None for all clears
        them."""
        events = {"firmware_update_progress": on_progress, "firmware_update_transmit_complete": on_transmit_complete,
                  "firmware_update_error_did_occur": on_error}
        _set_table(self, self._tables, "update", _capi.FirmwareUpdateDelegate,
                   _l().printer_setting_firmware_set_update_delegate,
                   {name: fn for name, fn in events.items() if fn is not None}, kind="queue")


def _milliseconds_property(name: str, doc: str) -> property:
    """A setting device's time budget in milliseconds, read and set through setting_device_get_<name> and
    setting_device_set_<name>."""
    def get(self: "SettingDevice") -> int:
        return _int_out(getattr(_l(), "setting_device_get_" + name), self.handle)

    def set_(self: "SettingDevice", milliseconds: int) -> None:
        _call(getattr(_l(), "setting_device_set_" + name), self.handle, _int("milliseconds", milliseconds))

    return property(get, set_, doc=doc)


class SettingDevice(_Connection):
    """A printer or interface module opened for setting over its Bluetooth LE setting service. Made from an
    interface type and address, found by SettingDeviceDiscovery, or given by WLanSetting.setting_device."""
    _release = "setting_device_release"
    _channel = "setting_device"

    def __init__(self, interface_type: Union[Interface, int] = Interface.BLUETOOTH_LE, identifier: str = "",
                 auto_switch_interface: bool = False, _handle: Optional[int] = None, _queue: Any = None):
        super().__init__(_handle or _get(_l().setting_device_create, _int("interface_type", interface_type),
                                          _text("identifier", identifier), _flag(auto_switch_interface)))
        if _queue is not None:
            self._queue = _queue

    @property
    def is_opened(self) -> bool:
        """True between a successful open and the next close; False once the device was released."""
        handle = self._handle
        return bool(handle) and bool(_int_out(_l().setting_device_is_opened, handle))

    @property
    def ble_rssi(self) -> int:
        """The RSSI of the advertisement discovery saw (-127 without one)."""
        return _int_out(_l().setting_device_get_ble_rssi, self.handle)

    open_timeout = _milliseconds_property("open_timeout", "The open's time budget in milliseconds.")
    communication_timeout = _milliseconds_property("communication_timeout",
                                                   "The time budget of each exchange, in milliseconds.")

    @property
    def information(self) -> Optional[Dict[str, Any]]:
        """What is known of the device (model, emulation, ble_address, ble_device_name), or None."""
        has, model, emulation = _ctypes.c_int(), _ctypes.c_int(), _ctypes.c_int()
        address, name = _ctypes.c_void_p(), _ctypes.c_void_p()
        _call(_l().setting_device_get_information, self.handle, _ctypes.byref(has), _ctypes.byref(model), _ctypes.byref(emulation),
              _ctypes.byref(address), _ctypes.byref(name))
        address_text, name_text = _owned_text(address.value), _owned_text(name.value)
        if not has.value:
            return None
        return {"model": model.value, "emulation": emulation.value, "ble_address": address_text,
                "ble_device_name": name_text}

    @property
    def description(self) -> Optional[str]:
        """A description of the device."""
        return _text_out(_l().setting_device_get_description, self.handle)

    def _run(self, shape: str, name: str, *args: Any, callback: Optional[Callback], timeout: Optional[float],
             closing: bool = False) -> Any:
        return _run(shape, getattr(_l(), name), self.handle, *args, callback=callback, timeout=timeout,
                    queue=self._queue, closing=closing)

    def open(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Takes the device, opens its setting service and identifies its model."""
        return self._run("done", "setting_device_open", callback=callback, timeout=timeout)

    def close(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Closes the device; never fails."""
        return self._run("void", "setting_device_close", callback=callback, timeout=timeout, closing=True)


class WLanSetting(_Handle):
    """Sets up a device's wireless LAN over its setting service (interface and identifier as for Printer, or
    from a SettingDevice that discovery found). open() and close() open and close the device itself; the
    four operations need it open."""
    _release = "wlan_setting_release"

    def __init__(self, interface_type: Union[Interface, int, SettingDevice] = Interface.BLUETOOTH_LE,
                 identifier: str = "", auto_switch_interface: bool = False):
        if isinstance(interface_type, SettingDevice):
            handle = _get(_l().wlan_setting_create_from_setting_device, interface_type.handle)
        else:
            handle = _get(_l().wlan_setting_create, _int("interface_type", interface_type),
                          _text("identifier", identifier), _flag(auto_switch_interface))
        super().__init__(handle)
        self._device: Optional[SettingDevice] = None

    @classmethod
    def from_setting_device(cls, device: SettingDevice) -> "WLanSetting":
        """A setting for a discovered device, with its connection and information (the device is not
        changed)."""
        if not isinstance(device, SettingDevice):
            raise TypeError("device must be a SettingDevice, not %s" % type(device).__name__)
        return cls(device)

    @property
    def setting_device(self) -> SettingDevice:
        """This setting as a setting device (one object with it): open, close, timeouts, read and write."""
        if self._device is None or not self._device._handle:
            self._device = SettingDevice(_handle=_get(_l().wlan_setting_get_setting_device, self.handle),
                                         _queue=self._queue)
        return self._device

    def _released(self) -> None:
        if self._device is not None:
            self._device.release()
            self._device = None

    @property
    def is_opened(self) -> bool:
        """True while the device is open; False once the setting was released."""
        return bool(self._handle) and self.setting_device.is_opened

    def open(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Opens the device for setting."""
        return self.setting_device.open(callback=callback, timeout=timeout)

    def close(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Closes the device; never fails."""
        return self.setting_device.close(callback=callback, timeout=timeout)

    @property
    def service_status(self) -> Optional[Dict[str, bool]]:
        """The wireless LAN state the device advertised, or None when it announced none."""
        has, status = _ctypes.c_int(), _capi.WLanServiceStatus()
        _call(_l().wlan_setting_get_service_status, self.handle, _ctypes.byref(has), _ctypes.byref(status))
        return {name: bool(getattr(status, name)) for name, _ in status._fields_} if has.value else None

    def _run(self, shape: str, name: str, *args: Any, callback: Optional[Callback],
             timeout: Optional[float]) -> Any:
        return _run(shape, getattr(_l(), name), self.handle, *args, callback=callback, timeout=timeout,
                    queue=self._queue)

    def init_setting(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Puts the device's wireless LAN back to its initial setting."""
        return self._run("done", "wlan_setting_init_setting", callback=callback, timeout=timeout)

    def load_current_info(self, callback: Optional[Callback] = None,
                          timeout: Optional[float] = None) -> Dict[str, Any]:
        """A dict of the device's wireless state (ssid, mode, channel, bssid, security_type, rssi, ...)."""
        return self._run("wlan", "wlan_setting_load_current_info", callback=callback, timeout=timeout)

    def setup_connection(self, ssid: str, password: str,
                         security_type: Union[WLanSecurityType, int] = WLanSecurityType.AUTO,
                         wlan_mode: Union[WLanMode, int] = WLanMode.INFRASTRUCTURE,
                         callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Makes the device join the access point."""
        info = _capi.sized(_capi.ApInfo, wlan_mode=_int("wlan_mode", wlan_mode), ssid=_text("ssid", ssid),
                           security_type=_int("security_type", security_type), password=_text("password", password))
        return self._run("done", "wlan_setting_setup_connection", _ctypes.byref(info), callback=callback, timeout=timeout)

    def fetch_nearby_access_points(self, callback: Optional[Callback] = None,
                                   timeout: Optional[float] = None) -> List[Dict[str, Any]]:
        """A list of dicts (ssid, bssid, channel, rssi, security), one per access point the scan found."""
        return self._run("aps", "wlan_setting_fetch_nearby_access_point_info", callback=callback, timeout=timeout)

    def __exit__(self, *exc: Any) -> None:
        try:
            if self._handle and self._device is not None and self._device._handle and self.is_opened:
                self.close()
        finally:
            self.release()


def firmware_cloud_set_service_url(url: Optional[str]) -> None:
    """The firmware cloud service for the version checks and updates that start afterwards (process-wide)."""
    _call(_optional("firmware_cloud_set_service_url"), _text("url", url, True))


def firmware_cloud_get_service_url() -> Optional[str]:
    """The firmware cloud service's address, or None."""
    return _owned_text(_get(_optional("firmware_cloud_get_service_url")))


def firmware_cloud_set_ca_file(path: Optional[str]) -> None:
    """The CA certificates (PEM file) the firmware cloud service is checked against."""
    _call(_optional("firmware_cloud_set_ca_file"), None if path is None else _os.fsencode(path))
