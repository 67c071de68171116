#!/usr/bin/env python3
"""Benchmarks plover's layout loading and extraction against other GDS readers.

  python3 bench/run.py                        # sizes 1e3, 1e4, 1e5, 1e6, 5 runs each
  python3 bench/run.py --sizes 1e3,1e4 --repeat 3
  python3 bench/run.py --sizes 1e6 --only plover_lvs,plover_lvs_explain,plover_lvs_settings
  taskset -c 7-14 python3 bench/run.py --sizes 1e6 --only '' --cores 1,2,4,8 --slow-repeat 3

For every size the synthetic layout (bench/generate_layouts.py) is generated
once and cached in bench/out. Each measurement runs in a fresh Python process,
so its peak resident memory is its own; the time is the operation alone
(imports excluded), except for the command line, which is timed as a whole
process. Runs are interleaved round by round, and the median is reported.

  floor            read the file's bytes into memory
  klayout          klayout.db.Layout().read(path)
  gdstk            gdstk.read_gds(path)
  plover load      _plover.extract_ports(path, "json")   (load plus a tiny table)
  plover extract   _plover.extract_netlist(path, "json") (load plus extraction)
  plover CLI       plover extract path -f json -o /dev/null: the console
                   script's entry, _plover.cli, timed as a whole process
  plover lvs       _plover.lvs(path, schematic_json, "json") against the
                   generator's matching schematic, against a copy with
                   planted differences, and against a copy whose plain
                   top-level instances are all renamed, so that each is
                   paired with the layout's by position (bench/lvs_cases.py)
  plover lvs + explain, plover lvs + check_settings
                   _plover.lvs_report on the matching schematic with
                   {"explain": True} or {"check_settings": True}: what each
                   opt-in check adds to the plain check (at most 25% at 1e6)
  plover lvs CLI   plover lvs path bench_<size>.pic.yml -f json -o FILE, timed
                   as a whole process
  plover lvs CLI, lyrdb
                   the same with the default report, the report database
                   with a marker at every error's ports (its items are counted
                   by category)
  plover lvs CLI + short check
                   the same with --short-layer 1,0 --connected-layers 1,0:3,0
                   (up to 1e5); the report must hold one short per crossing
                   the generator planted
  klayout merge    klayout.db.Region over the routing layer of the flattened
                   top cell, merged: the reference for the polygon engine

With --cores 1,2,4,8 the runner also measures the cores table: load, load+extract,
Python lvs, the lvs CLI (-f json) and the short check (-f yaml, at every size) at
each thread count, PLOVER_THREADS set and the process pinned to as many of the
runner's own cores (so a build that ignores the variable meets the same cores),
with klayout's read and merge beside them; it prints a markdown table and writes
it to bench/out/cores_<size>.md. Each row's output must be the same bytes at
every thread count. With --only '' the table is measured alone.

Our results are checked against the generator's manifest (instances, nets,
ports of the extracted netlist; the component port table) and the LVS reports
against bench_<size>_lvs.json (the exact number of errors of each kind). A wrong result makes
the run exit with status 1. Rows for functions that the importable _plover does
not have yet are skipped and say so.

Writes bench/out/results.json and bench/out/bench.png (log-log time against
instances).
"""

from __future__ import annotations

import argparse
import datetime
import hashlib
import importlib.util
import json
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from sizes import SIZES, parse_sizes  # noqa: E402

# Measurement kinds in table order: key, label, group.
KINDS = [
    ("floor", "floor: read bytes", "floor"),
    ("klayout", "klayout Layout.read", "theirs"),
    ("gdstk", "gdstk read_gds", "theirs"),
    ("plover_load", "plover load (extract_ports)", "ours"),
    ("plover_extract", "plover load+extract (extract_netlist)", "ours"),
    ("plover_cli", "plover extract CLI (process)", "ours"),
    ("plover_lvs", "plover lvs (Python lvs, matching)", "ours"),
    ("plover_lvs_planted", "plover lvs (Python lvs, planted)", "ours"),
    ("plover_lvs_renamed", "plover lvs (Python lvs, renamed)", "ours"),
    ("plover_lvs_explain", "plover lvs + explain (lvs_report)", "ours"),
    ("plover_lvs_settings", "plover lvs + check_settings (lvs_report)", "ours"),
    ("plover_lvs_cli", "plover lvs CLI -f json (process)", "ours"),
    ("plover_lvs_cli_lyrdb", "plover lvs CLI, default lyrdb (process)", "ours"),
    ("plover_schematics", "plover load_schematics (.pic.yml to JSON)", "ours"),
    ("plover_shorts_cli", "plover lvs CLI + short check (process)", "ours"),
    ("klayout_merge", "klayout Region merge, routing layer", "theirs"),
]
# The opt-in checks, each against the plain matching run.
CHECK_KINDS = ("plover_lvs_explain", "plover_lvs_settings")
CLI_LVS_KINDS = ("plover_lvs_cli", "plover_lvs_cli_lyrdb", "plover_shorts_cli")
LVS_KINDS = ("plover_lvs", "plover_lvs_planted", "plover_lvs_renamed") + CLI_LVS_KINDS + CHECK_KINDS
PYTHON_LVS_KINDS = ("plover_lvs", "plover_lvs_planted", "plover_lvs_renamed")
# The short check: the routing layer, and the slab layer connected to it. The
# polygon rows stop at 10^5 placed instances (10^6 adds minutes per run).
SHORT_ARGS = ["--short-layer", "1,0", "--connected-layers", "1,0:3,0"]
SHORT_KINDS = ("plover_shorts_cli", "klayout_merge")
SHORT_MAX_INSTANCES = 100_000
LVS_ERROR_KINDS = ("instance", "net", "port", "open", "short")
THEIRS = ("klayout", "gdstk")
GIB = 1 << 30


# --- the parent side ------------------------------------------------------------

