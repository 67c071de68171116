"""Layouts as the Tilewright framework builds them: port types, junctions of
several ports, arrays of schematic cells, pins that several cells share, and
the framework's own rules preset (--rules tilewright, rules = "tilewright")."""

import json

import pytest
import yaml

import _plover
from layout_fixtures import Component, Instance, Pin, Port, write_layout


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    # The functions read the project configuration from the working directory up.
    monkeypatch.chdir(tmp_path)


def cells(schematic):
    """The JSON text Python's lvs takes (cell name -> netlist) of one cell or several."""
    return json.dumps({"chip": schematic} if "instances" in schematic else schematic)


def lvs(layout, schematic, **options):
    return yaml.safe_load(_plover.lvs(str(layout), cells(schematic), **options))


def electrical(name, x, y, rotation, cross_section="xs_m1"):
    return Port(name, x, y, rotation, port_type="electrical", cross_section=cross_section)


WG = Component("straight_L10", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)])
PAD = Component("pad_S100", ports=[electrical("e1", 0, 0, 0)], xsections={"xs_m1": 10000})


def test_an_optical_top_port_attaches_to_the_optical_port_beneath_it(tmp_path):
    # The pad's edge lies on the waveguide's end, where the top port o1 is:
    # the top port is optical, so it takes w,o1 (not the pad's electrical
    # port, placed later), and the two instance ports of different types
    # do not connect.
    top = Component(
        "chip",
        ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)],
        instances=[Instance("straight_L10", 0, 0, name="w"), Instance("pad_S100", 0, 0, name="p")],
    )
    layout = write_layout(tmp_path / "chip.gds", [WG, PAD, top], top=None)
    schematic = {"instances": {"w": "straight", "p": "pad"}, "ports": {"o1": "w,o1", "o2": "w,o2"}}
    report = lvs(layout, schematic)
    assert "port_errors" not in report and "net_errors" not in report
    assert report["open_errors"] == [{"instance_ports": ["p,e1"]}]
    extracted = yaml.safe_load(_plover.extract_netlist(str(layout)))
    assert extracted["ports"] == {"o1": "w,o1", "o2": "w,o2"} and not extracted.get("nets")


def test_every_net_of_a_three_port_junction_counts(tmp_path):
    # a's end faces the starts of b and c, which lie together: the layout
    # joins a-b and a-c, the schematic (as the framework writes a junction)
    # a-b and b-c.
    top = Component("chip", instances=[Instance("straight_L10", 0, 0, name="a"),
                                       Instance("straight_L10", 10000, 0, name="b"),
                                       Instance("straight_L10", 10000, 0, name="c")])
    layout = write_layout(tmp_path / "chip.gds", [WG, top], top=None)
    extracted = yaml.safe_load(_plover.extract_netlist(str(layout)))
    assert extracted["nets"] == [{"p1": "a,o2", "p2": "b,o1"}, {"p1": "a,o2", "p2": "c,o1"}]
    schematic = {"instances": {"a": "straight", "b": "straight", "c": "straight"},
                 "nets": [{"p1": "a,o2", "p2": "b,o1"}, {"p1": "b,o1", "p2": "c,o1"}]}
    report = lvs(layout, schematic)
    assert "net_errors" not in report, report
    assert report["open_errors"] == [{"instance_ports": [port]} for port in ("a,o1", "b,o2", "c,o2")]
    # A schematic net to a port beside the junction is still missing.
    schematic["nets"].append({"p1": "a,o2", "p2": "b,o2"})
    assert lvs(layout, schematic)["net_errors"] == [{"error_type": "missing_in_layout", "ports": ["a,o2", "b,o2"]}]


