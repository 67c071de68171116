"""Netlist extraction from Python (extract_netlist) and from the command line
(plover extract), on layouts written by gdstk."""

import json

import pytest

import _plover
from layout_fixtures import Component, Instance, Port, patch_colrow, write_layout

WG = Component("straight_L10_W500", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)])


def extract(path, tolerance=None, format="json"):
    args = {} if tolerance is None else {"tolerance_nm": tolerance}
    text = _plover.extract_netlist(path, format, **args)
    return json.loads(text) if format == "json" else text


def nets(netlist):
    return [(net["p1"], net["p2"]) for net in netlist.get("nets", [])]


def pair_layout(path, first, second, offset=(0, 0)):
    """Two single-port cells, a and b, whose ports meet at the origin (b's
    shifted by offset). Each side is (port rotation, instance rotation,
    cross-section)."""
    components, instances = [], []
    for name, (rotation, turn, xs), (dx, dy) in (("a", first, (0, 0)), ("b", second, offset)):
        components.append(Component(f"cell_{name.upper()}", ports=[Port("p", 0, 0, rotation, cross_section=xs)],
                                    xsections={"xs_sc": 500, "xs_rib": 800}))
        instances.append(Instance(f"cell_{name.upper()}", dx, dy, rotation=turn, name=name))
    return write_layout(path, components, instances)


@pytest.mark.parametrize("first, second, connected", [
    ((0, 0, "xs_sc"), (180, 0, "xs_sc"), True),
    ((90, 0, "xs_sc"), (270, 0, "xs_sc"), True),
    ((0, 10, "xs_sc"), (0, 190.5, "xs_sc"), True),      # 10 and 190.5 degrees
    ((0, 0, "xs_sc"), (181, 0, "xs_sc"), False),        # 1 degree off is too far
    ((90, 0, "xs_sc"), (0, 90, "xs_sc"), False),        # facing the same way
    ((0, 0, "xs_sc"), (180, 0, "xs_rib"), False),       # different cross-sections
    ((0, 0, "xs_sc"), (180, 0, None), True),            # a missing cross-section matches any
], ids=["0-180", "90-270", "10-190.5", "0-181", "same-way", "other-xs", "missing-xs"])
def test_matching_rules(tmp_path, first, second, connected):
    netlist = extract(pair_layout(tmp_path / "pair.gds", first, second))
    assert netlist["instances"] == {"a": "cell", "b": "cell"}
    assert nets(netlist) == ([("a,p", "b,p")] if connected else [])


def test_two_ports_of_one_instance_never_connect(tmp_path):
    both = Component("both", ports=[Port("p", 0, 0, 0), Port("q", 0, 0, 180)])
    path = write_layout(tmp_path / "one.gds", [both], [Instance("both", 0, 0, name="x")])
    assert extract(path) == {"instances": {"x": "both"}}


def test_three_ports_at_one_point_give_two_nets(tmp_path):
    left = Component("left", ports=[Port("p", 0, 0, 0)])
    right = Component("right", ports=[Port("p", 0, 0, 180)])
    path = write_layout(tmp_path / "three.gds", [left, right], [
        Instance("left", 0, 0, name="A"), Instance("right", 0, 0, name="B"), Instance("right", 0, 0, name="C")])
    assert nets(extract(path)) == [("A,p", "B,p"), ("A,p", "C,p")]


@pytest.mark.parametrize("offset, tolerance, connected", [
    ((1, 0), 0, False),
    ((0, 0), 0, True),
    ((1, -1), None, True),     # the default tolerance is 1 nm
    ((2, 0), 1, False),
    ((7, -7), 10, True),
    ((11, 0), 10, False),
    ((0, 0), -1, False),       # a negative tolerance connects nothing
])
def test_tolerance(tmp_path, offset, tolerance, connected):
    path = pair_layout(tmp_path / "pair.gds", (0, 0, "xs_sc"), (180, 0, "xs_sc"), offset)
    assert nets(extract(path, tolerance)) == ([("a,p", "b,p")] if connected else [])