def run_child(command: list[str], timeout: float = 900, env: dict | None = None,
              cpus: list[int] | None = None) -> dict:
    """Runs command, returning wall seconds, exit status, output and the
    child's peak resident memory. With cpus the child runs pinned to those
    cores (what taskset -c does), set before it starts."""
    pin = None if cpus is None else (lambda: os.sched_setaffinity(0, cpus))
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(command, stdout=out, stderr=err, env=env, preexec_fn=pin)
        killer = threading.Timer(timeout, proc.kill)
        killer.start()
        try:
            _, status, usage = os.wait4(proc.pid, 0)
        finally:
            killer.cancel()
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return {"wall": wall, "status": proc.returncode, "stdout": out.read().decode(errors="replace"),
                "stderr": err.read().decode(errors="replace"), "max_rss_bytes": usage.ru_maxrss * 1024}


def last_line(text: str) -> str:
    lines = [line for line in text.strip().splitlines() if line.strip()]
    return lines[-1] if lines else "no message"


def probe_plover(python: str = sys.executable) -> dict:
    """What the _plover that python imports offers, asked in a child process."""
    code = ("import json, _plover\n"
            "print(json.dumps({'module': getattr(_plover, '__file__', '?'),"
            " 'functions': [n for n in ('extract_ports', 'extract_netlist', 'lvs', 'lvs_report', 'load_schematics',"
            " 'cli')"
            " if callable(getattr(_plover, n, None))]}))")
    probe = run_child([python, "-c", code], timeout=60)
    if probe["status"] != 0:
        return {"module": None, "functions": [], "cli_extract": False,
                "error": probe["stderr"].strip().splitlines()[-1:] or ["import failed"]}
    info = json.loads(probe["stdout"])
    version = run_child([python, "-m", "plover", "--version"], timeout=60)
    info["version"] = version["stdout"].strip() if version["status"] == 0 else None
    # The help text of extract's tolerance option tells that the subcommand exists.
    cli_help = run_child([python, "-m", "plover", "extract", "--help"], timeout=60)
    info["cli_extract"] = (cli_help["status"] == 0
                           and "Port matching tolerance" in cli_help["stdout"])
    lvs_help = run_child([python, "-m", "plover", "lvs", "--help"], timeout=60)
    info["cli_lvs"] = lvs_help["status"] == 0 and "Path to layout GDS file" in lvs_help["stdout"]
    return info


def availability(kind: str, plover: dict) -> str | None:
    """None when the measurement can run, else the reason it cannot."""
    if plover.get("module") is None:
        return "_plover cannot be imported"
    if kind == "plover_load" and "extract_ports" not in plover["functions"]:
        return "this _plover has no extract_ports yet"
    if kind == "plover_extract" and "extract_netlist" not in plover["functions"]:
        return "this _plover has no extract_netlist yet"
    if kind == "plover_cli" and not plover["cli_extract"]:
        return "this plover has no extract subcommand yet"
    if kind == "plover_schematics" and "load_schematics" not in plover["functions"]:
        return "this _plover has no load_schematics yet"
    if kind in PYTHON_LVS_KINDS and "lvs" not in plover["functions"]:
        return "this _plover has no lvs yet"
    if kind in CHECK_KINDS and "lvs_report" not in plover["functions"]:
        return "this _plover has no lvs_report yet"
    if kind in CLI_LVS_KINDS and not plover.get("cli_lvs"):
        return "this plover has no lvs subcommand yet"
    return None


def size_availability(kind: str, manifest: dict) -> str | None:
    """None when the measurement runs at this size, else why not."""
    if kind in SHORT_KINDS and manifest["target_instances"] > SHORT_MAX_INSTANCES:
        return "the polygon rows stop at 1e5"
    if kind in SHORT_KINDS and "planted_crossings" not in manifest["expected"]:
        return "the layout has no planted crossings (regenerate it)"
    return None


def lyrdb_counts(path: Path, passed: bool) -> dict:
    """The verdict and the items of each kind of error in a report database,
    counted line by line (a large report read as a tree would raise the
    runner's memory, which the next child's peak would start from)."""
    counts = {"ok": passed, **{kind: 0 for kind in LVS_ERROR_KINDS}}
    with open(path, encoding="utf-8") as report:
        for line in report:
            line = line.strip()
            if line.startswith("<category>LVS.") and line.endswith("</category>"):
                kind = line[len("<category>LVS."):-len("</category>")].split(".")[0]
                counts[kind] = counts.get(kind, 0) + 1
    return counts


def measure_lvs_cli(gds: Path, lvs: dict, extra: list[str] | None = None, expected_ok: bool | None = None,
                    report_format: str = "json") -> dict:
    """plover lvs on the matching schematic as a whole process. A failing check
    ends the process with status 1, so the runner times it from outside and
    reads the report file back for the check. The lyrdb report is the
    default: no -f then."""
    with tempfile.TemporaryDirectory() as tmp:
        report_path = Path(tmp) / f"report.{report_format}"
        format_args = [] if report_format == "lyrdb" else ["-f", report_format]
        result = run_child([sys.executable, "-m", "plover", "lvs", str(gds),
                            str(gds.parent / lvs["schematic"])] + format_args + ["-o", str(report_path)]
                           + (extra or []))
        if expected_ok is None:
            expected_ok = lvs["expected"]["matching"]["ok"]
        expected_status = 0 if expected_ok else 1
        if result["status"] != expected_status or not report_path.exists():
            raise RuntimeError(f"plover lvs ended with status {result['status']}: {last_line(result['stderr'])}")
        if report_format == "lyrdb":
            counts = lyrdb_counts(report_path, result["status"] == 0)
        else:
            report = json.loads(report_path.read_text())
            counts = {"ok": report["ok"]}
            for kind in LVS_ERROR_KINDS:
                counts[kind] = len(report.get(f"{kind}_errors", []))
    return {"seconds": result["wall"], "peak_rss_bytes": result["max_rss_bytes"], "summary": counts}


def measure_once(kind: str, gds: Path, verify: bool, lvs: dict | None = None, manifest: dict | None = None) -> dict:
    if kind == "plover_lvs_cli":
        return measure_lvs_cli(gds, lvs)
    if kind == "plover_lvs_cli_lyrdb":
        return measure_lvs_cli(gds, lvs, report_format="lyrdb")
    if kind == "plover_shorts_cli":
        planted = len(manifest["expected"]["planted_crossings"])
        return measure_lvs_cli(gds, lvs, SHORT_ARGS, expected_ok=lvs["expected"]["matching"]["ok"] and not planted)
    result = run_child([sys.executable, str(HERE / "measure_worker.py"), kind, str(gds)]
                       + (["--verify"] if verify else []))
    if result["status"] != 0:
        raise RuntimeError(f"{kind} failed ({result['status']}): {last_line(result['stderr'])}")
    measured = json.loads(result["stdout"].strip().splitlines()[-1])
    if kind == "plover_cli":
        # The command line is timed as the whole process, start-up included.
        measured["seconds"] = result["wall"]
    return measured


