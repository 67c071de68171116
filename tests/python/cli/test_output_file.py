"""-o replaces a file whole: a write that fails part way keeps the old content
and leaves no temporary file; links are followed, FIFOs, pipes and other
special files written in place, and "-" is standard output. The same holds for a netlist, written whole, and for the LVS report database,
written in pieces while it is made."""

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


# Each command, the status it ends with when its file is written, and a text
# the file holds then. Without a schematic the check fails: the chain's two
# ends are open.
WRITERS = [("extract", 0, "w39: wg"), ("lvs", 1, "<value>text: &apos;Open port: w39,o2 is not connected&apos;</value>")]


def plover(*args, file_size_limit=None):
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

    return subprocess.run([sys.executable, "-m", "plover", *map(str, args)], capture_output=True, text=True,
                          timeout=120, preexec_fn=limit if file_size_limit else None)


@pytest.mark.parametrize("command, status, content", WRITERS)
def test_a_write_that_fails_part_way_keeps_the_old_file(tmp_path, layout, command, status, content):
    out = tmp_path / "out" / "written"
    out.parent.mkdir()
    out.write_text("the file of yesterday\n")
    run = plover(command, layout, "-o", out, file_size_limit=512)
    # Nor is there a verdict line.
    assert (run.returncode, run.stderr) == (1, "Error: File too large\n")
    assert out.read_text() == "the file of yesterday\n"
    assert os.listdir(out.parent) == ["written"]


@pytest.mark.parametrize("command, status, content", WRITERS)
def test_replacing_keeps_the_mode_and_a_new_file_gets_the_usual_one(tmp_path, layout, command, status, content):
    kept = tmp_path / "kept"
    kept.write_text("old")
    kept.chmod(0o640)
    fresh = tmp_path / "fresh"
    assert plover(command, layout, "-o", kept).returncode == status
    assert plover(command, layout, "-o", fresh).returncode == status
    assert stat.S_IMODE(kept.stat().st_mode) == 0o640
    umask = os.umask(0)
    os.umask(umask)
    assert stat.S_IMODE(fresh.stat().st_mode) == 0o666 & ~umask
    assert kept.read_text() == fresh.read_text() and content in fresh.read_text()
    assert sorted(os.listdir(tmp_path)) == ["chip.gds", "fresh", "kept"]


@pytest.mark.parametrize("command, status, content", WRITERS)
def test_a_symbolic_link_is_followed_and_kept(tmp_path, layout, command, status, content):
    (tmp_path / "real").mkdir()
    target = tmp_path / "real" / "written"
    target.write_text("old")
    link = tmp_path / "link"
    link.symlink_to("real/written")
    dangling = tmp_path / "dangling"
    dangling.symlink_to("real/new")
    assert plover(command, layout, "-o", link).returncode == status
    assert plover(command, layout, "-o", dangling).returncode == status
    assert link.is_symlink() and dangling.is_symlink()
    assert content in target.read_text()
    assert target.read_text() == (tmp_path / "real" / "new").read_text()
    assert sorted(os.listdir(tmp_path / "real")) == ["new", "written"]


@pytest.mark.parametrize("command, status, content", WRITERS)
def test_a_fifo_is_written_straight_through(tmp_path, layout, command, status, content):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_text()))
    reader.start()
    run = plover(command, layout, "-o", fifo)
    reader.join(timeout=60)
    assert run.returncode == status, run.stderr
    assert content in received[0]
    assert stat.S_ISFIFO(fifo.stat().st_mode)


def test_a_full_standard_output_is_an_error(layout):
    with open("/dev/full", "w") as full:
        run = subprocess.run([sys.executable, "-m", "plover", "extract", str(layout)], stdout=full,
                             stderr=subprocess.PIPE, text=True, timeout=120)
    assert (run.returncode, run.stderr) == (1, "Error: No space left on device\n")


# What each writer prints to standard output without -o: its text and a newline.
@pytest.mark.parametrize("command, status, content", WRITERS)
def test_dash_is_standard_output(tmp_path, layout, command, status, content):
    plain = plover(command, layout)
    dashed = plover(command, layout, "-o", "-")
    assert (dashed.returncode, dashed.stdout, dashed.stderr) == (status, plain.stdout, plain.stderr)
    assert content in dashed.stdout
    assert os.listdir(tmp_path) == ["chip.gds"]


@pytest.mark.parametrize("command, status, content", WRITERS)
@pytest.mark.parametrize("target", ["/dev/stdout", "/proc/self/fd/1"])
def test_dev_stdout_into_a_pipe_is_written_in_place(layout, command, status, content, target):
    run = plover(command, layout, "-o", target)
    assert run.returncode == status, run.stderr
    assert content in run.stdout
    # The exact text, no newline added, as into any file.
    assert run.stdout == plover(command, layout, "-o", "-").stdout[:-1]
    assert run.stderr.startswith(f"Wrote {'LVS report' if command == 'lvs' else 'netlist'} to {target}\n")


def test_a_file_named_dash_is_reached_by_its_path(tmp_path, layout):
    run = subprocess.run([sys.executable, "-m", "plover", "extract", str(layout), "-o", "./-"], cwd=tmp_path,
                         capture_output=True, text=True, timeout=120)
    assert (run.returncode, run.stdout, run.stderr) == (0, "", "Wrote netlist to ./-\n")
    assert "w39: wg" in (tmp_path / "-").read_text()


def test_a_closed_pipe_behind_dev_stdout_is_an_error(layout):
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        run = subprocess.run([sys.executable, "-m", "plover", "extract", str(layout), "-o", "/dev/stdout"],
                             stdout=write_end, stderr=subprocess.PIPE, text=True, timeout=120)
    finally:
        os.close(write_end)
    assert (run.returncode, run.stderr) == (1, "Error: Broken pipe\n")
