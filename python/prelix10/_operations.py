"""Operations and callbacks: the pending calls and their waits, the trampolines the library reports through,
the user callables it runs (counted, guarded, refused a wait on their own queue), the handles and delegate
tables, and the exit and fork hooks that keep the library from reaching an interpreter that is gone."""
from __future__ import annotations

import atexit as _atexit
import ctypes as _ctypes
import itertools as _itertools
import os as _os
import sys as _sys
import threading as _threading
import time as _time
import traceback as _traceback
import weakref as _weakref
from typing import Any, Callable, Dict, Optional, Tuple

from . import _capi, _loading
from ._arguments import _bytes, _callable, _int, _timeout_arg
from ._enums import ErrorKind, FirmwareUpdateStep
from ._errors import ArgumentError, InvalidOperationError, Prelix10Error, WaitTimeoutError
from ._library import _call, _error_from, _fields, _job, _l, _status_value

__all__ = ["report_callback_error", "Callback", "set_exit_wait"]

# How long one slice of a wait lasts: a pending Ctrl-C is seen between slices.
_WAIT_SLICE = 0.05


def report_callback_error() -> None:
    """Reports an exception a callback raised; the library goes on. Replace it to collect them."""
    _traceback.print_exc(file=_sys.stderr)


def _guarded(function: Callable[..., Any], *args: Any) -> None:
    try:
        function(*args)
    except BaseException:  # noqa: B036 - nothing may unwind into the library's thread
        try:
            # Looked up on the package, where an application replaces it.
            _sys.modules[__package__].report_callback_error()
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
        pending.error = _error_from(error_pointer) if error_pointer else None
        pending.value = value() if callable(value) else value
        if pending.callback is not None:
            _event(pending.callback, pending.value, pending.error, queue=pending.queue, kind="queue")
    finally:
        pending.done.set()
        with _running_lock:
            if not _running[0] and not _pending:
                _quiet.notify_all()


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
    lib = _loading._lib
    if lib is None:
        return
    # No completion or event of the library calls out from here on: an operation that ends later (the
    # library's own exit ends those still pending) would otherwise reach a trampoline of an interpreter
    # that is gone.
    try:
        lib.callbacks_cut_off()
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
    global _running_lock, _quiet, _pending_lock
    _pending_lock = _threading.Lock()
    _pending.clear()
    _running_lock = _threading.Lock()
    _quiet = _threading.Condition(_running_lock)
    _running[0] = len(getattr(_in_callback, "stack", None) or ())


_os.register_at_fork(after_in_child=_after_fork_in_child)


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


class _Connection(_Handle):
    """A handle the application opens and closes (is_opened, close), and that writes and reads raw bytes
    through its C functions <_channel>_write and <_channel>_read, as its own _run calls them."""
    _channel = ""

    def __exit__(self, *exc: Any) -> None:
        try:
            if self._handle and self.is_opened:
                self.close()
        finally:
            self.release()

    def write(self, data: bytes, timeout_ms: int = 10000, callback: Optional[Callback] = None,
              timeout: Optional[float] = None) -> None:
        """Writes bytes to the printer or device within timeout_ms milliseconds."""
        data = _bytes("data", data)
        return self._run("done", self._channel + "_write", data, len(data), _int("timeout_ms", timeout_ms),
                         callback=callback, timeout=timeout)

    def read(self, size: int, callback: Optional[Callback] = None, timeout: Optional[float] = None) -> bytes:
        """Reads what the printer or device has sent, at most size bytes."""
        return self._run("bytes", self._channel + "_read", _int("size", size), callback=callback, timeout=timeout)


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


def _converter(shape: Any) -> Callable[..., Tuple[Any, ...]]:
    """Turns the C arguments of one delegate event (after the context and the handle) into Python values."""
    if shape is _capi.PrinterErrorEvent:
        return lambda c, h, e: (_error_from(e) if e else None,)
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