def verify(kind: str, summary: dict | None, manifest: dict, lvs: dict | None = None) -> list[str]:
    """Differences between our result and the generator's expectations."""
    expected = manifest["expected"]
    problems = []
    if kind in LVS_KINDS:
        case = {"plover_lvs_planted": "planted", "plover_lvs_renamed": "renamed"}.get(kind, "matching")
        want = dict(lvs["expected"][case])
        if kind == "plover_shorts_cli":
            # Each planted crossing of two routes is one short; nothing else changes.
            want["short"] = len(expected["planted_crossings"])
            want["ok"] = want["ok"] and not want["short"]
        for key in ("ok",) + LVS_ERROR_KINDS:
            if summary.get(key) != want[key]:
                problems.append(f"{key}: got {summary.get(key)}, expected {want[key]}")
        if "error_count_mismatch" in summary:
            problems.append(f"error_count {summary['error_count_mismatch']} is not the number of errors")
        return problems
    if kind == "plover_extract":
        for key in ("instances", "nets", "ports"):
            if summary[key] != expected[key]:
                problems.append(f"{key}: got {summary[key]}, expected {expected[key]}")
    elif kind == "plover_load":
        if summary["components"] != expected["components"]:
            got, want = set(summary["components"]), set(expected["components"])
            problems.append(f"component port table differs (missing {sorted(want - got)}, "
                            f"extra {sorted(got - want)})" if got != want
                            else "component port table differs in port names")
    return problems


def ensure_layout(label: str, target: int, out_dir: Path, regenerate: bool, check: bool) -> dict:
    """Generates the size's files in a child process unless they are current,
    so that this process stays small (its children inherit its peak memory
    figure on Linux) and reads the manifest."""
    command = [sys.executable, str(HERE / "generate_layouts.py"), "--sizes", label,
               "--out", str(out_dir)]
    if check:
        command.append("--check")
    elif not regenerate:
        command.append("--reuse")
    if subprocess.run(command).returncode != 0:
        raise SystemExit(f"generating the {label} layout failed")
    manifest = json.loads((out_dir / f"bench_{label}.json").read_text())
    if manifest["target_instances"] != target:
        raise SystemExit(f"bench_{label}.json was not written for {target} instances")
    return manifest


def ensure_lvs_cases(label: str, out_dir: Path) -> dict:
    """The LVS inputs and expected report counts of a size (bench/lvs_cases.py),
    prepared in a child process like the layout itself."""
    command = [sys.executable, str(HERE / "lvs_cases.py"), "--sizes", label, "--out", str(out_dir)]
    if subprocess.run(command).returncode != 0:
        raise SystemExit(f"preparing the LVS cases of {label} failed")
    return json.loads((out_dir / f"bench_{label}_lvs.json").read_text())


def machine_info() -> dict:
    cpu = platform.processor() or platform.machine()
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory = None
    try:
        for line in Path("/proc/meminfo").read_text().splitlines():
            if line.startswith("MemTotal:"):
                memory = int(line.split()[1]) * 1024
    except OSError:
        pass
    versions = {}
    for module in ("klayout", "gdstk"):
        try:
            from importlib.metadata import version
            versions[module] = version(module)
        except Exception:  # a reader that is not installed just has no version
            versions[module] = None
    return {"cpu": cpu, "cores": os.cpu_count(), "memory_bytes": memory,
            "system": f"{platform.system()} {platform.release()}",
            "python": platform.python_version(), "readers": versions}


def ensure_requirements(install: bool) -> None:
    missing = [m for m in ("matplotlib", "yaml") if importlib.util.find_spec(m) is None]
    if missing and install:
        print(f"installing bench/requirements.txt (missing: {', '.join(missing)}) ...", flush=True)
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--disable-pip-version-check",
                        "-r", str(HERE / "requirements.txt")], check=False)


def summarise(runs: list[dict], manifest: dict) -> dict:
    seconds = [r["seconds"] for r in runs]
    median = statistics.median(seconds)
    return {
        "status": "ok",
        "runs_s": seconds,
        "median_s": median,
        "min_s": min(seconds),
        "mb_per_s": manifest["file_bytes"] / 1e6 / median if median > 0 else None,
        "instances_per_s": manifest["instances"] / median if median > 0 else None,
        "peak_rss_bytes": max(r["peak_rss_bytes"] for r in runs),
    }


def ratios(measurements: dict) -> dict:
    """ours / theirs of the median times: below 1 means plover is faster."""
    out = {}
    for ours in ("plover_load", "plover_extract", "plover_cli"):
        for theirs in THEIRS:
            a, b = measurements.get(ours, {}), measurements.get(theirs, {})
            if a.get("status") == "ok" and b.get("status") == "ok":
                out[f"{ours}/{theirs}"] = a["median_s"] / b["median_s"]
    return out


def format_seconds(value: float) -> str:
    if value < 1e-3:
        return f"{value * 1e6:.0f} us"
    if value < 1:
        return f"{value * 1e3:.1f} ms"
    return f"{value:.2f} s"


def print_size(entry: dict) -> None:
    m = entry["manifest"]
    print(f"\n{m['label']}: {m['instances']:,} placed instances ({m['top_instances']:,} in the top "
          f"cell), {m['cells']} cells, {m['expected']['nets']:,} nets, "
          f"{m['file_bytes'] / 1e6:.1f} MB")
    header = (f"  {'measurement':<40}{'median':>10}{'MB/s':>9}{'Minst/s':>9}{'peak RSS':>10}"
              f"{'/klayout':>10}{'/gdstk':>9}")
    print(header)
    print("  (the last two columns: ours/theirs median time; below 1 is faster)")
    for kind, label, _ in KINDS:
        result = entry["measurements"][kind]
        if result["status"] != "ok":
            print(f"  {label:<40}skipped: {result['status']}")
            continue
        row = (f"  {label:<40}{format_seconds(result['median_s']):>10}"
               f"{result['mb_per_s']:>9.1f}{result['instances_per_s'] / 1e6:>9.2f}"
               f"{result['peak_rss_bytes'] / 2**20:>6.0f} MiB")
        for theirs, width in (("klayout", 10), ("gdstk", 9)):
            ratio = entry["ratios"].get(f"{kind}/{theirs}")
            row += f"{ratio:>{width}.2f}" if ratio is not None else " " * width
        if result.get("problems"):
            row += "   WRONG RESULT: " + "; ".join(result["problems"])
        print(row)


