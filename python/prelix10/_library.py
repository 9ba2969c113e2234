"""The C library: the calls into it and the conversion of what they give back (its error records among
them), and the calls about the library as a whole (its version, the names of its values, its log). Its loading
is _loading's."""
from __future__ import annotations

import ctypes as _ctypes
import os as _os
from typing import Any, Dict, Optional, Union

from . import _capi
from ._arguments import _int
from ._enums import ErrorKind, LogLevel, SpoolJobState
from ._errors import InvalidOperationError, Prelix10Error, _error
from ._loading import _l
from ._values import SpoolJob, StatusFlags

__all__ = ["version", "version_number", "error_kind_name", "error_detail_name", "model_name",
           "emulation_name", "set_log_level", "get_log_level", "set_log_directory", "get_log_directory"]


def version() -> str:
    """The loaded library's version text, e.g. "0.1.0"."""
    return _l().version().decode()


def _call(function: Any, *args: Any) -> Any:
    """Calls a function that reports failure through its last argument; raises Prelix10Error on failure."""
    error = _capi.ErrorP()
    result = function(*args, _ctypes.byref(error))
    if error:
        failure = _error_from(error)
        _l().error_release(error)
        raise failure
    return result


def _error_from(pointer: Any) -> Prelix10Error:
    """The error a C error record tells, as the subclass of its kind."""
    e = pointer.contents

    def text(b: Optional[bytes]) -> str:
        return b.decode("utf-8", "replace") if b else ""
    # The status is borrowed from the record: copied out now, while the record lives (the job's fate with it).
    return _error(e.code, text(e.message), e.detail_code, text(e.domain), _status_value(e.status), e.job_fate)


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
