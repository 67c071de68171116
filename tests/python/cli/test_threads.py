"""The thread count: --threads on every subcommand and PLOVER_THREADS, read by
the command line and by Python. Every result is the same bytes whatever the
count, and a bad count is a usage error that names where it came from."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

import _plover

REPO = Path(__file__).resolve().parents[3]
FIXTURES = sorted(REPO.glob("tests/cpp/*/fixtures/*.gds"))
LVS_FIXTURES = REPO / "tests" / "cpp" / "lvs" / "fixtures"
COUNTS = ("1", "2", "8")
BAD_COUNTS = ["0", "-1", "abc", "1.5", "", " 2", "+2", "0x4", "1025", "99999999999999999999"]


def plover(*args, env_threads=None):
    env = os.environ.copy()
    env.pop("PLOVER_THREADS", None)
    if env_threads is not None:
        env["PLOVER_THREADS"] = env_threads
    return subprocess.run([sys.executable, "-m", "plover", *map(str, args)], capture_output=True,
                          env=env, timeout=300)


@pytest.fixture(scope="module")
def bench(tmp_path_factory):
    out = tmp_path_factory.mktemp("bench")
    run = subprocess.run([sys.executable, str(REPO / "bench" / "generate_layouts.py"), "--sizes", "1e4",
                          "--out", str(out)], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    run = subprocess.run([sys.executable, str(REPO / "bench" / "lvs_cases.py"), "--sizes", "1e4", "--out", str(out)],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    return out


def same_for_every_count(*args):
    """Runs the command at each count and checks that every output (both
    streams, the exit status) is the one of a single thread; returns it."""
    first = plover(*args, "--threads", COUNTS[0])
    for count in COUNTS[1:]:
        other = plover(*args, "--threads", count)
        assert (other.returncode, other.stdout, other.stderr) == (first.returncode, first.stdout, first.stderr), \
            (args, count)
    return first


def test_bench_runs_are_the_same_bytes_on_any_count(bench):
    gds = bench / "bench_1e4.gds"
    schematic = bench / "bench_1e4.pic.yml"
    planted = bench / "bench_1e4_planted.pic.yml"
    extracted = same_for_every_count("extract", gds, "-f", "json")
    assert extracted.returncode == 0 and len(json.loads(extracted.stdout)["nets"]) > 9000
    # The bench chip leaves its grating couplers' outer ports open.
    checked = same_for_every_count("lvs", gds, schematic, "-f", "json")
    assert checked.returncode == 1 and json.loads(checked.stdout)["open_errors"]
    assert same_for_every_count("lvs", gds, schematic).stdout.startswith(b"<?xml")
    # The layout's planted crossings are shorts; the planted schematic differs.
    shorts = same_for_every_count("lvs", gds, schematic, "-f", "yaml", "--short-layer", "1,0")
    assert shorts.returncode == 1 and b"\nshort_errors:\n- " in shorts.stdout
    assert b"component_mismatch" in same_for_every_count("lvs", gds, planted, "-f", "yaml").stdout
    assert same_for_every_count("lvs", gds, planted).returncode == 1


@pytest.mark.parametrize("gds", FIXTURES, ids=lambda path: f"{path.parent.parent.name}/{path.stem}")
def test_fixture_runs_are_the_same_bytes_on_any_count(gds):
    same_for_every_count("extract", gds)
    same_for_every_count("extract-ports", gds)
    if gds.parent == LVS_FIXTURES:
        same_for_every_count("lvs", gds, LVS_FIXTURES / "chip.pic.yml", "-f", "yaml")
        same_for_every_count("lvs", gds, LVS_FIXTURES / "chip.pic.yml", "--explain")


def test_python_reads_the_variable_and_lvs_report_the_option(bench):
    script = (
        "import sys, _plover\n"
        "gds, text = sys.argv[1], open(sys.argv[2]).read()\n"
        "sys.stdout.write(_plover.lvs(gds, text, format='json'))\n"
        "sys.stdout.write(_plover.extract_netlist(gds, format='json'))\n"
        "sys.stdout.write(_plover.lvs_report(gds, text, {'format': 'yaml', 'threads': int(sys.argv[3])}))\n"
    )
    outputs = []
    for count in COUNTS:
        env = dict(os.environ, PLOVER_THREADS=count)
        run = subprocess.run([sys.executable, "-c", script, str(bench / "bench_1e4.gds"),
                              str(bench / "bench_1e4_planted.schematic.json"), count],
                             capture_output=True, env=env, timeout=300)
        assert run.returncode == 0, run.stderr
        outputs.append(run.stdout)
    assert outputs[0] and outputs[1:] == outputs[:1] * 2


@pytest.mark.parametrize("subcommand", ["extract", "extract-ports", "convert", "simplify", "lvs"])
def test_every_subcommand_takes_the_option(subcommand):
    run = plover(subcommand, "--help")
    assert run.returncode == 0
    assert b"--threads N" in run.stdout
    assert b"Worker threads (default: every core; also PLOVER_THREADS)" in run.stdout


@pytest.mark.parametrize("count", BAD_COUNTS)
def test_a_bad_count_is_a_usage_error_naming_its_source(count):
    gds = LVS_FIXTURES / "chain.gds"
    given = plover("extract", gds, "--threads", count)
    assert given.returncode == 2 and given.stdout == b""
    assert b"error: --threads: Value " in given.stderr and b"is not a thread count" in given.stderr
    if count == "":  # an empty variable is an unset one
        return
    from_environment = plover("extract", gds, env_threads=count)
    assert from_environment.returncode == 2 and from_environment.stdout == b""
    assert from_environment.stderr.startswith(b"error: PLOVER_THREADS: Value " + count.encode() + b" is not")
    assert b"Usage: plover extract" in from_environment.stderr


def test_the_option_beats_the_variable():
    gds = LVS_FIXTURES / "chain.gds"
    plain = plover("extract", gds)
    overridden = plover("extract", gds, "--threads", "2", env_threads="abc")
    assert plain.returncode == 0 and (overridden.returncode, overridden.stdout) == (0, plain.stdout)


def test_python_refuses_a_bad_count(monkeypatch):
    gds = str(LVS_FIXTURES / "chain.gds")
    schematic = json.dumps({"chip": {"instances": {}}})
    calls = [
        lambda: _plover.extract_netlist(gds),
        lambda: _plover.extract_ports(gds),
        lambda: _plover.lvs(gds, schematic),
        lambda: _plover.lvs_ok(gds, schematic),
        lambda: _plover.lvs_report(gds, schematic),
        lambda: _plover.convert(schematic),
        lambda: _plover.simplify(schematic, ["all"]),
        lambda: _plover.load_schematics([str(LVS_FIXTURES / "chip.pic.yml")]),
        lambda: _plover.include_from_rdb("<report-database/>", []),
        lambda: _plover.exclude_from_rdb("<report-database/>", []),
        lambda: _plover.filter_rdb("<report-database/>", lambda path: True),
    ]
    for count in ("0", "many", "5000"):
        monkeypatch.setenv("PLOVER_THREADS", count)
        for call in calls:
            with pytest.raises(ValueError, match=f"^PLOVER_THREADS: Value {count} is not a thread count"):
                call()
    # The options' count beats the variable; a bad one names the option.
    assert _plover.lvs_report(gds, schematic, {"threads": 1, "format": "json"})
    for bad in (0, -3, 5000):
        with pytest.raises(ValueError, match=f"^threads: Value {bad} is not a thread count"):
            _plover.lvs_report(gds, schematic, {"threads": bad})
    for wrong in ("2", 2.0, True):
        with pytest.raises(TypeError, match="threads"):
            _plover.lvs_report(gds, schematic, {"threads": wrong})
