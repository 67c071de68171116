"""Plover: layout-versus-schematic checking for Tilewright layouts.

The work is done by the compiled module ``_plover``; this package re-exports it.
"""

from _plover import *  # noqa: F401,F403
from _plover import DEFAULT_TOLERANCE_NM  # noqa: F401

__version__ = "0.2.1"
