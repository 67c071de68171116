"""Each marked line passes an argument of a kind the function does not take;
type checkers must report exactly those lines."""

from pathlib import Path

import _plover
import plover

layout = Path("chip.gds")
schematic = plover.load_schematics(["chip.pic.yml"])
plover.lvs(layout, schematic, tolerance_nm="2")  # wrong: tolerance_nm
plover.lvs(layout, schematic, format="xml")  # wrong: format
plover.extract_netlist(layout, format="yml")  # wrong: format
plover.simplify(schematic, ["all"], output_format="flat")  # wrong: output_format
plover.lvs_ok(layout, schematic, 2.5)  # wrong: tolerance_nm
_plover.extract_ports(42)  # wrong: gds_path
plover.check(layout, "chip.pic.yml", short_layers=[1, 0])  # wrong: short_layers
plover.extract(layout, tolerance_nm=None)  # wrong: tolerance_nm
count: str = plover.check(layout, "chip.pic.yml").error_count  # wrong: error_count
