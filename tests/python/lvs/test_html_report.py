"""The HTML error map: one offline file whose data agree with the report,
opened in a real browser (headless Chromium) for the failing example and
for a generated layout of 10^5 instances: no console error, a marker and a
table row per error, filtering, and a click on a row that moves the view."""

import json
import re
import subprocess
import sys
from pathlib import Path

import pytest
import yaml

from html_browser import console_errors, open_report, start_chromium

ROOT = Path(__file__).resolve().parents[3]
EXAMPLES = ROOT / "examples"


def page_data(html: str) -> dict:
    found = re.search(r'<script id="plover-data" type="application/json">(.*?)</script>', html, re.S)
    return json.loads(found.group(1))


def view_box(browser):
    return browser.execute_script("return document.getElementById('map').getAttribute('viewBox')")


@pytest.fixture(scope="module")
def browser():
    driver, reason = start_chromium()
    if driver is None:
        pytest.skip(reason)
    yield driver
    driver.quit()


@pytest.fixture
def example_report(tmp_path, run_plover):
    out = tmp_path / "mzi_errors.html"
    run = run_plover("lvs", EXAMPLES / "mzi_errors.gds", EXAMPLES / "mzi.pic.yml", "-f", "html", "-o", out,
                     cwd=tmp_path)
    assert run.status == 1 and run.stderr.endswith("LVS FAILED: 10 error(s) (2 instance, 4 net, 1 port, 3 open, "
                                                   "0 short)\n")
    report = yaml.safe_load(run_plover("lvs", EXAMPLES / "mzi_errors.gds", EXAMPLES / "mzi.pic.yml", "-f", "yaml",
                                       cwd=tmp_path).stdout)
    return out, report


def test_the_page_is_self_contained_and_carries_every_error(example_report):
    out, report = example_report
    html = out.read_text()
    # Nothing to fetch: no external script, style, font or image.
    assert not re.search(r"\b(src|href)\s*=\s*\"(?!data:)", html)
    assert re.findall(r"https?://[^\"' )]+", html) == ["http://www.w3.org/2000/svg"]
    assert "@import" not in html and "url(" not in html
    data = page_data(html)
    assert len(data["errors"]) == report["error_count"] == 10
    assert [e["c"] for e in data["errors"]][:3] == [
        "LVS.instance.missing_in_layout", "LVS.instance.component_mismatch", "LVS.net.missing_in_layout"]
    assert all(e["g"] for e in data["errors"]), "every error of the example has a place on the map"
    # The instances the layout places, and the routing pieces as lines.
    assert {"splitter", "combiner", "gc_a"} <= set(data["names"])
    assert len(data["instances"]) == 5 * len(data["names"])
    header = html.split("<main>")[0]
    for text in ("LVS FAILED: 10 error(s)", "mzi_errors.gds", "mzi.pic.yml", "1 nm", "run time"):
        assert text in header


def test_names_cannot_break_out_of_the_page(tmp_path, run_plover):
    from layout_fixtures import Component, Instance, Port, write_layout
    from lvs_designs import WG, schematic_yaml

    name = "</script><b>x&amp;\u00e9"
    top = Component("chip", ports=[], instances=[Instance("straight_L10_W500", 0, 0, name=name)])
    layout = write_layout(tmp_path / "odd.gds", [WG, top], top=None)
    schematic = tmp_path / "odd.pic.yml"
    schematic.write_text(schematic_yaml({"instances": {}, "nets": [], "ports": {}}).replace("instances:", "instances: {}")
                         .replace("nets:", "nets: []").replace("ports:", "ports: {}"))
    run = run_plover("lvs", layout, schematic, "-f", "html", "-o", tmp_path / "odd.html")
    html = (tmp_path / "odd.html").read_text()
    assert run.status == 1
    assert html.count("</script>") == 2 and "<b>x" not in html
    texts = [e["t"] for e in page_data(html)["errors"]]
    assert any(name in text for text in texts)


def test_the_example_in_a_browser(browser, example_report):
    out, report = example_report
    open_report(browser, out)
    assert console_errors(browser) == []
    count = report["error_count"]
    assert browser.execute_script("return document.querySelectorAll('#markers .marker').length") == count
    assert browser.execute_script("return document.querySelectorAll('#errors tbody tr').length") == count
    assert browser.execute_script(
        "return document.querySelector('#markers .marker title').textContent") == (
        "Instance 'heater' (straight_heater) in schematic but not in layout")

    before = view_box(browser)
    rows = browser.find_elements("css selector", "#errors tbody tr")
    rows[7].click()  # the first open port
    after = view_box(browser)
    assert after != before
    width_before, width_after = float(before.split()[2]), float(after.split()[2])
    assert width_after < width_before / 2, "the view zooms in on the marker"
    assert browser.execute_script("return document.querySelector('#markers .marker.sel').dataset.e") == "7"

    # Filtering by category hides the other rows and markers.
    browser.execute_script("var s = document.getElementById('category'); s.value = 'LVS.open';"
                           "s.dispatchEvent(new Event('change'));")
    visible = "return Array.from(document.querySelectorAll(arguments[0])).filter(e => !e.classList.contains('off')).length"
    assert browser.execute_script(visible, "#errors tbody tr") == 3
    assert browser.execute_script(visible, "#markers .marker") == 3
    assert console_errors(browser) == []


@pytest.fixture(scope="module")
def bench_report(tmp_path_factory):
    """The 10^5 bench layout and its planted schematic, as bench/ makes them."""
    out = tmp_path_factory.mktemp("bench_1e5")
    for script in ("generate_layouts.py", "lvs_cases.py"):
        made = subprocess.run([sys.executable, str(ROOT / "bench" / script), "--sizes", "1e5", "--out", str(out)],
                              capture_output=True, text=True, timeout=600)
        assert made.returncode == 0, made.stderr
    html = out / "bench_1e5.html"
    run = subprocess.run([sys.executable, "-m", "plover", "lvs", str(out / "bench_1e5.gds"),
                          str(out / "bench_1e5_planted.pic.yml"), "-f", "html", "-o", str(html)],
                         capture_output=True, text=True, timeout=600, cwd=out)
    assert run.returncode == 1, run.stderr
    expected = json.loads((out / "bench_1e5_lvs.json").read_text())["expected"]["planted"]
    return html, expected


def test_the_bench_layout_in_a_browser(browser, bench_report):
    html, expected = bench_report
    assert html.stat().st_size < 25 * 1024 * 1024
    count = sum(expected[kind] for kind in ("instance", "net", "port", "open", "short"))
    open_report(browser, html, timeout=120)
    assert console_errors(browser) == []
    assert browser.execute_script("return document.querySelectorAll('#markers .marker').length") == count
    assert browser.execute_script("return document.querySelectorAll('#errors tbody tr').length") == count
    # Zoomed out the map draws outlines alone; at a marker the details come.
    assert browser.execute_script("return document.querySelectorAll('#details rect').length") == 0
    before = view_box(browser)
    browser.find_elements("css selector", "#errors tbody tr")[count - 1].click()
    assert view_box(browser) != before
    browser.execute_script("return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    assert browser.execute_script("return document.querySelectorAll('#details rect').length") > 0
    assert console_errors(browser) == []
