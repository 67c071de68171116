"""Layouts in the text the Tilesmith library really writes (tilesmith_texts):
angled and off-grid ports, cross-sections on a boundary of
"$$$CONTEXT_INFO$$$", port entries in descending order with pins that name
their headers in quotes; and schematics as the framework writes them (the
circuit's name first, skewed arrays)."""

import json
import re

import pytest
import yaml

import _plover
from layout_fixtures import Instance, patch_array_corners
from lvs_designs import SCHEMATIC, chip_layout, schematic_yaml
from tilesmith_texts import (
    ALL_ANGLE_SCHEMATIC, all_angle_layout, described, heater_layout, heater_schematic, port_entry, trans, write,
)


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


# The framework's own .pic.yml files begin with the circuit's name, and YAML
# writers may open with a document start (a layout in the plain forms here).
NAMED_PIC_YML = "name: splitter\n" + schematic_yaml(SCHEMATIC).replace("  - {", "- {")


@pytest.mark.parametrize("text", [NAMED_PIC_YML, "---\n" + NAMED_PIC_YML,
                                  json.dumps({"name": "splitter", **SCHEMATIC})])
def test_flat_schematic_with_its_name_first(run_plover, tmp_path, text):
    layout = chip_layout(tmp_path / "chip.gds")
    schematic = tmp_path / "chip.pic.yml"
    schematic.write_text(text)
    run = run_plover("lvs", layout, schematic, "-f", "yaml", cwd=tmp_path)
    assert (run.status, run.stderr) == (0, "LVS PASSED\n")
    # One cell named after the file; "name" stays among its extra keys.
    cells = json.loads(_plover.load_schematics([str(schematic)]))
    assert list(cells) == ["chip"] and cells["chip"]["name"] == "splitter"
    assert list(cells["chip"]["instances"]) == ["m1", "s1", "s2"]


PAD = described("pad", [port_entry(0, "e1", trans(90, 0, 0), "electrical")])
SKEW = ((100000, 10000), (-5000, 50000))  # column and row steps, nm


def skewed_array_layout(path):
    (cx, cy), (rx, ry) = SKEW
    spots = [(c, r, c * cx + r * rx, c * cy + r * ry) for c in range(2) for r in range(3)]
    chip = described("chip", [port_entry(k, f"e{c}{r}", trans(90, x, y), "electrical")
                              for k, (c, r, x, y) in enumerate(spots)],
                     instances=[Instance("pad", 0, 0, name="pads", columns=2, rows=3,
                                         column_vector=(cx, 0), row_vector=(0, ry))])
    write(path, [PAD, chip])
    # gdstk writes a skewed lattice as single references: skew the array's
    # corners afterwards.
    patch_array_corners(path, [(0, 0), (2 * cx, 0), (0, 3 * ry)], [(0, 0), (2 * cx, 2 * cy), (3 * rx, 3 * ry)])
    return path


SKEWED_PIC_YML = """\
name: pads
instances:
  pads:
    component: pad
    array:
      num_a: 2
      num_b: 3
      pitch_a: [100.0, 10.0]
      pitch_b: [-5.0, 50.0]
placements:
  pads: {x: 0, y: 0}
ports:
""" + "".join(f"  e{c}{r}: pads<{c}.{r}>,e1\n" for c in range(2) for r in range(3))


@pytest.mark.parametrize("style", ["block", "flow", "json"])
def test_skewed_array(run_plover, tmp_path, style):
    layout = skewed_array_layout(tmp_path / "chip.gds")
    schematic = tmp_path / "chip.pic.yml"
    if style == "block":
        schematic.write_text(SKEWED_PIC_YML)
    else:
        netlist = yaml.safe_load(SKEWED_PIC_YML)
        schematic.write_text(json.dumps(netlist) if style == "json" else yaml.safe_dump(netlist, default_flow_style=True))
    run = run_plover("lvs", layout, schematic, "-f", "yaml", cwd=tmp_path)
    assert (run.status, run.stderr) == (0, "LVS PASSED\n"), run.stdout
    # Converted, the array keeps its form and its steps.
    cells = json.loads(_plover.load_schematics([str(schematic)]))
    assert cells["chip"]["instances"]["pads"]["array"] == {
        "num_a": 2, "num_b": 3, "pitch_a": [100.0, 10.0], "pitch_b": [-5.0, 50.0]}
    netlist = yaml.safe_load(run_plover("convert", schematic, cwd=tmp_path).stdout)
    assert list(netlist["instances"]) == [f"pads<{c}.{r}>" for c in range(2) for r in range(3)]
