#!/usr/bin/env python3
"""Deterministic synthetic Tilewright layouts for the benchmarks.

Each size is a chip of horizontal lanes: a grating coupler, then stages of
devices (rings, heaters, inline splitter pairs, MZI blocks, banks of MZIs)
joined by chains of two-port routing cells (straights, Euler bends, arrays of
abutting straights), then a grating coupler back out. Every routing piece is
placed port to port, so facing ports coincide exactly and extraction finds one
net per junction. Hierarchy: top -> mzi_bank -> mzi -> leaf devices. Ports,
pins and cross-sections travel as "$$$CONTEXT_INFO$$$" property text, written
the way the layout library writes them. The GDS files are written by klayout.

For every size it writes, to the output folder:
  bench_<label>.gds        the layout
  bench_<label>.pic.yml    the matching recursive schematic (top, mzi_bank, mzi)
  bench_<label>.json       the manifest: counts and the expected extraction

  python3 bench/generate_layouts.py                    # all sizes into bench/out
  python3 bench/generate_layouts.py --sizes 1e3 --check
"""

from __future__ import annotations

import argparse
import json
import math
import random
import re
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

import klayout.db as kdb

from sizes import SIZES, parse_sizes

# Bump whenever the generated files change, so cached outputs get rebuilt.
GENERATOR_VERSION = 2

DEFAULT_OUT = Path(__file__).resolve().parent / "out"
CONTEXT_CELL = "$$$CONTEXT_INFO$$$"
TOP_CELL = "bench_top"

# Geometry in database units (1 dbu = 1 nm).
BEND_RADIUS = 10_000
WG_WIDTH = 500
METAL_WIDTH = 10_000
PAD_SIZE = 100_000
PAD_PITCH = 150_000
HEATER_LENGTH = 320_000
LANE_PITCH = 600_000
LANE_MAX_LENGTH = 12_000_000
COLUMN_PITCH = 16_000_000
STRAIGHT_MENU = [1_000, 2_500, 5_000, 10_000, 20_000, 25_000, 50_000, 100_000]
CHAIN_PITCH = 10_000
TOP_PORT_LANES = 16

XS_OPTICAL = "4a9c6e2d_500"
XS_METAL = "9b31f7c0_10000"
XS_PAD = "9b31f7c0_100000"
XS_WIDTH = {XS_OPTICAL: WG_WIDTH, XS_METAL: METAL_WIDTH, XS_PAD: PAD_SIZE}
XS_ENCLOSURE = {XS_OPTICAL: "4a9c6e2d", XS_METAL: "9b31f7c0", XS_PAD: "9b31f7c0"}

LAYER_WG = (1, 0)
LAYER_SLAB = (3, 0)
LAYER_HEATER = (47, 0)
LAYER_VIA = (44, 0)
LAYER_MTOP = (49, 0)
LAYER_LABEL = (66, 0)


# --- property text in the layout library's notation -------------------------

@dataclass(frozen=True)
class Trans:
    """A port transformation as the library serialises it: r<deg> x,y."""
    rotation: int
    x: int
    y: int


