"""The program under Valgrind's memcheck: every command, its failures
included, with no invalid read or write, no use of an undefined value and
no leak of the program's own memory."""

import subprocess

from faultlib import letter
from fidofiles import dat, point_line
from harness import USAGE

VALGRIND = ["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect,possible", "--track-origins=yes"]


def memcheck(node, *args):
    done = subprocess.run(VALGRIND + [str(node.exe)] + [str(a) for a in args], cwd=str(node.dir),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    assert done.returncode != 99, done.stderr.decode(errors="replace")
    assert done.stderr == b"", done.stderr.decode(errors="replace")
    return done.returncode, done.stdout


def test_usage_and_a_broken_configuration(node):
    assert memcheck(node) == (0, USAGE)
    node.write_cfg("ADDR 2:345/67\nPoint 5 Secret\nPoint 5 again\n")
    assert memcheck(node, "create") == (1, b"Point 5 defined twice!\n")


def test_create(node):
    # A comment of 3000 characters: its tail is read as a line of its own.
    node.basic_cfg("Point 5 Secret", "!Point 6 x", ";" + "y" * 3000)
    node.dat_path.write_bytes(dat(7, [(6, 2450006), (9, 2450009)]))
    warning = b"Invalid string " + b"y" * (3000 - 2046) + b"\n"
    assert memcheck(node, "create") == (0, warning)


def test_check(node):
    node.basic_cfg("Point 5 Secret")
    for subject in ("Secret", "guess"):
        path = node.dir / "letter.msg"
        path.write_bytes(letter(subject))
        assert memcheck(node, "check", path) == (0, b"")
    short = node.dir / "short.msg"
    short.write_bytes(letter()[:100])
    said = b"Can not read message %s: shorter than its header\n" % str(short).encode()
    assert memcheck(node, "check", short) == (1, said + USAGE)


def test_send(node):
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n" + point_line(5) + point_line(6, end=b""))
    node.basic_cfg("PL pl.txt", "SPL seg.txt", "Point 5 Secret", "!Point 6 x")
    node.dat_path.write_bytes(dat(0, [(5, 1)]))
    assert memcheck(node, "send") == (0, b"")  # sent
    assert memcheck(node, "send") == (0, b"")  # no resend needed
    node.dat_path.write_bytes(dat(0, [(5, 1)])[:3])
    assert memcheck(node, "send")[0] == 1
