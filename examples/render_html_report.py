"""Takes the screenshot of the faulty example's HTML report: runs plover on
examples/mzi_errors.gds against examples/mzi.pic.yml (layer 1/0 checked for
shorts) with `-f html`, opens the page in headless Chromium and saves what
it shows to docs/mzi_errors_html.png.

    python3 examples/render_html_report.py [OUT.png]

plover must be importable (`pip install .`); the browser is Debian's
chromium driven through chromium-driver with selenium (scripts/setup.sh
installs all three).
"""

import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[1]
LAYOUT = ROOT / "examples" / "mzi_errors.gds"
SCHEMATIC = ROOT / "examples" / "mzi.pic.yml"
OUT = ROOT / "docs" / "mzi_errors_html.png"
WIDTH, HEIGHT = 1400, 860


def main(argv):
    out = Path(argv[1]) if len(argv) > 1 else OUT
    with tempfile.TemporaryDirectory() as scratch:
        page = Path(scratch) / "mzi_errors.html"
        # Run from the checkout with the README's relative paths, which the
        # page's header shows.
        subprocess.run([sys.executable, "-m", "plover", "lvs", str(LAYOUT.relative_to(ROOT)),
                        str(SCHEMATIC.relative_to(ROOT)), "-f", "html", "--short-layer", "1,0", "-o", str(page)],
                       cwd=ROOT, capture_output=True, check=False)
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                         f"--window-size={WIDTH},{HEIGHT}"):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service(executable_path=shutil.which("chromedriver")), options=options)
        try:
            driver.set_window_size(WIDTH, HEIGHT)
            driver.get(page.as_uri())
            WebDriverWait(driver, 30).until(
                lambda d: d.execute_script("return document.body.dataset.drawn === 'true'"))
            out.parent.mkdir(parents=True, exist_ok=True)
            driver.save_screenshot(str(out))
        finally:
            driver.quit()
    print(f"wrote {out}")


if __name__ == "__main__":
    main(sys.argv)