def meta_value(value) -> str:
    """Serialises a value the way klayout's variant text does, with 64-bit
    integers as #l, floats as ## and dictionaries with sorted keys."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return f"#l{value}"
    if isinstance(value, float):
        return f"##{value:.12g}"
    if isinstance(value, str):
        return "'" + value.replace("\\", "\\\\").replace("'", "\\'") + "'"
    if isinstance(value, Trans):
        return f"[trans:r{value.rotation} {value.x},{value.y}]"
    if isinstance(value, (list, tuple)):
        return "(" + ",".join(meta_value(v) for v in value) + ")"
    if isinstance(value, dict):
        return "{" + ",".join(f"'{k}'=>{meta_value(value[k])}" for k in sorted(value)) + "}"
    if value is None:
        return "nil"
    raise TypeError(f"no property text for {value!r}")


def meta_entry(key: str, value) -> str:
    return f"META('{key}')={meta_value(value)}"


# --- cells and placement ------------------------------------------------------

@dataclass
class PortDef:
    name: str
    x: int
    y: int
    angle: int
    cross_section: str | None
    port_type: str


@dataclass
class CellDef:
    name: str
    component: str
    ports: list[PortDef]
    pins: list[tuple[str, str, list[int]]] = field(default_factory=list)
    settings: dict = field(default_factory=dict)
    info: dict = field(default_factory=dict)
    function_name: str | None = None
    kcell: kdb.Cell | None = None
    # Placed instances of this cell's own, arrays expanded, and intended joins.
    instance_count: int = 0
    joins: int = 0
    # Schematic-cell children: (child CellDef, count) for the flat net count.
    children: dict = field(default_factory=dict)

    def port(self, name: str) -> PortDef:
        for p in self.ports:
            if p.name == name:
                return p
        raise KeyError(f"{self.name} has no port {name}")

    def context_texts(self) -> list[str]:
        texts = []
        for xs in sorted({p.cross_section for p in self.ports if p.cross_section}):
            texts.append(meta_entry(f"tilesmith:cross_section:{xs}",
                                    {"layer_enclosure": XS_ENCLOSURE[xs], "width": XS_WIDTH[xs]}))
        if self.function_name:
            texts.append(meta_entry("tilesmith:function_name", self.function_name))
        if self.info:
            texts.append(meta_entry("tilesmith:info", self.info))
        for i, (name, pin_type, indices) in enumerate(self.pins):
            texts.append(meta_entry(f"tilesmith:pins:{i}",
                                    {"info": {}, "name": name, "pin_type": pin_type,
                                     "ports": list(indices)}))
        for i, p in enumerate(self.ports):
            entry = {"info": {}, "name": p.name, "port_type": p.port_type,
                     "trans": Trans(p.angle, p.x, p.y)}
            if p.cross_section:
                entry["cross_section"] = p.cross_section
            texts.append(meta_entry(f"tilesmith:ports:{i}", entry))
        if self.settings:
            texts.append(meta_entry("tilesmith:settings", self.settings))
        return texts


def rotate(x: int, y: int, quarter: int, mirror: bool) -> tuple[int, int]:
    """Mirror about the x axis, then rotate by quarter * 90 degrees."""
    if mirror:
        y = -y
    if quarter == 0:
        return x, y
    if quarter == 1:
        return -y, x
    if quarter == 2:
        return -x, -y
    return y, -x


def turn(angle: int, quarter: int, mirror: bool) -> int:
    return (((360 - angle) % 360 if mirror else angle) + 90 * quarter) % 360


@dataclass
class Placed:
    cell: CellDef
    quarter: int
    mirror: bool
    x: int
    y: int
    name: str | None

    def port(self, name: str) -> tuple[int, int, int]:
        p = self.cell.port(name)
        qx, qy = rotate(p.x, p.y, self.quarter, self.mirror)
        return self.x + qx, self.y + qy, turn(p.angle, self.quarter, self.mirror)


def um(value_nm: int) -> str:
    """Length in micrometres as cell names spell it: 2500 -> 2p5."""
    text = f"{value_nm / 1000:.3f}".rstrip("0").rstrip(".")
    return text.replace(".", "p").replace("-", "m")


class Builder:
    """Places instances into one cell and keeps its counts."""

    def __init__(self, gen: "Generator", cell: CellDef):
        self.gen = gen
        self.cell = cell
        self.kcell = cell.kcell

    def place(self, child: CellDef, x: int, y: int, quarter: int = 0, mirror: bool = False,
              name: str | None = None) -> Placed:
        array = kdb.CellInstArray(child.kcell.cell_index(), kdb.Trans(quarter, mirror, x, y))
        if name is None:
            self.kcell.insert(array)
        else:
            self.kcell.insert(array, self.gen.layout.properties_id({0: name}))
        self.cell.instance_count += 1
        if child.component in ("mzi", "mzi_bank"):
            self.cell.children[child.name] = self.cell.children.get(child.name, 0) + 1
        return Placed(child, quarter, mirror, x, y, name)

    def connect(self, child: CellDef, port: str, target: tuple[int, int, int],
                mirror: bool = False, name: str | None = None, joins: int = 1) -> Placed:
        """Places child so that its port faces target at the same point."""
        p = child.port(port)
        local = (360 - p.angle) % 360 if mirror else p.angle
        quarter = ((target[2] + 180 - local) % 360) // 90
        qx, qy = rotate(p.x, p.y, quarter, mirror)
        self.cell.joins += joins
        return self.place(child, target[0] - qx, target[1] - qy, quarter, mirror, name)

    def place_array(self, child: CellDef, x: int, y: int, columns: int, rows: int,
                    column_pitch: int, row_pitch: int, name: str | None = None, joins: int = 0):
        array = kdb.CellInstArray(child.kcell.cell_index(), kdb.Trans(0, False, x, y),
                                  kdb.Vector(column_pitch, 0), kdb.Vector(0, row_pitch),
                                  columns, rows)
        if name is None:
            self.kcell.insert(array)
        else:
            self.kcell.insert(array, self.gen.layout.properties_id({0: name}))
        self.cell.instance_count += columns * rows
        self.cell.joins += joins

    def route(self, start: tuple[int, int, int], moves: list) -> tuple[int, int, int]:
        """Chains routing cells from start; moves are ("s", length), "l", "r"."""
        current = start
        for move in moves:
            if move == "l":
                current = self.connect(self.gen.bend, "o1", current).port("o2")
            elif move == "r":
                current = self.connect(self.gen.bend, "o1", current, mirror=True).port("o2")
            else:
                current = self.connect(self.gen.straight(move[1]), "o1", current).port("o2")
        return current


def arc(cx: int, cy: int, radius: float, start: float, stop: float, points: int):
    return [kdb.Point(round(cx + radius * math.cos(a)), round(cy + radius * math.sin(a)))
            for a in (start + (stop - start) * i / (points - 1) for i in range(points))]


# --- the schematic --------------------------------------------------------------

class Schematic:
    """One Tilewright netlist cell, collected while the layout is built."""

    def __init__(self):
        self.instances: dict[str, dict] = {}
        self.placements: dict[str, dict] = {}
        self.routes: dict[str, dict] = {}
        self.ports: dict[str, str] = {}

    def add(self, placed: Placed, array: dict | None = None):
        entry = {"component": placed.cell.component, "settings": placed.cell.settings}
        if array:
            entry["array"] = array
        self.instances[placed.name] = entry
        self.placements[placed.name] = {
            "x": placed.x / 1000, "y": placed.y / 1000,
            "rotation": 90 * placed.quarter, "mirror": placed.mirror}

    def link(self, bundle: str, a: tuple[str, str], b: tuple[str, str]):
        links = self.routes.setdefault(bundle, {"links": {}, "routing_strategy": "route_bundle",
                                                "settings": {"cross_section": "xs_sc"}})["links"]
        links[f"{a[0]},{a[1]}"] = f"{b[0]},{b[1]}"

    def as_dict(self) -> dict:
        out = {"instances": self.instances}
        if self.placements:
            out["placements"] = self.placements
        if self.routes:
            out["routes"] = self.routes
        out["ports"] = self.ports
        return out


_PLAIN = re.compile(r"^[A-Za-z_][A-Za-z0-9_.,<>~]*$")
_RESERVED = {"true", "false", "null", "yes", "no", "on", "off", "y", "n", "~"}


def yaml_scalar(value) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    if value is None:
        return "null"
    text = str(value)
    if _PLAIN.match(text) and text.lower() not in _RESERVED:
        return text
    return json.dumps(text)


def write_yaml(value, out: list, indent: int = 0):
    pad = "  " * indent
    if isinstance(value, dict):
        for key, item in value.items():
            if isinstance(item, dict) and item:
                out.append(f"{pad}{yaml_scalar(key)}:\n")
                write_yaml(item, out, indent + 1)
            elif isinstance(item, dict):
                out.append(f"{pad}{yaml_scalar(key)}: {{}}\n")
            elif isinstance(item, (list, tuple)):
                items = ", ".join(yaml_scalar(v) for v in item)
                out.append(f"{pad}{yaml_scalar(key)}: [{items}]\n")
            else:
                out.append(f"{pad}{yaml_scalar(key)}: {yaml_scalar(item)}\n")
    else:
        raise TypeError("only mappings are written")


# --- the generator --------------------------------------------------------------

class Generator:
    def __init__(self, target: int, seed: int):
        self.target = target
        self.rng = random.Random(seed)
        self.layout = kdb.Layout()
        self.layout.dbu = 0.001
        self.cells: list[CellDef] = []
        self._straights: dict[int, CellDef] = {}
        self.layers = {key: self.layout.layer(*key) for key in
                       (LAYER_WG, LAYER_SLAB, LAYER_HEATER, LAYER_VIA, LAYER_MTOP, LAYER_LABEL)}
        self.bend = self._make_bend()
        self.mmi = self._make_mmi1x2()
        self.ring = self._make_ring()
        self.heater = self._make_heater()
        self.gc = self._make_grating_coupler()
        self.pad = self._make_pad()
        mzi_variants = max(3, min(200, target // 5_000))
        bank_variants = max(1, min(20, target // 50_000))
        # Delta lengths stay below 102 um so the arms clear a bank's pads.
        self.mzis = [self._make_mzi(2_000 + 500 * i) for i in range(mzi_variants)]
        self.banks = [self._make_bank(b) for b in range(bank_variants)]
        self.schematic_mzi = self._mzi_schematic()
        self.schematic_bank = self._bank_schematic()
        self.top_port_targets: dict[str, str] = {}
        self.lanes = 0

    # leaf cells

    def _new_cell(self, name, component, ports, **extra) -> CellDef:
        cell = CellDef(name, component, ports, **extra)
        cell.kcell = self.layout.create_cell(name)
        self.cells.append(cell)
        return cell

    def _shapes(self, cell: CellDef, layer):
        return cell.kcell.shapes(self.layers[layer])

    def straight(self, length: int) -> CellDef:
        cell = self._straights.get(length)
        if cell is None:
            cell = self._new_cell(
                f"straight_L{um(length)}_N2_CSxs_sc", "straight",
                [PortDef("o1", 0, 0, 180, XS_OPTICAL, "optical"),
                 PortDef("o2", length, 0, 0, XS_OPTICAL, "optical")],
                settings={"cross_section": "xs_sc", "length": length / 1000, "npoints": 2},
                info={"length": length / 1000, "route_info_length": length / 1000,
                      "route_info_type": "xs_sc", "width": WG_WIDTH / 1000},
                function_name="straight")
            self._shapes(cell, LAYER_WG).insert(kdb.Box(0, -WG_WIDTH // 2, length, WG_WIDTH // 2))
            self._straights[length] = cell
        return cell

    def _make_bend(self) -> CellDef:
        r = BEND_RADIUS
        cell = self._new_cell(
            f"bend_euler_R{um(r)}_A90_P0p5_CSxs_sc", "bend_euler",
            [PortDef("o1", 0, 0, 180, XS_OPTICAL, "optical"),
             PortDef("o2", r, r, 90, XS_OPTICAL, "optical")],
            settings={"angle": 90.0, "cross_section": "xs_sc", "p": 0.5, "radius": r / 1000},
            info={"dy": r / 1000, "length": 16.637, "min_bend_radius": 7.061, "radius": r / 1000},
            function_name="bend_euler")
        outer = arc(0, r, r + WG_WIDTH / 2, -math.pi / 2, 0, 33)
        inner = arc(0, r, r - WG_WIDTH / 2, 0, -math.pi / 2, 33)
        self._shapes(cell, LAYER_WG).insert(kdb.Polygon(outer + inner))
        return cell

    def _make_mmi1x2(self) -> CellDef:
        cell = self._new_cell(
            "mmi1x2_WNone_WT1_LT10_LM5p5_WM2p5_WG0p25_CSxs_sc", "mmi1x2",
            [PortDef("o1", -10_000, 0, 180, XS_OPTICAL, "optical"),
             PortDef("o2", 15_500, 625, 0, XS_OPTICAL, "optical"),
             PortDef("o3", 15_500, -625, 0, XS_OPTICAL, "optical")],
            settings={"cross_section": "xs_sc", "gap_mmi": 0.25, "length_mmi": 5.5,
                      "length_taper": 10.0, "width_mmi": 2.5, "width_taper": 1.0},
            function_name="mmi1x2")
        wg = self._shapes(cell, LAYER_WG)
        wg.insert(kdb.Box(0, -1_250, 5_500, 1_250))
        wg.insert(kdb.Polygon([kdb.Point(-10_000, -250), kdb.Point(0, -500),
                               kdb.Point(0, 500), kdb.Point(-10_000, 250)]))
        for y in (625, -625):
            wg.insert(kdb.Polygon([kdb.Point(5_500, y - 500), kdb.Point(15_500, y - 250),
                                   kdb.Point(15_500, y + 250), kdb.Point(5_500, y + 500)]))
        return cell

    def _make_ring(self) -> CellDef:
        r = BEND_RADIUS
        length = 2 * r + 8_000
        cell = self._new_cell(
            f"ring_single_G0p2_R{um(r)}_LX4_LY0p6_CSxs_sc", "ring_single",
            [PortDef("o1", 0, 0, 180, XS_OPTICAL, "optical"),
             PortDef("o2", length, 0, 0, XS_OPTICAL, "optical")],
            settings={"cross_section": "xs_sc", "gap": 0.2, "length_x": 4.0, "radius": r / 1000},
            function_name="ring_single")
        wg = self._shapes(cell, LAYER_WG)
        wg.insert(kdb.Box(0, -WG_WIDTH // 2, length, WG_WIDTH // 2))
        centre_y = WG_WIDTH + 200 + r
        ring = kdb.Polygon(arc(length // 2, centre_y, r + WG_WIDTH / 2, 0, 2 * math.pi, 64)[:-1])
        ring.insert_hole(arc(length // 2, centre_y, r - WG_WIDTH / 2, 0, 2 * math.pi, 64)[:-1])
        wg.insert(ring)
        return cell

    def _make_heater(self) -> CellDef:
        length = HEATER_LENGTH
        cell = self._new_cell(
            f"straight_heater_metal_L{um(length)}_LU_CSxs_sc", "straight_heater_metal",
            [PortDef("o1", 0, 0, 180, XS_OPTICAL, "optical"),
             PortDef("o2", length, 0, 0, XS_OPTICAL, "optical"),
             PortDef("e1", 10_000, 12_000, 90, XS_METAL, "electrical"),
             PortDef("e2", length - 10_000, 12_000, 90, XS_METAL, "electrical")],
            pins=[("heater", "DC", [2, 3])],
            settings={"cross_section": "xs_sc", "heater_width": 2.5, "length": length / 1000,
                      "with_undercut": False},
            info={"resistance": 0},
            function_name="straight_heater_metal")
        self._shapes(cell, LAYER_WG).insert(kdb.Box(0, -WG_WIDTH // 2, length, WG_WIDTH // 2))
        self._shapes(cell, LAYER_HEATER).insert(kdb.Box(0, -1_250, length, 1_250))
        for x in (10_000, length - 10_000):
            self._shapes(cell, LAYER_VIA).insert(kdb.Box(x - 4_000, 3_000, x + 4_000, 11_000))
            self._shapes(cell, LAYER_MTOP).insert(kdb.Box(x - 5_000, 2_000, x + 5_000, 12_000))
        return cell

    def _make_grating_coupler(self) -> CellDef:
        cell = self._new_cell(
            "grating_coupler_elliptical_trenches_P0p63_TE_W0p5", "grating_coupler_elliptical_trenches",
            [PortDef("o1", 0, 0, 180, XS_OPTICAL, "optical"),
             PortDef("vertical_te", 25_000, 0, 0, None, "vertical_te")],
            settings={"fiber_angle": 15.0, "polarization": "te", "taper_angle": 35.0,
                      "taper_length": 16.6, "trenches_extra_angle": 9.0, "wavelength": 1.53},
            info={"period": 0.63, "polarization": "te", "wavelength": 1.53},
            function_name="grating_coupler_elliptical_trenches")
        wg = self._shapes(cell, LAYER_WG)
        half = math.radians(17.5)
        wg.insert(kdb.Polygon([kdb.Point(0, -250), kdb.Point(0, 250)]
                              + arc(0, 0, 16_600, half, -half, 17)))
        for tooth in range(20):
            radius = 17_000 + 630 * tooth
            outer = arc(0, 0, radius + 315, -half - 0.05, half + 0.05, 17)
            inner = arc(0, 0, radius, half + 0.05, -half - 0.05, 17)
            self._shapes(cell, LAYER_SLAB).insert(kdb.Polygon(outer + inner))
        return cell

    def _make_pad(self) -> CellDef:
        h = PAD_SIZE // 2
        cell = self._new_cell(
            "pad_S100_100_LMTOP_BLNone", "pad",
            [PortDef("e1", -h, 0, 180, XS_PAD, "electrical"),
             PortDef("e2", 0, h, 90, XS_PAD, "electrical"),
             PortDef("e3", h, 0, 0, XS_PAD, "electrical"),
             PortDef("e4", 0, -h, 270, XS_PAD, "electrical")],
            pins=[("pad", "DC", [0, 1, 2, 3])],
            settings={"layer": "MTOP", "size": [100.0, 100.0]},
            info={"size": [100.0, 100.0], "xsize": 100.0, "ysize": 100.0},
            function_name="pad")
        self._shapes(cell, LAYER_MTOP).insert(kdb.Box(-h, -h, h, h))
        return cell

    # blocks

    def _make_mzi(self, delta_length: int) -> CellDef:
        """mmi1x2 splitter, a heater on the top arm, arms that differ by
        delta_length in their vertical runs, mmi1x2 combiner."""
        ports = [PortDef("o1", -10_000, 0, 180, XS_OPTICAL, "optical"),
                 PortDef("o2", 0, 0, 0, XS_OPTICAL, "optical")]
        cell = self._new_cell(
            f"mzi_DL{um(delta_length)}_LY2_LX0p1_CSxs_sc", "mzi", ports,
            settings={"cross_section": "xs_sc", "delta_length": delta_length / 1000,
                      "length_x": 0.1, "length_y": 2.0},
            function_name="mzi")
        b = Builder(self, cell)
        cp1 = b.place(self.mmi, 0, 0, name="cp1")
        lower_run = 2_000
        upper_run = lower_run + delta_length // 2
        top = b.route(cp1.port("o2"), ["l", ("s", upper_run), "r"])
        sxt = b.connect(self.heater, "o1", top, name="sxt")
        top = b.route(sxt.port("o2"), ["r", ("s", upper_run), "l"])
        bottom = b.route(cp1.port("o3"), ["r", ("s", lower_run), "l", ("s", HEATER_LENGTH), "l",
                                          ("s", lower_run), "r"])
        # The combiner closes both arms: its o3 on the top arm, o2 on the bottom.
        cp2 = b.connect(self.mmi, "o3", top, name="cp2", joins=2)
        assert cp2.port("o2")[:2] == bottom[:2]
        x, y, _ = cp2.port("o1")
        ports[1] = PortDef("o2", x, y, 0, XS_OPTICAL, "optical")
        return cell

    def _mzi_schematic(self) -> Schematic:
        s = Schematic()
        s.instances["cp1"] = {"component": "mmi1x2", "settings": self.mmi.settings}
        s.instances["cp2"] = {"component": "mmi1x2", "settings": self.mmi.settings}
        s.instances["sxt"] = {"component": "straight_heater_metal", "settings": self.heater.settings}
        s.link("arms", ("cp1", "o2"), ("sxt", "o1"))
        s.link("arms", ("sxt", "o2"), ("cp2", "o3"))
        s.link("arms", ("cp1", "o3"), ("cp2", "o2"))
        s.ports = {"o1": "cp1,o1", "o2": "cp2,o1"}
        return s

    BANK_MZIS = 4

    def _make_bank(self, variant: int) -> CellDef:
        """A chain of MZIs with a 2-row pad array above it."""
        mzis = [self.mzis[(variant * self.BANK_MZIS + i) % len(self.mzis)]
                for i in range(self.BANK_MZIS)]
        ports = [PortDef("o1", -10_000, 0, 180, XS_OPTICAL, "optical"),
                 PortDef("o2", 0, 0, 0, XS_OPTICAL, "optical")]
        cell = self._new_cell(
            f"mzi_bank_N{self.BANK_MZIS}_V{variant}_CSxs_sc", "mzi_bank", ports,
            settings={"cross_section": "xs_sc", "n": self.BANK_MZIS, "variant": variant},
            function_name="mzi_bank")
        b = Builder(self, cell)
        current = None
        for i, mzi in enumerate(mzis):
            if current is None:
                placed = b.place(mzi, 0, 0, name=f"mzi_{i}")
            else:
                current = b.route(current, [("s", 20_000)])
                placed = b.connect(mzi, "o1", current, name=f"mzi_{i}")
            current = placed.port("o2")
        ports[1] = PortDef("o2", current[0], current[1], 0, XS_OPTICAL, "optical")
        b.place_array(self.pad, 0, 150_000, self.BANK_MZIS, 2, PAD_PITCH, PAD_PITCH, name="pads")
        return cell

    def _bank_schematic(self) -> Schematic:
        s = Schematic()
        for i in range(self.BANK_MZIS):
            s.instances[f"mzi_{i}"] = {"component": "mzi", "settings": {}}
            if i:
                s.link("chain", (f"mzi_{i - 1}", "o2"), (f"mzi_{i}", "o1"))
        s.instances["pads"] = {"component": "pad", "settings": self.pad.settings,
                               "array": {"columns": self.BANK_MZIS, "rows": 2,
                                         "column_pitch": PAD_PITCH / 1000,
                                         "row_pitch": PAD_PITCH / 1000}}
        s.ports = {"o1": "mzi_0,o1", "o2": f"mzi_{self.BANK_MZIS - 1},o2"}
        return s

    # the top cell

    def build_top(self) -> tuple[CellDef, Schematic]:
        top_ports: list[PortDef] = []
        top = self._new_cell(TOP_CELL, TOP_CELL, top_ports, info={"generator": GENERATOR_VERSION})
        b = Builder(self, top)
        s = Schematic()
        block_count = sum(c.instance_count for c in self.cells if c is not top)
        label_layer = self.layers[LAYER_LABEL]
        # Lanes fill columns so that the chip comes out roughly square.
        lanes_estimate = max(1, self.target // 300)
        columns = max(1, round(math.sqrt(lanes_estimate * LANE_PITCH / COLUMN_PITCH)))
        rows_per_column = -(-lanes_estimate // columns)
        lane = 0
        while block_count + top.instance_count < self.target:
            x0 = (lane // rows_per_column) * COLUMN_PITCH
            y0 = (lane % rows_per_column) * LANE_PITCH
            self._build_lane(b, s, lane, x0, y0, block_count, top_ports)
            top.kcell.shapes(label_layer).insert(
                kdb.Text(f"opt_in_TE_1530_device_lane{lane}", kdb.Trans(x0 - 25_000, y0)))
            lane += 1
        self.lanes = lane
        s.ports = {p.name: self.top_port_targets[p.name] for p in top_ports}
        return top, s

    def _build_lane(self, b: Builder, s: Schematic, lane: int, x0: int, y0: int,
                    block_count: int, top_ports: list[PortDef]):
        rng = self.rng
        top = b.cell
        bundle = f"lane_{lane}"
        gc_in = b.place(self.gc, x0, y0, quarter=2, name=f"gc_in_{lane}")
        s.add(gc_in)
        current = gc_in.port("o1")
        previous = (gc_in.name, "o1")
        lift = 0  # how far the route currently runs above the lane's axis
        stage = 0
        while current[0] - x0 < LANE_MAX_LENGTH and block_count + top.instance_count < self.target:
            moves = [("s", rng.choice(STRAIGHT_MENU))]
            if lift == 0 and rng.random() < 0.3:
                rise = rng.choice(STRAIGHT_MENU[:5])
                moves += ["l", ("s", rise), "r"]
                lift = 2 * BEND_RADIUS + rise
            elif lift and rng.random() < 0.5:
                moves += ["r", ("s", lift - 2 * BEND_RADIUS), "l"]
                lift = 0
            moves.append(("s", rng.choice(STRAIGHT_MENU)))
            current = b.route(current, moves)
            kind = rng.choices(["ring", "heater", "split", "mzi", "bank", "chain"],
                               weights=[3, 2, 2, 3, 1, 2])[0]
            name = f"{kind}_{lane}_{stage}"
            if kind == "chain":
                # Abutting straights as one array reference, element to element.
                columns = rng.randint(4, 24)
                piece = self.straight(CHAIN_PITCH)
                b.place_array(piece, current[0], current[1], columns, 1, CHAIN_PITCH, 0,
                              joins=columns)
                current = (current[0] + columns * CHAIN_PITCH, current[1], 0)
            elif kind == "split":
                a = b.connect(self.mmi, "o1", current, name=name + "a")
                upper = b.route(a.port("o2"), ["l", ("s", 1_000), "r", ("s", 5_000), "r",
                                               ("s", 1_000), "l"])
                lower = b.route(a.port("o3"), ["r", ("s", 1_000), "l", ("s", 5_000), "l",
                                               ("s", 1_000), "r"])
                z = b.connect(self.mmi, "o3", upper, name=name + "b", joins=2)
                assert z.port("o2")[:2] == lower[:2]
                s.add(a)
                s.add(z)
                s.link(bundle, previous, (a.name, "o1"))
                s.link(bundle, (a.name, "o2"), (z.name, "o3"))
                s.link(bundle, (a.name, "o3"), (z.name, "o2"))
                previous = (z.name, "o1")
                current = z.port("o1")
            else:
                cell = {"ring": self.ring, "heater": self.heater,
                        "mzi": rng.choice(self.mzis), "bank": rng.choice(self.banks)}[kind]
                placed = b.connect(cell, "o1", current, name=name)
                s.add(placed)
                s.link(bundle, previous, (name, "o1"))
                previous = (name, "o2")
                current = placed.port("o2")
            stage += 1
        current = b.route(current, [("s", rng.choice(STRAIGHT_MENU))])
        gc_out = b.connect(self.gc, "o1", current, name=f"gc_out_{lane}")
        s.add(gc_out)
        s.link(bundle, previous, (gc_out.name, "o1"))
        if lane % 4 == 0:
            pads = f"pads_{lane}"
            b.place_array(self.pad, current[0] + 300_000, y0 + 150_000, 6, 2, PAD_PITCH,
                          PAD_PITCH, name=pads)
            s.instances[pads] = {"component": "pad", "settings": self.pad.settings,
                                 "array": {"columns": 6, "rows": 2,
                                           "column_pitch": PAD_PITCH / 1000,
                                           "row_pitch": PAD_PITCH / 1000}}
            s.placements[pads] = {"x": (current[0] + 300_000) / 1000, "y": (y0 + 150_000) / 1000,
                                  "rotation": 0, "mirror": False}
        if lane < TOP_PORT_LANES:
            for port_name, placed in ((f"in{lane}", gc_in), (f"out{lane}", gc_out)):
                x, y, angle = placed.port("vertical_te")
                top_ports.append(PortDef(port_name, x, y, angle, None, "vertical_te"))
                self.top_port_targets[port_name] = f"{placed.name},vertical_te"

    def write_context(self):
        """One reference per cell into the context structure, its metadata as
        properties numbered in file order."""
        context = self.layout.create_cell(CONTEXT_CELL)
        for cell in self.cells:
            texts = cell.context_texts()
            if texts:
                context.insert(kdb.CellInstArray(cell.kcell.cell_index(), kdb.Trans()),
                               self.layout.properties_id(dict(enumerate(texts))))


# --- planted shorts ---------------------------------------------------------------

CROSSING_PITCH = 100_000
CROSSING_ARM = 20_000
CROSSING_ROW_Y = -1_000_000  # below the first lane's pads and couplers


def planted_crossing_count(target: int) -> int:
    return max(2, min(100, target // 1_000))


def plant_crossings(gen: "Generator", top: CellDef, schematic: Schematic, count: int) -> list[dict]:
    """Pairs of separate routes that cross: a horizontal coupler-to-coupler
    route and a vertical one through its middle, each pair 100 um right of
    the last in a row below the lanes. Each crossing is one 0.5 x 0.5 um
    overlap on the routing layer, 20 um from every port, and nothing else of
    the two routes touches anything: one short per crossing."""
    b = Builder(gen, top)
    planted = []
    for k in range(count):
        x = k * CROSSING_PITCH
        y = CROSSING_ROW_Y
        ends = []
        for direction, (start_x, start_y, quarter) in {
            "h": (x, y, 2),  # coupler output facing +x
            "v": (x + CROSSING_ARM, y - CROSSING_ARM, 3),  # facing +y
        }.items():
            start = b.place(gen.gc, start_x, start_y, quarter=quarter, name=f"cross_{direction}in_{k}")
            end_point = b.route(start.port("o1"), [("s", 2 * CROSSING_ARM)])
            end = b.connect(gen.gc, "o1", end_point, name=f"cross_{direction}out_{k}")
            schematic.add(start)
            schematic.add(end)
            schematic.link(f"crossing_{k}", (start.name, "o1"), (end.name, "o1"))
            ends.append((start.name, end.name))
        planted.append({"routes": ends, "x_um": (x + CROSSING_ARM) / 1000, "y_um": y / 1000,
                        "area_um2": (WG_WIDTH / 1000) ** 2})
    return planted


def flat_nets(cell: CellDef, by_name: dict[str, CellDef], memo: dict) -> int:
    """Nets of the layout with every schematic cell (mzi, mzi_bank) opened up."""
    if cell.name not in memo:
        memo[cell.name] = cell.joins + sum(
            count * flat_nets(by_name[child], by_name, memo) for child, count in cell.children.items())
    return memo[cell.name]


def generate(label: str, target: int, out_dir: Path, seed: int = 20240601) -> dict:
    started = time.perf_counter()
    gen = Generator(target, seed)
    top, top_schematic = gen.build_top()
    crossings = plant_crossings(gen, top, top_schematic, planted_crossing_count(target))
    gen.write_context()
    out_dir.mkdir(parents=True, exist_ok=True)
    gds_path = out_dir / f"bench_{label}.gds"
    schematic_path = out_dir / f"bench_{label}.pic.yml"
    options = kdb.SaveLayoutOptions()
    options.format = "GDS2"
    options.write_context_info = False
    options.gds2_write_timestamps = False  # identical bytes for identical input
    gen.layout.write(str(gds_path), options)

    schematic = {TOP_CELL: top_schematic.as_dict(), "mzi_bank": gen.schematic_bank.as_dict(),
                 "mzi": gen.schematic_mzi.as_dict()}
    lines: list[str] = [f"# Schematic of {gds_path.name}, generated with plover's bench suite\n"]
    write_yaml(schematic, lines)
    schematic_path.write_text("".join(lines))

    by_name = {c.name: c for c in gen.cells}
    components = {}
    for cell in gen.cells:
        if cell.ports:
            components[cell.component] = [p.name for p in cell.ports]
    references = sum(c.kcell.child_instances() for c in gen.cells)
    manifest = {
        "generator_version": GENERATOR_VERSION,
        "label": label,
        "target_instances": target,
        "seed": seed,
        "gds": gds_path.name,
        "schematic": schematic_path.name,
        "file_bytes": gds_path.stat().st_size,
        "cells": len(gen.cells),
        "references": references,
        "instances": sum(c.instance_count for c in gen.cells),
        "top_instances": top.instance_count,
        "lanes": gen.lanes,
        "expected": {
            "instances": top.instance_count,
            "nets": top.joins,
            "ports": len(top.ports),
            "flat_nets": flat_nets(top, by_name, {}),
            "schematic_cells": list(schematic),
            "components": components,
            # On the routing layer, each planted crossing is one short.
            "short_layer": list(LAYER_WG),
            "planted_crossings": crossings,
        },
        "generation_seconds": round(time.perf_counter() - started, 3),
    }
    (out_dir / f"bench_{label}.json").write_text(json.dumps(manifest, indent=2) + "\n")
    manifest["_generator"] = gen
    return manifest


# --- self-check: read the file back with gdstk and extract geometrically --------

PORT_HEADER = re.compile(r"tilesmith:ports:(\d+)'\)=\{")
PIN_HEADER = re.compile(r"tilesmith:pins:(\d+)'\)=\{")
XS_HEADER = re.compile(r"tilesmith:cross_section:([^']+)'\)=\{")
NAME = re.compile(r"'name'=>'([^']+)'")
TRANS = re.compile(r"'trans'=>\[trans:r(\d+) (-?\d+),(-?\d+)\]")
WIDTH = re.compile(r"'width'=>#l(\d+)")
PORT_TYPE = re.compile(r"'port_type'=>'([^']+)'")
CROSS_SECTION = re.compile(r"'cross_section'=>'([^']+)'")
PIN_TYPE = re.compile(r"'pin_type'=>'([^']+)'")
PIN_PORTS = re.compile(r"'ports'=>\(([^)]+)\)")
PIN_INDEX = re.compile(r"#l(\d+)")


def _segments(text: str, header: re.Pattern):
    for match in header.finditer(text):
        end = text.find("\0", match.start())
        yield match, text[match.start():end if end >= 0 else len(text)]


def parse_metadata(text: str):
    """The documented metadata reading: ports (name, x, y, rotation, xs,
    width, type) and pins (name, indices, type)."""
    widths = {}
    for match, segment in _segments(text, XS_HEADER):
        width = WIDTH.search(segment)
        if width:
            widths[match.group(1)] = int(width.group(1))
    ports = []
    for _, segment in _segments(text, PORT_HEADER):
        name = NAME.search(segment)
        if not name:
            continue
        trans = TRANS.search(segment)
        rotation, x, y = (int(trans.group(i)) for i in (1, 2, 3)) if trans else (0, 0, 0)
        xs = CROSS_SECTION.search(segment)
        xs = xs.group(1) if xs else None
        port_type = PORT_TYPE.search(segment)
        ports.append((name.group(1), x, y, rotation, xs, widths.get(xs),
                      port_type.group(1) if port_type else None))
    pins = []
    for _, segment in _segments(text, PIN_HEADER):
        name = NAME.search(segment)
        if not name:
            continue
        listed = PIN_PORTS.search(segment)
        indices = [int(i) for i in PIN_INDEX.findall(listed.group(1))] if listed else []
        pin_type = PIN_TYPE.search(segment)
        pins.append((name.group(1), indices, pin_type.group(1) if pin_type else None))
    return ports, pins


def _quarter(rotation_radians: float) -> int:
    degrees = math.degrees(rotation_radians) % 360
    quarter = round(degrees / 90) % 4
    if abs(degrees - 90 * round(degrees / 90)) > 1e-9:
        raise AssertionError(f"rotation {degrees} is not a multiple of 90 degrees")
    return quarter


def check(manifest: dict, out_dir: Path) -> dict:
    """Reads the GDS back with gdstk and verifies counts, metadata text and
    the nets that port matching must find; raises AssertionError on a fault."""
    import gdstk

    gen: Generator = manifest["_generator"]
    library = gdstk.read_gds(str(out_dir / manifest["gds"]))
    assert abs(library.precision - 1e-9) < 1e-15, library.precision
    cells = {c.name: c for c in library.cells}
    assert CONTEXT_CELL in cells

    # Placed instances per cell, arrays expanded.
    counted = 0
    for cell in library.cells:
        if cell.name == CONTEXT_CELL:
            continue
        for ref in cell.references:
            counted += ref.repetition.size if ref.repetition.size else 1
    assert counted == manifest["instances"], (counted, manifest["instances"])

    # Metadata: every property list in file order, attribute numbers ascending,
    # and the documented reading gives back exactly the generator's ports and pins.
    parsed = {}
    for ref in cells[CONTEXT_CELL].references:
        props = list(reversed(ref.properties))  # gdstk lists them last to first
        assert [p[1] for p in props] == list(range(len(props)))
        text = "".join(p[2].rstrip(b"\0").decode() + "\0" for p in props)
        parsed[ref.cell.name] = parse_metadata(text)
    by_name = {c.name: c for c in gen.cells}
    for name, (ports, pins) in parsed.items():
        cell = by_name[name]
        want = [(p.name, p.x, p.y, p.angle, p.cross_section,
                 XS_WIDTH.get(p.cross_section), p.port_type) for p in cell.ports]
        assert ports == want, (name, ports, want)
        assert pins == [(n, i, t) for n, t, i in cell.pins], (name, pins)
    assert set(parsed) == {c.name for c in gen.cells if c.context_texts()}

    # Port matching over the top cell's instances, as extraction does it.
    top = cells[TOP_CELL]
    points: dict[tuple[int, int], list] = {}
    names = set()
    element = 0
    for ref in top.references:
        cell_name = ref.cell.name
        ports = parsed.get(cell_name, ([], []))[0]
        quarter = _quarter(ref.rotation)
        mirror = bool(ref.x_reflection)
        ox, oy = round(ref.origin[0] * 1000), round(ref.origin[1] * 1000)
        offsets = ref.repetition.get_offsets() if ref.repetition.size else [(0.0, 0.0)]
        name = next((p[2].rstrip(b"\0").decode() for p in ref.properties if p[1] == 0), None)
        grid = [(c, r) for c in range(ref.repetition.columns or 1)
                for r in range(ref.repetition.rows or 1)]
        for (dx, dy), (c, r) in zip(offsets, grid):
            x, y = ox + round(dx * 1000), oy + round(dy * 1000)
            if name is not None:
                names.add(f"{name}<{c}.{r}>" if ref.repetition.size else name)
            else:
                suffix = (f"_r{90 * quarter}" if quarter else "") + ("_m" if mirror else "")
                base = f"{cell_name}_{ox}_{oy}{suffix}"
                names.add(f"{base}<{c}.{r}>" if ref.repetition.size else base)
            for port_name, px, py, angle, xs, _, _ in ports:
                qx, qy = rotate(px, py, quarter, mirror)
                points.setdefault((x + qx, y + qy), []).append(
                    (element, port_name, turn(angle, quarter, mirror), xs))
            element += 1
    assert element == manifest["top_instances"]
    assert len(names) == element, "instance names in the top cell are not unique"

    nets = 0
    connected = set()
    for members in points.values():
        for i, a in enumerate(members):
            for b in members[i + 1:]:
                facing = abs(abs(a[2] - b[2]) % 360 - 180) < 1
                if a[0] != b[0] and facing and (a[3] is None or b[3] is None or a[3] == b[3]):
                    nets += 1
                    connected.update({(a[0], a[1]), (b[0], b[1])})
    assert nets == manifest["expected"]["nets"], (nets, manifest["expected"]["nets"])
    attached = 0
    for port_name, px, py, *_ in parsed[TOP_CELL][0]:
        if any((m[0], m[1]) not in connected for m in points.get((px, py), [])):
            attached += 1
    assert attached == manifest["expected"]["ports"], attached

    # The schematic names only instances that the layout's top cell has.
    try:
        import yaml
    except ImportError:
        yaml = None
    if yaml is not None:
        loader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)
        with open(out_dir / manifest["schematic"]) as f:
            schematic = yaml.load(f, Loader=loader)
        assert list(schematic) == manifest["expected"]["schematic_cells"]
        for inst, value in schematic[TOP_CELL]["instances"].items():
            array = value.get("array")
            if array:
                expanded = [f"{inst}<{c}.{r}>" for c in range(array["columns"])
                            for r in range(array["rows"])]
                assert all(e in names for e in expanded), inst
            else:
                assert inst in names, inst
    return {"instances": counted, "nets": nets, "ports": attached,
            "schematic_checked": yaml is not None}


def is_current(label: str, target: int, out_dir: Path) -> bool:
    """Whether the files of a size exist and come from this generator version."""
    try:
        manifest = json.loads((out_dir / f"bench_{label}.json").read_text())
        gds = out_dir / manifest["gds"]
        return (manifest.get("generator_version") == GENERATOR_VERSION
                and manifest.get("target_instances") == target
                and gds.stat().st_size == manifest["file_bytes"]
                and (out_dir / manifest["schematic"]).exists())
    except (OSError, ValueError, KeyError):
        return False


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", type=parse_sizes, default=list(SIZES.items()),
                        help="comma-separated sizes: 1e3,1e4,1e5,1e6 or instance counts")
    parser.add_argument("--out", type=Path, default=DEFAULT_OUT, help="output folder")
    parser.add_argument("--check", action="store_true",
                        help="read each file back with gdstk and verify counts, metadata and nets")
    parser.add_argument("--reuse", action="store_true",
                        help="keep files that this generator version already wrote for a size")
    args = parser.parse_args(argv)
    for label, target in args.sizes:
        if args.reuse and not args.check and is_current(label, target, args.out):
            print(f"bench_{label}.gds: up to date", flush=True)
            continue
        manifest = generate(label, target, args.out)
        line = (f"{manifest['gds']}: {manifest['instances']} instances "
                f"({manifest['top_instances']} in the top cell), {manifest['cells']} cells, "
                f"{manifest['expected']['nets']} nets, {manifest['file_bytes'] / 1e6:.1f} MB "
                f"in {manifest['generation_seconds']:.1f} s")
        print(line, flush=True)
        if args.check:
            started = time.perf_counter()
            result = check(manifest, args.out)
            print(f"  check passed in {time.perf_counter() - started:.1f} s: {result}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
