"""Fixtures of the LVS tests: the passing and the failing design on disk."""

import pytest

from lvs_designs import FAILING_SCHEMATIC, SCHEMATIC, chip_layout, schematic_yaml


@pytest.fixture
def passing(tmp_path):
    """(layout path, schematic path) of the design that passes."""
    layout = chip_layout(tmp_path / "chip.gds")
    schematic = tmp_path / "chip.pic.yml"
    schematic.write_text(schematic_yaml(SCHEMATIC))
    return layout, schematic


@pytest.fixture
def failing(tmp_path):
    """(layout path, schematic path) of the design with six errors."""
    layout = chip_layout(tmp_path / "broken.gds", s2_y=-5000)
    schematic = tmp_path / "broken.pic.yml"
    schematic.write_text(schematic_yaml(FAILING_SCHEMATIC))
    return layout, schematic
