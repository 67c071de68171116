#!/usr/bin/env python3
"""klayout's Region merge of the routing layer of a bench layout (flattened
from the top cell), the reference for the short check's polygon engine.

    python3 bench/klayout_merge.py bench/out/bench_1e4.gds [layer datatype]
"""

import sys
import time

import klayout.db as kdb

from generate_layouts import TOP_CELL


def main(path, layer=1, datatype=0):
    layout = kdb.Layout()
    layout.read(path)
    index = layout.layer(layer, datatype)
    start = time.perf_counter()
    region = kdb.Region(layout.cell(TOP_CELL).begin_shapes_rec(index))
    merged = region.merged()
    seconds = time.perf_counter() - start
    print(f"{path}: klayout merge of {layer}/{datatype}: {region.count()} polygons -> {merged.count()} "
          f"in {seconds:.3f} s")


if __name__ == "__main__":
    main(sys.argv[1], *(int(v) for v in sys.argv[2:4]))
