"""Broken and hostile inputs, through the command line and the Python module.

Each row builds its input and names what must come of it: the error text
(printed as "Error: ..." with status 1 by the tool, raised as ValueError by
Python), or, for inputs that are odd but sound, the output. Failing runs
must write no output file and leave no temporary file behind; every run
must end (a FIFO or a 2 GiB file must not hang it or fill the memory).
"""

import math
import os
import re
import signal
import struct
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

import pytest

import _plover
from layout_fixtures import Component, Instance, Port, patch_colrow, records, write_layout

HEADER, UNITS, BGNSTR, SREF, ENDLIB = 0x00, 0x03, 0x05, 0x0A, 0x04


@dataclass
class Case:
    """args: the tool's arguments without -o; output: the -o path (None: the
    default file in an empty folder; False: no -o). call: the same input
    through Python. error: pattern of the message, or None when the run
    succeeds and `check` judges its output text."""

    args: list
    error: Optional[str]
    call: Optional[Callable[[], object]] = None
    output: object = None
    check: Optional[Callable[[bytes], bool]] = None
    via_cli_function: bool = False  # arguments the system cannot pass (a NUL byte)
    call_error: Optional[str] = None  # where Python's message differs from the tool's
    cwd: Optional[Path] = None  # where the tool runs (configuration files are looked for from there)
    warning: Optional[str] = None  # pattern of a line the tool must print on standard error


def wg_layout(path, **kwargs):
    return write_layout(path, [Component("wg", ports=[Port("o1", 0, 0, 180), Port("o2", 1000, 0, 0)])],
                        [Instance("wg", 0, 0, name="w1"), Instance("wg", 1000, 0, name="w2")], **kwargs)


def offset_of(data, record_type):
    return next(off for off, _, rtype in records(data) if rtype == record_type)


def gds_case(path, message, python=True):
    return Case(["extract", path], "GDS file error: " + message,
                call=(lambda: _plover.extract_netlist(path)) if python else None)


def schematic_case(path, message):
    return Case(["convert", path], message, call=lambda: _plover.load_schematics([path]))


# --- layouts ---------------------------------------------------------------

def truncated(fraction):
    def make(tmp):
        data = wg_layout(tmp / "good.gds").read_bytes()
        cut = int(len(data) * fraction) | 1  # odd: never on a record boundary
        (tmp / "cut.gds").write_bytes(data[:cut])
        return gds_case(tmp / "cut.gds", r"(truncated record header|\w+ record of \d+ bytes runs past the end of "
                                          r"the file|truncated file: no ENDLIB record before the end) at byte \d+")
    return make


def hostile_array(columns, rows):
    def make(tmp):
        path = write_layout(tmp / "a.gds", [Component("wg", ports=[Port("o1")])],
                            [Instance("wg", columns=3, rows=2, column_vector=(10, 0), row_vector=(0, 10))])
        patch_colrow(path, (3, 2), (columns, rows))
        aref = offset_of(path.read_bytes(), 0x0B)
        return gds_case(path, rf"array reference to 'wg' of {columns} x {rows} elements exceeds the limit of "
                              rf"\d+ array elements per file at byte {aref}")
    return make


def piled_ports(tmp):
    # Two arrays with zero steps pile 2100 ports on one spot facing 2100
    # others: every pair would be a net.
    path = write_layout(tmp / "pile.gds", [Component("a", ports=[Port("o1", 0, 0, 0)]),
                                          Component("b", ports=[Port("o1", 0, 0, 180)])],
                        [Instance("a", columns=7, rows=5), Instance("b", columns=5, rows=7)])
    patch_colrow(path, (7, 5), (1, 2100))
    patch_colrow(path, (5, 7), (2100, 1))
    return gds_case(path, "the layout's 4200 ports form more than 1065376 connections")


