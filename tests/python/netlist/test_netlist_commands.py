"""The convert and simplify subcommands: branches, outputs and exit statuses."""

import json

import pytest

FLAT_WITH_SETTINGS = """\
# a flat cell whose instances carry settings
instances:
  a: {component: mmi, settings: {w: 1}}
  s1: {component: straight, settings: {length: 10}}
  b1: {component: bend, settings: {radius: 5}}
  c: mmi
connections:
  a,o2: s1,o1
  s1,o2: b1,o1
  b1,o2: c,o1
ports:
  in: a,o1
"""

FLAT_PLAIN = """\
instances: {a: mmi, s1: straight, c: mmi}
nets:
  - {p1: 'a,o2', p2: 's1,o1'}
  - {p1: 's1,o2', p2: 'c,o1'}
"""

RECURSIVE = """\
top:
  instances: {m1: mzi, a: mmi}
  connections: {'a,o2': 'm1,o1'}
  ports: {out: 'm1,o2'}
mzi:
  instances:
    s: {component: straight, settings: {length: 3}}
    d: {component: mmi, settings: {gap: 0.2}}
  nets: [{p1: 's,o2', p2: 'd,o1'}]
  ports: {o1: 's,o1', o2: 'd,o2'}
"""


@pytest.fixture
def files(tmp_path):
    def write(name, text):
        path = tmp_path / name
        path.write_text(text, encoding="utf-8")
        return path

    return write


def test_convert_flat_recursive_and_empty(run_plover, files):
    run = run_plover("convert", files("flat.pic.yml", FLAT_WITH_SETTINGS), "-f", "json")
    assert (run.status, run.stderr) == (0, "")
    converted = json.loads(run.stdout)
    assert list(converted) == ["instances", "nets", "ports"]
    assert converted["nets"][0] == {"p1": "a,o2", "p2": "s1,o1"}

    run = run_plover("convert", files("rec.pic.yml", RECURSIVE), "--format=json")
    assert json.loads(run.stdout) == {
        "instances": {"m1~s": "straight", "m1~d": "mmi", "a": "mmi"},
        "nets": [{"p1": "m1~s,o2", "p2": "m1~d,o1"}, {"p1": "a,o2", "p2": "m1~s,o1"}],
        "ports": {"out": "m1~d,o2"},
    }

    for fmt, text in [("json", "{}"), ("yaml", "{}\n")]:
        run = run_plover("convert", files("empty.yml", "{}\n"), "-f", fmt)
        assert (run.status, run.stdout) == (0, text + "\n")


def test_convert_reads_json_files_flat_or_recursive(run_plover, files):
    flat = {"instances": {"a": "mmi", "b": "mmi"}, "nets": [{"p1": "a,o1", "p2": "b,o1"}]}
    for name, document in [("flat.json", flat), ("rec.json", {"top": flat})]:
        run = run_plover("convert", files(name, json.dumps(flat if name == "flat.json" else document, indent=2)), "-f", "json")
        assert run.status == 0, run.stderr
        assert json.loads(run.stdout) == flat


def test_convert_writes_output_file(run_plover, files, tmp_path):
    out = tmp_path / "out.json"
    run = run_plover("convert", files("flat.pic.yml", FLAT_PLAIN), "-f", "json", "-o", out)
    assert (run.status, run.stdout) == (0, "")
    assert run.stderr == f"Wrote converted netlist to {out}\n"
    assert not out.read_text().endswith("\n")


@pytest.mark.parametrize(
    "text, message",
    [
        (None, "Error: IO error: No such file or directory\n"),
        ("instances:\n  a: [\n", "Error: Parse error: "),
        ("top: {instances: {i: top}}\nother: {}\n", "Error: Parse error: cell `top` contains itself: top -> top\n"),
    ],
)
def test_convert_errors(run_plover, files, tmp_path, text, message):
    path = tmp_path / "missing.pic.yml" if text is None else files("bad.pic.yml", text)
    run = run_plover("convert", path)
    assert (run.status, run.stdout) == (1, "")
    assert run.stderr.startswith(message)


def test_simplify_keep_picks_the_schema_from_the_input(run_plover, files):
    # Instances with settings do not read as an extracted netlist: tilewright output.
    run = run_plover("simplify", files("a.pic.yml", FLAT_WITH_SETTINGS), "--remove-twoports", "straight,bend", "-f", "json")
    assert run.status == 0, run.stderr
    out = json.loads(run.stdout)
    assert out["instances"] == {"a": {"component": "mmi", "settings": {"w": 1}}, "c": {"component": "mmi", "settings": {}}}
    assert out["nets"] == [{"p1": "a,o2", "p2": "c,o1"}]
    # Plain component strings read as one: plover output.
    run = run_plover("simplify", files("b.pic.yml", FLAT_PLAIN), "--remove-twoports", "straight", "-f", "json")
    assert json.loads(run.stdout) == {"instances": {"a": "mmi", "c": "mmi"}, "nets": [{"p1": "a,o2", "p2": "c,o1"}]}
    # A recursive file reads as an empty extracted netlist: plover output, flattened.
    run = run_plover("simplify", files("c.pic.yml", RECURSIVE), "--remove-twoports", "straight", "-f", "json")
    assert json.loads(run.stdout) == {
        "instances": {"m1~d": "mmi", "a": "mmi"},
        "nets": [{"p1": "a,o2", "p2": "m1~d,o1"}],
        "ports": {"out": "m1~d,o2"},
    }


