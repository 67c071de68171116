"""Project configuration found from the working directory upward, as the
lvs command sees it. The gapped layout passes only with a tolerance of at
least 3 nm, so the verdict shows which tolerance was used."""

import json

import pytest
import yaml

import _plover
from layout_fixtures import Component, Instance, Pin, Port, write_layout
from lvs_designs import SCHEMATIC, chip_layout, schematic_yaml, swapped_design, toml


@pytest.fixture
def tree(tmp_path):
    """A project directory with a nested working directory and the gapped design."""
    work = tmp_path / "project" / "sub" / "work"
    work.mkdir(parents=True)
    layout = chip_layout(tmp_path / "gap.gds", s1_x=10003)
    schematic = tmp_path / "chip.pic.yml"
    schematic.write_text(schematic_yaml(SCHEMATIC))
    return tmp_path / "project", work, layout, schematic


def verdict(run_plover, work, layout, schematic, *args):
    run = run_plover("lvs", layout, schematic, "-f", "yaml", *args, cwd=work)
    return run.status, run.stderr


def test_file_in_a_parent_directory(run_plover, tree):
    project, work, layout, schematic = tree
    assert verdict(run_plover, work, layout, schematic) == (1, "LVS FAILED: 3 error(s) (0 instance, 1 net, 0 port, 2 open, 0 short)\n")
    (project / "plover.toml").write_text("tolerance = 5\n")
    assert verdict(run_plover, work, layout, schematic) == (0, "LVS PASSED\n")
    # A command-line tolerance of 1 is the default and cannot override the file...
    assert verdict(run_plover, work, layout, schematic, "-t", "1")[0] == 0
    # ...any other value does.
    assert verdict(run_plover, work, layout, schematic, "-t", "2")[0] == 1


def test_plover_toml_wins_over_pyproject_in_the_same_directory(run_plover, tree):
    project, work, layout, schematic = tree
    (work / "plover.toml").write_text("tolerance = 0\n")
    (work / "pyproject.toml").write_text(toml("""
        [tool.plover]
        tolerance = 5
    """))
    assert verdict(run_plover, work, layout, schematic)[0] == 1
    (work / "plover.toml").unlink()
    assert verdict(run_plover, work, layout, schematic) == (0, "LVS PASSED\n")


def test_unusable_file_is_skipped_with_a_warning(run_plover, tree):
    project, work, layout, schematic = tree
    (project / "plover.toml").write_text("tolerance = 5\n")
    (work / "plover.toml").write_text("tolerance = = 1\n")
    status, stderr = verdict(run_plover, work, layout, schematic)
    assert status == 0
    lines = stderr.splitlines()
    assert lines[0].startswith(f"Warning: ignoring {work / 'plover.toml'}: ")
    assert lines[1:] == ["LVS PASSED"]


@pytest.mark.parametrize("text", [
    "tolerance = 1.5\n",
    'equivalent-ports = "Auto"\ntolerance = 5\n',
    "tolerance = 5\nshort-layers = [[1, 0, 0]]\n",
])
def test_wrongly_typed_file_is_unusable_as_a_whole(run_plover, tree, text):
    project, work, layout, schematic = tree
    (work / "plover.toml").write_text(text)
    status, stderr = verdict(run_plover, work, layout, schematic)
    # None of its keys apply, not even a good tolerance.
    assert status == 1
    assert stderr.startswith(f"Warning: ignoring {work / 'plover.toml'}: ")
    assert stderr.count("\n") == 2


def test_unreadable_pyproject_is_skipped_with_a_warning(run_plover, tree):
    project, work, layout, schematic = tree
    (work / "pyproject.toml").mkdir()  # exists, cannot be read as a file
    (project / "plover.toml").write_text("tolerance = 5\n")
    status, stderr = verdict(run_plover, work, layout, schematic)
    assert status == 0
    assert stderr.startswith(f"Warning: ignoring {work / 'pyproject.toml'}: ")


