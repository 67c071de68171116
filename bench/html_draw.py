#!/usr/bin/env python3
"""Measures the HTML error map at a benchmark size: the file's size and the
time headless Chromium takes from navigation to the first frame after the
page's script has drawn the map and the table.

  python3 bench/html_draw.py                  # 1e5, 5 loads
  python3 bench/html_draw.py --sizes 1e4,1e5 --repeat 3
  python3 bench/html_draw.py --gds L.gds --schematic S.pic.yml

The layouts and planted schematics come from bench/generate_layouts.py and
bench/lvs_cases.py (cached in bench/out). Each load is a fresh page in one
browser; the median is reported. The targets at 10^5 instances: under 25 MB
and under 3 s. Needs Debian's chromium and chromium-driver, and selenium.
"""

from __future__ import annotations

import argparse
import json
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

BENCH = Path(__file__).resolve().parent
OUT = BENCH / "out"
LIMITS = {"bytes": 25 * 1024 * 1024, "draw_s": 3.0}


def prepare(label: str) -> tuple[Path, Path]:
    for script in ("generate_layouts.py", "lvs_cases.py"):
        subprocess.run([sys.executable, str(BENCH / script), "--sizes", label, "--out", str(OUT)], check=True,
                       stdout=subprocess.DEVNULL)
    return OUT / f"bench_{label}.gds", OUT / f"bench_{label}_planted.pic.yml"


def browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1400,900"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(executable_path=shutil.which("chromedriver")), options=options)


def draw_seconds(driver, page: Path) -> float:
    from selenium.webdriver.support.ui import WebDriverWait

    driver.get("about:blank")
    driver.get(page.as_uri())
    WebDriverWait(driver, 120).until(lambda d: d.execute_script("return document.body.dataset.drawn === 'true'"))
    return driver.execute_script("return window.ploverDrawMs") / 1000.0


def measure(gds: Path, schematic: Path, repeat: int, driver) -> dict:
    with tempfile.TemporaryDirectory() as scratch:
        page = Path(scratch) / "report.html"
        run = subprocess.run([sys.executable, "-m", "plover", "lvs", str(gds), str(schematic), "-f", "html", "-o",
                              str(page)], capture_output=True, text=True, cwd=scratch)
        if run.returncode not in (0, 1) or not page.exists():
            raise SystemExit(f"plover lvs failed: {run.stderr}")
        times = [draw_seconds(driver, page) for _ in range(repeat)]
        errors = len(json.loads(page.read_text().split('type="application/json">', 1)[1].split("</script>", 1)[0])
                     ["errors"])
        return {"layout": gds.name, "errors": errors, "bytes": page.stat().st_size,
                "draw_s": round(statistics.median(times), 3), "draw_runs_s": [round(t, 3) for t in times],
                "verdict": run.stderr.strip().splitlines()[-1]}


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", default="1e5", help="comma-separated sizes (1e3, 1e4, 1e5, ...)")
    parser.add_argument("--gds", type=Path, help="a layout of your own instead of the generated ones")
    parser.add_argument("--schematic", type=Path, help="its schematic")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args(argv)
    cases = [(args.gds, args.schematic)] if args.gds else [prepare(label) for label in args.sizes.split(",")]
    driver = browser()
    failed = False
    try:
        for gds, schematic in cases:
            row = measure(gds, schematic, args.repeat, driver)
            row["within_limits"] = row["bytes"] < LIMITS["bytes"] and row["draw_s"] < LIMITS["draw_s"]
            failed = failed or (gds.name == "bench_1e5.gds" and not row["within_limits"])
            print(json.dumps(row))
    finally:
        driver.quit()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