def tolerance_spanning_the_layout(tmp):
    # 1,100 ports facing 1,100 others, 5 um apart: each meets only its
    # neighbour, but a tolerance of 2^62 nm matches every pair.
    path = write_layout(tmp / "rows.gds", [Component("a", ports=[Port("o1", 0, 0, 0)]),
                                          Component("b", ports=[Port("o1", 0, 0, 180)])],
                        [Instance("a", columns=7, rows=1, column_vector=(10000, 0)),
                         Instance("b", 5000, 0, columns=5, rows=1, column_vector=(10000, 0))])
    patch_colrow(path, (7, 1), (1100, 1))
    patch_colrow(path, (5, 1), (1100, 1))
    # (the column vectors were written for 7 and 5 columns)
    tolerance = str(1 << 62)
    return Case(["extract", path, "-t", tolerance],
                r"GDS file error: the layout's 2200 ports form more than \d+ connections: the tolerance of "
                + tolerance + " nm spans the whole layout, so every two facing ports match",
                call=lambda: _plover.extract_netlist(path, tolerance_nm=1 << 62))


def self_referencing(tmp):
    # A cell that places itself, and a pair that place each other: the
    # extraction sees them as instances and ends.
    path = write_layout(tmp / "loop.gds", [
        Component("loop", ports=[Port("o1")], instances=[Instance("loop", 5, 0, name="inner")]),
        Component("ping", instances=[Instance("pong", name="b")]),
        Component("pong", instances=[Instance("ping", name="a")]),
    ], [Instance("loop", name="l"), Instance("ping", name="p")])
    return Case(["extract", path], None, call=lambda: "l: loop" in _plover.extract_netlist(path),
                check=lambda out: b"l: loop" in out and b"p: ping" in out)


def bad_units(meters):
    def make(tmp):
        data = bytearray(wg_layout(tmp / "good.gds").read_bytes())
        units = offset_of(data, UNITS)
        data[units + 12:units + 20] = meters
        (tmp / "units.gds").write_bytes(data)
        return gds_case(tmp / "units.gds", r"invalid UNITS record: a database unit of -?[0-9.e+-]+ m "
                                            rf"\(it must be positive and finite\) at byte {units}")
    return make


def empty_gds(tmp):
    (tmp / "empty.gds").write_bytes(b"")
    return gds_case(tmp / "empty.gds", "empty file: no HEADER record at byte 0")


def zeros_gds(tmp):
    (tmp / "zeros.gds").write_bytes(bytes(4096))
    return gds_case(tmp / "zeros.gds", "not a GDSII file: no HEADER record at byte 0")


def sparse_gds(tmp):
    with open(tmp / "sparse.gds", "wb") as f:
        f.truncate(2 << 30)
    return gds_case(tmp / "sparse.gds", "not a GDSII file: no HEADER record at byte 0")


def directory_gds(tmp):
    (tmp / "d.gds").mkdir()
    return gds_case(tmp / "d.gds", r"cannot read '.*d\.gds': it is a directory")


def fifo_gds(tmp):
    os.mkfifo(tmp / "f.gds")
    return gds_case(tmp / "f.gds", r"cannot read '.*f\.gds': not a regular file")


def non_utf8_gds_path(tmp):
    path = os.fsencode(tmp) + b"/bad\xff.gds"
    # The tool takes any path the system gives it; the Python functions
    # refuse layout paths that are not UTF-8.
    return Case(["extract", path], r"GDS file error: cannot open '.*/bad\xff\.gds': No such file or directory",
                call=lambda: _plover.extract_netlist(path), call_error="path contains invalid UTF-8")


def non_utf8_paths_processed(tmp):
    path = os.fsencode(tmp) + b"/ok\xff.gds"
    wg_layout(path.decode(errors="surrogateescape"))
    (tmp / "out").mkdir()
    output = os.fsencode(tmp / "out") + b"/net\xfe.yaml"
    return Case(["extract", path], None, call=lambda: _plover.extract_netlist(path), output=output,
                check=lambda out: b"w1: wg" in out, call_error="path contains invalid UTF-8")


def short_case(path, message):
    """An LVS run with a short check on layer 1/0 over the layout: refused
    with the message, by the tool and by Python."""
    schematic = path.parent / "short.pic.yml"
    schematic.write_text("instances: {}\n")
    return Case(["lvs", path, schematic, "-f", "yaml", "--short-layer", "1,0"], "GDS file error: " + message,
                call=lambda: _plover.lvs(str(path), _plover.load_schematics([schematic]), short_layers=[(1, 0)]))


