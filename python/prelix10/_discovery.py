"""Discovery: of printers, and of the setting devices that offer the wireless LAN setting service."""
from __future__ import annotations

import threading as _threading
import weakref as _weakref
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Union

from . import _capi
from ._arguments import _callable, _flag, _float, _int64, _int_array, _timeout_arg
from ._enums import Interface
from ._errors import Prelix10Error, WaitTimeoutError, _error
from ._library import _call, _error_from, _get, _int_out, _l
from ._operations import _Handle, _event, _exiting, _live, _refuse_inside_own_callback, _set_c_table, _wait_for
from ._printer import Printer
from ._settings import SettingDevice

__all__ = ["Discovery", "SettingDeviceDiscovery", "discover", "discover_setting_devices"]


class _DiscoveryBase(_Handle):
    """What the two discoveries share: events held weakly, a timed run, and a wait for its end."""
    _names: Dict[str, str] = {}
    # What each discovery names: its C delegate table with the fields of its found and finished events, the
    # C function that sets that table, and the type of what it finds with the C function that releases one.
    _table_shape: Tuple[Any, str, str]
    _set_delegate: str
    _found_type: Any
    _found_release: str

    def __init__(self, handle: int, on_found: Optional[Callable[..., Any]],
                 on_finished: Optional[Callable[..., Any]]):
        super().__init__(handle)
        self._finished = _threading.Event()
        self._finished.set()
        self._on_found, self._on_finished = _callable("on_found", on_found), _callable("on_finished", on_finished)
        self._on_failed: Optional[Callable[..., Any]] = None
        self._failure: Optional[Prelix10Error] = None
        # The thunks reach the discovery only weakly: a dropped discovery is freed, and so stops.
        ref, found_type, found_release = _weakref.ref(self), self._found_type, self._found_release

        def wrap(handle: int) -> Any:
            return found_type(_handle=handle)

        def drop(handle: int) -> None:
            getattr(_l(), found_release)(handle)

        def found(_context: Any, _manager: Any, device: Any) -> None:
            owner = ref()
            if owner is None or _exiting[0]:
                drop(device)
                return
            found_object = wrap(device)
            if owner._on_found is None:
                found_object.release()
            else:
                _event(owner._on_found, owner, found_object, queue=owner._queue, kind="queue")

        def finished(_context: Any, _manager: Any) -> None:
            owner = ref()
            if owner is None:
                return
            if owner._on_finished is not None:
                _event(owner._on_finished, owner, queue=owner._queue, kind="queue")
            owner._finished.set()

        def failed(_context: Any, _manager: Any, error: Any) -> None:
            owner = ref()
            if owner is None:
                return
            failure = _error_from(error) if error else _error(0, "Unknown Error.")
            owner._failure = failure
            if owner._on_failed is not None:
                _event(owner._on_failed, owner, failure, queue=owner._queue, kind="queue")
            owner._finished.set()

        table_type, found_name, finished_name = self._table_shape
        self._thunks = (_capi.FoundPrinterEvent(found), _capi.DiscoveryEvent(finished))
        events = {found_name: self._thunks[0], finished_name: self._thunks[1]}
        if table_type is _capi.DiscoveryDelegate:
            # A run that cannot go on ends with its error, not with an ordinary end.
            self._thunks += (_capi.PrinterErrorEvent(failed),)
            events["did_fail_discovery"] = self._thunks[2]
        self._table = _set_c_table(self._setter, self.handle, table_type, events)
        _live.add(self)

    @property
    def _setter(self) -> Any:
        return getattr(_l(), self._set_delegate)

    def _released(self) -> None:
        self._table = self._thunks = None
        self._finished.set()

    def _quiet_down(self) -> None:
        if self._handle:
            _call(self._setter, self._handle, None)

    def wait(self, timeout: Optional[float] = None) -> bool:
        """Waits for the end of a timed run (in slices, so Ctrl-C is seen); True once it ended, False when
        timeout seconds passed first. From inside one of this discovery's events it raises
        InvalidOperationError."""
        timeout = _timeout_arg(timeout)
        _refuse_inside_own_callback(self._queue, False)
        try:
            _wait_for(self._finished, timeout)
        except WaitTimeoutError:
            return False
        if self._failure is not None:
            raise self._failure
        return True


