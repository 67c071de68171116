"""The command frame: help, version, usage errors and their exit statuses."""

import inspect
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import _plover


def test_no_arguments_prints_help_on_stderr_with_status_2(run_plover):
    run = run_plover()
    assert run.status == 2
    assert run.stdout == ""
    assert "Plover - A simple LVS tool for Tilewright" in run.stderr
    assert "Usage:" in run.stderr


@pytest.mark.parametrize("flag", ["-V", "--version"])
def test_version(run_plover, flag):
    run = run_plover(flag)
    assert (run.status, run.stdout, run.stderr) == (0, "plover 0.2.1\n", "")


@pytest.mark.parametrize("args", [["-h"], ["--help"], ["help"]])
def test_top_level_help_goes_to_stdout(run_plover, args):
    run = run_plover(*args)
    assert run.status == 0
    assert run.stderr == ""
    assert "Plover - A simple LVS tool for Tilewright" in run.stdout
    assert "Subcommands:" in run.stdout


@pytest.mark.parametrize("args", [["frobnicate"], ["--no-such-flag"], ["help", "frobnicate"]])
def test_usage_errors_have_status_2(run_plover, args):
    run = run_plover(*args)
    assert run.status == 2
    assert run.stdout == ""
    assert "Usage:" in run.stderr


@pytest.mark.parametrize("args, word, near", [
    (["frobnicate"], "frobnicate", None),
    (["extrct", "chip.gds"], "extrct", "extract"),
    (["simplfiy"], "simplfiy", "simplify"),   # a swap of neighbours is one edit
    (["extract_ports"], "extract_ports", "extract-ports"),
    (["help", "conver"], "conver", "convert"),
])
def test_unknown_subcommand_is_named_with_the_nearest_known_one(run_plover, args, word, near):
    run = run_plover(*args)
    assert (run.status, run.stdout) == (2, "")
    tip = f"  tip: a similar subcommand exists: '{near}'\n\n" if near else ""
    assert run.stderr.startswith(f"error: unrecognized subcommand '{word}'\n\n{tip}Usage: plover"), run.stderr
    assert "A subcommand is required" not in run.stderr


def test_cli_signature_and_argument_kind():
    assert str(inspect.signature(_plover.cli)) == "(args)"
    with pytest.raises(TypeError, match="args"):
        _plover.cli("plover")
    with pytest.raises(TypeError, match="args"):
        _plover.cli(args=[1])


EXAMPLES = Path(__file__).resolve().parents[3] / "examples"


@pytest.mark.parametrize("args, status, out, err", [
    (["--version"], 0, "plover 0.2.1\n", ""),
    (["lvs", EXAMPLES / "mzi.gds", EXAMPLES / "mzi.pic.yml", "-f", "yaml"], 0, "ok: true\nerror_count: 0\n\n",
     "LVS PASSED\n"),
    (["lvs", EXAMPLES / "mzi_errors.gds", EXAMPLES / "mzi.pic.yml", "-f", "yaml"], 1, "ok: false\n",
     "LVS FAILED: 10 error(s) (2 instance, 4 net, 1 port, 3 open, 0 short)\n"),
    (["extract-ports", EXAMPLES / "missing.gds"], 1, "", "Error: GDS file error: "),
    (["extract", "-f", "xml", EXAMPLES / "mzi.gds"], 2, "", "error: "),
])
def test_cli_raises_system_exit_with_the_status_where_the_tool_ends(capfd, args, status, out, err):
    argv = ["plover", *map(str, args)]
    if args[0] == "lvs" and status == 0:
        # A subcommand that succeeded returns, as it always did.
        assert _plover.cli(argv) is None
    else:
        with pytest.raises(SystemExit) as ended:
            _plover.cli(argv)
        assert ended.value.code == status
    written = capfd.readouterr()
    assert written.out.startswith(out) and written.err.startswith(err), written


def test_cli_keeps_the_callers_buffers_and_exit_handlers(tmp_path):
    # Standard output to a pipe is block-buffered: what the caller printed
    # before is still in Python's buffer when the tool writes, and must come
    # out first; what it prints after, and its exit handlers, still run.
    script = f"""
import atexit, sys, _plover
atexit.register(lambda: print("exit handler ran"))
print("before")
sys.stderr.write("before on stderr\\n")
try:
    _plover.cli(["plover", "lvs", {str(EXAMPLES / "mzi_errors.gds")!r}, {str(EXAMPLES / "mzi.pic.yml")!r}, "-f", "json"])
except SystemExit as ended:
    print("status", ended.code)
"""
    completed = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout.startswith('before\n{\n  "ok": false,')
    assert completed.stdout.endswith('}\nstatus 1\nexit handler ran\n')
    assert completed.stderr == "before on stderr\nLVS FAILED: 10 error(s) (2 instance, 4 net, 1 port, 3 open, 0 short)\n"


@pytest.mark.parametrize("args, status", [(["--version"], 0), (["extract-ports", "missing.gds"], 1), ([], 2)])
def test_the_console_script_ends_with_the_tools_status(run_plover, args, status):
    assert run_plover(*args).status == status


def test_package_reexports_module():
    import plover

    assert plover.cli is _plover.cli
    # The module lives in the package; the top-level name is the same module.
    assert _plover is plover._plover and _plover.__name__ == "plover._plover"
    assert plover.DEFAULT_TOLERANCE_NM == _plover.DEFAULT_TOLERANCE_NM == 1


def test_console_script_installed(sanitized):
    if sanitized:
        pytest.skip("the console script belongs to the installed build")
    # Installed beside the interpreter that runs the tests (a project .venv is
    # not on PATH).
    import sysconfig

    script = shutil.which("plover", path=sysconfig.get_path("scripts"))
    assert script is not None
    completed = subprocess.run([script, "--version"], capture_output=True, text=True)
    assert completed.stdout == "plover 0.2.1\n"
