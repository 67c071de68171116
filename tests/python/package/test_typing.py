"""Type checkers on scripts that use the installed package: mypy --strict and
pyright (strict) accept a script that calls every function, report each line
of one that passes a wrong kind of argument and no other, and the package's
own code passes mypy --strict."""

import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

CASES = Path(__file__).parent / "typing_cases"
EXAMPLES = Path(__file__).resolve().parents[3] / "examples"


@pytest.fixture(autouse=True)
def installed_package(sanitized):
    if sanitized:
        pytest.skip("the types are checked against the installed package")


def wrong_lines(name):
    lines = (CASES / name).read_text().splitlines()
    return {number for number, line in enumerate(lines, 1) if "# wrong:" in line}


@pytest.fixture
def scripts(tmp_path):
    """The scripts in a folder of their own, away from the source tree's
    configuration and its python/ folder."""
    for script in CASES.glob("*.py"):
        shutil.copy(script, tmp_path)
    return tmp_path


def mypy(folder, *args):
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--no-error-summary",
                           "--python-executable", sys.executable, *args], cwd=folder, capture_output=True,
                          text=True, timeout=600)


def test_the_typed_script_runs(scripts):
    run = subprocess.run([sys.executable, "typed_usage.py", str(EXAMPLES)], cwd=scripts, capture_output=True,
                         text=True, timeout=300)
    assert run.returncode == 0, run.stderr


def test_mypy_strict_accepts_the_typed_script(scripts):
    run = mypy(scripts, "typed_usage.py")
    assert (run.returncode, run.stdout) == (0, ""), run.stdout + run.stderr


def test_mypy_strict_reports_each_wrong_argument(scripts):
    run = mypy(scripts, "mistyped_usage.py")
    assert run.returncode == 1, run.stdout + run.stderr
    reported = {int(m) for m in re.findall(r"^mistyped_usage\.py:(\d+): error:", run.stdout, re.MULTILINE)}
    assert reported == wrong_lines("mistyped_usage.py"), run.stdout


def test_mypy_strict_accepts_the_package_itself(tmp_path):
    run = mypy(tmp_path, "-p", "plover")
    assert (run.returncode, run.stdout) == (0, ""), run.stdout + run.stderr


@pytest.fixture
def pyright(scripts):
    # The PyPI distribution carries pyright's JavaScript and runs it with the
    # node on PATH; without one it would download both.
    environment = {**os.environ, "PYRIGHT_PYTHON_IGNORE_WARNINGS": "1"}
    try:
        probe = subprocess.run([sys.executable, "-m", "pyright", "--version"], capture_output=True, text=True,
                               timeout=120, env=environment)
    except subprocess.TimeoutExpired:
        probe = None
    if probe is None or probe.returncode != 0 or not shutil.which("node"):
        pytest.skip("pyright cannot run here: it needs the pyright package from PyPI and node on PATH")
    (scripts / "pyrightconfig.json").write_text(json.dumps({"typeCheckingMode": "strict"}))

    def run(script):
        completed = subprocess.run([sys.executable, "-m", "pyright", "--outputjson", "--pythonpath", sys.executable,
                                    script], cwd=scripts, capture_output=True, text=True, timeout=600,
                                   env=environment)
        report = json.loads(completed.stdout)
        errors = [d for d in report["generalDiagnostics"] if d["severity"] == "error"]
        return completed.returncode, errors

    return run


def test_pyright_accepts_the_typed_script(pyright):
    status, errors = pyright("typed_usage.py")
    assert (status, errors) == (0, [])


def test_pyright_reports_each_wrong_argument(pyright):
    status, errors = pyright("mistyped_usage.py")
    assert status == 1
    assert {e["range"]["start"]["line"] + 1 for e in errors} == wrong_lines("mistyped_usage.py"), errors
