"""The LVS check from Python: lvs and lvs_ok, their arguments, messages and
the order in which errors are reported."""

import inspect
import json
import os
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest
import yaml

import _plover
import plover
from layout_fixtures import write_layout
from lvs_designs import FAILING_SCHEMATIC, SCHEMATIC, chip_layout, schematic_json


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    # The functions read the project configuration from the working directory up.
    monkeypatch.chdir(tmp_path)


@pytest.fixture
def chip(tmp_path):
    return chip_layout(tmp_path / "chip.gds")


@pytest.fixture
def broken(tmp_path):
    return chip_layout(tmp_path / "broken.gds", s2_y=-5000)


def test_signatures_and_exports():
    assert str(inspect.signature(_plover.lvs)) == (
        "(layout_path, schematic_json, format='yaml', tolerance_nm=None, short_layers=None, connected_layers=None, "
        "equivalent_ports=None, use_pins=None, top_cell=None)")
    assert str(inspect.signature(_plover.lvs_ok)) == "(layout_path, schematic_json, tolerance_nm=None)"
    assert _plover.lvs.__doc__.splitlines()[0] == "Run LVS comparison between a schematic and layout."
    assert _plover.lvs_ok.__doc__.splitlines()[0] == "Check if LVS passes between a schematic and layout."
    assert plover.lvs is _plover.lvs and plover.lvs_ok is _plover.lvs_ok


def test_passing_and_failing(chip, broken):
    assert _plover.lvs(chip, schematic_json(SCHEMATIC)) == "ok: true\nerror_count: 0\n"
    assert _plover.lvs_ok(chip, schematic_json(SCHEMATIC)) is True
    # A failing check is a report, not an exception.
    report = yaml.safe_load(_plover.lvs(broken, schematic_json(FAILING_SCHEMATIC)))
    assert (report["ok"], report["error_count"]) == (False, 6)
    assert _plover.lvs_ok(broken, schematic_json(FAILING_SCHEMATIC)) is False
    as_json = json.loads(_plover.lvs(os.fsencode(broken), schematic_json(FAILING_SCHEMATIC), format="json"))
    assert as_json == report
    lyrdb = _plover.lvs(broken, schematic_json(FAILING_SCHEMATIC), "lyrdb")
    # The items lie on the layout's top cell, whatever the file is called.
    assert "<top-cell>chip</top-cell>" in lyrdb and lyrdb.count("<item>") == 6


def test_schematic_text_is_read_as_given(chip):
    # The text is read in place from the str: a name beyond ASCII (whose
    # UTF-8 form the str makes on demand) comes back whole, whether the call
    # holds the only reference to the text or not.
    schematic = {**SCHEMATIC, "instances": {**SCHEMATIC["instances"], "écart_µ": "mmi1x2"}}
    text = json.dumps({"chip": schematic}, ensure_ascii=False)
    for report in (_plover.lvs(chip, text, "json"),
                   _plover.lvs(chip, json.dumps({"chip": schematic}, ensure_ascii=False), "json")):
        errors = json.loads(report)["instance_errors"]
        assert [error["name"] for error in errors] == ["écart_µ"]
    assert _plover.lvs_ok(chip, text) is False
    assert _plover.lvs_ok(chip, schematic_json(SCHEMATIC)) is True


def test_every_argument_by_keyword(chip):
    text = _plover.lvs(layout_path=chip, schematic_json=schematic_json(SCHEMATIC), format="json", tolerance_nm=1,
                       short_layers=[], connected_layers=[], equivalent_ports={"mmi1x2": ["o2", "o3"]},
                       use_pins=False, top_cell="chip")
    assert json.loads(text) == {"ok": True, "error_count": 0}
    with pytest.warns(UserWarning, match="derive nothing"):  # no layers to derive from
        assert _plover.lvs(chip, schematic_json(SCHEMATIC), equivalent_ports="auto") == "ok: true\nerror_count: 0\n"
    assert _plover.lvs_ok(layout_path=chip, schematic_json=schematic_json(SCHEMATIC), tolerance_nm=None) is True


def test_tolerance_none_lets_the_file_decide(tmp_path):
    gap = chip_layout(tmp_path / "gap.gds", s1_x=10003)
    netlist = schematic_json(SCHEMATIC)
    assert _plover.lvs_ok(gap, netlist) is False
    (tmp_path / "plover.toml").write_text("tolerance = 5\n")
    assert _plover.lvs_ok(gap, netlist) is True
    assert _plover.lvs_ok(gap, netlist, 1) is False  # any given value wins, 1 included
    assert yaml.safe_load(_plover.lvs(gap, netlist, tolerance_nm=None))["ok"] is True


