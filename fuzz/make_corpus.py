"""Writes the seed corpora of the fuzz targets with independent writers:
gdstk for GDS (also for the layout halves of the LVS seeds) (through the test layout helpers), PyYAML and the json module
for netlists, KLayout's report database for lyrdb; TOML texts checked by the
standard library's reader. Run from the repository
root: python3 fuzz/make_corpus.py. Inputs that once found a fault are kept
beside these seeds under a name starting with "crash-" and are never
rewritten here.
"""

import datetime
import json
import math
import sys
import tempfile
from pathlib import Path

import yaml

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "python"))
from layout_fixtures import Component, Instance, Pin, Port, write_layout  # noqa: E402

CORPUS = ROOT / "fuzz" / "corpus"
STAMP = datetime.datetime(2026, 1, 1)  # fixed, so that rewriting changes nothing


def put(target: str, name: str, data) -> None:
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


def gds_seeds(tmp: Path) -> None:
    wg = Component("straight_L10", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)],
                   polygons=[(1, 0, [(0, -250), (10000, -250), (10000, 250), (0, 250)])])
    mmi = Component("mmi1x2_W1", ports=[Port("o1", -5000, 0, 180), Port("o2", 5000, 625, 0), Port("o3", 5000, -625, 0)],
                    pins=[Pin("out", [1, 2])])
    seeds = {
        "chain.gds": ([wg], [Instance("straight_L10", 0, 0, name="w1"), Instance("straight_L10", 10000, 0, name="w2")]),
        "rotated.gds": ([wg, mmi], [Instance("mmi1x2_W1", 0, 0, rotation=90, name="m"),
                                    Instance("straight_L10", 0, 5000, rotation=90, mirror=True)]),
        "array.gds": ([wg], [Instance("straight_L10", columns=3, rows=2, column_vector=(10000, 0),
                                      row_vector=(0, 2000), name="arr")]),
        "hierarchy.gds": ([wg, Component("pair_A1", ports=[Port("o1", 0, 0, 180)],
                                         instances=[Instance("straight_L10", 0, 0, name="a"),
                                                    Instance("straight_L10", 10000, 0, name="b")])],
                          [Instance("pair_A1", 0, 0, name="p1"), Instance("pair_A1", 0, 5000, name="p2")]),
    }
    for name, (components, instances) in seeds.items():
        put("gds_reader", name, write_layout(tmp / name, components, instances, timestamp=STAMP).read_bytes())
    # The metadata parser sees the property values of one context-info
    # reference, each ended by a zero byte.
    for component in (wg, mmi):
        put("port_metadata", component.name + ".txt", "".join(v + "\0" for v in component.metadata()))
    # As the layout library writes them: entries from the last header down,
    # a complex transformation, plain '#' widths, quoted pin indices, settings.
    put("port_metadata", "tilesmith.txt", "".join(v + "\0" for v in [
        "META('tilesmith:cross_section:78687732_500')={'layer_enclosure'=>'78687732','width'=>#500}",
        "META('tilesmith:ports:1')={'cross_section'=>'78687732_500','dcplx_trans'=>[dcplxtrans:r30 *1 "
        "4.33012701892,2.49974596216],'info'=>{'cross_section'=>'strip'},'name'=>'o2','port_type'=>'optical'}",
        "META('tilesmith:ports:0')={'cross_section'=>'78687732_500','info'=>{'cross_section'=>'strip'},"
        "'name'=>'o1','port_type'=>'optical','trans'=>[trans:r180 0,0]}",
        "META('tilesmith:pins:0')={'name'=>'e','pin_type'=>'DC','ports'=>('1','0')}",
        "META('tilesmith:settings')={'cross_section'=>'strip','length'=>##2,'npoints'=>#2,'width'=>nil,"
        "'tags'=>('a\\'b',{'k'=>true})}",
    ]))


