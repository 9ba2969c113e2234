"""Prelix10 from Python: printers, discovery, command documents, settings, firmware and wireless LAN setup,
over the library's C interface (ctypes only, nothing beyond the standard library).

Blocking calls wait for the library's report and return its value or raise a Prelix10Error subclass; each
takes timeout= (seconds) to bound the wait (a printer's timeout= not shorter than the operation's own time
budget waits for the library's outcome). Given callback=, a call returns at once and the callback later
receives (value, error) on a library thread. A blocking call made from inside one of the package's callbacks
that could only be answered after that callback returns raises InvalidOperationError at once.
Delegate events are plain callables. Objects are context managers that close and release. A printer given
a template (Printer.set_template) prints field data: see the README's section "Templates".

    import prelix10
    receipt = prelix10.PrinterBuilder().action_print_text("Hello\\n").action_cut()
    with prelix10.Printer(prelix10.Interface.LAN, "192.0.2.10") as printer:
        printer.open()
        printer.print(receipt)
"""
from __future__ import annotations

import atexit as _atexit
import ctypes as _ctypes
import enum as _enum
import itertools as _itertools
import json as _json
import operator as _operator
import os as _os
import sys as _sys
import threading as _threading
import time as _time
import traceback as _traceback
import weakref as _weakref
from typing import Any, Callable, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from . import _capi

__version__ = "0.1.0"

# ---- Values ----


class Interface(_enum.IntEnum):
    """How a device is connected."""
    UNKNOWN = 0
    USB = 1
    BLUETOOTH = 2
    BLUETOOTH_LE = 3
    LAN = 4


class Timeout(_enum.IntEnum):
    """The printer's time budgets (Printer.get_timeout and set_timeout)."""
    OPEN = 0
    GET_STATUS = 1
    PRINT = 2
    CONFIGURATION = 3


class Alignment(_enum.IntEnum):
    """Horizontal alignment of what follows."""
    LEFT = 0
    CENTER = 1
    RIGHT = 2


class Font(_enum.IntEnum):
    """The printer's fonts."""
    A = 0
    B = 1


class CutType(_enum.IntEnum):
    """How the paper is cut."""
    FULL = 0
    PARTIAL = 1
    FULL_DIRECT = 2
    PARTIAL_DIRECT = 3
    TEAR_OFF = 4


class BarcodeSymbology(_enum.IntEnum):
    """Barcode symbologies."""
    UPC_E = 0
    UPC_A = 1
    JAN8 = 2
    EAN8 = 3
    JAN13 = 4
    EAN13 = 5
    CODE39 = 6
    ITF = 7
    CODE128 = 8
    CODE93 = 9
    NW7 = 10


class QRCodeLevel(_enum.IntEnum):
    """QR code error correction levels."""
    L = 0
    M = 1
    Q = 2
    H = 3


class Drawer(_enum.IntEnum):
    """Cash drawer channels."""
    DRAWER_1 = 0
    DRAWER_2 = 1
    DRAWER_3 = 2
    DRAWER_4 = 3


class WLanMode(_enum.IntEnum):
    """Wireless LAN modes (the ASCII digit the device uses)."""
    UNKNOWN = 0x30
    INFRASTRUCTURE = 0x31
    ACCESS_POINT = 0x32


class WLanSecurityType(_enum.IntEnum):
    """Wireless LAN security types."""
    UNKNOWN = 0
    OPEN = 1
    WPA_PERSONAL = 2
    WPA2_PERSONAL = 3
    WPA3_SAE = 4
    AUTO = 5


class FirmwareUpdateStep(_enum.IntEnum):
    """The steps a firmware update reports to on_progress."""
    DOWNLOAD = 0
    TRANSMIT = 1


class LogLevel(_enum.IntEnum):
    """The library's log: off, or every line."""
    OFF = 0
    ALL = 1


class ErrorKind(_enum.IntEnum):
    """The kind of a failure: the numeric code of a Prelix10Error."""
    UNKNOWN = 0
    ARGUMENT = 1
    BAD_RESPONSE = 2
    COMMUNICATION = 3
    ILLEGAL_DEVICE_STATE = 4
    IN_USE = 5
    INVALID_OPERATION = 6
    NOT_FOUND = 7
    UNPRINTABLE = 8
    UNSUPPORTED_MODEL = 9
    UNSUPPORTED_OS_VERSION = 10
    AUTHENTICATION = 11
    SERVER_COMMUNICATION = 12


class JobFate(_enum.IntEnum):
    """What a print's error says of its job (Prelix10Error.job_fate): NOT_SENT, nothing of it reached the
    printer (safe to print again); MAY_BE_ON_PAPER, part or all of it may have (ask before printing again).
    NONE for the error of any other operation."""
    NONE = 0
    NOT_SENT = 1
    MAY_BE_ON_PAPER = 2


class SpoolJobState(_enum.IntEnum):
    """The state of a spooled job (SpoolJob.job_state)."""
    UNKNOWN = 0
    ACCEPTED = 1
    PRINT_FAILED_BY_TIMEOUT_BEFORE_PRINTING = 2
    PRINTING = 3
    WAITING_PAPER_TAKEN = 4
    WAITING_PRINTER_READY = 5
    PRINT_SUCCEEDED = 6
    PRINT_FAILED_BY_PRINTER_ERROR = 7
    PRINT_FAILED_BY_TIMEOUT = 8
    PRINT_FAILED_BY_POWER_OFF = 9


# The names the package has always had for these values.
INTERFACE_UNKNOWN, INTERFACE_USB, INTERFACE_BLUETOOTH, INTERFACE_BLUETOOTH_LE, INTERFACE_LAN = Interface
TIMEOUT_OPEN, TIMEOUT_GET_STATUS, TIMEOUT_PRINT, TIMEOUT_CONFIGURATION = Timeout
ALIGNMENT_LEFT, ALIGNMENT_CENTER, ALIGNMENT_RIGHT = Alignment
FONT_A, FONT_B = Font
CUT_FULL, CUT_PARTIAL, CUT_FULL_DIRECT, CUT_PARTIAL_DIRECT, CUT_TEAR_OFF = CutType
(BARCODE_UPC_E, BARCODE_UPC_A, BARCODE_JAN8, BARCODE_EAN8, BARCODE_JAN13, BARCODE_EAN13, BARCODE_CODE39,
 BARCODE_ITF, BARCODE_CODE128, BARCODE_CODE93, BARCODE_NW7) = BarcodeSymbology
QR_LEVEL_L, QR_LEVEL_M, QR_LEVEL_Q, QR_LEVEL_H = QRCodeLevel
DRAWER_1, DRAWER_2, DRAWER_3, DRAWER_4 = Drawer
WLAN_MODE_UNKNOWN, WLAN_MODE_INFRASTRUCTURE, WLAN_MODE_ACCESS_POINT = WLanMode
(WLAN_SECURITY_UNKNOWN, WLAN_SECURITY_OPEN, WLAN_SECURITY_WPA_PERSONAL, WLAN_SECURITY_WPA2_PERSONAL,
 WLAN_SECURITY_WPA3_SAE, WLAN_SECURITY_AUTO) = WLanSecurityType
FIRMWARE_UPDATE_STEP_DOWNLOAD, FIRMWARE_UPDATE_STEP_TRANSMIT = FirmwareUpdateStep
LOG_LEVEL_OFF, LOG_LEVEL_ALL = LogLevel

ERROR_KINDS = ("unknown", "argument", "badResponse", "communication", "illegalDeviceState", "inUse",
               "invalidOperation", "notFound", "unprintable", "unsupportedModel", "unsupportedOSVersion",
               "authentication", "serverCommunication")

# The detail code of a print that ran out of its time budget.
_PRINTING_TIMEOUT = 1002

# The C calls that print a job: their errors tell the job's fate.
_PRINT_CALLS = frozenset({"printer_print_command", "printer_print_raw", "printer_spool_print"})

# How long one slice of a wait lasts: a pending Ctrl-C is seen between slices.
_WAIT_SLICE = 0.05

# ---- Errors ----


