"""The bundled examples: examples/mzi.gds passes against examples/mzi.pic.yml,
examples/mzi_errors.gds fails with exactly the mistakes drawn into it, and
examples/make_example.py writes the checked-in files byte for byte."""

import importlib.util
import json
from pathlib import Path

import gdstk
import pytest
import yaml

import plover

EXAMPLES = Path(__file__).resolve().parents[3] / "examples"
PASSING = EXAMPLES / "mzi.gds"
FAILING = EXAMPLES / "mzi_errors.gds"
SCHEMATIC = EXAMPLES / "mzi.pic.yml"
# The gdstk release the checked-in files were written with; others may lay
# the same content out differently.
WRITTEN_WITH_GDSTK = "1.0.2"


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    # The LVS functions read the project configuration from the working directory up.
    monkeypatch.chdir(tmp_path)


@pytest.fixture(scope="module")
def schematic():
    return plover.load_schematics([str(SCHEMATIC)])


def test_passing_example(schematic, run_plover):
    assert plover.lvs_ok(str(PASSING), schematic) is True
    # The overlap check finds nothing either: no two routes touch.
    report = plover.lvs(str(PASSING), schematic, short_layers=[(1, 0)])
    assert report == "ok: true\nerror_count: 0\n"
    # The README's first command, as the console would run it.
    run = run_plover("lvs", PASSING, SCHEMATIC, "-f", "yaml")
    assert (run.status, yaml.safe_load(run.stdout), run.stderr) == (0, {"ok": True, "error_count": 0}, "LVS PASSED\n")


def test_failing_example_reports_each_planted_mistake(schematic):
    report = yaml.safe_load(plover.lvs(str(FAILING), schematic, short_layers=[(1, 0)]))
    assert (report["ok"], report["error_count"]) == (False, 12)

    # Missing instance (the heater) and wrong component (the combiner).
    assert report["instance_errors"] == [
        {"error_type": "missing_in_layout", "name": "heater", "component": "straight_heater"},
        {"error_type": "component_mismatch", "name": "combiner", "schematic_component": "mmi2x2",
         "layout_component": "coupler"},
    ]
    nets = [(e["error_type"], sorted(e["ports"])) for e in report["net_errors"]]
    assert sorted(nets) == sorted([
        # Misrouted: each output of the combiner runs to the other output straight.
        ("missing_in_layout", ["combiner,o3", "s_out1,o1"]),
        ("missing_in_layout", ["combiner,o4", "s_out2,o1"]),
        ("missing_in_schematic", ["combiner,o3", "s_out2,o1"]),
        ("missing_in_schematic", ["combiner,o4", "s_out1,o1"]),
        # The short joins the lower arm and the loopback into one net.
        ("missing_in_schematic", ["combiner,o1", "gc_a,o1", "gc_b,o1", "splitter,o4"]),
    ])
    # in2 pinned on s_in1, beside in1.
    assert report["port_errors"] == [
        {"error_type": "mismatch", "name": "in2", "schematic_port": "s_in2,o1", "layout_port": "s_in1,o1"}]
    # Dangling: s_in2's end without its port, and both sides of the heater's gap.
    assert sorted(p for e in report["open_errors"] for p in e["instance_ports"]) == [
        "s_in2,o1", "wg_from_heater,o1", "wg_to_heater,o2"]
    (short,) = report["short_errors"]
    assert {short["chain1"], short["chain2"]} == {"splitter,o4 -> combiner,o1", "gc_a,o1 -> gc_b,o1"}
    assert "through_chains" not in short
    (ring,) = short["overlap_polygons"]
    xs, ys = [p[0] for p in ring], [p[1] for p in ring]
    # The loopback's raised run (x 60 to 80) and its bends, 0.25 um into the
    # lower arm (y -30.875 to -30.375).
    assert min(xs) < 60 and max(xs) > 80 and (min(ys), max(ys)) == (-30.875, -30.625)


def test_failing_example_on_the_command_line(run_plover):
    run = run_plover("lvs", FAILING, SCHEMATIC, "-f", "json", "--short-layer", "1,0")
    assert run.status == 1
    assert run.stderr == "LVS FAILED: 12 error(s) (2 instance, 5 net, 1 port, 3 open, 1 short)\n"
    assert json.loads(run.stdout)["error_count"] == 12
    # Without the overlap check the short and the net it makes are not found.
    run = run_plover("lvs", FAILING, SCHEMATIC)
    assert run.stderr == "LVS FAILED: 10 error(s) (2 instance, 4 net, 1 port, 3 open, 0 short)\n"
    assert run.stdout.count("<item>") == 10 and "<top-cell>mzi_errors</top-cell>" in run.stdout


def test_generator_writes_the_checked_in_files(tmp_path):
    if gdstk.__version__ != WRITTEN_WITH_GDSTK:
        pytest.skip(f"the examples were written by gdstk {WRITTEN_WITH_GDSTK}, not {gdstk.__version__}")
    module_spec = importlib.util.spec_from_file_location("make_example", EXAMPLES / "make_example.py")
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    module.main(tmp_path)
    written = sorted(p.name for p in tmp_path.iterdir())
    assert written == ["chip.gds", "mzi.gds", "mzi.pic.yml", "mzi_errors.gds"]
    for name in written:
        assert (tmp_path / name).read_bytes() == (EXAMPLES / name).read_bytes(), name


def test_readme_shows_the_failing_run_as_printed(run_plover):
    readme = (EXAMPLES.parent / "README.md").read_text()
    command = "plover lvs examples/mzi_errors.gds examples/mzi.pic.yml -f yaml"
    after = readme.split(f"```sh\n{command}\n```\n\n```text\n", 1)[1]
    shown = after.split("\n```\n", 1)[0]
    run = run_plover(*command.split()[1:], cwd=EXAMPLES.parent)
    assert run.status == 1
    assert shown == run.stdout + run.stderr.rstrip("\n")
