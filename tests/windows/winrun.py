#!/usr/bin/env python3
"""Runs one Windows program under Wine, with its output passed through, in a
session that has the Wine server up before the program starts (so that the
server does not hold the program's output open after it ends).

Usage: winrun.py WINE PROGRAM [ARGUMENT...]"""

import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "cli"))
import harness  # noqa: E402


def main():
    wine, program = sys.argv[1], sys.argv[2]
    platform = harness.Platform(program, wine)
    with platform.session():
        return subprocess.run(harness.wine_command(wine, platform.program, *sys.argv[3:]),
                              stdin=subprocess.DEVNULL).returncode


if __name__ == "__main__":
    sys.exit(main())