def test_skipped_configuration_is_a_user_warning(chip, tmp_path):
    (tmp_path / "plover.toml").write_text("tolerance = 1.5\n")
    with pytest.warns(UserWarning, match=r"^ignoring .*plover\.toml: "):
        assert _plover.lvs_ok(chip, schematic_json(SCHEMATIC)) is True
    with pytest.warns(UserWarning, match="ignoring"):
        _plover.lvs(chip, schematic_json(SCHEMATIC))


def test_messages(chip, tmp_path):
    good = schematic_json(SCHEMATIC)
    with pytest.raises(ValueError, match=r'^equivalent_ports must be a dict or the string "auto", got "Auto"$'):
        _plover.lvs(chip, good, equivalent_ports="Auto")
    # What would not show, or would show as a plain space, is escaped.
    for given, shown in [('au"to\n', r'"au\"to\n"'), ("auto\x7f\x85", r'"auto\u{7f}\u{85}"'),
                         ("auto\u00a0", r'"auto\u{a0}"'), ("\u200bauto", r'"\u{200b}auto"'),
                         ("auto\ufeff\U000e0041", r'"auto\u{feff}\u{e0041}"'), ("äuto ü中", '"äuto ü中"')]:
        with pytest.raises(ValueError) as raised:
            _plover.lvs(chip, good, equivalent_ports=given)
        assert str(raised.value).endswith("got " + shown), given
    with pytest.raises(ValueError, match="^Failed to parse schematic JSON: "):
        _plover.lvs(chip, "{not json")
    with pytest.raises(ValueError, match="^Failed to parse schematic JSON: "):
        _plover.lvs_ok(chip, "")
    with pytest.raises(ValueError, match="^GDS file error: "):
        _plover.lvs(tmp_path / "nope.gds", good)
    with pytest.raises(ValueError, match="^GDS file error: "):
        _plover.lvs_ok(tmp_path / "nope.gds", good)
    with pytest.raises(ValueError, match="^Cell not found: "):
        _plover.lvs(write_layout(tmp_path / "empty.gds", top=None), good)
    with pytest.raises(ValueError, match="^path contains invalid UTF-8$"):
        _plover.lvs(b"\xff.gds", good)
    with pytest.raises(ValueError, match="^path contains invalid UTF-8$"):
        _plover.lvs_ok(b"\xff.gds", good)
    with pytest.raises(ValueError, match=r"^format must be 'yaml', 'json', 'lyrdb', 'html', or 'junit'$"):
        _plover.lvs(chip, good, format="xml")


def test_error_order(tmp_path):
    missing = tmp_path / "nope.gds"
    # The schematic is parsed first, then the equivalent-ports text is judged,
    # then the layout is read; the format comes last.
    with pytest.raises(ValueError, match="^Failed to parse schematic JSON"):
        _plover.lvs(missing, "[", format="xml", equivalent_ports="Auto")
    # The same when the schematic is read while the layout loads: its
    # top-level keys are plain, its content is not.
    with pytest.raises(ValueError, match="^Failed to parse schematic JSON"):
        _plover.lvs(missing, '{"a": {"instances": 5}, "b": {}}')
    with pytest.raises(ValueError, match="^equivalent_ports must be"):
        _plover.lvs(missing, schematic_json(SCHEMATIC), format="xml", equivalent_ports="Auto")
    with pytest.raises(ValueError, match="^GDS file error"):
        _plover.lvs(missing, schematic_json(SCHEMATIC), format="xml")
    # Wrong kinds come before all of them.
    with pytest.raises(TypeError, match="use_pins"):
        _plover.lvs(missing, "[", format="xml", equivalent_ports="Auto", use_pins=1)


@pytest.mark.parametrize("name", ["lvs", "lvs_ok", "extract_netlist", "extract_ports"])
def test_other_threads_run_during_a_call(chip, name):
    call = {
        "lvs": lambda: _plover.lvs(chip, schematic_json(SCHEMATIC)),
        "lvs_ok": lambda: _plover.lvs_ok(chip, schematic_json(SCHEMATIC)),
        "extract_netlist": lambda: _plover.extract_netlist(chip),
        "extract_ports": lambda: _plover.extract_ports(chip),
    }[name]
    # With a switch interval of a day, this thread only gets the interpreter
    # back while the call runs if the call lets it go. It may come a moment
    # late on a busy machine, so a few tries are allowed; a call that holds
    # the lock never lets it run early.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(86400)
    try:
        for _ in range(20):
            started, done, result = threading.Event(), [], []

            def worker():
                started.set()
                result.append(call())
                done.append(True)

            thread = threading.Thread(target=worker)
            thread.start()
            started.wait()
            ran_during_call = not done
            thread.join()
            assert result and result[0] == call()
            if ran_during_call:
                break
        assert ran_during_call
    finally:
        sys.setswitchinterval(interval)


