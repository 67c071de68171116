"""Pairing layout instances with schematic instances of other names, as the
framework's own files name them: unnamed array references, instances inside
opened cells, and cells stacked at one origin."""

import json

import pytest
import yaml

import _plover
from layout_fixtures import Component, Instance, Port, write_layout, xsection_text


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


def lvs(layout, cells):
    return yaml.safe_load(_plover.lvs(str(layout), json.dumps(cells)))


WG = Component("straight_L10", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)])
BEND = Component("bend_euler_R10", ports=[Port("o1", 0, 0, 180), Port("o2", 5000, 0, 0)])


def test_an_unnamed_array_reference_pairs_with_a_schematic_array(tmp_path):
    # Three straights end to end, placed by one array reference without a
    # name: the layout names them straight_L10_0_0<c.0>.
    top = Component("chip", instances=[Instance("straight_L10", 0, 0, columns=3, rows=1, column_vector=(10000, 0))])
    layout = write_layout(tmp_path / "chip.gds", [WG, top], top=None)
    schematic = {"chip": {
        "instances": {"arr": {"component": "straight",
                              "array": {"columns": 3, "rows": 1, "column_pitch": 10, "row_pitch": 0}}},
        "placements": {"arr": {"x": 0, "y": 0}},
        "nets": [{"p1": "arr<0.0>,o2", "p2": "arr<1.0>,o1"}, {"p1": "arr<1.0>,o2", "p2": "arr<2.0>,o1"}],
    }}
    assert lvs(layout, schematic) == {"ok": False, "error_count": 2, "open_errors": [
        {"instance_ports": ["arr<0.0>,o1"]}, {"instance_ports": ["arr<2.0>,o2"]}]}


MZI_CELL = {
    "instances": {"bend_euler": "bend_euler", "straight": "straight", "bend_euler2": "bend_euler"},
    "placements": {"bend_euler": {"x": 0, "y": 0}, "straight": {"x": 5, "y": 0}, "bend_euler2": {"x": 15, "y": 0}},
    "nets": [{"p1": "bend_euler,o2", "p2": "straight,o1"}, {"p1": "straight,o2", "p2": "bend_euler2,o1"}],
    "ports": {"o1": "bend_euler,o1", "o2": "bend_euler2,o2"},
}


def two_level_layout(path, second=(40000, 10000, 90.0, True)):
    # The layout names its composites mzi_a and mzi_b; inside, the straight
    # is named s and the bends are unnamed (bend_euler_R10_0_0 and so on).
    mzi = Component("mzi_D10", instances=[Instance("bend_euler_R10", 0, 0), Instance("straight_L10", 5000, 0, name="s"),
                                          Instance("bend_euler_R10", 15000, 0)], context=False)
    x, y, rotation, mirror = second
    top = Component("chip", instances=[Instance("mzi_D10", 0, 0, name="mzi_a"),
                                       Instance("mzi_D10", x, y, rotation=rotation, mirror=mirror, name="mzi_b")])
    return write_layout(path, [WG, BEND, mzi, top], top=None)


def test_instances_inside_opened_cells_pair_under_their_parents_new_names(tmp_path):
    layout = two_level_layout(tmp_path / "chip.gds")
    # The framework's recursive schematic names them its own way: mzi and
    # mzi2 at the top, numbered pieces inside; the second is turned and
    # mirrored, and the pieces inside it are found through that placement.
    schematic = {
        "chip": {"instances": {"mzi": "mzi", "mzi2": "mzi"},
                 "placements": {"mzi": {"x": 0, "y": 0}, "mzi2": {"x": 40, "y": 10, "rotation": 90, "mirror": True}}},
        "mzi": MZI_CELL,
    }
    report = lvs(layout, schematic)
    assert "instance_errors" not in report and "net_errors" not in report, report
    assert report["open_errors"] == [{"instance_ports": [port]} for port in (
        "mzi~bend_euler,o1", "mzi~bend_euler2,o2", "mzi2~bend_euler,o1", "mzi2~bend_euler2,o2")]


