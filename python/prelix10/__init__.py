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

Everything is imported from prelix10 itself, and its classes are prelix10's (prelix10.NotFoundError). Its
private modules hold it by subject: _loading (the C library's loading), _library (the calls into it and the
calls about it as a whole), _errors (errors and job fates), _enums, _values, _builders, _printer, _settings
(firmware, setting devices, wireless LAN setup), _discovery and _lab (the LAN on loopback for virtual
printers), over _capi (the C interface's declarations), _arguments and _operations (pending calls, callbacks,
handles, exit and fork). They import one way, each only modules below it: _capi, _enums and _values at the
bottom, then _loading, _errors, _arguments and _library, under the rest.
"""
from __future__ import annotations

import inspect as _inspect
import typing as _typing
from typing import List

from ._builders import *  # noqa: F401,F403
from ._discovery import *  # noqa: F401,F403
from ._enums import *  # noqa: F401,F403
from ._errors import *  # noqa: F401,F403
from ._lab import *  # noqa: F401,F403
from ._library import *  # noqa: F401,F403
from ._loading import *  # noqa: F401,F403
from ._operations import *  # noqa: F401,F403
from ._printer import *  # noqa: F401,F403
from ._settings import *  # noqa: F401,F403
from ._values import *  # noqa: F401,F403
from . import (_builders, _discovery, _enums, _errors, _lab, _library, _loading, _operations, _printer, _settings,
               _values)

__version__ = "0.1.0"

# The package's interface: the public names of its modules.
__all__ = sorted(name for module in (_builders, _discovery, _enums, _errors, _lab, _library, _loading, _operations,
                                     _printer, _settings, _values)
                 for name in module.__all__)


def _name_as_package() -> None:
    """Its classes are named as the package's (in tracebacks, reprs and pickles: prelix10.NotFoundError), not
    as the private module's that defines them; prelix10 has each of them by that name. Their annotations
    are texts, which typing.get_type_hints reads in the module a class's __module__ names: each class's own
    are resolved first in the module that wrote them, all before any class is renamed."""
    classes = [globals()[name] for name in __all__
               if isinstance(globals()[name], type) and globals()[name].__module__.startswith(__name__ + ".")]
    # A class's own annotations (inspect.get_annotations from 3.10 on, where they may be made on demand).
    own = getattr(_inspect, "get_annotations", lambda cls: cls.__dict__.get("__annotations__", {}))
    resolved = [(cls, {key: hint for key, hint in _typing.get_type_hints(cls, include_extras=True).items()
                       if key in own(cls)}) for cls in classes]
    for cls, hints in resolved:
        if hints:
            cls.__annotations__ = hints
    for cls in classes:
        cls.__module__ = __name__


_name_as_package()


def __dir__() -> List[str]:
    """The interface (__all__) and the module's own dunder attributes."""
    return sorted(set(__all__) | {name for name in globals() if name.startswith("__") and name.endswith("__")})
