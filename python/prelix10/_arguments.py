"""Arguments: wrong types are refused here, naming the parameter, before ctypes sees them."""
from __future__ import annotations

import ctypes as _ctypes
import operator as _operator
from typing import Any, Iterable, Optional

from ._enums import ErrorKind
from ._errors import ArgumentError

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


def _int_array(name: str, values: Iterable[Any]) -> Any:
    if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
        raise TypeError("%s must be a sequence of Interface values, not %s" % (name, type(values).__name__))
    numbers = [_int(name, value) for value in values]
    return (_ctypes.c_int * len(numbers))(*numbers)
