"""Reports for CI: JUnit XML read back by a JUnit reader, stable error ids,
baselines (known errors pass), waivers (matching, unmatched, expired) and
the summary lines before the verdict."""

import json
import warnings

import junitparser
import pytest
import yaml

import plover
from layout_fixtures import Component, Instance, Port, write_layout
from lvs_designs import FAILED_LINE, MMI, WG, schematic_json, schematic_yaml

# A splitter m1 feeding s1; the schematic also lists an `extra` splitter the
# layout never has, a known error. Placements let a renamed s1 pair by
# position, and with o2/o3 of the splitter equivalent, feeding s1 from o3
# instead of o2 is exactly one error (the layout's extra connection).
DESIGN = {
    "instances": {"m1": "mmi1x2", "s1": "straight", "extra": "mmi1x2"},
    "nets": [{"p1": "m1,o2", "p2": "s1,o1"}],
    "ports": {"in": "m1,o1", "out1": "s1,o2"},
    "placements": {"m1": {"x": 0, "y": 0}, "s1": {"x": 10, "y": 0.625}, "extra": {"x": 0, "y": 50}},
}
EQUIVALENT = ["--equivalent-ports", "mmi1x2:o2,o3"]


def design_layout(path, *, s1_name="s1", s1_y=625):
    top = Component("chip", ports=[Port("in", 0, 0, 180), Port("out1", 20000, s1_y, 0)],
                    instances=[Instance("mmi1x2_W1", 0, 0, name="m1"),
                               Instance("straight_L10_W500", 10000, s1_y, name=s1_name)])
    return write_layout(path, [WG, MMI, top], top=None)