def evaluate_targets(sizes: list[dict]) -> list[dict]:
    by_label = {s["manifest"]["label"]: s for s in sizes}

    def result(label, kind):
        entry = by_label.get(label)
        if entry is None:
            return None
        value = entry["measurements"].get(kind)
        return value if value and value["status"] == "ok" else None

    targets = []

    def add(name, passed, detail):
        targets.append({"target": name, "passed": passed, "detail": detail})

    for label in ("1e5", "1e6"):
        for theirs in THEIRS:
            ours, other = result(label, "plover_load"), result(label, theirs)
            if ours and other:
                speedup = other["median_s"] / ours["median_s"]
                add(f"load >= 3x faster than {theirs} at {label}", speedup >= 3,
                    f"{speedup:.2f}x")
            else:
                add(f"load >= 3x faster than {theirs} at {label}", None, "not measured")
    for entry in sizes:
        label = entry["manifest"]["label"]
        ours, other = result(label, "plover_extract"), result(label, "klayout")
        if ours and other:
            add(f"load+extract faster than klayout's read at {label}",
                ours["median_s"] < other["median_s"],
                f"{ours['median_s'] / other['median_s']:.2f} of klayout's time")
    # The renamed schematic pairs a tenth of the instances by position.
    for kind in ("plover_load", "plover_extract", "plover_lvs", "plover_lvs_renamed", "plover_schematics"):
        small, large = result("1e4", kind), result("1e6", kind)
        if small and large:
            per_small = small["median_s"] / by_label["1e4"]["manifest"]["instances"]
            per_large = large["median_s"] / by_label["1e6"]["manifest"]["instances"]
            add(f"linear growth of {kind}: time per instance at 1e6 <= 1.5x that at 1e4",
                per_large <= 1.5 * per_small, f"{per_large / per_small:.2f}x")
        else:
            add(f"linear growth of {kind}: time per instance at 1e6 <= 1.5x that at 1e4", None,
                "not measured")
    extract = result("1e6", "plover_extract")
    add("peak memory of load+extract at 1e6 below 1 GiB",
        extract["peak_rss_bytes"] < GIB if extract else None,
        f"{extract['peak_rss_bytes'] / 2**20:.0f} MiB" if extract else "not measured")
    lvs = result("1e6", "plover_lvs")
    if lvs and extract:
        add("LVS at 1e6 within 1.5x of load+extract at 1e6",
            lvs["median_s"] <= 1.5 * extract["median_s"], f"{lvs['median_s'] / extract['median_s']:.2f}x")
    else:
        add("LVS at 1e6 within 1.5x of load+extract at 1e6", None, "not measured")
    add("peak memory of LVS at 1e6 below 1.5 GiB", lvs["peak_rss_bytes"] < 1.5 * GIB if lvs else None,
        f"{lvs['peak_rss_bytes'] / 2**20:.0f} MiB" if lvs else "not measured")
    # The opt-in checks: what each adds to the plain check.
    for kind, name in (("plover_lvs_explain", "explain"), ("plover_lvs_settings", "check_settings")):
        checked, plain = result("1e6", kind), result("1e6", "plover_lvs")
        if checked and plain:
            added = checked["median_s"] / plain["median_s"] - 1
            add(f"{name} adds at most 25% to LVS at 1e6", added <= 0.25, f"{added * 100:+.1f}%")
        else:
            add(f"{name} adds at most 25% to LVS at 1e6", None, "not measured")
    # What a user runs: the command line with its default report.
    default_cli = result("1e6", "plover_lvs_cli_lyrdb")
    add("peak memory of the plover lvs command (lyrdb report) at 1e6 below 1.5 GiB",
        default_cli["peak_rss_bytes"] < 1.5 * GIB if default_cli else None,
        f"{default_cli['peak_rss_bytes'] / 2**20:.0f} MiB" if default_cli else "not measured")

    # The short stage: the same command line with and without the short check.
    def short_stage(label):
        checked, plain = result(label, "plover_shorts_cli"), result(label, "plover_lvs_cli")
        return checked["median_s"] - plain["median_s"] if checked and plain else None

    small, large = short_stage("1e3"), short_stage("1e5")
    if small is not None and large is not None:
        per_small = small / by_label["1e3"]["manifest"]["instances"]
        per_large = large / by_label["1e5"]["manifest"]["instances"]
        add("short stage per placed instance at 1e5 <= 2x that at 1e3", per_large <= 2 * per_small,
            f"{per_large / per_small:.2f}x")
    else:
        add("short stage per placed instance at 1e5 <= 2x that at 1e3", None, "not measured")
    for label in ("1e3", "1e4", "1e5"):
        stage, merge = short_stage(label), result(label, "klayout_merge")
        if stage is not None and merge:
            add(f"short stage within 2x of klayout's merge of the layer at {label}",
                stage <= 2 * merge["median_s"], f"{stage / merge['median_s']:.2f}x")
    return targets


# --- the cores table (--cores) ------------------------------------------------------
# Each plover row at 1, 2, 4, 8 ... threads: PLOVER_THREADS set and the process
# pinned to as many of the runner's allowed cores, so that a build which ignores
# the variable meets the same cores as one that reads it. klayout's read and
# merge stand beside them, pinned to the widest set.
CORE_ROWS = [
    ("plover_load", "load (`extract_ports`)", "klayout"),
    ("plover_extract", "load+extract (`extract_netlist`)", "klayout"),
    ("plover_lvs", "LVS (Python `lvs`)", None),
    ("plover_lvs_cli", "LVS CLI `-f json`", None),
    ("plover_shorts_cli", "short check CLI `-f yaml`", "klayout_merge"),
]
CORE_REFERENCES = [("klayout", "klayout read"), ("klayout_merge", "klayout merge of 1/0")]
# Rows of a minute at 10^6: --slow-repeat runs of them.
CORE_SLOW_KINDS = ("plover_shorts_cli", "klayout_merge")
# The peak of Python lvs at 10^6 before the pipeline ran on every core.
LVS_PEAK_BEFORE = 968 * 2**20


