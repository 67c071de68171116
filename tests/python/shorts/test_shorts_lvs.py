"""The short check through the command line and the Python module, on
layouts written by gdstk; overlap areas checked against klayout's Region
boolean on the same file."""

import json
import os
import subprocess
import sys
from pathlib import Path

import klayout.db as kdb
import pytest
import yaml

import _plover
from layout_fixtures import Component, Instance, Port, write_layout

CROSSING = Path(__file__).resolve().parents[2] / "cpp" / "shorts" / "fixtures" / "crossing.gds"

TWO_ROUTES = """instances:
  s1: {component: src}
  d1: {component: dst}
  s2: {component: src}
  d2: {component: dst}
nets:
  - {p1: "s1,o1", p2: "d1,o1"}
  - {p1: "s2,o1", p2: "d2,o1"}
"""


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    # The LVS front ends read the project configuration from the working directory up.
    monkeypatch.chdir(tmp_path)


def ring_area(ring):
    x0, y0 = ring[0]
    twice = sum((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0) for (x1, y1), (x2, y2) in zip(ring, ring[1:]))
    return abs(twice) / 2


def klayout_overlap(path, layer, first, second):
    """Area (um^2) of the overlap between the shapes of two groups of top
    instances on one layer, by klayout's boolean."""
    layout = kdb.Layout()
    layout.read(str(path))
    top = layout.cell("top")
    index = layout.layer(*layer)
    regions = [kdb.Region(), kdb.Region()]
    for inst in top.each_inst():
        for side, names in enumerate((first, second)):
            if inst.property(0) in names:
                shapes = kdb.Region(layout.cell(inst.cell_index).begin_shapes_rec(index))
                regions[side] += shapes.transformed(inst.cplx_trans)
    return (regions[0].merged() & regions[1].merged()).area() * layout.dbu ** 2


def test_crossing_routes_through_the_command_line(run_plover, tmp_path):
    schematic = tmp_path / "top.pic.yml"
    schematic.write_text(TWO_ROUTES)
    clean = run_plover("lvs", CROSSING, schematic, "-f", "json")
    assert (clean.status, clean.stderr) == (0, "LVS PASSED\n")

    run = run_plover("lvs", CROSSING, schematic, "-f", "json", "--short-layer", "1,0")
    assert run.status == 1
    assert run.stderr.endswith(" open, 1 short)\n"), run.stderr
    report = json.loads(run.stdout)
    [short] = report["short_errors"]
    assert (short["chain1"], short["chain2"]) == ("s1,o1 -> d1,o1", "s2,o1 -> d2,o1")
    assert "through_chains" not in short
    [ring] = short["overlap_polygons"]
    assert ring[0] == ring[-1]
    expected = klayout_overlap(CROSSING, (1, 0), {"h1", "h2"}, {"v1"})
    assert expected == pytest.approx(0.25)
    assert ring_area(ring) == pytest.approx(expected, abs=1e-9)
    # The short joins s1,o1 and d1,o1 to s2,o1 and d2,o1, which the
    # schematic keeps apart.
    assert report["net_errors"]

    lyrdb = run_plover("lvs", CROSSING, schematic, "--short-layer", "1,0")
    assert lyrdb.status == 1
    [item] = [line for line in lyrdb.stdout.splitlines() if "Geometric short between" in line]
    assert "s1,o1 -&gt; d1,o1" in item and "s2,o1 -&gt; d2,o1" in item and "(1 location)" in item
    # The overlap square as a polygon marker, the same ring as in the report.
    assert "<value>polygon: (15.25,0.25;14.75,0.25;14.75,-0.25;15.25,-0.25;15.25,0.25)</value>" in lyrdb.stdout
    assert [[15.25, 0.25], [14.75, 0.25], [14.75, -0.25], [15.25, -0.25], [15.25, 0.25]] == ring


