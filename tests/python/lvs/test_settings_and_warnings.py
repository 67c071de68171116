"""The settings check, and the warnings where a typo silently changes what
is checked (the verdict stays as it is)."""

import json
import warnings

import pytest
import yaml

import _plover
from layout_fixtures import Component, Instance, Port, write_layout


def straight(name, settings):
    return Component(name, ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)], settings=settings)


def chip(path, cells, placed):
    """A top cell whose ports sit on the outer ends of a row of pieces."""
    top = Component("chip", ports=[Port("in", 0, 0, 180), Port("out", 10000 * len(placed), 0, 0)],
                    instances=[Instance(cell, 10000 * k, 0, name=name) for k, (name, cell) in enumerate(placed)])
    return write_layout(path, list(cells) + [top], top=None)


def netlist(instances, nets=(), ports=None):
    return {"instances": instances, "nets": [{"p1": a, "p2": b} for a, b in nets],
            "ports": ports or {}}


STRAIGHT_12 = straight("straight_L12", "{'cross_section'=>'strip','length'=>##12,'npoints'=>#2,'width'=>nil}")
RING = straight("ring_single_G0p2", "{'gap'=>##0.2,'radius'=>##10}")


def settings_case(tmp_path, length, gap):
    layout = chip(tmp_path / "chip.gds", [STRAIGHT_12, RING], [("s", "straight_L12"), ("r", "ring_single_G0p2")])
    schematic = netlist(
        {"s": {"component": "straight", "settings": {"length": length, "width": None, "cross_section": "strip"}},
         "r": {"component": "ring_single", "settings": {"gap": gap, "radius": 10}}},
        [("s,o2", "r,o1")], {"in": "s,o1", "out": "r,o2"})
    return layout, json.dumps({"chip": schematic})


def test_settings_mismatch_fails_only_when_checked(tmp_path):
    layout, schematic = settings_case(tmp_path, 10, 0.25)
    assert _plover.lvs_report(str(layout), schematic) == "ok: true\nerror_count: 0\n"
    report = yaml.safe_load(_plover.lvs_report(str(layout), schematic, {"check_settings": True}))
    assert report["ok"] is False
    assert report["instance_errors"] == [
        {"error_type": "settings_mismatch", "name": "s", "component": "straight",
         "settings": [{"key": "length", "schematic": 10, "layout": 12.0}]},
        {"error_type": "settings_mismatch", "name": "r", "component": "ring_single",
         "settings": [{"key": "gap", "schematic": 0.25, "layout": 0.2}]},
    ]


@pytest.mark.parametrize("length, gap", [(12, 0.2), (12.000000000001, 0.2 * (1 + 5e-10))])
def test_equal_settings_pass(tmp_path, length, gap):
    # 12 and 12.0 are one value, and so are numbers within a relative 1e-9;
    # the layout's 'npoints', which the schematic lacks, is not compared.
    layout, schematic = settings_case(tmp_path, length, gap)
    assert _plover.lvs_report(str(layout), schematic, {"check_settings": True}) == "ok: true\nerror_count: 0\n"


def test_settings_mismatch_on_the_command_line(tmp_path, run_plover):
    layout, schematic = settings_case(tmp_path, 10, 0.2)
    path = tmp_path / "chip.pic.yml"
    path.write_text(yaml.safe_dump(json.loads(schematic)["chip"]))
    assert run_plover("lvs", layout, path, cwd=tmp_path).status == 0
    run = run_plover("lvs", layout, path, "--check-settings", cwd=tmp_path)
    assert run.status == 1
    assert run.stderr == "LVS FAILED: 1 error(s) (1 instance, 0 net, 0 port, 0 open, 0 short)\n"
    # The item's text, as the report database quotes it.
    text = r"Instance \'s\' (straight): settings differ from its layout cell\'s (length: schematic 10, layout 12.0)"
    assert text.replace("'", "&apos;") in run.stdout
    assert "<name>settings_mismatch</name>" in run.stdout


# --- warnings where a typo changes the check --------------------------------

WG = Component("wg", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)])


@pytest.fixture
def pair(tmp_path):
    """A layout of two joined straights and a matching schematic file."""
    layout = chip(tmp_path / "chip.gds", [WG], [("wg1", "wg"), ("wg2", "wg")])
    cell = netlist({"wg1": "wg", "wg2": "wg"}, [("wg1,o2", "wg2,o1")], {"in": "wg1,o1", "out": "wg2,o2"})
    (tmp_path / "chip.pic.yml").write_text(yaml.safe_dump(cell))
    return layout, cell


