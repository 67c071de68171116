"""plover lvs as a user runs it: reports, verdict lines, exit statuses,
option warnings and bad input."""

import json

import pytest
import yaml

from layout_fixtures import write_layout

from lvs_designs import FAILED_LINE, SCHEMATIC, chip_layout, schematic_yaml, swapped_design


def test_passing_check_to_a_file(run_plover, passing, tmp_path):
    layout, schematic = passing
    run = run_plover("lvs", layout, schematic, "-o", "report.lyrdb", cwd=tmp_path)
    assert (run.status, run.stdout) == (0, "")
    assert run.stderr == "Wrote LVS report to report.lyrdb\nLVS PASSED\n"
    report = (tmp_path / "report.lyrdb").read_text()
    # lyrdb is the default format; the top cell is the layout file's stem.
    assert report.startswith('<?xml version="1.0" encoding="utf-8"?>\n<report-database>\n')
    assert "<top-cell>chip</top-cell>" in report and "<item>" not in report


@pytest.mark.parametrize("fmt", ["yaml", "json"])
def test_failing_check_reports_and_fails(run_plover, failing, tmp_path, fmt):
    layout, schematic = failing
    run = run_plover("lvs", layout, schematic, "-f", fmt, cwd=tmp_path)
    assert run.status == 1
    assert run.stderr == FAILED_LINE
    report = json.loads(run.stdout) if fmt == "json" else yaml.safe_load(run.stdout)
    assert list(report) == ["ok", "error_count", "instance_errors", "net_errors", "port_errors", "open_errors"]
    assert report["ok"] is False and report["error_count"] == 6
    assert report["instance_errors"] == [{"error_type": "missing_in_layout", "name": "extra", "component": "mmi1x2"}]
    assert report["net_errors"] == [{"error_type": "missing_in_layout", "ports": ["m1,o3", "s2,o1"]}]
    assert report["port_errors"] == [{"error_type": "missing_in_layout", "name": "out2", "instance_port": "s2,o2"}]
    assert report["open_errors"] == [{"instance_ports": [p]} for p in ["m1,o3", "s2,o1", "s2,o2"]]
    if fmt == "json":
        assert not run.stdout.endswith("\n\n") and run.stdout.endswith("}\n")


def test_clean_report_text(run_plover, passing, tmp_path):
    layout, schematic = passing
    assert run_plover("lvs", layout, schematic, "-f", "yaml", cwd=tmp_path).stdout == "ok: true\nerror_count: 0\n\n"
    run = run_plover("lvs", layout, schematic, "-f", "json", "-o", "r.json", cwd=tmp_path)
    assert (tmp_path / "r.json").read_text() == '{\n  "ok": true,\n  "error_count": 0\n}'


def test_lyrdb_cell_is_the_layouts_top_cell(run_plover, tmp_path):
    # A layout saved under another name keeps its markers on its own top cell.
    layout = chip_layout(tmp_path / "chip.rev2.gds")
    (tmp_path / "chip.pic.yml").write_text(schematic_yaml(SCHEMATIC))
    run = run_plover("lvs", layout, tmp_path / "chip.pic.yml", cwd=tmp_path)
    assert run.status == 0
    assert "<top-cell>chip</top-cell>" in run.stdout
    assert "<cell><name>chip</name></cell>" in run.stdout


def test_named_schematic_and_no_schematic(run_plover, passing, tmp_path):
    layout, schematic = passing
    # "name:path" names the cell of a flat netlist (a path after the colon is relative here).
    assert run_plover("lvs", layout, f"chip:{schematic.name}", "-f", "yaml", cwd=tmp_path).status == 0
    # Without a schematic every layout instance is extra.
    run = run_plover("lvs", layout, "-f", "json", cwd=tmp_path)
    assert run.status == 1
    assert json.loads(run.stdout)["instance_errors"][0] == {
        "error_type": "missing_in_schematic", "name": "m1", "component": "mmi1x2"}


def test_tolerance_option(run_plover, tmp_path):
    # s1 sits 3 nm off the splitter's upper output.
    layout = chip_layout(tmp_path / "gap.gds", s1_x=10003)
    (tmp_path / "chip.pic.yml").write_text(schematic_yaml(SCHEMATIC))
    assert run_plover("lvs", layout, tmp_path / "chip.pic.yml", "-f", "yaml", cwd=tmp_path).status == 1
    assert run_plover("lvs", layout, tmp_path / "chip.pic.yml", "-f", "yaml", "-t", "3", cwd=tmp_path).status == 0
    assert run_plover("lvs", layout, tmp_path / "chip.pic.yml", "-t", "1.5", cwd=tmp_path).status == 2


def test_option_value_warnings(run_plover, passing, tmp_path):
    layout, schematic = passing
    run = run_plover("lvs", layout, schematic, "-f", "yaml",
                     "--short-layer", "2", "--short-layer", "1,x", "--short-layer", "1,99999999999",
                     "--connected-layers", "1,0", "--connected-layers", "1,0:2,y",
                     "--equivalent-ports", "pad", "--equivalent-ports", "pad:e1", cwd=tmp_path)
    assert run.status == 0
    assert run.stderr == (
        "Warning: Equivalent port group 'pad:e1' needs at least 2 ports\n"
        "Warning: Invalid layer format '2', expected 'layer,datatype'\n"
        "Warning: Invalid layer format '1,x', expected 'layer,datatype'\n"
        "Warning: Invalid layer format '1,99999999999', expected 'layer,datatype'\n"
        "Warning: Invalid connected-layers format '1,0', expected 'l1,d1:l2,d2'\n"
        "Warning: Invalid connected-layers format '1,0:2,y', expected 'l1,d1:l2,d2'\n"
        "LVS PASSED\n")


