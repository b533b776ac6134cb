#!/usr/bin/env python3
"""Writes point1-letter.msg: the letter that point 2:345/67.1 sends to the
robot of its boss node to show that it is still active. Its subject is the
point's password (see nodeward.cfg); it is laid out as a tosser leaves an
imported netmail in the netmail directory.

Usage: make-letter.py [OUTPUT]   (default: point1-letter.msg beside this script)
"""

import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent.parent / "tests" / "lib"))
import fidofiles  # noqa: E402

PRIVATE = 0x0001

# The kludge lines of a netmail from a point to its boss node: INTL gives
# the zones (destination first), FMPT the sender's point number.
TEXT = (b"\x01INTL 2:345/67 2:345/67\r"
        b"\x01FMPT 1\r"
        b"\x01MSGID: 2:345/67.1 6764c1e0\r"
        b"\x01PID: GoldED+/LNX 1.1.5\r"
        b"Hello Roll Keeper,\r"
        b"\r"
        b"Moonrise Point is still on the air.\r"
        b"\r"
        b"Ola\r"
        b"\0")


def letter():
    return fidofiles.msg(from_name="Ola Nordmann", to_name="Roll Keeper",
                         subject="MOONRISE", orig=(345, 67), dest=(345, 67),
                         attribute=PRIVATE, date_time="20 Dec 25  18:30:00", text=TEXT)


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here / "point1-letter.msg"
    out.write_bytes(letter())
    return 0


if __name__ == "__main__":
    sys.exit(main())