def star(points, radius=5000):
    """A star polygon {points/(points // 2)}: each edge crosses most others."""
    step = points // 2
    return [(round(radius * math.cos(2 * math.pi * k * step / points)),
             round(radius * math.sin(2 * math.pi * k * step / points))) for k in range(points)]


def self_crossing_star(tmp):
    # 1,001 points cross some 250,000 times: 81 s and 484 MB in the engine.
    path = write_layout(tmp / "star.gds", top_polygons=[(1, 0, star(1001))], max_points=8190)
    return short_case(path, r"a polygon of 100[12] points in cell 'top' on layer 1/0 crosses itself more than "
                            r"4096 times")


def piled_array_polygons(tmp):
    # 10^6 copies of one polygon on one spot: 5 x 10^11 pairs of boxes.
    path = write_layout(tmp / "pile.gds", [Component("sq", polygons=[(1, 0, [(0, 0), (100, 0), (100, 100),
                                                                              (0, 100)])])],
                        [Instance("sq", columns=7, rows=5)])
    patch_colrow(path, (7, 5), (1000, 1000))
    return short_case(path, r"the shapes on layer 1/0 overlap in more than 4194304 pairs of bounding boxes")


def column_of_polygons(tmp):
    # 30,000 copies of a polygon in one column, apart in y: no two overlap,
    # but a sweep along x compares each with all before it (4.5 x 10^8).
    path = write_layout(tmp / "column.gds", [Component("sq", polygons=[(1, 0, [(0, 0), (100, 0), (100, 100),
                                                                                (0, 100)])])],
                        [Instance("sq", columns=1, rows=2, row_vector=(0, 100_000_000))])
    patch_colrow(path, (1, 2), (1, 30_000))
    return short_case(path, r"the bounding boxes of the shapes on layer 1/0 take more than \d+ comparisons to pair")


def piled_large_polygons(tmp):
    # 300 copies of an 8,190-point outline on one spot: 45,000 overlaps of
    # 16,000 points each (41 s, 3.3 GB).
    # (8,189 points and the closing one: one XY record, as gdstk writes no
    # more into one.)
    ring = [(round(5000 * math.cos(2 * math.pi * k / 8189)), round(5000 * math.sin(2 * math.pi * k / 8189)))
            for k in range(8189)]
    path = write_layout(tmp / "large.gds", [Component("disc", polygons=[(1, 0, ring)])],
                        [Instance("disc", name=f"d{i}") for i in range(300)], max_points=8190)
    return short_case(path, r"the overlaps of the shapes on layer 1/0 take more than \d+ polygon points to "
                            r"compute")


# --- schematics ------------------------------------------------------------

def write(tmp, name, data):
    path = tmp / name
    path.write_bytes(data if isinstance(data, bytes) else data.encode())
    return path


def deep_document(tmp):
    path = write(tmp, "deep.pic.yml", "instances: " + "[" * 100_000 + "]" * 100_000 + "\n")
    return schematic_case(path, r"Parse error: document nested more than \d+ levels deep at line 1 column \d+")


def deep_json(tmp):
    return Case([], r"document nested more than \d+ levels deep",
                call=lambda: _plover.convert("[" * 100_000 + "]" * 100_000))


def deep_hierarchy(tmp):
    levels = 100_000
    cells = "".join(f"c{i}:\n  instances:\n    x:\n      component: c{i + 1}\n" for i in range(levels))
    path = write(tmp, "deep_cells.yml", cells)
    return Case(["convert", path], r"Parse error: cell hierarchy below `c0` is nested more than \d+ levels deep")


def alias_bomb(tmp):
    lines = ['a0: &a0 ["lol", "lol", "lol", "lol", "lol", "lol", "lol", "lol", "lol", "lol"]']
    for i in range(1, 10):
        lines.append(f"a{i}: &a{i} [" + ", ".join([f"*a{i - 1}"] * 10) + "]")
    path = write(tmp, "bomb.yml", "\n".join(lines) + "\n")
    return schematic_case(path, r"Parse error: aliases expand to more than \d+ nodes at line \d+ column \d+")


def non_utf8_schematic(tmp):
    path = write(tmp, "latin.pic.yml", b"instances:\n  s\xe9:\n    component: straight\n")
    return schematic_case(path, "IO error: stream did not contain valid UTF-8")


