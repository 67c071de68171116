"""Tilesmith-style GDS layouts for tests, written with gdstk (an independent
writer), never with plover itself.

A layout is a set of components (cells with port, pin and cross-section
metadata and optional geometry) plus a top cell that places instances of them.
The metadata goes where the layout library puts it: as property values of one
reference per cell inside the "$$$CONTEXT_INFO$$$" structure.

All coordinates are integer database units. By default one database unit is
1 nm (UNITS: 1 user unit per dbu, 1e-9 m per dbu), so values pass unchanged.

    from layout_fixtures import Component, Port, Pin, Instance, write_layout

    mmi = Component("mmi1x2_W1", ports=[Port("o1", -5000, 0, 180), Port("o2", 5000, 625, 0)])
    write_layout(tmp_path / "chip.gds", [mmi], [Instance("mmi1x2_W1", 0, 0, name="m1")])
"""

from __future__ import annotations

import datetime
import math
import struct
import warnings
from dataclasses import dataclass, field
from pathlib import Path
from typing import Iterable, Optional, Sequence

import gdstk

CONTEXT_INFO = "$$$CONTEXT_INFO$$$"
DEFAULT_XS = "xs_sc"


@dataclass
class Port:
    """One metadata port; x, y in dbu, rotation in degrees."""

    name: str
    x: int = 0
    y: int = 0
    rotation: int = 0
    port_type: Optional[str] = "optical"
    cross_section: Optional[str] = DEFAULT_XS
    trans: Optional[str] = None  # raw text after 'trans'=>, e.g. "[trans:m90 0,0]"

    def text(self, index: int) -> str:
        items = []
        if self.cross_section is not None:
            items.append(f"'cross_section'=>'{self.cross_section}'")
        items.append(f"'name'=>'{self.name}'")
        if self.port_type is not None:
            items.append(f"'port_type'=>'{self.port_type}'")
        trans = self.trans if self.trans is not None else f"[trans:r{self.rotation} {self.x},{self.y}]"
        items.append(f"'trans'=>{trans}")
        return f"META('tilesmith:ports:{index}')={{{','.join(items)}}}"


@dataclass
class Pin:
    """A named group of a component's ports, by index into its port list."""

    name: str
    ports: Sequence[int]
    pin_type: Optional[str] = "DC"

    def text(self, index: int) -> str:
        items = [f"'name'=>'{self.name}'"]
        if self.pin_type is not None:
            items.append(f"'pin_type'=>'{self.pin_type}'")
        items.append("'ports'=>(" + ",".join(f"#l{i}" for i in self.ports) + ")")
        return f"META('tilesmith:pins:{index}')={{{','.join(items)}}}"


def xsection_text(name: str, width: int) -> str:
    return f"META('tilesmith:cross_section:{name}')={{'layer_enclosure'=>'78687732','width'=>#l{width}}}"


@dataclass
class Component:
    """A cell and its metadata.

    xsections: cross-section name -> width (dbu), written before the ports.
    properties: raw property values that replace the generated metadata
    entirely (for malformed-metadata tests); bytes are written as given.
    polygons: (layer, datatype, [(x, y), ...]) boundaries of the cell.
    instances: references the component itself places (hierarchy).
    context: False leaves the cell out of "$$$CONTEXT_INFO$$$".
    settings: the parameters the cell was made with, as the layout library
    writes them (KLayout variant text).
    """

    name: str
    ports: Sequence[Port] = ()
    pins: Sequence[Pin] = ()
    xsections: dict = field(default_factory=lambda: {DEFAULT_XS: 500})
    properties: Optional[Sequence] = None
    polygons: Sequence = ()
    instances: Sequence["Instance"] = ()
    labels: Sequence["Label"] = ()
    context: bool = True
    settings: Optional[str] = None  # variant text of a mapping, e.g. "{'length'=>##10}"

    def metadata(self) -> list:
        if self.properties is not None:
            return list(self.properties)
        values = [xsection_text(n, w) for n, w in self.xsections.items()]
        if self.settings is not None:
            values.append(f"META('tilesmith:settings')={self.settings}")
        values += [p.text(i) for i, p in enumerate(self.ports)]
        values += [p.text(i) for i, p in enumerate(self.pins)]
        return values