CELL = {
    "instances": {
        "s1": {"component": "straight", "settings": {"length": 10, "width": 0.5}},
        "m1": {"component": "mmi1x2", "settings": {"gap": 0.25, "tags": ["a", "b"]}},
        "arr": {"component": "pad", "array": {"columns": 2, "rows": 3, "column_pitch": 100, "row_pitch": 50}},
        "v": {"component": "marker", "virtual": True},
    },
    "connections": {"s1,o2": "m1,o1"},
    "nets": [{"p1": "m1,o2", "p2": "arr<0.1>,e1"}],
    "ports": {"in": "s1,o1", "out": "m1,o3"},
    "placements": {"s1": {"x": 0, "y": 0, "rotation": 90, "mirror": False}},
    "routes": {"r1": {"links": {"m1,o2": "arr<1.2>,e1"}, "routing_strategy": "route_bundle"}},
    "info": {"name": "demo"},
}

RECURSIVE = {
    "top": {"instances": {"a": {"component": "mid"}, "b": {"component": "mid"}, "w": {"component": "straight"}},
            "nets": [{"p1": "a,out", "p2": "b,in"}, {"p1": "b,out", "p2": "w,o1"}],
            "ports": {"in": "a,in", "out": "w,o2"}},
    "mid": {"instances": {"s": {"component": "straight"}, "t": {"component": "straight"}},
            "connections": {"s,o2": "t,o1"}, "ports": {"in": "s,o1", "out": "t,o2"}},
}

EXTRACTED = {
    "instances": {"s1": "straight", "m1": "mmi1x2", "arr<0.1>": "pad"},
    "nets": [{"p1": "s1,o2", "p2": "m1,o1"}],
    "ports": {"in": "s1,o1"},
}


def netlist_seeds() -> None:
    for name, doc in (("cell", CELL), ("recursive", RECURSIVE), ("extracted", EXTRACTED)):
        put("netlist_yaml", name + ".yml", yaml.safe_dump(doc, sort_keys=False))
        put("netlist_json", name + ".json", json.dumps(doc, indent=2))
    # The block style of generated chips, where the reader takes its fast path.
    put("netlist_yaml", "block.yml", yaml.safe_dump(CELL, sort_keys=False, default_flow_style=False))
    # Leaf collections in flow style ({length: 10}), also on the fast path.
    put("netlist_yaml", "flow.yml", yaml.safe_dump(CELL, sort_keys=False, default_flow_style=None))
    put("netlist_yaml", "anchors.yml", "base: &s {component: straight, settings: {length: 1}}\n"
                                        "instances: {a: *s, b: *s}\nports: {in: 'a,o1'}\n")
    put("schematic_flatten", "recursive.pic.yml", yaml.safe_dump(RECURSIVE, sort_keys=False))
    put("schematic_flatten", "flat.pic.yml", yaml.safe_dump(CELL, sort_keys=False))
    put("schematic_flatten", "flow.json", json.dumps(RECURSIVE))


def rdb_seeds(tmp: Path) -> None:
    import klayout.db as db
    import klayout.rdb as rdb

    database = rdb.ReportDatabase("lvs")
    top = database.create_cell("TOP")
    lvs = database.create_category("LVS")
    for name in ("net", "instance", "port"):
        category = database.create_category(lvs, name)
        for i in range(2):
            item = database.create_item(top.rdb_id(), category.rdb_id())
            item.add_value(db.DBox(i, 0, i + 1, 1))
            item.add_value(f"{name} error {i} <&>")
    shorts = database.create_category("shorts")
    item = database.create_item(top.rdb_id(), shorts.rdb_id())
    item.add_value(db.DPolygon(db.DBox(0, 0, 2, 2)))
    path = tmp / "seed.lyrdb"
    database.save(str(path))
    put("rdb_filter", "lvs.lyrdb", "LVS.net|shorts\n" + path.read_text())
    put("rdb_filter", "exclude.lyrdb", "LVS\n" + path.read_text())


