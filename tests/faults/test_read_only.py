"""A file system mounted read-only under the node's files: every command
says that the file system is read-only, naming what lies on it, instead of a
bare usage text or a refusal of permission; nothing changes and the letter
stays.

The disk is a tmpfs that only root can mount; without it the cases report
themselves skipped."""

import os

import pytest

from faultlib import can_mount, letter, read_only_disk, snapshot
from fidofiles import dat, point_line
from harness import USAGE

OLD_DAT = dat(0xCAFE, [(5, 2450005)])
MOUNTABLE = can_mount()


def node_files(node, where, disk):
    """The node's files, those of `where` on the disk; the program to run
    (a link on the disk for the node's own directory), the letter and the
    netmail directory."""
    home = disk if where == "node's directory" else node.dir
    exe = home / "nodeward"
    if home != node.dir:
        os.symlink(node.platform.program, exe)
    netmail = disk if where == "netmail directory" else node.netmail
    letter_at = (disk if where == "letter's directory" else node.dir) / "letter.msg"
    lines = ["ADDR 2:345/67", "NMAIL " + str(netmail), "PL " + str(home / "pl.txt"),
             "SPL " + str(home / "seg.txt"), "Point 5 Secret"]
    (home / "nodeward.cfg").write_bytes(("\r\n".join(lines) + "\r\n").encode())
    (home / "nodeward.dat").write_bytes(OLD_DAT)
    (home / "nodeward.lck").write_bytes(b"")
    (home / "pl.txt").write_bytes(b"Boss,2:345/67\r\n" + point_line(5))
    # A wrong password: the answer is a reply, written to the netmail directory.
    letter_at.write_bytes(letter(subject="Wrong"))
    return exe, letter_at, netmail


# Where the read-only disk lies, the command, and what it must print (with
# the paths of the disk and the letter).
LOCK_FILE = b"%(disk)s/nodeward.lck is on a read-only file system\n"
CASES = {
    ("node's directory", "create"): LOCK_FILE,
    ("node's directory", "send"): LOCK_FILE,
    ("node's directory", "check"): LOCK_FILE,
    # The letter is read, but could not be deleted: refused before the answer.
    ("letter's directory", "check"): b"%(letter)s is on a read-only file system\n",
    ("netmail directory", "check"): b"%(disk)s is on a read-only file system\n",
}


@pytest.mark.parametrize("where, command", CASES)
def test_read_only_file_system_is_named(node, where, command):
    expected = CASES[(where, command)]
    if node.platform.windows or not MOUNTABLE:
        pytest.skip("no tmpfs can be mounted here (needs root)")
    with read_only_disk(node.dir / "disk") as seal:
        disk = node.dir / "disk"
        exe, letter_at, netmail = node_files(node, where, disk)
        seal()
        before = (snapshot(node.dir), snapshot(disk), snapshot(netmail))
        args = [command] + ([str(letter_at)] if command == "check" else [])
        result = node.run(*args, exe=exe, timeout=20)
        said = expected % {b"disk": str(disk).encode(), b"letter": str(letter_at).encode()}
        assert (result.status, result.out) == (1, said), result
        assert (snapshot(node.dir), snapshot(disk), snapshot(netmail)) == before
