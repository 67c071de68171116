"""The component port table: extract_ports from Python and plover extract-ports."""

import inspect
import json
from pathlib import Path

import pytest

import _plover
from layout_fixtures import Component, Instance, Pin, Port, context_layout, write_layout


def chip(path):
    """Two MMIs, two straights of different lengths (one component), a bend,
    a cell with pins and one without metadata."""
    mmi = Component("mmi1x2_W1p5", ports=[Port("o1", -5000, 0, 180), Port("o2", 5000, 625, 0),
                                          Port("o3", 5000, -625, 0)])
    straight_a = Component("straight_L10", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)])
    straight_b = Component("straight_L20", ports=[Port("in", 0, 0, 180), Port("out", 20000, 0, 0)])
    heater = Component("heater_tilewright_1", ports=[Port("e1", port_type="electrical"), Port("e2")],
                       pins=[Pin("bias", [0, 1])])
    plain = Component("logo", context=False)
    return write_layout(
        path, [mmi, straight_a, straight_b, heater, plain],
        [Instance("mmi1x2_W1p5", 0, 0, name="m1"), Instance("straight_L10", 5000, 625)],
    )


CHIP_YAML = """\
mmi1x2:
- o1
- o2
- o3
straight:
- o1
- o2
heater:
- e1
- e2
"""
CHIP_TABLE = {"mmi1x2": ["o1", "o2", "o3"], "straight": ["o1", "o2"], "heater": ["e1", "e2"]}


def test_table_in_yaml_and_json(tmp_path):
    path = chip(tmp_path / "chip.gds")
    assert _plover.extract_ports(str(path)) == CHIP_YAML
    text = _plover.extract_ports(path, format="json")
    assert json.loads(text) == CHIP_TABLE
    assert list(json.loads(text)) == list(CHIP_TABLE)  # metadata (file) order
    assert text.startswith('{\n  "mmi1x2": [\n    "o1",') and not text.endswith("\n")


def test_path_kinds(tmp_path):
    path = chip(tmp_path / "chip.gds")
    expected = _plover.extract_ports(str(path))
    assert _plover.extract_ports(path) == expected
    assert _plover.extract_ports(bytes(path)) == expected
    assert _plover.extract_ports(gds_path=str(path), format="yaml") == expected


def test_signature_and_argument_kinds(tmp_path):
    assert str(inspect.signature(_plover.extract_ports)) == "(gds_path, format='yaml')"
    assert _plover.extract_ports.__doc__.splitlines()[0] == "Extract component port table from a GDS file."
    for call in (lambda: _plover.extract_ports(42), lambda: _plover.extract_ports(gds_path=None)):
        with pytest.raises(TypeError, match="gds_path"):
            call()
    with pytest.raises(TypeError, match="format"):
        _plover.extract_ports(chip(tmp_path / "c.gds"), 1)


def test_errors_in_order(tmp_path):
    with pytest.raises(ValueError, match="^path contains invalid UTF-8$"):
        _plover.extract_ports(b"/tmp/\xff.gds")
    # A load error wins over a bad format; the format is judged after a load.
    with pytest.raises(ValueError, match="^GDS file error: cannot open"):
        _plover.extract_ports(tmp_path / "missing.gds", format="xml")
    with pytest.raises(ValueError, match="^format must be 'yaml' or 'json'$"):
        _plover.extract_ports(chip(tmp_path / "chip.gds"), format="YAML")


def test_layout_without_context_info_gives_empty_table(tmp_path, run_plover):
    path = write_layout(tmp_path / "bare.gds", [Component("wg", ports=[Port("o1")])], [Instance("wg")], context=False)
    assert _plover.extract_ports(path, format="json") == "{}"
    assert _plover.extract_ports(path).strip() == "{}"
    run = run_plover("extract-ports", path, "-f", "json")
    assert (run.status, run.stdout, run.stderr) == (0, "{}\n", "")