class Prelix10Error(Exception):
    """A failure the library reported: kind (name), code (the kind's number), detail (code or 0), message,
    domain and status: the printer's StatusFlags that an unprintable error captured (paper empty, cover
    open, ...), None when the error carries none. job_fate (a JobFate) tells a print's error apart: NOT_SENT
    is safe to print again, MAY_BE_ON_PAPER is not (see may_be_on_paper); NONE for other operations. Raised
    as the subclass of its kind, which also derives from the matching built-in exception where one fits
    (ArgumentError is a ValueError, CommunicationError a ConnectionError, a print that timed out a
    TimeoutError), so either may be caught."""

    status: Optional["StatusFlags"]
    job_fate: JobFate

    def __new__(cls, code: int = 0, message: str = "", detail: int = 0, domain: Optional[str] = None,
                status: Optional["StatusFlags"] = None, job_fate: int = JobFate.NONE):
        # Some bases are OSErrors, whose constructor reads its arguments as (errno, strerror, ...).
        return super().__new__(cls, message)

    def __init__(self, code: int = 0, message: str = "", detail: int = 0, domain: Optional[str] = None,
                 status: Optional["StatusFlags"] = None, job_fate: int = JobFate.NONE):
        self.code = code
        # A value this package does not know yet is kept as it is: still not NONE.
        self.job_fate = JobFate(job_fate) if job_fate in JobFate._value2member_map_ else job_fate
        self.kind = ERROR_KINDS[code] if 0 <= code < len(ERROR_KINDS) else str(code)
        self.detail = detail
        self.message = message
        self.domain = domain
        self.status = status
        self.args = (f"{message} ({self.kind}, code {code}, detail {detail})",)

    def __str__(self) -> str:
        return self.args[0]

    @property
    def may_be_on_paper(self) -> bool:
        """True when the failed print's job may be on paper: ask before printing it again."""
        return self.job_fate == JobFate.MAY_BE_ON_PAPER

    @property
    def kind_name(self) -> Optional[str]:
        """The kind's name as the library gives it, e.g. "argument"."""
        return error_kind_name(self.code)

    @property
    def detail_name(self) -> Optional[str]:
        """The detail code's name as the library gives it, e.g. "printingTimeout"."""
        return error_detail_name(self.detail)

    @classmethod
    def _from(cls, pointer: Any) -> "Prelix10Error":
        e = pointer.contents

        def text(b: Optional[bytes]) -> str:
            return b.decode("utf-8", "replace") if b else ""
        # The status is borrowed from the record: copied out now, while the record lives (the job's fate
        # with it).
        return _error(e.code, text(e.message), e.detail_code, text(e.domain), _status_value(e.status),
                      e.job_fate)


class ArgumentError(Prelix10Error, ValueError):
    """An argument the library refused."""


class BadResponseError(Prelix10Error):
    """The device answered with something that could not be understood."""


class CommunicationError(Prelix10Error, ConnectionError):
    """The device could not be reached or stopped answering."""


class CommunicationTimeoutError(CommunicationError, TimeoutError):
    """The device did not answer within the time budget."""


class IllegalDeviceStateError(Prelix10Error):
    """The device is in a state that does not allow the operation."""


class InUseError(Prelix10Error, ConnectionRefusedError):
    """The device is held by another object or process."""


class InvalidOperationError(Prelix10Error, RuntimeError):
    """The operation is not allowed now (not opened, already opened, or called from a callback it would wait
    for)."""


class NotFoundError(Prelix10Error, LookupError):
    """The device or the item asked for was not found."""


class UnprintableError(Prelix10Error):
    """The printer cannot print now."""


class PrintTimeoutError(UnprintableError, TimeoutError):
    """The printer did not report the print within the print time budget."""


class UnsupportedModelError(Prelix10Error):
    """The model does not offer the operation."""


class UnsupportedOSVersionError(Prelix10Error):
    """The system does not offer what the operation needs."""


class AuthenticationError(Prelix10Error, PermissionError):
    """A password or credential was refused."""


class ServerCommunicationError(Prelix10Error, ConnectionError):
    """The cloud service could not be reached or refused the request."""


class WaitTimeoutError(Prelix10Error, TimeoutError):
    """A blocking call's timeout= ran out before the library reported; the operation goes on in the library."""


class LibraryNotFoundError(ImportError):
    """The C library could not be loaded; the message says how to point the package at it."""


_ERROR_CLASSES = {
    ErrorKind.ARGUMENT: ArgumentError, ErrorKind.BAD_RESPONSE: BadResponseError,
    ErrorKind.COMMUNICATION: CommunicationError, ErrorKind.ILLEGAL_DEVICE_STATE: IllegalDeviceStateError,
    ErrorKind.IN_USE: InUseError, ErrorKind.INVALID_OPERATION: InvalidOperationError,
    ErrorKind.NOT_FOUND: NotFoundError, ErrorKind.UNPRINTABLE: UnprintableError,
    ErrorKind.UNSUPPORTED_MODEL: UnsupportedModelError, ErrorKind.UNSUPPORTED_OS_VERSION: UnsupportedOSVersionError,
    ErrorKind.AUTHENTICATION: AuthenticationError, ErrorKind.SERVER_COMMUNICATION: ServerCommunicationError,
}


def _error(code: int, message: str, detail: int = 0, domain: Optional[str] = None,
           status: Optional["StatusFlags"] = None, job_fate: int = JobFate.NONE) -> Prelix10Error:
    """The error of the subclass that fits the kind and detail."""
    cls = _ERROR_CLASSES.get(code, Prelix10Error)
    if detail == _PRINTING_TIMEOUT:
        cls = PrintTimeoutError
    elif cls is CommunicationError and "timed out" in message.lower():
        cls = CommunicationTimeoutError
    return cls(code, message, detail, domain, status, job_fate)


# ---- The library ----

_lib: Optional[_capi.Library] = None
_lib_lock = _threading.Lock()


def load(path: Union[str, "_os.PathLike[str]", None] = None) -> Any:
    """Loads the C library (once): from path, else $PRELIX10_LIBRARY, else where the package was installed
    with it, else the system's search for libprelix10.so. Raises LibraryNotFoundError (an ImportError) that
    says how to point at the library when none loads."""
    global _lib
    with _lib_lock:
        if _lib is None:
            where = _capi.library_path(path)
            try:
                _lib = _capi.Library(where)
            except OSError as failure:
                raise LibraryNotFoundError(
                    "cannot load the Prelix10 C library (%s): %s. Point the package at libprelix10.so with "
                    "the environment variable PRELIX10_LIBRARY=/path/to/libprelix10.so or with "
                    "prelix10.load('/path/to/libprelix10.so'), or install the library where the system's "
                    "loader finds it (for example under /usr/local/lib, then run ldconfig)." % (where, failure)
                ) from failure
        return _lib


def _l() -> Any:
    return _lib if _lib is not None else load()


def version() -> str:
    """The loaded library's version text, e.g. "0.1.0"."""
    return _l().version().decode()


# ---- Arguments: wrong types are refused here, naming the parameter, before ctypes sees them ----

_INT_MIN, _INT_MAX = -(2 ** 31), 2 ** 31 - 1
_INT64_MIN, _INT64_MAX = -(2 ** 63), 2 ** 63 - 1


def _int(name: str, value: Any, low: int = _INT_MIN, high: int = _INT_MAX) -> int:
    if isinstance(value, float) or isinstance(value, (str, bytes)):
        raise TypeError("%s must be an int, not %s" % (name, type(value).__name__))
    try:
        number = _operator.index(value)
    except TypeError:
        raise TypeError("%s must be an int, not %s" % (name, type(value).__name__)) from None
    if not low <= number <= high:
        raise ArgumentError(ErrorKind.ARGUMENT, "Invalid argument: %s is out of range." % name)
    return number


def _int64(name: str, value: Any) -> int:
    return _int(name, value, _INT64_MIN, _INT64_MAX)


def _float(name: str, value: Any) -> float:
    if isinstance(value, (str, bytes)) or not hasattr(value, "__float__"):
        raise TypeError("%s must be a number, not %s" % (name, type(value).__name__))
    return float(value)


def _flag(value: Any) -> int:
    return int(bool(value))


def _text(name: str, value: Any, optional: bool = False) -> Optional[bytes]:
    if value is None and optional:
        return None
    if isinstance(value, str):
        return value.encode()
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    raise TypeError("%s must be a str%s, not %s" % (name, " or None" if optional else "", type(value).__name__))


def _bytes(name: str, value: Any) -> bytes:
    if isinstance(value, str) or value is None:
        raise TypeError("%s must be bytes-like, not %s" % (name, type(value).__name__))
    try:
        return bytes(memoryview(value))
    except TypeError:
        raise TypeError("%s must be bytes-like, not %s" % (name, type(value).__name__)) from None


def _timeout_arg(value: Optional[float]) -> Optional[float]:
    if value is None:
        return None
    seconds = _float("timeout", value)
    if not seconds >= 0:  # also refuses NaN
        raise ArgumentError(ErrorKind.ARGUMENT, "Invalid argument: timeout must be 0 or more seconds.")
    return seconds


def _callable(name: str, value: Any) -> Any:
    if value is not None and not callable(value):
        raise TypeError("%s must be callable or None, not %s" % (name, type(value).__name__))
    return value