def python_warnings(layout, cell, options=None):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        text = _plover.lvs_report(str(layout), json.dumps({"chip": cell}), options)
    return yaml.safe_load(text), [str(w.message) for w in caught if w.category is UserWarning]


def test_no_warning_on_a_sound_check(run_plover, pair, tmp_path):
    layout, cell = pair
    run = run_plover("lvs", layout, tmp_path / "chip.pic.yml", cwd=tmp_path)
    assert run.stderr == "LVS PASSED\n"
    assert python_warnings(layout, cell)[1] == []


def test_unknown_configuration_key(run_plover, pair, tmp_path, monkeypatch):
    layout, cell = pair
    (tmp_path / "plover.toml").write_text("tolernce = 5\nfrobnicate = true\n")
    run = run_plover("lvs", layout, tmp_path / "chip.pic.yml", cwd=tmp_path)
    assert run.status == 0
    # In the table's order, which is by key.
    assert run.stderr == ("Warning: plover.toml: unknown key 'frobnicate'\n"
                          "Warning: plover.toml: unknown key 'tolernce' (did you mean 'tolerance'?)\nLVS PASSED\n")
    (tmp_path / "plover.toml").unlink()
    (tmp_path / "pyproject.toml").write_text("[tool.plover]\ntop_cell = 'chip'\n")
    monkeypatch.chdir(tmp_path)
    _, told = python_warnings(layout, cell)
    assert told == ["pyproject.toml [tool.plover]: unknown key 'top_cell' (did you mean 'top-cell'?)"]


@pytest.mark.parametrize("edit, expected", [
    (lambda c: c["nets"].append({"p1": "wg1,o2", "p2": "wgg2,o1"}),
     "schematic cell 'chip': net wg1,o2 <-> wgg2,o1 names instance 'wgg2' that the cell does not have "
     "(did you mean 'wg2'?)"),
    (lambda c: c.update(connections={"wg_1,o2": "wg2,o1"}),
     "schematic cell 'chip': connection wg_1,o2 -> wg2,o1 names instance 'wg_1' that the cell does not have "
     "(did you mean 'wg1'?)"),
    (lambda c: c.update(routes={"r1": {"links": {"wg1,o2": "xyz,o1"}}}),
     "schematic cell 'chip': route 'r1' link wg1,o2 -> xyz,o1 names instance 'xyz' that the cell does not have"),
    (lambda c: c["ports"].update(out="wg3,o2"),
     "schematic cell 'chip': port 'out' (wg3,o2) names instance 'wg3' that the cell does not have "
     "(did you mean 'wg1'?)"),
])
def test_reference_to_a_missing_instance(run_plover, pair, tmp_path, edit, expected):
    layout, cell = pair
    edit(cell)
    (tmp_path / "chip.pic.yml").write_text(yaml.safe_dump(cell))
    run = run_plover("lvs", layout, tmp_path / "chip.pic.yml", "-f", "json", cwd=tmp_path)
    assert run.stderr.splitlines()[0] == "Warning: " + expected
    report, told = python_warnings(layout, cell)
    assert told == [expected]
    # The verdict is the comparison's, as without the warning.
    assert json.loads(run.stdout)["ok"] == report["ok"]


def test_auto_without_layers_and_unknown_top_cell(run_plover, pair, tmp_path):
    layout, cell = pair
    run = run_plover("lvs", layout, tmp_path / "chip.pic.yml", "--equivalent-ports", "auto",
                     "--top-cell", "chp", cwd=tmp_path)
    assert run.status == 0
    assert run.stderr == ('Warning: equivalent ports "auto" derive nothing without short layers or connected layers\n'
                          "Warning: top cell 'chp' names no schematic cell (did you mean 'chip'?)\nLVS PASSED\n")
    _, told = python_warnings(layout, cell, {"equivalent_ports": "auto", "top_cell": "chip"})
    assert told == ['equivalent ports "auto" derive nothing without short layers or connected layers']
    # With a short layer "auto" has something to derive from.
    _, told = python_warnings(layout, cell, {"equivalent_ports": "auto", "short_layers": [(1, 0)]})
    assert told == []