def test_pyproject_without_the_table_is_passed_over_silently(run_plover, tree):
    project, work, layout, schematic = tree
    (work / "pyproject.toml").write_text(toml("""
        [project]
        name = "chip"
        [tool.other]
        tolerance = 0
    """))
    (project / "pyproject.toml").write_text(toml("""
        [tool.plover]
        tolerance = 5
    """))
    assert verdict(run_plover, work, layout, schematic) == (0, "LVS PASSED\n")


def test_first_usable_file_wins_and_values_never_combine(run_plover, tree):
    project, work, layout, schematic = tree
    (project / "plover.toml").write_text("tolerance = 5\n")
    # An empty file is usable: the search stops there, and the parent's
    # tolerance is not read.
    (work / "plover.toml").write_text("")
    assert verdict(run_plover, work, layout, schematic)[0] == 1
    (work / "plover.toml").write_text('top-cell = "chip"\n')
    assert verdict(run_plover, work, layout, schematic)[0] == 1


def test_file_groups_apply_unless_the_command_line_gives_groups(run_plover, tmp_path):
    layout, schematic = swapped_design(tmp_path)
    (tmp_path / "plover.toml").write_text(toml("""
        [equivalent-ports]
        mmi1x2 = ["o2", "o3"]
    """))
    grouped = run_plover("lvs", layout, schematic, "-f", "json", cwd=tmp_path)
    assert grouped.stderr == "LVS FAILED: 1 error(s) (0 instance, 1 net, 0 port, 0 open, 0 short)\n"
    # "pad" has no colon: no group, but the (empty) list is given and wins.
    plain = run_plover("lvs", layout, schematic, "-f", "json", "--equivalent-ports", "pad", cwd=tmp_path)
    assert plain.stderr == "LVS FAILED: 3 error(s) (0 instance, 2 net, 0 port, 1 open, 0 short)\n"


def test_pin_groups_join_the_given_groups_unless_turned_off(run_plover, tmp_path):
    """cc and dd both have pins. Explicit groups for cc keep cc's pins out;
    dd's pins (two overlapping groups) are added, unless pins are turned off
    by the caller or by the file. Nothing is connected, so the open errors
    show the groups."""
    ports = [Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0), Port("o3", 10000, 2000, 0)]
    layout = write_layout(tmp_path / "pins.gds", [
        Component("cc", ports=ports, pins=[Pin("p", [0, 1])]),
        Component("dd", ports=ports, pins=[Pin("p", [0, 1]), Pin("q", [1, 2])]),
    ], [Instance("cc", 0, 0, name="c"), Instance("dd", 0, 50000, name="d")])
    schematic = json.dumps({"instances": {"c": {"component": "cc"}, "d": {"component": "dd"}}})

    def opens(**options):
        report = yaml.safe_load(_plover.lvs(layout, schematic, equivalent_ports={"cc": ["o2", "o3"]}, **options))
        return sorted(",".join(e["instance_ports"]) for e in report["open_errors"])

    with_pins = ["c,o1", "c,o2,c,o3", "d,o1,d,o2", "d,o2,d,o3"]
    without_pins = ["c,o1", "c,o2,c,o3", "d,o1", "d,o2", "d,o3"]
    assert opens() == with_pins
    assert opens(use_pins=False) == without_pins

    pic = tmp_path / "top.pic.yml"
    pic.write_text("instances:\n  c: {component: cc}\n  d: {component: dd}\n")
    work = tmp_path / "work"
    work.mkdir()
    (work / "plover.toml").write_text('use-pins = false\n[equivalent-ports]\ncc = ["o2", "o3"]\n')

    def cli_opens(*args):
        run = run_plover("lvs", layout, pic, "-f", "json", *args, cwd=work)
        return sorted(",".join(e["instance_ports"]) for e in json.loads(run.stdout)["open_errors"])

    assert cli_opens() == without_pins
    (work / "plover.toml").write_text('use-pins = true\n[equivalent-ports]\ncc = ["o2", "o3"]\n')
    assert cli_opens() == with_pins
    assert cli_opens("--no-use-pins") == without_pins