@dataclass
class Instance:
    """A placement of a cell: a structure reference, or an array reference
    when columns/rows are given. name=None writes no property of attribute 0.

    For arrays, column_vector and row_vector are the steps between elements
    (they may be fractional: the file stores origin + count * step, rounded,
    so a step of 10/3 over 3 columns gives a column corner 10 away).
    """

    cell: str
    x: int = 0
    y: int = 0
    rotation: float = 0.0  # degrees
    mirror: bool = False
    magnification: float = 1.0
    name: Optional[str] = None
    columns: Optional[int] = None
    rows: Optional[int] = None
    column_vector: tuple = (0, 0)
    row_vector: tuple = (0, 0)
    properties: Sequence = ()  # extra (attribute, value) pairs, written after the name

    def reference(self) -> gdstk.Reference:
        ref = gdstk.Reference(
            self.cell, (self.x, self.y), rotation=math.radians(self.rotation),
            magnification=self.magnification, x_reflection=self.mirror,
        )
        if self.columns is not None or self.rows is not None:
            # gdstk takes the vectors in the placed cell's frame: with a
            # rotation the written lattice turns with it (keep array tests
            # that check positions unrotated).
            ref.repetition = gdstk.Repetition(
                self.columns or 1, self.rows or 1, v1=self.column_vector, v2=self.row_vector
            )
        props = []
        if self.name is not None:
            props.append((0, self.name))
        props += list(self.properties)
        set_properties(ref, props)
        return ref


@dataclass
class Label:
    text: str
    x: int = 0
    y: int = 0
    layer: int = 0
    texttype: int = 0


def set_properties(element, properties: Iterable) -> None:
    """Sets GDS properties so they are written in the given order (gdstk
    writes the most recently set first). Values may be str or bytes."""
    for attribute, value in reversed(list(properties)):
        if isinstance(value, str):
            value = value.encode()
        element.set_property("S_GDS_PROPERTY", [attribute, value])


def _fill_cell(cell: gdstk.Cell, polygons, instances, labels) -> None:
    for layer, datatype, points in polygons:
        cell.add(gdstk.Polygon(points, layer=layer, datatype=datatype))
    for instance in instances:
        cell.add(instance.reference())
    for label in labels:
        cell.add(gdstk.Label(label.text, (label.x, label.y), layer=label.layer, texttype=label.texttype))


def write_layout(
    path,
    components: Sequence[Component] = (),
    top_instances: Sequence[Instance] = (),
    *,
    top: Optional[str] = "top",
    top_labels: Sequence[Label] = (),
    top_polygons: Sequence = (),
    context: bool = True,
    extra_cells: Sequence[Component] = (),
    context_boundaries: Sequence[Sequence] = (),
    meters_per_dbu: float = 1e-9,
    timestamp=None,
    max_points: int = 199,
) -> Path:
    """Writes a layout: the components, then a top cell (unless top is None)
    placing top_instances, then "$$$CONTEXT_INFO$$$" (unless context is
    False or no component carries metadata), then extra_cells (which may
    repeat earlier names). Polygons of more than max_points points are
    split, as gdstk does by default. Returns the path.

    context_boundaries: property values for boundaries of
    "$$$CONTEXT_INFO$$$", one list per boundary, written before its
    references (where the layout library puts the entries that concern the
    whole file, such as cross-sections)."""
    lib = gdstk.Library("LIB", unit=meters_per_dbu, precision=meters_per_dbu)
    cells = []
    for component in components:
        cell = gdstk.Cell(component.name)
        _fill_cell(cell, component.polygons, component.instances, component.labels)
        cells.append(cell)
    if top is not None:
        cell = gdstk.Cell(top)
        _fill_cell(cell, top_polygons, top_instances, top_labels)
        cells.append(cell)
    described = [c for c in components if c.context]
    if context and described:
        info = gdstk.Cell(CONTEXT_INFO)
        for values in context_boundaries:
            boundary = gdstk.rectangle((0, 0), (1, 1))
            set_properties(boundary, [(1, value) for value in values])
            info.add(boundary)
        for component in described:
            ref = gdstk.Reference(component.name, (0, 0))
            set_properties(ref, [(1, value) for value in component.metadata()])
            info.add(ref)
        cells.append(info)
    for component in extra_cells:
        cell = gdstk.Cell(component.name)
        _fill_cell(cell, component.polygons, component.instances, component.labels)
        cells.append(cell)
    for cell in cells:
        lib.add(cell)
    return _write(lib, path, timestamp, max_points)


