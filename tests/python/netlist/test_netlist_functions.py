"""The Python functions convert, simplify and load_schematics."""

import inspect
import json

import pytest

import _plover

TWO_CELLS = {
    "top": {"instances": {"m1": "mzi", "a": "mmi"}, "connections": {"a,o2": "m1,o1"}, "ports": {"out": "m1,o2"}},
    "mzi": {
        "instances": {"s": {"component": "straight", "settings": {"length": 3}}, "d": {"component": "mmi", "settings": {"gap": 0.2}}},
        "nets": [{"p1": "s,o2", "p2": "d,o1"}],
        "ports": {"o1": "s,o1", "o2": "d,o2"},
    },
}
ONE_CELL = {"c": {"instances": {"a": {"component": "mmi", "settings": {"w": 1}}, "s": "straight", "b": "mmi"},
                  "nets": [{"p1": "a,o2", "p2": "s,o1"}, {"p1": "s,o2", "p2": "b,o1"}]}}


def test_signatures():
    assert str(inspect.signature(_plover.convert)) == "(netlist_json, format='json')"
    assert str(inspect.signature(_plover.load_schematics)) == "(paths)"


def test_convert_defaults_to_json_and_flattens_two_cells():
    out = _plover.convert(json.dumps(TWO_CELLS))
    assert out.startswith("{\n  ")
    assert json.loads(out)["instances"] == {"m1~s": "straight", "m1~d": "mmi", "a": "mmi"}
    assert _plover.convert("{}") == "{}"
    assert _plover.convert(json.dumps(ONE_CELL), format="yaml").startswith("instances:\n  a: mmi\n")


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: _plover.convert("{", "json"), "Failed to parse netlist JSON: "),
        (lambda: _plover.convert("{}", "xml"), "format must be 'yaml' or 'json'"),
        (lambda: _plover.convert('{"c": {"instances": {"s": 1}}}'), "Failed to parse netlist JSON: Invalid data format for Instance"),
        (lambda: _plover.convert("[" * 100000 + "]" * 100000), "nested more than 512 levels deep"),
        (lambda: _plover.convert('{"a": {"instances": {"i": "b"}}, "b": {"instances": {"j": "a"}}}'), "contains itself"),
        (lambda: _plover.simplify("{}", ["all"], output_format="flat"), "output_format must be 'keep', 'plover', 'tilewright', or 'tw'"),
        (lambda: _plover.simplify("{}", ["all"], format="xml"), "format must be 'yaml' or 'json'"),
        (lambda: _plover.simplify("nope", ["all"]), "Failed to parse netlist JSON: "),
    ],
)
def test_value_errors(call, message):
    with pytest.raises(ValueError) as failure:
        call()
    assert message in str(failure.value)


def test_simplify_argument_kinds():
    with pytest.raises(TypeError, match="remove_twoports"):
        _plover.simplify("{}", "all")
    with pytest.raises(TypeError, match="flatten"):
        _plover.simplify("{}", ["all"], flatten=1)


def test_simplify_filters_and_branches():
    one = json.dumps(ONE_CELL)
    # keep: the cells object reads as an (empty) extracted netlist, so the
    # output is plover; "ALL" alone means every component.
    out = json.loads(_plover.simplify(one, ["ALL"]))
    assert out == {"instances": {"a": "mmi", "b": "mmi"}, "nets": [{"p1": "a,o2", "p2": "b,o1"}]}
    # A single cell in the tilewright schema keeps its settings.
    tw = json.loads(_plover.simplify(one, ["straight"], output_format="tw"))
    assert tw["instances"] == {"a": {"component": "mmi", "settings": {"w": 1}}, "b": {"component": "mmi", "settings": {}}}
    assert tw["nets"] == [{"p1": "a,o2", "p2": "b,o1"}]
    # "all" among other names is just a name.
    kept = json.loads(_plover.simplify(one, ["all", "mmi"], output_format="plover"))
    assert kept["instances"] == {"a": "mmi", "s": "straight", "b": "mmi"}
    plover = json.loads(_plover.simplify(json.dumps(TWO_CELLS), ["straight"]))
    assert plover == {"instances": {"m1~d": "mmi", "a": "mmi"}, "nets": [{"p1": "a,o2", "p2": "m1~d,o1"}], "ports": {"out": "m1~d,o2"}}
    recursive = json.loads(_plover.simplify(json.dumps(TWO_CELLS), ["straight"], output_format="tw"))
    assert list(recursive) == ["top", "mzi"]
    flat = json.loads(_plover.simplify(json.dumps(TWO_CELLS), ["straight"], output_format="tilewright", flatten=True))
    assert flat["instances"] == {"m1~d": {"component": "mmi", "settings": {"gap": 0.2}}, "a": {"component": "mmi", "settings": {}}}
    empty = _plover.simplify("{}", ["all"], output_format="tw", format="yaml")
    assert empty == "instances: {}\nports: {}\n"


def test_load_schematics_names_and_merging(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "cells").mkdir()
    flat = "instances:\n  a: mmi\n"
    for name in ["mzi.pic.yml", "mzi.pic.yaml", "mzi.yaml", "other.json"]:
        (tmp_path / "cells" / name).write_text(flat)
    (tmp_path / "lib.pic.yml").write_text("---\nx: {instances: {}}\nmzi: {instances: {r: ring}}\n")
    (tmp_path / "late.pic.yml").write_text("\n# leading comment\n   instances: {b: bend}\n")

    def load(*paths):
        text = _plover.load_schematics(list(paths))
        assert "\n" not in text and ": " not in text
        return json.loads(text)

    assert list(load("cells/mzi.pic.yml", "cells/mzi.pic.yaml", "cells/mzi.yaml", "cells/other.json", "top:cells/mzi.pic.yml")) == ["mzi", "other", "top"]
    # A recursive file (first line "---") keeps its own names; a later flat file replaces a cell in place.
    merged = load("lib.pic.yml", "mzi:late.pic.yml", "ignored:lib.pic.yml")
    assert list(merged) == ["x", "mzi"]
    assert merged["mzi"]["instances"] == {"r": {"component": "ring", "settings": {}}}
    merged = load("lib.pic.yml", "mzi:late.pic.yml")
    assert merged["mzi"]["instances"] == {"b": {"component": "bend", "settings": {}}}
    assert load() == {}


def test_load_schematics_errors(tmp_path):
    with pytest.raises(ValueError, match=r"^Failed to load schematics: IO error: No such file or directory"):
        _plover.load_schematics([str(tmp_path / "missing.pic.yml")])
    (tmp_path / "bad.pic.yml").write_text("instances: {a: }: x\n")
    with pytest.raises(ValueError, match=r"^Failed to load schematics: Parse error: "):
        _plover.load_schematics([str(tmp_path / "bad.pic.yml")])
    (tmp_path / "latin1.pic.yml").write_bytes(b"instances: {a: \xe9}\n")
    with pytest.raises(ValueError, match=r"^Failed to load schematics: IO error: "):
        _plover.load_schematics([str(tmp_path / "latin1.pic.yml")])
    with pytest.raises(TypeError, match="paths"):
        _plover.load_schematics("x.pic.yml")
