"""Plover: layout-versus-schematic checking for Tilewright layouts.

The work is done by the compiled module ``_plover``; this package re-exports it.
"""

from _plover import *  # noqa: F401,F403
from _plover import (  # noqa: F401
    DEFAULT_TOLERANCE_NM,
    cli,
    convert,
    exclude_from_rdb,
    extract_netlist,
    extract_ports,
    filter_rdb,
    include_from_rdb,
    load_schematics,
    lvs,
    lvs_ok,
    simplify,
)

__version__ = "0.2.1"
