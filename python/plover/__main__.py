"""Entry point of the ``plover`` console script and ``python -m plover``."""

import sys

from plover import _plover


def main() -> None:
    # Raises SystemExit with the tool's status where the run ends otherwise.
    _plover.cli(sys.argv)


if __name__ == "__main__":
    main()