def test_checks_in_several_threads_at_once(chip, broken):
    jobs = [(chip, SCHEMATIC), (broken, FAILING_SCHEMATIC)] * 4
    alone = [_plover.lvs(path, schematic_json(schematic), "json") for path, schematic in jobs]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda job: _plover.lvs(job[0], schematic_json(job[1]), "json"), jobs))
    assert together == alone and alone[0] != alone[1]


@pytest.mark.parametrize("kwargs, name", [
    ({"layout_path": 3}, "layout_path"),
    ({"schematic_json": b"{}"}, "schematic_json"),
    ({"format": None}, "format"),
    ({"tolerance_nm": "1"}, "tolerance_nm"),
    ({"tolerance_nm": 1.0}, "tolerance_nm"),
    ({"short_layers": "1,0"}, "short_layers"),
    ({"short_layers": [(1,)]}, "short_layers"),
    ({"short_layers": [(1, "0")]}, "short_layers"),
    ({"short_layers": (1, 0)}, "short_layers"),
    ({"connected_layers": [(1, 0)]}, "connected_layers"),
    ({"connected_layers": [((1, 0), (2,))]}, "connected_layers"),
    ({"equivalent_ports": 5}, "equivalent_ports"),
    ({"equivalent_ports": {"pad": "e1"}}, "equivalent_ports"),
    ({"equivalent_ports": {"pad": [1, 2]}}, "equivalent_ports"),
    ({"equivalent_ports": {3: ["e1"]}}, "equivalent_ports"),
    ({"use_pins": 1}, "use_pins"),
    ({"top_cell": 3}, "top_cell"),
])
def test_wrong_argument_kinds(chip, kwargs, name):
    arguments = {"layout_path": chip, "schematic_json": schematic_json(SCHEMATIC), **kwargs}
    with pytest.raises(TypeError, match=name):
        _plover.lvs(**arguments)


def test_wrong_argument_kinds_of_lvs_ok(chip):
    with pytest.raises(TypeError, match="tolerance_nm"):
        _plover.lvs_ok(chip, schematic_json(SCHEMATIC), "5")
    with pytest.raises(TypeError, match="schematic_json"):
        _plover.lvs_ok(chip, {"chip": SCHEMATIC})
    with pytest.raises(TypeError):
        _plover.lvs_ok(chip, schematic_json(SCHEMATIC), 1, format="json")


def test_layer_values_out_of_range(chip):
    with pytest.raises(OverflowError, match="short_layers"):
        _plover.lvs(chip, schematic_json(SCHEMATIC), short_layers=[(2**31, 0)])


def test_lvs_report_takes_the_options_of_lvs_by_name(chip, broken):
    # The same run as lvs with the same options, whichever function is asked.
    for layout, schematic in ((chip, SCHEMATIC), (broken, FAILING_SCHEMATIC)):
        for options in ({}, {"format": "json"}, {"format": "lyrdb", "tolerance_nm": 3, "use_pins": False}):
            assert _plover.lvs_report(layout, schematic_json(schematic), options) == _plover.lvs(
                layout, schematic_json(schematic), **options)
    assert _plover.lvs_report(chip, schematic_json(SCHEMATIC)) == _plover.lvs(chip, schematic_json(SCHEMATIC))
    # None is "not given", as for lvs.
    assert _plover.lvs_report(chip, schematic_json(SCHEMATIC), {"format": None, "top_cell": None}) == (
        "ok: true\nerror_count: 0\n")


@pytest.mark.parametrize("options, message", [
    ({"tolerence_nm": 2}, "lvs_report() got an unknown option 'tolerence_nm'"),
    ({1: 2}, "option names must be str, not int"),
    ({"tolerance_nm": "2"}, "tolerance_nm"),
    ([("format", "json")], "argument 'options' must be a dict or None, not list"),
])
def test_lvs_report_refuses_unknown_or_mistyped_options(chip, options, message):
    with pytest.raises(TypeError, match=message.replace("(", r"\(").replace(")", r"\)")):
        _plover.lvs_report(chip, schematic_json(SCHEMATIC), options)