class Discovery(_DiscoveryBase):
    """A printer discovery. on_found(discovery, printer) receives a Printer the callee owns;
    on_finished(discovery) follows the end of a timed run; on_failed(discovery, error) ends a run that
    could not go on (no thread, descriptor or memory to be had), and wait() then raises that error. The
    events hold the discovery weakly."""
    _release = "discovery_release"

    def __init__(self, interface_types: Sequence[Union[Interface, int]] = (Interface.LAN,),
                 on_found: Optional[Callable[["Discovery", Printer], Any]] = None,
                 on_finished: Optional[Callable[["Discovery"], Any]] = None,
                 on_failed: Optional[Callable[["Discovery", Prelix10Error], Any]] = None):
        types = _int_array("interface_types", interface_types)
        on_failed = _callable("on_failed", on_failed)
        super().__init__(_get(_l().discovery_create, types, len(types)), on_found, on_finished)
        self._on_failed = on_failed

    _table_shape = (_capi.DiscoveryDelegate, "did_find_printer", "did_finish_discovery")
    _set_delegate = "discovery_set_delegate"
    _found_type, _found_release = Printer, "printer_release"

    def start(self, milliseconds: int = -1) -> None:
        """Starts a run that ends by itself after milliseconds (-1: until stopped)."""
        self._finished.clear()
        self._failure = None
        _call(_l().discovery_set_time, self.handle, _int64("milliseconds", milliseconds))
        _call(_l().discovery_start, self.handle)

    def stop(self) -> None:
        """Stops a run; no end report follows."""
        _call(_l().discovery_stop, self.handle)


class SettingDeviceDiscovery(_DiscoveryBase):
    """A discovery of the devices that offer the wireless LAN setting service (Bluetooth LE only).
    on_found(discovery, device) receives a SettingDevice the callee owns; on_finished(discovery) follows
    the end of a timed run. The events hold the discovery weakly and run one at a time."""
    _release = "setting_device_discovery_manager_release"

    def __init__(self, interface_types: Sequence[Union[Interface, int]] = (Interface.BLUETOOTH_LE,),
                 on_found: Optional[Callable[["SettingDeviceDiscovery", SettingDevice], Any]] = None,
                 on_finished: Optional[Callable[["SettingDeviceDiscovery"], Any]] = None):
        types = _int_array("interface_types", interface_types)
        super().__init__(_get(_l().setting_device_discovery_manager_create, types, len(types)), on_found,
                         on_finished)

    _table_shape = (_capi.SettingDeviceDiscoveryDelegate, "manager_did_find", "manager_did_finish_discovery")
    _set_delegate = "setting_device_discovery_manager_set_delegate"
    _found_type, _found_release = SettingDevice, "setting_device_release"

    @property
    def find_same_device(self) -> bool:
        """Whether a device found again in the same run is reported again."""
        return bool(_int_out(_l().setting_device_discovery_manager_is_enabled_find_same_device, self.handle))

    @find_same_device.setter
    def find_same_device(self, enabled: bool) -> None:
        _call(_l().setting_device_discovery_manager_set_is_enabled_find_same_device, self.handle, _flag(enabled))

    def start(self, milliseconds: int = -1) -> None:
        """Starts a run that ends by itself after milliseconds (-1: until stopped)."""
        self._finished.clear()
        _call(_l().setting_device_discovery_manager_set_discovery_time, self.handle,
              _int64("milliseconds", milliseconds))
        try:
            _call(_l().setting_device_discovery_manager_start_discovery, self.handle)
        except BaseException:
            self._finished.set()
            raise

    def stop(self) -> None:
        """Stops a run."""
        _call(_l().setting_device_discovery_manager_stop_discovery, self.handle)


def discover(seconds: float = 3.0, interface_types: Sequence[Union[Interface, int]] = (Interface.LAN,)) -> List[Printer]:
    """Runs a discovery of the given length and returns the Printers found, in order; raises the error of
    a run that could not go on."""
    found: List[Printer] = []
    seconds = _float("seconds", seconds)
    with Discovery(interface_types, on_found=lambda _d, p: found.append(p)) as discovery:
        discovery.start(int(seconds * 1000))
        discovery.wait(seconds + 30)
    return found


def discover_setting_devices(seconds: float = 3.0) -> List[SettingDevice]:
    """Runs a setting-device discovery over Bluetooth LE for the given length and returns the devices found."""
    found: List[SettingDevice] = []
    seconds = _float("seconds", seconds)
    with SettingDeviceDiscovery(on_found=lambda _d, device: found.append(device)) as discovery:
        discovery.start(int(seconds * 1000))
        discovery.wait(seconds + 30)
    return found
