"""Layouts in the text the Tilesmith library really writes (tilesmith_texts):
angled and off-grid ports, cross-sections on a boundary of
"$$$CONTEXT_INFO$$$", port entries in descending order with pins that name
their headers in quotes."""

import json
import re

import _plover
from lvs_designs import schematic_yaml
from tilesmith_texts import ALL_ANGLE_SCHEMATIC, all_angle_layout, heater_layout, heater_schematic


def lvs(layout, netlist, **options):
    return _plover.lvs(layout, json.dumps({"chip": netlist}), **options)


def report(layout, netlist, **options):
    return json.loads(lvs(layout, netlist, format="json", **options))


def test_all_angle_path_passes(tmp_path):
    # Two 30-degree bends with a straight between them: ports at 30 and 210
    # degrees, ends off the grid by fractions of a nanometre.
    layout = all_angle_layout(tmp_path / "path.gds")
    assert lvs(layout, ALL_ANGLE_SCHEMATIC) == "ok: true\nerror_count: 0\n"
    netlist = json.loads(_plover.extract_netlist(layout, "json"))
    assert [(n["p1"], n["p2"]) for n in netlist["nets"]] == [("b1,o2", "s1,o1"), ("s1,o2", "b2,o1")]
    assert netlist["ports"] == {"in": "b1,o1", "out": "b2,o2"}


def test_broken_all_angle_path_and_widths_from_the_boundary(tmp_path):
    layout = all_angle_layout(tmp_path / "path.gds", second_bend_offset_nm=5)
    found = report(layout, ALL_ANGLE_SCHEMATIC)
    assert found["net_errors"] == [{"error_type": "missing_in_layout", "ports": ["s1,o2", "b2,o1"]}]
    assert found["open_errors"] == [{"instance_ports": ["s1,o2"]}, {"instance_ports": ["b2,o1"]}]
    # An open port's marker is as wide as its cross-section: 0.5 um from the
    # entry on the context info's boundary ('width'=>#500), not the 1 um
    # drawn for a port without a width.
    rdb = lvs(layout, ALL_ANGLE_SCHEMATIC, format="lyrdb")
    boxes = re.findall(r"box: \(([-\d.]+),([-\d.]+);([-\d.]+),([-\d.]+)\)", rdb)
    assert boxes and all(abs(float(x2) - float(x1) - 0.5) < 1e-9 for x1, _, x2, _ in boxes), boxes


def test_heater_pins_name_ports_by_header(run_plover, tmp_path):
    layout = heater_layout(tmp_path / "heater.gds")
    assert lvs(layout, heater_schematic()) == "ok: true\nerror_count: 0\n"
    # Without its pins, the six free pad edges are open.
    schematic = tmp_path / "heater.pic.yml"
    schematic.write_text(schematic_yaml(heater_schematic()))
    run = run_plover("lvs", layout, schematic, "-f", "yaml", "--no-use-pins", cwd=tmp_path)
    assert run.status == 1
    assert run.stderr.startswith("LVS FAILED: 6 error(s)")

    # Read as list positions, the pin ('6','7','8','9') would be o1, o2 and
    # two edges of the left pad (the entries run from header 9 down): the
    # open optical ports would then pass as covered by the wired pad.
    bare = heater_layout(tmp_path / "bare.gds", optical_top_ports=False)
    found = report(bare, heater_schematic(optical_top_ports=False))
    assert found["open_errors"] == [{"instance_ports": ["h1,o2"]}, {"instance_ports": ["h1,o1"]}]
