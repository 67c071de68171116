"""Reading and writing Tilewright netlists, seen through load_schematics
(YAML in, compact JSON out) and the tilewright output of simplify."""

import json

import pytest
import yaml

import _plover


def load_cell(tmp_path, text, name="cell.pic.yml"):
    path = tmp_path / name
    path.write_text(text, encoding="utf-8")
    return json.loads(_plover.load_schematics([str(path)]))[name.split(".")[0]]


def load_error(tmp_path, text):
    path = tmp_path / "bad.pic.yml"
    path.write_text(text, encoding="utf-8")
    with pytest.raises(ValueError) as failure:
        _plover.load_schematics([str(path)])
    return str(failure.value)


@pytest.mark.parametrize(
    "text, expected",
    [
        ("instances:\n  mmi1: mmi1x2\n", {"mmi1": {"component": "mmi1x2", "settings": {}}}),
        # An array that cannot be read is dropped silently.
        ("instances:\n  p: {component: pad, array: three}\n", {"p": {"component": "pad", "settings": {}}}),
        (
            "instances:\n  p: {component: pad, array: {columns: 3}}\n",
            {"p": {"component": "pad", "settings": {}, "array": {"columns": 3, "rows": 1, "column_pitch": 0.0, "row_pitch": 0.0}}},
        ),
        ("instances:\n  p: {component: pad, array: {columns: -3}}\n", {"p": {"component": "pad", "settings": {}}}),
        ("instances:\n  v: {component: x, virtual: yes}\n", {"v": {"component": "x", "settings": {}}}),
        ("instances:\n  v: {component: x, virtual: true, extra: 1}\n", {"v": {"component": "x", "settings": {}, "virtual": True}}),
        # A key given twice: the later value wins.
        ("instances: {a: x}\ninstances: {b: y}\n", {"b": {"component": "y", "settings": {}}}),
    ],
)
def test_instances_read_and_write(tmp_path, text, expected):
    assert load_cell(tmp_path, text)["instances"] == expected


def test_settings_come_out_sorted_and_nested_values_kept(tmp_path):
    cell = load_cell(tmp_path, "instances:\n  s:\n    component: straight\n    settings: {length: 10, width: 0.5, angle: {z: 1, a: [1, ~, yes]}}\n")
    settings = cell["instances"]["s"]["settings"]
    assert list(settings) == ["angle", "length", "width"]
    assert list(settings["angle"]) == ["a", "z"]
    assert settings["angle"]["a"] == [1, None, "yes"]


@pytest.mark.parametrize(
    "text, message",
    [
        ("instances:\n  s: {component: x, settings: null}\n", "Invalid data format for settings"),
        ("instances:\n  s:\n    component: x\n    settings:\n", "Invalid data format for settings"),
        ("instances:\n  s: 5\n", "Invalid data format for Instance"),
        ("instances:\n  s: [a]\n", "Invalid data format for Instance"),
        ("instances:\n  s: {settings: {}}\n", "missing field `component`"),
        ("connections:\n  b1: a,o1\n", "Invalid InstancePort format: 'b1' (expected 'instance,port')"),
        ("routes:\n  r: {links: {}, links: {}}\n", "duplicate field `links`"),
        ("nets:\n  - {p1: 'a,o1'}\n", "missing field `p2`"),
        ("nets:\n  - a\n", "expected struct Net"),
        ("routes:\n  r: 1\n", "expected struct Bundle"),
        ("instances: [1]\n", "invalid type: sequence"),
        ("instances:\n  a: [\n", "Parse error: "),
    ],
)
def test_reading_errors(tmp_path, text, message):
    error = load_error(tmp_path, text)
    assert error.startswith("Failed to load schematics: Parse error: ")
    assert message in error


def test_top_level_key_order_and_omissions(tmp_path):
    cell = load_cell(tmp_path, "instances: {}\nname: x\nwarnings: {w: 1}\n_extra: {dropped: 1}\n")
    assert list(cell) == ["instances", "ports", "name", "warnings"]
    assert load_cell(tmp_path, "placements: {a: {x: 1, y: 2}}\n") == {"instances": {}, "ports": {}, "placements": {"a": {"x": 1, "y": 2}}}


def test_connections_routes_and_pitches(tmp_path):
    text = (
        "connections:\n  b1 , o2: ' a ,o1'\n"
        "routes:\n  r1:\n    links: {'x,o1': 'y,o2'}\n"
        "instances:\n  p: {component: pad, array: {columns: 2, rows: 2, column_pitch: 10, row_pitch: 0.1}}\n"
    )
    cell = load_cell(tmp_path, text)
    assert cell["connections"] == {"b1,o2": "a,o1"}
    assert cell["routes"] == {"r1": {"links": {"x,o1": "y,o2"}, "routing_strategy": "route_bundle", "settings": {}}}
    raw = _plover.load_schematics([str(tmp_path / "cell.pic.yml")])
    # Pitches are 32-bit floats written by their shortest text.
    assert '"column_pitch":10.0' in raw and '"row_pitch":0.1' in raw
    yaml = _plover.simplify(raw, [], output_format="tw", format="yaml")
    assert "column_pitch: 10.0" in yaml and "row_pitch: 0.1" in yaml


TRICKY = ["yes", "no", "1", "1.5", "null", "~", "true", "a: b", "#x", "x #y", "it's", '"q"', " lead", "trail ",
          "héllo wörld", "", "1:30", "0x10", ".inf", "-", "[a]", "{b}", "@at", "*star", "&amp", "!bang", "%p",
          "line\nbreak", "tab\there", "1e3", "=", "\u00e9\u4e2d", "<<", "2001-12-14", "2001-12-14t21:59:43.10-05:00",
          "2001-12-14 21:59:43.10 -5", "1_000", "0b11"]


def tricky_netlist():
    settings = {f"k{i}": value for i, value in enumerate(TRICKY)}
    settings.update({"int": 7, "neg": -3, "big": 18446744073709551615, "float": 0.1, "tiny": 1e-07, "huge": 1e300, "e5": 1e5, "e-4": 1e-4,
                     "whole": 10.0, "bool": False, "none": None, "list": [1, "2", [3.5]], "map": {"b": 1, "a": {}}})
    instances = {name or "empty": {"component": name or "c", "settings": settings} for name in TRICKY[:12]}
    ports = {f"p{i}": f"{name},{name}" for i, name in enumerate(TRICKY[:12])}
    return {
        "top": {
            "instances": instances,
            "nets": [{"p1": "yes,1", "p2": "null,true"}],
            "ports": ports,
            "placements": {"yes": {"x": 1.5, "y": -2, "mirror": True}},
            "1": {"nested": TRICKY},
        }
    }


@pytest.mark.parametrize("fmt", ["yaml", "json"])
def test_round_trip_through_both_writers(tmp_path, fmt):
    source = tmp_path / "source.json"
    source.write_text(json.dumps({"top": tricky_netlist()["top"]}), encoding="utf-8")
    original = json.loads(_plover.load_schematics([str(source)]))
    written = _plover.simplify(json.dumps(original), [], output_format="tw", format=fmt)
    again = tmp_path / ("top.pic.yml" if fmt == "yaml" else "top.json")
    again.write_text(written, encoding="utf-8")
    reread = json.loads(_plover.load_schematics([str(again)]))
    assert reread == original
    if fmt == "yaml":
        # A YAML 1.1 reader reads the same values: no string turns into
        # another type and every float stays a float.
        assert yaml.safe_load(written) == original["top"]
