"""Writes the bundled examples with gdstk: small photonic circuits as the
Tilesmith layout library would lay them out, and their schematic.

chip.gds
    An input straight feeds a 1x2 MMI splitter; its two outputs run through
    straights and Euler-like bends (one mirrored) into vertical straights, and
    the upper branch ends in a second MMI (see chip.pic.yml).
mzi.gds, mzi.pic.yml
    A Mach-Zehnder interferometer: two inputs, a 2x2 MMI splitter, a heater
    on the upper arm, a 2x2 MMI combiner with two outputs, and below it a
    loopback waveguide between two grating couplers.
    The layout matches the schematic mzi.pic.yml: LVS passes.
mzi_errors.gds
    A faulty draft of the same chip, checked against the same mzi.pic.yml,
    with one mistake of each kind, so LVS fails:
    - missing instance: the heater is not placed; the upper arm has a gap
      where it belongs, and the two waveguide ends there dangle;
    - wrong component: the combiner is a directional coupler, not a 2x2 MMI;
    - misrouted nets: the combiner's outputs run to the wrong output
      straights (the layout's s_out1 and s_out2 trade places);
    - top-level port on the wrong instance: in2 sits on s_in1's free end,
      beside in1, so s_in2's end dangles;
    - short: the loopback detours up and overlaps the lower arm on the
      waveguide layer 1/0.

Ports meet port to port. Each cell's ports and cross-sections travel as
property text on its reference inside "$$$CONTEXT_INFO$$$" (the top cell's
own ports, the chip's inputs and outputs, too); instances carry their names
as property attribute 0. Timestamps are fixed, so the files come out byte for
byte the same on every run (with the same gdstk version).

    python3 examples/make_example.py           # rewrites the files in examples/
    python3 examples/make_example.py OUT_DIR   # writes them into OUT_DIR
"""

import datetime
import math
import sys
import warnings
from pathlib import Path

import gdstk

NM = 1e-9  # one database unit; coordinates below are integer nanometres
WG = (1, 0)  # waveguide core layer
HEATER_METAL = (47, 0)
XS = "xs_sc"
WIDTH = 500
STAMP = datetime.datetime(2024, 1, 1)
HERE = Path(__file__).resolve().parent

def port(index, name, x, y, rotation):
    return (f"META('tilesmith:ports:{index}')={{'cross_section'=>'{XS}','name'=>'{name}',"
            f"'port_type'=>'optical','trans'=>[trans:r{rotation} {x},{y}]}}")


def with_properties(element, values):
    # gdstk writes the most recently set property first.
    for attribute, value in reversed(values):
        element.set_property("S_GDS_PROPERTY", [attribute, value.encode()])
    return element


def waveguide(x0, y0, x1, y1):
    return gdstk.rectangle((x0, y0 - WIDTH / 2), (x1, y1 + WIDTH / 2), layer=WG[0], datatype=WG[1])


def straight(name, length):
    cell = gdstk.Cell(name)
    cell.add(waveguide(0, 0, length, 0))
    return cell, [port(0, "o1", 0, 0, 180), port(1, "o2", length, 0, 0)]


def mmi1x2():
    cell = gdstk.Cell("mmi1x2_W2p5_L5p5")
    cell.add(waveguide(0, 0, 5000, 0))                     # input taper
    cell.add(gdstk.rectangle((5000, -1250), (10500, 1250), layer=WG[0], datatype=WG[1]))  # body
    cell.add(waveguide(10500, 625, 15500, 625))            # output tapers
    cell.add(waveguide(10500, -625, 15500, -625))
    return cell, [port(0, "o1", 0, 0, 180), port(1, "o2", 15500, 625, 0), port(2, "o3", 15500, -625, 0)]


def bend(radius):
    cell = gdstk.Cell(f"bend_euler_R{radius // 1000}")
    path = gdstk.RobustPath((0, 0), WIDTH, layer=WG[0], datatype=WG[1], tolerance=5)
    path.arc(radius, -math.pi / 2, 0)
    cell.add(*path.to_polygons())
    return cell, [port(0, "o1", 0, 0, 180), port(1, "o2", radius, radius, 90)]


def place(cell, origin, name=None, rotation=0, mirror=False):
    ref = gdstk.Reference(cell, origin, rotation=math.radians(rotation), x_reflection=mirror)
    return with_properties(ref, [(0, name)]) if name else ref