def test_repeatable_options_leave_the_schematics_alone(run_plover, passing, tmp_path):
    layout, schematic = passing
    run = run_plover("lvs", layout, "--short-layer", "2", schematic, "-f", "yaml", cwd=tmp_path)
    assert run.status == 0 and run.stdout == "ok: true\nerror_count: 0\n\n"


@pytest.mark.parametrize("values", [["auto", "auto"], ["auto", "pad:e1,e2"], [" auto ", "x"]])
def test_auto_with_other_groups_is_an_error(run_plover, passing, tmp_path, values):
    layout, schematic = passing
    args = [a for v in values for a in ("--equivalent-ports", v)]
    run = run_plover("lvs", layout, schematic, *args, "--short-layer", "2", cwd=tmp_path)
    assert (run.status, run.stdout) == (1, "")
    # Reported before anything else is read: no option warnings either.
    assert run.stderr == "Error: --equivalent-ports auto cannot be combined with explicit groups\n"


def test_equivalent_port_group_is_trimmed(run_plover, tmp_path):
    layout, schematic = swapped_design(tmp_path)
    plain = run_plover("lvs", layout, schematic, "-f", "json", cwd=tmp_path)
    grouped = run_plover("lvs", layout, schematic, "-f", "json", "--equivalent-ports", " mmi1x2 : o2 , o3 ",
                         cwd=tmp_path)
    assert json.loads(plain.stdout)["error_count"] == 3
    report = json.loads(grouped.stdout)
    assert report["net_errors"] == [{"error_type": "missing_in_schematic", "ports": ["m1,{o2,o3}", "s1,o1"]}]
    assert "open_errors" not in report
    assert grouped.stderr == "LVS FAILED: 1 error(s) (0 instance, 1 net, 0 port, 0 open, 0 short)\n"


def test_help_texts(run_plover):
    run = run_plover("lvs", "--help")
    assert run.status == 0
    text = " ".join(run.stdout.split())
    for piece in [
        "Path to layout GDS file",
        'Schematic netlist(s) as "path" or "name:path" (.pic.yml)',
        "Output file (stdout if not specified)",
        "Port matching tolerance in nanometers",
        'Layers to check for geometric shorts (format: "layer,datatype" e.g., "1,0") Can be specified multiple '
        "times for multiple layers",
        "Equivalent port groups. Either the literal \"auto\" (derive groups from GDS polygon geometry \u2014 requires "
        "--short-layer or --connected-layers)",
        "Disable reading pin metadata from GDS for equivalent port groups.",
        "Override top cell name for hierarchical schematics",
        "LAYER,DTYPE", "L1,D1:L2,D2", "TOP_CELL",
    ]:
        assert piece in text, piece
    listing = run_plover("--help").stdout
    assert "Run LVS comparison between schematic and layout" in listing


def test_bad_format_is_a_usage_error(run_plover, passing, tmp_path):
    layout, schematic = passing
    run = run_plover("lvs", layout, schematic, "-f", "xml", cwd=tmp_path)
    assert run.status == 2 and run.stdout == ""
    assert "lyrdb" in run.stderr


# Bad input: each ends in one clear error with status 1, no report and no verdict.

def _bad(run):
    assert run.status == 1
    assert run.stdout == ""
    assert run.stderr.count("\n") == 1 and run.stderr.startswith("Error: ")
    assert "LVS" not in run.stderr
    return run.stderr


def test_unreadable_or_unparsable_schematic(run_plover, passing, tmp_path):
    layout, _ = passing
    assert _bad(run_plover("lvs", layout, tmp_path / "nope.pic.yml", cwd=tmp_path)).startswith("Error: IO error: ")
    broken = tmp_path / "broken.pic.yml"
    broken.write_text("instances:\n  a: [\n")
    assert _bad(run_plover("lvs", layout, broken, cwd=tmp_path)).startswith("Error: Parse error: ")


def test_missing_or_broken_layout(run_plover, passing, tmp_path):
    _, schematic = passing
    assert _bad(run_plover("lvs", tmp_path / "nope.gds", schematic, cwd=tmp_path)).startswith("Error: GDS file error: ")
    garbage = tmp_path / "garbage.gds"
    garbage.write_bytes(b"\x00\x06\x00\x02\x02\x58" + b"\xff" * 40)
    assert _bad(run_plover("lvs", garbage, schematic, cwd=tmp_path)).startswith("Error: GDS file error: ")
    # A layout extraction refuses: no cell to compare.
    empty = write_layout(tmp_path / "empty.gds", top=None)
    assert _bad(run_plover("lvs", empty, schematic, cwd=tmp_path)) == "Error: Cell not found: No cells found in GDS\n"


def test_unwritable_output(run_plover, failing, tmp_path):
    layout, schematic = failing
    target = tmp_path / "missing_dir" / "report.lyrdb"
    assert _bad(run_plover("lvs", layout, schematic, "-o", target, cwd=tmp_path)) == \
        "Error: No such file or directory\n"
    assert not target.parent.exists()