def test_a_schematic_array_of_a_schematic_cell_flattens_per_element(tmp_path):
    unit = Component("unit_N2", instances=[Instance("straight_L10", 0, 0, name="w1")], context=False)
    top = Component("chip", instances=[Instance("unit_N2", 0, 0, name="arr", columns=2, rows=1,
                                                column_vector=(10000, 0))])
    layout = write_layout(tmp_path / "chip.gds", [WG, unit, top], top=None)
    schematic = {
        "chip": {"instances": {"arr": {"component": "unit", "array": {
            "columns": 2, "rows": 1, "column_pitch": 10, "row_pitch": 0}}},
            "ports": {"a_in": "arr<0.0>,o1", "b_out": "arr<1.0>,o2"},
            "nets": [{"p1": "arr<0.0>,o2", "p2": "arr<1.0>,o1"}]},
        "unit": {"instances": {"w1": "straight"}, "ports": {"o1": "w1,o1", "o2": "w1,o2"}},
    }
    report = lvs(layout, schematic)
    # The elements' insides carry the layout's names; the open ends of the
    # row are the only errors (the top cell has no ports).
    assert "instance_errors" not in report and "net_errors" not in report, report
    assert report["open_errors"] == [{"instance_ports": ["arr<0.0>~w1,o1"]}, {"instance_ports": ["arr<1.0>~w1,o2"]}]
    assert [e["name"] for e in report["port_errors"]] == ["a_in", "b_out"]
    assert {e["instance_port"] for e in report["port_errors"]} == {"arr<0.0>~w1,o1", "arr<1.0>~w1,o2"}


def test_a_pin_that_two_cells_of_one_component_carry_counts_once(tmp_path):
    pads = [
        Component(name, ports=[electrical("e1", 0, 0, 0), electrical("e2", 0, 0, 180)],
                  pins=[Pin("e", [0, 1])], xsections={"xs_m1": 10000})
        for name in ("pad_S100", "pad_S80", "pad_S60")
    ]
    top = Component("chip", instances=[Instance("pad_S100", 0, 0, name="p"), Instance("pad_S80", 0, 9000, name="q"),
                                       Instance("pad_S60", 0, 18000, name="r")])
    layout = write_layout(tmp_path / "chip.gds", pads + [top], top=None)
    report = lvs(layout, {"instances": {"p": "pad", "q": "pad", "r": "pad"}})
    assert report["open_errors"] == [{"instance_ports": [f"{i},e1", f"{i},e2"]} for i in "pqr"]


VIA = Component("via_stack_M1", ports=[electrical("e1", 0, 0, 90)], xsections={"xs_m1": 10000})
VIA_SCHEMATIC = {"instances": {"v1": "via_stack", "v2": "via_stack"}, "nets": [{"p1": "v1,e1", "p2": "v2,e1"}]}


@pytest.fixture
def via_stack(tmp_path):
    # Two vias stacked at one point: their ports face the same ways.
    top = Component("chip", instances=[Instance("via_stack_M1", 0, 0, name="v1"),
                                       Instance("via_stack_M1", 0, 0, name="v2")])
    return write_layout(tmp_path / "chip.gds", [VIA, top], top=None)


def test_stacked_electrical_ports_connect_only_under_the_framework_rules(tmp_path, via_stack, run_plover):
    standard = lvs(via_stack, VIA_SCHEMATIC)
    assert (standard["ok"], len(standard["net_errors"]), len(standard["open_errors"])) == (False, 1, 2)
    schematic = tmp_path / "chip.pic.yml"
    schematic.write_text(yaml.safe_dump(VIA_SCHEMATIC))
    run = run_plover("lvs", via_stack, schematic, "-f", "json", "--rules", "tilewright")
    assert (run.status, json.loads(run.stdout), run.stderr) == (0, {"ok": True, "error_count": 0}, "LVS PASSED\n")
    # The configuration file says the same for Python and the command line.
    (tmp_path / "plover.toml").write_text('rules = "tilewright"\n')
    assert lvs(via_stack, VIA_SCHEMATIC) == {"ok": True, "error_count": 0}
    from_file = run_plover("lvs", via_stack, schematic, "-f", "json", cwd=tmp_path)
    assert (from_file.status, from_file.stderr) == (0, "LVS PASSED\n")  # a known key: no warning
    # From Python by name too, without a file.
    (tmp_path / "plover.toml").unlink()
    by_name = _plover.lvs_report(str(via_stack), cells(VIA_SCHEMATIC), {"rules": "tilewright", "format": "json"})
    assert json.loads(by_name) == {"ok": True, "error_count": 0}
    with pytest.raises(ValueError, match='rules must be "tilewright", got "Tilewright"'):
        _plover.lvs_report(str(via_stack), cells(VIA_SCHEMATIC), {"rules": "Tilewright"})


