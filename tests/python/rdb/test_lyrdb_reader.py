"""Documents written by the lyrdb writer load in an independent report
database reader (klayout's) with the same categories, items and values.

The writer is C++ only, so the GoogleTest LyrdbSamples.WriteForIndependentReader
writes the sample documents into a directory that this test hands it."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

import _plover

pytest.importorskip("klayout.rdb")

# The reader runs in a child interpreter: it is not our code, and it throws
# C++ exceptions internally, which the sanitizer runtime preloaded into the
# test interpreter cannot handle. The child prints what it loaded as JSON.
READER = r"""
import json, sys
import klayout.db
import klayout.rdb

def tree(categories):
    return [[c.name(), c.description, tree(c.each_sub_category())] for c in categories]

def value(v):
    if v.is_string():
        return ["text", v.string()]
    if v.is_box():
        b = v.box()
        return ["box", [b.left, b.bottom, b.right, b.top]]
    if v.is_edge():
        e = v.edge()
        return ["edge", [e.p1.x, e.p1.y, e.p2.x, e.p2.y]]
    if v.is_polygon():
        return ["polygon", sorted([p.x, p.y] for p in v.polygon().each_point_hull())]
    return ["unknown", str(v)]

db = klayout.rdb.ReportDatabase("")
db.load(sys.argv[1])
print(json.dumps({
    "description": db.description,
    "generator": db.generator,
    "top_cell": db.top_cell_name,
    "cells": [c.name() for c in db.each_cell()],
    "categories": tree(db.each_category()),
    "items": [
        [db.category_by_id(i.category_id()).path(), db.cell_by_id(i.cell_id()).name(), i.comment,
         [value(v) for v in i.each_value()]]
        for i in db.each_item()
    ],
}))
"""


def _test_binary() -> Path:
    override = os.environ.get("PLOVER_TESTS_BINARY")
    if override:
        return Path(override)
    return Path(_plover.__file__).resolve().parent / "plover_tests"


@pytest.fixture(scope="module")
def samples(tmp_path_factory) -> Path:
    binary = _test_binary()
    if not binary.exists():
        pytest.skip(f"C++ test binary not built next to the module ({binary})")
    out_dir = tmp_path_factory.mktemp("lyrdb")
    completed = subprocess.run(
        [str(binary), "--gtest_filter=LyrdbSamples.WriteForIndependentReader"],
        env={**os.environ, "PLOVER_RDB_SAMPLE_DIR": str(out_dir)},
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert completed.returncode == 0, completed.stdout + completed.stderr
    return out_dir


def load(path: Path) -> dict:
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    completed = subprocess.run(
        [sys.executable, "-c", READER, str(path)], env=env, capture_output=True, text=True, timeout=120
    )
    assert completed.returncode == 0, completed.stderr
    return json.loads(completed.stdout)


def test_empty_document_loads(samples):
    assert load(samples / "empty.lyrdb") == {
        "description": "",
        "generator": "plover",
        "top_cell": "",
        "cells": [],
        "categories": [],
        "items": [],
    }


def test_full_document_loads_with_same_content(samples):
    db = load(samples / "full.lyrdb")
    assert db["description"] == 'LVS results for <chip> & "friends"'
    assert db["generator"] == "plover"
    assert db["top_cell"] == "chip"
    assert db["cells"] == ["chip"]
    assert db["categories"] == [
        [
            "LVS",
            "Layout versus schematic",
            [
                ["net", "Net errors", [["missing_in_layout", "", []], ["missing_in_schematic", "", []]]],
                ["open", "", []],
                ["short", "Shorts 'between' chains", []],
            ],
        ]
    ]
    approx = pytest.approx
    assert db["items"] == [
        [
            "LVS.net.missing_in_layout",
            "chip",
            "Cross-pairs: x & y <z>",
            [["text", "Net a,o1 <-> b,o2 in schematic but not in layout"], ["edge", [0, 0, 10.5, -2.25]]],
        ],
        [
            "LVS.open",
            "chip",
            "",
            [
                ["text", 'Open port: it\'s "here" & <there>'],
                ["box", [-1, -0.5, 1, 0.5]],
                ["polygon", [approx([0.999, 1.999]), approx([0.999, 2.001]), approx([1.001, 1.999]), approx([1.001, 2.001])]],
            ],
        ],
        [
            "LVS.short",
            "chip",
            "",
            [
                ["text", "R&D"],
                ["text", "a<b>c"],
                ["text", "C:\\new dir"],
                ["text", "plain_word.1"],
                ["polygon", [approx([0, 0]), approx([0, 1e-7]), approx([2.5, 0]), approx([2.5, 1e-7])]],
            ],
        ],
        ["LVS.net.missing_in_schematic", "chip", "", []],
    ]