def empty_schematic(tmp):
    return Case(["convert", write(tmp, "empty.pic.yml", b"")], None,
                call=lambda: _plover.load_schematics([tmp / "empty.pic.yml"]) == "{}",
                check=lambda out: out.strip() == b"{}")


def zeros_schematic(tmp):
    return schematic_case(write(tmp, "zeros.pic.yml", bytes(4096)),
                          r"Parse error: control characters are not allowed \(byte 0\) at byte offset 0")


def sparse_schematic(tmp):
    with open(tmp / "sparse.pic.yml", "wb") as f:
        f.truncate(2 << 30)
    return schematic_case(tmp / "sparse.pic.yml",
                          r"Parse error: control characters are not allowed \(byte 0\) at byte offset 0")


def directory_schematic(tmp):
    (tmp / "d.pic.yml").mkdir()
    return schematic_case(tmp / "d.pic.yml", "IO error: Is a directory")


def fifo_schematic(tmp):
    os.mkfifo(tmp / "f.pic.yml")
    return schematic_case(tmp / "f.pic.yml", "IO error: not a regular file")


def nul_in_schematic_path(tmp):
    write(tmp, "a", "instances: {}\n")  # what the path cut at the NUL would name
    path = str(tmp / "a") + "\0.pic.yml"
    return Case(["convert", path], "IO error: path contains a NUL byte", via_cli_function=True,
                call=lambda: _plover.load_schematics([path]))


BOM_CELL = "instances:\n  s1:\n    component: straight\nports:\n  in: s1,o1\n"


def bom_schematic(tmp):
    path = write(tmp, "bom.pic.yml", b"\xef\xbb\xbf" + BOM_CELL.encode())
    return Case(["convert", path], None,
                call=lambda: _plover.load_schematics([path]).startswith('{"bom":{"instances":{"s1":'),
                check=lambda out: b"s1: straight" in out)


def big_integer_schematic(tmp):
    path = write(tmp, "big.pic.yml", BOM_CELL + "placements:\n  s1: {x: 99999999999999999999}\n")
    return schematic_case(path, r"Parse error: number overflow parsing '99999999999999999999' at line 7 column \d+")


def big_integer_json(tmp):
    return Case([], r"number overflow parsing '99999999999999999999'",
                call=lambda: _plover.convert('{"instances": {}, "placements": {"s": {"x": 99999999999999999999}}}'))


def negative_zero_yaml(tmp):
    # "-0" once read as the number before it (y = 25).
    path = write(tmp, "zero.pic.yml", "instances: {s1: {component: straight}}\n"
                                      "placements: {s1: {x: 25, y: -0}}\n")
    return Case(["simplify", path, "--remove-twoports", "none", "--output-format", "tilewright"], None,
                call=lambda: '"placements":{"s1":{"x":25,"y":0}}' in _plover.load_schematics([path]),
                check=lambda out: b"    x: 25\n    'y': 0\n" in out)


# --- project configuration -------------------------------------------------

def in_folder(folder, work):
    """Runs work() with folder as the working directory."""
    def run():
        before = os.getcwd()
        os.chdir(folder)
        try:
            return work()
        finally:
            os.chdir(before)
    return run


def config_case(make_file, reason):
    """A passing LVS run in a folder below one whose plover.toml is made by
    make_file(path): the file is passed over with its reason."""
    def make(tmp):
        project = tmp / "project"
        work = project / "work"
        work.mkdir(parents=True)
        make_file(project / "plover.toml")
        layout = write_layout(tmp / "good.gds", [Component("blk")], [Instance("blk", name="b1")])
        schematic = write(tmp, "good.pic.yml", "instances: {b1: {component: blk}}\n")
        schematic_json = _plover.load_schematics([schematic])

        def python_call():
            with pytest.warns(UserWarning, match="ignoring .*plover.toml: " + reason):
                return _plover.lvs_ok(str(layout), schematic_json)
        return Case(["lvs", layout, schematic, "-f", "yaml"], None, call=in_folder(work, python_call),
                    check=lambda out: b"ok: true" in out, cwd=work,
                    warning=r"Warning: ignoring .*/project/plover\.toml: " + reason)
    return make


