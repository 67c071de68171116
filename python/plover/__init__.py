"""Plover: layout-versus-schematic checking for Tilewright layouts.

`check` and `extract` return Python objects (an `LvsReport`, a netlist dict).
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
from plover.api import check, extract
from plover.report import (
    InstanceError,
    LvsError,
    LvsReport,
    NetError,
    OpenError,
    OtherError,
    PortError,
    ShortError,
)

__all__ = [
    "DEFAULT_TOLERANCE_NM",
    "InstanceError",
    "LvsError",
    "LvsReport",
    "NetError",
    "OpenError",
    "OtherError",
    "PortError",
    "ShortError",
    "check",
    "cli",
    "convert",
    "exclude_from_rdb",
    "extract",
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
