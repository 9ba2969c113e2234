"""The C library's loading: the one loaded library of the process, loaded on first use, and the error that
says how to point the package at it when none loads. Below every other module of the package but _capi."""
from __future__ import annotations

import os as _os
import threading as _threading
from typing import Any, Optional, Union

from . import _capi

__all__ = ["load", "LibraryNotFoundError"]


class LibraryNotFoundError(ImportError):
    """The C library could not be loaded; the message says how to point the package at it."""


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