def context_info(cells_and_ports, top=None):
    """The "$$$CONTEXT_INFO$$$" structure: one reference per cell carrying
    its cross-section and ports, then the top cell's (cell, ports), if given,
    with its ports alone."""
    info = gdstk.Cell("$$$CONTEXT_INFO$$$")
    xs = f"META('tilesmith:cross_section:{XS}')={{'layer_enclosure'=>'78687732','width'=>#l{WIDTH}}}"
    for cell, ports in cells_and_ports:
        info.add(with_properties(gdstk.Reference(cell.name, (0, 0)), [(1, xs)] + [(1, p) for p in ports]))
    if top is not None:
        cell, ports = top
        info.add(with_properties(gdstk.Reference(cell.name, (0, 0)), [(1, p) for p in ports]))
    return info


def write(lib, out):
    with warnings.catch_warnings():
        # Metadata values exceed the original standard's 128 bytes, as the
        # layout library's own do.
        warnings.simplefilter("ignore", RuntimeWarning)
        lib.write_gds(str(out), timestamp=STAMP)


def write_chip(out):
    lib = gdstk.Library("chip", unit=NM, precision=NM)
    mmi, mmi_ports = mmi1x2()
    s10, s10_ports = straight("straight_L10_N2_CSxs_sc", 10000)
    s20, s20_ports = straight("straight_L20_N2_CSxs_sc", 20000)
    b10, b10_ports = bend(10000)

    top = gdstk.Cell("chip")
    top.add(
        place(s20, (-20000, 0), "s_in"),
        place(mmi, (0, 0), "splitter"),
        place(s10, (15500, 625), "s_top"),
        place(s10, (15500, -625), "s_bot"),
        place(b10, (25500, 625), "b_top"),
        place(b10, (25500, -625), "b_bot", mirror=True),
        place(s10, (35500, 10625), "s_up", rotation=90),
        place(s20, (35500, -10625), None, rotation=270),  # unnamed: named from cell and origin
        place(mmi, (35500, 20625), "combiner", rotation=90),
    )
    top.add(gdstk.Label("chip", (0, -5000), layer=66, texttype=0))
    info = context_info(((mmi, mmi_ports), (s10, s10_ports), (s20, s20_ports), (b10, b10_ports)))

    for cell in (mmi, s10, s20, b10, top, info):
        lib.add(cell)
    write(lib, out)


# --- the interferometer --------------------------------------------------

RADIUS = 10000
MMI_LENGTH = 15500
MMI_GAP = 625  # port offset from the MMI's axis


def mmi2x2():
    cell = gdstk.Cell("mmi2x2_W2p5_L5p5")
    cell.add(waveguide(0, -MMI_GAP, 5000, -MMI_GAP), waveguide(0, MMI_GAP, 5000, MMI_GAP))
    cell.add(gdstk.rectangle((5000, -1250), (10500, 1250), layer=WG[0], datatype=WG[1]))
    cell.add(waveguide(10500, MMI_GAP, MMI_LENGTH, MMI_GAP), waveguide(10500, -MMI_GAP, MMI_LENGTH, -MMI_GAP))
    return cell, [port(0, "o1", 0, -MMI_GAP, 180), port(1, "o2", 0, MMI_GAP, 180),
                  port(2, "o3", MMI_LENGTH, MMI_GAP, 0), port(3, "o4", MMI_LENGTH, -MMI_GAP, 0)]


def coupler():
    """A directional coupler: the ports of mmi2x2, but another component."""
    cell = gdstk.Cell("coupler_G0p2_L3p5")
    for side in (1, -1):
        points = [(0, side * MMI_GAP), (4000, side * MMI_GAP), (6000, side * 350), (9500, side * 350),
                  (11500, side * MMI_GAP), (MMI_LENGTH, side * MMI_GAP)]
        cell.add(*gdstk.FlexPath(points, WIDTH, layer=WG[0], datatype=WG[1]).to_polygons())
    return cell, [port(0, "o1", 0, -MMI_GAP, 180), port(1, "o2", 0, MMI_GAP, 180),
                  port(2, "o3", MMI_LENGTH, MMI_GAP, 0), port(3, "o4", MMI_LENGTH, -MMI_GAP, 0)]


def grating_coupler():
    """A fibre coupler: a taper into a grating of straight teeth; its one
    port faces west."""
    cell = gdstk.Cell("grating_coupler_P0p6")
    h = WIDTH // 2
    cell.add(gdstk.Polygon([(0, -h), (0, h), (12000, 5000), (12000, -5000)], layer=WG[0], datatype=WG[1]))
    for tooth in range(12):
        x = 12600 + 600 * tooth
        cell.add(gdstk.rectangle((x, -5000), (x + 300, 5000), layer=WG[0], datatype=WG[1]))
    return cell, [port(0, "o1", 0, 0, 180)]