# ---- Calls into the library ----


def _call(function: Any, *args: Any) -> Any:
    """Calls a function that reports failure through its last argument; raises Prelix10Error on failure."""
    error = _capi.ErrorP()
    result = function(*args, _ctypes.byref(error))
    if error:
        failure = Prelix10Error._from(error)
        _l().error_release(error)
        raise failure
    return result


def _get(function: Any, *args: Any) -> Any:
    """A handle or owned pointer, whether the function returns it or fills an out-parameter."""
    if function.restype is _ctypes.c_int:
        out = _ctypes.c_void_p()
        _call(function, *args, _ctypes.byref(out))
        return out.value
    return _call(function, *args)


def _owned_text(pointer: Any) -> Optional[str]:
    if not pointer:
        return None
    try:
        return _ctypes.string_at(pointer).decode("utf-8", "replace")
    finally:
        _l().string_release(pointer)


def _text_out(function: Any, *args: Any) -> Optional[str]:
    out = _ctypes.c_void_p()
    _call(function, *args, _ctypes.byref(out))
    return _owned_text(out.value)


def _int_out(function: Any, *args: Any) -> int:
    out = _ctypes.c_int()
    _call(function, *args, _ctypes.byref(out))
    return out.value


def report_callback_error() -> None:
    """Reports an exception a callback raised; the library goes on. Replace it to collect them."""
    _traceback.print_exc(file=_sys.stderr)


def _guarded(function: Callable[..., Any], *args: Any) -> None:
    try:
        function(*args)
    except BaseException:  # noqa: B036 - nothing may unwind into the library's thread
        try:
            _sys.modules[__name__].report_callback_error()
        except BaseException:
            pass


# What runs now on this thread: a stack of (queue, kind) for the callbacks of the package that are running,
# kind "queue" for a completion (or another report on the object's serial queue), "events" for a delegate
# event. A blocking call on an object whose queue is busy with this thread's callback would wait for ever.
_in_callback = _threading.local()
_running = [0]  # callbacks running now, on any thread
_running_lock = _threading.Lock()
_quiet = _threading.Condition(_running_lock)  # notified when no callback runs and no operation is pending
_exiting = [False]  # set by the exit hook: callbacks return at once from then on


def _event(function: Callable[..., Any], *args: Any, queue: Any = None, kind: str = "events") -> None:
    """Runs a user callable for the library, counted so that a release inside it defers dropping the thunks,
    and marked so that a blocking call on its own queue from inside it is refused."""
    if _exiting[0]:
        return
    stack = getattr(_in_callback, "stack", None)
    if stack is None:
        stack = _in_callback.stack = []
    stack.append((queue, kind))
    with _running_lock:
        _running[0] += 1
    try:
        _guarded(function, *args)
    finally:
        stack.pop()
        with _running_lock:
            _running[0] -= 1
            if not _running[0] and not _pending:
                _quiet.notify_all()


def _refuse_inside_own_callback(queue: Any, closing: bool) -> None:
    for running_queue, kind in getattr(_in_callback, "stack", ()):
        if queue is not None and running_queue is queue and (kind == "queue" or closing):
            raise InvalidOperationError(
                ErrorKind.INVALID_OPERATION,
                "Cannot wait from inside a callback of the same object: the call would run only after the "
                "callback returns. Pass callback= or hand the work to a thread of your own.")


# The delegate tables the library may still call, by the context each was set with: a table's thunks stay
# here until the library calls its release_context, which it does once the last call of the table has
# returned and no further one can start (freeing a ctypes thunk that runs, or that a library thread is
# about to run, crashes).
_tables_in_use: Dict[int, Any] = {}


def _release_table(context: Optional[int]) -> None:
    _tables_in_use.pop(context or 0, None)


# Never freed, as the completion trampolines below.
_RELEASE_TABLE = _capi.ReleaseContext(_release_table)
_ctypes.pythonapi.Py_IncRef(_ctypes.py_object(_RELEASE_TABLE))


def _set_c_table(setter: Any, handle: int, table_type: Any, events: Dict[str, Any]) -> Any:
    """Sets a delegate table of events (thunks) through setter, held until the library releases it."""
    key = next(_keys)
    table = _capi.sized(table_type, context=key, release_context=_RELEASE_TABLE, **events)
    _tables_in_use[key] = (table, events)
    try:
        _call(setter, handle, _ctypes.byref(table))
    except BaseException:
        _tables_in_use.pop(key, None)
        raise
    return table


# ---- Operations: one permanent trampoline per completion shape, the context picks the pending call. ----

class _Pending:
    __slots__ = ("callback", "done", "value", "error", "queue")

    def __init__(self, callback: Optional[Callable[[Any, Optional[Prelix10Error]], Any]], queue: Any):
        self.callback = callback
        self.done = _threading.Event()
        self.value: Any = None
        self.error: Optional[Prelix10Error] = None
        self.queue = queue


_pending: Dict[int, _Pending] = {}
_pending_lock = _threading.Lock()
_keys = _itertools.count(1)


def _finish(context: Optional[int], value: Any, error_pointer: Any) -> None:
    with _pending_lock:
        pending = _pending.pop(context or 0, None)
    if pending is None:
        return
    try:
        if _exiting[0]:
            return
        pending.error = Prelix10Error._from(error_pointer) if error_pointer else None
        pending.value = value() if callable(value) else value
        if pending.callback is not None:
            _event(pending.callback, pending.value, pending.error, queue=pending.queue, kind="queue")
    finally:
        pending.done.set()
        with _running_lock:
            if not _running[0] and not _pending:
                _quiet.notify_all()


def _status_value(status: Any) -> Optional["StatusFlags"]:
    if not status:
        return None
    flags = _capi.StatusFlags()
    if _l().status_get_flags(status, _ctypes.byref(flags), None) != 0:
        return None
    return StatusFlags(**{name: bool(getattr(flags, name)) for name, _ in _capi.StatusFlags._fields_
                          if name != "size"},
                       description=_status_text(_l().status_get_description, status),
                       detail_json=_status_text(_l().status_get_detail_json, status))


def _status_text(function: Any, status: Any) -> Optional[str]:
    try:
        return _owned_text(_get(function, status))
    except Prelix10Error:
        return None


def _fields(record: Any) -> Dict[str, Any]:
    """A borrowed C record as a dict of Python values (strings decoded)."""
    def value(v: Any) -> Any:
        return v.decode("utf-8", "replace") if isinstance(v, bytes) else v
    return {name: value(getattr(record, name)) for name, _ in record._fields_}


def _job(s: Any) -> "SpoolJob":
    def text(b: Optional[bytes]) -> Optional[str]:
        return b.decode("utf-8", "replace") if b else None
    state = SpoolJobState(s.job_state) if s.job_state in SpoolJobState._value2member_map_ else s.job_state
    return SpoolJob(s.job_id, state, s.elapsed_time, s.job_received_interface, text(s.app_info),
                    text(s.host_model), text(s.host_os), text(s.host_ip_address),
                    bool(s.job_settings.is_retry_enabled), s.job_settings.timeout, text(s.job_settings.note))


# Values are converted while the C values they borrow are alive, and only once the exit hook has not run
# (a lambda is called inside _finish).
_T = {
    "done": _capi.Completion(lambda c, e: _finish(c, None, e)),
    "void": _capi.VoidCompletion(lambda c: _finish(c, None, None)),
    "bytes": _capi.BytesCompletion(lambda c, d, n, e: _finish(c, _ctypes.string_at(d, n) if d else None, e)),
    "string": _capi.StringCompletion(lambda c, t, e: _finish(c, t.decode("utf-8", "replace") if t is not None
                                                             else None, e)),
    "int": _capi.IntCompletion(lambda c, v, e: _finish(c, v, e)),
    "status": _capi.StatusCompletion(lambda c, s, e: _finish(c, lambda: _status_value(s), e)),
    "job": _capi.SpoolStatusCompletion(lambda c, s, e: _finish(c, lambda: _job(s.contents) if s else None, e)),
    "wlan": _capi.CurrentWLanCompletion(lambda c, i, e: _finish(c, lambda: _fields(i.contents) if i else None, e)),
    "aps": _capi.FoundApCompletion(lambda c, a, n, e: _finish(
        c, lambda: [_fields(a[i]) for i in range(n)] if a else None, e)),
    "jobs": _capi.SpoolListCompletion(lambda c, s, n, e: _finish(
        c, lambda: [_job(s[i]) for i in range(n)] if s else None, e)),
}

# The trampolines are never freed: a library thread that reports after the interpreter began to go away still
# finds its code (the interpreter then ends that thread before any Python runs).
_ctypes.pythonapi.Py_IncRef(_ctypes.py_object(_T))

