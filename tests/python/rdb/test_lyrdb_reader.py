"""Documents written by the lyrdb writer load in an independent report
database reader (klayout's) with the same categories, items and values.

The writer is C++ only, so the GoogleTest LyrdbSamples.WriteForIndependentReader
writes the sample documents into a directory that this test hands it."""

import os
import subprocess
from pathlib import Path

import pytest

import _plover

klayout_db = pytest.importorskip("klayout.db")
klayout_rdb = pytest.importorskip("klayout.rdb")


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


def load(path: Path):
    db = klayout_rdb.ReportDatabase("")
    db.load(str(path))
    return db


def category_tree(categories):
    return [(c.name(), c.description, category_tree(c.each_sub_category())) for c in categories]


def value_of(value):
    if value.is_string():
        return ("text", value.string())
    if value.is_box():
        b = value.box()
        return ("box", (b.left, b.bottom, b.right, b.top))
    if value.is_edge():
        e = value.edge()
        return ("edge", (e.p1.x, e.p1.y, e.p2.x, e.p2.y))
    if value.is_polygon():
        return ("polygon", sorted((p.x, p.y) for p in value.polygon().each_point_hull()))
    raise AssertionError(f"unexpected value {value}")


def test_empty_document_loads(samples):
    db = load(samples / "empty.lyrdb")
    assert db.description == ""
    assert db.generator == "plover"
    assert db.top_cell_name == ""
    assert list(db.each_category()) == []
    assert list(db.each_cell()) == []
    assert db.num_items() == 0


def test_full_document_loads_with_same_content(samples):
    db = load(samples / "full.lyrdb")
    assert db.description == 'LVS results for <chip> & "friends"'
    assert db.generator == "plover"
    assert db.top_cell_name == "chip"
    assert [c.name() for c in db.each_cell()] == ["chip"]
    assert category_tree(db.each_category()) == [
        (
            "LVS",
            "Layout versus schematic",
            [
                ("net", "Net errors", [("missing_in_layout", "", []), ("missing_in_schematic", "", [])]),
                ("open", "", []),
                ("short", "Shorts 'between' chains", []),
            ],
        )
    ]

    items = [
        (
            db.category_by_id(item.category_id()).path(),
            db.cell_by_id(item.cell_id()).name(),
            item.comment,
            [value_of(v) for v in item.each_value()],
        )
        for item in db.each_item()
    ]
    approx = pytest.approx
    assert items == [
        (
            "LVS.net.missing_in_layout",
            "chip",
            "Cross-pairs: x & y <z>",
            [("text", "Net a,o1 <-> b,o2 in schematic but not in layout"), ("edge", (0, 0, 10.5, -2.25))],
        ),
        (
            "LVS.open",
            "chip",
            "",
            [
                ("text", "Open port: it's \"here\" & <there>"),
                ("box", (-1, -0.5, 1, 0.5)),
                ("polygon", [approx((0.999, 1.999)), approx((0.999, 2.001)), approx((1.001, 1.999)), approx((1.001, 2.001))]),
            ],
        ),
        (
            "LVS.short",
            "chip",
            "",
            [
                ("text", "R&D"),
                ("text", "a<b>c"),
                ("text", "C:\\new dir"),
                ("text", "plain_word.1"),
                ("polygon", [approx((0, 0)), approx((0, 1e-7)), approx((2.5, 0)), approx((2.5, 1e-7))]),
            ],
        ),
        ("LVS.net.missing_in_schematic", "chip", "", []),
    ]
