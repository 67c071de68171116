"""-o replaces a file whole: a write that fails part way keeps the old content
and leaves no temporary file; links are followed, FIFOs written through."""

import os
import resource
import stat
import subprocess
import sys
import threading

import pytest

from layout_fixtures import Component, Instance, Port, write_layout


@pytest.fixture
def layout(tmp_path):
    wg = Component("wg", ports=[Port("o1", 0, 0, 180), Port("o2", 1000, 0, 0)])
    return write_layout(tmp_path / "chip.gds", [wg], [Instance("wg", 1000 * i, 0, name=f"w{i}") for i in range(40)])


def plover(*args, file_size_limit=None):
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

    return subprocess.run([sys.executable, "-m", "plover", *map(str, args)], capture_output=True, text=True,
                          timeout=120, preexec_fn=limit if file_size_limit else None)


def test_a_write_that_fails_part_way_keeps_the_old_file(tmp_path, layout):
    out = tmp_path / "out" / "netlist.yaml"
    out.parent.mkdir()
    out.write_text("the netlist of yesterday\n")
    run = plover("extract", layout, "-o", out, file_size_limit=512)
    assert (run.returncode, run.stderr) == (1, "Error: File too large\n")
    assert out.read_text() == "the netlist of yesterday\n"
    assert os.listdir(out.parent) == ["netlist.yaml"]


def test_replacing_keeps_the_mode_and_a_new_file_gets_the_usual_one(tmp_path, layout):
    kept = tmp_path / "kept.yaml"
    kept.write_text("old")
    kept.chmod(0o640)
    fresh = tmp_path / "fresh.yaml"
    assert plover("extract", layout, "-o", kept).returncode == 0
    assert plover("extract", layout, "-o", fresh).returncode == 0
    assert stat.S_IMODE(kept.stat().st_mode) == 0o640
    umask = os.umask(0)
    os.umask(umask)
    assert stat.S_IMODE(fresh.stat().st_mode) == 0o666 & ~umask
    assert kept.read_text() == fresh.read_text() and "w39: wg" in fresh.read_text()


def test_a_symbolic_link_is_followed_and_kept(tmp_path, layout):
    (tmp_path / "real").mkdir()
    target = tmp_path / "real" / "netlist.yaml"
    target.write_text("old")
    link = tmp_path / "link.yaml"
    link.symlink_to("real/netlist.yaml")
    dangling = tmp_path / "dangling.yaml"
    dangling.symlink_to("real/new.yaml")
    assert plover("extract", layout, "-o", link).returncode == 0
    assert plover("extract", layout, "-o", dangling).returncode == 0
    assert link.is_symlink() and dangling.is_symlink()
    assert "w39: wg" in target.read_text()
    assert target.read_text() == (tmp_path / "real" / "new.yaml").read_text()
    assert sorted(os.listdir(tmp_path / "real")) == ["netlist.yaml", "new.yaml"]


def test_a_fifo_is_written_straight_through(tmp_path, layout):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_text()))
    reader.start()
    run = plover("extract", layout, "-o", fifo)
    reader.join(timeout=60)
    assert run.returncode == 0, run.stderr
    assert "w39: wg" in received[0]
    assert stat.S_ISFIFO(fifo.stat().st_mode)


def test_a_full_standard_output_is_an_error(layout):
    with open("/dev/full", "w") as full:
        run = subprocess.run([sys.executable, "-m", "plover", "extract", str(layout)], stdout=full,
                             stderr=subprocess.PIPE, text=True, timeout=120)
    assert (run.returncode, run.stderr) == (1, "Error: No space left on device\n")