def test_mirrored_quarter_turn_places_ports_as_the_worked_example(tmp_path):
    # Port (10, 5) facing 0 of an instance at (100, 200), mirrored and turned
    # by 90 degrees, lands on (105, 210) facing 90. Only the partner waiting
    # there facing 270 connects; the unmirrored spot (95, 210) stays open.
    src = Component("src", ports=[Port("p", 10, 5, 0)])
    sink = Component("sink", ports=[Port("p", 0, 0, 270)])
    path = write_layout(tmp_path / "mirror.gds", [src, sink], [
        Instance("src", 100, 200, rotation=90, mirror=True, name="m"),
        Instance("sink", 105, 210, name="hit"),
        Instance("sink", 95, 210, name="miss"),
    ])
    assert nets(extract(path, 0)) == [("m,p", "hit,p")]


def test_rotated_chain_and_array_elements_connect_end_to_end(tmp_path):
    # Two waveguides turned by 270 degrees run down from (0, 0); then an
    # array of three abutting waveguides continues along x from the bottom.
    path = write_layout(tmp_path / "chain.gds", [WG], [
        Instance("straight_L10_W500", 0, 0, rotation=270, name="w0"),
        Instance("straight_L10_W500", 0, -10000, rotation=270, name="w1"),
        Instance("straight_L10_W500", -10000, -20000, rotation=0, name="arr", columns=3,
                 column_vector=(10000, 0)),
    ])
    netlist = extract(path)
    assert list(netlist["instances"]) == ["w0", "w1", "arr<0.0>", "arr<1.0>", "arr<2.0>"]
    # w1's free end faces down onto the array's first joint, so it stays open.
    assert nets(netlist) == [("w0,o2", "w1,o1"), ("arr<0.0>,o2", "arr<1.0>,o1"), ("arr<1.0>,o2", "arr<2.0>,o1")]


def test_top_ports_attach_to_unconnected_instance_ports(tmp_path):
    # The top cell's ports: "in" on w0's free end, "mid" on the w0-w1 net
    # (already connected: not attached), "out" twice on w1's free end (the
    # second entry wins but keeps the first place), "far" nowhere.
    top = Component("chip", ports=[
        Port("out", 20000, 0, 0), Port("in", 0, 0, 90), Port("mid", 10000, 0, 0),
        Port("far", 99000, 0, 0), Port("out", 20001, 0, 0, cross_section="other")],
        instances=[Instance("straight_L10_W500", 0, 0, name="w0"),
                   Instance("straight_L10_W500", 10000, 0, name="w1")])
    path = write_layout(tmp_path / "top.gds", [WG, top], top=None)
    netlist = extract(path)
    assert nets(netlist) == [("w0,o2", "w1,o1")]
    assert list(netlist["ports"].items()) == [("out", "w1,o2"), ("in", "w0,o1")]


def test_output_formats_and_key_order(tmp_path):
    path = write_layout(tmp_path / "chip.gds", [WG], [
        Instance("straight_L10_W500", 0, 0, name="s1"), Instance("straight_L10_W500", 10000, 0, name="s2"),
        Instance("plain", 0, 0, name="p")], extra_cells=[Component("plain")])
    assert extract(path, format="yaml") == (
        "instances:\n  s1: straight\n  s2: straight\n  p: plain\nnets:\n- p1: s1,o2\n  p2: s2,o1\n")
    assert _plover.extract_netlist(path, "json") == (
        '{\n  "instances": {\n    "s1": "straight",\n    "s2": "straight",\n    "p": "plain"\n  },\n'
        '  "nets": [\n    {\n      "p1": "s1,o2",\n      "p2": "s2,o1"\n    }\n  ]\n}')
    # Without instances the netlist is the empty mapping (the unplaced
    # straight and the empty top cell tie: the first in the file is taken).
    empty = write_layout(tmp_path / "empty.gds", [WG])
    with pytest.warns(UserWarning, match=r"^the layout has 2 top cells \(straight_L10_W500, top\)"):
        assert _plover.extract_netlist(empty) == "{}\n"
        assert _plover.extract_netlist(empty, "json") == "{}"