Callback = Callable[[Any, Optional[Prelix10Error]], Any]


def _run(shape: str, function: Any, *args: Any, callback: Optional[Callback] = None,
         timeout: Optional[float] = None, queue: Any = None, closing: bool = False) -> Any:
    """Starts an operation; with no callback, waits for its report in short slices (so Ctrl-C is seen) and
    returns its value or raises. A wait given up leaves the operation running to its own timeout."""
    _callable("callback", callback)
    timeout = _timeout_arg(timeout)
    if callback is None:
        _refuse_inside_own_callback(queue, closing)
    pending = _Pending(callback, queue)
    with _pending_lock:
        key = next(_keys)
        _pending[key] = pending
    try:
        _call(function, *args, _T[shape], _ctypes.c_void_p(key))
    except BaseException:
        with _pending_lock:
            _pending.pop(key, None)
        raise
    if callback is not None:
        return None
    _wait_for(pending.done, timeout)
    if pending.error is not None:
        raise pending.error
    return pending.value


def _wait_for(done: _threading.Event, timeout: Optional[float]) -> None:
    deadline = None if timeout is None else _time.monotonic() + timeout
    while True:
        left = _WAIT_SLICE if deadline is None else min(_WAIT_SLICE, deadline - _time.monotonic())
        if done.wait(max(left, 0)):
            return
        if deadline is not None and _time.monotonic() >= deadline:
            raise WaitTimeoutError(ErrorKind.UNKNOWN,
                                   "No report from the library within %s s; the operation goes on." % timeout)


# ---- Exit ----

# Objects whose events may still reach Python: the exit hook quiets them.
_live: "_weakref.WeakSet[Any]" = _weakref.WeakSet()
_exit_wait = [35.0]


def set_exit_wait(seconds: float) -> None:
    """How long, at the most, the interpreter's exit waits for pending operations and running callbacks
    (35 s by default, beyond the default print time budget); afterwards no callback runs any more. Each
    operation ends by its own time budget, so the default wait sees every one end unless a budget was raised.
    An operation still pending when the wait ends goes on to its end inside the library (the process's exit
    may cut it short), without its callback."""
    _exit_wait[0] = _timeout_arg(seconds) or 0.0


def _at_exit() -> None:
    """Lets pending operations report and running callbacks end (bounded), then makes every callback return at
    once, cuts the library off from Python and clears the delegates of the objects still alive, so no library
    thread runs Python code while the interpreter goes away."""
    deadline = _time.monotonic() + _exit_wait[0]
    with _running_lock:
        while _running[0] or _pending:
            left = deadline - _time.monotonic()
            if left <= 0:
                break
            _quiet.wait(min(left, _WAIT_SLICE))  # in slices: Ctrl-C still ends the wait
        still_running = _running[0]
    _exiting[0] = True
    if _lib is None:
        return
    # No completion or event of the library calls out from here on: an operation that ends later (the
    # library's own exit ends those still pending) would otherwise reach a trampoline of an interpreter
    # that is gone.
    try:
        _lib.callbacks_cut_off()
    except BaseException:  # noqa: B036 - the exit goes on
        pass
    # Clearing a table waits for its running event; one that outlived the bound is not waited for again.
    if still_running:
        return
    for owner in list(_live):
        try:
            owner._quiet_down()
        except BaseException:  # noqa: B036 - the exit goes on whatever one object does
            pass


_atexit.register(_at_exit)


def _after_fork_in_child() -> None:
    """In a child of fork(): the parent's operations and callbacks go on in the parent, and no thread of the
    child will ever end them. Their records, and the locks another thread of the parent may have held at the
    fork, are made anew, so the child's exit does not wait for them. Callbacks that the forking thread was
    running stay counted: it runs on in them here."""
    global _lib_lock, _running_lock, _quiet, _pending_lock
    _lib_lock = _threading.Lock()
    _pending_lock = _threading.Lock()
    _pending.clear()
    _running_lock = _threading.Lock()
    _quiet = _threading.Condition(_running_lock)
    _running[0] = len(getattr(_in_callback, "stack", None) or ())


_os.register_at_fork(after_in_child=_after_fork_in_child)


# ---- Values handed out ----

class StatusFlags:
    """A printer status: the five flags, its text and its detailed JSON (copied out of the library)."""

    def __init__(self, has_error: bool, cover_open: bool, drawer_open_close_signal: bool, paper_empty: bool,
                 paper_near_empty: bool, description: Optional[str] = None, detail_json: Optional[str] = None):
        self.has_error, self.cover_open = has_error, cover_open
        self.drawer_open_close_signal = drawer_open_close_signal
        self.paper_empty, self.paper_near_empty = paper_empty, paper_near_empty
        self.description, self.detail_json = description, detail_json

    def __repr__(self) -> str:
        return self.description or "StatusFlags(has_error=%s)" % self.has_error


class SpoolJob:
    """The state of one spooled job, as the printer reported it: job_state is a SpoolJobState (the bare
    number for a state this package does not know)."""
    __slots__ = ("job_id", "job_state", "elapsed_time", "job_received_interface", "app_info", "host_model",
                 "host_os", "host_ip_address", "is_retry_enabled", "timeout", "note")

    def __init__(self, *values: Any):
        for name, value in zip(self.__slots__, values):
            setattr(self, name, value)

    def __repr__(self) -> str:
        return "SpoolJob(job_id=%r, job_state=%r)" % (self.job_id, self.job_state)


class _Handle:
    """An owned library handle, released once; a context manager."""
    _release: Optional[str] = None

    def __init__(self, handle: Optional[int]):
        self._handle = handle
        # The serial queue the library runs this object's completions on, as an identity.
        self._queue: Any = object()

    @property
    def handle(self) -> int:
        """The C handle; raises ArgumentError once released."""
        if not self._handle:
            raise ArgumentError(ErrorKind.ARGUMENT, "The object was released.")
        return self._handle

    def release(self) -> None:
        """Releases the library's object (once); later calls on this one fail with ArgumentError."""
        handle, self._handle = self._handle, None
        if handle:
            # No event of the object starts any more; its tables' thunks go when the library releases them.
            getattr(_l(), self._release)(handle)
            self._released()

    def _released(self) -> None:
        pass

    def _quiet_down(self) -> None:
        pass

    def __enter__(self) -> Any:
        return self

    def __exit__(self, *exc: Any) -> None:
        self.release()

    def __del__(self) -> None:
        try:
            self.release()
        except Exception:
            pass


def _weak_event(owner: Any, function: Callable[..., Any], convert: Callable[..., Tuple[Any, ...]],
                kind: str = "events") -> Callable[..., None]:
    """A thunk body that calls function(owner, *converted) while owner is alive: the library's table holds
    the owner only weakly, so dropping the last reference to it frees it."""
    ref = _weakref.ref(owner)

    def thunk(*raw: Any) -> None:
        if _exiting[0]:
            return
        target = ref()
        if target is None:
            return
        _event(function, target, *convert(*raw), queue=target._queue, kind=kind)
    return thunk


# ---- Builders ----

ImageSource = Union[str, "_os.PathLike[str]", bytes, bytearray, memoryview, Any]


class TemplateExtensionParameter:
    """The template extension of a printer builder. With enable_array_field_data, the builder's part of a
    template is repeated once for each element of the field data's array that its specifiers name:
    ${items.name} reads "name" of each element of "items" in turn (see the README's section "Templates")."""

    def __init__(self, enable_array_field_data: bool = False):
        self.enable_array_field_data = bool(enable_array_field_data)

    def __eq__(self, other: object) -> bool:
        return (isinstance(other, TemplateExtensionParameter)
                and other.enable_array_field_data == self.enable_array_field_data)

    def __repr__(self) -> str:
        return "TemplateExtensionParameter(enable_array_field_data=%r)" % self.enable_array_field_data


class PrinterParameter:
    """The parameter of a printer builder: its template extension (a TemplateExtensionParameter) or None."""

    def __init__(self, template_extension: Optional[TemplateExtensionParameter] = None):
        if template_extension is not None and not isinstance(template_extension, TemplateExtensionParameter):
            raise TypeError("template_extension must be a TemplateExtensionParameter or None, not %s"
                            % type(template_extension).__name__)
        self.template_extension = template_extension

    def __eq__(self, other: object) -> bool:
        return isinstance(other, PrinterParameter) and other.template_extension == self.template_extension

    def __repr__(self) -> str:
        return "PrinterParameter(template_extension=%r)" % (self.template_extension,)


