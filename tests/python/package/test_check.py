"""plover.check and plover.extract: the report and the netlist as Python objects."""

import dataclasses
import json
import subprocess
import sys
from pathlib import Path

import pytest
import yaml

import plover
from plover import InstanceError, LvsReport, NetError, OpenError, OtherError, PortError, ShortError

EXAMPLES = Path(__file__).resolve().parents[3] / "examples"
MZI, MZI_ERRORS, SCHEMATIC = EXAMPLES / "mzi.gds", EXAMPLES / "mzi_errors.gds", EXAMPLES / "mzi.pic.yml"


def report_text(layout, format, **options):
    return plover.lvs(layout, plover.load_schematics([str(SCHEMATIC)]), format=format, **options)


def test_a_passing_check():
    report = plover.check(MZI, SCHEMATIC)
    assert (report.ok, report.error_count, list(report), str(report)) == (True, 0, [], "LVS PASSED")
    assert report.to_dict() == {"ok": True, "error_count": 0}
    assert set(report.errors) == {"instance", "net", "port", "open", "short"}


def test_a_failing_check_reads_as_typed_records():
    report = plover.check(MZI_ERRORS, SCHEMATIC, short_layers=[(1, 0)])
    assert not report.ok and report.error_count == 12
    assert report.errors["instance"] == (
        InstanceError("missing_in_layout", "heater", component="straight_heater"),
        InstanceError("component_mismatch", "combiner", schematic_component="mmi2x2", layout_component="coupler"),
    )
    assert report.errors["net"][0] == NetError("missing_in_layout", ("combiner,o3", "s_out1,o1"))
    assert report.errors["port"] == (PortError("mismatch", "in2", schematic_port="s_in2,o1", layout_port="s_in1,o1"),)
    assert report.errors["open"][0] == OpenError(("s_in2,o1",))
    (short,) = report.errors["short"]
    assert isinstance(short, ShortError)
    assert (short.chain1, short.chain2, short.through_chains) == ("splitter,o4 -> combiner,o1", "gc_a,o1 -> gc_b,o1", ())
    assert short.overlap_polygons[0][0] == (82.0, -30.822)
    # Iteration goes kind by kind, in report order.
    assert [error.kind for error in report] == ["instance"] * 2 + ["net"] * 5 + ["port"] + ["open"] * 3 + ["short"]
    with pytest.raises(dataclasses.FrozenInstanceError):
        short.chain1 = "x"  # type: ignore[misc]


@pytest.mark.parametrize("layout, options", [(MZI, {}), (MZI_ERRORS, {}), (MZI_ERRORS, {"short_layers": [(1, 0)]}),
                                             (MZI_ERRORS, {"tolerance_nm": 3, "use_pins": False})])
def test_the_report_holds_what_the_text_reports_say(layout, options):
    report = plover.check(layout, SCHEMATIC, **options)
    assert report.to_dict() == json.loads(report_text(layout, "json", **options))
    assert report.to_dict() == yaml.safe_load(report_text(layout, "yaml", **options))
    assert list(report.to_dict()) == list(json.loads(report_text(layout, "json", **options)))
    assert LvsReport.from_dict(report.to_dict()) == report


@pytest.mark.parametrize("layout, options", [(MZI, []), (MZI_ERRORS, []), (MZI_ERRORS, ["--short-layer", "1,0"])])
def test_str_is_the_verdict_line_of_the_command_line(layout, options):
    run = subprocess.run([sys.executable, "-m", "plover", "lvs", str(layout), str(SCHEMATIC), "-f", "json", *options],
                         capture_output=True, text=True, timeout=120)
    short_layers = [(1, 0)] if options else None
    assert str(plover.check(layout, SCHEMATIC, short_layers=short_layers)) + "\n" == run.stderr


