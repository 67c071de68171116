"""Shared helpers: running the command-line tool as a user would."""

import os
import subprocess
import sys
from pathlib import Path

import pytest


class PloverRun:
    def __init__(self, completed: subprocess.CompletedProcess):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr


@pytest.fixture
def run_plover():
    """Runs `python -m plover ARGS...` in a child process (so the sanitizer
    build is exercised too) and returns its status and both streams."""

    def run(*args, cwd=None):
        completed = subprocess.run(
            [sys.executable, "-m", "plover", *map(str, args)],
            capture_output=True,
            text=True,
            cwd=cwd,
            env=os.environ.copy(),
            timeout=300,
        )
        return PloverRun(completed)

    return run


@pytest.fixture
def sanitized() -> bool:
    return os.environ.get("PLOVER_SANITIZED") == "1"