def test_module_checks_the_first_layer_that_overlaps():
    schematic = json.dumps({"top": yaml.safe_load(TWO_ROUTES)})  # cell name -> netlist
    for layers, area in (([(1, 0), (2, 0)], 0.25), ([(2, 0), (1, 0)], 0.04)):
        report = json.loads(_plover.lvs(str(CROSSING), schematic, format="json", short_layers=layers))
        [short] = report["short_errors"]
        assert sum(ring_area(r) for r in short["overlap_polygons"]) == pytest.approx(area, abs=1e-9)
        assert report["ok"] is False
    # A layer without polygons finds nothing.
    clean = json.loads(_plover.lvs(str(CROSSING), schematic, format="json", short_layers=[(9, 9)]))
    assert clean == {"ok": True, "error_count": 0}


SRC = Component("src", ports=[Port("o1", 0, 0, 0)])


def band(name, layer):
    return Component(name, ports=[Port("o1", 0, 0, 180), Port("o2", 2000, 0, 0)],
                     polygons=[(layer, 0, [(0, -250), (2000, -250), (2000, 250), (0, 250)])])


def test_transitive_short_through_top_cell_polygons(run_plover, tmp_path):
    """Route A (layer 1) overlaps the top cell's own layer-2 square; its
    layer-1 twin overlaps route B (layer 2)."""
    layout = write_layout(
        tmp_path / "chip.gds",
        [SRC, band("wa", 1), band("wb", 2)],
        [Instance("src", 0, 0, name="s1"), Instance("wa", 0, 0, name="ra"),
         Instance("src", 10000, 0, name="s2"), Instance("wb", 10000, 0, name="rb")],
        top_polygons=[(2, 0, [(1000, -1000), (1800, -1000), (1800, 1000), (1000, 1000)]),
                      (1, 0, [(11000, -1000), (11800, -1000), (11800, 1000), (11000, 1000)])],
    )
    schematic = tmp_path / "top.pic.yml"
    schematic.write_text("instances:\n  s1: {component: src}\n  s2: {component: src}\n")
    run = run_plover("lvs", layout, schematic, "-f", "yaml", "--connected-layers", "1,0:2,0")
    assert run.status == 1
    [short] = yaml.safe_load(run.stdout)["short_errors"]
    assert (short["chain1"], short["chain2"]) == ("s1,o1 -> ...", "s2,o1 -> ...")
    assert short["through_chains"] == ["top-cell polygons"]
    assert [ring_area(r) for r in short["overlap_polygons"]] == pytest.approx([0.4, 0.4])
    # As two short layers, nothing crosses between the layers.
    same_layer = run_plover("lvs", layout, schematic, "-f", "yaml", "--short-layer", "1,0", "--short-layer", "2,0")
    assert "short_errors" not in yaml.safe_load(same_layer.stdout)


def test_auto_equivalent_ports_from_a_shared_shape(run_plover, tmp_path):
    """The coupler's three ports sit on one rectangle; the layout feeds o2
    where the schematic says o1. With "auto" and the layer checked, the ports
    are one node and the net is no longer missing."""
    coupler = Component("coupler", ports=[Port("o1", 0, 500, 180), Port("o2", 0, -500, 180),
                                          Port("o3", 2000, 0, 0)],
                        polygons=[(1, 0, [(0, -1000), (2000, -1000), (2000, 1000), (0, 1000)])])
    feed = Component("feed", ports=[Port("o1", 0, 0, 0)])
    layout = write_layout(tmp_path / "chip.gds", [coupler, feed],
                          [Instance("coupler", 0, 0, name="c"), Instance("feed", 0, -500, name="f")])
    schematic = tmp_path / "top.pic.yml"
    schematic.write_text("instances:\n  c: {component: coupler}\n  f: {component: feed}\n"
                         "nets:\n  - {p1: 'f,o1', p2: 'c,o1'}\n")

    def net_kinds(*args):
        report = yaml.safe_load(run_plover("lvs", layout, schematic, "-f", "yaml", *args).stdout)
        return sorted(error["error_type"] for error in report.get("net_errors", []))

    plain = net_kinds("--short-layer", "1,0")
    automatic = net_kinds("--short-layer", "1,0", "--equivalent-ports", "auto")
    assert "missing_in_layout" in plain
    assert "missing_in_layout" not in automatic