def context_layout(path, references: Sequence[tuple], meters_per_dbu: float = 1e-9) -> Path:
    """Writes only a "$$$CONTEXT_INFO$$$" structure holding one reference per
    (cell name, [property values]) pair, in order; for tests of the metadata
    gathering itself (repeated cells, raw values)."""
    lib = gdstk.Library("LIB", unit=meters_per_dbu, precision=meters_per_dbu)
    info = gdstk.Cell(CONTEXT_INFO)
    for cell_name, values in references:
        ref = gdstk.Reference(cell_name, (0, 0))
        set_properties(ref, [(1, v) for v in values])
        info.add(ref)
    lib.add(info)
    return _write(lib, path)


def _write(lib: gdstk.Library, path, timestamp=None, max_points=199) -> Path:
    path = Path(path)
    with warnings.catch_warnings():
        # Metadata values are longer than the 128 bytes of the original
        # standard, as the layout library writes them too.
        warnings.simplefilter("ignore", RuntimeWarning)
        lib.write_gds(str(path), max_points=max_points, timestamp=timestamp)
    return path


def patch_colrow(path, old: tuple, new: tuple) -> None:
    """Rewrites the COLROW record (columns, rows) == old of a written file to
    new, e.g. to get counts that writers refuse (0 or 32767 x 32767)."""
    data = Path(path).read_bytes()
    record = lambda c, r: struct.pack(">HBBhh", 8, 0x13, 0x02, c, r)
    assert data.count(record(*old)) == 1, "COLROW record to patch must be unique"
    Path(path).write_bytes(data.replace(record(*old), record(*new)))


def patch_array_corners(path, old: Sequence[tuple], new: Sequence[tuple]) -> None:
    """Rewrites the XY record (origin, column corner, row corner) == old of an
    array reference in a written file to new, e.g. for a skewed lattice,
    which gdstk writes as single references instead."""
    data = Path(path).read_bytes()
    record = lambda points: struct.pack(">HBB6i", 28, 0x10, 0x03, *(v for point in points for v in point))
    assert data.count(record(old)) == 1, "XY record to patch must be unique"
    Path(path).write_bytes(data.replace(record(old), record(new)))


def records(data: bytes):
    """(offset, length, record type) of each record up to and with ENDLIB."""
    offset = 0
    while offset + 4 <= len(data):
        length, rtype = struct.unpack(">HB", data[offset:offset + 3])
        yield offset, length, rtype
        if rtype == 0x04 or length < 4:
            return
        offset += length


# The checked-in fixtures of the C++ tests (tests/cpp/<area>/fixtures) are
# written by scripts that share these: a fixed timestamp, the gdstk version
# whose bytes were checked in (others may lay the same content out
# differently), and the loop that writes them.
FIXTURE_STAMP = datetime.datetime(2024, 1, 2, 3, 4, 5)
FIXTURE_GDSTK_VERSION = "1.0.2"


def write_fixtures(fixtures: dict, out_dir) -> None:
    """Calls each fixture's writer with out_dir / its file name."""
    out_dir = Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    for name, write in fixtures.items():
        write(out_dir / name)