def parse_thread_counts(text: str) -> list[int]:
    try:
        counts = sorted({int(item) for item in text.split(",") if item.strip()})
    except ValueError:
        raise argparse.ArgumentTypeError(f"--cores {text!r} is not a list of numbers") from None
    if not counts or counts[0] < 1:
        raise argparse.ArgumentTypeError("--cores takes thread counts of at least 1")
    return counts


def file_digest(path: Path) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def report_line_counts(path: Path, report_format: str) -> dict:
    """The verdict and the errors of each kind of a JSON or YAML LVS report,
    counted line by line: a report at 10^6 read as a tree would raise the
    runner's memory, which every later child's peak would start from. Top-level
    keys sit at column 0 in YAML (items "- ") and at column 2 in our JSON
    (items "{" at column 4)."""
    key_indent, item = ("", "- ") if report_format == "yaml" else ("  ", "    {")
    counts: dict = {kind: 0 for kind in LVS_ERROR_KINDS}
    current = None
    with open(path, encoding="utf-8") as report:
        for line in report:
            if line.startswith(item) or line.rstrip("\n") == item.rstrip():
                if current in counts:
                    counts[current] += 1
                continue
            if not line.startswith(key_indent) or line[len(key_indent):len(key_indent) + 1] in (" ", ""):
                continue
            key, _, value = line[len(key_indent):].partition(":")
            key, value = key.strip('"'), value.strip().rstrip(",")
            current = key[:-len("_errors")] if key.endswith("_errors") else None
            if key == "ok":
                counts["ok"] = value == "true"
            elif key == "error_count":
                counts["error_count"] = int(value)
    if counts.pop("error_count", None) != sum(counts[kind] for kind in LVS_ERROR_KINDS):
        counts["error_count_mismatch"] = True
    return counts


def measure_cli_on_cores(kind: str, gds: Path, lvs: dict, manifest: dict, env: dict, cpus: list[int],
                         python: str) -> dict:
    """plover lvs as a whole process, like measure_lvs_cli, pinned and with the
    thread count set; the report is counted by lines and its bytes hashed."""
    shorts = kind == "plover_shorts_cli"
    report_format = "yaml" if shorts else "json"
    expected_ok = lvs["expected"]["matching"]["ok"] and not (shorts and manifest["expected"]["planted_crossings"])
    with tempfile.TemporaryDirectory() as tmp:
        report_path = Path(tmp) / f"report.{report_format}"
        result = run_child([python, "-m", "plover", "lvs", str(gds), str(gds.parent / lvs["schematic"]),
                            "-f", report_format, "-o", str(report_path)] + (SHORT_ARGS if shorts else []),
                           env=env, cpus=cpus)
        if result["status"] != (0 if expected_ok else 1) or not report_path.exists():
            raise RuntimeError(f"plover lvs ended with status {result['status']}: {last_line(result['stderr'])}")
        return {"seconds": result["wall"], "peak_rss_bytes": result["max_rss_bytes"],
                "summary": report_line_counts(report_path, report_format), "digest": file_digest(report_path)}


def measure_on_cores(kind: str, gds: Path, threads: int | None, cpus: list[int], verify_run: bool,
                     lvs: dict, manifest: dict, python: str) -> dict:
    env = dict(os.environ)
    if threads is not None:
        env["PLOVER_THREADS"] = str(threads)
    if kind in ("plover_lvs_cli", "plover_shorts_cli"):
        return measure_cli_on_cores(kind, gds, lvs, manifest, env, cpus, python)
    result = run_child([python, str(HERE / "measure_worker.py"), kind, str(gds)]
                       + (["--verify"] if verify_run else []), env=env, cpus=cpus)
    if result["status"] != 0:
        raise RuntimeError(f"{kind} failed ({result['status']}): {last_line(result['stderr'])}")
    return json.loads(result["stdout"].strip().splitlines()[-1])


def cores_plan(counts: list[int], builds: list[dict]) -> tuple[list[tuple], dict]:
    """The measurements in round order (build, kind, threads, cores; build None
    for klayout's) and the thread counts this process's cores cannot give."""
    allowed = sorted(os.sched_getaffinity(0))
    threads = [n for n in counts if n <= len(allowed)]
    missing = {n: f"only {len(allowed)} cores allowed" for n in counts if n > len(allowed)}
    plan = [(b, kind, n, allowed[:n]) for kind, _, _ in CORE_ROWS for n in threads
            for b, build in enumerate(builds) if kind not in build["unavailable"]]
    widest = allowed[:max(threads)] if threads else allowed
    plan += [(None, kind, None, widest) for kind, _ in CORE_REFERENCES]
    return plan, missing