class PrinterBuilder(_Handle):
    """The steps of one printer's part of a document: styles and actions, chained:
    PrinterBuilder().style_bold().action_print_text("Hi\\n").action_cut().
    PrinterBuilder(PrinterParameter(TemplateExtensionParameter(enable_array_field_data=True))) makes the
    part of a template that is repeated for each element of an array of the field data (Printer.set_template
    and the README's section "Templates"); the parameter goes into the document when a DocumentBuilder adds
    the builder."""
    _release = "printer_builder_release"

    def __init__(self, parameter: Optional[PrinterParameter] = None) -> None:
        if parameter is not None and not isinstance(parameter, PrinterParameter):
            raise TypeError("parameter must be a PrinterParameter or None, not %s" % type(parameter).__name__)
        super().__init__(_get(_l().printer_builder_create))
        self._parameter = parameter
        extension = parameter.template_extension if parameter is not None else None
        if extension is not None:
            try:
                _call(_optional("printer_builder_set_template_extension"), self.handle,
                      _flag(extension.enable_array_field_data))
            except BaseException:
                self.release()
                raise

    @property
    def parameter(self) -> Optional[PrinterParameter]:
        """The parameter the builder was made with, or None."""
        return self._parameter

    def _do(self, name: str, *args: Any) -> "PrinterBuilder":
        _call(getattr(_l(), "printer_builder_" + name), self.handle, *args)
        return self

    def style_alignment(self, alignment: Union[Alignment, int]) -> "PrinterBuilder":
        """Aligns what follows (Alignment)."""
        return self._do("style_alignment", _int("alignment", alignment))

    def style_font(self, font: Union[Font, int]) -> "PrinterBuilder":
        """Selects a font (Font)."""
        return self._do("style_font", _int("font", font))

    def style_bold(self, enable: bool = True) -> "PrinterBuilder":
        """Bold on or off."""
        return self._do("style_bold", _flag(enable))

    def style_invert(self, enable: bool = True) -> "PrinterBuilder":
        """White on black on or off."""
        return self._do("style_invert", _flag(enable))

    def style_underline(self, enable: bool = True) -> "PrinterBuilder":
        """Underline on or off."""
        return self._do("style_underline", _flag(enable))

    def style_magnification(self, width: int, height: int) -> "PrinterBuilder":
        """Character magnification, 1 to 6 each way."""
        return self._do("style_magnification", _int("width", width), _int("height", height))

    def action_print_text(self, text: str) -> "PrinterBuilder":
        """Prints text; "\\n" ends a line."""
        return self._do("action_print_text", _text("text", text))

    def action_feed(self, millimetres: float) -> "PrinterBuilder":
        """Feeds the paper by millimetres."""
        return self._do("action_feed", _float("millimetres", millimetres))

    def action_feed_line(self, lines: int) -> "PrinterBuilder":
        """Feeds the paper by lines."""
        return self._do("action_feed_line", _int("lines", lines))

    def action_cut(self, cut_type: Union[CutType, int] = CutType.PARTIAL) -> "PrinterBuilder":
        """Cuts the paper (CutType)."""
        return self._do("action_cut", _int("cut_type", cut_type))

    def action_print_barcode(self, content: str, symbology: Union[BarcodeSymbology, int], height: float = 10.0,
                             print_hri: bool = True) -> "PrinterBuilder":
        """A barcode (BarcodeSymbology), height in millimetres, with its text below when print_hri."""
        return self._do("action_print_barcode", _text("content", content), _int("symbology", symbology),
                        _float("height", height), _flag(print_hri))

    def action_print_qr_code(self, content: str, level: Union[QRCodeLevel, int] = QRCodeLevel.M,
                             cell_size: int = 4) -> "PrinterBuilder":
        """A QR code of the error correction level (QRCodeLevel), cell_size dots a cell."""
        return self._do("action_print_qr_code", _text("content", content), _int("level", level),
                        _int("cell_size", cell_size))

    def action_print_image(self, image: ImageSource, width: Optional[int] = None, height: Optional[int] = None,
                           print_width: Optional[int] = None, diffusion: bool = False,
                           threshold: int = 127) -> "PrinterBuilder":
        """Prints a picture print_width dots wide (by default its own width in pixels); dark pixels below
        threshold (0 to 255) print, or error diffusion when diffusion is true. print_width is 1 to 65528, and
        the picture scaled to it must be at least one dot tall and, its width rounded up to a multiple of 8,
        at most 256 MiB as 4-byte pixels: any other raises ArgumentError naming print_width and adds nothing.
        image is one of:
        - a path (str or os.PathLike) of a PNG or JPEG file, decoded by the library;
        - the encoded bytes of a PNG or JPEG file;
        - an image object with Pillow's mode, size and tobytes() (modes 1, L, LA, RGB, RGBA; others through
          its convert()), transparent parts on white;
        - 8-bit grey pixels, row by row (0 black), with width and height given."""
        diffusion_flag = _flag(diffusion)
        threshold = _int("threshold", threshold)
        if isinstance(image, (str, _os.PathLike)):
            return self._do("action_print_image_file", _os.fsencode(image),
                            _int("print_width", 0 if print_width is None else print_width), diffusion_flag,
                            threshold)
        if all(hasattr(image, name) for name in ("mode", "size", "tobytes")):
            grey, width, height = _grey_of(image)
        elif width is None and height is None:
            data = _bytes("image", image)
            return self._do("action_print_image_data", data, len(data),
                            _int("print_width", 0 if print_width is None else print_width), diffusion_flag,
                            threshold)
        else:
            if width is None or height is None:
                raise TypeError("grey pixels need both width and height")
            grey = _bytes("image", image)
            width, height = _int("width", width), _int("height", height)
            if width < 1 or height < 1 or len(grey) < width * height:
                raise ArgumentError(ErrorKind.ARGUMENT, "Invalid argument: the image needs width x height grey "
                                                        "bytes.")
        print_width = width if print_width is None else _int("print_width", print_width)
        return self._do("action_print_image", grey, width, height, print_width, diffusion_flag, threshold)


