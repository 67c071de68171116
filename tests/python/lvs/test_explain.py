"""--explain and the joint checks: why an open port stayed open, where a
missing connection's trace stopped, and connected ports that differ."""

import json

import pytest
import yaml

import _plover
from layout_fixtures import Component, Instance, Port, write_layout

# A straight of 10 um, its ends facing apart (1 dbu = 1 nm).
WG = Component("wg", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)])
# The same with a narrower cross-section of the same name, an electrical one,
# and one whose two ports meet at one spot.
NARROW = Component("narrow", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)], xsections={"xs_sc": 450})
METAL = Component("metal", ports=[Port("o1", 0, 0, 180, port_type="electrical"),
                                  Port("o2", 10000, 0, 0, port_type="electrical")])
# Ports without a port type: they connect to typed ones, which a joint check reports.
UNTYPED = Component("untyped", ports=[Port("o1", 0, 0, 180, port_type=None), Port("o2", 10000, 0, 0, port_type=None)])
FOLDED = Component("folded", ports=[Port("o1", 0, 0, 0), Port("o2", 0, 0, 180)])


def two_pieces(path, second="wg", x=10000, y=0, rotation=0.0):
    """a (a wg at the origin) and b (a `second` whose o1 lies at x, y)."""
    components = [WG] + [c for c in (NARROW, METAL, UNTYPED) if c.name == second]
    return write_layout(path, components, [Instance("wg", 0, 0, name="a"),
                                           Instance(second, x, y, rotation=rotation, name="b")])


def schematic(instances, nets=()):
    return json.dumps({"top": {"instances": {name: {"component": component} for name, component in instances.items()},
                               "nets": [{"p1": p1, "p2": p2} for p1, p2 in nets]}})


def report(path, schematic_json, **options):
    return yaml.safe_load(_plover.lvs_report(str(path), schematic_json, options))


def open_explanations(result):
    return {port: explanation for error in result.get("open_errors", [])
            for port, explanation in error.get("explanation", {}).items()}


def near(nearest, dx, dy, facing, reasons):
    return {"nearest": nearest, "dx_nm": dx, "dy_nm": dy, "facing_difference_deg": facing, "reasons": reasons}


NEAR_MISSES = [
    # (name, second component, x, y, rotation, explanation of a,o2)
    ("tolerance plus 1 nm", "wg", 10002, 0, 0.0, near("b,o1", 2, 0, 0.0, ["farther than the tolerance (1 nm)"])),
    ("2 nm below", "wg", 10000, -2, 0.0, near("b,o1", 0, -2, 0.0, ["farther than the tolerance (1 nm)"])),
    ("facing 179 degrees", "wg", 10000, 0, -1.0, near("b,o1", 0, 0, 1.0, ["not facing each other (1 degrees off)"])),
    ("facing 181 degrees", "wg", 10000, 0, 1.0, near("b,o1", 0, 0, 1.0, ["not facing each other (1 degrees off)"])),
    ("facing 185 degrees", "wg", 10000, 0, 5.0, near("b,o1", 0, 0, 5.0, ["not facing each other (5 degrees off)"])),
    ("widths 0.5 and 0.45 um", "narrow", 10002, 0, 0.0,
     near("b,o1", 2, 0, 0.0, ["farther than the tolerance (1 nm)", "widths differ (0.5 vs 0.45 um)"])),
    ("optical and electrical", "metal", 10002, 0, 0.0,
     near("b,o1", 2, 0, 0.0, ["farther than the tolerance (1 nm)", "port types differ (optical vs electrical)"])),
]


@pytest.mark.parametrize("name, second, x, y, rotation, expected", NEAR_MISSES, ids=[n[0] for n in NEAR_MISSES])
def test_near_misses(tmp_path, name, second, x, y, rotation, expected):
    layout = two_pieces(tmp_path / "near.gds", second, x, y, rotation)
    result = report(layout, schematic({"a": "wg", "b": second}), explain=True)
    explained = open_explanations(result)
    assert explained["a,o2"] == expected
    # Far from everything else, the outer ends find nothing.
    assert explained["a,o1"] == {"nearest": None, "radius_um": 2.0}


def test_exactly_the_tolerance_connects_and_warns(tmp_path):
    layout = two_pieces(tmp_path / "touch.gds", x=10001)
    result = report(layout, schematic({"a": "wg", "b": "wg"}), explain=True)
    assert set(open_explanations(result)) == {"a,o1", "b,o2"}
    assert result["warnings"] == [{
        "kind": "offset", "ports": ["a,o2", "b,o1"], "dx_nm": 1, "dy_nm": 0,
        "text": "Joint a,o2 <-> b,o1: ports lie apart by dx 1 nm, dy 0 nm, within the tolerance"}]