def heater(length):
    cell = gdstk.Cell(f"straight_heater_L{length // 1000}")
    cell.add(waveguide(0, 0, length, 0))
    cell.add(gdstk.rectangle((0, -1500), (length, 1500), layer=HEATER_METAL[0], datatype=HEATER_METAL[1]))
    return cell, [port(0, "o1", 0, 0, 180), port(1, "o2", length, 0, 0)]


def rotate(x, y, degrees):
    c, s = round(math.cos(math.radians(degrees))), round(math.sin(math.radians(degrees)))
    return x * c - y * s, x * s + y * c


class Chip:
    """A top cell under construction: cells made once, instances placed by
    walking routes from port to port (headings are multiples of 90 degrees)."""

    def __init__(self, name):
        self.top = gdstk.Cell(name)
        self.cells = {}  # cell name -> (cell, ports)
        self.placements = {}  # schematic instance name -> (x, y, rotation)
        self.serial = {}

    def cell(self, maker, *args):
        cell, ports = maker(*args)
        return self.cells.setdefault(cell.name, (cell, ports))[0]

    def add(self, cell, origin, name, rotation=0, mirror=False, schematic=False):
        self.top.add(place(cell, origin, name, rotation, mirror))
        if schematic:
            self.placements[name] = (origin[0], origin[1], rotation)

    def route(self, prefix, start, heading, moves, names=None):
        """Places straights ("s", length) and bends ("l" or "r") from start,
        heading east/north/west/south (0/90/180/270); names are taken from
        names (piece index -> name) or made from prefix. Returns the end."""
        x, y = start
        for index, move in enumerate(moves):
            name = (names or {}).get(index) or self.name(prefix)
            if move[0] == "s":
                length = move[1]
                self.add(self.cell(straight, f"straight_L{length // 1000}_N2_CSxs_sc", length), (x, y), name,
                         rotation=heading)
                dx, dy = rotate(length, 0, heading)
            else:
                left = move == "l"
                self.add(self.cell(bend, RADIUS), (x, y), name, rotation=heading, mirror=not left)
                dx, dy = rotate(RADIUS, RADIUS if left else -RADIUS, heading)
                heading = (heading + (90 if left else -90)) % 360
            x, y = x + dx, y + dy
        return x, y

    def name(self, prefix):
        self.serial[prefix] = self.serial.get(prefix, 0) + 1
        return f"{prefix}{self.serial[prefix]}"


LOOP_Y = -50875  # the loopback; its detour in mzi_errors rises 2 * RADIUS


def build_mzi(name, faulty):
    """The interferometer; with faulty, the draft with one mistake of each
    kind (see the module's description). Returns the chip and its top-level
    ports."""
    chip = Chip(name)
    s20 = chip.cell(straight, "straight_L20_N2_CSxs_sc", 20000)

    # Inputs: in1 feeds the splitter's lower input o1, in2 its upper input o2.
    chip.add(s20, (-20000, -MMI_GAP), "s_in1", schematic=True)
    chip.add(s20, (-20000, MMI_GAP), "s_in2", schematic=True)
    chip.add(chip.cell(mmi2x2), (0, 0), "splitter", schematic=True)

    # Upper arm: up, the heater, down into the combiner's o2.
    x, y = chip.route("u", (MMI_LENGTH, MMI_GAP), 0, ["l", ("s", 10000), "r", ("s", 10000)],
                      names={3: "wg_to_heater"})
    if not faulty:  # the faulty draft leaves a gap
        chip.add(chip.cell(heater, 30000), (x, y), "heater", schematic=True)
    x, y = chip.route("u", (x + 30000, y), 0, [("s", 10000), "r", ("s", 10000), "l"], names={0: "wg_from_heater"})
    combiner = (x, y - MMI_GAP)

    # Lower arm: down, along, up into the combiner's o1.
    end = chip.route("d", (MMI_LENGTH, -MMI_GAP), 0, ["r", ("s", 10000), "l", ("s", 50000), "l", ("s", 10000), "r"])
    assert end == (combiner[0], combiner[1] - MMI_GAP)
    chip.add(chip.cell(coupler) if faulty else chip.cell(mmi2x2), combiner, "combiner", schematic=True)

    # Outputs: o3 up to the upper output straight, o4 down to the lower one.
    # The faulty draft swaps the two straights' names, so each output runs
    # to the other one's waveguide.
    out_x = combiner[0] + MMI_LENGTH
    upper = chip.route("a", (out_x, MMI_GAP), 0, ["l", ("s", 10000), "r"])
    lower = chip.route("b", (out_x, -MMI_GAP), 0, ["r", ("s", 10000), "l"])
    upper_name, lower_name = ("s_out2", "s_out1") if faulty else ("s_out1", "s_out2")
    chip.add(s20, upper, upper_name, schematic=True)
    chip.add(s20, lower, lower_name, schematic=True)
    out = {upper_name: (upper[0] + 20000, upper[1]), lower_name: (lower[0] + 20000, lower[1])}

    # A loopback between two grating couplers below; the faulty one detours
    # up into the lower arm (its upper edge on the arm's axis: a 0.25 um
    # wide overlap).
    gc = chip.cell(grating_coupler)
    chip.add(gc, (0, LOOP_Y), "gc_a", rotation=180, schematic=True)
    run = out_x + 2 * RADIUS
    if faulty:
        moves = [("s", 40000), "l", "r", ("s", 20000), "r", "l", ("s", run - 100000)]
    else:
        moves = [("s", run)]
    chip.add(gc, chip.route("w", (0, LOOP_Y), 0, moves), "gc_b", schematic=True)

    # The faulty draft pins in2 on s_in1's free end, beside in1.
    in2 = (-20000, -MMI_GAP if faulty else MMI_GAP)
    ports = [("in1", -20000, -MMI_GAP, 180), ("in2", *in2, 180),
             ("out1", *out["s_out1"], 0), ("out2", *out["s_out2"], 0)]
    return chip, [port(i, n, px, py, r) for i, (n, px, py, r) in enumerate(ports)]