def test_options_not_given_come_from_the_project_file(tmp_path, monkeypatch):
    (tmp_path / "plover.toml").write_text("short-layers = [[1, 0]]\n")
    monkeypatch.chdir(tmp_path)
    assert len(plover.check(MZI_ERRORS, SCHEMATIC).errors["short"]) == 1
    assert plover.check(MZI_ERRORS, SCHEMATIC, short_layers=[]).errors["short"] == ()


def test_several_schematic_files_and_named_cells(tmp_path, monkeypatch):
    monkeypatch.chdir(EXAMPLES)
    named = plover.check("mzi.gds", "top:mzi.pic.yml", "spare:chip.pic.yml", top_cell="top")
    assert named.ok


@pytest.mark.parametrize("call, error, message", [
    (lambda: plover.check(MZI), TypeError, "at least one schematic file"),
    (lambda: plover.check(MZI, SCHEMATIC, format="yaml"), TypeError, "takes no 'format'"),
    (lambda: plover.check(MZI, SCHEMATIC, no_such_option=1), TypeError, "no_such_option"),
    (lambda: plover.check(MZI, SCHEMATIC, tolerance_nm="2"), TypeError, "tolerance_nm"),
    (lambda: plover.check(MZI, SCHEMATIC, equivalent_ports="Auto"), ValueError, 'got "Auto"'),
    (lambda: plover.check(EXAMPLES / "missing.gds", SCHEMATIC), ValueError, "GDS file error"),
    (lambda: plover.check(MZI, EXAMPLES / "missing.pic.yml"), ValueError, "Failed to load schematics"),
    (lambda: plover.extract(EXAMPLES / "missing.gds"), ValueError, "GDS file error"),
    (lambda: plover.extract(MZI, tolerance_nm=None), TypeError, "tolerance_nm"),
])
def test_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_a_newer_reports_fields_and_kinds_are_kept():
    data = {
        "ok": False,
        "error_count": 3,
        "instance_errors": [{"id": "I1", "error_type": "settings_mismatch", "name": "h", "setting": "length"}],
        "net_errors": [{"error_type": "missing_in_layout", "ports": ["a,o1", "b,o1"],
                        "explanation": {"nearest": "b,o2", "distance_um": 0.5}}],
        "joint_errors": [{"id": "J1", "at": [1.0, 2.0]}],
        "intended_opens": [{"instance_ports": ["c,o1"]}],
        "warnings": ["a warning"],
    }
    report = LvsReport.from_dict(data)
    (instance,) = report.errors["instance"]
    assert isinstance(instance, InstanceError) and instance.error_type == "settings_mismatch"
    assert instance.extra == {"id": "I1", "setting": "length"}
    assert report.errors["net"][0].extra == {"explanation": {"nearest": "b,o2", "distance_um": 0.5}}
    assert report.errors["joint"] == (OtherError("joint", {"id": "J1", "at": [1.0, 2.0]}),)
    assert report.extra == {"intended_opens": [{"instance_ports": ["c,o1"]}], "warnings": ["a warning"]}
    assert [error.kind for error in report] == ["instance", "net", "joint"]
    assert report.to_dict() == data and list(report.to_dict()) == list(data)
    assert str(report) == "LVS FAILED: 3 error(s) (1 instance, 1 net, 0 port, 0 open, 0 short)"


@pytest.mark.parametrize("data", [[], {"error_count": 0}, {"ok": "yes"}, {"ok": False, "net_errors": [{"ports": []}]}])
def test_what_is_no_report_is_refused(data):
    with pytest.raises(ValueError):
        LvsReport.from_dict(data)


@pytest.mark.parametrize("tolerance_nm", [1, 2])
def test_extract_is_the_json_netlist_as_a_dict(tolerance_nm):
    netlist = plover.extract(MZI_ERRORS, tolerance_nm=tolerance_nm)
    assert netlist == json.loads(plover.extract_netlist(MZI_ERRORS, format="json", tolerance_nm=tolerance_nm))
    assert netlist["instances"]["combiner"] == "coupler"
    assert {"p1": "s_in1,o2", "p2": "splitter,o1"} in netlist["nets"]