@pytest.fixture
def design(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    schematic = tmp_path / "design.pic.yml"
    schematic.write_text(schematic_yaml(DESIGN))
    return tmp_path, schematic


def test_junit_counts_read_back_for_a_passing_and_a_failing_run(passing, failing, tmp_path, run_plover):
    for (layout, schematic), failures in ((passing, 0), (failing, 6)):
        out = tmp_path / f"{layout.stem}.xml"
        run = run_plover("lvs", layout, schematic, "-f", "junit", "-o", out)
        assert run.status == (1 if failures else 0), run.stderr
        xml = junitparser.JUnitXml.fromfile(str(out))
        suites = {suite.name: suite for suite in xml}
        assert list(suites) == [f"plover.lvs.{k}" for k in ("instance", "net", "port", "open", "short")]
        assert (xml.tests, xml.failures, xml.errors, xml.skipped) == (
            max(failures, 0) + (5 if not failures else 1), failures, 0, 0)
        cases = {name: [case for case in suite] for name, suite in suites.items()}
        if not failures:
            assert all(len(c) == 1 and c[0].is_passed for c in cases.values())
            continue
        # The failing design: 1 instance, 1 net, 1 port, 3 open errors; no shorts.
        assert {name: len(c) for name, c in cases.items()} == {
            "plover.lvs.instance": 1, "plover.lvs.net": 1, "plover.lvs.port": 1, "plover.lvs.open": 3,
            "plover.lvs.short": 1}
        assert cases["plover.lvs.short"][0].is_passed
        open_case = cases["plover.lvs.open"][0]
        failure = open_case.result[0]
        assert isinstance(failure, junitparser.Failure)
        assert failure.message == "Open port: m1,o3 is not connected"
        body = yaml.safe_load(failure.text)
        assert body["instance_ports"] == ["m1,o3"] and body["id"].startswith("open-")


def test_ids_appear_only_with_a_baseline_and_stay_put_when_the_layout_changes_elsewhere(design, run_plover):
    tmp, schematic = design
    layout = design_layout(tmp / "a.gds")
    plain = run_plover("lvs", layout, schematic, "-f", "json", *EQUIVALENT)
    report = json.loads(plain.stdout)
    assert "id" not in report["instance_errors"][0]
    (tmp / "base.json").write_text(plain.stdout)

    renamed = design_layout(tmp / "b.gds", s1_name="wg7")
    run = run_plover("lvs", renamed, schematic, "-f", "json", "--baseline", tmp / "base.json", *EQUIVALENT)
    assert run.status == 0, run.stderr
    error = json.loads(run.stdout)["instance_errors"][0]
    assert (error["name"], error["status"]) == ("extra", "known")
    assert error["id"].startswith("instance-")
    assert run.stderr == ("LVS PASSED: 1 error(s) (1 instance, 0 net, 0 port, 0 open, 0 short), "
                          "0 new, 1 known\n")


def test_baseline_round_trip_new_error_fails_and_removing_it_passes_again(design, run_plover):
    tmp, schematic = design
    base = tmp / "base.json"
    base.write_text(run_plover("lvs", design_layout(tmp / "a.gds"), schematic, "-f", "json", *EQUIVALENT).stdout)

    misrouted = design_layout(tmp / "m.gds", s1_y=-625)
    run = run_plover("lvs", misrouted, schematic, "-f", "yaml", "--baseline", base, *EQUIVALENT)
    assert run.status == 1
    assert run.stderr.endswith("1 new, 1 known\n")
    report = yaml.safe_load(run.stdout)
    assert [e["status"] for e in report["net_errors"]] == ["new"]
    assert report["net_errors"][0]["ports"] == ["m1,{o2,o3}", "s1,o1"]

    # A report written with ids serves as a baseline too, and the mend passes.
    with_ids = tmp / "with_ids.json"
    with_ids.write_text(run_plover("lvs", misrouted, schematic, "-f", "json", "--baseline", base, *EQUIVALENT).stdout)
    run = run_plover("lvs", design_layout(tmp / "fixed.gds"), schematic, "--baseline", with_ids, *EQUIVALENT,
                     "-f", "json")
    assert (run.status, run.stderr.splitlines()[-1]) == (
        0, "LVS PASSED: 1 error(s) (1 instance, 0 net, 0 port, 0 open, 0 short), 0 new, 1 known")


WAIVERS = """\
waivers:
- category: instance.missing_in_layout
  instance: "ext*"
  reason: the second splitter comes with the next tape-out
  expires: 2999-12-31
- category: net
  instance: nothing_*
  reason: matches nothing
- category: LVS.open
  reason: long gone
  expires: 2000-01-01
"""


def test_waivers_match_warn_when_unmatched_or_expired(design, run_plover):
    tmp, schematic = design
    waivers = tmp / "waivers.yml"
    waivers.write_text(WAIVERS)
    run = run_plover("lvs", design_layout(tmp / "a.gds"), schematic, "-f", "yaml", "--waivers", waivers, *EQUIVALENT)
    assert run.status == 0, run.stderr
    error = yaml.safe_load(run.stdout)["instance_errors"][0]
    assert (error["status"], error["reason"]) == ("waived", "the second splitter comes with the next tape-out")
    assert run.stderr.splitlines() == [
        "Warning: waiver 3 (open *,*) expired on 2000-01-01 and no longer applies",
        "Warning: waiver 2 (net nothing_*,*) matches no error",
        "LVS PASSED: 1 error(s) (1 instance, 0 net, 0 port, 0 open, 0 short), 0 new, 0 known, 1 waived",
    ]

    # An expired waiver no longer applies: its error fails the run.
    waivers.write_text(WAIVERS.replace("2999-12-31", "2001-01-01"))
    run = run_plover("lvs", design_layout(tmp / "a.gds"), schematic, "-f", "yaml", "--waivers", waivers, *EQUIVALENT)
    assert run.status == 1
    assert "Warning: waiver 1 (instance.missing_in_layout ext*,*) expired on 2001-01-01" in run.stderr
    assert run.stderr.endswith("1 new, 0 known, 0 waived\n")


@pytest.mark.parametrize("text, message", [
    ("- category: open\n", "waiver 1: needs a 'reason'"),
    ("- {category: open, reason: x, when: now}\n", "waiver 1: unknown key 'when'"),
    ("- {category: open, reason: x, expires: tomorrow}\n", "'expires' must be a date YYYY-MM-DD"),
    ("- {category: open, reason: x, expires: 20270101}\n", "'expires' must be a string"),
    ("waivers: 3\n", "waivers must be a list"),
])
def test_bad_waiver_files_are_errors_before_the_run(design, run_plover, text, message):
    tmp, schematic = design
    waivers = tmp / "waivers.yml"
    waivers.write_text(text)
    run = run_plover("lvs", tmp / "no_such.gds", schematic, "--waivers", waivers)
    assert run.status == 1 and run.stdout == ""
    assert run.stderr.startswith(f"Error: Parse error: waivers '{waivers}': ") and message in run.stderr


@pytest.mark.parametrize("text", ["[1, 2]", "{\"ok\": true}", "{\"error_count\": 1, \"net_errors\": 4}", "{"])
def test_a_baseline_that_is_no_report_is_an_error(design, run_plover, text):
    tmp, schematic = design
    (tmp / "base.json").write_text(text)
    run = run_plover("lvs", design_layout(tmp / "a.gds"), schematic, "--baseline", tmp / "base.json")
    assert run.status == 1 and run.stderr.startswith(f"Error: Parse error: baseline '{tmp / 'base.json'}': ")


def test_summary_lines_come_before_the_verdict(failing, run_plover):
    layout, schematic = failing
    plain = run_plover("lvs", layout, schematic, "-f", "yaml")
    assert plain.stderr == FAILED_LINE
    run = run_plover("lvs", layout, schematic, "-f", "yaml", "--summary", "2")
    assert run.stdout == plain.stdout
    assert run.stderr.splitlines() == [
        "LVS.instance.missing_in_layout: Instance 'extra' (mmi1x2) in schematic but not in layout",
        "LVS.net.missing_in_layout: Net m1,o3 <-> s2,o1 in schematic but not in layout",
        "... and 4 more",
        FAILED_LINE.strip(),
    ]
    assert len(run_plover("lvs", layout, schematic, "--summary", "50", "-f", "json").stderr.splitlines()) == 7


def test_summary_puts_new_errors_first(design, run_plover):
    tmp, schematic = design
    base = tmp / "base.json"
    base.write_text(run_plover("lvs", design_layout(tmp / "a.gds"), schematic, "-f", "json", *EQUIVALENT).stdout)
    run = run_plover("lvs", design_layout(tmp / "m.gds", s1_y=-625), schematic, "--baseline", base, "--summary", "5",
                     "-f", "json", *EQUIVALENT)
    assert run.stderr.splitlines()[:2] == [
        "LVS.net.missing_in_schematic: Net m1,{o2,o3} <-> s1,o1 in layout but not in schematic",
        "LVS.instance.missing_in_layout: Instance 'extra' (mmi1x2) in schematic but not in layout (known)",
    ]


def test_python_takes_the_new_formats_and_options(design):
    tmp, _ = design
    layout = str(design_layout(tmp / "a.gds"))
    schematic = schematic_json(DESIGN)
    groups = {"mmi1x2": ["o2", "o3"]}
    xml = plover.lvs(layout, schematic, format="junit", equivalent_ports=groups)
    assert junitparser.JUnitXml.fromstring(xml).failures == 1
    assert plover.lvs(layout, schematic, format="html").startswith("<!DOCTYPE html>")

    (tmp / "base.json").write_text(plover.lvs(layout, schematic, format="json", equivalent_ports=groups))
    (tmp / "waivers.yml").write_text("- {category: port, reason: unused}\n")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        text = plover.lvs_report(layout, schematic, {"format": "json", "equivalent_ports": groups,
                                                     "baseline": tmp / "base.json",
                                                     "waivers": str(tmp / "waivers.yml")})
    assert [str(w.message) for w in caught] == ["waiver 1 (port *,*) matches no error"]
    assert json.loads(text)["instance_errors"][0]["status"] == "known"
    with pytest.raises(ValueError, match="format must be 'yaml', 'json', 'lyrdb', 'html', or 'junit'"):
        plover.lvs(layout, schematic, format="xml")
    with pytest.raises(ValueError, match="baseline"):
        plover.lvs_report(layout, schematic, {"baseline": str(tmp / "missing.json")})
    with pytest.raises(TypeError, match="baseline"):
        plover.lvs_report(layout, schematic, {"baseline": 3})


def test_junit_skips_known_and_waived_errors(design, run_plover):
    tmp, schematic = design
    base = tmp / "base.json"
    base.write_text(run_plover("lvs", design_layout(tmp / "a.gds"), schematic, "-f", "json", *EQUIVALENT).stdout)
    out = tmp / "report.xml"
    run = run_plover("lvs", design_layout(tmp / "m.gds", s1_y=-625), schematic, "-f", "junit", "-o", out,
                     "--baseline", base, *EQUIVALENT)
    assert run.status == 1
    xml = junitparser.JUnitXml.fromfile(str(out))
    assert (xml.tests, xml.failures, xml.skipped) == (5, 1, 1)
    instance_case = next(iter(next(s for s in xml if s.name == "plover.lvs.instance")))
    assert isinstance(instance_case.result[0], junitparser.Skipped)
    assert instance_case.result[0].message == "known: in the baseline"
    assert instance_case.name.startswith("instance-")
