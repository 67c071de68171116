"""Headless Chromium for the HTML report's tests: Debian's chromium driven
through its chromedriver with Selenium, never a browser fetched at run time."""

import os
import shutil


def start_chromium(width=1400, height=900):
    """(driver, None), or (None, the plain reason the browser cannot start)."""
    try:
        from selenium import webdriver
        from selenium.common.exceptions import WebDriverException
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        return None, "selenium is not installed (requirements-test.txt)"
    binary = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if not binary or not driver:
        return None, "chromium or chromedriver is not installed (Debian packages chromium, chromium-driver)"
    options = webdriver.ChromeOptions()
    options.binary_location = binary
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--window-size={width},{height}"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # The sanitizer run preloads its runtime into the tests' processes; the
    # browser is no part of plover and runs without it.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    try:
        return webdriver.Chrome(service=Service(executable_path=driver, env=env), options=options), None
    except WebDriverException as error:
        return None, f"chromium could not start: {error.msg}"


def open_report(browser, path, timeout=60):
    """Loads the page and waits until its script says it has drawn."""
    from selenium.webdriver.support.ui import WebDriverWait

    browser.get(path.resolve().as_uri())
    WebDriverWait(browser, timeout).until(
        lambda b: b.execute_script("return document.body.dataset.drawn === 'true'"))


def console_errors(browser):
    return [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
