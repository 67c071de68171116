"""The portable wheel: scripts/build_wheel.sh makes a manylinux wheel that
carries the shared libraries plover links, with its metadata, and it installs
into a fresh virtual environment where the bundled example checks."""

import os
import re
import subprocess
import sys
import venv
import zipfile
from email.parser import Parser
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[3]
EXAMPLES = ROOT / "examples"
GRAFTED = ["libyaml", "libpcre2-8", "libpolyclipping", "libtomlplusplus", "libtbb", "libabsl_raw_hash_set", "libabsl_hash"]


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    if os.environ.get("PLOVER_SANITIZED") == "1":
        pytest.skip("the wheel is built from the release build, not the sanitized one")
    out = tmp_path_factory.mktemp("wheelhouse")
    run = subprocess.run(["bash", str(ROOT / "scripts" / "build_wheel.sh"), str(out)], capture_output=True,
                         text=True, timeout=1800)
    assert run.returncode == 0, run.stderr[-4000:]
    path = Path(run.stdout.strip().splitlines()[-1])
    assert path.parent == out and path.exists()
    return path


def test_the_wheel_is_manylinux_and_carries_its_libraries(wheel):
    assert re.fullmatch(r"plover-0\.2\.1-cp\d+-cp\d+-manylinux_2_\d+_x86_64(\.manylinux\w+)*\.whl", wheel.name)
    shown = subprocess.run([sys.executable, "-m", "auditwheel", "show", str(wheel)], capture_output=True, text=True,
                           timeout=300)
    assert shown.returncode == 0, shown.stderr
    assert re.search(r'consistent\s+with\s+the\s+following\s+platform\s+tag:\s+"manylinux_2_\d+_x86_64"', shown.stdout)
    names = zipfile.ZipFile(wheel).namelist()
    for library in GRAFTED:
        assert any(re.fullmatch(rf"plover\.libs/{library}(-\d+)?-[0-9a-f]{{8}}\.so[.\d]*", n) for n in names), library
    for part in ["plover/py.typed", "plover/_plover.pyi", "_plover.py", "_plover-stubs/__init__.pyi"]:
        assert part in names


def test_the_wheel_describes_itself(wheel):
    with zipfile.ZipFile(wheel) as archive:
        metadata = Parser().parsestr(archive.read("plover-0.2.1.dist-info/METADATA").decode())
    assert metadata["Summary"] == "Layout-versus-schematic checker for Tilewright layouts"
    assert metadata["License-Expression"]
    assert metadata["Requires-Python"] == ">=3.9"
    assert "Typing :: Typed" in metadata.get_all("Classifier")
    assert metadata.get_payload().startswith("# plover")


def test_the_wheel_installs_into_a_fresh_environment_and_checks_the_example(wheel, tmp_path):
    environment = tmp_path / "env"
    venv.create(environment, with_pip=True)
    python = environment / "bin" / "python"
    clean = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "VIRTUAL_ENV")}
    install = subprocess.run([str(python), "-m", "pip", "install", "-q", "--no-index", "--no-deps", str(wheel)],
                             capture_output=True, text=True, timeout=600, env=clean)
    assert install.returncode == 0, install.stderr

    run = subprocess.run([str(environment / "bin" / "plover"), "lvs", str(EXAMPLES / "mzi.gds"),
                          str(EXAMPLES / "mzi.pic.yml"), "-f", "yaml"], capture_output=True, text=True,
                         timeout=300, cwd=tmp_path, env=clean)
    assert (run.returncode, run.stdout, run.stderr) == (0, "ok: true\nerror_count: 0\n\n", "LVS PASSED\n")

    # The module is the installed one, and loads the libraries the wheel carries.
    probe = ("import plover, sys; r = plover.check(sys.argv[1], sys.argv[2]); "
             "print(plover._plover.__file__); print(r)")
    run = subprocess.run([str(python), "-c", probe, str(EXAMPLES / "mzi_errors.gds"), str(EXAMPLES / "mzi.pic.yml")],
                         capture_output=True, text=True, timeout=300, cwd=tmp_path, env=clean)
    assert run.returncode == 0, run.stderr
    module, verdict = run.stdout.splitlines()
    assert Path(module).is_relative_to(environment)
    assert verdict == "LVS FAILED: 10 error(s) (2 instance, 4 net, 1 port, 3 open, 0 short)"
    linked = subprocess.run(["ldd", module], capture_output=True, text=True, timeout=60).stdout
    for library in GRAFTED:
        (line,) = [line for line in linked.splitlines() if line.strip().startswith(library)]
        assert f"{environment}/lib/" in line and "/plover.libs/" in line, line