@pytest.mark.parametrize("schema", ["tilewright", "tw"])
def test_simplify_tilewright_recursive_keeps_cells_in_order(run_plover, files, schema):
    run = run_plover("simplify", files("r.pic.yml", RECURSIVE), "--remove-twoports", "straight", "--output-format", schema, "-f", "json")
    assert run.status == 0, run.stderr
    out = json.loads(run.stdout)
    assert list(out) == ["top", "mzi"]
    assert list(out["mzi"]["instances"]) == ["d"]
    assert out["mzi"]["ports"] == {"o1": "d,o1", "o2": "d,o2"}


def test_simplify_flatten(run_plover, files):
    flat = files("f.pic.yml", FLAT_WITH_SETTINGS)
    without = run_plover("simplify", flat, "--remove-twoports", "straight", "--output-format", "tw")
    with_flag = run_plover("simplify", flat, "--remove-twoports", "straight", "--output-format", "tw", "--flatten")
    assert (without.status, without.stdout) == (with_flag.status, with_flag.stdout)

    recursive = files("r.pic.yml", RECURSIVE)
    run = run_plover("simplify", recursive, "--remove-twoports", "straight", "--output-format", "tw", "--flatten", "-f", "json")
    assert run.status == 0, run.stderr
    out = json.loads(run.stdout)
    # Settings come back from the leaf cells; connectivity ends up under "nets".
    assert out["instances"] == {"m1~d": {"component": "mmi", "settings": {"gap": 0.2}}, "a": {"component": "mmi", "settings": {}}}
    assert out["nets"] == [{"p1": "a,o2", "p2": "m1~d,o1"}]
    assert out["ports"] == {"out": "m1~d,o2"}
    # "all" in any case removes every instance with two used ports, functional or not.
    run = run_plover("simplify", recursive, "--remove-twoports", "ALL", "--output-format", "tw", "--flatten", "-f", "json")
    out = json.loads(run.stdout)
    assert out["instances"] == {"a": {"component": "mmi", "settings": {}}}
    assert out["ports"] == {"out": "a,o2"}


def test_simplify_name_set_with_all_is_just_a_name(run_plover, files):
    run = run_plover("simplify", files("b.pic.yml", FLAT_PLAIN), "--remove-twoports", "all, mmi", "-f", "json")
    # s1 (straight) is not in the set {all, mmi}; a and c have one used port each.
    assert json.loads(run.stdout)["instances"] == {"a": "mmi", "s1": "straight", "c": "mmi"}


@pytest.mark.parametrize(
    "args, status, fragment",
    [
        (["--output-format", "xml", "--remove-twoports", "all"], 2, "plover"),
        (["-f", "xml", "--remove-twoports", "all"], 2, "yaml"),
        ([], 2, "--remove-twoports"),
    ],
)
def test_simplify_usage_errors(run_plover, files, args, status, fragment):
    run = run_plover("simplify", files("b.pic.yml", FLAT_PLAIN), *args)
    assert (run.status, run.stdout) == (status, "")
    assert fragment in run.stderr


def test_simplify_errors(run_plover, files, tmp_path):
    run = run_plover("simplify", tmp_path / "none.yml", "--remove-twoports", "all")
    assert (run.status, run.stderr) == (1, "Error: No such file or directory\n")
    # The tilewright branch reports the reader's message as it is.
    bad = files("bad.pic.yml", "instances:\n  s: 5\n")
    run = run_plover("simplify", bad, "--remove-twoports", "all", "--output-format", "tw")
    assert run.status == 1
    assert run.stderr.startswith("Error: Invalid data format for Instance")
    cyclic = files("cyc.pic.yml", "a: {instances: {i: b}}\nb: {instances: {j: a}}\n")
    run = run_plover("simplify", cyclic, "--remove-twoports", "all", "--output-format", "tw", "--flatten")
    assert run.status == 1
    assert "contains itself: a -> b -> a" in run.stderr


def test_deeply_nested_and_large_inputs(run_plover, files):
    run = run_plover("convert", files("deep.yml", "a: " + "[" * 20000 + "]" * 20000 + "\n"))
    assert run.status == 1
    assert "nested more than 512 levels deep" in run.stderr
    # A long chain of straights between two devices collapses to one net.
    count = 20000
    lines = ["instances:", "  a: mmi", "  b: mmi"] + [f"  s{i}: straight" for i in range(count)] + ["nets:"]
    ends = ["a,o1"] + [f"s{i},o1" for i in range(count)]
    starts = [f"s{i},o2" for i in range(count)] + ["b,o1"]
    lines += [f"  - {{p1: '{p}', p2: '{q}'}}" for p, q in zip(ends, starts)]
    run = run_plover("simplify", files("long.pic.yml", "\n".join(lines) + "\n"), "--remove-twoports", "straight", "-f", "json")
    assert run.status == 0, run.stderr
    assert json.loads(run.stdout) == {"instances": {"a": "mmi", "b": "mmi"}, "nets": [{"p1": "a,o1", "p2": "b,o1"}]}
