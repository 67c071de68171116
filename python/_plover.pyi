from typing import Sequence

DEFAULT_TOLERANCE_NM: int

def cli(args: Sequence[str]) -> None: ...
