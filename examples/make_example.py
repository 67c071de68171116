"""Writes examples/chip.gds with gdstk: a small photonic circuit as the
Tilesmith layout library would lay it out.

An input straight feeds a 1x2 MMI splitter; its two outputs run through
straights and Euler-like bends (one mirrored) into vertical straights, and the
upper branch ends in a second MMI. Ports meet port to port. Each cell's ports
and cross-sections travel as property text on its reference inside
"$$$CONTEXT_INFO$$$"; instances carry their names as property attribute 0.

    python3 examples/make_example.py   # rewrites examples/chip.gds
"""

import datetime
import math
import warnings
from pathlib import Path

import gdstk

NM = 1e-9  # one database unit; coordinates below are integer nanometres
WG = (1, 0)  # waveguide core layer
XS = "xs_sc"
WIDTH = 500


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


def main(out=Path(__file__).with_name("chip.gds")):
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

    info = gdstk.Cell("$$$CONTEXT_INFO$$$")
    xsection = f"META('tilesmith:cross_section:{XS}')={{'layer_enclosure'=>'78687732','width'=>#l{WIDTH}}}"
    for cell, ports in ((mmi, mmi_ports), (s10, s10_ports), (s20, s20_ports), (b10, b10_ports)):
        info.add(with_properties(gdstk.Reference(cell.name, (0, 0)), [(1, xsection)] + [(1, p) for p in ports]))

    for cell in (mmi, s10, s20, b10, top, info):
        lib.add(cell)
    with warnings.catch_warnings():
        # Metadata values exceed the original standard's 128 bytes, as the
        # layout library's own do.
        warnings.simplefilter("ignore", RuntimeWarning)
        lib.write_gds(str(out), timestamp=datetime.datetime(2024, 1, 1))


if __name__ == "__main__":
    main()
