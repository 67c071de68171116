"""The command frame: help, version, usage errors and their exit statuses."""

import inspect
import shutil
import subprocess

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


def test_cli_ends_process_with_version(tmp_path):
    script = "import _plover, sys; _plover.cli(['plover', '--version']); print('not reached')"
    import sys

    completed = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert completed.returncode == 0
    assert completed.stdout == "plover 0.2.1\n"


def test_package_reexports_module():
    import plover

    assert plover.cli is _plover.cli
    assert plover.DEFAULT_TOLERANCE_NM == _plover.DEFAULT_TOLERANCE_NM == 1


def test_console_script_installed(sanitized):
    if sanitized:
        pytest.skip("the console script belongs to the installed build")
    assert shutil.which("plover") is not None
    completed = subprocess.run(["plover", "--version"], capture_output=True, text=True)
    assert completed.stdout == "plover 0.2.1\n"
