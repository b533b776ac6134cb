#!/usr/bin/env python3
"""Writes point1-letter.msg: the letter that point 2:345/67.1 sends to the
robot of its boss node to show that it is still active. Its subject is the
point's password (see nodeward.cfg); it is laid out as a tosser leaves an
imported netmail in the netmail directory.

Usage: make-letter.py [OUTPUT]   (default: point1-letter.msg beside this script)
"""

import pathlib
import struct
import sys

here = pathlib.Path(__file__).resolve().parent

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


def field(text, width):
    """A text field of the header: the text, then NUL bytes up to the width."""
    return text.encode("latin-1")[:width - 1].ljust(width, b"\0")


def letter():
    """The 190-byte stored-message header (names, subject, date text, then
    16-bit little-endian numbers), followed by the text."""
    orig_net, orig_node = 345, 67
    dest_net, dest_node = 345, 67
    header = (field("Ola Nordmann", 36) + field("Roll Keeper", 36) + field("MOONRISE", 72)
              + field("20 Dec 25  18:30:00", 20)
              # times read, destination node, origin node, cost, origin net, destination net
              + struct.pack("<HhhHhh", 0, dest_node, orig_node, 0, orig_net, dest_net)
              + b"\0" * 8  # reserved
              # reply to, attribute word, next reply
              + struct.pack("<HHH", 0, PRIVATE, 0))
    return header + TEXT


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here / "point1-letter.msg"
    out.write_bytes(letter())
    return 0


if __name__ == "__main__":
    sys.exit(main())