def test_metadata_gathering(tmp_path):
    path = context_layout(tmp_path / "ctx.gds", [
        # The later reference to a cell replaces the earlier list, at the
        # earlier position.
        ("straight_L1", ["tilesmith:ports:0')={'name'=>'old'}"]),
        ("bend_euler", ["tilesmith:ports:0')={'name'=>'b1'}", "tilesmith:ports:1')={'name'=>'b2'}"]),
        ("straight_L1", ["tilesmith:ports:0')={'name'=>'new1'}", "tilesmith:ports:1')={'name'=>'new2'}"]),
        # A reference whose metadata has no ports does not remove the list.
        ("bend_euler", ["tilesmith:pins:0')={'name'=>'p','ports'=>(#l0,#l1)}"]),
        # Two cells of one component: the first keeps its entry.
        ("straight_L2", ["tilesmith:ports:0')={'name'=>'other'}"]),
        # Metadata without a port entry carrying a name gives no component.
        ("taper", ["tilesmith:ports:0')={'port_type'=>'optical'}", "garbage", b"\xff\xfe"]),
    ])
    assert json.loads(_plover.extract_ports(path, "json")) == {
        "straight": ["new1", "new2"],
        "bend_euler": ["b1", "b2"],
    }


def test_worked_example_and_unicode_names(tmp_path):
    path = context_layout(tmp_path / "ctx.gds", [(
        "ring_R10",
        [
            "tilesmith:cross_section:xs_a1')={'width'=>#l500}",
            "tilesmith:ports:0')={'cross_section'=>'xs_a1','name'=>'o1','port_type'=>'optical',"
            "'trans'=>[trans:r180 -5000,0]}",
            "tilesmith:pins:0')={'name'=>'bias','pin_type'=>'DC','ports'=>(#l0,#l2)}",
            "tilesmith:ports:1')={'name'=>'ü2'}",
            b"tilesmith:ports:2')={'name'=>'bad\xff'}",
        ],
    )])
    assert json.loads(_plover.extract_ports(path, "json")) == {"ring": ["o1", "ü2", "bad\ufffd"]}


def test_cli_stdout_and_output_file(tmp_path, run_plover):
    path = chip(tmp_path / "chip.gds")
    run = run_plover("extract-ports", path)
    assert (run.status, run.stderr) == (0, "")
    assert run.stdout == _plover.extract_ports(path) + "\n"

    out = tmp_path / "ports.json"
    for flags in (["-f", "json", "-o", out], ["--format=json", "--output", out], ["--format", "json", f"-o{out}"]):
        out.unlink(missing_ok=True)
        run = run_plover("extract-ports", path, *flags)
        assert (run.status, run.stdout) == (0, "")
        assert run.stderr == f"Wrote component ports to {out}\n"
        assert out.read_text() == _plover.extract_ports(path, "json")


def test_cli_usage_errors(tmp_path, run_plover):
    path = chip(tmp_path / "chip.gds")
    run = run_plover("extract-ports", path, "-f", "xml")
    assert run.status == 2 and run.stdout == ""
    assert "yaml" in run.stderr and "json" in run.stderr
    for args in (["extract-ports"], ["extract-ports", path, "--tolerance", "1"], ["extract-ports", path, "-f"]):
        run = run_plover(*args)
        assert run.status == 2 and run.stdout == "", args
    run = run_plover("extract-ports", "--help")
    assert run.status == 0 and "Path to the GDS file" in run.stdout and "Output file (stdout if not specified)" in run.stdout
    run = run_plover("help", "extract-ports")
    assert run.status == 0 and "Extract component port table from a GDS file" in run.stdout


def test_cli_failures(tmp_path, run_plover):
    path = chip(tmp_path / "chip.gds")
    run = run_plover("extract-ports", path, "-o", tmp_path / "no" / "dir" / "ports.yaml")
    assert (run.status, run.stdout, run.stderr) == (1, "", "Error: No such file or directory\n")

    out = tmp_path / "ports.yaml"
    missing = tmp_path / "missing.gds"
    run = run_plover("extract-ports", missing, "-o", out)
    assert (run.status, run.stdout) == (1, "")
    assert run.stderr == f"Error: GDS file error: cannot open '{missing}': No such file or directory\n"
    assert not out.exists()


def test_readme_example_table(run_plover):
    example = Path(__file__).resolve().parents[3] / "examples" / "chip.gds"
    run = run_plover("extract-ports", example)
    assert run.status == 0, run.stderr
    assert "mmi1x2:" in run.stdout and "straight:" in run.stdout and "bend_euler:" in run.stdout
