"""The benchmark generator at its smallest size: its self-check passes, it is
deterministic, and an independent reader sees the counts and metadata it claims."""

import json
import subprocess
import sys
from pathlib import Path

import gdstk
import pytest

GENERATOR = Path(__file__).resolve().parents[3] / "bench" / "generate_layouts.py"


def generate(out: Path, *extra: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(GENERATOR), "--sizes", "1e3", "--out", str(out),
                           *extra], capture_output=True, text=True, timeout=120)


@pytest.fixture(scope="module")
def generated(tmp_path_factory):
    out = tmp_path_factory.mktemp("bench")
    run = generate(out, "--check")
    assert run.returncode == 0, run.stderr
    assert "check passed" in run.stdout
    return out, json.loads((out / "bench_1e3.json").read_text())


def test_same_input_writes_the_same_bytes(generated, tmp_path):
    out, _ = generated
    assert generate(tmp_path).returncode == 0
    for name in ("bench_1e3.gds", "bench_1e3.pic.yml"):
        assert (tmp_path / name).read_bytes() == (out / name).read_bytes(), name


def test_counts_in_the_manifest_match_the_file(generated):
    out, manifest = generated
    library = gdstk.read_gds(str(out / manifest["gds"]))
    cells = {cell.name: cell for cell in library.cells}

    def placed(cell):
        return sum(ref.repetition.size or 1 for ref in cell.references)

    assert 900 <= manifest["instances"] <= 1300
    assert manifest["instances"] == sum(placed(c) for n, c in cells.items()
                                        if n != "$$$CONTEXT_INFO$$$")
    assert manifest["top_instances"] == placed(cells["bench_top"])
    assert manifest["expected"]["instances"] == manifest["top_instances"]
    # Two or three levels of hierarchy above the leaves, and arrays at two levels.
    bank = next(c for n, c in cells.items() if n.startswith("mzi_bank_"))
    assert any(ref.cell.name.startswith("mzi_DL") for ref in bank.references)
    assert any(ref.cell.name.startswith("mzi_bank_") for ref in cells["bench_top"].references)
    assert any(ref.repetition.size > 1 for ref in bank.references)
    assert any(ref.repetition.size > 1 for ref in cells["bench_top"].references)
    # Roughly one net per routing junction: a chain of n pieces has n + 1.
    assert manifest["expected"]["nets"] > 0.9 * manifest["top_instances"]
    assert manifest["expected"]["flat_nets"] > manifest["expected"]["nets"]


def test_context_info_carries_ports_cross_sections_and_pins(generated):
    out, _ = generated
    library = gdstk.read_gds(str(out / "bench_1e3.gds"))
    context = next(c for c in library.cells if c.name == "$$$CONTEXT_INFO$$$")
    texts = {ref.cell.name: [p[2].rstrip(b"\0").decode() for p in reversed(ref.properties)]
             for ref in context.references}
    heater = next(v for k, v in texts.items() if k.startswith("straight_heater_metal_"))
    assert "META('tilesmith:cross_section:4a9c6e2d_500')={'layer_enclosure'=>'4a9c6e2d','width'=>#l500}" in heater
    assert ("META('tilesmith:ports:0')={'cross_section'=>'4a9c6e2d_500','info'=>{},'name'=>'o1',"
            "'port_type'=>'optical','trans'=>[trans:r180 0,0]}") in heater
    assert ("META('tilesmith:ports:2')={'cross_section'=>'9b31f7c0_10000','info'=>{},'name'=>'e1',"
            "'port_type'=>'electrical','trans'=>[trans:r90 10000,12000]}") in heater
    assert ("META('tilesmith:pins:0')={'info'=>{},'name'=>'heater','pin_type'=>'DC',"
            "'ports'=>(#l2,#l3)}") in heater
    coupler = next(v for k, v in texts.items() if k.startswith("grating_coupler_"))
    vertical = next(t for t in coupler if "'name'=>'vertical_te'" in t)
    assert "cross_section" not in vertical
