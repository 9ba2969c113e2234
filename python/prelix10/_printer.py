"""The printer: open, print, status, spooler, configuration and its delegate events."""
from __future__ import annotations

import ctypes as _ctypes
import json as _json
from typing import Any, Callable, Dict, List, Optional, Union

from . import _capi
from ._arguments import _bytes, _flag, _int, _int64, _text, _timeout_arg
from ._builders import DocumentBuilder, PrinterBuilder
from ._enums import Interface, JobFate, Timeout
from ._errors import Prelix10Error, WaitTimeoutError
from ._library import _call, _get, _int_out, _l, _owned_text, _text_out
from ._operations import Callback, _Connection, _live, _run, _set_table
from ._settings import PrinterSetting
from ._values import SpoolJob, StatusFlags

__all__ = ["Printer"]

# The C calls that print a job: their errors tell the job's fate.
_PRINT_CALLS = frozenset({"printer_print_command", "printer_print_raw", "printer_spool_print"})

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


class Printer(_Connection):
    """A printer. Blocking calls return the result or raise a Prelix10Error subclass, bounded by timeout=
    seconds when given (a timeout= not shorter than the operation's own time budget, get_timeout, waits for
    the library's outcome instead: it comes by the end of that budget); with callback=fn they return at
    once and fn(value, error) runs on a thread of the library (never its timer's, reactor's or monitor's), one
    completion of a printer at a time, in call order, never inside another callback. Out of call order: a
    print whose time runs out while it waits for its turn reports "Print timed out." (nothing sent) at its
    deadline, ahead of the operation still running (after a callback of the printer running then, never
    alongside it). So carry each job in its own callback (a closure over it): never keep a list of pending jobs
    in call order and take the oldest in each callback. From inside such a callback, a blocking call on the
    same printer raises InvalidOperationError (it would wait for ever): start it with a callback instead; a
    blocking call on another printer may wait. Dropping the last reference releases the printer, which then
    closes."""
    _release = "printer_release"
    _channel = "printer"

    def __init__(self, interface_type: Union[Interface, int] = Interface.LAN, identifier: str = "",
                 auto_switch_interface: bool = False, _handle: Optional[int] = None):
        super().__init__(_handle or _get(_l().printer_create, _int("interface_type", interface_type),
                                          _text("identifier", identifier), _flag(auto_switch_interface)))
        self._tables: Dict[str, Any] = {}
        _live.add(self)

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
        open it again before printing again; False too once the printer was released (a with block's end)."""
        handle = self._handle
        return bool(handle) and bool(_int_out(_l().printer_is_opened, handle))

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
