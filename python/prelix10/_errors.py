"""Errors and job fates: Prelix10Error, the subclass of each kind, and the tables that pick the subclass of an
error the library reports (by its kind, detail code and message). _library turns the library's error records
into these."""
from __future__ import annotations

from typing import Any, Optional

from ._enums import ERROR_KINDS, ErrorKind, JobFate
from ._loading import _l
from ._values import StatusFlags

__all__ = ["Prelix10Error", "ArgumentError", "BadResponseError", "CommunicationError", "CommunicationTimeoutError",
           "IllegalDeviceStateError", "InUseError", "InvalidOperationError", "NotFoundError", "UnprintableError",
           "PrintTimeoutError", "UnsupportedModelError", "UnsupportedOSVersionError", "AuthenticationError",
           "ServerCommunicationError", "WaitTimeoutError"]

# The detail code of a print that ran out of its time budget.
_PRINTING_TIMEOUT = 1002


class Prelix10Error(Exception):
    """A failure the library reported: kind (name), code (the kind's number), detail (code or 0), message,
    domain and status: the printer's StatusFlags that an unprintable error captured (paper empty, cover
    open, ...), None when the error carries none. job_fate (a JobFate) tells a print's error apart: NOT_SENT
    is safe to print again, MAY_BE_ON_PAPER is not (see may_be_on_paper); NONE for other operations. Raised
    as the subclass of its kind, which also derives from the matching built-in exception where one fits
    (ArgumentError is a ValueError, CommunicationError a ConnectionError, a print that timed out a
    TimeoutError), so either may be caught. Its text (str, a traceback's last line) tells the message and
    the record, then the cause the status shows (paper empty, cover open) and the job's fate."""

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
        # What a person reads (a traceback's last line): the record, then what the printer reported and what
        # became of the job, both read now (a print's fate is told once its call knows it).
        told = [self.args[0]]
        cause = _cause(self.status)
        if cause:
            told.append("The printer reports %s." % cause)
        fate = _FATES.get(self.job_fate)
        if fate:
            told.append(fate)
        return " ".join(told)

    def __reduce__(self) -> Any:
        # Pickled by its fields, as it was made (its args are the text made of them), so that an error
        # raised in a worker process reaches its parent whole.
        return (type(self), (self.code, self.message, self.detail, self.domain, self.status, self.job_fate),
                self.__dict__)

    @property
    def may_be_on_paper(self) -> bool:
        """True when the failed print's job may be on paper: ask before printing it again."""
        return self.job_fate == JobFate.MAY_BE_ON_PAPER

    @property
    def kind_name(self) -> Optional[str]:
        """The kind's name as the library gives it, e.g. "argument"."""
        return _library_name("error_kind_name", self.code)

    @property
    def detail_name(self) -> Optional[str]:
        """The detail code's name as the library gives it, e.g. "printingTimeout"."""
        return _library_name("error_detail_name", self.detail)


# What became of a print's job, as a person reads it in the error's text.
_FATES = {
    JobFate.NOT_SENT: "The job was not sent: safe to print it again.",
    JobFate.MAY_BE_ON_PAPER: "The job may be on paper: ask before printing it again.",
}


def _cause(status: Optional["StatusFlags"]) -> Optional[str]:
    """What the printer's status an error captured tells of its cause ("paper empty", "cover open"); None
    without a status."""
    if status is None:
        return None
    causes = [text for flag, text in (("cover_open", "cover open"), ("paper_empty", "paper empty"))
              if getattr(status, flag, False)]
    if not causes and getattr(status, "has_error", False):
        causes.append("an error")
    return " and ".join(causes) or None


def _library_name(function: str, number: Any) -> Optional[str]:
    """The name the library gives a number (prelix10_error_kind_name, prelix10_error_detail_name); None for a
    number it does not know."""
    if not isinstance(number, int) or not -(2 ** 31) <= number < 2 ** 31:
        return None
    text = getattr(_l(), function)(number)
    return None if text is None else text.decode()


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
