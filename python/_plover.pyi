# Types of the compiled module plover._plover (also importable as _plover).
import os
from typing import Any, Callable, Dict, List, Literal, Optional, Sequence, Tuple, Union

DEFAULT_TOLERANCE_NM: int

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Layer = Tuple[int, int]
# The values each function's `format` accepts.
_NetlistFormat = Literal["yaml", "json"]
_ReportFormat = Literal["lyrdb", "yaml", "json"]
_SchemaFormat = Literal["keep", "plover", "tilewright", "tw"]
# A dict at run time; each value type named, since dict is invariant in it.
_EquivalentPorts = Union[
    Dict[str, List[str]], Dict[str, Tuple[str, ...]], Dict[str, Sequence[str]], Literal["auto"], None
]

def extract_netlist(gds_path: _Path, format: _NetlistFormat = "yaml", tolerance_nm: int = 1) -> str: ...
def extract_ports(gds_path: _Path, format: _NetlistFormat = "yaml") -> str: ...
def lvs(
    layout_path: _Path,
    schematic_json: str,
    format: _ReportFormat = "yaml",
    tolerance_nm: Optional[int] = None,
    short_layers: Optional[Sequence[_Layer]] = None,
    connected_layers: Optional[Sequence[Tuple[_Layer, _Layer]]] = None,
    equivalent_ports: _EquivalentPorts = None,
    use_pins: Optional[bool] = None,
    top_cell: Optional[str] = None,
) -> str: ...
# options: lvs's keywords after schematic_json and the options lvs does not
# take (explain, explain_radius_um, check_joints, strict, check_settings, rules,
# baseline, waivers, threads), each None for not given.
def lvs_report(layout_path: _Path, schematic_json: str, options: Optional[Dict[str, Any]] = None) -> str: ...
def lvs_ok(layout_path: _Path, schematic_json: str, tolerance_nm: Optional[int] = None) -> bool: ...
def convert(netlist_json: str, format: _NetlistFormat = "json") -> str: ...
def simplify(
    netlist_json: str,
    remove_twoports: Sequence[str],
    format: _NetlistFormat = "json",
    output_format: _SchemaFormat = "keep",
    flatten: bool = False,
) -> str: ...
def load_schematics(paths: Sequence[_Path]) -> str: ...
def include_from_rdb(xml: str, paths: Sequence[str]) -> str: ...
def exclude_from_rdb(xml: str, paths: Sequence[str]) -> str: ...
def filter_rdb(xml: str, predicate: Callable[[str], object]) -> str: ...
# Raises SystemExit on help, version, a usage error, an error or a failed check.
def cli(args: Sequence[_Path]) -> None: ...