@pytest.mark.parametrize("spaced", ["y z", "yz"])  # a space sends the YAML through the general emitter
def test_repeated_names_merge_and_texts_are_quoted_and_escaped(tmp_path, spaced):
    # "x" is placed twice: one instance at its first place with the last
    # component; its two ports at the origin face each other but never
    # connect, being one instance's.
    left = Component("left", ports=[Port("p", 0, 0, 0)])
    right = Component("right", ports=[Port("p", 0, 0, 180)])
    path = write_layout(tmp_path / "names.gds", [left, right], [
        Instance("left", 0, 0, name="x"), Instance("right", 0, 0, name=spaced),
        Instance("right", 0, 0, name="x"), Instance("left", 0, 0, name="1"), Instance("right", 9000, 0, name='q"t')])
    assert _plover.extract_netlist(path, "yaml") == (
        f"instances:\n  x: right\n  {spaced}: right\n  '1': left\n  q\"t: right\n"
        f"nets:\n- p1: x,p\n  p2: {spaced},p\n- p1: {spaced},p\n  p2: 1,p\n- p1: x,p\n  p2: 1,p\n")
    text = _plover.extract_netlist(path, "json")
    assert '\n    "q\\"t": "right"\n' in text
    netlist = json.loads(text)
    assert list(netlist["instances"].items()) == [("x", "right"), (spaced, "right"), ("1", "left"), ('q"t', "right")]
    assert nets(netlist) == [("x,p", f"{spaced},p"), (f"{spaced},p", "1,p"), ("x,p", "1,p")]


@pytest.mark.parametrize("name, line", [
    ("a b", "  a b: ''\n"),
    ("x" * 200, "  ? " + "x" * 200 + "\n  : ''\n"),  # a long key is written as a complex key
], ids=["spaced", "long"])
def test_empty_component_names_are_written_by_the_general_yaml_emitter(tmp_path, run_plover, name, line):
    # "_Abc" simplifies to the empty component name; a spaced or long
    # instance name sends the YAML through libyaml, which once aborted the
    # process on the empty text.
    path = write_layout(tmp_path / "e.gds", [Component("_Abc", ports=[Port("o1")])],
                        [Instance("_Abc", 0, 0, name=name)])
    assert json.loads(_plover.extract_netlist(path, "json")) == {"instances": {name: ""}}
    text = _plover.extract_netlist(path, "yaml")
    assert text == "instances:\n" + line
    run = run_plover("extract", path)
    assert (run.status, run.stdout) == (0, text + "\n")


def test_coincident_array_elements_facing_one_way_connect_nothing(tmp_path):
    # One array reference with zero steps: 32767 x 2 elements whose single
    # ports lie on one spot, all facing the same way. No pair connects, and
    # matching must not compare them pairwise to find that out.
    path = write_layout(tmp_path / "a.gds", [Component("wg", ports=[Port("o1", 0, 0, 90)])],
                        [Instance("wg", columns=7, rows=2, column_vector=(0, 0), row_vector=(0, 0))])
    patch_colrow(path, (7, 2), (32767, 2))
    netlist = extract(path)
    assert len(netlist["instances"]) == 32767 * 2
    assert "nets" not in netlist


