"""Checks and extraction that return Python objects instead of text."""

import json
import os
from typing import Any, Dict, List, Literal, Optional, Sequence, Tuple, Union

from plover import _plover
from plover.report import LvsReport

__all__ = ["check", "extract"]

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Layer = Tuple[int, int]


def check(
    layout: PathLike,
    *schematic_files: PathLike,
    tolerance_nm: Optional[int] = None,
    short_layers: Optional[Sequence[Layer]] = None,
    connected_layers: Optional[Sequence[Tuple[Layer, Layer]]] = None,
    equivalent_ports: Union[
        Dict[str, List[str]], Dict[str, Tuple[str, ...]], Dict[str, Sequence[str]], Literal["auto"], None
    ] = None,
    use_pins: Optional[bool] = None,
    top_cell: Optional[str] = None,
    **options: Any,
) -> LvsReport:
    """Checks a layout against its schematic and returns the report as an object.

    Args:
        layout: the GDS file.
        schematic_files: one or more schematic files (.pic.yml, YAML or JSON),
            each "path" or "cell:path"; several make a hierarchical schematic
            whose first cell is the top unless ``top_cell`` says otherwise.
        tolerance_nm: how far apart, in nanometres, two ports may lie and still
            connect (default 1).
        short_layers: (layer, datatype) pairs whose polygons are searched for
            shorts between separately routed paths.
        connected_layers: pairs of layers whose overlapping polygons connect,
            for the same search across layers.
        equivalent_ports: interchangeable ports, as {component: [port, ...]},
            or "auto" to take the ports that share one shape on the short layers.
        use_pins: whether pins join the ports of a cell's pin groups (default
            true).
        top_cell: the schematic cell the layout's top cell is compared with.
        options: any other option of `lvs_report` by its name; None means
            not given. An option that is not one is a TypeError.

    Options not given come from the project's plover.toml or
    [tool.plover] table, found from the working directory upward, as for the
    command line.

    Returns:
        The `LvsReport`: a failing check is a report whose ``ok`` is false,
        not an exception.

    Raises:
        ValueError: a file cannot be read or parsed, or an option's value is
            not one the check takes.
        TypeError: an argument of the wrong kind, an unknown option, or no
            schematic file.
    """
    if not schematic_files:
        raise TypeError("check() needs at least one schematic file")
    if "format" in options:
        raise TypeError("check() reads the report itself and takes no 'format'; lvs_report returns the text")
    given = {
        "tolerance_nm": tolerance_nm,
        "short_layers": short_layers,
        "connected_layers": connected_layers,
        "equivalent_ports": equivalent_ports,
        "use_pins": use_pins,
        "top_cell": top_cell,
    }
    settings: Dict[str, Any] = {name: value for name, value in given.items() if value is not None}
    settings.update(options)
    settings["format"] = "json"
    schematic = _plover.load_schematics(list(schematic_files))
    text = _plover.lvs_report(layout, schematic, settings)
    return LvsReport.from_dict(json.loads(text))


def extract(layout: PathLike, tolerance_nm: int = _plover.DEFAULT_TOLERANCE_NM) -> Dict[str, Any]:
    """Extracts the netlist a layout draws.

    Args:
        layout: the GDS file.
        tolerance_nm: how far apart, in nanometres, two ports may lie and still
            connect.

    Returns:
        A dict with "instances" (instance name -> component), "nets" (a list
        of {"p1": "instance,port", "p2": "instance,port"}) and "ports" (top-level
        port name -> "instance,port"), each present when not empty.

    Raises:
        ValueError: the file cannot be read or is no GDS layout.
        TypeError: an argument of the wrong kind.
    """
    netlist: Dict[str, Any] = json.loads(_plover.extract_netlist(layout, "json", tolerance_nm))
    return netlist