def write_mzi(out, faulty):
    chip, top_ports = build_mzi(Path(out).stem, faulty)
    lib = gdstk.Library("mzi", unit=NM, precision=NM)
    cells = sorted(chip.cells.values(), key=lambda entry: entry[0].name)
    for cell, _ in cells:
        lib.add(cell)
    lib.add(chip.top)
    lib.add(context_info(cells, top=(chip.top, top_ports)))
    write(lib, out)
    return chip


SCHEMATIC_COMPONENTS = {"s_in1": "straight", "s_in2": "straight", "splitter": "mmi2x2",
                        "heater": "straight_heater", "combiner": "mmi2x2", "s_out1": "straight",
                        "s_out2": "straight", "gc_a": "grating_coupler", "gc_b": "grating_coupler"}
SCHEMATIC_NETS = [("s_in1,o2", "splitter,o1"), ("s_in2,o2", "splitter,o2"), ("splitter,o3", "heater,o1"),
                  ("heater,o2", "combiner,o2"), ("splitter,o4", "combiner,o1"), ("combiner,o3", "s_out1,o1"),
                  ("combiner,o4", "s_out2,o1"), ("gc_a,o1", "gc_b,o1")]
SCHEMATIC_PORTS = {"in1": "s_in1,o1", "in2": "s_in2,o1", "out1": "s_out1,o2", "out2": "s_out2,o2"}


def schematic_text(placements):
    """mzi.pic.yml: the circuit both layouts are meant to be. Routing pieces
    (straights and bends between the devices) are left out; the check traces
    through them. Placements are in micrometres."""
    lines = ["# The interferometer of mzi.gds and mzi_errors.gds, written by make_example.py.",
             "# Routing pieces are left out: the check traces through them.",
             "instances:"]
    lines += [f"  {name}: {component}" for name, component in SCHEMATIC_COMPONENTS.items()]
    lines += ["nets:"]
    lines += [f"  - {{p1: '{a}', p2: '{b}'}}" for a, b in SCHEMATIC_NETS]
    lines += ["ports:"]
    lines += [f"  {name}: '{target}'" for name, target in SCHEMATIC_PORTS.items()]
    lines += ["placements:"]
    for name in SCHEMATIC_COMPONENTS:
        x, y, rotation = placements[name]
        lines.append(f"  {name}: {{x: {x / 1000:g}, y: {y / 1000:g}, rotation: {rotation}}}")
    return "\n".join(lines) + "\n"


def main(out_dir=HERE):
    out_dir = Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    write_chip(out_dir / "chip.gds")
    chip = write_mzi(out_dir / "mzi.gds", faulty=False)
    write_mzi(out_dir / "mzi_errors.gds", faulty=True)
    (out_dir / "mzi.pic.yml").write_text(schematic_text(chip.placements))


if __name__ == "__main__":
    main(*sys.argv[1:2])
