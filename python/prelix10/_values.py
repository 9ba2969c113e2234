"""Values handed out: a printer's status and a spooled job's state, copied out of the library."""
from __future__ import annotations

from typing import Any, Optional

__all__ = ["StatusFlags", "SpoolJob"]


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