def nul_in_option_value(tmp):
    layout = write_layout(tmp / "good.gds", [Component("blk")], [Instance("blk", name="b1")])
    schematic = write(tmp, "good.pic.yml", "instances: {b1: {component: blk}}\n")
    return Case(["lvs", layout, schematic, "-f", "yaml", "--short-layer", "1\0,0"], None, via_cli_function=True,
                check=lambda out: b"ok: true" in out,
                warning=r"Warning: Invalid layer format '1\\0,0', expected 'layer,datatype'")


def sparse_file(path):
    with open(path, "wb") as f:
        f.write(b"tolerance = 2\n")
        f.truncate(4 << 30)


def deep_header(path):
    path.write_text("[" + "a." * 40_000 + "b]\n")


def deep_dotted_key(path):
    path.write_text("a." * 40_000 + "b = 1\n")


# --- outputs ---------------------------------------------------------------

def output_is_directory(tmp):
    (tmp / "out").mkdir()
    return Case(["extract", wg_layout(tmp / "good.gds")], "Is a directory", output=tmp / "out")


def output_unwritable(tmp):
    (tmp / "out").mkdir()
    (tmp / "out" / "file").write_text("")
    return Case(["extract", wg_layout(tmp / "good.gds")], "Not a directory", output=tmp / "out" / "file" / "n.yaml")


CASES = {
    "truncated GDS, early": truncated(0.1),
    "truncated GDS, middle": truncated(0.5),
    "truncated GDS, late": truncated(0.97),
    "array of 32767 x 32767": hostile_array(32767, 32767),
    "array of 4000 x 4000": hostile_array(4000, 4000),
    "ports piled on one spot": piled_ports,
    "tolerance of 2^62 nm": tolerance_spanning_the_layout,
    "self-referencing structures": self_referencing,
    "self-crossing star on a short layer": self_crossing_star,
    "10^6 polygons on one spot, short layer": piled_array_polygons,
    "300 large polygons on one spot, short layer": piled_large_polygons,
    "30,000 polygons in a column, short layer": column_of_polygons,
    "UNITS of zero": bad_units(bytes(8)),
    "UNITS negative": bad_units(bytes.fromhex("C144B82FA09B5A54")),
    "empty GDS": empty_gds,
    "GDS of zeros": zeros_gds,
    "2 GiB sparse GDS": sparse_gds,
    "directory as GDS": directory_gds,
    "FIFO as GDS": fifo_gds,
    "non-UTF-8 GDS path": non_utf8_gds_path,
    "non-UTF-8 input and output paths": non_utf8_paths_processed,
    "10^5 nested sequences": deep_document,
    "10^5 nested JSON arrays": deep_json,
    "10^5 levels of cells": deep_hierarchy,
    "alias bomb": alias_bomb,
    "non-UTF-8 schematic": non_utf8_schematic,
    "empty schematic": empty_schematic,
    "schematic of zeros": zeros_schematic,
    "2 GiB sparse schematic": sparse_schematic,
    "directory as schematic": directory_schematic,
    "FIFO as schematic": fifo_schematic,
    "NUL byte in a schematic path": nul_in_schematic_path,
    "byte order mark in a schematic": bom_schematic,
    "integer beyond 64 bits in a schematic": big_integer_schematic,
    "integer beyond 64 bits in JSON": big_integer_json,
    "-0 in a YAML placement": negative_zero_yaml,
    "NUL byte in an option value": nul_in_option_value,
    "FIFO as plover.toml": config_case(os.mkfifo, "not a regular file"),
    "/dev/zero as plover.toml": config_case(lambda p: p.symlink_to("/dev/zero"), "not a regular file"),
    "/dev/urandom as plover.toml": config_case(lambda p: p.symlink_to("/dev/urandom"), "not a regular file"),
    "4 GiB sparse plover.toml": config_case(sparse_file, r"larger than 1048576 bytes, the limit for a "
                                                         r"configuration file"),
    "table header of 40,000 parts": config_case(deep_header, r"keys and tables nested more than 256 levels "
                                                             r"deep \(line 1\)"),
    "dotted key of 40,000 parts": config_case(deep_dotted_key, r"keys and tables nested more than 256 levels "
                                                               r"deep \(line 1\)"),
    "output path is a directory": output_is_directory,
    "output path under a file": output_unwritable,
}