def test_two_ports_of_one_instance(tmp_path):
    layout = write_layout(tmp_path / "folded.gds", [FOLDED], [Instance("folded", 0, 0, name="f")])
    explained = open_explanations(report(layout, schematic({"f": "folded"}), explain=True))
    assert explained == {"f,o1": near("f,o2", 0, 0, 0.0, ["the same instance"]),
                         "f,o2": near("f,o1", 0, 0, 0.0, ["the same instance"])}


def test_radius_bounds_the_search(tmp_path):
    layout = two_pieces(tmp_path / "far.gds", x=13000)  # 3 um apart
    explained = open_explanations(report(layout, schematic({"a": "wg", "b": "wg"}), explain=True))
    assert explained["a,o2"]["nearest"] is None
    wide = open_explanations(report(layout, schematic({"a": "wg", "b": "wg"}), explain_radius_um=3.5))
    assert wide["a,o2"]["nearest"] == "b,o1" and wide["a,o2"]["dx_nm"] == 3000
    # Ten tolerances beyond 2 um widen the default.
    tolerant = open_explanations(report(layout, schematic({"a": "wg", "b": "wg"}), explain=True, tolerance_nm=400))
    assert tolerant["a,o2"]["nearest"] == "b,o1"


@pytest.mark.parametrize("second, kind, values", [
    ("narrow", "width_mismatch", ["0.5", "0.45"]),
    ("untyped", "port_type_mismatch", ["optical", None]),
])
def test_joint_warnings_and_strict(tmp_path, run_plover, second, kind, values):
    layout = two_pieces(tmp_path / "joint.gds", second)
    schematic_json = schematic({"a": "wg", "b": second}, [("a,o2", "b,o1")])
    # Without the checks nothing changes.
    assert "warnings" not in report(layout, schematic_json)
    result = report(layout, schematic_json, check_joints=True)
    [warning] = result["warnings"]
    assert (warning["kind"], warning["ports"], warning["values"]) == (kind, ["a,o2", "b,o1"], values)
    assert result["ok"] is False and result["error_count"] == 2  # the two outer ends are open
    assert report(layout, schematic_json, check_joints=True, strict=True)["ok"] is False

    # A schematic whose outer ends are the cell's ports: the check passes but for the warning.
    closed = json.loads(schematic_json)["top"]
    closed["ports"] = {"in": "a,o1", "out": "b,o2"}
    top = Component("top", ports=[Port("in", 0, 0, 180), Port("out", 20000, 0, 0)],
                    instances=[Instance("wg", 0, 0, name="a"), Instance(second, 10000, 0, name="b")])
    chip = write_layout(tmp_path / "chip.gds", [WG] + [c for c in (NARROW, METAL, UNTYPED) if c.name == second] + [top],
                        top=None)
    (tmp_path / "chip.json").write_text(json.dumps(closed))
    run = run_plover("lvs", chip, tmp_path / "chip.json", "-f", "json", "--check-joints", cwd=tmp_path)
    assert run.status == 0, run.stderr
    assert run.stderr == f"Warning: 1 joint warning(s): 1 {kind}\nLVS PASSED\n"
    strict = run_plover("lvs", chip, tmp_path / "chip.json", "-f", "json", "--check-joints", "--strict", cwd=tmp_path)
    assert strict.status == 1
    assert strict.stderr.splitlines()[-1] == (
        "LVS FAILED: 0 error(s) (0 instance, 0 net, 0 port, 0 open, 0 short), 1 warning(s) failing under --strict")
    assert json.loads(strict.stdout)["ok"] is False


