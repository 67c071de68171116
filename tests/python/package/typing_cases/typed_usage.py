"""Calls every function of plover as a careful user would; type checkers must
accept it as it is, and it runs (python typed_usage.py EXAMPLES_DIR)."""

import os
import sys
from pathlib import Path
from typing import Dict, List, Sequence

import _plover
import plover
from plover import InstanceError, LvsReport, NetError, OtherError, ShortError


def main(examples: Path) -> None:
    os.chdir(examples)
    layout, failing, schematic_file = Path("mzi.gds"), "mzi_errors.gds", Path("mzi.pic.yml")
    schematic: str = plover.load_schematics([f"mzi:{schematic_file}"])
    assert plover.lvs_ok(layout, schematic, tolerance_nm=plover.DEFAULT_TOLERANCE_NM)
    assert _plover.lvs_ok(str(layout), schematic)

    report_text: str = plover.lvs(failing, schematic, format="json", short_layers=[(1, 0)],
                                  equivalent_ports={"mmi2x2": ["o3", "o4"]}, use_pins=True, top_cell="mzi")
    groups: Dict[str, List[str]] = {"mmi2x2": ["o1", "o2"]}
    rdb: str = plover.lvs(failing, schematic, "lyrdb", 2, None, [((1, 0), (2, 0))], groups)
    options = {"tolerance_nm": 2, "format": "yaml"}
    assert plover.lvs_report(failing, schematic, options).startswith("ok: false")
    assert plover.lvs_report(layout, schematic) == plover.lvs(layout, schematic)
    assert plover.lvs_report(layout, schematic, {"threads": 1}) == plover.lvs(layout, schematic)
    assert plover.lvs(failing, schematic, equivalent_ports="auto", short_layers=[(1, 0)]) != report_text

    kept: Sequence[str] = ["LVS.net"]
    assert plover.include_from_rdb(rdb, kept) != plover.exclude_from_rdb(rdb, kept)
    assert plover.filter_rdb(rdb, lambda path: path.startswith("LVS.open")) != rdb

    netlist_yaml: str = plover.extract_netlist(layout)
    assert plover.extract_netlist(bytes(layout), format="json", tolerance_nm=2) != netlist_yaml
    assert plover.extract_ports(layout, "json").startswith("{")
    assert plover.convert(schematic, format="yaml") != plover.simplify(schematic, ["all"], "yaml", "tw", flatten=True)

    report: LvsReport = plover.check(failing, schematic_file, short_layers=[(1, 0)], tolerance_nm=1)
    assert not report.ok and report.error_count == len(list(report)) == 12
    for error in report:
        if isinstance(error, NetError):
            ports: Sequence[str] = error.ports
            assert ports
        elif isinstance(error, ShortError):
            assert error.overlap_polygons[0][0][0] > 0.0
        elif isinstance(error, OtherError):
            assert error.kind
    mismatch: InstanceError = next(e for e in report.errors["instance"] if isinstance(e, InstanceError))
    assert mismatch.name == "heater" and str(report).startswith("LVS FAILED: 12 error(s)")
    assert report.to_dict()["error_count"] == 12
    extracted: Dict[str, object] = plover.extract(layout, tolerance_nm=1)
    assert "instances" in extracted

    try:
        plover.cli(["plover", "--version"])
    except SystemExit as ended:
        assert ended.code == 0


if __name__ == "__main__":
    main(Path(sys.argv[1]))