TOML_SEEDS = {
    # No TOML writer is at hand: the texts are checked with the standard
    # library's reader instead.
    "plover.toml": 'tolerance = 2\ntop-cell = "chip"\nshort-layers = [[1, 0], [2, 0]]\n'
                   'connected-layers = [[[1, 0], [2, 0]]]\nuse-pins = true\n'
                   '[equivalent-ports]\nmmi1x2 = ["o2", "o3"]\n',
    "auto.toml": 'equivalent-ports = "auto"\ntolerance = -1\n',
    "pyproject.toml": '[project]\nname = "chip"\n\n[tool.plover]\ntolerance = 5\ntop-cell = "top"\n'
                      'equivalent-ports = { pad = ["e1", "e2", "e3"] }\n',
}


def toml_seeds() -> None:
    import tomllib

    for name, text in TOML_SEEDS.items():
        tomllib.loads(text)
        put("toml_config", name, text)


WG = Component("straight_L10", ports=[Port("o1", 0, 0, 180), Port("o2", 10000, 0, 0)],
               polygons=[(1, 0, [(0, -250), (10000, -250), (10000, 250), (0, 250)])])
# A pad whose two ports lie on one shape (equivalent by geometry), drawn on
# two layers.
PAD = Component("pad_S50", ports=[Port("e1", -2500, 0, 180), Port("e2", 2500, 0, 0)],
                polygons=[(1, 0, [(-2500, -2500), (2500, -2500), (2500, 2500), (-2500, 2500)]),
                          (2, 0, [(-2000, -2000), (2000, -2000), (2000, 2000), (-2000, 2000)])])
SEPARATOR = "\n--- schematic\n"


def chain_schematic(nets):
    return yaml.safe_dump({
        "instances": {"w1": {"component": "straight"}, "w2": {"component": "straight"}},
        "placements": {"w1": {"x": 0, "y": 0}, "w2": {"x": 10, "y": 0}},
        "nets": [{"p1": a, "p2": b} for a, b in nets],
        "ports": {"in": "w1,o1", "out": "w2,o2"},
    }, sort_keys=False)


def lvs_seeds(tmp: Path) -> None:
    chain = write_layout(tmp / "chain.gds", [WG], [Instance("straight_L10", 0, 0, name="w1"),
                                                   Instance("straight_L10", 10000, 0, name="w2")],
                         timestamp=STAMP).read_bytes()
    put("lvs_run", "passing.bin", chain + SEPARATOR.encode() + chain_schematic([("w1,o2", "w2,o1")]).encode())
    put("lvs_run", "failing.bin", chain + SEPARATOR.encode() + chain_schematic([("w1,o1", "w2,o2")]).encode())
    # Two routes crossing on layer 1 (a short), pads with equivalent ports,
    # and a hierarchy the schematic opens up.
    crossing = write_layout(tmp / "cross.gds", [WG, PAD], [
        Instance("straight_L10", 0, 0, name="w1"), Instance("straight_L10", 5000, -5000, rotation=90, name="w2"),
        Instance("pad_S50", -2500, 0, name="p1")], timestamp=STAMP).read_bytes()
    schematic = yaml.safe_dump({
        "instances": {"w1": {"component": "straight"}, "w2": {"component": "straight"},
                      "p1": {"component": "pad"}},
        "nets": [{"p1": "p1,e2", "p2": "w1,o1"}], "ports": {"out": "w1,o2"}}, sort_keys=False)
    put("lvs_run", "crossing.bin", crossing + SEPARATOR.encode() + schematic.encode())
    pair = Component("pair_A1", ports=[Port("o1", 0, 0, 180), Port("o2", 20000, 0, 0)],
                     instances=[Instance("straight_L10", 0, 0, name="a"), Instance("straight_L10", 10000, 0, name="b")])
    hierarchy = write_layout(tmp / "hier.gds", [WG, pair], [Instance("pair_A1", 0, 0, name="p")],
                             timestamp=STAMP).read_bytes()
    cells = yaml.safe_dump({
        "top": {"instances": {"p": {"component": "pair"}}, "ports": {"in": "p,o1"}},
        "pair": {"instances": {"a": {"component": "straight"}, "b": {"component": "straight"}},
                 "nets": [{"p1": "a,o2", "p2": "b,o1"}], "ports": {"o1": "a,o1", "o2": "b,o2"}},
    }, sort_keys=False)
    put("lvs_run", "hierarchy.bin", hierarchy + SEPARATOR.encode() + cells.encode())
    # The short check's seeds: the crossing, a star that crosses itself,
    # and overlapping copies on two connected layers.
    put("short_check", "crossing.gds", crossing)
    star = [(round(5000 * math.cos(k * 4 * 3.14159265 / 7)),
             round(5000 * math.sin(k * 4 * 3.14159265 / 7))) for k in range(7)]
    put("short_check", "star.gds", write_layout(tmp / "star.gds", [
        Component("star_N7", ports=[Port("o1", -5000, 0, 180)], polygons=[(1, 0, star)]), WG],
        [Instance("star_N7", 0, 0, name="s"), Instance("straight_L10", 0, 0, name="w")],
        timestamp=STAMP).read_bytes())
    put("short_check", "stacked.gds", write_layout(tmp / "stack.gds", [PAD, WG], [
        Instance("pad_S50", 0, 0, name="a"), Instance("pad_S50", 1000, 0, name="b"),
        Instance("pad_S50", columns=2, rows=2, column_vector=(3000, 0), row_vector=(0, 3000), name="arr"),
        Instance("straight_L10", -10000, 0, name="w")], timestamp=STAMP).read_bytes())


