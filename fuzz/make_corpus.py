"""Writes the seed corpora of the fuzz targets with independent writers:
gdstk for GDS (through the test layout helpers), PyYAML and the json module
for netlists, KLayout's report database for lyrdb; TOML texts checked by the
standard library's reader. Run from the repository
root: python3 fuzz/make_corpus.py. Inputs that once found a fault are kept
beside these seeds under a name starting with "crash-" and are never
rewritten here.
"""

import datetime
import json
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


def main() -> None:
    with tempfile.TemporaryDirectory() as folder:
        tmp = Path(folder)
        gds_seeds(tmp)
        netlist_seeds()
        rdb_seeds(tmp)
    toml_seeds()


if __name__ == "__main__":
    main()
