"""Broken or hostile layout files end in a GdsError, never a crash or a hang."""

import re
import struct

import pytest

import _plover
from layout_fixtures import Component, Instance, Port, patch_colrow, records, write_layout

ENDLIB, UNITS, AREF = 0x04, 0x03, 0x0B


def good_layout(path):
    return write_layout(path, [Component("wg", ports=[Port("o1"), Port("o2", 1000)])], [Instance("wg", name="w")])


def offset_of(data, record_type):
    return next(off for off, _, rtype in records(data) if rtype == record_type)


def make_missing(tmp_path):
    return tmp_path / "missing.gds", r"cannot open '.*missing\.gds': No such file or directory"


def make_directory(tmp_path):
    return tmp_path, r"cannot read '.*': it is a directory"


def make_empty(tmp_path):
    (tmp_path / "e.gds").write_bytes(b"")
    return tmp_path / "e.gds", r"empty file: no HEADER record at byte 0"


def make_text(tmp_path):
    (tmp_path / "t.gds").write_text("top:\n  instances: {}\n")
    return tmp_path / "t.gds", r"not a GDSII file: no HEADER record at byte 0"


def make_truncated(tmp_path):
    data = good_layout(tmp_path / "g.gds").read_bytes()
    end = offset_of(data, ENDLIB)
    (tmp_path / "t.gds").write_bytes(data[:end])
    return tmp_path / "t.gds", rf"truncated file: no ENDLIB record before the end at byte {end}"


def make_past_end(tmp_path):
    data = good_layout(tmp_path / "g.gds").read_bytes()
    units = offset_of(data, UNITS)
    (tmp_path / "t.gds").write_bytes(data[:units + 12])
    return tmp_path / "t.gds", rf"UNITS record of 20 bytes runs past the end of the file at byte {units}"


def make_odd_length(tmp_path):
    data = bytearray(good_layout(tmp_path / "g.gds").read_bytes())
    units = offset_of(data, UNITS)
    data[units + 1] += 1
    (tmp_path / "t.gds").write_bytes(data)
    return tmp_path / "t.gds", rf"odd record length 21 at byte {units}"


def make_bad_data_type(tmp_path):
    data = bytearray(good_layout(tmp_path / "g.gds").read_bytes())
    xy = next(off for off, _, rtype in records(data) if rtype == 0x10)
    data[xy + 3] = 0x06  # XY as a string
    (tmp_path / "t.gds").write_bytes(data)
    return tmp_path / "t.gds", rf"bad data type for XY record \(string, expected 4-byte integer\) at byte {xy}"


def make_huge_array(tmp_path):
    path = write_layout(tmp_path / "a.gds", [Component("wg")],
                        [Instance("wg", columns=7, rows=5, column_vector=(1, 0), row_vector=(0, 1))])
    patch_colrow(path, (7, 5), (32767, 32767))
    aref = offset_of(path.read_bytes(), AREF)
    return path, (rf"array reference to 'wg' of 32767 x 32767 elements exceeds the limit of 2097152 array "
                  rf"elements per file at byte {aref}")


def make_many_arrays(tmp_path):
    # Three arrays of a million elements: each alone is fine, together too many.
    arrays = [Instance("wg", i * 10, 0, columns=1000, rows=1000, column_vector=(1, 0), row_vector=(0, 1))
              for i in range(3)]
    path = write_layout(tmp_path / "a.gds", [Component("wg")], arrays)
    last = [off for off, _, rtype in records(path.read_bytes()) if rtype == AREF][-1]
    return path, rf"array reference to 'wg' of 1000 x 1000 elements exceeds the limit of 2097152 array elements per file at byte {last}"


CASES = [make_missing, make_directory, make_empty, make_text, make_truncated, make_past_end, make_odd_length,
         make_bad_data_type, make_huge_array, make_many_arrays]


@pytest.mark.parametrize("make", CASES, ids=lambda f: f.__name__[5:])
def test_bad_layouts_raise_gds_error(tmp_path, make):
    path, message = make(tmp_path)
    with pytest.raises(ValueError) as raised:
        _plover.extract_ports(path)
    assert re.fullmatch("GDS file error: " + message, str(raised.value)), str(raised.value)


@pytest.mark.parametrize("make", [make_empty, make_truncated, make_huge_array], ids=lambda f: f.__name__[5:])
def test_bad_layouts_on_the_command_line(tmp_path, run_plover, make):
    path, message = make(tmp_path)
    out = tmp_path / "ports.yaml"
    run = run_plover("extract-ports", path, "-o", out)
    assert (run.status, run.stdout) == (1, "")
    assert re.fullmatch("Error: GDS file error: " + message + "\n", run.stderr), run.stderr
    assert not out.exists()


def test_million_element_array_loads(tmp_path):
    wg = Component("wg", ports=[Port("o1")])
    path = write_layout(tmp_path / "a.gds", [wg],
                        [Instance("wg", columns=1000, rows=1000, column_vector=(1, 0), row_vector=(0, 1))])
    assert _plover.extract_ports(path, "json") == '{\n  "wg": [\n    "o1"\n  ]\n}'


def test_arrays_of_a_replaced_structure_do_not_count(tmp_path):
    # The first "top" places 5000 x 4000 elements, over the limit, but a later
    # structure of the same name replaces it, so the layout loads.
    wg = Component("wg", ports=[Port("o1")])
    path = write_layout(tmp_path / "a.gds", [wg],
                        [Instance("wg", columns=7, rows=5, column_vector=(1, 0), row_vector=(0, 1))],
                        extra_cells=[Component("top", context=False, instances=[Instance("wg", name="w")])])
    patch_colrow(path, (7, 5), (5000, 4000))
    assert _plover.extract_ports(path, "json") == '{\n  "wg": [\n    "o1"\n  ]\n}'


def test_zero_count_arrays_load(tmp_path):
    path = write_layout(tmp_path / "a.gds", [Component("wg", ports=[Port("o1")])],
                        [Instance("wg", columns=7, rows=5, column_vector=(1, 0), row_vector=(0, 1))])
    patch_colrow(path, (7, 5), (0, -3))
    assert "wg" in _plover.extract_ports(path)


def test_trailing_padding_after_endlib_is_ignored(tmp_path):
    path = good_layout(tmp_path / "g.gds")
    path.write_bytes(path.read_bytes() + b"\0" * 1000)
    assert _plover.extract_ports(path, "json") == '{\n  "wg": [\n    "o1",\n    "o2"\n  ]\n}'