def test_optical_ports_keep_facing_under_the_framework_rules(tmp_path, run_plover):
    stacked = Component("chip", instances=[Instance("straight_L10", 0, 0, name="w1"),
                                           Instance("straight_L10", 0, 0, name="w2")])
    layout = write_layout(tmp_path / "chip.gds", [WG, stacked], top=None)
    (tmp_path / "plover.toml").write_text('rules = "tilewright"\n')
    report = lvs(layout, {"instances": {"w1": "straight", "w2": "straight"},
                          "nets": [{"p1": "w1,o1", "p2": "w2,o1"}]})
    assert report["net_errors"] == [{"error_type": "missing_in_layout", "ports": ["w1,o1", "w2,o1"]}]


@pytest.fixture
def unused_port(tmp_path):
    # The coupler's second output is used on neither side.
    coupler = Component("coupler_G2", ports=[Port("o1", 0, 0, 180), Port("o2", 5000, 0, 0), Port("o3", 5000, 800, 0)])
    top = Component("chip", ports=[Port("in", 0, 0, 180)],
                    instances=[Instance("coupler_G2", 0, 0, name="c"), Instance("straight_L10", 5000, 0, name="w")])
    layout = write_layout(tmp_path / "chip.gds", [WG, coupler, top], top=None)
    schematic = {"instances": {"c": "coupler", "w": "straight"}, "nets": [{"p1": "c,o2", "p2": "w,o1"}],
                 "ports": {"in": "c,o1"}}
    return layout, schematic


def test_a_port_open_on_both_sides_is_intended_only_under_the_framework_rules(tmp_path, unused_port, run_plover):
    layout, schematic = unused_port
    # w,o2 is open in the layout but the schematic has no net for it either;
    # c,o3 likewise. Without the preset both are errors, as ever.
    standard = lvs(layout, schematic)
    assert standard == {"ok": False, "error_count": 2,
                        "open_errors": [{"instance_ports": ["c,o3"]}, {"instance_ports": ["w,o2"]}]}
    (tmp_path / "plover.toml").write_text('rules = "tilewright"\n')
    report = lvs(layout, schematic)
    assert report == {"ok": True, "error_count": 0,
                      "intended_opens": [{"instance_ports": ["c,o3"]}, {"instance_ports": ["w,o2"]}]}
    assert json.loads(_plover.lvs(str(layout), cells(schematic), format="json")) == report
    assert _plover.lvs_ok(str(layout), cells(schematic)) is True
    lyrdb = _plover.lvs(str(layout), cells(schematic), format="lyrdb")
    assert "<name>intended_open</name>" in lyrdb and lyrdb.count("<category>LVS.intended_open</category>") == 2
    # A port the schematic connects stays an error when the layout leaves it open.
    connected = {**schematic, "ports": {"in": "c,o1", "out": "w,o2"}}
    report = lvs(layout, connected)
    assert report["open_errors"] == [{"instance_ports": ["w,o2"]}]
    assert report["intended_opens"] == [{"instance_ports": ["c,o3"]}]


def test_unknown_rules_are_refused_clearly(tmp_path, via_stack, run_plover):
    schematic = tmp_path / "chip.pic.yml"
    schematic.write_text(yaml.safe_dump(VIA_SCHEMATIC))
    run = run_plover("lvs", via_stack, schematic, "--rules", "tilewrite")
    assert run.status == 2 and "--rules" in run.stderr and "tilewright" in run.stderr
    (tmp_path / "plover.toml").write_text('rules = "tilewrite"\n')
    run = run_plover("lvs", via_stack, schematic, "-f", "yaml", cwd=tmp_path)
    assert "key 'rules' must be \"tilewright\"" in run.stderr
    with pytest.warns(UserWarning, match="key 'rules' must be"):
        _plover.lvs(str(via_stack), cells(VIA_SCHEMATIC))
