"""The checked-in GDS fixtures of the C++ tests are what their gdstk scripts
write, so they can be regenerated rather than edited by hand."""

import importlib.util
from pathlib import Path

import gdstk
import pytest

CPP_TESTS = Path(__file__).resolve().parents[1] / "cpp"


@pytest.mark.parametrize("area", ["gds", "extract", "lvs", "shorts"])
def test_fixtures_match_their_generator(tmp_path, area):
    fixtures = CPP_TESTS / area / "fixtures"
    module_spec = importlib.util.spec_from_file_location(f"make_{area}_fixtures", fixtures / "make_fixtures.py")
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    if gdstk.__version__ != module.GENERATED_WITH_GDSTK:
        pytest.skip(f"fixtures were written by gdstk {module.GENERATED_WITH_GDSTK}, not {gdstk.__version__}")
    module.main(tmp_path)
    for name in module.FIXTURES:
        assert (tmp_path / name).read_bytes() == (fixtures / name).read_bytes(), name
