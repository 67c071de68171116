"""The checked-in GDS fixtures of the C++ tests are what their gdstk script
writes, so they can be regenerated rather than edited by hand."""

import importlib.util
from pathlib import Path

FIXTURES = Path(__file__).resolve().parents[2] / "cpp" / "gds" / "fixtures"


def test_fixtures_match_their_generator(tmp_path):
    spec = importlib.util.spec_from_file_location("make_fixtures", FIXTURES / "make_fixtures.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    module.main(tmp_path)
    for name in module.FIXTURES:
        assert (tmp_path / name).read_bytes() == (FIXTURES / name).read_bytes(), name
