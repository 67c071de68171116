#!/usr/bin/env python3
"""One benchmark measurement, run by bench/run.py in a fresh process.

  python3 bench/measure_worker.py KIND PATH [--verify]

Imports only what KIND needs, so the process's peak memory is that reader's
own. Times the operation alone, takes the peak resident memory right after it
(before any checking allocates more), and prints {"seconds", "peak_rss_bytes",
"summary"} as JSON. The summary of plover's output, which the runner compares
with the generator's manifest, is only computed with --verify, and so is the
SHA-256 of plover's output text ("digest"), by which the cores table tells that
every thread count wrote the same bytes.
"""

import hashlib
import json
import resource
import sys
import time


def peak_rss_bytes() -> int:
    """This process's own high-water mark. ru_maxrss would do elsewhere, but on
    Linux it starts from the parent's peak, which exec carries over."""
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def report_counts(report: dict) -> dict:
    """The verdict and the number of errors of each kind in an LVS report."""
    counts = {"ok": report["ok"]}
    for kind in ("instance", "net", "port", "open", "short"):
        counts[kind] = len(report.get(f"{kind}_errors", []))
    if report["error_count"] != sum(counts[k] for k in ("instance", "net", "port", "open", "short")):
        counts["error_count_mismatch"] = report["error_count"]
    return counts


def worker(kind: str, path: str, verify: bool) -> None:
    """Runs one measurement in this fresh process and prints its JSON result."""
    text = None
    if kind == "floor":
        start = time.perf_counter()
        with open(path, "rb") as f:
            data = f.read()
        seconds = time.perf_counter() - start
        summary = {"bytes": len(data)}
    elif kind == "klayout":
        import klayout.db as kdb
        layout = kdb.Layout()
        start = time.perf_counter()
        layout.read(path)
        seconds = time.perf_counter() - start
        summary = {"cells": layout.cells()}
    elif kind == "gdstk":
        import gdstk
        start = time.perf_counter()
        library = gdstk.read_gds(path)
        seconds = time.perf_counter() - start
        summary = {"cells": len(library.cells)}
    elif kind == "plover_load":
        import _plover
        start = time.perf_counter()
        text = _plover.extract_ports(path, "json")
        seconds = time.perf_counter() - start
        rss = peak_rss_bytes()
        summary = {"components": json.loads(text)} if verify else None
    elif kind == "plover_extract":
        import _plover
        start = time.perf_counter()
        text = _plover.extract_netlist(path, "json")
        seconds = time.perf_counter() - start
        rss = peak_rss_bytes()
        summary = None
        if verify:
            netlist = json.loads(text)
            summary = {"instances": len(netlist.get("instances", {})),
                       "nets": len(netlist.get("nets", [])),
                       "ports": len(netlist.get("ports", {}))}
    elif kind == "plover_cli":
        # What the console script runs: `plover extract PATH -f json -o /dev/null`.
        # The runner times this whole process; the peak memory is taken here.
        import os
        import _plover
        _plover.cli(["plover", "extract", path, "-f", "json", "-o", os.devnull])
        seconds, rss, summary = None, peak_rss_bytes(), None
    elif kind == "plover_schematics":
        # Python's load_schematics on the layout's .pic.yml: the YAML read and
        # the merged netlist written back as JSON.
        import _plover
        start = time.perf_counter()
        text = _plover.load_schematics([path[: -len(".gds")] + ".pic.yml"])
        seconds = time.perf_counter() - start
        rss = peak_rss_bytes()
        summary = None
    elif kind in ("plover_lvs", "plover_lvs_planted", "plover_lvs_renamed"):
        # Python's lvs on the matching schematic, the one with planted
        # differences or the one with renamed instances, given as the JSON
        # text lvs takes (read before timing).
        import _plover
        suffix = {"plover_lvs": ".schematic.json", "plover_lvs_planted": "_planted.schematic.json",
                  "plover_lvs_renamed": "_renamed.schematic.json"}[kind]
        with open(path[: -len(".gds")] + suffix) as f:
            schematic = f.read()
        start = time.perf_counter()
        text = _plover.lvs(path, schematic, "json")
        seconds = time.perf_counter() - start
        rss = peak_rss_bytes()
        summary = report_counts(json.loads(text)) if verify else None
    elif kind in ("plover_lvs_explain", "plover_lvs_settings"):
        # The matching check with the explanations (and joint checks), or with
        # the settings check, through lvs_report: what each adds to plover_lvs.
        import _plover
        with open(path[: -len(".gds")] + ".schematic.json") as f:
            schematic = f.read()
        option = "explain" if kind == "plover_lvs_explain" else "check_settings"
        start = time.perf_counter()
        text = _plover.lvs_report(path, schematic, {"format": "json", option: True})
        seconds = time.perf_counter() - start
        rss = peak_rss_bytes()
        summary = report_counts(json.loads(text)) if verify else None
    elif kind == "klayout_merge":
        # The routing layer of the flattened top cell merged into one region:
        # what the short check's polygon engine is compared with. The read is
        # not timed.
        import klayout.db as kdb
        with open(path[: -len(".gds")] + ".json") as f:
            layer, datatype = json.load(f)["expected"]["short_layer"]
        layout = kdb.Layout()
        layout.read(path)
        from generate_layouts import TOP_CELL  # the context info places every cell, so it is no top
        top = layout.cell(TOP_CELL)
        start = time.perf_counter()
        region = kdb.Region(top.begin_shapes_rec(layout.layer(layer, datatype)))
        merged = region.merged()
        seconds = time.perf_counter() - start
        summary = {"polygons": region.count(), "merged": merged.count()}
    else:
        raise SystemExit(f"unknown measurement {kind}")
    if kind in ("floor", "klayout", "gdstk", "klayout_merge"):
        rss = peak_rss_bytes()
    measured = {"seconds": seconds, "peak_rss_bytes": rss, "summary": summary}
    if verify and isinstance(text, str):
        measured["digest"] = hashlib.sha256(text.encode()).hexdigest()
    print(json.dumps(measured))


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4) or sys.argv[3:] not in ([], ["--verify"]):
        raise SystemExit("usage: measure_worker.py KIND PATH [--verify]")
    worker(sys.argv[1], sys.argv[2], sys.argv[3:] == ["--verify"])
