"""nodeward-msgview, the viewer of stored messages and point data files: its
command line, and what it shows of the files that nodeward writes.

The viewer is built beside the program (nodeward-msgview, or
nodeward-msgview.exe for the Windows build)."""

import os
import pathlib

import pytest

from fidofiles import msg
from harness import posix_only

VIEW_USAGE = (b"nodeward-msgview 1.0 - shows stored netmail messages and point data files\n"
              b"Usage:  nodeward-msgview  FILE.msg...        - show stored messages\n"
              b"        nodeward-msgview  --dat FILE.dat...  - show point data files\n")


def viewer(node):
    program = pathlib.Path(node.platform.program)
    path = program.with_name("nodeward-msgview" + program.suffix)
    assert path.exists(), "no viewer built beside %s" % program
    return path


def view(node, *args):
    return node.run(*args, exe=viewer(node))


def test_command_line(node):
    cases = [
        ((), 0, VIEW_USAGE),
        (("--help",), 0, VIEW_USAGE),
        (("-x", "a.msg"), 2, b"Unknown option -x\n" + VIEW_USAGE),
        (("--dat",), 2, b"No file to show\n" + VIEW_USAGE),
        (("--",), 2, b"No file to show\n" + VIEW_USAGE),
    ]
    for args, status, out in cases:
        r = view(node, *args)
        assert (r.status, r.out) == (status, out), (args, r)


def test_an_answer_of_check_is_shown_with_every_field(node):
    node.basic_cfg("Point 5 Gull")
    assert node.run("create").status == 0
    letter = node.dir / "letter.msg"
    letter.write_bytes(msg(from_name="Point Five", to_name="Roll Keeper", subject="gull",
                           orig=(345, 67), dest=(345, 67), attribute=1,
                           text=b"\x01INTL 2:345/67 2:345/67\r\x01FMPT 5\r"
                                b"\x01MSGID: 2:345/67.5 1234abcd\rHello.\r\0"))
    assert node.run("check", node.native(letter)).status == 0
    (number,) = node.messages()
    answer = node.netmail / ("%d.msg" % number)
    r = view(node, node.native(answer))
    assert r.status == 0, r
    lines = r.out.decode("latin-1").splitlines()
    assert lines[0] == "=== " + node.native(answer), lines
    assert lines[1:4] == ["From:       Roll Keeper, 2:345/67",
                          "To:         Point Five, 2:345/67.5",
                          "Subject:    gull"], lines
    assert lines[4].startswith("Date:       ") and len(lines[4]) == 12 + 19, lines
    assert lines[5:8] == ["Attributes: Private KillSent Local (0x0181)",
                          "Flags:      none (0x0000)",
                          "Header:     times read 0, cost 0, reply to 0, next reply 0"], lines
    assert lines[8:10] == ["Kludges:    ^ATOPT 5", "            ^AINTL 2:345/67 2:345/67"], lines
    assert lines[10].startswith("            ^AMSGID: 2:345/67 "), lines
    assert lines[11:] == ["            ^AREPLY: 2:345/67.5 1234abcd",
                          "            ^APID: RollKeeper",
                          "Body:       25 bytes",
                          "  Your letter is accepted."], lines


def test_the_data_file_of_create(node):
    node.basic_cfg("Point 5 Gull", "!Point 3 Anchor")
    assert node.run("create").status == 0
    r = view(node, "--dat", node.native(node.dat_path))
    assert r.status == 0, r
    lines = r.out.decode().splitlines()
    assert lines[1:3] == ["Stored CRC: 00000000 (no segment sent yet)", "Points:     2"], lines
    assert [line[:17] for line in lines[3:]] == ["  point     5  la", "  point     3  la"], lines
    assert all(line.endswith(" (today)") for line in lines[3:]), lines


def test_every_file_is_shown_and_a_bad_one_fails_the_run(node):
    good = node.dir / "good.msg"
    good.write_bytes(msg(from_name="A", to_name="B", subject="C", text=b"Hi\r\0"))
    short = node.dir / "short.msg"
    short.write_bytes(b"\0" * 100)
    missing = node.dir / "missing.msg"
    r = view(node, node.native(short), node.native(good), node.native(missing))
    assert r.status == 1, r
    out = r.out.decode("latin-1")
    assert ("Not a stored message: %s holds 100 bytes, fewer than the 190 of a message header\n"
            % node.native(short)) in out, out
    assert "=== %s\nFrom:       A, " % node.native(good) in out, out
    assert "\n  Hi\n" in out, out
    assert "Can not open message file %s: " % node.native(missing) in out, out


# What may stand where a file to show should be, and the line it gives.
NO_FILES = {
    "directory": (lambda p: os.mkdir(p), b"Can not open %s file %s: Is a directory\n"),
    "FIFO": (lambda p: os.mkfifo(p), b"Can not open %s file %s: not a regular file\n"),
    "/dev/zero": (lambda p: os.symlink("/dev/zero", p),
                  b"Can not open %s file %s: not a regular file\n"),
    # Reading /proc/self/mem from its start fails with EIO.
    "read error": (lambda p: os.symlink("/proc/self/mem", p),
                   b"Can not read %s file %s: Input/output error\n"),
}


@pytest.mark.parametrize("kind, what",
                         [(kind, what) for kind in NO_FILES for what in ("message", "data")])
def test_what_is_no_file_or_cannot_be_read_fails_at_once(node, kind, what):
    if kind != "directory":
        posix_only(node, "FIFOs, devices and /proc are the POSIX build's")
    put, said = NO_FILES[kind]
    path = node.dir / "x"
    put(path)
    args = ([] if what == "message" else ["--dat"]) + [node.native(path)]
    r = node.run(*args, exe=viewer(node), timeout=20)
    assert (r.status, r.out) == (1, said % (what.encode(), node.native(path).encode())), r
