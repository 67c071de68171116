"""Benchmark sizes, shared by the generator and the runner."""

import argparse

SIZES = {"1e3": 1_000, "1e4": 10_000, "1e5": 100_000, "1e6": 1_000_000}


def parse_sizes(text: str) -> list[tuple[str, int]]:
    """1e3,1e4 or plain instance counts such as 2500, as (label, target)."""
    sizes = []
    for item in text.split(","):
        item = item.strip()
        if item in SIZES:
            sizes.append((item, SIZES[item]))
            continue
        try:
            value = int(float(item))
        except ValueError:
            raise argparse.ArgumentTypeError(f"size {item!r} is not a number") from None
        if value < 100:
            raise argparse.ArgumentTypeError(f"size {item} is below 100 instances")
        sizes.append((item, value))
    return sizes
