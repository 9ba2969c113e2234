"""The C library: its loading, the calls into it and the conversion of what they give back, and the calls
about the library as a whole (its version, the names of its values, its log)."""
from __future__ import annotations

import ctypes as _ctypes
import os as _os
import threading as _threading
from typing import Any, Dict, Optional, Union

from . import _capi
from ._arguments import _int
from ._enums import ErrorKind, LogLevel, SpoolJobState
from ._errors import InvalidOperationError, LibraryNotFoundError, Prelix10Error
from ._values import SpoolJob, StatusFlags

__all__ = ["load", "version", "version_number", "error_kind_name", "error_detail_name", "model_name",
           "emulation_name", "set_log_level", "get_log_level", "set_log_directory", "get_log_directory"]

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


def _after_fork_in_child() -> None:
    """In a child of fork(): the loading lock, which another thread of the parent may have held at the fork,
    is made anew."""
    global _lib_lock
    _lib_lock = _threading.Lock()


_os.register_at_fork(after_in_child=_after_fork_in_child)


def _l() -> Any:
    return _lib if _lib is not None else load()


def version() -> str:
    """The loaded library's version text, e.g. "0.1.0"."""
    return _l().version().decode()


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


def _optional(name: str) -> Any:
    function = getattr(_l(), name, None)
    if function is None:
        raise InvalidOperationError(ErrorKind.INVALID_OPERATION, "This library has no prelix10_%s." % name)
    return function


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
