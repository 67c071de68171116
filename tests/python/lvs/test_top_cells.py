"""Layouts with several unplaced cells: which one is the top cell, and the
warning that says so (command line and Python)."""

import json
import warnings

import pytest

import _plover
from layout_fixtures import Component, Instance, Port, write_layout
from lvs_designs import MMI, SCHEMATIC, WG, chip_layout, schematic_yaml


def chip_cell():
    """The splitter design's top cell, as lvs_designs writes it."""
    return Component("chip", ports=[Port("in", 0, 0, 180), Port("out1", 20000, 625, 0), Port("out2", 20000, -625, 0)],
                     instances=[Instance("mmi1x2_W1", 0, 0, name="m1"),
                                Instance("straight_L10_W500", 10000, 625, name="s1"),
                                Instance("straight_L10_W500", 10000, -625, name="s2")])


def stray(count):
    return Component("stray", instances=[Instance("straight_L10_W500", 0, 100000 * k) for k in range(count)])


def layout_with(path, cells):
    return write_layout(path, [WG, MMI, *cells], top=None)


def test_lvs_warns_and_keeps_the_chip(run_plover, tmp_path):
    # The stray cell after the chip, as the issue found it.
    layout = write_layout(tmp_path / "chip.gds", [WG, MMI, chip_cell()], top=None, extra_cells=[stray(1)])
    schematic = tmp_path / "chip.pic.yml"
    schematic.write_text(schematic_yaml(SCHEMATIC))
    run = run_plover("lvs", layout, schematic, "-f", "yaml", cwd=tmp_path)
    assert run.stderr == "Warning: the layout has 2 top cells (chip, stray); using chip\nLVS PASSED\n"
    assert run.status == 0


@pytest.mark.parametrize("options", [[], ["--top-cell", "chip"]])
def test_lvs_takes_the_cell_the_schematic_names(run_plover, tmp_path, options):
    # A stray cell first in the file and placing more instances than the
    # chip: the schematic's top cell (or --top-cell) names the chip.
    layout = layout_with(tmp_path / "layout.gds", [stray(5), chip_cell()])
    schematic = tmp_path / "chip.pic.yml"
    schematic.write_text(schematic_yaml(SCHEMATIC))
    run = run_plover("lvs", layout, schematic, "-f", "yaml", *options, cwd=tmp_path)
    assert run.stderr == "Warning: the layout has 2 top cells (stray, chip); using chip\nLVS PASSED\n"
    with pytest.warns(UserWarning, match=r"^the layout has 2 top cells \(stray, chip\); using chip$"):
        assert _plover.lvs_ok(layout, json.dumps({"chip": SCHEMATIC})) is True


def test_without_a_name_the_cell_placing_most_is_the_top(run_plover, tmp_path):
    layout = layout_with(tmp_path / "layout.gds", [stray(1), chip_cell()])
    run = run_plover("extract", layout, "-f", "json", cwd=tmp_path)
    assert run.status == 0
    assert run.stderr == "Warning: the layout has 2 top cells (stray, chip); using chip\n"
    assert list(json.loads(run.stdout)["instances"]) == ["m1", "s1", "s2"]
    with pytest.warns(UserWarning, match=r"using chip$"):
        netlist = json.loads(_plover.extract_netlist(layout, "json"))
    assert list(netlist["instances"]) == ["m1", "s1", "s2"]
    # In an LVS run too, when no cell simplifies to the schematic's top.
    with pytest.warns(UserWarning, match=r"using chip$"):
        assert _plover.lvs_ok(layout, json.dumps({"other": SCHEMATIC})) is True


def test_one_top_cell_gives_no_warning(run_plover, tmp_path):
    layout = chip_layout(tmp_path / "chip.gds")
    run = run_plover("extract", layout, cwd=tmp_path)
    assert (run.status, run.stderr) == (0, "")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        _plover.extract_netlist(layout)
        assert _plover.lvs_ok(layout, json.dumps({"chip": SCHEMATIC})) is True