def _grey_of(image: Any) -> Tuple[bytes, int, int]:
    """8-bit grey pixels of an image object with Pillow's interface, transparency composed on white."""
    mode = image.mode
    try:
        width, height = (int(v) for v in image.size)
    except (TypeError, ValueError):
        raise TypeError("image.size must be (width, height)") from None
    if mode not in ("1", "L", "LA", "RGB", "RGBA"):
        if not hasattr(image, "convert"):
            raise TypeError("image mode %r is not supported; convert the image to RGBA first" % (mode,))
        return _grey_of(image.convert("RGBA"))
    data = bytes(image.tobytes())
    if mode == "1":
        stride = (width + 7) // 8
        if len(data) < stride * height:
            raise ArgumentError(ErrorKind.ARGUMENT, "Invalid argument: the image's bytes do not cover its size.")
        grey = bytearray(width * height)
        for y in range(height):
            row = data[y * stride:(y + 1) * stride]
            for x in range(width):
                grey[y * width + x] = 255 if row[x >> 3] & (0x80 >> (x & 7)) else 0
        return bytes(grey), width, height
    channels = {"L": 1, "LA": 2, "RGB": 3, "RGBA": 4}[mode]
    if len(data) < width * height * channels:
        raise ArgumentError(ErrorKind.ARGUMENT, "Invalid argument: the image's bytes do not cover its size.")
    data = data[:width * height * channels]
    if mode == "L":
        return data, width, height
    if mode in ("RGB", "RGBA"):
        luma = bytes((299 * r + 587 * g + 114 * b + 500) // 1000
                     for r, g, b in zip(data[0::channels], data[1::channels], data[2::channels]))
    else:
        luma = data[0::2]
    if mode in ("LA", "RGBA"):
        alpha = data[channels - 1::channels]
        luma = bytes((v * a + 255 * (255 - a) + 127) // 255 for v, a in zip(luma, alpha))
    return luma, width, height


class DocumentBuilder(_Handle):
    """A command document: printer builders, drawer openings and raw bytes, in order; get_commands() gives
    the text Printer.print_command takes."""
    _release = "document_builder_release"

    def __init__(self) -> None:
        super().__init__(_get(_l().document_builder_create))

    def add_printer(self, builder: PrinterBuilder) -> "DocumentBuilder":
        """Adds a printer builder's steps (the document keeps them)."""
        if not isinstance(builder, PrinterBuilder):
            raise TypeError("builder must be a PrinterBuilder, not %s" % type(builder).__name__)
        _call(_l().document_builder_add_printer, self.handle, builder.handle)
        return self

    def add_drawer_open(self, channel: Union[Drawer, int] = Drawer.DRAWER_1, on_time: int = 200) -> "DocumentBuilder":
        """Opens a cash drawer (Drawer) with a pulse of on_time milliseconds."""
        _call(_l().document_builder_add_drawer_open, self.handle, _int("channel", channel), _int("on_time", on_time))
        return self

    def add_raw(self, data: bytes) -> "DocumentBuilder":
        """Adds bytes sent as they are."""
        data = _bytes("data", data)
        _call(_l().document_builder_add_raw, self.handle, data, len(data))
        return self

    def get_commands(self) -> str:
        """The command document as text."""
        return _owned_text(_get(_l().document_builder_get_commands, self.handle)) or ""


# ---- Printer ----

# The printer's own time budget (Printer.set_timeout) of each operation that has one: a timeout= not
# shorter than it waits for the library's report, which comes by the end of that budget, so a blocking call
# ends with the library's outcome rather than a WaitTimeoutError racing it (and the next call on the printer
# does not queue behind an operation that goes on).
_OWN_BUDGETS = {
    "printer_open": Timeout.OPEN, "printer_print_command": Timeout.PRINT, "printer_print_raw": Timeout.PRINT,
    "printer_spool_print": Timeout.PRINT, "printer_read_status": Timeout.GET_STATUS,
    "printer_read_spool_job_status": Timeout.GET_STATUS, "printer_read_spool_job_status_list": Timeout.GET_STATUS,
    "printer_write_configuration": Timeout.CONFIGURATION, "printer_read_configuration": Timeout.CONFIGURATION,
    "printer_read_default_configuration": Timeout.CONFIGURATION,
}

# How long past its own budget a blocking call waits for the library's report of the operation's end.
_REPORT_MARGIN = 5.0

_PRINTER_EVENTS = {
    "printer": (_capi.PrinterDelegate, "printer_set_printer_delegate"),
    "drawer": (_capi.DrawerDelegate, "printer_set_drawer_delegate"),
    "input_device": (_capi.InputDeviceDelegate, "printer_set_input_device_delegate"),
    "display": (_capi.DisplayDelegate, "printer_set_display_delegate"),
}


def _converter(shape: Any) -> Callable[..., Tuple[Any, ...]]:
    """Turns the C arguments of one delegate event (after the context and the handle) into Python values."""
    if shape is _capi.PrinterErrorEvent:
        return lambda c, h, e: (Prelix10Error._from(e) if e else None,)
    if shape is _capi.DrawerSwitchEvent:
        return lambda c, h, v: (v,)
    if shape is _capi.DrawerDetailEvent:
        return lambda c, h, t: (t.decode("utf-8", "replace") if t else None,)
    if shape is _capi.InputReceiveEvent:
        return lambda c, h, d, n: (_ctypes.string_at(d, n) if d else b"",)
    if shape is _capi.FirmwareProgressEvent:
        return lambda c, h, step: (FirmwareUpdateStep(step) if step in (0, 1) else step,)
    return lambda c, h: ()


def _set_table(owner: Any, tables: Dict[str, Any], key: str, table_type: Any, setter: Any,
               events: Dict[str, Optional[Callable[..., Any]]], kind: str = "events") -> None:
    """Sets one delegate table of owner from callables named after its events, held weakly; none clears it."""
    names = {name: shape for name, shape in table_type._fields_
             if name not in ("size", "context", "release_context")}
    unknown = set(events) - set(names)
    if unknown:
        raise TypeError("unknown %s events: %s (the %s events are %s)"
                        % (key, ", ".join(sorted(unknown)), key, ", ".join(names)))
    for name, function in events.items():
        _callable(name, function)
    thunks = {name: names[name](_weak_event(owner, function, _converter(names[name]), kind))
              for name, function in events.items() if function is not None}
    # The old table's thunks go when the library releases it, once its last call has returned.
    if thunks:
        tables[key] = _set_c_table(setter, owner.handle, table_type, thunks)
    else:
        _call(setter, owner.handle, None)
        tables.pop(key, None)


class Printer(_Handle):
    """A printer. Blocking calls return the result or raise a Prelix10Error subclass, bounded by timeout=
    seconds when given (a timeout= not shorter than the operation's own time budget, get_timeout, waits for
    the library's outcome instead: it comes by the end of that budget); with callback=fn they return at
    once and fn(value, error) runs on the library's thread, one completion of a printer at a time. From
    inside such a callback, a blocking call on the same printer raises InvalidOperationError (it would wait
    for ever): start it with a callback instead.
    Dropping the last reference releases the printer, which then closes."""
    _release = "printer_release"

    def __init__(self, interface_type: Union[Interface, int] = Interface.LAN, identifier: str = "",
                 auto_switch_interface: bool = False, _handle: Optional[int] = None):
        super().__init__(_handle or _get(_l().printer_create, _int("interface_type", interface_type),
                                          _text("identifier", identifier), _flag(auto_switch_interface)))
        self._tables: Dict[str, Any] = {}
        _live.add(self)

    def __exit__(self, *exc: Any) -> None:
        try:
            if self._handle and self.is_opened:
                self.close()
        finally:
            self.release()

    def _released(self) -> None:
        self._tables = {}

    def _quiet_down(self) -> None:
        for kind, (_table_type, setter) in _PRINTER_EVENTS.items():
            if kind in self._tables and self._handle:
                _call(getattr(_l(), setter), self._handle, None)

    @property
    def identifier(self) -> Optional[str]:
        """The address or identifier the printer is reached by."""
        return _owned_text(_get(_l().printer_get_identifier, self.handle))

    @property
    def model_name(self) -> Optional[str]:
        """The model's name, "unknown" before it was identified."""
        return _owned_text(_get(_l().printer_get_model_name, self.handle))

    @property
    def interface_type(self) -> Interface:
        """The interface (Interface) the printer is connected by."""
        value = _int_out(_l().printer_get_interface_type, self.handle)
        return Interface(value) if value in Interface._value2member_map_ else value

    @property
    def is_opened(self) -> bool:
        """True from a successful open until a close, or until the library found the printer's connection
        ended: the operation (or the delegate's monitor) that finds it so closes the printer. False means
        open it again before printing again."""
        return bool(_int_out(_l().printer_is_opened, self.handle))

    @property
    def information_json(self) -> Optional[str]:
        """What the last open learnt of the printer, as JSON."""
        return _text_out(_l().printer_get_information_json, self.handle)

    def get_timeout(self, which: Union[Timeout, int]) -> int:
        """One of the time budgets (Timeout), in milliseconds."""
        return _int_out(_l().printer_get_timeout, self.handle, _int("which", which))

    def set_timeout(self, which: Union[Timeout, int], milliseconds: int) -> None:
        """Sets one of the time budgets (Timeout), in milliseconds."""
        _call(_l().printer_set_timeout, self.handle, _int("which", which), _int("milliseconds", milliseconds))

    def set_template(self, template: Union[str, "DocumentBuilder", None]) -> None:
        """Sets the template document the printer expands its prints with (a command document text or a
        DocumentBuilder whose text is taken now), or None for none. While one is set, print() and
        spool_print() take field data: a dict or list (sent as JSON) or its JSON text, whose
        values fill the template's specifiers ${key}, ${key%.2f} and, in a part made by
        PrinterBuilder(PrinterParameter(TemplateExtensionParameter(enable_array_field_data=True))), the array
        form ${items.name}; a complete command document given instead is printed as it stands. The
        specifiers are described in the README's section "Templates". A print whose specifiers or field
        data do not expand raises ArgumentError; one whose template is no command document raises
        Prelix10Error of the unknown kind; neither sends anything."""
        if isinstance(template, DocumentBuilder):
            template = template.get_commands()
        _call(_l().printer_set_template, self.handle, _text("template", template, True))

    def get_template(self) -> Optional[str]:
        """The template document set by set_template, or None."""
        return _text_out(_l().printer_get_template, self.handle)

    def _run(self, shape: str, name: str, *args: Any, callback: Optional[Callback], timeout: Optional[float],
             closing: bool = False) -> Any:
        try:
            timeout = self._wait_limit(name, timeout)
            return _run(shape, getattr(_l(), name), self.handle, *args, callback=callback, timeout=timeout,
                        queue=self._queue, closing=closing)
        except WaitTimeoutError as given_up:
            # A print whose wait was given up goes on in the library: its job may be on paper.
            if name in _PRINT_CALLS:
                given_up.job_fate = JobFate.MAY_BE_ON_PAPER
            raise
        except Prelix10Error as refused:
            # The library's print errors tell their fate; one refused here, before the call (its timeout, a
            # wait inside its own callback), sent nothing.
            if name in _PRINT_CALLS and refused.job_fate == JobFate.NONE:
                refused.job_fate = JobFate.NOT_SENT
            raise

    def _wait_limit(self, name: str, timeout: Optional[float]) -> Optional[float]:
        """How long a blocking call waits: timeout=, or, when that is not shorter than the operation's own
        time budget, until the library reports the operation's end (bounded a little past that budget)."""
        timeout = _timeout_arg(timeout)
        budget = _OWN_BUDGETS.get(name)
        if timeout is None or budget is None:
            return timeout
        own = self.get_timeout(budget) / 1000.0
        return max(timeout, own + _REPORT_MARGIN) if timeout >= own else timeout

    def open(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Opens the connection and identifies the model."""
        return self._run("done", "printer_open", callback=callback, timeout=timeout)

    def close(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Closes the connection; never fails."""
        return self._run("void", "printer_close", callback=callback, timeout=timeout, closing=True)

    def print(self, document: Union[PrinterBuilder, DocumentBuilder, str, Dict[str, Any], List[Any]],
              callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Prints a PrinterBuilder (the document is made here), a DocumentBuilder or a command document text,
        and waits until the printer reports it printed. With a template set (set_template), it prints the
        template filled with field data: a dict or list (sent as JSON) or its JSON text. A failure raises a
        Prelix10Error whose job_fate says what became of the job: JobFate.NOT_SENT, nothing was sent (safe to
        print again: when is_opened is False, as the library closes a printer whose connection it found
        ended, open it again, then print again), or JobFate.MAY_BE_ON_PAPER (may_be_on_paper is True: ask
        before printing it again; a WaitTimeoutError of timeout= is one too). README: "When a print fails: is
        the receipt on paper?"."""
        if isinstance(document, (dict, list)):
            commands = _json.dumps(document, ensure_ascii=False)
        elif isinstance(document, PrinterBuilder):
            with DocumentBuilder() as made:
                commands = made.add_printer(document).get_commands()
        elif isinstance(document, DocumentBuilder):
            commands = document.get_commands()
        elif isinstance(document, str):
            commands = document
        else:
            raise TypeError("document must be a PrinterBuilder, a DocumentBuilder, a str, or a dict or list of "
                            "field data, not %s" % type(document).__name__)
        return self.print_command(commands, callback=callback, timeout=timeout)

    def print_command(self, commands: str, callback: Optional[Callback] = None,
                      timeout: Optional[float] = None) -> None:
        """Prints a command document (DocumentBuilder.get_commands)."""
        return self._run("done", "printer_print_command", _text("commands", commands), callback=callback,
                         timeout=timeout)

    def print_raw(self, data: bytes, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> None:
        """Prints bytes as they are, in a print job."""
        data = _bytes("data", data)
        return self._run("done", "printer_print_raw", data, len(data), callback=callback, timeout=timeout)

    def write(self, data: bytes, timeout_ms: int = 10000, callback: Optional[Callback] = None,
              timeout: Optional[float] = None) -> None:
        """Writes bytes to the printer within timeout_ms milliseconds."""
        data = _bytes("data", data)
        return self._run("done", "printer_write", data, len(data), _int("timeout_ms", timeout_ms),
                         callback=callback, timeout=timeout)

    def read(self, size: int, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> bytes:
        """Reads what the printer has sent, at most size bytes."""
        return self._run("bytes", "printer_read", _int("size", size), callback=callback, timeout=timeout)

    def get_status(self, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> StatusFlags:
        """Asks the printer for its status."""
        return self._run("status", "printer_read_status", callback=callback, timeout=timeout)

    def spool_print(self, commands: Union[str, Dict[str, Any], List[Any]], retry: bool = False,
                    job_timeout: int = 60, note: Optional[str] = None, callback: Optional[Callback] = None,
                    timeout: Optional[float] = None) -> int:
        """Spools a command document; returns the job id. job_timeout is the job's own budget in seconds (the
        third positional argument, as before); timeout bounds the wait like every blocking call's. With a
        template set (set_template), commands is field data: a dict or list (sent as JSON) or its JSON text."""
        if isinstance(commands, (dict, list)):
            commands = _json.dumps(commands, ensure_ascii=False)
        try:
            job_timeout = _int64("job_timeout", job_timeout)
        except Prelix10Error as refused:
            refused.job_fate = JobFate.NOT_SENT
            raise
        settings = _capi.sized(_capi.SpoolJobSettings, is_retry_enabled=_flag(retry), timeout=job_timeout,
                               note=_text("note", note, True))
        return self._run("int", "printer_spool_print", _text("commands", commands), _ctypes.byref(settings),
                         callback=callback, timeout=timeout)

    def get_spool_job_status(self, job_id: int, callback: Optional[Callback] = None,
                             timeout: Optional[float] = None) -> SpoolJob:
        """The state of one spooled job."""
        return self._run("job", "printer_read_spool_job_status", _int64("job_id", job_id), callback=callback,
                         timeout=timeout)

    def get_spool_job_status_list(self, size: int = 10, callback: Optional[Callback] = None,
                                  timeout: Optional[float] = None) -> List[SpoolJob]:
        """The states of the last size spooled jobs."""
        return self._run("jobs", "printer_read_spool_job_status_list", _int64("size", size), callback=callback,
                         timeout=timeout)

    def set_configuration(self, configuration_json: str, callback: Optional[Callback] = None,
                          timeout: Optional[float] = None) -> int:
        """Writes a configuration document; returns what the printer reported."""
        return self._run("int", "printer_write_configuration", _text("configuration_json", configuration_json),
                         callback=callback, timeout=timeout)

    def get_configuration(self, password: Optional[str] = None, callback: Optional[Callback] = None,
                          timeout: Optional[float] = None) -> str:
        """Reads the printer's configuration document."""
        return self._run("string", "printer_read_configuration", _text("password", password, True),
                         callback=callback, timeout=timeout)

    def get_default_configuration(self, callback: Optional[Callback] = None,
                                  timeout: Optional[float] = None) -> str:
        """Reads the printer's default configuration document."""
        return self._run("string", "printer_read_default_configuration", callback=callback, timeout=timeout)

    def set_delegate(self, kind: str = "printer", **events: Optional[Callable[..., Any]]) -> None:
        """Sets one delegate table ("printer", "drawer", "input_device" or "display") from callables named
        after its events, each called with this Printer first; no events clears the table. The table holds
        the printer weakly: it does not keep a dropped printer alive. An event name the table does not have
        raises TypeError. The events of each table:

        - "printer": communication_error_did_occur(printer, error), printer_is_ready(printer),
          printer_did_have_error(printer), printer_is_paper_ready(printer),
          printer_is_paper_near_empty(printer), printer_is_paper_empty(printer),
          printer_is_cover_open(printer), printer_is_cover_close(printer)
        - "drawer": communication_error_did_occur(printer, error), did_switch(printer, open_close_signal),
          did_switch_status_details(printer, details), details a str or None
        - "input_device": communication_error_did_occur(printer, error), did_connect(printer),
          did_disconnect(printer), did_receive(printer, data), data bytes
        - "display": communication_error_did_occur(printer, error), did_connect(printer),
          did_disconnect(printer)

        error is a Prelix10Error or None."""
        if kind not in _PRINTER_EVENTS:
            raise ValueError("kind must be one of %s" % ", ".join(_PRINTER_EVENTS))
        table_type, setter = _PRINTER_EVENTS[kind]
        _set_table(self, self._tables, kind, table_type, getattr(_l(), setter), events)

    def setting(self) -> Optional["PrinterSetting"]:
        """The PrinterSetting the last open made, or None before the first open."""
        out = _ctypes.c_void_p()
        _call(_l().printer_get_setting, self.handle, _ctypes.byref(out))
        return PrinterSetting(out.value, self._queue) if out.value else None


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


# ---- Setting devices and wireless LAN setup ----


class SettingDevice(_Handle):
    """A printer or interface module opened for setting over its Bluetooth LE setting service. Made from an
    interface type and address, found by SettingDeviceDiscovery, or given by WLanSetting.setting_device."""
    _release = "setting_device_release"

    def __init__(self, interface_type: Union[Interface, int] = Interface.BLUETOOTH_LE, identifier: str = "",
                 auto_switch_interface: bool = False, _handle: Optional[int] = None, _queue: Any = None):
        super().__init__(_handle or _get(_l().setting_device_create, _int("interface_type", interface_type),
                                          _text("identifier", identifier), _flag(auto_switch_interface)))
        if _queue is not None:
            self._queue = _queue

    @property
    def is_opened(self) -> bool:
        """True between a successful open and the next close."""
        return bool(_int_out(_l().setting_device_is_opened, self.handle))

    @property
    def ble_rssi(self) -> int:
        """The RSSI of the advertisement discovery saw (-127 without one)."""
        return _int_out(_l().setting_device_get_ble_rssi, self.handle)

    @property
    def open_timeout(self) -> int:
        """The open's time budget in milliseconds."""
        return _int_out(_l().setting_device_get_open_timeout, self.handle)

    @open_timeout.setter
    def open_timeout(self, milliseconds: int) -> None:
        _call(_l().setting_device_set_open_timeout, self.handle, _int("milliseconds", milliseconds))

    @property
    def communication_timeout(self) -> int:
        """The time budget of each exchange, in milliseconds."""
        return _int_out(_l().setting_device_get_communication_timeout, self.handle)

    @communication_timeout.setter
    def communication_timeout(self, milliseconds: int) -> None:
        _call(_l().setting_device_set_communication_timeout, self.handle, _int("milliseconds", milliseconds))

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

    def write(self, data: bytes, timeout_ms: int = 10000, callback: Optional[Callback] = None,
              timeout: Optional[float] = None) -> None:
        """Writes bytes within timeout_ms milliseconds."""
        data = _bytes("data", data)
        return self._run("done", "setting_device_write", data, len(data), _int("timeout_ms", timeout_ms),
                         callback=callback, timeout=timeout)

    def read(self, size: int, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> bytes:
        """Reads what the device has sent, at most size bytes."""
        return self._run("bytes", "setting_device_read", _int("size", size), callback=callback, timeout=timeout)

    def __exit__(self, *exc: Any) -> None:
        try:
            if self._handle and self.is_opened:
                self.close()
        finally:
            self.release()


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
        """True while the device is open."""
        return self.setting_device.is_opened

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


# ---- Discovery ----


class _DiscoveryBase(_Handle):
    """What the two discoveries share: events held weakly, a timed run, and a wait for its end."""
    _names: Dict[str, str] = {}

    def __init__(self, handle: int, on_found: Optional[Callable[..., Any]],
                 on_finished: Optional[Callable[..., Any]]):
        super().__init__(handle)
        self._finished = _threading.Event()
        self._finished.set()
        self._on_found, self._on_finished = _callable("on_found", on_found), _callable("on_finished", on_finished)
        self._on_failed: Optional[Callable[..., Any]] = None
        self._failure: Optional[Prelix10Error] = None
        # The thunks reach the discovery only weakly: a dropped discovery is freed, and so stops.
        ref, wrap, drop = _weakref.ref(self), self._wrap, self._drop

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
            failure = Prelix10Error._from(error) if error else _error(0, "Unknown Error.")
            owner._failure = failure
            if owner._on_failed is not None:
                _event(owner._on_failed, owner, failure, queue=owner._queue, kind="queue")
            owner._finished.set()

        table_type, found_name, finished_name = self._table_shape()
        self._thunks = (_capi.FoundPrinterEvent(found), _capi.DiscoveryEvent(finished))
        events = {found_name: self._thunks[0], finished_name: self._thunks[1]}
        if table_type is _capi.DiscoveryDelegate:
            # A run that cannot go on ends with its error, not with an ordinary end.
            self._thunks += (_capi.PrinterErrorEvent(failed),)
            events["did_fail_discovery"] = self._thunks[2]
        self._table = _set_c_table(self._setter(), self.handle, table_type, events)
        _live.add(self)

    def _released(self) -> None:
        self._table = self._thunks = None
        self._finished.set()

    def _quiet_down(self) -> None:
        if self._handle:
            _call(self._setter(), self._handle, None)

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

    @staticmethod
    def _table_shape() -> Tuple[Any, str, str]:
        return _capi.DiscoveryDelegate, "did_find_printer", "did_finish_discovery"

    @staticmethod
    def _setter() -> Any:
        return _l().discovery_set_delegate

    @staticmethod
    def _wrap(handle: int) -> Printer:
        return Printer(_handle=handle)

    @staticmethod
    def _drop(handle: int) -> None:
        _l().printer_release(handle)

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

    @staticmethod
    def _table_shape() -> Tuple[Any, str, str]:
        return _capi.SettingDeviceDiscoveryDelegate, "manager_did_find", "manager_did_finish_discovery"

    @staticmethod
    def _setter() -> Any:
        return _l().setting_device_discovery_manager_set_delegate

    @staticmethod
    def _wrap(handle: int) -> SettingDevice:
        return SettingDevice(_handle=handle)

    @staticmethod
    def _drop(handle: int) -> None:
        _l().setting_device_release(handle)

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


def _int_array(name: str, values: Iterable[Any]) -> Any:
    if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
        raise TypeError("%s must be a sequence of Interface values, not %s" % (name, type(values).__name__))
    numbers = [_int(name, value) for value in values]
    return (_ctypes.c_int * len(numbers))(*numbers)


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


def lan_use_loopback(data_port: int = 0, status_port: int = 0, discovery_port: int = 0) -> None:
    """Keeps the LAN layer of this process on loopback with the given ports (0 keeps a default); discovery
    asks each address from 127.0.0.1 to 127.0.0.254, so printers on addresses of their own there are found."""
    _call(_l().lan_use_loopback, _int("data_port", data_port, 0, 65535), _int("status_port", status_port, 0, 65535),
          _int("discovery_port", discovery_port, 0, 65535))


def _optional(name: str) -> Any:
    function = getattr(_l(), name, None)
    if function is None:
        raise InvalidOperationError(ErrorKind.INVALID_OPERATION, "This library has no prelix10_%s." % name)
    return function


def firmware_cloud_set_service_url(url: Optional[str]) -> None:
    """The firmware cloud service for the version checks and updates that start afterwards (process-wide)."""
    _call(_optional("firmware_cloud_set_service_url"), _text("url", url, True))


def firmware_cloud_get_service_url() -> Optional[str]:
    """The firmware cloud service's address, or None."""
    return _owned_text(_get(_optional("firmware_cloud_get_service_url")))


def firmware_cloud_set_ca_file(path: Optional[str]) -> None:
    """The CA certificates (PEM file) the firmware cloud service is checked against."""
    _call(_optional("firmware_cloud_set_ca_file"), None if path is None else _os.fsencode(path))


# ---- The library as a whole: version number, names of values, the log, the LAN's networks ----


def version_number() -> int:
    """The loaded library's version as one number, (major << 16) | (minor << 8) | patch."""
    return _l().version_number()


def _name(function: Any, value: Any, name: str) -> Optional[str]:
    text = function(_int(name, value))
    return None if text is None else text.decode()


def error_kind_name(code: int) -> Optional[str]:
    """The kind an error code stands for, e.g. "argument"; None for a number that is no kind."""
    return _name(_l().error_kind_name, code, "code")


def error_detail_name(detail: int) -> Optional[str]:
    """The name of a detail code, e.g. "bluetoothLeDeviceIsNotPaired" for 2003; None for an unknown code."""
    return _name(_l().error_detail_name, detail, "detail")


def model_name(model: int) -> Optional[str]:
    """A printer model's name, e.g. "harlo599KZ"; None for a number that is no model."""
    return _name(_l().model_name, model, "model")


def emulation_name(emulation: int) -> Optional[str]:
    """An emulation's name, e.g. "escPos"; None for a number that is no emulation."""
    return _name(_l().emulation_name, emulation, "emulation")


def set_log_level(level: Union[LogLevel, int]) -> None:
    """Switches the library's log (process-wide): LogLevel.OFF or LogLevel.ALL."""
    _call(_l().log_set_level, _int("level", level))


def get_log_level() -> LogLevel:
    """The library's log level."""
    value = _int_out(_l().log_get_level)
    return LogLevel(value) if value in LogLevel._value2member_map_ else value


def set_log_directory(path: Union[str, "_os.PathLike[str]", None]) -> None:
    """Where the log files go from now on; the directory is made when missing."""
    _call(_l().log_set_directory, None if path is None else _os.fsencode(path))


def get_log_directory() -> Optional[str]:
    """The log directory, or None when the log has none."""
    return _text_out(_l().log_get_directory)


def lan_use_system_networks() -> None:
    """Undoes lan_use_loopback: the system's networks, broadcast discovery and the default ports again."""
    _call(_l().lan_use_system_networks)


# The package's interface: every public name but the typing names its annotations read (they stay in the
# module, where typing.get_type_hints looks them up, but out of __all__ and dir()). The modules it uses are
# imported under private names.
_TYPING_NAMES = {"annotations", "Any", "Callable", "Dict", "Iterable", "List", "Optional", "Sequence", "Tuple",
                 "Union"}
__all__ = sorted(name for name, value in list(globals().items())
                 if not name.startswith("_") and name not in _TYPING_NAMES and not isinstance(value, type(_sys)))


def __dir__() -> List[str]:
    """The interface (__all__) and the module's own dunder attributes."""
    return sorted(set(__all__) | {name for name in globals() if name.startswith("__") and name.endswith("__")})