def measure_cores(gds: Path, manifest: dict, lvs: dict, builds: list[dict], counts: list[int], repeat: int,
                  slow_repeat: int) -> dict:
    """The cores table of one size: fresh process per measurement, rounds
    interleaved, medians and peaks. builds: {"python", "plover"} of the build
    measured and of the one it is set against (if any), measured in the same
    rounds. Each row's output at every thread count, in either build, must be
    the bytes of the first build's at the fewest threads."""
    for build in builds:
        build["unavailable"] = {kind: reason for kind, _, _ in CORE_ROWS
                                if (reason := availability(kind, build["plover"]))}
    plan, missing = cores_plan(counts, builds)
    runs: dict[tuple, list] = {(b, kind, n): [] for b, kind, n, _ in plan}
    failed: dict[tuple, str] = {}
    problems: dict[tuple, list] = {}
    digests: dict[tuple, str] = {}
    for round_index in range(max(repeat, slow_repeat)):
        for b, kind, n, cpus in plan:
            rounds = slow_repeat if kind in CORE_SLOW_KINDS else repeat
            if round_index >= rounds or (b, kind, n) in failed:
                continue
            python = sys.executable if b is None else builds[b]["python"]
            try:
                run = measure_on_cores(kind, gds, n, cpus, round_index == 0, lvs, manifest, python)
            except RuntimeError as error:
                failed[(b, kind, n)] = f"failed: {error}"
                print(f"  {kind} at {n} threads failed: {error}", flush=True)
                continue
            if round_index == 0:
                if run.get("summary") is not None:
                    problems[(b, kind, n)] = verify(kind, run["summary"], manifest, lvs)
                if run.get("digest"):
                    digests[(b, kind, n)] = run["digest"]
            runs[(b, kind, n)].append(run)
        print(f"  {manifest['label']}: cores round {round_index + 1}/{max(repeat, slow_repeat)} done", flush=True)
    threads = sorted({n for _, _, n, _ in plan if n is not None})
    tables = [{"python": build["python"], "version": build["plover"].get("version"), "threads": threads,
               "repeat": repeat, "slow_repeat": slow_repeat, "not_measured": missing,
               "unavailable": build["unavailable"], "rows": {}} for build in builds]
    for b, kind, n, cpus in plan:
        key = (b, kind, n)
        if key in failed:
            result = {"status": failed[key]}
        else:
            result = summarise(runs[key], manifest)
            first = next((digests[(0, kind, m)] for m in threads if (0, kind, m) in digests), None)
            if b is not None and key in digests and digests[key] != first:
                problems.setdefault(key, []).append("output differs from the first build's at the fewest threads")
            if problems.get(key):
                result["problems"] = problems[key]
        result["cpus"] = cpus
        # klayout's rows stand in every build's table.
        for table in (tables if b is None else [tables[b]]):
            table["rows"].setdefault(kind, {})["widest" if n is None else str(n)] = result
    table = tables[0]
    if len(tables) > 1:
        table["against"] = tables[1]
    return table


def cores_result(table: dict, kind: str, threads: int | None) -> dict | None:
    result = table["rows"].get(kind, {}).get("widest" if threads is None else str(threads))
    return result if result and result.get("status") == "ok" else None


def short_stage(table: dict, threads: int) -> float | None:
    """The short check less the plain check at the same thread count."""
    checked, plain = cores_result(table, "plover_shorts_cli", threads), cores_result(table, "plover_lvs_cli", threads)
    return checked["median_s"] - plain["median_s"] if checked and plain else None


def cores_markdown(entry: dict) -> str:
    """The tables to paste: the build's, and with --against the other build's
    and the ratio of the two."""
    table = entry["cores"]
    if "against" not in table:
        return cores_table_markdown(entry["manifest"], table)
    return "\n\n".join([f"{table['version']} ({table['python']}):",
                        cores_table_markdown(entry["manifest"], table),
                        f"against {table['against']['version']} ({table['against']['python']}):",
                        cores_table_markdown(entry["manifest"], table["against"]),
                        cores_comparison_markdown(table)])


def cores_comparison_markdown(table: dict) -> str:
    """The measured build's median over the other build's, per thread count."""
    threads, other = table["threads"], table["against"]
    lines = [f"| this build ÷ the other | " + " | ".join(f"{n} thread{'s' if n > 1 else ''}" for n in threads)
             + " | peak RSS, MiB, this / other |", "|---" * (len(threads) + 2) + "|"]
    for kind, label, _ in CORE_ROWS:
        pairs = [(cores_result(table, kind, n), cores_result(other, kind, n)) for n in threads]
        if not any(a and b for a, b in pairs):
            continue
        cells = [f"{a['median_s'] / b['median_s']:.2f}" if a and b else "—" for a, b in pairs]
        memory = " ; ".join(f"{a['peak_rss_bytes'] / 2**20:.0f} / {b['peak_rss_bytes'] / 2**20:.0f}"
                            if a and b else "—" for a, b in pairs)
        lines.append(f"| {label} | " + " | ".join(cells) + f" | {memory} |")
    lines.append("")
    lines.append("Below 1: the measured build is faster; both builds were measured in the same rounds.")
    return "\n".join(lines)


def cores_table_markdown(m: dict, table: dict) -> str:
    """One build's table: a row per measurement, a column per thread count
    (median, speed-up over the fewest threads), peak memory and the ratio to
    klayout's read or merge at each count."""
    threads = table["threads"]
    if not threads:
        return "no thread count could be measured"
    base = threads[0]
    counts = "/".join(str(n) for n in threads)
    lines = [f"| {m['label']}: {m['instances']:,} placed instances | "
             + " | ".join(f"{n} thread{'s' if n > 1 else ''}" for n in threads)
             + f" | peak RSS, MiB ({counts}) | ÷ klayout ({counts}) |",
             "|---" * (len(threads) + 3) + "|"]
    references = {kind: cores_result(table, kind, None) for kind, _ in CORE_REFERENCES}

    def row(label, seconds, rss, reference):
        cells = []
        for n, value in zip(threads, seconds):
            if value is None:
                cells.append("—")
            elif n == base or seconds[0] is None or value <= 0 or seconds[0] <= 0:
                cells.append(format_seconds(value))
            else:
                cells.append(f"{format_seconds(value)} ({seconds[0] / value:.2f}x)")
        memory = " / ".join("—" if r is None else f"{r / 2**20:.0f}" for r in rss) if rss else "—"
        ratio = "—"
        if reference and references.get(reference):
            name = dict(CORE_REFERENCES)[reference].removeprefix("klayout ")
            ratio = " / ".join("—" if v is None else f"{v / references[reference]['median_s']:.2f}"
                               for v in seconds) + f" of {name}"
        lines.append(f"| {label} | " + " | ".join(cells) + f" | {memory} | {ratio} |")

    for kind, label, reference in CORE_ROWS:
        if kind in table["unavailable"]:
            continue
        results = [cores_result(table, kind, n) for n in threads]
        row(label + (" WRONG RESULT" if any(r is None or r.get("problems") for r in results) else ""),
            [r and r["median_s"] for r in results], [r and r["peak_rss_bytes"] for r in results], reference)
        if kind == "plover_shorts_cli":
            row("short stage (short check − LVS CLI)", [short_stage(table, n) for n in threads], None,
                "klayout_merge")
    for kind, label in CORE_REFERENCES:
        result = references[kind]
        cpus = table["rows"][kind]["widest"]["cpus"]
        cells = [format_seconds(result["median_s"]) if result else table["rows"][kind]["widest"]["status"]]
        cells += ["—"] * (len(threads) - 1)
        memory = f"{result['peak_rss_bytes'] / 2**20:.0f}" if result else "—"
        lines.append(f"| {label} (on {len(cpus)} cores) | " + " | ".join(cells) + f" | {memory} | — |")
    lines.append("")
    lines.append(f"Medians of {table['repeat']} runs ({table['slow_repeat']} for the short check and klayout's "
                 f"merge), each a fresh process pinned to as many cores as threads with PLOVER_THREADS set; "
                 f"speed-up over {base} thread{'s' if base > 1 else ''} in parentheses; ÷ klayout: plover's "
                 "median over klayout's.")
    for n, reason in table["not_measured"].items():
        lines.append(f"Not measured at {n} threads: {reason}.")
    for kind, reason in table["unavailable"].items():
        lines.append(f"Not measured, {kind}: {reason}.")
    for kind, results in table["rows"].items():
        for count, result in results.items():
            if result.get("problems") or result.get("status") != "ok":
                lines.append(f"WRONG RESULT or failure, {kind} at {count} threads: "
                             + "; ".join(result.get("problems") or [result["status"]]) + ".")
    return "\n".join(lines)


