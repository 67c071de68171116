"""The lyrdb of a failing run, read back by an independent report-database
reader (klayout's): one item per error, in its category, with its markers
at the layout positions."""

import json

import pytest

from layout_fixtures import Component, Instance, Port, write_layout
from lvs_designs import FAILED_LINE, MMI, WG

rdb = pytest.importorskip("klayout.rdb")
pytest.importorskip("klayout.db")  # binds the geometry types of the marker values


def test_failing_run_loads_with_one_item_per_error(run_plover, failing, tmp_path):
    layout, schematic = failing
    run = run_plover("lvs", layout, schematic, "-o", "broken.lyrdb", cwd=tmp_path)
    assert run.status == 1
    assert run.stderr == "Wrote LVS report to broken.lyrdb\n" + FAILED_LINE

    db = rdb.ReportDatabase("")
    db.load(str(tmp_path / "broken.lyrdb"))
    assert db.top_cell_name == "chip"  # the layout's top cell, not the file's name
    assert db.generator == "plover"
    assert db.description == "LVS Results"
    paths = {db.category_by_id(item.category_id()).path() for item in db.each_item()}
    assert paths <= {"LVS.instance.missing_in_layout", "LVS.net.missing_in_layout",
                     "LVS.port.missing_in_layout", "LVS.open"}

    items = {}
    for item in db.each_item():
        values = list(item.each_value())
        assert values[0].is_string()
        items.setdefault(db.category_by_id(item.category_id()).path(), []).append(
            (values[0].string(), values[1:], item.comment))
    assert db.num_items() == 6
    assert [len(items[p]) for p in ("LVS.instance.missing_in_layout", "LVS.net.missing_in_layout",
                                    "LVS.port.missing_in_layout", "LVS.open")] == [1, 1, 1, 3]

    # The instance missing from the layout: a 1 x 1 box at its schematic placement.
    [(text, markers, _)] = items["LVS.instance.missing_in_layout"]
    assert text == "Instance 'extra' (mmi1x2) in schematic but not in layout"
    assert [m.box().to_s() for m in markers] == ["(-0.5,49.5;0.5,50.5)"]

    # The net: an edge between the two port positions, in micrometres.
    [(text, markers, comment)] = items["LVS.net.missing_in_layout"]
    assert text == "Net m1,o3 <-> s2,o1 in schematic but not in layout"
    assert [m.is_edge() for m in markers] == [True]
    assert markers[0].edge().to_s() == "(10,-0.625;10,-5)"

    # The port the layout lacks: a small square at the instance port it should expose.
    [(text, markers, _)] = items["LVS.port.missing_in_layout"]
    assert text == "Port 'out2' (s2,o2) in schematic but not in layout"
    assert [m.is_polygon() for m in markers] == [True]
    assert markers[0].polygon().bbox().center().to_s() == "20,-5"

    # Open ports: a box of the port's width (0.5 um) around each.
    opens = {text: [m.box().to_s() for m in markers] for text, markers, _ in items["LVS.open"]}
    assert opens == {
        "Open port: m1,o3 is not connected": ["(9.75,-1.125;10.25,-0.125)"],
        "Open port: s2,o1 is not connected": ["(9.75,-5.5;10.25,-4.5)"],
        "Open port: s2,o2 is not connected": ["(19.75,-5.5;20.25,-4.5)"],
    }


def test_names_no_document_may_hold_still_give_a_readable_report(run_plover, tmp_path):
    """Layout instance names are bytes as the file has them; schematic names
    may hold control characters. Such characters are written as U+FFFD (a
    carriage return as a reference), so the whole report still loads."""
    top = Component("chip", ports=[Port("in", 0, 0, 180)], instances=[
        Instance("mmi1x2_W1", 0, 0, name="m1"), Instance("straight_L10_W500", 50000, 50000, name=b"bad\xff")])
    layout = write_layout(tmp_path / "chip.gds", [WG, MMI, top], top=None)
    schematic = tmp_path / "chip.pic.yml"
    schematic.write_text(json.dumps({
        "instances": {"m1": "mmi1x2", "bell\x07": "straight", "cr\rx": "straight", "ok\u00e9": "straight"},
        "ports": {"in": "m1,o1"}}))
    run = run_plover("lvs", layout, schematic, "-o", "chip.lyrdb", cwd=tmp_path)
    assert run.status == 1, run.stderr

    db = rdb.ReportDatabase("")
    db.load(str(tmp_path / "chip.lyrdb"))
    texts = [next(item.each_value()).string() for item in db.each_item()]
    assert texts[:3] == [
        "Instance 'bell\ufffd' (straight) in schematic but not in layout",
        "Instance 'cr\rx' (straight) in schematic but not in layout",
        "Instance 'ok\u00e9' (straight) in schematic but not in layout",
    ]
    # The layout's straight is a routing piece the schematic may leave out;
    # its ends are open.
    assert "Open port: bad\ufffd,o1 is not connected" in texts