LYRDB_SEEDS = {
    "plain.txt": "LVS run\ntop\nlchip\ncLVS.net.missing_in_layout\nichip\ta,o1 - b,o2\ntcomment\n"
                 "cshorts\nichip\tw1 <-> w2\n",
    "hostile.txt": "a & b < c > d \" e ' f\n&amp;lt;\nl<cell>&\nc<items>.&lt;.\"q\"\n"
                   "i</item>\t<item>&#0;\nm]]><!--\ng'tag'\ncLVS\ni\t\n",
}


CONFIG_WALK_SEEDS = {
    "inner.txt": "ftolerance = 3\n\f\f\fn\ffshort-layers = [[1, 0]]\n",
    "pyproject.txt": "n\f[tool.plover]\ntop-cell = \"chip\"\n\f[tool]\nname = 1\n",
    "skipped.txt": "d\fp\fz\fftolerance = \"x\"\n\fl\ftolerance = 7\n",
    "sparse.txt": "stolerance = 1\n\fn\ffuse-pins = false\n",
}


CLI_SEEDS = {
    "lvs.txt": "lvs\na.gds\na.pic.yml\n-f\nyaml\n-o\nreport.yaml\n--short-layer\n1,0",
    "lvs_options.txt": "lvs\na.gds\na.pic.yml\n-t\n5\n--connected-layers\n1,0:2,0\n--equivalent-ports\n"
                       "straight:o1,o2\n--no-use-pins\n--top-cell\na\n-o=report.lyrdb",
    "extract.txt": "extract\na.gds\n-f\njson",
    "convert.txt": "convert\na.pic.yml\n--output\nnet.yml",
    "simplify.txt": "simplify\na.pic.yml\n--flatten",
    "ports.txt": "extract-ports\na.gds",
    "help.txt": "help\nlvs",
    "bad.txt": "lvs\na.gds\n-t\n4611686018427387904\n--short-layer\n1,\0x\n--equivalent-ports\nauto\n"
               "--equivalent-ports\nx:y",
}


def text_seeds() -> None:
    for name, text in LYRDB_SEEDS.items():
        put("lyrdb_writer", name, text)
    for name, text in CONFIG_WALK_SEEDS.items():
        put("config_walk", name, text)
    for name, text in CLI_SEEDS.items():
        put("cli_args", name, text)


def main() -> None:
    with tempfile.TemporaryDirectory() as folder:
        tmp = Path(folder)
        gds_seeds(tmp)
        netlist_seeds()
        rdb_seeds(tmp)
        lvs_seeds(tmp)
    toml_seeds()
    text_seeds()


if __name__ == "__main__":
    main()