def test_portless_instance_goes_with_the_short_the_schematic_explains(tmp_path):
    """A shape without ports (blob) overlaps the device. It is an instance the
    schematic lacks only because of that short; once an equivalent group of
    the device's ports explains the short, the instance error goes too."""
    box = lambda x0, y0, x1, y1: [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]  # noqa: E731
    device = Component("dev", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0), Port("o3", 10000, 2000, 0)],
                       polygons=[(1, 0, box(0, -1000, 10000, 3000))])
    blob = Component("blob", ports=[], polygons=[(1, 0, box(5000, 2000, 20000, 8000))], context=False)
    layout = write_layout(tmp_path / "chip.gds", [device, blob],
                          [Instance("dev", 0, 0, name="a"), Instance("blob", 0, 0, name="blob1")])
    schematic = json.dumps({"top": {"instances": {"a": {"component": "dev"}}}})
    group = {"dev": ["o1", "o2", "o3"]}

    def report(**options):
        return yaml.safe_load(_plover.lvs(layout, schematic, short_layers=[(1, 0)], **options))

    unexplained = report()
    assert [(s["chain1"], s["chain2"]) for s in unexplained["short_errors"]] == [("a", "blob1")]
    assert unexplained["instance_errors"] == [
        {"error_type": "missing_in_schematic", "name": "blob1", "component": "blob"}]
    assert report(equivalent_ports=group) == {"ok": True, "error_count": 0}
    # Without the short check the instance stays extra.
    unchecked = yaml.safe_load(_plover.lvs(layout, schematic, equivalent_ports=group))
    assert [e["name"] for e in unchecked["instance_errors"]] == ["blob1"]


def test_short_layers_from_the_file_unless_the_command_line_gives_some(run_plover, tmp_path):
    schematic = tmp_path / "top.pic.yml"
    schematic.write_text(TWO_ROUTES)
    (tmp_path / "plover.toml").write_text("short-layers = [[1, 0]]\n")

    def shorts(*args):
        run = run_plover("lvs", CROSSING, schematic, "-f", "json", *args, cwd=tmp_path)
        return len(json.loads(run.stdout).get("short_errors", [])), run.stderr

    assert shorts()[0] == 1
    assert shorts("--short-layer", "9,9") == (0, "LVS PASSED\n")
    # A value that does not parse is dropped with a warning, but the list
    # still counts as given: the file's layer is not checked either.
    count, stderr = shorts("--short-layer", "1,x")
    assert count == 0
    assert stderr == "Warning: Invalid layer format '1,x', expected 'layer,datatype'\nLVS PASSED\n"
    assert shorts("--short-layer", "1,x", "--short-layer", "1,0")[0] == 1
    # From Python (in the same working directory) an empty list is given too.
    module_schematic = json.dumps({"top": yaml.safe_load(TWO_ROUTES)})
    assert len(json.loads(_plover.lvs(str(CROSSING), module_schematic, format="json"))["short_errors"]) == 1
    assert json.loads(_plover.lvs(str(CROSSING), module_schematic, format="json", short_layers=[])) == \
        {"ok": True, "error_count": 0}


MESH = CROSSING.with_name("mesh.gds")


def test_report_is_the_same_on_one_core_and_on_all(tmp_path):
    """The check's parallel steps run on as many threads as the process may
    use cores; the report does not depend on it."""
    schematic = tmp_path / "top.pic.yml"
    schematic.write_text("instances:\n  m0_0: {component: bar}\n")
    args = [sys.executable, "-m", "plover", "lvs", str(MESH), str(schematic), "-f", "yaml",
            "--short-layer", "1,0", "--short-layer", "2,0", "--connected-layers", "1,0:2,0"]
    cores = sorted(os.sched_getaffinity(0))

    def run_on(allowed):
        completed = subprocess.run(args, capture_output=True, text=True, timeout=300,
                                   preexec_fn=lambda: os.sched_setaffinity(0, allowed))
        assert completed.returncode == 1, completed.stderr
        return completed.stdout

    one = run_on(cores[:1])
    assert yaml.safe_load(one)["short_errors"]
    assert run_on(cores) == one