def test_ports_near_the_32_bit_limits_neither_overflow_nor_crash(tmp_path):
    # Origins at the int32 limits, turned, mirrored, with a database unit of
    # 1 mm; a port beyond any int64 nanometre position on top. L's p lands
    # on (2^31 - 1 - big, -2^31 + big) facing 90, and so does R's p facing 270.
    big = 2_000_000_000
    left = Component("left", ports=[Port("p", big, -big, 0), Port("far", 9_000_000_000_000_000_000, -big, 90)])
    right = Component("right", ports=[Port("p", big, -big, 180), Port("far", -9_000_000_000_000_000_000, 0, 0)])
    path = write_layout(tmp_path / "huge.gds", [left, right], [
        Instance("left", 2**31 - 1, -(2**31), rotation=90, mirror=True, name="L"),
        Instance("right", 2**31 - 1 - 2 * big, -(2**31), rotation=90, name="R"),
    ], meters_per_dbu=1e-3)
    netlist = extract(path)
    assert netlist["instances"] == {"L": "left", "R": "right"}
    assert nets(netlist) == [("L,p", "R,p")]


def test_signature_default_and_argument_kinds(tmp_path):
    path = pair_layout(tmp_path / "pair.gds", (0, 0, "xs_sc"), (180, 0, "xs_sc"), (1, 0))
    assert _plover.DEFAULT_TOLERANCE_NM == 1
    assert _plover.extract_netlist.__text_signature__ == '(gds_path, format="yaml", tolerance_nm=...)'
    assert _plover.extract_netlist(gds_path=str(path).encode(), tolerance_nm=1) == _plover.extract_netlist(path)
    assert "b,p" in _plover.extract_netlist(path)
    with pytest.raises(TypeError, match="tolerance_nm"):
        _plover.extract_netlist(path, "yaml", None)
    with pytest.raises(TypeError, match="gds_path"):
        _plover.extract_netlist(42)


def test_errors(tmp_path):
    missing = tmp_path / "missing.gds"
    with pytest.raises(ValueError, match="^GDS file error: "):
        _plover.extract_netlist(missing, "xml")  # the layout error comes first
    path = pair_layout(tmp_path / "pair.gds", (0, 0, "xs_sc"), (180, 0, "xs_sc"))
    with pytest.raises(ValueError, match="^format must be 'yaml' or 'json'$"):
        _plover.extract_netlist(path, "YAML")
    no_cells = write_layout(tmp_path / "nothing.gds", top=None)
    with pytest.raises(ValueError, match="^Cell not found: No cells found in GDS$"):
        _plover.extract_netlist(no_cells)
    with pytest.raises(ValueError, match="^path contains invalid UTF-8$"):
        _plover.extract_netlist(b"/tmp/\xff.gds")


def test_cli_extract(tmp_path, run_plover):
    path = pair_layout(tmp_path / "pair.gds", (0, 0, "xs_sc"), (180, 0, "xs_sc"), (1, 0))
    default = run_plover("extract", path)
    assert default.status == 0
    assert default.stdout == _plover.extract_netlist(path) + "\n"
    assert "b,p" in default.stdout

    out = tmp_path / "out.json"
    # A short option's value may follow "=" as a long option's does.
    for flags in (["-t", "0", "-f", "json", "-o", out], ["-t=0", "-f=json", f"-o={out}"]):
        out.unlink(missing_ok=True)
        strict = run_plover("extract", path, *flags)
        assert (strict.status, strict.stdout) == (0, ""), flags
        assert strict.stderr == f"Wrote netlist to {out}\n"
        assert out.read_text() == _plover.extract_netlist(path, "json", 0)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.json", "pair.gds"]

    missing = run_plover("extract", tmp_path / "missing.gds")
    assert missing.status == 1
    assert missing.stderr.startswith("Error: GDS file error: ")
    assert missing.stdout == ""

    for bad in (["-t", "1.5"], ["-f", "xml"]):
        usage = run_plover("extract", path, *bad)
        assert usage.status == 2, bad
    assert "yaml" in run_plover("extract", path, "-f", "xml").stderr

    listing = run_plover("--help").stdout
    assert listing.index("extract ") < listing.index("convert") < listing.index("extract-ports")
    help_text = run_plover("extract", "--help").stdout
    for text in ("Path to the GDS file", "Output format", "Output file (stdout if not specified)",
                 "Port matching tolerance in nanometers", "TOLERANCE"):
        assert text in help_text
