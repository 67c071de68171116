"""Layouts in the very text the Tilesmith library writes (written with
gdstk): port entries in descending header order, complex transformations
for angled and off-grid ports, cross-sections on a boundary of
"$$$CONTEXT_INFO$$$" with plain '#' widths, pins with quoted indices, and
settings. layout_fixtures writes the simpler forms most tests use."""

from __future__ import annotations

import math

from layout_fixtures import Component, Instance, write_layout

XS = "78687732_500"
XS_ENTRY = f"META('tilesmith:cross_section:{XS}')={{'layer_enclosure'=>'78687732','width'=>#500}}"


def port_entry(number: int, name: str, transform: str, port_type: str = "optical", xs: str = XS) -> str:
    """One port entry; transform is e.g. "'trans'=>[trans:r180 0,0]" or
    "'dcplx_trans'=>[dcplxtrans:r30 *1 4.33012701892,2.49974596216]"."""
    items = [f"'cross_section'=>'{xs}'"]
    if transform.startswith("'dcplx_trans'"):
        items.append(transform)
    items += ["'info'=>{'cross_section'=>'strip'}", f"'name'=>'{name}'", f"'port_type'=>'{port_type}'"]
    if transform.startswith("'trans'"):
        items.append(transform)
    return f"META('tilesmith:ports:{number}')={{{','.join(items)}}}"


def trans(rotation: int, x: int, y: int) -> str:
    return f"'trans'=>[trans:r{rotation} {x},{y}]"


def dcplx(angle: float, x_um: float, y_um: float) -> str:
    return f"'dcplx_trans'=>[dcplxtrans:r{angle:g} *1 {x_um:.12g},{y_um:.12g}]"


def pin_entry(number: int, name: str, ports: list) -> str:
    indices = ",".join(f"'{p}'" for p in ports)
    return f"META('tilesmith:pins:{number}')={{'name'=>'{name}','pin_type'=>'DC','ports'=>({indices})}}"


def described(name: str, ports: list, pins: list = (), **kwargs) -> Component:
    """A component whose metadata is the given entries, ports last header
    first, as the library writes them."""
    values = list(reversed(ports)) + list(reversed(pins))
    return Component(name, properties=values, **kwargs)


def write(path, components, **kwargs):
    return write_layout(path, components, top=None, context_boundaries=[[XS_ENTRY]], **kwargs)


# The all-angle path: a 30-degree bend (its end exactly as the library
# writes it), a straight turned by 30 degrees on the off-grid end (its
# origin on the nearest grid point), and a bend turning back by 30 degrees.
BEND_END = (4.33012701892, 2.49974596216)
STRAIGHT_LENGTH_NM = 10000