def test_pieces_that_pair_with_nothing_take_their_parents_new_name(tmp_path):
    # The same schematic against a layout whose second copy is turned but
    # not mirrored: the composites still pair by their origins, but inside
    # the pieces lie elsewhere, keep the layout's names under the new prefix
    # and are reported.
    layout = two_level_layout(tmp_path / "chip.gds", second=(40000, 10000, 90.0, False))
    schematic = {
        "chip": {"instances": {"mzi": "mzi", "mzi2": "mzi"},
                 "placements": {"mzi": {"x": 0, "y": 0}, "mzi2": {"x": 40, "y": 10, "rotation": 90, "mirror": True}}},
        "mzi": {**MZI_CELL, "placements": {**MZI_CELL["placements"], "straight": {"x": 5, "y": 3}}},
    }
    text = _plover.lvs(str(layout), json.dumps(schematic))
    report = yaml.safe_load(text)
    assert [(e["error_type"], e["name"]) for e in report["instance_errors"]] == [
        ("missing_in_layout", "mzi~straight"), ("missing_in_layout", "mzi2~straight")]
    # The straights the layout has (now mzi~s and mzi2~s, routing between
    # the bends) join bends the schematic does not join directly.
    assert report["net_errors"] == [
        {"error_type": "missing_in_schematic", "ports": ["mzi2~bend_euler,o2", "mzi2~bend_euler2,o1"]},
        {"error_type": "missing_in_schematic", "ports": ["mzi~bend_euler,o2", "mzi~bend_euler2,o1"]}]
    assert "mzi_a" not in text and "mzi_b" not in text


def compass(name, size, port_y):
    # A cell carrying its settings, as the layout library writes them.
    port = Port("e1", 0, port_y, 90, port_type="electrical", cross_section="xs_m1")
    return Component(name, properties=[
        xsection_text("xs_m1", 1000), port.text(0), f"META('tilesmith:settings')={{'size'=>(#{size},#{size})}}"])


def test_cells_stacked_at_one_origin_pair_by_their_settings(tmp_path):
    pad = Component("pad_S1", ports=[Port("e1", 0, 0, 270, port_type="electrical", cross_section="xs_m1")],
                    xsections={"xs_m1": 1000})
    # Both compasses are unnamed at the origin, the larger placed first; the
    # schematic lists the smaller first.
    top = Component("chip", instances=[Instance("compass_S20"), Instance("compass_S10"),
                                       Instance("pad_S1", 0, 5000, name="p1"), Instance("pad_S1", 0, 10000, name="p2")])
    layout = write_layout(tmp_path / "chip.gds", [compass("compass_S10", 10, 5000), compass("compass_S20", 20, 10000),
                                                 pad, top], top=None)
    schematic = {"chip": {
        "instances": {"compass": {"component": "compass", "settings": {"size": [10, 10]}},
                      "compass2": {"component": "compass", "settings": {"size": [20.0, 20]}},
                      "p1": "pad", "p2": "pad"},
        "placements": {"compass": {"x": 0, "y": 0}, "compass2": {"x": 0, "y": 0}},
        "nets": [{"p1": "compass,e1", "p2": "p1,e1"}, {"p1": "compass2,e1", "p2": "p2,e1"}],
    }}
    assert lvs(layout, schematic) == {"ok": True, "error_count": 0}


def test_cells_stacked_at_one_origin_without_settings_pair_by_their_turn(tmp_path):
    pad = Component("pad_S1", ports=[Port("e1", 0, 0, 270, port_type="electrical", cross_section="xs_m1")],
                    xsections={"xs_m1": 1000})
    # The larger compass, placed first, is turned half round: its port
    # points down to p2.
    top = Component("chip", instances=[Instance("compass_S20", rotation=180), Instance("compass_S10"),
                                       Instance("pad_S1", 0, 5000, name="p1"),
                                       Instance("pad_S1", 0, -10000, rotation=180, name="p2")])
    layout = write_layout(tmp_path / "chip.gds", [compass("compass_S10", 10, 5000), compass("compass_S20", 20, 10000),
                                                 pad, top], top=None)
    schematic = {"chip": {
        "instances": {"compass": "compass", "compass2": "compass", "p1": "pad", "p2": "pad"},
        "placements": {"compass": {"x": 0, "y": 0}, "compass2": {"x": 0, "y": 0, "rotation": 180}},
        "nets": [{"p1": "compass,e1", "p2": "p1,e1"}, {"p1": "compass2,e1", "p2": "p2,e1"}],
    }}
    assert lvs(layout, schematic) == {"ok": True, "error_count": 0}
