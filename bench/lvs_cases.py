#!/usr/bin/env python3
"""LVS inputs and expectations for a generated benchmark layout.

For bench_<label>.gds and its matching schematic bench_<label>.pic.yml (both
from generate_layouts.py) this writes, next to them:

  bench_<label>.schematic.json          the matching schematic as the JSON text
                                        that Python's lvs takes
  bench_<label>_planted.pic.yml         the schematic with planted differences
                                        (JSON text, which YAML readers take too)
  bench_<label>_planted.schematic.json  the same text, for Python's lvs
  bench_<label>_renamed.schematic.json  the matching schematic with every plain
                                        top-level instance renamed, for
                                        Python's lvs
  bench_<label>_lvs.json                the LVS manifest: the exact report
                                        counts each schematic must give

The counts are predicted from the layout read back with klayout and from the
schematic read with PyYAML, never from plover:

- matching: no instance, net, port or short error. The only errors are the
  open ports the layout really has: every heater's two electrical ports and
  every pad's four (each pair or quadruple one error, since the cells' pins
  make them equivalent), and the fiber ports of the grating couplers that no
  top-level port sits on (one error each).
- planted: on top of those, component mismatches (rings renamed), schematic
  instances the layout lacks, schematic connections the layout lacks (each
  lane's two fiber ports joined), schematic connections removed from the
  schematic while the layout keeps them, and three port errors (one target
  moved, one port removed, one port added).
- renamed: the same counts as matching. No plain top-level instance keeps the
  layout's name, so every one of them (a tenth of the placed instances) must
  be paired with its layout instance by component and position: the mapping's
  position phase at the scale of a chip.

  python3 bench/lvs_cases.py --sizes 1e3       # after generate_layouts.py
"""

from __future__ import annotations

import argparse
import json
import sys
from pathlib import Path

import yaml

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from sizes import parse_sizes  # noqa: E402

LVS_VERSION = 3
TOP_CELL = "bench_top"
# Leaf cells whose unconnected ports stay open in every layout, and how many
# open errors one placed instance gives (its ports form one pin group).
OPEN_PER_INSTANCE = {"straight_heater_metal": 1, "pad": 1}
SCHEMATIC_CELLS = ("mzi", "mzi_bank")

# How many differences of each kind are planted (fewer when the layout lacks
# the material for them).
PLANT_MISMATCHES = 5
PLANT_GHOSTS = 4
PLANT_MISSING_LINKS = 6
PLANT_REMOVED_LINKS = 5


def component_of(cell_name: str) -> str:
    """The generator's cell names start with the component, then settings."""
    for component in ("straight_heater_metal", "mzi_bank", "mzi", "pad", "grating_coupler"):
        if cell_name.startswith(component + "_"):
            return component
    return cell_name


def count_leaves(gds: Path) -> dict[str, int]:
    """Placed instances per component with the schematic cells (mzi,
    mzi_bank) opened up, as the LVS extraction sees the top cell."""
    import klayout.db as kdb

    layout = kdb.Layout()
    layout.read(str(gds))
    top = layout.cell(TOP_CELL)
    memo: dict[int, dict[str, int]] = {}

    def leaves(cell) -> dict[str, int]:
        if cell.cell_index() in memo:
            return memo[cell.cell_index()]
        counts: dict[str, int] = {}
        for inst in cell.each_inst():
            child = layout.cell(inst.cell_index)
            multiplicity = inst.size() if inst.is_regular_array() else 1
            component = component_of(child.name)
            if component in SCHEMATIC_CELLS:
                for name, count in leaves(child).items():
                    counts[name] = counts.get(name, 0) + multiplicity * count
            else:
                counts[component] = counts.get(component, 0) + multiplicity
        memo[cell.cell_index()] = counts
        return counts

    return leaves(top)


def matching_counts(leaves: dict[str, int], top_ports: int) -> dict:
    opens = sum(leaves.get(c, 0) * n for c, n in OPEN_PER_INSTANCE.items())
    # Every grating coupler's fiber port is open unless a top-level port sits
    # on it (one coupler each).
    opens += leaves.get("grating_coupler", 0) - top_ports
    return {"ok": opens == 0, "instance": 0, "net": 0, "port": 0, "open": opens, "short": 0}