def evaluate_cores_targets(entry: dict) -> list[dict]:
    """The 10^6 figures of the cores table against their targets (the widest
    count stands for 8 threads on a machine with fewer cores)."""
    table = entry["cores"]
    if entry["manifest"]["label"] != "1e6" or not table["threads"]:
        return []
    one, wide = table["threads"][0], table["threads"][-1]
    targets = []

    def add(name, passed, detail):
        targets.append({"target": name, "passed": passed, "detail": detail})

    def check(name, kind, threads, test, detail):
        result = cores_result(table, kind, threads)
        add(name, test(result) if result else None, detail(result) if result else "not measured")

    read, merge = cores_result(table, "klayout", None), cores_result(table, "klayout_merge", None)
    lvs_one = cores_result(table, "plover_lvs", one)
    check(f"LVS at 1e6 on {wide} threads at most 0.4 s", "plover_lvs", wide,
          lambda r: r["median_s"] <= 0.4, lambda r: format_seconds(r["median_s"]))
    if lvs_one:
        check(f"LVS at 1e6 on {wide} threads at most 0.25x of {one}", "plover_lvs", wide,
              lambda r: r["median_s"] <= 0.25 * lvs_one["median_s"],
              lambda r: f"{r['median_s'] / lvs_one['median_s']:.2f}x")
    check(f"LVS at 1e6 on {one} thread(s) at most 1.6 s", "plover_lvs", one,
          lambda r: r["median_s"] <= 1.6, lambda r: format_seconds(r["median_s"]))
    if read:
        check(f"load+extract at 1e6 on {wide} threads at most klayout's read", "plover_extract", wide,
              lambda r: r["median_s"] <= read["median_s"], lambda r: f"{r['median_s'] / read['median_s']:.2f}x")
        check(f"load at 1e6 on {wide} threads at most 0.25x klayout's read", "plover_load", wide,
              lambda r: r["median_s"] <= 0.25 * read["median_s"],
              lambda r: f"{r['median_s'] / read['median_s']:.2f}x")
    if merge:
        stage = short_stage(table, wide)
        check(f"short check at 1e6 on {wide} threads within 0.35x of klayout's merge", "plover_shorts_cli", wide,
              lambda r: r["median_s"] <= 0.35 * merge["median_s"],
              lambda r: f"{r['median_s'] / merge['median_s']:.2f}x (the short stage alone "
                        + (f"{stage / merge['median_s']:.2f}x)" if stage is not None else "not measured)"))
    peaks = [r["peak_rss_bytes"] for n in table["threads"] if (r := cores_result(table, "plover_shorts_cli", n))]
    add("short check at 1e6 below 1.5 GiB at every thread count", max(peaks) < 1.5 * GIB if peaks else None,
        f"{max(peaks) / 2**20:.0f} MiB at most" if peaks else "not measured")
    peaks = [r["peak_rss_bytes"] for n in table["threads"] if (r := cores_result(table, "plover_lvs", n))]
    add(f"peak memory of LVS at 1e6 at most {LVS_PEAK_BEFORE >> 20} MiB at every thread count",
        max(peaks) <= LVS_PEAK_BEFORE if peaks else None,
        f"{max(peaks) / 2**20:.0f} MiB at most" if peaks else "not measured")
    return targets