def test_missing_connection_traces(tmp_path):
    # a -> r (a routing piece the schematic does not list) whose far end is
    # open; b stands apart; t, three-ported, sits on c's end.
    tee = Component("tee", ports=[Port("o1", 0, 0, 180), Port("o2", 5000, 0, 0), Port("o3", 5000, 5000, 90)])
    layout = write_layout(tmp_path / "trace.gds", [WG, tee], [
        Instance("wg", 0, 0, name="a"), Instance("wg", 10000, 0, name="r"), Instance("wg", 50000, 0, name="b"),
        Instance("wg", 0, 40000, name="c"), Instance("tee", 10000, 40000, name="t")])
    nets = [("a,o2", "b,o1"), ("c,o2", "b,o2"), ("a,o1", "c,o9")]
    result = report(layout, schematic({"a": "wg", "b": "wg", "c": "wg"}, nets), explain=True)
    explained = {tuple(e["ports"]): e["explanation"] for e in result["net_errors"]
                 if e["error_type"] == "missing_in_layout"}
    assert explained[("a,o2", "b,o1")] == {
        "a,o2": {"stopped_at": "r,o2", "found": "open_port", "through": ["r"],
                 "text": "the trace from a,o2 stopped at r,o2: an open port (through 1 routing piece)"},
        "b,o1": {"stopped_at": "b,o1", "found": "open_port",
                 "text": "the trace from b,o1 stopped at b,o1: an open port"},
    }
    assert explained[("c,o2", "b,o2")]["c,o2"] == {
        "stopped_at": "t,o1", "found": "not_in_schematic", "component": "tee",
        "text": "the trace from c,o2 stopped at t,o1: instance 't' (tee) that the schematic does not have"}
    assert explained[("a,o1", "c,o9")]["c,o9"]["found"] == "no_such_port"


def test_extract_explains_open_ports(tmp_path, run_plover):
    layout = two_pieces(tmp_path / "near.gds", x=10002)
    plain = run_plover("extract", layout, cwd=tmp_path)
    explained = run_plover("extract", layout, "--explain", cwd=tmp_path)
    assert explained.status == 0, explained.stderr
    document = yaml.safe_load(explained.stdout)
    # The netlist as without the option, then the open ports and their explanations.
    assert {k: v for k, v in document.items() if k in yaml.safe_load(plain.stdout)} == yaml.safe_load(plain.stdout)
    opens = {entry["port"]: entry["explanation"] for entry in document["open_ports"]}
    assert opens["a,o2"] == near("b,o1", 2, 0, 0.0, ["farther than the tolerance (1 nm)"])
    assert set(opens) == {"a,o1", "a,o2", "b,o1", "b,o2"}


def test_lyrdb_reason_and_marker(tmp_path, run_plover):
    rdb = pytest.importorskip("klayout.rdb")
    pytest.importorskip("klayout.db")  # the edges' type
    layout = two_pieces(tmp_path / "near_v2.gds", x=10002)
    (tmp_path / "s.json").write_text(schematic({"a": "wg", "b": "wg"}))
    run = run_plover("lvs", layout, tmp_path / "s.json", "--explain", "-o", "r.lyrdb", cwd=tmp_path)
    assert run.status == 1
    db = rdb.ReportDatabase("")
    db.load(str(tmp_path / "r.lyrdb"))
    # The file is near_v2.gds; the items lie on its top cell.
    assert db.top_cell_name == "top"
    assert {db.cell_by_id(item.cell_id()).name() for item in db.each_item()} == {"top"}
    def paths(categories):
        for category in categories:
            yield category.path()
            yield from paths(category.each_sub_category())

    assert {"LVS.warning.width_mismatch", "LVS.warning.offset"} <= set(paths(db.each_category()))
    items = {}
    for item in db.each_item():
        values = list(item.each_value())
        items[values[0].string()] = [v.edge().to_s() for v in values[1:] if v.is_edge()]
    text = ("Open port: a,o2 is not connected (nearest port b,o1 at dx 2 nm, dy 0 nm, facing 0 degrees off: "
            "farther than the tolerance (1 nm))")
    assert text in items
    assert items[text] == ["(10,0;10.002,0)"]


@pytest.mark.parametrize("options, error, message", [
    ({"explain": "yes"}, TypeError, "explain"),
    ({"explain_radius_um": "2"}, TypeError, "explain_radius_um"),
    ({"explain_radius_um": True}, TypeError, "explain_radius_um"),
    ({"explain_radius_um": 0}, ValueError, "explain_radius_um must be above 0 and at most 1000 micrometres"),
    ({"explain_radius_um": 1000.5}, ValueError, "explain_radius_um must be above 0"),
    ({"strict": 1}, TypeError, "strict"),
])
def test_bad_check_options(tmp_path, options, error, message):
    layout = two_pieces(tmp_path / "near.gds")
    with pytest.raises(error, match=message):
        _plover.lvs_report(str(layout), schematic({"a": "wg", "b": "wg"}), options)


def test_bad_radius_on_the_command_line(tmp_path, run_plover):
    layout = two_pieces(tmp_path / "near.gds")
    for value in ("0", "-1", "1001", "x"):
        assert run_plover("extract", layout, "--explain-radius", value, cwd=tmp_path).status == 2
