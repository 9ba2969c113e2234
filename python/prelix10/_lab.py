"""The lab's helpers: the LAN layer of this process kept on loopback, where virtual printers answer, and
back on the system's networks."""
from __future__ import annotations

from ._arguments import _int
from ._library import _call, _l

__all__ = ["lan_use_loopback", "lan_use_system_networks"]


def lan_use_loopback(data_port: int = 0, status_port: int = 0, discovery_port: int = 0) -> None:
    """Keeps the LAN layer of this process on loopback with the given ports (0 keeps a default); discovery
    asks each address from 127.0.0.1 to 127.0.0.254, so printers on addresses of their own there are found."""
    _call(_l().lan_use_loopback, _int("data_port", data_port, 0, 65535), _int("status_port", status_port, 0, 65535),
          _int("discovery_port", discovery_port, 0, 65535))


def lan_use_system_networks() -> None:
    """Undoes lan_use_loopback: the system's networks, broadcast discovery and the default ports again."""
    _call(_l().lan_use_system_networks)
