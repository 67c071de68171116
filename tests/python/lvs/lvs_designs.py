"""Small LVS designs: a 1x2 splitter feeding two waveguides, as a layout
(written by gdstk through layout_fixtures) and as a Tilewright schematic.

The passing design matches its schematic exactly. The failing one moves the
lower waveguide away from the splitter, and its schematic lists one more
splitter that the layout lacks, so the check finds

    1 instance error  extra (mmi1x2) missing in layout
    1 net error       m1,o3 <-> s2,o1 missing in layout
    1 port error      out2 (s2,o2) missing in layout
    3 open errors     m1,o3; s2,o1; s2,o2
"""

import json
import textwrap

from layout_fixtures import Component, Instance, Port, write_layout

WG = Component("straight_L10_W500", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)])
MMI = Component("mmi1x2_W1", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 625, 0), Port("o3", 10000, -625, 0)])

SCHEMATIC = {
    "instances": {"m1": "mmi1x2", "s1": "straight", "s2": "straight"},
    "nets": [{"p1": "m1,o2", "p2": "s1,o1"}, {"p1": "m1,o3", "p2": "s2,o1"}],
    "ports": {"in": "m1,o1", "out1": "s1,o2", "out2": "s2,o2"},
}

FAILING_SCHEMATIC = {
    **SCHEMATIC,
    "instances": {**SCHEMATIC["instances"], "extra": "mmi1x2"},
    "placements": {"extra": {"x": 0, "y": 50}},
}

FAILED_LINE = "LVS FAILED: 6 error(s) (1 instance, 1 net, 1 port, 3 open, 0 short)\n"


def chip_layout(path, *, s1_x=10000, s2_y=-625):
    """The splitter m1 at the origin, s1 on its upper output and s2 on its
    lower one; the top cell's ports sit on the three free ends (out2 stays
    where s2's end belongs)."""
    top = Component(
        "chip",
        ports=[Port("in", 0, 0, 180), Port("out1", s1_x + 10000, 625, 0), Port("out2", 20000, -625, 0)],
        instances=[
            Instance("mmi1x2_W1", 0, 0, name="m1"),
            Instance("straight_L10_W500", s1_x, 625, name="s1"),
            Instance("straight_L10_W500", 10000, s2_y, name="s2"),
        ],
    )
    return write_layout(path, [WG, MMI, top], top=None)


def schematic_yaml(netlist: dict) -> str:
    """The netlist as .pic.yml text (JSON is YAML too, but keep it readable)."""
    lines = ["instances:"]
    lines += [f"  {name}: {component}" for name, component in netlist["instances"].items()]
    lines += ["nets:"]
    lines += [f"  - {{p1: '{net['p1']}', p2: '{net['p2']}'}}" for net in netlist["nets"]]
    lines += ["ports:"]
    lines += [f"  {name}: '{target}'" for name, target in netlist["ports"].items()]
    if "placements" in netlist:
        lines += ["placements:"]
        lines += [f"  {name}: {{x: {p['x']}, y: {p['y']}}}" for name, p in netlist["placements"].items()]
    return "\n".join(lines) + "\n"


def swapped_design(tmp_path):
    """s1 fed from the splitter's lower output where the schematic has the
    upper one: with o2 and o3 of mmi1x2 equivalent, the open o2 is covered
    and only the layout's extra connection m1,{o2,o3} <-> s1,o1 is left; without
    them there are 3 errors."""
    top = Component("chip", ports=[Port("in", 0, 0, 180), Port("out1", 20000, -625, 0)],
                    instances=[Instance("mmi1x2_W1", 0, 0, name="m1"),
                               Instance("straight_L10_W500", 10000, -625, name="s1")])
    layout = write_layout(tmp_path / "swap.gds", [WG, MMI, top], top=None)
    schematic = tmp_path / "swap.pic.yml"
    schematic.write_text(schematic_yaml({
        "instances": {"m1": "mmi1x2", "s1": "straight"},
        "nets": [{"p1": "m1,o2", "p2": "s1,o1"}],
        "ports": {"in": "m1,o1", "out1": "s1,o2"},
    }))
    return layout, schematic


def schematic_json(netlist: dict, cell: str = "chip") -> str:
    """The JSON text the Python functions take: cell name -> netlist."""
    return json.dumps({cell: netlist})


def toml(text: str) -> str:
    return textwrap.dedent(text).lstrip()
