from typing import Sequence

DEFAULT_TOLERANCE_NM: int

def convert(netlist_json: str, format: str = "json") -> str: ...
def simplify(
    netlist_json: str,
    remove_twoports: Sequence[str],
    format: str = "json",
    output_format: str = "keep",
    flatten: bool = False,
) -> str: ...
def load_schematics(paths: Sequence[str]) -> str: ...
def cli(args: Sequence[str]) -> None: ...
