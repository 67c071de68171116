"""Draws the faulty example with the markers of its LVS run: runs plover on
examples/mzi_errors.gds against examples/mzi.pic.yml (with layer 1/0 checked
for shorts), reads the lyrdb report it writes, and renders the layout
headless through klayout's LayoutView: every item's boxes, edges and
polygons as coloured markers, numbered, with a legend of the item texts
below the chip. The picture goes to docs/mzi_errors_lvs.png.

    python3 examples/render_markers.py [OUT.png]

plover must be importable (`pip install .`, or PYTHONPATH=build/dev:python
in a source tree); klayout comes from PyPI (`pip install klayout`).
"""

import subprocess
import sys
import tempfile
from pathlib import Path

import klayout.db as db
import klayout.lay as lay
import klayout.rdb as rdb

ROOT = Path(__file__).resolve().parents[1]
LAYOUT = ROOT / "examples" / "mzi_errors.gds"
SCHEMATIC = ROOT / "examples" / "mzi.pic.yml"
OUT = ROOT / "docs" / "mzi_errors_lvs.png"
WIDTH, HEIGHT = 1400, 1000
TEXT = db.TextGenerator.default_generator()
NUMBER_SIZE = 2.6  # text magnification: characters 0.6 x 0.8 um times this
LEGEND_SIZE = 2.3
LEGEND_LINE = 3.6  # micrometres between legend lines

# Marker colour of each category.
COLOUR = {
    "LVS.instance.missing_in_layout": 0xD62728,
    "LVS.instance.missing_in_schematic": 0xD62728,
    "LVS.instance.component_mismatch": 0x9467BD,
    "LVS.net.missing_in_layout": 0x6BAED6,
    "LVS.net.missing_in_schematic": 0xFF7F0E,
    "LVS.port.missing_in_layout": 0x2CA02C,
    "LVS.port.missing_in_schematic": 0x2CA02C,
    "LVS.port.mismatch": 0x2CA02C,
    "LVS.open": 0xE377C2,
    "LVS.short": 0x8C564B,
}
SOLID, HOLLOW = 0, 1  # dither patterns


def run_lvs(report: Path) -> None:
    command = [sys.executable, "-m", "plover", "lvs", str(LAYOUT), str(SCHEMATIC),
               "--short-layer", "1,0", "-o", str(report)]
    completed = subprocess.run(command, capture_output=True, text=True)
    # A failing check (status 1) is what this picture shows; a run without
    # a verdict line is broken.
    if not report.exists() or "LVS FAILED" not in completed.stderr:
        sys.exit(f"plover lvs did not fail as expected: {completed.stderr.strip()}")
    print(completed.stderr.strip().splitlines()[-1])


def shapes_of(item):
    """The item's text and its marker shapes (micrometre objects)."""
    text, shapes = "", []
    for value in item.each_value():
        if value.is_string() and not text:
            text = value.string()
        elif value.is_box():
            shapes.append(value.box())
        elif value.is_edge():
            shapes.append(value.edge())
        elif value.is_polygon():
            shapes.append(value.polygon())
    return text, shapes


def number_position(shapes, category, taken) -> db.DPoint:
    """Where an item's number goes: beside a box or polygon, part of the way
    along a single edge (missing and extra connections at different places,
    as their edges may coincide), at the common end of several edges; moved
    down while it would cover a number already placed."""
    if all(isinstance(s, db.DEdge) for s in shapes):
        if len(shapes) == 1:
            edge = shapes[0]
            along = 0.3 if category == "LVS.net.missing_in_layout" else 0.6
            where = edge.p1 + (edge.p2 - edge.p1) * along + db.DVector(1.5, 0)
        else:
            where = shapes[0].p2 + db.DVector(1.5, 0.5)
    else:
        box = shapes[0].bbox()
        where = db.DPoint(box.right + 2.6, box.center().y - 0.4 * NUMBER_SIZE)
    height = 0.8 * NUMBER_SIZE + 0.8
    while any(abs(where.x - p.x) < 2 * NUMBER_SIZE and abs(where.y - p.y) < height for p in taken):
        where = db.DPoint(where.x, where.y - height)
    taken.append(where)
    return where


