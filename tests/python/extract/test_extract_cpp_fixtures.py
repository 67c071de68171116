"""The checked-in GDS fixtures of the C++ extraction tests are what their
gdstk script writes, so they can be regenerated rather than edited by hand."""

import importlib.util
from pathlib import Path

import gdstk
import pytest

FIXTURES = Path(__file__).resolve().parents[2] / "cpp" / "extract" / "fixtures"


def test_fixtures_match_their_generator(tmp_path):
    spec = importlib.util.spec_from_file_location("make_extract_fixtures", FIXTURES / "make_fixtures.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    if gdstk.__version__ != module.GENERATED_WITH_GDSTK:
        pytest.skip(f"fixtures were written by gdstk {module.GENERATED_WITH_GDSTK}, not {gdstk.__version__}")
    module.main(tmp_path)
    for name in module.FIXTURES:
        assert (tmp_path / name).read_bytes() == (FIXTURES / name).read_bytes(), name