def run_tool(args, via_cli_function, cwd=None):
    env = os.environ.copy()
    if via_cli_function:
        # The system cannot pass a NUL byte as an argument; Python callers can.
        script = f"import _plover; _plover.cli({['plover', *args]!r})"
        command = [sys.executable, "-c", script]
    else:
        command = [sys.executable, "-m", "plover", *[a if isinstance(a, bytes) else os.fsencode(a) for a in args]]
    return subprocess.run(command, capture_output=True, env=env, timeout=300, cwd=cwd)


def listing(folder: Path):
    return sorted(p.relative_to(folder) for p in folder.rglob("*"))


@pytest.mark.parametrize("make", CASES.values(), ids=CASES.keys())
def test_bad_input(tmp_path, make):
    inputs = tmp_path / "in"
    inputs.mkdir()
    case = make(inputs)

    if case.call is not None:
        expected = case.call_error or case.error
        if expected is None:
            assert case.call()
        else:
            with pytest.raises(ValueError) as raised:
                case.call()
            # Python prefixes what failed ("Failed to load schematics: ...").
            assert re.search(expected + "$", str(raised.value)), str(raised.value)

    if not case.args:
        return
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    output = case.output if case.output is not None else out_dir / "result.yaml"
    args = [str(a) if isinstance(a, Path) else a for a in case.args]
    output_arg = output if isinstance(output, bytes) else str(output)
    before = listing(tmp_path)
    run = run_tool([*args, "-o", output_arg], case.via_cli_function, case.cwd)
    stderr = run.stderr.decode(errors="surrogateescape")
    assert b"Traceback" not in run.stderr
    if case.warning is not None:
        assert re.search("^" + case.warning + "$", stderr, re.MULTILINE), stderr
    if case.error is None:
        assert run.returncode == 0, stderr
        assert case.check(Path(os.fsdecode(output)).read_bytes()), stderr
    else:
        assert run.returncode == 1, stderr
        assert run.stdout == b""
        assert re.fullmatch(("Error: " + case.error + "\n").encode(), run.stderr), stderr
        # Nothing written: not the output, not a temporary file beside it.
        assert listing(tmp_path) == before


def test_interrupt_stops_the_run_and_leaves_nothing(tmp_path):
    # Ctrl-C while the short check works through a slow layout (some three
    # seconds): Python's handler notes the signal, the run stops with the
    # shell's status for it and writes no report, not even a temporary one.
    inputs = tmp_path / "in"
    inputs.mkdir()
    case = piled_large_polygons(inputs)
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    layout, schematic = case.args[1:3]
    args = ["lvs", str(layout), str(schematic), "--short-layer", "1,0", "-o", str(out_dir / "report.lyrdb")]
    script = ("import sys, _plover; sys.stderr.write('ready\\n'); sys.stderr.flush(); "
              f"_plover.cli({['plover', *args]!r})")
    run = subprocess.Popen([sys.executable, "-c", script], stderr=subprocess.PIPE, stdout=subprocess.PIPE)
    assert run.stderr.readline() == b"ready\n"
    time.sleep(0.3)
    run.send_signal(signal.SIGINT)
    stdout, stderr = run.communicate(timeout=300)
    assert run.returncode == 130, stderr
    assert stdout == b"" and b"Traceback" not in stderr and b"Error" not in stderr, stderr
    assert listing(out_dir) == []


def test_empty_schematic_cells_take_under_a_kilobyte(tmp_path):
    # 300,000 cells of nothing (3.5 MB) once took 6.8 kB each, 2 GB in all;
    # the limit is a kilobyte a cell above the interpreter's own memory.
    cells = 300_000
    path = write(tmp_path, "cells.yml", "".join(f"c{i}: {{}}\n" for i in range(cells)))
    measure = ("import resource, sys, _plover; before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss; "
               f"_plover.cli(['plover', 'convert', {str(path)!r}, '-o', {str(tmp_path / 'out.yml')!r}]); "
               "print(before, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)")
    run = subprocess.run([sys.executable, "-c", measure], capture_output=True, timeout=300)
    assert run.returncode == 0, run.stderr
    before_kb, peak_kb = map(int, run.stdout.split())
    assert (peak_kb - before_kb) * 1024 <= cells * 1024, (before_kb, peak_kb)