def plant(schematic: dict, lanes: int) -> tuple[dict, dict]:
    """The schematic with differences planted in its top cell, and how many
    errors of each kind they add."""
    top = schematic[TOP_CELL]
    instances = top["instances"]
    added = {"instance": 0, "net": 0, "port": 0}

    # Component mismatches: rings declared as another component.
    rings = [name for name, inst in instances.items() if inst["component"] == "ring_single"]
    for name in rings[:PLANT_MISMATCHES]:
        instances[name] = {**instances[name], "component": "ring_double"}
        added["instance"] += 1

    # Instances the layout lacks (no placement, so nothing can be paired with them).
    for i in range(PLANT_GHOSTS):
        instances[f"ghost_{i}"] = {"component": "ghost_part", "settings": {}}
        added["instance"] += 1

    routes = top.setdefault("routes", {})
    # Connections the layout lacks: a lane's two fiber ports joined.
    for lane in range(min(lanes, PLANT_MISSING_LINKS)):
        bundle = routes.setdefault(f"planted_{lane}", {"links": {}})
        bundle["links"][f"gc_in_{lane},vertical_te"] = f"gc_out_{lane},vertical_te"
        added["net"] += 1

    # Connections removed from the schematic while the layout keeps them:
    # links between two plain devices of a lane (not inside an MZI block,
    # whose flattened names the layout spells differently at the ends).
    plain = {name for name, inst in instances.items() if inst["component"] not in SCHEMATIC_CELLS}
    removed = 0
    for name, bundle in routes.items():
        if not name.startswith("lane_") or removed == PLANT_REMOVED_LINKS:
            continue
        for a, b in list(bundle["links"].items()):
            if a.split(",")[0] in plain and b.split(",")[0] in plain and removed < PLANT_REMOVED_LINKS:
                del bundle["links"][a]
                removed += 1
                break  # one per lane, so no two removed links share a port
    added["net"] += removed

    # Port errors: a target moved, a port removed, a port added.
    ports = top["ports"]
    ports["in0"] = "gc_out_0,vertical_te"
    del ports["out0"]
    ports["ghost_port"] = "ghost_0,o1"
    added["port"] += 3
    return schematic, added


def rename(schematic: dict) -> dict:
    """The schematic with every top-level instance that is no schematic cell
    renamed (s_<name>) wherever the top cell names it; the placements stay,
    so the layout's instances pair with them by position."""
    top = schematic[TOP_CELL]
    plain = {name for name, inst in top["instances"].items() if inst["component"] not in SCHEMATIC_CELLS}

    def renamed(name: str) -> str:
        return f"s_{name}" if name in plain else name

    def port(text: str) -> str:
        instance, name = text.split(",", 1)
        return f"{renamed(instance)},{name}"

    top["instances"] = {renamed(name): inst for name, inst in top["instances"].items()}
    top["placements"] = {renamed(name): place for name, place in top.get("placements", {}).items()}
    for bundle in top.get("routes", {}).values():
        bundle["links"] = {port(a): port(b) for a, b in bundle["links"].items()}
    top["ports"] = {name: port(target) for name, target in top.get("ports", {}).items()}
    return schematic


def prepare(label: str, out_dir: Path) -> dict:
    """Writes the LVS inputs and manifest of one size unless they are current."""
    manifest = json.loads((out_dir / f"bench_{label}.json").read_text())
    lvs_path = out_dir / f"bench_{label}_lvs.json"
    if lvs_path.exists():
        existing = json.loads(lvs_path.read_text())
        if (existing.get("lvs_version") == LVS_VERSION
                and existing.get("file_bytes") == manifest["file_bytes"]
                and existing.get("generator_version") == manifest["generator_version"]
                and all((out_dir / existing[key]).exists()
                        for key in ("schematic_json", "planted", "planted_json", "renamed_json"))):
            return existing

    with open(out_dir / manifest["schematic"]) as f:
        schematic = yaml.load(f, Loader=getattr(yaml, "CSafeLoader", yaml.SafeLoader))
    matching_json = f"bench_{label}.schematic.json"
    (out_dir / matching_json).write_text(json.dumps(schematic))

    leaves = count_leaves(out_dir / manifest["gds"])
    lanes = manifest["lanes"]
    matching = matching_counts(leaves, manifest["expected"]["ports"])

    renamed_json = f"bench_{label}_renamed.schematic.json"
    (out_dir / renamed_json).write_text(json.dumps(rename(json.loads(json.dumps(schematic)))))

    planted_schematic, added = plant(schematic, lanes)
    planted = dict(matching)
    for kind, count in added.items():
        planted[kind] += count
    planted["ok"] = False
    planted_text = json.dumps(planted_schematic)
    (out_dir / f"bench_{label}_planted.pic.yml").write_text(planted_text)
    (out_dir / f"bench_{label}_planted.schematic.json").write_text(planted_text)

    lvs = {
        "lvs_version": LVS_VERSION,
        "label": label,
        "generator_version": manifest["generator_version"],
        "file_bytes": manifest["file_bytes"],
        "schematic": manifest["schematic"],
        "schematic_json": matching_json,
        "planted": f"bench_{label}_planted.pic.yml",
        "planted_json": f"bench_{label}_planted.schematic.json",
        "renamed_json": renamed_json,
        "leaves": leaves,
        "expected": {"matching": matching, "planted": planted, "renamed": matching},
    }
    lvs_path.write_text(json.dumps(lvs, indent=2) + "\n")
    return lvs


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", type=parse_sizes, required=True)
    parser.add_argument("--out", type=Path, default=HERE / "out")
    args = parser.parse_args(argv)
    for label, _ in args.sizes:
        lvs = prepare(label, args.out)
        print(f"bench_{label}: matching {lvs['expected']['matching']}, planted {lvs['expected']['planted']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