def plot(sizes: list[dict], machine: dict, path: Path) -> bool:
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot (pip install -r bench/requirements.txt)")
        return False
    fig, ax = plt.subplots(figsize=(8, 5.5))
    styles = {"floor": ":", "theirs": "--", "ours": "-"}
    for kind, label, group in KINDS:
        points = [(s["manifest"]["instances"], s["measurements"][kind]["median_s"])
                  for s in sizes if s["measurements"][kind]["status"] == "ok"]
        if points:
            xs, ys = zip(*sorted(points))
            ax.plot(xs, ys, styles[group], marker="o", label=label)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("placed instances")
    ax.set_ylabel("median wall time [s]")
    ax.set_title(f"Layout loading and extraction\n{machine['cpu']}, {machine['cores']} cores",
                 fontsize=10)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=120)
    plt.close(fig)
    return True


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", type=parse_sizes, default=list(SIZES.items()),
                        help="comma-separated sizes (default 1e3,1e4,1e5,1e6)")
    parser.add_argument("--repeat", type=int, default=5, help="runs per measurement (default 5)")
    parser.add_argument("--out", type=Path, default=HERE / "out",
                        help="folder for layouts and results (default bench/out)")
    parser.add_argument("--only", type=lambda text: [k.strip() for k in text.split(",") if k.strip()],
                        default=None, help="comma-separated measurement keys to run (default: all)")
    parser.add_argument("--regenerate", action="store_true", help="rebuild cached layouts")
    parser.add_argument("--check", action="store_true",
                        help="regenerate and self-check the layouts before measuring")
    parser.add_argument("--no-install", action="store_true",
                        help="do not pip-install bench/requirements.txt when missing")
    parser.add_argument("--cores", type=parse_thread_counts, default=None,
                        help="also measure the cores table at these thread counts, e.g. 1,2,4,8 "
                             "(with --only '' the table alone)")
    parser.add_argument("--against", default=None, metavar="PYTHON",
                        help="with --cores: also measure the build that this interpreter imports, "
                             "in the same rounds, and compare")
    parser.add_argument("--slow-repeat", type=int, default=None,
                        help="runs of the cores table's short check and klayout merge (default --repeat)")
    args = parser.parse_args(argv)
    if args.repeat < 1:
        parser.error("--repeat must be at least 1")
    if args.slow_repeat is None:
        args.slow_repeat = args.repeat
    if args.slow_repeat < 1:
        parser.error("--slow-repeat must be at least 1")
    # --only '' with --cores: the cores table alone, without the empty rows of the others.
    table_alone = args.cores is not None and args.only == []
    if args.against and args.cores is None:
        parser.error("--against compares cores tables: give --cores too")
    unknown = sorted(set(args.only or ()) - {kind for kind, _, _ in KINDS})
    if unknown:
        parser.error(f"--only: unknown measurement {', '.join(unknown)}")

    ensure_requirements(not args.no_install)
    machine = machine_info()
    plover = probe_plover()
    print(f"machine: {machine['cpu']}, {machine['cores']} cores, "
          f"{(machine['memory_bytes'] or 0) / GIB:.0f} GiB, {machine['system']}, "
          f"Python {machine['python']}, klayout {machine['readers']['klayout']}, "
          f"gdstk {machine['readers']['gdstk']}")
    print(f"plover: {plover.get('version') or 'unknown version'} from {plover.get('module')}")
    against = None
    if args.against:
        against = probe_plover(args.against)
        print(f"against: {against.get('version') or 'unknown version'} from {against.get('module')}")
    for kind, label, _ in KINDS:
        reason = availability(kind, plover)
        if reason:
            print(f"  skipping '{label}': {reason}")

    args.out.mkdir(parents=True, exist_ok=True)
    results = {"started": datetime.datetime.now().isoformat(timespec="seconds"),
               "machine": machine, "plover": plover, "repeat": args.repeat, "sizes": []}
    wrong = False
    for label, target in args.sizes:
        manifest = ensure_layout(label, target, args.out, args.regenerate, args.check)
        lvs = None
        if any(availability(kind, plover) is None for kind in LVS_KINDS):
            lvs = ensure_lvs_cases(label, args.out)
            manifest["lvs_expected"] = lvs["expected"]
        gds = args.out / manifest["gds"]
        gds.read_bytes()  # every reader then starts from a warm page cache
        runs: dict[str, list] = {kind: [] for kind, _, _ in KINDS}
        measurements: dict[str, dict] = {}
        for kind, _, _ in KINDS:
            reason = availability(kind, plover) or size_availability(kind, manifest)
            if args.only is not None and kind not in args.only:
                reason = "not asked for (--only)"
            if reason:
                measurements[kind] = {"status": f"unavailable: {reason}"}
        for round_index in range(0 if table_alone else args.repeat):
            for kind, _, _ in KINDS:
                if kind in measurements:
                    continue
                try:
                    run = measure_once(kind, gds, verify=round_index == 0, lvs=lvs, manifest=manifest)
                except RuntimeError as error:
                    measurements[kind] = {"status": f"failed: {error}"}
                    print(f"  {kind} failed: {error}", flush=True)
                    continue
                if round_index == 0 and run["summary"] is not None:
                    problems = verify(kind, run["summary"], manifest, lvs)
                    if problems:
                        wrong = True
                        measurements.setdefault("_problems", {})[kind] = problems
                runs[kind].append(run)
            print(f"  {label}: round {round_index + 1}/{args.repeat} done", flush=True)
        problems = measurements.pop("_problems", {})
        for kind, _, _ in KINDS:
            if kind not in measurements:
                measurements[kind] = summarise(runs[kind], manifest)
                if kind in problems:
                    measurements[kind]["problems"] = problems[kind]
        entry = {"manifest": manifest, "measurements": measurements,
                 "ratios": ratios(measurements)}
        results["sizes"].append(entry)
        if not table_alone:
            print_size(entry)
        if args.cores is not None:
            builds = [{"python": sys.executable, "plover": plover}]
            if args.against:
                builds.append({"python": args.against, "plover": against})
            entry["cores"] = measure_cores(gds, manifest, lvs, builds, args.cores, args.repeat, args.slow_repeat)
            entry["cores"]["targets"] = evaluate_cores_targets(entry)
            wrong = wrong or any(r.get("problems") for table in (entry["cores"], entry["cores"].get("against", {}))
                                 for rows in table.get("rows", {}).values() for r in rows.values())
            markdown = cores_markdown(entry)
            (args.out / f"cores_{label}.md").write_text(markdown + "\n")
            print(f"\ncores table at {label} ({args.out / f'cores_{label}.md'}):\n\n{markdown}")
            if entry["cores"]["targets"]:
                print("\ncores targets:")
                for target in entry["cores"]["targets"]:
                    verdict = {True: "met", False: "MISSED", None: "n/a"}[target["passed"]]
                    print(f"  {verdict:<7}{target['target']}: {target['detail']}")
        (args.out / "results.json").write_text(json.dumps(results, indent=2) + "\n")

    if not table_alone:
        results["targets"] = evaluate_targets(results["sizes"])
        print("\ntargets:")
        for target in results["targets"]:
            verdict = {True: "met", False: "MISSED", None: "n/a"}[target["passed"]]
            print(f"  {verdict:<7}{target['target']}: {target['detail']}")
        if plot(results["sizes"], machine, args.out / "bench.png"):
            print(f"\nplot: {args.out / 'bench.png'}")
    (args.out / "results.json").write_text(json.dumps(results, indent=2) + "\n")
    print(f"results: {args.out / 'results.json'}")
    if wrong:
        print("\nplover returned WRONG RESULTS on the benchmark layouts (see the rows above)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
