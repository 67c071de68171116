"""Entry point of the ``plover`` console script and ``python -m plover``."""

import sys

import _plover


def main() -> None:
    _plover.cli(sys.argv)


if __name__ == "__main__":
    main()