def _turn(x, y, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return c * x - s * y, s * x + c * y


def all_angle_layout(path, *, second_bend_offset_nm: int = 0):
    """b1 - s1 - b2, all names given; the top cell's ports on the path's two
    ends. second_bend_offset_nm moves b2 along x to break the path."""
    up = described("bend_circular_all_angle_A30", [
        port_entry(0, "o1", trans(180, 0, 0)), port_entry(1, "o2", dcplx(30, *BEND_END))])
    down = described("bend_circular_all_angle_Am30", [
        port_entry(0, "o1", trans(180, 0, 0)), port_entry(1, "o2", dcplx(330, BEND_END[0], -BEND_END[1]))])
    straight = described("straight_L10", [
        port_entry(0, "o1", trans(180, 0, 0)), port_entry(1, "o2", trans(0, STRAIGHT_LENGTH_NM, 0))])
    s1_at = (round(BEND_END[0] * 1000), round(BEND_END[1] * 1000))
    s1_end = tuple(a + b for a, b in zip(s1_at, _turn(STRAIGHT_LENGTH_NM, 0, 30)))
    b2_at = (round(s1_end[0]) + second_bend_offset_nm, round(s1_end[1]))
    local_end = _turn(BEND_END[0] * 1000, -BEND_END[1] * 1000, 30)
    out = ((b2_at[0] + local_end[0]) / 1000, (b2_at[1] + local_end[1]) / 1000)
    chip = described("chip", [port_entry(0, "in", trans(180, 0, 0)), port_entry(1, "out", dcplx(0, *out))],
                     instances=[Instance("bend_circular_all_angle_A30", 0, 0, name="b1"),
                                Instance("straight_L10", *s1_at, rotation=30, name="s1"),
                                Instance("bend_circular_all_angle_Am30", *b2_at, rotation=30, name="b2")])
    return write(path, [up, down, straight, chip])


ALL_ANGLE_SCHEMATIC = {
    "instances": {"b1": "bend_circular_all_angle", "s1": "straight", "b2": "bend_circular_all_angle"},
    "nets": [{"p1": "b1,o2", "p2": "s1,o1"}, {"p1": "s1,o2", "p2": "b2,o1"}],
    "ports": {"in": "b1,o1", "out": "b2,o2"},
}


# A heater with pads: optical o1 (header 0) and o2 (header 1), electrical
# l_e1..l_e4 (headers 2-5) and r_e1..r_e4 (headers 6-9), entries written
# from header 9 down. Its pins name headers: l_e is ('2','3','4','5'), r_e
# ('6','7','8','9'); read as list positions, r_e would hold o2 and o1.
HEATER_PORTS = [
    port_entry(0, "o1", trans(180, 0, 0)),
    port_entry(1, "o2", trans(0, 100000, 0)),
] + [
    port_entry(2 + k, f"l_e{k + 1}", trans(rotation, x, y), "electrical")
    for k, (rotation, x, y) in enumerate([(180, -20000, 10000), (90, -10000, 20000), (0, 0, 10000), (270, -10000, 0)])
] + [
    port_entry(6 + k, f"r_e{k + 1}", trans(rotation, x, y), "electrical")
    for k, (rotation, x, y) in enumerate([(180, 100000, 10000), (90, 110000, 20000), (0, 120000, 10000),
                                          (270, 110000, 0)])
]
HEATER_PINS = [pin_entry(0, "l_e", [2, 3, 4, 5]), pin_entry(1, "r_e", [6, 7, 8, 9])]
HEATER = "straight_heater_metal_L100"


WIRE = "wire_L10"
WIRE_PORTS = [port_entry(0, "e1", trans(180, 0, 0), "electrical"), port_entry(1, "e2", trans(0, 10000, 0), "electrical")]


def heater_layout(path, *, optical_top_ports: bool = True):
    """The heater h1 with a wire up from one edge of each pad (w1 on l_e2,
    w2 on r_e2), the top cell's ports e1, e2 on the wires' far ends and o1,
    o2 on the heater's optical ports (unless optical_top_ports is False)."""
    heater = described(HEATER, HEATER_PORTS, HEATER_PINS)
    wire = described(WIRE, WIRE_PORTS)
    ports = [port_entry(0, "e1", trans(90, -10000, 30000), "electrical"),
             port_entry(1, "e2", trans(90, 110000, 30000), "electrical")]
    if optical_top_ports:
        ports += [port_entry(2, "o1", trans(180, 0, 0)), port_entry(3, "o2", trans(0, 100000, 0))]
    chip = described("chip", ports, instances=[
        Instance(HEATER, 0, 0, name="h1"),
        Instance(WIRE, -10000, 20000, rotation=90, name="w1"),
        Instance(WIRE, 110000, 20000, rotation=90, name="w2"),
    ])
    return write(path, [heater, wire, chip])


def heater_schematic(optical_top_ports: bool = True) -> dict:
    ports = {"e1": "w1,e2", "e2": "w2,e2"}
    if optical_top_ports:
        ports.update({"o1": "h1,o1", "o2": "h1,o2"})
    return {
        "instances": {"h1": "straight_heater_metal", "w1": "wire", "w2": "wire"},
        "nets": [{"p1": "h1,l_e2", "p2": "w1,e1"}, {"p1": "h1,r_e2", "p2": "w2,e1"}],
        "ports": ports,
    }