def write_text(view, markers, text, where, size, colour=0x202020):
    """The text as solid markers (drawn above the layout and the other
    markers), its lower left corner at where."""
    dbu = 0.001
    glyphs = TEXT.text(text, dbu, size).moved(db.DVector(where.x, where.y).to_itype(dbu))
    for polygon in glyphs.each():
        marker = lay.Marker(view)
        marker.set(polygon.to_dtype(dbu))
        marker.color = marker.frame_color = colour
        marker.dither_pattern = SOLID
        marker.vertex_size = 0
        markers.append(marker)


def add_marker(view, markers, shape, colour, solid=False, line_width=2):
    marker = lay.Marker(view)
    marker.set(shape)
    marker.color = marker.frame_color = colour
    marker.vertex_size = 0
    marker.line_width = line_width
    marker.dither_pattern = SOLID if solid else HOLLOW
    markers.append(marker)  # the view draws a marker only while it lives


def add_item_markers(view, markers, shapes, colour, category):
    """One marker per shape of an item, and a frame around shapes too small
    or too thin to see at the picture's scale."""
    for shape in shapes:
        if isinstance(shape, db.DEdge):
            # A missing connection is drawn wide, so that an extra one
            # along the same line still shows on top of it.
            add_marker(view, markers, shape, colour, line_width=8 if category == "LVS.net.missing_in_layout" else 3)
            continue
        add_marker(view, markers, shape, colour, solid=category == "LVS.short")
        box = shape.bbox()
        if max(box.width(), box.height()) < 3:  # a port or a placement
            ring = 3.5 if category.startswith("LVS.instance") else 2
            add_marker(view, markers, db.DBox(box.center(), box.center()).enlarged(db.DVector(ring, ring)), colour)
        elif min(box.width(), box.height()) < 1.5:  # a sliver
            add_marker(view, markers, box.enlarged(db.DVector(1.5, 1.5)), colour)


def main(out=OUT):
    out = Path(out)
    with tempfile.TemporaryDirectory() as tmp:
        report = Path(tmp) / "mzi_errors.lyrdb"
        run_lvs(report)
        database = rdb.ReportDatabase("")
        database.load(str(report))

        view = lay.LayoutView()
        view.set_config("background-color", "#ffffff")
        view.set_config("grid-visible", "false")
        index = view.load_layout(str(LAYOUT), True)
        cellview = view.cellview(index)
        layout = cellview.layout()
        # "$$$CONTEXT_INFO$$$" is a top cell too (it places every cell at
        # the origin to carry their metadata): show the chip itself.
        top = layout.cell(database.top_cell_name)
        cellview.cell = top
        view.max_hier()
        for node in view.each_layer():
            waveguide = (node.source_layer, node.source_datatype) == (1, 0)
            node.fill_color = node.frame_color = 0xB8B8B8 if waveguide else 0xF2C08C
            node.dither_pattern = SOLID

        chip = top.dbbox()
        markers = []
        numbers, numbered = [], []
        legend_top = chip.bottom - 3
        number = 0
        for number, item in enumerate(database.each_item(), start=1):
            category = database.category_by_id(item.category_id()).path()
            colour = COLOUR.get(category, 0x000000)
            text, shapes = shapes_of(item)
            add_item_markers(view, markers, shapes, colour, category)
            if shapes:
                numbered.append((str(number), number_position(shapes, category, numbers)))
            # The legend line: a swatch in the marker's colour, then the text.
            y = legend_top - number * LEGEND_LINE
            swatch = db.DBox(chip.left, y, chip.left + 3, y + 0.8 * LEGEND_SIZE)
            add_marker(view, markers, swatch, colour, solid=True)
            write_text(view, markers, f"{number:>2} {text}", db.DPoint(chip.left + 4.5, y), LEGEND_SIZE)
            print(f"{number:>2} {category}: {text}")
        for text, where in numbered:  # last, so that they are on top
            write_text(view, markers, text, where, NUMBER_SIZE)

        legend_bottom = legend_top - (number + 1.5) * LEGEND_LINE
        view.zoom_box(db.DBox(chip.left - 5, legend_bottom, chip.right + 5, chip.top + 6))
        out.parent.mkdir(parents=True, exist_ok=True)
        view.save_image(str(out), WIDTH, HEIGHT)
        print(f"wrote {out}")


if __name__ == "__main__":
    main(*sys.argv[1:2])
