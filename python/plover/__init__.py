"""Plover: layout-versus-schematic checking for Tilewright layouts.

The functions of the compiled module ``plover._plover`` (also importable as
``_plover``) are re-exported as they are: they take and return text.
"""

from plover._plover import (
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
    lvs_report,
    simplify,
)

__all__ = [
    "DEFAULT_TOLERANCE_NM",
    "cli",
    "convert",
    "exclude_from_rdb",
    "extract_netlist",
    "extract_ports",
    "filter_rdb",
    "include_from_rdb",
    "load_schematics",
    "lvs",
    "lvs_ok",
    "lvs_report",
    "simplify",
]

__version__ = "0.2.1"
