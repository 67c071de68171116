"""The lyrdb of a failing run, read back by an independent report-database
reader (klayout's): one item per error, in its category, with its markers
at the layout positions."""

import pytest

from lvs_designs import FAILED_LINE

rdb = pytest.importorskip("klayout.rdb")
pytest.importorskip("klayout.db")  # binds the geometry types of the marker values


def test_failing_run_loads_with_one_item_per_error(run_plover, failing, tmp_path):
    layout, schematic = failing
    run = run_plover("lvs", layout, schematic, "-o", "broken.lyrdb", cwd=tmp_path)
    assert run.status == 1
    assert run.stderr == "Wrote LVS report to broken.lyrdb\n" + FAILED_LINE

    db = rdb.ReportDatabase("")
    db.load(str(tmp_path / "broken.lyrdb"))
    assert db.top_cell_name == "broken"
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
