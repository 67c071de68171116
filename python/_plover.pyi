import os
from typing import Sequence, Union

DEFAULT_TOLERANCE_NM: int

def extract_ports(gds_path: Union[str, bytes, os.PathLike[str], os.PathLike[bytes]], format: str = "yaml") -> str: ...

def cli(args: Sequence[str]) -> None: ...
